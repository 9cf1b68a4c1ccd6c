#pragma once
// The slot editor's commands over the program's sound-parameter sets
// ("sounds"): new, added, duplicated and deleted sets, with the groups that
// play through them kept pointing at a set. One undoable transaction each.
// Main thread only.
#include "editor/core/sloteditor.h"

#include <string_view>

namespace QX::Ui {

// A set named "New Sound"; the name only names a program made on the way.
void newSound(SlotEditor& editor, std::string_view name = {});
// Adds the set under a unique name, selects it alone and gives it to the
// selected groups.
void addSound(SlotEditor& editor, SoundParamsRef sound);
// Deletes the selected sets; the groups that used one move to the set next
// to the anchor set.
void deleteSound(SlotEditor& editor);
void duplicateSound(SlotEditor& editor);

} // namespace QX::Ui
