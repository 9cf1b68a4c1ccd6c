#pragma once
// The region list of the editor rig's first slot in a window of the
// built-in look, driven as a user drives it: cells opened by a double
// click or by holding the button on a selected row, values typed into the
// open widget, rows dragged. The first group holds three regions over the
// rig's waves, so that a selection of several rows can be edited at once.
#include "editor/mapping/regionchoices.h"
#include "editor/mapping/regionlist.h"
#include "editor/mapping/regiontable.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/dropdown.h"

#include <string>
#include <vector>

namespace regionlistfixture {

using KRUi::Cell;
using KRUi::Point;
using KRUi::Rect;
using QX::Ui::RegionList;
using RegionModel = QX::Ui::RegionList::RegionModel;
using Texts = std::vector<std::string>;

constexpr double ListWidth = 1100, ListHeight = 200;

// Opens the widget of a cell and types into it as a user does: a double
// click (or a held press) opens the cell, a double click on the widget
// selects its text, Return commits.
struct TableDriver {
    WidgetWindow& win;
    KRUi::Table& table;

    Point at(unsigned long column, KRUi::Row viewRow) const {
        Rect const r = table.cellRect(Cell(column, (unsigned long)(viewRow)));
        return table.localToFrame(r.center() + table.area().topLeft());
    }
    void doubleClick(Point p) {
        win.click(p);
        win.click(p, 0, appkit::Driver::Left, 2);
        win.run();
    }
    // Holds the button on a selected row until its cell opens, keeping the
    // other selected rows.
    void hold(Point p) {
        win.move(p);
        win.press(p);
        win.run();
        win.driver.run(1.2);
        win.release(p);
        win.run();
    }
    void type(Point p, std::string const& text) {
        doubleClick(p);
        win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
    // Opens the cell by a double click and types.
    void enter(unsigned long column, KRUi::Row row, std::string const& text) {
        Point const p = at(column, row);
        doubleClick(p);
        type(p, text);
    }
    // Opens the cell of the anchor row without losing the selection, then types.
    void enterHeld(unsigned long column, KRUi::Row row, std::string const& text) {
        Point const p = at(column, row);
        hold(p);
        type(p, text);
    }
};

struct RegionListSetup {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win{Point(ListWidth, ListHeight)};
    KRLib::Ref<RegionList> list;
    QX::GroupRef group;

    RegionListSetup() {
        group = slot.program().groups.front();
        auto third = KRLib::make_ref<QX::Region>(*group->regions[1]);
        third->bounds = third->fade = ZEZuvu::Midi::Bounds{100, 0, 120, 127};
        group->regions.push_back(third);
        slot.groups.insert(group, true);
        list = KRLib::make_ref<RegionList>(slot);
        win.put(list, Rect(0, 0, ListWidth, ListHeight));
        win.open();
        win.run();
    }
    RegionModel& model() const { return *list->model(); }
    KRUi::Table& table() const { return list->table(); }
    TableDriver driver() { return TableDriver{win, table()}; }
    QX::Region& region(std::size_t i) const { return *group->regions.at(i); }
    Texts row(KRUi::Row r) const {
        Texts out;
        for (unsigned long c = 0; c < model().columns(); ++c) out.push_back(model().value(Cell(c, (unsigned long)(r))).text());
        return out;
    }
    KRUi::Undo::Queue& queue() const { return rig.editor().queue(); }
};

} // namespace regionlistfixture
