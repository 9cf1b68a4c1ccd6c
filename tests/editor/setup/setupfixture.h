#pragma once
// The setup page as a user meets it: the editor object's own window over a
// real instance, shown through the headless driver with its "Settings"
// page open, and the lists of the page alone in windows of the built-in
// look; the gestures a user makes on their tabs, cells, menus and
// drop-downs.
#include "editor/editorview.h"
#include "editor/setup/autolist.h"
#include "editor/setup/logview.h"
#include "editor/setup/placeslist.h"
#include "editor/setup/programlist.h"
#include "editor/setup/settingspanel.h"
#include "editor/setup/setuppanel.h"
#include "editor/setup/xcontrollist.h"
#include "editor/window/mainwindow.h"
#include "editor/window/models.h"
#include "tests/editor/transfer/listfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/dropdown.h"
#include "ui/list.h"
#include "ui/tabbedpane.h"
#include "ui/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace setupfixture {

using namespace transferfixture;
using editorfixture::BankImage;
using KRUi::Cell;
using KRUi::Point;
using KRUi::Rect;
using QX::Ui::SetupPanel;
using Names = std::vector<std::string>;

inline Point centre(KRUi::Component const& c) {
    Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
inline Rect onFrame(KRUi::Component const& c) { return c.localToFrame(c.area()); }

// The instance's editor window, open in a headless window of its size,
// with its lower area switched to "Settings". The editor's skinned view
// keeps the window, so that a skin it applies reaches it.
struct PageRig : TransferRig {
    QX::Ui::Ui& ui = editor();
    Point size = ui.view().implSize();
    WidgetWindow win{size};
    QX::Ui::QXFrame* frame = nullptr;
    SetupPanel* page = nullptr;

    PageRig() {
        win.frame = ui.view().frame;
        frame = dynamic_cast<QX::Ui::QXFrame*>(win.frame.get());
        win.open();
        win.run();
        click(*frame->descendantTagged(QX::Ui::four_cc("SETB")));
        page = dynamic_cast<SetupPanel*>(frame->descendantTagged(QX::Ui::four_cc("SETT")));
    }
    ~PageRig() { ui.view().frame = {}; }

    void click(KRUi::Component const& c) {
        win.click(centre(c));
        win.run();
    }
    void tab(SetupPanel::Tab t) { click(page->tabs().tabButton(t)); }
    template <class C>
    C& content(SetupPanel::Tab t) const {
        KRUi::Component& p = page->page(t);
        if (auto* c = dynamic_cast<C*>(&p)) return *c;
        return dynamic_cast<C&>(*static_cast<KRUi::ScrollPane&>(p).component());
    }
};

// A table in a window: where its cells are and what they show.
struct TableView {
    WidgetWindow& win;
    KRUi::Table& table;

    Point at(unsigned long column, KRUi::Row row, double dx = 0) const {
        Rect const r = table.cellRect(Cell(column, (unsigned long)(row)));
        return table.localToFrame(r.center() + Point(dx, 0) + table.area().topLeft());
    }
    Point below() const {
        Rect const last = table.rowRect(table.rows() - 1);
        return table.localToFrame(Point(60, last.bottom + 15) + table.area().topLeft());
    }
    void click(unsigned long column, KRUi::Row row, NSUInteger mods = 0) {
        win.click(at(column, row), mods);
        win.run();
    }
    // The primary button held on a cell for longer than a second opens
    // its editor and keeps a selection of several rows.
    void hold(unsigned long column, KRUi::Row row) {
        Point const p = at(column, row);
        win.move(p);
        win.press(p);
        win.driver.run(1.1);
        win.release(p);
        win.run();
    }
    // Opens the cell's text editor, replaces the text and commits it with
    // Return.
    void type(std::string const& text) {
        ASSERT_NE(table.activeEditor(), nullptr) << "no editor opened";
        win.key(u'a', 0, NSEventModifierFlagCommand);
        if (text.empty()) win.key(127, 51);
        else win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
    std::string text(unsigned long column, KRUi::Row row) const {
        return table.value(Cell(column, (unsigned long)(row))).text();
    }
    Names column(unsigned long c) const {
        Names out;
        for (KRUi::Row r = 0; r < table.rows(); ++r) out.push_back(text(c, r));
        return out;
    }
};

// A list of the setup page alone, in a window of the built-in look.
template <class List>
struct ListWindow {
    WidgetWindow win;
    KRLib::Ref<List> list;
    TableView view;

    explicit ListWindow(QX::Ui::Editor& editor, Point size = Point(520, 320))
        : win(size), list(KRLib::make_ref<List>(editor)), view{win, list->table()} {
        win.put(list, Rect(10, 10, size.x - 10, size.y - 10));
        win.open();
        win.run();
    }
};

// Picks the entry of that title in the next pop-up menu.
inline void answerMenu(std::vector<std::string> path) { qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}}); }
inline void answerFolder(std::vector<std::string> paths, bool confirm = true) {
    qxpanels::script(qxpanels::FileAnswer{std::move(paths), confirm, {}});
}

// The wheel over a closed drop-down steps its selection, a row a notch,
// until the row is selected.
inline void wheelTo(WidgetWindow& win, KRUi::Dropdown& d, KRUi::Row r) {
    for (int guard = 0; guard < 64 && d.selection()->lastSelected() != r; ++guard) {
        KRUi::Row const now = d.selection()->lastSelected();
        win.wheel(centre(d), now == KRUi::NoRow || now < r ? -1 : 1);
        win.run();
    }
    ASSERT_EQ(d.selection()->lastSelected(), r);
}

} // namespace setupfixture
