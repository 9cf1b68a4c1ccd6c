/*
 * Works out which row a drag or drop concerns and draws the picture that follows the pointer. A
 * drop location, when there is one, decides the row alone through its payload, a cell for tables
 * or a row for lists; without one the component's selection decides. Both paths find the kind of
 * component by dynamic_cast, so other components get no row from the selection.
 */
#include "editor/transfer/tabletransferhandler.h"

#include "ui/graphics.h"
#include "ui/list.h"
#include "ui/table.h"

namespace QX::Ui {

namespace {

// The row a drag takes is the one its press chose, the list's anchor; the
// pointer may be over the next row by the time the drag begins.
KRUi::DropLocation pictured(KRUi::TransferSupport const& d) {
    // Works on a copy: the row is replaced for the picture only, and the drag's own location keeps
    // what the pointer hit.
    KRUi::DropLocation at = *d.location;
    if (auto* table = dynamic_cast<KRUi::Table*>(d.component)) {
        KRUi::Row const row = table->selection()->lastSelected();
        if (auto const* cell = std::any_cast<KRUi::Cell>(&at.payload); cell && row != KRUi::NoRow)
            at.payload = KRUi::Cell(cell->x, static_cast<unsigned long>(row));
    } else if (auto* list = dynamic_cast<KRUi::List*>(d.component)) {
        KRUi::Row const row = list->selection()->lastSelected();
        if (std::any_cast<KRUi::Row>(&at.payload) && row != KRUi::NoRow) at.payload = row;
    }
    return at;
}

} // namespace

void TableTransferHandler::source(KRUi::TransferSupport& d) const {
    if (!d.location || !d.component) return;
    KRUi::Rect const r = d.component->dragArea(pictured(d));
    // The drag area is in the parent's coordinates, as the component's area.
    KRUi::Rect const local = r.offset(KRUi::Point(-d.component->area().left, -d.component->area().top));
    // With the component at left 40 and the drag area at left 50, the snapshot starts at 10 inside
    // the component.
    d.image = KRUi::OffscreenGraphics::snapshot(*d.component, local);
    d.imageOffset = KRUi::Point(d.location->point.x - r.left, d.location->point.y - r.top);
}

std::uint64_t TableTransferHandler::index(KRUi::TransferSupport const& d, bool remap) const {
    auto* table = dynamic_cast<KRUi::Table*>(d.component);
    auto* list = dynamic_cast<KRUi::List*>(d.component);
    if (d.location) {
        if (auto const* cell = std::any_cast<KRUi::Cell>(&d.location->payload)) {
            // A y of all ones is tested before remapping, as it names no row that could be mapped.
            if (cell->y == ~0ul) return table ? table->model()->rows() : npos;
            if (remap && table) return table->remap(*cell).y;
            return cell->y;
        }
        if (auto const* row = std::any_cast<KRUi::Row>(&d.location->payload)) {
            if (*row == KRUi::NoRow) return list ? list->model()->rows() : npos;
            return *row;
        }
        return npos;
    }
    if (table) {
        KRUi::Row const row = table->selection()->lastSelected();
        KRUi::Row const column = table->columnSelectionModel()->lastSelected();
        unsigned long const rows = table->model()->rows();
        if (row == KRUi::NoRow) return rows;
        // With no column selected the cell takes the column count, one past the last: row 2 of a
        // table of 5 columns gives cell (5, 2).
        KRUi::Cell const c(column == KRUi::NoRow ? table->model()->columns() : static_cast<unsigned long>(column),
                           static_cast<unsigned long>(row));
        return remap ? table->remap(c).y : row;
    }
    if (list) {
        KRUi::Row const row = list->selection()->lastSelected();
        return row == KRUi::NoRow ? list->model()->rows() : row;
    }
    return npos;
}

} // namespace QX::Ui
