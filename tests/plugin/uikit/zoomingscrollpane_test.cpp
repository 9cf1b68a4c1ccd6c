// The zooming scroll pane over a view that doubles its size per zoom step
// within limits: zooming by the buttons and the wheel, the point under the
// pointer (or the centre) kept in place, a view at its limit left alone,
// and the zoom levels carried in the view state with the scroll position.
#include "plugin/uikit/zoomingscrollpane.h"
#include "tests/support/widgetwindow.h"

#include "ui/brush.h"
#include "ui/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace KRUi;
using ZEZuvu::Uix::Zoomed;
using ZEZuvu::Uix::ZoomEvent;
using ZEZuvu::Uix::ZoomScrollPane;

namespace {

constexpr Tag PaneTag = ('Z' << 24) | ('P' << 16) | ('N' << 8) | 'E';

// Doubles its width per x step and its height per y step, 0..3 each.
class ZoomView : public Component, public Zoomed {
public:
    // The highest level per direction, at which the view is 2^3 = 8 times its base size.
    static constexpr int Limit = 3;
    void onZoom(std::int32_t x, std::int32_t y) override {
        int const nx = std::clamp(zx + x, 0, Limit), ny = std::clamp(zy + y, 0, Limit);
        // At a limit nothing is resized or counted, which lets the tests tell a refused zoom from
        // one carried out.
        if (nx == zx && ny == zy) return;
        zx = nx;
        zy = ny;
        ++resizes;
        // The top left corner stays where it is; moving the content back under the pointer is left
        // to the pane.
        area(Rect(area().topLeft(), size()), true, true);
    }
    std::int64_t zoom() const override { return levels(zx, zy); }
    // Levels 2 and 1, for example, give 800 by 300.
    Point size() const { return Point(200 * std::pow(2, zx), 150 * std::pow(2, zy)); }
    Point minimalSize() const override { return size(); }
    Resize resizeFlags() const override { return ResizeBoth; }
    void paintComponent(Graphics& g) override {
        // A checkerboard of 50-unit squares, so a picture shows the zoom.
        Point const s = area().size();
        for (double y = 0; y < s.y; y += 50)
            for (double x = 0; x < s.x; x += 50) {
                g.fillColor(int(x / 50 + y / 50) % 2 ? Color(40, 40, 160) : Color(230, 230, 120));
                g.drawRect(Rect(x, y, x + 50, y + 50), Filled);
            }
    }
    int zx = 0, zy = 0, resizes = 0;
};

// A pane over a ZoomView in an open window, recording the zoom events as pairs of steps. Those are
// the steps asked for, which may be more than the view takes.
struct PaneSetup {
    WidgetWindow win{Point(300, 240)};
    KRLib::Ref<ZoomView> view = KRLib::make_ref<ZoomView>();
    ZoomScrollPane* pane = nullptr;
    std::vector<std::pair<int, int>> events;
    // Declared after the events it feeds, so it is destroyed before them.
    KRLib::notification_registration reg;

    explicit PaneSetup(StyleFlags flags = ZoomScrollPane::HorizontalFlag | ZoomScrollPane::VerticalFlag) {
        pane = &win.put(KRLib::make_ref<ZoomScrollPane>(PaneTag, view, flags), Rect(0, 0, 300, 240));
        reg = pane->addZoomListener([this](ZoomEvent const& e) {
            EXPECT_EQ(e.code, ZoomScrollPane::ZoomChanged);
            EXPECT_EQ(e.sender, view.get());
            events.emplace_back(e.x, e.y);
        });
        pane->bind(*view);
        win.open();
        win.run();
    }
    // The view's point under a window point.
    Point under(Point window) const { return window - view->localToFrame(view->area().topLeft()); }
    Point centreOf(Component* c) const { return c->localToFrame(c->area()).center(); }
};

// Builds one piece of a saved state: four id characters, the payload length as 32 bits with the
// low byte first, then the payload. A zero pads an odd total to an even one and is not counted in
// the length.
std::vector<std::uint8_t> chunk(char const (&id)[5], std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> out(id, id + 4);
    std::uint32_t const n = std::uint32_t(payload.size());
    for (int b = 0; b < 4; ++b) out.push_back(std::uint8_t(n >> (8 * b)));
    out.insert(out.end(), payload.begin(), payload.end());
    if (out.size() % 2) out.push_back(0);
    return out;
}

} // namespace

TEST(ZoomScrollPane, ButtonsZoomWithinTheViewsLimits) {
    PaneSetup s;
    for (bool horizontal : {true, false}) {
        ASSERT_NE(s.pane->zoomIn(horizontal), nullptr);
        ASSERT_NE(s.pane->zoomOut(horizontal), nullptr);
    }
    Point const plus = s.centreOf(s.pane->zoomIn(true));
    // Five clicks against a limit of three: the view resizes three times, while the listeners hear
    // of all five.
    for (int i = 0; i < 5; ++i) s.win.click(plus);
    s.win.run();
    EXPECT_EQ(s.view->zx, ZoomView::Limit);
    EXPECT_EQ(s.view->resizes, ZoomView::Limit);
    EXPECT_EQ(s.events.size(), 5u);
    EXPECT_EQ(s.events.front(), std::make_pair(1, 0));
    s.win.click(s.centreOf(s.pane->zoomOut(true)));
    s.win.click(s.centreOf(s.pane->zoomIn(false)));
    s.win.run();
    EXPECT_EQ(s.view->zx, ZoomView::Limit - 1);
    EXPECT_EQ(s.view->zy, 1);
    EXPECT_EQ(s.view->area().size(), s.view->size());
    s.win.shot("zooming-scroll-pane");
}

TEST(ZoomScrollPane, AFocusedZoomButtonZoomsWithTheSpaceKey) {
    PaneSetup s;
    ASSERT_TRUE(s.pane->zoomIn(false)->takeFocus());
    s.win.key(u' ', 49);
    s.win.run();
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0], std::make_pair(0, 1));
    EXPECT_EQ(s.view->zy, 1);
    ASSERT_TRUE(s.pane->zoomOut(false)->takeFocus());
    s.win.key(u' ', 49);
    s.win.key(u' ', 49); // already at the limit: the view stays
    s.win.run();
    EXPECT_EQ(s.view->zy, 0);
    // One resize going up and one coming down; the second press of the key at level 0 adds none.
    EXPECT_EQ(s.view->resizes, 2);
}

TEST(ZoomScrollPane, WheelZoomsXThenYWithShiftAndBothWithCommand) {
    struct Case {
        char const* name;
        NSUInteger mods;
        bool x, y;
    } const cases[] = {{"plain", 0, true, false},
                       {"shift", NSEventModifierFlagShift, false, true},
                       {"command", NSEventModifierFlagCommand, true, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        PaneSetup s(0); // no scroll bars: no buttons, the wheel still zooms
        EXPECT_EQ(s.pane->zoomIn(true), nullptr);
        EXPECT_EQ(s.pane->zoomIn(false), nullptr);
        double delta = 0;
        // Records the delta the view really receives, so the expected steps do not rest on how the
        // platform scales a wheel movement. The registration is held for the rest of the loop
        // body.
        KRLib::notification_registration const raw = s.view->mouseWheelEvents().add([&](MouseWheelEvent& e) { delta = e.delta; });
        s.win.wheel(Point(100, 100), 2, c.mods);
        s.win.run();
        ASSERT_EQ(s.events.size(), 1u);
        int const steps = int(std::trunc(delta));
        // Without this, a wheel event worth no steps would let the next comparison pass as zero
        // against zero.
        EXPECT_NE(steps, 0);
        EXPECT_EQ(s.events[0], std::make_pair(c.x ? steps : 0, c.y ? steps : 0));
    }
}

// A trackpad sends the wheel in fractions of a step: they add up to whole
// steps, and a fraction alone zooms nothing yet.
TEST(ZoomScrollPane, WheelFractionsAddUpToWholeSteps) {
    PaneSetup s(0);
    std::vector<double> deltas;
    KRLib::notification_registration const raw =
        s.view->mouseWheelEvents().add([&](MouseWheelEvent& e) { deltas.push_back(e.delta); });
    for (int i = 0; i < 4; ++i) {
        s.win.wheel(Point(100, 100), 0.3);
        s.win.run();
    }
    ASSERT_EQ(deltas.size(), 4u);
    double sum = 0;
    for (double d : deltas) {
        // Each delta truncates to 0 on its own, so a zoom can come from adding them up and from
        // nothing else.
        ASSERT_LT(std::abs(d), 1);
        sum += d;
    }
    ASSERT_GE(std::abs(sum), 1);
    int x = 0;
    for (auto const& [ex, ey] : s.events) {
        EXPECT_NE(ex, 0) << "a zoom of no steps";
        EXPECT_EQ(ey, 0);
        x += ex;
    }
    EXPECT_EQ(x, int(std::trunc(sum)));
    // The clamp covers both wheel directions: a negative sum leaves the view at level 0.
    EXPECT_EQ(s.view->zx, std::clamp(int(std::trunc(sum)), 0, ZoomView::Limit));
}

TEST(ZoomScrollPane, ZoomKeepsThePointUnderThePointer) {
    PaneSetup s;
    s.view->onZoom(1, 1); // 400 x 300: room to scroll
    s.win.run();
    // makeVisible() is given the rectangle in the coordinates of the view's area, so the content
    // point is shifted by the view's corner.
    s.view->makeVisible(Rect(Point(150, 100), Point(10, 10)).offset(s.view->area().topLeft()));
    s.win.run();
    Point const pointer(120, 90);
    Point const before = s.under(pointer);
    double delta = 0;
    KRLib::notification_registration const raw = s.view->mouseWheelEvents().add([&](MouseWheelEvent& e) { delta = e.delta; });
    s.win.wheel(pointer, 1, NSEventModifierFlagCommand);
    s.win.run();
    double const factor = std::pow(2, std::trunc(delta));
    // A factor of 1 would make the comparison below true without a zoom.
    ASSERT_NE(factor, 1);
    Point const after = s.under(pointer);
    // A content point at x = 170 has to be at 340 after one step. The tolerance of about one unit
    // allows for scroll positions being rounded.
    EXPECT_NEAR(after.x, before.x * factor, 1.01);
    EXPECT_NEAR(after.y, before.y * factor, 1.01);
}

TEST(ZoomScrollPane, ButtonZoomKeepsTheCentreOfTheVisiblePart) {
    PaneSetup s;
    s.view->onZoom(1, 0);
    s.win.run();
    Rect const visible = s.view->visibleArea();
    Point const centre = visible.center() - s.view->area().topLeft();
    // The pointer is on the button, outside the content, so the centre of the visible part is the
    // point to keep.
    s.win.click(s.centreOf(s.pane->zoomIn(true)));
    s.win.run();
    Rect const now = s.view->visibleArea();
    Point const centreNow = now.center() - s.view->area().topLeft();
    EXPECT_NEAR(centreNow.x, centre.x * 2, 1.01);
    // The button zooms horizontally, so the vertical centre stays while the horizontal one
    // doubles.
    EXPECT_NEAR(centreNow.y, centre.y, 1.01);
}

TEST(ZoomScrollPane, AViewAtItsLimitDropsThePendingZoom) {
    PaneSetup s;
    s.pane->zoom(-1, -1, Point(50, 50)); // already at 0, 0
    EXPECT_EQ(s.view->resizes, 0);
    // The request is still announced, although the view did not follow it.
    EXPECT_EQ(s.events.size(), 1u);
    Rect const visible = s.view->visibleArea();
    // A later resize of the view's own is no zoom: nothing scrolls for it.
    s.view->area(Rect(s.view->area().topLeft(), Point(400, 300)), true, true);
    s.win.run();
    // A zoom still pending would take the resize above for its own and scroll towards the point
    // 50, 50.
    EXPECT_EQ(s.view->visibleArea().topLeft(), visible.topLeft());
}

TEST(ZoomScrollPane, StateCarriesZoomLevelsAndScrollPosition) {
    PaneSetup s;
    s.view->onZoom(3, 1);
    s.win.run();
    s.view->makeVisible(Rect(Point(700, 200), Point(20, 20)).offset(s.view->area().topLeft()));
    s.win.run();
    std::vector<std::uint8_t> const blob = s.pane->save_state();
    // An 8 byte header and two 32-bit levels, then an 8 byte header and the 32 bytes of the
    // visible rectangle, 56 in total. The levels' low bytes are therefore at 8 and 12, and the
    // second id at 16.
    ASSERT_EQ(blob.size(), 8u + 8u + 8u + 32u);
    EXPECT_EQ(std::memcmp(blob.data(), "ZOOM", 4), 0);
    EXPECT_EQ(blob[8], 3);
    EXPECT_EQ(blob[12], 1);
    EXPECT_EQ(std::memcmp(blob.data() + 16, "OFFS", 4), 0);
    // Taken relative to the view's corner, so it can be compared with the rectangle from another
    // window.
    Rect const shown = s.view->visibleArea().offset(Point() - s.view->area().topLeft());

    PaneSetup t;
    t.pane->restore_state(blob);
    t.win.run();
    ASSERT_EQ(t.events.size(), 1u);
    // The new pane starts at 0, 0, so the step to the saved levels equals the levels themselves.
    EXPECT_EQ(t.events[0], std::make_pair(3, 1));
    EXPECT_EQ(t.view->zx, 3);
    EXPECT_EQ(t.view->zy, 1);
    Rect const restored = t.view->visibleArea().offset(Point() - t.view->area().topLeft());
    EXPECT_EQ(restored, shown);

    // Through the component state tree as well.
    PaneSetup u;
    u.pane->restoreBlob(s.pane->saveBlob());
    u.win.run();
    EXPECT_EQ(u.view->zx, 3);
}

TEST(ZoomScrollPane, PlainScrollPaneBlobsAndBadBlobs) {
    PaneSetup s;
    s.view->onZoom(2, 2);
    s.win.run();
    // The 32 bytes of a plain scroll pane: its visible rectangle.
    s.view->makeVisible(Rect(Point(300, 200), Point(10, 10)).offset(s.view->area().topLeft()));
    s.win.run();
    Rect const saved = s.view->visibleArea().offset(Point() - s.view->area().topLeft());
    // The qualified call passes by the zooming pane's override and gives the rectangle without
    // chunk headers.
    std::vector<std::uint8_t> const plain = s.pane->ScrollPane::save_state();
    ASSERT_EQ(plain.size(), 32u);
    s.view->makeVisible(Rect(Point(0, 0), Point(10, 10)).offset(s.view->area().topLeft()));
    s.win.run();
    // Makes sure the view has really been scrolled away, so that the restore has something to do.
    ASSERT_NE(s.view->visibleArea().offset(Point() - s.view->area().topLeft()), saved);
    s.pane->restore_state(plain);
    s.win.run();
    Rect const shown = s.view->visibleArea().offset(Point() - s.view->area().topLeft());
    EXPECT_EQ(shown, saved);

    // Empty: nothing changes. Truncated after a good chunk: what was read stays.
    s.pane->restore_state({});
    s.win.run();
    EXPECT_EQ(s.view->visibleArea().offset(Point() - s.view->area().topLeft()), saved);
    std::vector<std::uint8_t> zoom = chunk("ZOOM", {1, 0, 0, 0, 1, 0, 0, 0});
    std::vector<std::uint8_t> offs = chunk("OFFS", std::vector<std::uint8_t>(32, 0));
    // 12 of the chunk's 40 bytes: the full header and 4 bytes of a payload announced as 32.
    zoom.insert(zoom.end(), offs.begin(), offs.begin() + 12);
    std::size_t const before = s.events.size();
    s.pane->restore_state(zoom);
    s.win.run();
    ASSERT_EQ(s.events.size(), before + 1);
    // The view is at 2, 2 and the good chunk says 1, 1, so the step is the difference.
    EXPECT_EQ(s.events.back(), std::make_pair(-1, -1));
    EXPECT_EQ(s.view->zx, 1);
    // An unknown chunk is skipped.
    std::vector<std::uint8_t> odd = chunk("XTRA", {1, 2, 3});
    std::vector<std::uint8_t> const z = chunk("ZOOM", {0, 0, 0, 0, 0, 0, 0, 0});
    // The unknown chunk is 4 + 4 + 3 bytes and one of padding. The reader has to pass over the
    // padding too, or it would look for the next id one byte early.
    odd.insert(odd.end(), z.begin(), z.end());
    s.pane->restore_state(odd);
    EXPECT_EQ(s.view->zx, 0);
}

// A damaged view state may hold any level. The step from the current level
// to it is taken as far as a step goes, rather than overflowing.
TEST(ZoomScrollPane, ASavedLevelBeyondAnyStepRestoresAsTheFurthestStep) {
    struct Case {
        // The step is saved minus current. From 1 to the smallest 32-bit number it would be one
        // below the range and stays at that smallest number; from -1 to the largest it is held at
        // the top. From 2 to 0 it is an ordinary -2.
        std::int32_t current, saved, step;
    } const cases[] = {
        {1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()},
        {-1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
        {2, 0, -2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.saved);
        PaneSetup s;
        // The view's levels as a view of wider limits keeps them.
        s.view->zx = c.current;
        s.view->zy = c.current;
        // The conversion to unsigned keeps the bits of a negative level, so its bytes can be taken
        // by shifting.
        auto const u = std::uint32_t(c.saved);
        std::vector<std::uint8_t> payload;
        // The same level is written for x and for y.
        for (int twice = 0; twice < 2; ++twice)
            for (int b = 0; b < 4; ++b) payload.push_back(std::uint8_t(u >> (8 * b)));
        s.events.clear();
        s.pane->restore_state(chunk("ZOOM", payload));
        ASSERT_EQ(s.events.size(), 1u);
        EXPECT_EQ(s.events[0], std::make_pair(int(c.step), int(c.step)));
    }
}
