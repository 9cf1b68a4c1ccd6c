// Every drag source of the editor that the headless tests drive through
// the driver also begins a drag in a real window on a private X display,
// pressed and moved by xdotool: the group list's rows, the wave matrix's
// cells, and the rows of the performance and program lists. Escape ends
// each drag and leaves the bank as it was. (The file browser, the wave
// list, the region list and the slot strips are dragged to their targets
// by the other tests of this folder.) Skipped without Xvfb or xdotool.
#include "tests/editor/groups/groupsfixture.h"
#include "tests/editor/matrix/gridfixture.h"
#include "tests/editor/setup/setupfixture.h"
#include "tests/editor/transfer/x11/handfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using handfixture::Hand;
using KRUi::Point;

// A press on the source and a move: a session runs; Escape ends it and
// nothing changed.
using Check = std::function<void(WidgetWindow&, Point, QX::Bank&)>;

} // namespace

TEST(DragsOnX11, EveryDragSourceBeginsADragInTheRealWindowAndEscapeEndsIt) {
    qxtest::BundleSkins const skins;
    qxtest::PrivateXServer server("1400x1060x24");
    if (auto why = handfixture::missing(server); !why.empty()) GTEST_SKIP() << why;
    handfixture::X11Connection x11(server.name());
    ASSERT_TRUE(x11.connected);
    Check const check = [&](WidgetWindow& win, Point grip, QX::Bank& bank) {
        Hand hand(server);
        ASSERT_TRUE(hand.shown(win.window));
        editorfixture::BankImage const before(bank);
        ASSERT_TRUE(hand.grab(win.window, grip)) << "no drag began";
        ASSERT_TRUE(hand.key("Escape"));
        ASSERT_TRUE(hand.ended()) << "Escape did not end the drag";
        ASSERT_TRUE(hand.release());
        win.run();
        EXPECT_EQ(before.difference(editorfixture::BankImage(bank)), "");
    };
    using Performances = QX::Ui::SetupPanel::ProgramList<QX::Performance>;
    using Programs = QX::Ui::SetupPanel::ProgramList<QX::Program>;
    // The first row of a list of the setup page, chosen first; the press
    // comes further on, so it makes no double click.
    auto firstRow = [&]<class List>() {
        setupfixture::TransferRig rig;
        WidgetWindow win{Point(420, 260)};
        auto list = KRLib::make_ref<List>(rig.editor());
        win.put(list, KRUi::Rect(10, 10, 400, 250));
        win.open();
        setupfixture::TableView v{win, list->table()};
        Hand hand(server);
        ASSERT_TRUE(hand.shown(win.window));
        ASSERT_TRUE(hand.click(win.window, v.at(List::Model::Name, 0, -12)));
        check(win, v.at(List::Model::Name, 0, 12), rig.bank());
    };
    struct Case {
        char const* what;
        std::function<void()> run;
    } const cases[] = {
        {"a row of the group list",
         [&] {
             groupsfixture::GroupListSetup s;
             check(s.win, s.driver().at(groupsfixture::GroupModel::Name, 0), s.rig.bank());
         }},
        {"a cell of the wave matrix",
         [&] {
             gridfixture::GridSetup s;
             Hand hand(server);
             ASSERT_TRUE(hand.shown(s.win.window));
             ASSERT_TRUE(hand.click(s.win.window, s.at(16, 20))) << "the cell was not chosen";
             s.tick();
             check(s.win, s.at(24, 20), s.bank());
         }},
        {"a row of the performance list", [&] { firstRow.operator()<Performances>(); }},
        {"a row of the program list", [&] { firstRow.operator()<Programs>(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}
