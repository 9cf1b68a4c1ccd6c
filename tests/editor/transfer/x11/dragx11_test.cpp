// Drags between the editor's views on a private X display, done as a person
// does them (xdotool presses, moves, keys and lets go): the window's X
// adaptor runs each drag session, the views under the pointer take the
// drop, and the session always ends. A wave dragged from the file browser
// onto the slot column makes a slot that plays it; a slot strip dropped on
// another view moves its slot in one undo step, and Escape in the middle of
// that drag leaves the bank as it was; every view shows afterwards; a region
// dragged onto another slot's region list, in a second window, is copied.
// Skipped without Xvfb or xdotool.
#include "editor/browser/filepanel.h"
#include "plugin/uikit/filebrowserimpl.h"
#include "tests/editor/mapping/regionlistfixture.h"
#include "tests/editor/slots/slotpanelfixture.h"
#include "tests/editor/transfer/x11/handfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using handfixture::Hand;
using handfixture::X11Connection;
using KRUi::Point;
using KRUi::Rect;

constexpr char const* Screen = "1400x1060x24";

bool allShown(slotpanelfixture::ColumnRig const& rig) {
    auto const views = rig.panel().views();
    return std::all_of(views.begin(), views.end(), [](auto* v) { return v->visible(); });
}

} // namespace

TEST(DragsOnX11, AWaveFromTheFileBrowserDroppedOnTheSlotColumnMakesASlotThatPlaysIt) {
    qxtest::BundleSkins const skins;
    qxtest::PrivateXServer server(Screen);
    if (auto why = handfixture::missing(server); !why.empty()) GTEST_SKIP() << why;
    slotpanelfixture::ColumnRig rig(1);
    std::filesystem::create_directories(rig.dir.path() / "sounds");
    std::string const wave = transferfixture::soxWave(rig.dir, "sounds/low.wav", 220, 0.5);
    X11Connection x11(server.name());
    ASSERT_TRUE(x11.connected);
    WidgetWindow& win = *rig.w().win;
    Hand hand(server);
    ASSERT_TRUE(hand.shown(win.window));

    auto& files = dynamic_cast<QX::Ui::FilePanel&>(*rig.w().frame->descendantTagged(QX::Ui::four_cc("FILE")));
    files.open(KRLib::VFS::open(std::string_view((rig.dir.path() / "sounds").string())));
    auto const& entries = files.engine().entries();
    // The listing is made by idle work.
    ASSERT_TRUE(hand.until([&] {
        KRUi::IdleUpdater::shared().tick();
        return entries.size() == 1 && entries.front().name == "low.wav";
    }));
    rig.w().settle();
    KRUi::Table& table = files.table();
    Point const row = table.localToFrame(table.cellRect(KRUi::Cell(1, 0)).center() + table.area().topLeft());
    std::size_t const slots = rig.bank().current->slots.size();

    ASSERT_TRUE(hand.grab(win.window, row)) << "no drag began from the browser";
    ASSERT_TRUE(hand.moveTo(win.window, rig.w().freeArea()));
    ASSERT_TRUE(hand.release());
    ASSERT_TRUE(hand.ended()) << "the drag never ended";
    ASSERT_TRUE(hand.until([&] { return rig.bank().current->slots.size() == slots + 1; })) << "no slot was made";
    rig.w().settle();
    QX::ProgramSlot const& made = *rig.bank().current->slots.back();
    ASSERT_TRUE(made.program);
    auto const& regions = made.program->groups.front()->regions;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(std::string(regions.front()->wave()->url.path()), wave);
    EXPECT_GT(rig.peak(made, regions.front()->bounds.lowKey), 0.05f) << "the new slot plays nothing";
    EXPECT_TRUE(allShown(rig));
    win.shot("drag-x11-wave-made-a-slot");
}

TEST(DragsOnX11, ASlotStripDroppedOnAnotherViewMovesItsSlotAndEscapeLeavesTheBank) {
    qxtest::BundleSkins const skins;
    qxtest::PrivateXServer server(Screen);
    if (auto why = handfixture::missing(server); !why.empty()) GTEST_SKIP() << why;
    X11Connection x11(server.name());
    ASSERT_TRUE(x11.connected);
    constexpr std::size_t Copy = 9; // a copy of the dragged slot
    struct Case {
        char const* what;
        bool escape;
        char const* held; // a modifier held through the drag, or none
        std::vector<std::size_t> order; // of the slots before, afterwards
    } const cases[] = {
        {"dropped on the third view", false, nullptr, {1, 0, 2}},
        {"dropped with Control, the platform's Command", false, "ctrl", {0, 1, Copy, 2}},
        {"Escape over the third view", true, nullptr, {0, 1, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        slotpanelfixture::ColumnRig rig(3);
        WidgetWindow& win = *rig.w().win;
        Hand hand(server);
        ASSERT_TRUE(hand.shown(win.window));
        auto const before = rig.order();
        editorfixture::BankImage const image(rig.bank());
        std::size_t const steps = rig.queue().size();

        if (c.held) ASSERT_TRUE(hand.hold(c.held));
        ASSERT_TRUE(hand.grab(win.window, slotpanelfixture::MainWindow::ground(rig.w().view(0))))
            << "no drag began from the strip";
        EXPECT_FALSE(rig.w().view(0).visible()) << "the dragged slot's view shows during the drag";
        // The views closed up over the hidden one: the third is found now.
        rig.w().settle();
        ASSERT_TRUE(hand.moveTo(win.window, slotpanelfixture::centre(rig.w().view(2))));
        win.shot(c.escape ? "drag-x11-strip-before-escape" : "drag-x11-strip-over-view");
        if (c.escape) ASSERT_TRUE(hand.key("Escape"));
        else ASSERT_TRUE(hand.release());
        ASSERT_TRUE(hand.ended()) << "the drag never ended";
        if (c.escape) ASSERT_TRUE(hand.release());
        if (c.held) ASSERT_TRUE(hand.letGo(c.held));
        rig.w().settle();

        auto const now = rig.order();
        ASSERT_EQ(now.size(), c.order.size());
        std::vector<QX::ProgramSlot*> want;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            if (c.order[i] != Copy) {
                want.push_back(before[c.order[i]]);
                continue;
            }
            EXPECT_EQ(std::count(before.begin(), before.end(), now[i]), 0) << "no copy stands at " << i;
            EXPECT_EQ(now[i]->program.get(), before[0]->program.get()) << "the copy plays another program";
            want.push_back(now[i]);
        }
        EXPECT_EQ(now, want);
        EXPECT_EQ(rig.shown(), want) << "the column shows another order";
        EXPECT_TRUE(allShown(rig)) << "a view stayed hidden";
        if (c.escape) {
            EXPECT_EQ(image.difference(editorfixture::BankImage(rig.bank())), "");
            EXPECT_EQ(rig.queue().size(), steps);
            continue;
        }
        EXPECT_EQ(rig.queue().size(), steps + 1) << "the drop is not one step";
        rig.queue().undo();
        rig.w().settle();
        EXPECT_EQ(image.difference(editorfixture::BankImage(rig.bank())), "");
        EXPECT_TRUE(allShown(rig));
    }
}

TEST(DragsOnX11, AWindowClosedInTheMiddleOfADragEndsItAndItsSourceHears) {
    qxtest::BundleSkins const skins;
    qxtest::PrivateXServer server(Screen);
    if (auto why = handfixture::missing(server); !why.empty()) GTEST_SKIP() << why;
    X11Connection x11(server.name());
    ASSERT_TRUE(x11.connected);
    slotpanelfixture::ColumnRig rig(2);
    Hand hand(server);
    ASSERT_TRUE(hand.shown(rig.w().win->window));
    editorfixture::BankImage const image(rig.bank());
    KRLib::Ref<KRUi::Component> const dragged(&rig.w().view(0));
    ASSERT_TRUE(hand.grab(rig.w().win->window, slotpanelfixture::MainWindow::ground(rig.w().view(0))));
    ASSERT_FALSE(dragged->visible());
    // As a host closes the editor's window, with the button still down.
    rig.w().close();
    EXPECT_FALSE(hand.dragging()) << "the drag outlived its window";
    EXPECT_TRUE(dragged->visible()) << "the source did not hear that the drag ended";
    ASSERT_TRUE(hand.release());
    hand.turn();
    EXPECT_EQ(image.difference(editorfixture::BankImage(rig.bank())), "");
    // The window opens again, every view in it.
    rig.w().open();
    EXPECT_TRUE(allShown(rig));
}

TEST(DragsOnX11, ARegionDraggedOntoAnotherSlotsRegionListInAnotherWindowIsCopied) {
    qxtest::BundleSkins const skins;
    using regionlistfixture::RegionModel;
    qxtest::PrivateXServer server(Screen);
    if (auto why = handfixture::missing(server); !why.empty()) GTEST_SKIP() << why;
    regionlistfixture::RegionListSetup s;
    // A second list over the program's other group, as a second slot
    // editor shows it, in a window of its own beside the first.
    QX::Ui::SlotEditor other(s.rig.editor(), s.rig.bank().current->slots.front());
    QX::GroupRef const high = other.program().groups[1];
    other.groups.insert(high, true);
    auto otherList = KRLib::make_ref<QX::Ui::RegionList>(other);
    WidgetWindow otherWin{Point(regionlistfixture::ListWidth, regionlistfixture::ListHeight)};
    otherWin.put(otherList, Rect(0, 0, regionlistfixture::ListWidth, regionlistfixture::ListHeight));
    otherWin.open();
    NSRect const first = objc::msg<NSRect>(s.win.window, "frame");
    objc::msg<void>(otherWin.window, "setFrameOrigin:", NSMakePoint(first.origin.x, first.origin.y + first.size.height + 40));
    X11Connection x11(server.name());
    ASSERT_TRUE(x11.connected);
    Hand hand(server);
    ASSERT_TRUE(hand.shown(s.win.window) && hand.shown(otherWin.window));

    QX::Region* const dragged = high->regions.front().get();
    editorfixture::BankImage const before(s.rig.bank());
    regionlistfixture::TableDriver d = s.driver();
    regionlistfixture::TableDriver o{otherWin, otherList->table()};
    ASSERT_TRUE(hand.grab(otherWin.window, o.at(RegionModel::Fine, 0))) << "no drag began from the region list";
    ASSERT_TRUE(hand.moveTo(s.win.window, d.at(RegionModel::Fine, 1)));
    s.win.shot("drag-x11-region-over-list");
    ASSERT_TRUE(hand.release());
    ASSERT_TRUE(hand.ended());
    ASSERT_TRUE(hand.until([&] { return s.group->regions.size() == 4; })) << "no region arrived";
    QX::Region const& arrived = s.region(1);
    EXPECT_NE(&arrived, dragged) << "the dragged region itself arrived";
    EXPECT_EQ(arrived.wave().get(), dragged->wave().get());
    EXPECT_EQ(high->regions.size(), 1u) << "the region left its list";
    ASSERT_TRUE(s.queue().hasUndo());
    s.queue().undo();
    EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(before), "");
}
