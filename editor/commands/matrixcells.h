#pragma once
// Rearranging the grid of the active wave matrix: the rows or columns that
// hold selected cells deleted, reversed, exchanged or rotated; the
// breakpoints of an axis spread evenly; the selected cells moved one step.
// Each is one undoable edit of the whole matrix. Cell changes that voices
// read are made under the plug-in's lock. Main thread only.
#include "editor/core/sloteditor.h"

namespace QX::Ui {

void deleteMatrixRows(SlotEditor& editor);
void deleteMatrixColumns(SlotEditor& editor);
void reverseMatrixRows(SlotEditor& editor);
void reverseMatrixColumns(SlotEditor& editor);
void swapMatrixRows(SlotEditor& editor);
void swapMatrixColumns(SlotEditor& editor);
void rotateMatrixRows(SlotEditor& editor);
void rotateMatrixColumns(SlotEditor& editor);
void distributeMatrixRows(SlotEditor& editor);
void distributeMatrixColumns(SlotEditor& editor);
// One step per axis: 0 stays, 1 up the axis, 255 down (the arrow keys give
// (255, 0), (0, 1), (1, 0) and (0, 255)).
void shiftMatrixCells(SlotEditor& editor, SlotEditor::Cell step);

} // namespace QX::Ui
