#pragma once
// Commands over the whole bank or the editor itself: clearing the bank or
// the undo history (both asked first, neither undoable), deleting what
// nothing uses, changing the disk-streaming head size, the user manual and
// stopping every voice. Main thread only.
#include "editor/core/editor.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace QX::Ui {

inline constexpr std::string_view ManualFile = "QUILLO User Manual.pdf";

void clearBank(Editor& editor);
void clearUndo(Editor& editor);
// The kinds by their list states: ProgramList, WaveList, MatrixList;
// other states are ignored. Without a set, all three. Programs go first,
// then matrices only those programs used, then waves only both used, all
// in one undo step.
void deleteUnused(Editor& editor, std::optional<Editor::States> kinds = std::nullopt);
// Asks, forgets the history, stops every sound and makes every mapping's
// buffers again with the new size. The size is not written to the
// settings file here.
void changeDFDBufferSize(Editor& editor, std::uint64_t size);
void showHelp(Editor& editor);
void killAllVoices(Editor& editor);

} // namespace QX::Ui
