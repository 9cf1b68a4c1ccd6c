// View ports: the child keeps at least the port's size, the offset is
// capped by the child's size on layout, and requests to show a rectangle
// move the child by the least amount.
#include "tests/ui/stripes.h"
#include "tests/support/widgetwindow.h"
#include "ui/viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

struct PortSetup {
    WidgetWindow win{Point(220, 120)};
    KRLib::Ref<Stripes> child;
    ViewPort* port = nullptr;
    std::vector<std::string> events;
    KRLib::notification_registration reg;
    Rect area{10, 10, 210, 110};
    PortSetup(Point childSize, Resize flags = ResizeHorizontal) : child(KRLib::make_ref<Stripes>(childSize)) {
        port = &win.put(KRLib::make_ref<ViewPort>(child, flags), area);
        reg = port->addListener([this](Event::Object const& e) { events.push_back(Event::name(e.code)); });
        win.open();
        win.run();
    }
    int count(std::string const& code) const { return int(std::count(events.begin(), events.end(), code)); }
};

} // namespace

TEST(ViewPort, SmallChildIsStretchedAndLargeOneKeepsItsSize) {
    PortSetup small(Point(50, 40));
    EXPECT_EQ(small.child->area(), Rect(0, 0, 200, 100));
    EXPECT_EQ(small.port->offset(), Point(0, 0));

    PortSetup wide(Point(600, 100));
    EXPECT_EQ(wide.child->area().size(), Point(600, 100));
    wide.port->offset(Point(400, 0));
    EXPECT_EQ(wide.count("VPRTOFFS"), 1);
    wide.port->offset(Point(400, 0)); // unchanged: nothing sent
    EXPECT_EQ(wide.count("VPRTOFFS"), 1);
    wide.port->offset(Point(500, 0)); // not clamped here
    EXPECT_EQ(wide.port->offset(), Point(500, 0));
    wide.port->forceRecompute();
    wide.win.run();
    wide.win.shot("viewport-scrolled-to-end");
    // Laid out, the offset is capped at the child's length less the port's.
    EXPECT_EQ(wide.port->offset(), Point(400, 0));
    EXPECT_EQ(wide.count("VPRTOFFS"), 3);
    // A port that grows keeps the child at least its own size, never shrinking it.
    wide.port->area(Rect(10, 10, 210 + 300, 110), true, true);
    wide.win.run();
    wide.port->checkComputed();
    EXPECT_EQ(wide.child->area().width(), 600);
    EXPECT_EQ(wide.port->offset(), Point(100, 0));
}

TEST(ViewPort, MinimalSizeFreesTheScrollingDirection) {
    struct Case {
        Resize flags;
        Point expected;
    } const cases[] = {
        {ResizeHorizontal, {0, 70}}, {ResizeVertical, {300, 0}}, {ResizeBoth, {0, 0}}, {ResizeNone, {300, 70}},
    };
    for (auto const& c : cases) {
        PortSetup s(Point(300, 70), c.flags);
        EXPECT_EQ(s.port->minimalSize(), c.expected) << int(c.flags);
    }
}

TEST(ViewPort, ShowingARectangleMovesTheChildByTheLeastAmount) {
    struct Case {
        Rect request; // in the port's coordinates
        Point offset;
    } const cases[] = {
        {{20, 10, 60, 50}, {0, 0}},       // visible already
        {{250, 10, 290, 50}, {90, 0}},    // right edge to the port's right edge
        {{580, 0, 700, 50}, {400, 0}},    // past the end: as far as the child goes
        {{-30, 0, 10, 50}, {0, 0}},       // before the start
        // Wider than the port: a whole row spans the view and moves nothing;
        // one that starts inside the view and runs past it shows its start.
        {{0, 0, 600, 20}, {0, 0}},
        {{150, 0, 500, 50}, {150, 0}},
    };
    for (auto const& c : cases) {
        PortSetup s(Point(600, 100));
        s.port->makeChildRectVisible(c.request);
        EXPECT_EQ(s.port->offset(), c.offset) << c.request;
    }
    PortSetup s(Point(600, 100));
    s.port->offset(Point(300, 0));
    s.port->makeChildRectVisible(Rect(-50, 0, -10, 50)); // left of the view: scrolls back
    EXPECT_EQ(s.port->offset(), Point(250, 0));
    TestImage const img = s.win.shot("viewport-offset-250");
    Color const c = Stripes::colorAt(Point(255, 5));
    EXPECT_TRUE(nearColor(img.at(int(s.area.left) + 5, int(s.area.top) + 5), Rgba{c.r, c.g, c.b, 255}));
}
