#pragma once
// The slot editor's commands over the bank's wave matrices: new, added,
// duplicated matrices, and the removal of those nothing maps (the deletion
// of matrices that regions play is among the wave commands).
// One undoable transaction each. Main thread only.
#include "editor/core/sloteditor.h"

#include <string_view>

namespace QX::Ui {

// A new 1 x 1 matrix, selected alone; an empty name gives "New Matrix".
void newMatrix(SlotEditor& editor, std::string_view name = {});
void addMatrix(SlotEditor& editor, KRLib::Ref<QX::WaveMatrix> matrix, Editor::State state, bool select);
void duplicateMatrix(SlotEditor& editor);
// Deletes the matrices that no region of any program maps.
void deleteUnusedMatrices(SlotEditor& editor);

} // namespace QX::Ui
