#pragma once
// The rows of a list and the selection of rows of a list or table. Rows are
// unsigned 64-bit indices; the largest value (NoRow) stands for no row.
// Main thread only.
#include "foundation/notifications.h"
#include "foundation/selection.h"
#include "ui/baseobject.h"
#include "ui/value.h"

#include <cstdint>
#include <set>
#include <utility>

namespace KRUi {

using Row = std::uint64_t;
inline constexpr Row NoRow = ~Row(0);

class ListModel;

struct ListModelEvent {
    ListModel* sender = nullptr;
    Event::Code code = 0;
    Row row = NoRow;
    Value const* value = nullptr; // "LISTCHNG": the new value
    Value previous;               // "LISTCHNG": the old value
};

class ListModel {
public:
    static constexpr Event::Code Changed = Event::code("LISTCHNG");
    static constexpr Event::Code StructureChanged = Event::code("LISTSTRC");
    using Listeners = KRLib::Notifications<ListModelEvent const&>;

    ListModel() = default;
    ListModel(ListModel const&) = delete;
    ListModel& operator=(ListModel const&) = delete;
    virtual ~ListModel() = default;

    virtual Value value(Row row) const = 0;
    virtual Value defaultValue(Row row) const = 0;
    // Stores and notifies "LISTCHNG" unless the value equals the old one.
    virtual void value(Value const& v, Row row);
    virtual Row rows() const = 0;
    virtual bool editable(Row row) const = 0;
    virtual void value0(Value const& v, Row row) = 0;

    // Everything changed: "LISTSTRC" with no row.
    void structureChanged();
    Listeners& listeners() noexcept { return listeners_; }

private:
    Listeners listeners_;
};

class ListSelectionModel;

struct ListSelectionEvent {
    ListSelectionModel* sender = nullptr;
    Event::Code code = 0;
    // What was reported before this change.
    Row lead = NoRow;
    Row low = NoRow;
    Row end = NoRow;
};

class ListSelectionModel {
public:
    static constexpr Event::Code Selected = Event::code("LISTSLCT");
    enum Select : int { Replace = 0, Add = 1, Toggle = 2, Range = 3, Remove = 4 };
    using Listeners = KRLib::Notifications<ListSelectionEvent const&>;

    ListSelectionModel() = default;
    ListSelectionModel(ListSelectionModel const&) = delete;
    ListSelectionModel& operator=(ListSelectionModel const&) = delete;
    virtual ~ListSelectionModel() = default;

    // The anchor: the row selected last.
    virtual Row lastSelected() const = 0;
    virtual Row lowSelected() const = 0;
    virtual Row highSelected() const = 0;
    // (low, high + 1)
    virtual std::pair<Row, Row> selectedRange() const { return {lowSelected(), highSelected() + 1}; }
    virtual bool isSelected(Row row) const = 0;
    virtual void select(Row row, Select op) = 0;
    virtual bool empty() const { return lastSelected() == NoRow; }
    virtual void clear() { select(NoRow, Replace); }
    virtual void onSelect() = 0;

    Listeners& listeners() noexcept { return listeners_; }

private:
    Listeners listeners_;
};

class AbstractListSelectionModel : public ListSelectionModel {
public:
    // Notifies "LISTSLCT" when the lead or the range moved since the last report.
    void onSelect() override;

private:
    Row lead_ = NoRow;
    Row low_ = NoRow;
    Row end_ = NoRow;
};

template <class Set = KRLib::selection_set<Row>>
class ListSelectionT : public AbstractListSelectionModel {
public:
    Row lastSelected() const override { return set_.anchor(); }
    Row lowSelected() const override { return set_.empty() ? NoRow : *set_.positions().begin(); }
    Row highSelected() const override { return set_.empty() ? NoRow : *set_.positions().rbegin(); }
    bool isSelected(Row row) const override { return set_.contains(row); }
    bool empty() const override { return set_.empty(); }
    void select(Row row, Select op) override {
        apply(set_, row, op);
        onSelect();
    }
    Set const& selection() const noexcept { return set_; }

protected:
    static void apply(Set& set, Row row, Select op) {
        switch (op) {
        case Replace: set.insert(row, true); break;
        case Add: set.insert(row, false); break;
        case Toggle: set.toggle(row); break;
        case Range: set.toggle_range(row); break;
        case Remove: set.erase(row); break;
        }
    }
    Set& selection() noexcept { return set_; }

private:
    Set set_;
};

using ListSelection = ListSelectionT<>;

} // namespace KRUi
