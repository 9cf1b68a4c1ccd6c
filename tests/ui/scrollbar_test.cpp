// Scroll bars driven by wheel, keys, thumb drags, track and arrow presses:
// the value reaches exactly the ends of the content and never passes them.
#include "tests/support/widgetwindow.h"
#include "ui/scrollbar.h"

#include <gtest/gtest.h>

#include <string>

using namespace KRUi;

namespace {

using ScrollValue = ScrollPane::Impl::_ScrollValue;

// Puts a single scroll bar in a window of its own, feeds it simulated input and reads the result
// back from the scroll value that the bar shares with the test. The setup fills the value first,
// then builds the bar on it and opens the window last. Input goes in at window coordinates while
// the bar reports its thumb and track in its own, so points are shifted by the bar's corner in
// between. After input, the window is run before anything is checked. Most scenarios use a total
// of 1000 with 100 visible, which leaves values from 0 to 900.
struct BarSetup {
    WidgetWindow win{Point(240, 240)};
    std::shared_ptr<ScrollValue> model = std::make_shared<ScrollValue>();
    ScrollPane::Scrollbar* bar = nullptr;
    Rect area;
    BarSetup(double total, double visible, double value, bool horizontal = false) {
        model->update(total, visible, value);
        // The bar is 14 points thick and 220 long in either direction, which is why the tests aim
        // at a local x of 7, the middle of a vertical bar.
        area = horizontal ? Rect(10, 10, 230, 24) : Rect(10, 10, 24, 230);
        bar = &win.put(KRLib::make_ref<ScrollPane::Scrollbar>(horizontal ? ScrollPane::HSB : ScrollPane::VSB, model,
                                                              horizontal ? ScrollPane::HorizontalFlag
                                                                         : ScrollPane::VerticalFlag),
                       area);
        win.open();
    }
    // Turns a point of the bar into a point of the window: (7, 110) becomes (17, 120).
    Point at(Point local) const { return local + area.topLeft(); }
    // Computed from the thumb's present place, so a result taken before a scroll does not follow
    // the thumb afterwards.
    Point thumbCentre() const { return at(bar->scrollerRect().center()); }
    long long value() const { return model->typeValue(); }
};

// Performs one named gesture and lets the window process it. The wheel is aimed at the middle of a
// vertical bar, while keys go to whatever has the focus, so the bar takes it first. An unknown
// name sends no input and raises no error, so a misspelt table row shows up only as a wrong value.
void barGesture(BarSetup& s, std::string const& g) {
    Point const mid = s.at(Point(7, 110));
    if (g == "wheel-") s.win.wheel(mid, -1);
    else if (g == "wheel+") s.win.wheel(mid, +1);
    else {
        s.bar->takeFocus();
        if (g == "down") s.win.key(NSDownArrowFunctionKey, 125);
        else if (g == "up") s.win.key(NSUpArrowFunctionKey, 126);
        else if (g == "pagedown") s.win.key(NSPageDownFunctionKey, 121);
        else if (g == "pageup") s.win.key(NSPageUpFunctionKey, 116);
        else if (g == "end") s.win.key(NSEndFunctionKey, 119);
        else if (g == "home") s.win.key(NSHomeFunctionKey, 115);
    }
    s.win.run();
}

} // namespace

TEST(Scrollbar, WheelAndKeysStepAndStopExactlyAtTheEnds) {
    // The repeat counts overshoot on purpose: 60 wheel steps of 20 make 1200 and 101 key steps of
    // 9 make 909, both beyond the range of 900, so the exact end values prove the clamping.
    struct Case {
        long long start;
        char const* gesture;
        int times;
        long long expected;
    } const cases[] = {
        {0, "wheel-", 1, 20},     // a fifth of the visible 100
        {0, "wheel+", 1, 0},      // never before the start
        {880, "wheel-", 1, 900},  // the end exactly, not past it
        {0, "wheel-", 60, 900},   // far more than the content holds
        {900, "wheel+", 60, 0},
        {0, "down", 1, 9},        // one percent of the range
        {0, "down", 101, 900},
        {900, "up", 101, 0},
        {0, "pagedown", 1, 100},
        {850, "pagedown", 1, 900},
        {50, "pageup", 1, 0},
        {0, "end", 1, 900},
        {900, "end", 1, 900},
        {400, "home", 1, 0},
    };
    for (auto const& c : cases) {
        // A new bar for every row, so no value or focus carries over from the previous one.
        BarSetup s(1000, 100, double(c.start));
        for (int i = 0; i < c.times; ++i) barGesture(s, c.gesture);
        EXPECT_EQ(s.value(), c.expected) << c.gesture << " x" << c.times << " from " << c.start;
    }
}

TEST(Scrollbar, DraggedThumbFollowsThePointerAndStopsAtTheEnds) {
    BarSetup s(1000, 100, 0);
    // Taken once, before the thumb moves; the later drags keep this x and change only the height.
    Point const grip = s.thumbCentre();
    s.win.move(grip);
    s.win.press(grip);
    s.win.drag(Point(grip.x, grip.y + 50));
    s.win.run();
    long long const mid = s.value();
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 900);
    EXPECT_TRUE(s.bar->dragging());
    // The bar ends at 230 in the window, so 239 lies beyond it, just as 0 below lies above its top
    // at 10. The value has to stop at 900 and at 0 although the pointer goes further.
    s.win.drag(Point(grip.x, 239));
    s.win.run();
    EXPECT_EQ(s.value(), 900);
    // The thumb's end lies on the track's end.
    EXPECT_NEAR(s.bar->scrollerRect().bottom, s.bar->track().bottom, 1e-9);
    s.win.drag(Point(grip.x, 0));
    s.win.release(Point(grip.x, 0));
    s.win.run();
    EXPECT_EQ(s.value(), 0);
    EXPECT_FALSE(s.bar->dragging());
}

TEST(Scrollbar, HeldTrackPagesUntilTheThumbReachesThePointer) {
    BarSetup s(1000, 100, 0);
    Rect const track = s.bar->track();
    // Three quarters of the way down the track, far enough from the thumb at the top that several
    // pages are needed to reach it.
    Point const low = s.at(Point(7, track.top + track.height() * 0.75));
    s.win.move(low);
    s.win.press(low);
    s.win.run();
    EXPECT_EQ(s.value(), 100); // one page at once
    s.win.driver.run(3.0);     // then repeats while held
    s.win.release(low);
    s.win.run();
    long long const reached = s.value();
    // Paging moves by whole pages of 100 from 0, so a stop short of the end leaves a multiple of
    // 100.
    EXPECT_EQ(reached % 100, 0);
    EXPECT_LT(reached, 900);
    // The thumb's rectangle is in the bar's coordinates and low is in the window's, so the corner
    // is taken off again before comparing.
    EXPECT_TRUE(s.bar->scrollerRect().contains(low - s.area.topLeft()));
    s.win.driver.run(1.0); // released: no more repeats
    EXPECT_EQ(s.value(), reached);
}

TEST(Scrollbar, ArrowButtonsStepATenthOfAPageAndOtherButtonsDoNothing) {
    BarSetup s(1000, 100, 500);
    // Five points from the top of the bar and six from its bottom at 220, which is where the two
    // arrows are pressed.
    Point const first = s.at(Point(7, 5)), second = s.at(Point(7, 214));
    s.win.click(first);
    s.win.run();
    EXPECT_EQ(s.value(), 490);
    s.win.click(second);
    s.win.click(second);
    s.win.run();
    // One step is 10, a tenth of the visible 100: 500 goes to 490 with the first arrow, then two
    // steps of the second give 510.
    EXPECT_EQ(s.value(), 510);
    s.win.click(s.at(Point(7, 200)), 0, appkit::Driver::Right);
    s.win.click(second, 0, appkit::Driver::Right);
    s.win.run();
    EXPECT_EQ(s.value(), 510);
}

TEST(Scrollbar, ContentThatFitsGivesAFullThumbAndPagesNothing) {
    struct Case {
        // Both rows leave a range of zero. The row with nothing at all also covers the case where
        // visible divided by total would be zero by zero.
        double total, visible;
    } const cases[] = {{100, 100}, {0, 0}};
    for (auto const& c : cases) {
        BarSetup s(c.total, c.visible, 0);
        Rect const thumb = s.bar->scrollerRect(), track = s.bar->track();
        EXPECT_EQ(thumb, track) << c.total;
        // The click and the wheel turn would each move the value if there were any range, so
        // staying at 0 shows that both are ignored.
        s.win.click(s.at(Point(7, 150)));
        s.win.wheel(s.at(Point(7, 150)), -3);
        s.win.run();
        EXPECT_EQ(s.value(), 0) << c.total;
    }
}

TEST(Scrollbar, PicturesShowTheThumbWhereTheValuePutsIt) {
    struct Case {
        bool horizontal;
        double value;
        char const* name;
    } const cases[] = {
        {false, 0, "scrollbar-vertical-start"}, {false, 450, "scrollbar-vertical-middle"},
        {false, 900, "scrollbar-vertical-end"}, {true, 0, "scrollbar-horizontal-start"},
        {true, 900, "scrollbar-horizontal-end"},
    };
    for (auto const& c : cases) {
        BarSetup s(1000, 100, c.value, c.horizontal);
        // Shifted into window coordinates, because the picture sampled below is of the whole
        // window.
        Rect const thumb = s.bar->scrollerRect().offset(s.area.topLeft());
        Rect const track = s.bar->track().offset(s.area.topLeft());
        TestImage const img = s.win.shot(c.name);
        Point const centre = thumb.center();
        Rgba const onThumb = img.at(int(centre.x), int(centre.y));
        // A point of the track well away from the thumb.
        Point const away = c.value < 450 ? Point(c.horizontal ? track.right - 3 : centre.x, c.horizontal ? centre.y : track.bottom - 3)
                                         : Point(c.horizontal ? track.left + 3 : centre.x, c.horizontal ? centre.y : track.top + 3);
        // The sample lies three points inside one end of the track: the far end for a value below
        // 450, otherwise the near end. At 450 the thumb sits in the middle, so the near end is
        // clear of it too.
        Rgba const offThumb = img.at(int(away.x), int(away.y));
        EXPECT_FALSE(nearColor(onThumb, offThumb, 8)) << c.name;
        if (c.value == 0) {
            EXPECT_NEAR(c.horizontal ? thumb.left : thumb.top, c.horizontal ? track.left : track.top, 1e-9);
        }
    }
    BarSetup hovered(1000, 100, 450);
    // Moves the pointer without pressing, so the thumb is hovered but not dragged.
    hovered.win.move(hovered.thumbCentre());
    hovered.win.run();
    EXPECT_EQ(hovered.bar->hit(), ScrollPane::Scrollbar::Thumb);
    TestImage const img = hovered.win.shot("scrollbar-vertical-thumb-hovered");
    // Same size and value as the hovered bar, so the thumb lies in the same place and one point
    // can be compared in both pictures; only the hover can account for a different colour.
    BarSetup plain(1000, 100, 450);
    TestImage const still = plain.win.shot("scrollbar-vertical-middle");
    Point const c = hovered.thumbCentre();
    EXPECT_FALSE(nearColor(img.at(int(c.x), int(c.y)), still.at(int(c.x), int(c.y)), 8));
}
