/*
 * Reports model and selection changes to listeners, dropping a store that changes nothing and a
 * selection whose lead and range stayed put.
 */
#include "ui/listmodel.h"

namespace KRUi {

void ListModel::value(Value const& v, Row row) {
    Value old = row == NoRow ? defaultValue(NoRow) : value(row);
    if (old == v) return;
    value0(v, row);
    ListModelEvent const e{this, Changed, row, &v, std::move(old)};
    listeners_.notify(e);
}

void ListModel::structureChanged() {
    ListModelEvent const e{this, StructureChanged, NoRow, nullptr, {}};
    listeners_.notify(e);
}

void AbstractListSelectionModel::onSelect() {
    Row const lead = lastSelected();
    auto const [low, end] = selectedRange();
    if (lead == lead_ && low == low_ && end == end_) return;
    ListSelectionEvent const e{this, Selected, lead_, low_, end_};
    // Stored before notifying, so a listener that selects again is compared with this report, not
    // the one before.
    lead_ = lead;
    low_ = low;
    end_ = end;
    listeners().notify(e);
}

} // namespace KRUi
