/*
 * Stores a cell through value0 before notifying, so a listener that reads the cell back meets the
 * new value.
 */
#include "ui/tablemodel.h"

namespace KRUi {

void TableModel::value(Value const& v, Cell cell) {
    if (value(cell) == v) return;
    value0(v, cell);
    cellChanged(cell);
}

void TableModel::cellChanged(Cell cell) { listeners_.notify(TableModelEvent{this, Changed, cell}); }

void TableModel::structureChanged() { listeners_.notify(TableModelEvent{this, StructureChanged, {~0ul, ~0ul}}); }

} // namespace KRUi
