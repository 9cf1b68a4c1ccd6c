// Folding panes opened and closed by their switch, by restored view state
// and from code, inside a layout that follows their size.
#include "tests/ui/stripes.h"
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/foldingpane.h"
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace KRUi;

namespace {

// A pane with striped content next to a second striped component, both in a panel that fills the
// window. Counting stripe pixels then shows what is visible. pane is built from content, so
// content has to be declared before it.
struct FoldSetup {
    WidgetWindow win{Point(260, 220)};
    KRLib::Ref<Stripes> content = KRLib::make_ref<Stripes>(Point(150, 80), ResizeBoth);
    KRLib::Ref<Stripes> below = KRLib::make_ref<Stripes>(Point(60, 20));
    KRLib::Ref<FoldingPane> pane;
    KRLib::Ref<Panel> column;
    explicit FoldSetup(StyleFlags flags) : pane(KRLib::make_ref<FoldingPane>(content, "Drums", flags)) {
        // Left and right panes fold sideways, so their neighbour has to sit beside them to show
        // the movement; top and bottom panes get a vertical stack instead.
        bool const vertical = flags & (FoldingPane::Left | FoldingPane::Right);
        column = KRLib::make_ref<Panel>(vertical ? KRLib::Ref<Layout>(KRLib::make_ref<FlowLayout>(0x9, 4, Point(4, 4)))
                                                 : KRLib::Ref<Layout>(KRLib::make_ref<StackLayout>(0x9, 4, Point(4, 4))),
                                        ResizeBoth);
        column->addChild(pane);
        column->addChild(below);
        win.put(column, Rect(0, 0, 260, 220));
        win.open();
        win.shot("foldingpane-warmup");
    }
    // Asked of the pane again for each click and not stored, so it follows the switch wherever the
    // layout has put it.
    Point switchCentre() const {
        Button const& b = pane->expandSwitch();
        return b.localToFrame(b.area().center());
    }
    void clickSwitch() {
        win.click(switchCentre());
        win.run();
        win.shot("foldingpane-after-click");
    }
};

} // namespace

TEST(FoldingPane, SwitchFoldsAndUnfoldsWithTheLayout) {
    struct Case {
        StyleFlags flags;
        char const* name;
    } const cases[] = {{FoldingPane::Top, "top"}, {FoldingPane::Bottom, "bottom"}, {FoldingPane::Left, "left"},
                       {FoldingPane::Right, "right"}};
    for (auto const& c : cases) {
        FoldSetup s(c.flags);
        SCOPED_TRACE(c.name);
        bool const vertical = c.flags & (FoldingPane::Left | FoldingPane::Right);
        // Kept to check at the end that folding and unfolding brings back exactly the same
        // rectangle.
        Rect const open = s.pane->area();
        EXPECT_TRUE(s.pane->isOpen());
        EXPECT_TRUE(s.content->visible());
        TestImage const shown = s.win.shot(std::string("foldingpane-") + c.name + "-open");
        Rect const all(0, 0, 260, 220);
        // The content alone accounts for 150 * 80 = 12000 pixels, and the component below it adds
        // its own, so the count must exceed that. Once folded, at most 60 * 20 = 1200 may be left.
        EXPECT_GT(countPixels(shown, all, isStripe), 150 * 80);

        s.clickSwitch();
        EXPECT_FALSE(s.pane->isOpen());
        EXPECT_FALSE(s.content->visible());
        Point const header = s.pane->separator()->cachedMinimalSize();
        Rect const closed = s.pane->area();
        // Exactly the header plus the inset, and not resizable across it.
        if (vertical) {
            EXPECT_EQ(closed.width(), header.x);
            EXPECT_FALSE(s.pane->resizeFlags() & ResizeHorizontal);
            // The neighbour has moved into the room that was freed: it now begins before the edge
            // where the open pane ended.
            EXPECT_LT(s.below->area().left, open.right);
        } else {
            EXPECT_EQ(closed.height(), header.y);
            EXPECT_FALSE(s.pane->resizeFlags() & ResizeVertical);
            EXPECT_LT(s.below->area().top, open.bottom);
        }
        TestImage const folded = s.win.shot(std::string("foldingpane-") + c.name + "-closed");
        // Only the component below still shows its stripes.
        EXPECT_LE(countPixels(folded, all, isStripe), 60 * 20);
        EXPECT_GT(countPixels(folded, s.pane->localToFrame(s.pane->area()), isInk), 0); // the title

        s.clickSwitch();
        EXPECT_TRUE(s.pane->isOpen());
        EXPECT_EQ(s.pane->area(), open);
    }
}

TEST(FoldingPane, ViewStateAndCodeChanges) {
    FoldSetup s(FoldingPane::Top);
    // The saved state is a single byte, 1 for open and 0 for closed.
    EXPECT_EQ(s.pane->save_state(), std::vector<std::uint8_t>{1});
    s.pane->restore_state({0, 0}); // two bytes: ignored
    EXPECT_TRUE(s.pane->isOpen());
    s.pane->restore_state({0});
    EXPECT_FALSE(s.pane->isOpen());
    EXPECT_EQ(s.pane->save_state(), std::vector<std::uint8_t>{0});
    // A 7 opens the pane as well, so the byte is taken as zero or not zero and is not compared
    // with 1.
    s.pane->restore_state({7});
    EXPECT_TRUE(s.pane->isOpen());
    // The model set from code without arming does not fold the pane.
    s.pane->toggle()->value(Value(false));
    EXPECT_TRUE(s.pane->isOpen());
    // Opening a pane that is already open must do nothing, not even ask for a redraw, so the
    // counter has to stand still.
    int const before = s.pane->invalidations();
    s.pane->open(true);
    EXPECT_EQ(s.pane->invalidations(), before);
}

TEST(FoldingPane, RefusesAnythingButOneSide) {
    // 0 names no side, 0x30 and 0x48 have two bits set each, and 0x2 is a single bit that belongs
    // to none of the four sides.
    for (StyleFlags f : {StyleFlags(0), StyleFlags(0x30), StyleFlags(0x48), StyleFlags(0x2)}) {
        try {
            FoldingPane p(KRLib::make_ref<Stripes>(Point(10, 10)), "x", f);
            // Reached only when the constructor accepts the flags. The failure is not fatal, so
            // the remaining values are still tried, and the printed flag tells which one got
            // through.
            ADD_FAILURE() << f;
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "invalid style");
        }
    }
}
