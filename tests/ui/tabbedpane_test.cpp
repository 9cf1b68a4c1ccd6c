// Tabbed panes switched by clicks, keys, drags over a tab and restored view
// state, with a tab row that scrolls when it overflows.
#include "tests/ui/stripes.h"
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/styledpanel.h"
#include "ui/tabbedpane.h"
#include "ui/viewport.h"

#include "foundation/coresupport.h"
#include "ui/transfer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace KRUi;

namespace {

// Checks which page of a tabbed pane shows, and where its tab row stands, after clicks, arrow
// keys, drags, restored states and changes to the tabs. TabSetup opens a window on a pane of n
// striped pages; a test then sends input to the window or calls the pane. After sending input it
// runs the window before it reads the selected index, the visible pages or the scroll offset.
struct TabSetup {
    WidgetWindow win;
    KRLib::Ref<TabbedPane> pane;
    std::vector<KRLib::Ref<Stripes>> pages;
    Rect area;
    TabSetup(int n, StyleFlags flags = TabbedPane::Top, Point size = {260, 180})
        : win(size), pane(KRLib::make_ref<TabbedPane>(flags)), area(10, 10, size.x - 10, size.y - 10) {
        for (int i = 0; i < n; ++i) {
            pages.push_back(KRLib::make_ref<Stripes>(Point(60, 40), ResizeBoth));
            // Titles count from 1 while indices count from 0: "Page 3" is tab 2.
            pane->addTab(pages.back(), "Page " + std::to_string(i + 1));
        }
        win.put(pane, area);
        win.open();
        // Tests ask for tab positions straight after construction, so the row must have its layout
        // by then.
        win.shot("tabbedpane-warmup");
    }
    // In the window's coordinates, as the clicks need them. Scrolling moves the tabs, so ask again
    // after it and do not keep the point.
    Point tab(std::size_t i) const {
        Button const& b = pane->tabButton(i);
        return b.localToFrame(b.area().center());
    }
    // Lists every visible page and not just the first, so comparing with {2} also proves that the
    // others are hidden. A page that was not put into pages is not seen here.
    std::vector<int> shown() const {
        std::vector<int> v;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->visible()) v.push_back(int(i));
        return v;
    }
};

std::vector<std::pair<std::string, std::string>> tabTextDrag() {
    // Packed as the text flavour does it, then passed on as the raw bytes of a string under the
    // platform's type for plain text.
    Bytes const b = DataFlavour::text().pack(std::string("kick"));
    return {{"public.utf8-plain-text", std::string(b.begin(), b.end())}};
}

} // namespace

TEST(TabbedPane, ClickingATabShowsItsPageOnly) {
    TabSetup s(3);
    EXPECT_EQ(s.pane->selected(), 0u);
    EXPECT_EQ(s.shown(), std::vector<int>{0});
    // Taken while tab 0 is selected; compared below with the picture in which tab 2 is.
    TestImage const first = s.win.shot("tabbedpane-first-selected");
    s.win.click(s.tab(2));
    s.win.run();
    EXPECT_EQ(s.pane->selected(), 2u);
    EXPECT_EQ(s.shown(), std::vector<int>{2});
    EXPECT_TRUE(s.pane->tabButton(2).state());
    EXPECT_FALSE(s.pane->tabButton(0).state());
    TestImage const third = s.win.shot("tabbedpane-third-selected");
    // The selected tab is painted in the page's colour, the others not.
    Point const t0 = s.tab(0), t2 = s.tab(2);
    // The sample points lie at the middle of each tab's width, 4 units below its top edge.
    Point const edge0(t0.x, s.pane->tabButton(0).localToFrame(s.pane->tabButton(0).area().topLeft()).y + 4);
    Point const edge2(t2.x, s.pane->tabButton(2).localToFrame(s.pane->tabButton(2).area().topLeft()).y + 4);
    // The same spot on tab 0 must change once it loses the selection, while selected tab 0 and
    // selected tab 2 must match, both within a tolerance of 4.
    EXPECT_FALSE(nearColor(first.at(int(edge0.x), int(edge0.y)), third.at(int(edge0.x), int(edge0.y)), 4));
    EXPECT_TRUE(nearColor(first.at(int(edge0.x), int(edge0.y)), third.at(int(edge2.x), int(edge2.y)), 4));
    // Clicking the selected tab keeps it selected.
    s.win.click(s.tab(2));
    s.win.run();
    EXPECT_EQ(s.pane->selected(), 2u);
    EXPECT_TRUE(s.pane->tabButton(2).state());
}

// Keys past an end are ignored and do not wrap: five to the right over four tabs stop at 3, and
// "v^^" goes 0, 1, 0, 0.
TEST(TabbedPane, ArrowKeysOnATabStepThroughThePagesAndStopAtTheEnds) {
    struct Case {
        StyleFlags flags;
        std::u16string keys;
        std::size_t expected;
    } const cases[] = {
        {TabbedPane::Top, u">", 1},        {TabbedPane::Top, u">>>>>", 3}, {TabbedPane::Top, u">><", 1},
        {TabbedPane::Top, u"<", 0},        {TabbedPane::Left, u"vv", 2},   {TabbedPane::Left, u"v^^", 0},
        {TabbedPane::Bottom, u">>", 2},
    };
    for (auto const& c : cases) {
        TabSetup s(4, c.flags);
        // The focus is set once only; the keys that follow must go on working as the selection
        // moves from tab to tab.
        s.pane->tabButton(0).takeFocus();
        // The letters stand for arrows: >, < and v for right, left and down, and anything else for
        // up.
        for (char16_t k : c.keys) {
            if (k == '>') s.win.key(NSRightArrowFunctionKey, 124);
            else if (k == '<') s.win.key(NSLeftArrowFunctionKey, 123);
            else if (k == 'v') s.win.key(NSDownArrowFunctionKey, 125);
            else s.win.key(NSUpArrowFunctionKey, 126);
        }
        s.win.run();
        EXPECT_EQ(s.pane->selected(), c.expected) << c.flags;
        EXPECT_EQ(s.shown(), std::vector<int>{int(c.expected)}) << c.flags;
    }
    // These two are only drawn for their pictures; nothing is asserted on them.
    TabSetup left(3, TabbedPane::Left);
    left.win.shot("tabbedpane-left-header");
    TabSetup bottom(3, TabbedPane::Bottom);
    bottom.win.shot("tabbedpane-bottom-header");
}

TEST(TabbedPane, AddingAndRemovingKeepsASensibleSelection) {
    TabSetup s(3);
    auto late = KRLib::make_ref<Stripes>(Point(60, 40));
    s.pane->addTab(late, "Late");
    // Adding a tab does not select it, so its page stays hidden.
    EXPECT_FALSE(late->visible());
    s.pane->select(3);
    s.pane->remove(*late); // the selected last tab: the new last one
    EXPECT_EQ(s.pane->selected(), 2u);
    EXPECT_EQ(s.shown(), std::vector<int>{2});
    s.pane->remove(*s.pages[0]); // before the selected one: the same page stays
    EXPECT_TRUE(s.pages[2]->visible());
    // Page 2 is still the one shown, but its index fell from 2 to 1 when the tab before it went.
    EXPECT_EQ(s.pane->selected(), 1u);
    EXPECT_EQ(s.pane->count(), 2u);
    // Never added to the pane, so selecting or removing it must throw.
    Stripes stranger(Point(1, 1));
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the message and throws again, so that EXPECT_THROW can
                // check the type as well.
                s.pane->select(stranger);
            } catch (std::invalid_argument const& e) {
                EXPECT_STREQ(e.what(), "Not a tab component");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_THROW(s.pane->remove(stranger), std::invalid_argument);
    try {
        TabbedPane bad(0x30);
        ADD_FAILURE();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "invalid style");
    }
}

// A pane that follows a list's selection, which names the first item
// before its tab comes (a program's first sound), shows that tab's page.
TEST(TabbedPane, TheFirstTabOfASelectionThatNamesItAlreadyShowsItsPage) {
    // Used as the last index of the loop below, so the pane gets one tab in the first pass and two
    // in the second.
    for (std::size_t const before : {std::size_t(0), std::size_t(1)}) {
        SCOPED_TRACE(before);
        auto selection = std::make_shared<ListSelection>();
        // Done before the pane and its tabs exist, so no change of selection comes later that
        // could make the page show.
        selection->select(0, ListSelectionModel::Replace);
        WidgetWindow win(Point(260, 180));
        auto pane = KRLib::make_ref<TabbedPane>(selection, TabbedPane::Top);
        std::vector<KRLib::Ref<Stripes>> pages;
        for (std::size_t i = 0; i <= before; ++i) {
            pages.push_back(KRLib::make_ref<Stripes>(Point(60, 40), ResizeBoth));
            pane->addTab(pages.back(), "Sound " + std::to_string(i + 1));
        }
        win.put(pane, Rect(10, 10, 250, 170));
        win.open();
        win.shot("tabbedpane-first-tab");
        EXPECT_EQ(pane->selected(), 0u);
        EXPECT_TRUE(pages[0]->visible());
        for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_FALSE(pages[i]->visible()) << i;
        EXPECT_TRUE(pane->tabButton(0).state());
    }
}

TEST(TabbedPane, ViewStateIsTheSelectedIndex) {
    TabSetup s(3);
    s.pane->select(1);
    // The index is written as eight bytes, lowest first.
    EXPECT_EQ(s.pane->save_state(), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    // Only the first eight bytes count: the extra 9 is ignored and page 2 is selected.
    s.pane->restore_state({2, 0, 0, 0, 0, 0, 0, 0, 9});
    EXPECT_EQ(s.shown(), std::vector<int>{2});
    s.pane->restore_state({7, 0, 0, 0, 0, 0, 0, 0}); // past the count: no page changes
    EXPECT_EQ(s.shown(), std::vector<int>{2});
    // A damaged state, too short to name a page, changes nothing.
    s.pane->restore_state({1, 0, 0});
    EXPECT_EQ(s.shown(), std::vector<int>{2});
}

TEST(TabbedPane, DraggingOverATabSelectsIt) {
    TabSetup s(3);
    s.win.driver.beginDrag(tabTextDrag());
    s.win.driver.dragOver(s.win.window, NSMakePoint(s.tab(1).x, s.tab(1).y));
    // A second position one unit further on, still over the same tab. Nothing is dropped: hovering
    // is enough to select.
    s.win.driver.dragOver(s.win.window, NSMakePoint(s.tab(1).x + 1, s.tab(1).y));
    s.win.run();
    EXPECT_EQ(s.pane->selected(), 1u);
    EXPECT_EQ(s.shown(), std::vector<int>{1});
    s.win.driver.dragLeave();
}

TEST(TabbedPane, OverflowingTabRowScrollsByButtonsAndWheelWithinItsEnds) {
    TabSetup s(8, TabbedPane::Top | TabbedPane::Scrolling, Point(200, 150));
    ViewPort* port = s.pane->viewPort();
    ASSERT_NE(port, nullptr);
    // How far the row sticks out of the view, and so the largest offset it may scroll to.
    double const overflow = s.pane->tabRow().area().width() - port->area().width();
    ASSERT_GT(overflow, 0);
    EXPECT_EQ(port->offset().x, 0);
    s.win.shot("tabbedpane-scrolling-start");
    Component* scroller = s.pane->header();
    // The header's children must keep this order: the back button first and the forward button
    // last.
    Component* forward = scroller->last_child();
    Component* back = scroller->first_child();
    // Both points are worked out once and used throughout, since the buttons stand outside the
    // part that scrolls.
    Point const fwd = forward->localToFrame(forward->area().center());
    Point const bwd = back->localToFrame(back->area().center());
    s.win.click(fwd);
    s.win.run();
    double const once = port->offset().x;
    EXPECT_GT(once, 0);
    // Whether a tab's button lies wholly in the view.
    auto seen = [&](std::size_t i) {
        // Moves the tab from the row's coordinates into the view's: a tab at 300 with an offset of
        // 250 stands at 50.
        Rect const b = s.pane->tabButton(i).area().offset(Point() - port->offset());
        return b.left >= 0 && b.right <= port->area().width();
    };
    // More clicks than there are tabs, so the row is at its end whatever one click scrolls.
    for (int i = 0; i < 12; ++i) s.win.click(fwd);
    s.win.run();
    double const end = port->offset().x;
    EXPECT_TRUE(seen(7));
    EXPECT_FALSE(seen(0));
    EXPECT_LE(end, overflow); // never past the row's end
    s.win.click(fwd);
    s.win.run();
    // At the end a further click must change nothing, so the offsets are compared exactly.
    EXPECT_EQ(port->offset().x, end);
    TestImage const img = s.win.shot("tabbedpane-scrolling-end");
    EXPECT_EQ(s.pane->selected(), 0u); // scrolling selects nothing
    for (int i = 0; i < 12; ++i) s.win.wheel(port->localToFrame(port->area().center()), -1);
    s.win.run();
    EXPECT_TRUE(seen(0));
    // Not required to be 0, only not below it; what counts is that the back button can no longer
    // move it.
    double const start = port->offset().x;
    EXPECT_GE(start, 0);
    s.win.click(bwd);
    s.win.run();
    EXPECT_EQ(port->offset().x, start);
    // Selecting a tab out of view scrolls it into view.
    s.pane->select(7);
    s.win.run();
    // Tab 7 was out of view at the start of the row, so it fits in the view only if selecting it
    // scrolled there.
    Rect const last = s.pane->tabButton(7).area().offset(Point() - port->offset());
    EXPECT_LE(last.right, port->area().width());
    EXPECT_GE(last.left, 0);
}

// A tab added to a row that overflows and selected at once has no place
// yet when it is selected: it is scrolled into view once the row has
// placed it, wholly, as a person adding a tab expects to see it.
TEST(TabbedPane, ATabAddedAndSelectedInAnOverflowingRowIsScrolledIntoView) {
    TabSetup s(8, TabbedPane::Top | TabbedPane::Scrolling, Point(200, 150));
    ViewPort* port = s.pane->viewPort();
    ASSERT_NE(port, nullptr);
    ASSERT_GT(s.pane->tabRow().area().width(), port->area().width());
    // The row stands at its start, so a tab added at its end lies outside the view until something
    // scrolls.
    ASSERT_EQ(port->offset().x, 0);
    // Also kept in pages, so that shown() covers it at the end.
    s.pages.push_back(KRLib::make_ref<Stripes>(Point(60, 40), ResizeBoth));
    s.pane->addTab(s.pages.back(), "Page 9");
    // Follows addTab with no run of the window between them; a run there would give the tab its
    // place early and miss the case.
    s.pane->select(8);
    s.win.shot("tabbedpane-added-last");
    Rect const last = s.pane->tabButton(8).area().offset(Point() - port->offset());
    // Without this a tab still lacking a place, with an empty area at 0, would pass the two checks
    // below.
    EXPECT_GT(last.width(), 0);
    EXPECT_GE(last.left, 0);
    EXPECT_LE(last.right, port->area().width());
    EXPECT_EQ(s.shown(), std::vector<int>{8});
}
