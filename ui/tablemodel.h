#pragma once
// The cells of a table, addressed by (x = column, y = row). The table
// widgets own the rest of the table story; models, sorting and search need
// only this. Main thread only.
#include "foundation/containers.h"
#include "foundation/notifications.h"
#include "ui/baseobject.h"
#include "ui/value.h"

#include <cstdint>

namespace KRUi {

using Cell = KRLib::point<unsigned long>;

class TableModel;

struct TableModelEvent {
    TableModel* sender = nullptr;
    Event::Code code = 0;
    Cell cell{~0ul, ~0ul}; // "TABLCHNG": the changed cell
};

class TableModel {
public:
    static constexpr Event::Code Changed = Event::code("TABLCHNG");
    static constexpr Event::Code StructureChanged = Event::code("TABLSTRC");
    using Listeners = KRLib::Notifications<TableModelEvent const&>;

    TableModel() = default;
    TableModel(TableModel const&) = delete;
    TableModel& operator=(TableModel const&) = delete;
    virtual ~TableModel() = default;

    virtual Value value(Cell cell) const = 0;
    virtual Value defaultValue(Cell cell) const = 0;
    // Stores and notifies "TABLCHNG" unless the value equals the old one.
    virtual void value(Value const& v, Cell cell);
    virtual unsigned long rows() const = 0;
    virtual unsigned long columns() const = 0;
    virtual Value columnName(unsigned long column) const = 0;
    virtual bool editable(Cell cell) const = 0;
    virtual void value0(Value const& v, Cell cell) = 0;

    void cellChanged(Cell cell);
    void structureChanged();
    Listeners& listeners() noexcept { return listeners_; }

private:
    Listeners listeners_;
};

} // namespace KRUi
