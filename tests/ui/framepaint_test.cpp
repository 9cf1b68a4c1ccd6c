// The frame painted by its native view into the window's surface: the same
// pixels as the tree drawn offscreen, and repaints limited to what was asked.
#include "tests/support/imagefiles.h"
#include "tests/support/widgetwindow.h"
#include "ui/frame.h"
#include "ui/graphics.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"
#include "ui/macos/bitmapimpl.h"

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

class Swatch : public Component {
public:
    explicit Swatch(Color c) : color_(c) {}
    void paintComponent(Graphics& g) override {
        ++paints;
        g.fillColor(color_);
        g.drawRect(Rect(Point(), area().size()), Filled);
    }
    int paints = 0;

private:
    Color color_;
};

TEST(FramePaint, WindowSurfaceEqualsTheOffscreenDrawing) {
    cf::VirtualClock clock;
    appkit::Driver driver;
    auto frame = KRLib::make_ref<Frame>();
    auto red = KRLib::make_ref<Swatch>(Color(220, 30, 30));
    auto blue = KRLib::make_ref<Swatch>(Color(30, 30, 220));
    frame->addChild(red);
    red->addChild(blue);
    red->area(Rect(10, 10, 70, 50), true, true);
    blue->area(Rect(5, 5, 25, 20), true, true);
    frame->open(Rect(Point(50, 50), Point(80, 60)), nullptr, OpenMode::Titled, CenterRelative::None);
    id window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
    driver.run(0.05);
    CGImageRef shot = appkit::copyWindowImage(window);
    TestImage const onScreen = pixelsOf(shot);
    CGImageRelease(shot);
    writeFile(testing::TempDir() + "uilive_frame_window.png", writePng(onScreen));

    OffscreenGraphics off(Point(80, 60));
    {
        BeginDraw pass(off.graphics());
        frame->paint(off.graphics(), Rect(0, 0, 80, 60));
    }
    TestImage const offscreen = pixelsOf(off.bitmap()->impl()->image());
    ASSERT_EQ(onScreen.width, 80);
    ASSERT_EQ(onScreen.height, 60);
    EXPECT_EQ(differingPixels(onScreen, offscreen, 0), 0);
    EXPECT_EQ(onScreen.at(2, 2), (Rgba{240, 240, 240, 255})); // the built-in look's frame
    EXPECT_EQ(onScreen.at(12, 12), (Rgba{220, 30, 30, 255}));
    EXPECT_EQ(onScreen.at(20, 20), (Rgba{30, 30, 220, 255}));

    // A repaint of the blue swatch alone does not repaint what lies beside.
    int const redBefore = red->paints;
    blue->invalid();
    driver.run(0.05);
    EXPECT_EQ(red->paints, redBefore + 1); // the parent under the child's rectangle
    frame->close();
}

// A bar painted at a position that falls between pixels, which repaints
// only the strips it left and entered when it moves, as a dragged marker
// does.
class Bar : public Component {
public:
    void paintComponent(Graphics& g) override {
        g.fillColor(Color(200, 200, 200));
        g.drawRect(Rect(Point(), area().size()), Filled);
        g.fillColor(Color(30, 30, 220));
        g.drawRect(strip(), Filled);
    }
    void move(double to) {
        invalidRect(strip().offset(area().topLeft()));
        x_ = to;
        invalidRect(strip().offset(area().topLeft()));
    }

private:
    Rect strip() const { return Rect(x_, 10, x_ + 10, 50); }
    double x_ = 10.5;
};

// The window shows what a whole repaint shows after the bar's moves, with
// no seam of half-cleared pixels where a repainted strip ended inside one.
TEST(FramePaint, RepaintsOfFractionalRectanglesLeaveNoSeams) {
    cf::VirtualClock clock;
    appkit::Driver driver;
    auto frame = KRLib::make_ref<Frame>();
    auto bar = KRLib::make_ref<Bar>();
    frame->addChild(bar);
    bar->area(Rect(0, 0, 80, 60), true, true);
    frame->open(Rect(Point(50, 50), Point(80, 60)), nullptr, OpenMode::Titled, CenterRelative::None);
    id window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
    driver.run(0.05);
    for (double x : {25.25, 47.75, 12.5, 60.5}) {
        SCOPED_TRACE(x);
        bar->move(x);
        driver.run(0.05);
        CGImageRef shot = appkit::copyWindowImage(window);
        TestImage const onScreen = pixelsOf(shot);
        CGImageRelease(shot);
        OffscreenGraphics off(Point(80, 60));
        {
            BeginDraw pass(off.graphics());
            frame->paint(off.graphics(), Rect(0, 0, 80, 60));
        }
        TestImage const whole = pixelsOf(off.bitmap()->impl()->image());
        EXPECT_EQ(differingPixels(onScreen, whole, 2), 0);
    }
    frame->close();
}

} // namespace


namespace {

// Remembers the clip it was painted with.
class ClipProbe : public Swatch {
public:
    ClipProbe() : Swatch(Color(30, 160, 30)) {}
    void paintComponent(Graphics& g) override {
        clip = g.clip();
        Swatch::paintComponent(g);
    }
    Rect clip;
};

} // namespace

// A repaint of part of the window paints only the children it meets, each
// told the part of it that shows; children scrolled far outside the window,
// as the slot column's, cost nothing.
TEST(FramePaint, ARepaintPaintsOnlyTheChildrenItMeets) {
    auto frame = KRLib::make_ref<Frame>();
    auto pane = KRLib::make_ref<Swatch>(Color(200, 200, 200));
    auto inSight = KRLib::make_ref<ClipProbe>();
    auto halfway = KRLib::make_ref<ClipProbe>();
    auto below = KRLib::make_ref<ClipProbe>();
    frame->addChild(pane);
    pane->addChild(inSight);
    pane->addChild(halfway);
    pane->addChild(below);
    frame->area(Rect(0, 0, 100, 100), true, true);
    // A tall content moved up, as a scroll pane moves it.
    pane->area(Rect(0, -1000, 100, 3000), true, true);
    inSight->area(Rect(10, 1010, 50, 1030), true, true);
    halfway->area(Rect(10, 1080, 50, 1120), true, true);
    below->area(Rect(10, 2500, 50, 2600), true, true);

    OffscreenGraphics off(Point(100, 100));
    {
        BeginDraw pass(off.graphics());
        frame->paint(off.graphics(), Rect(0, 0, 100, 100));
    }
    EXPECT_EQ(inSight->paints, 1);
    EXPECT_EQ(inSight->clip, Rect(0, 0, 40, 20));
    EXPECT_EQ(halfway->paints, 1);
    EXPECT_EQ(halfway->clip, Rect(0, 0, 40, 20));
    EXPECT_EQ(below->paints, 0);
    TestImage const img = pixelsOf(off.bitmap()->impl()->image());
    EXPECT_EQ(img.at(20, 90), (Rgba{30, 160, 30, 255}));

    // Only the lower band asked for: the child above it is left alone.
    {
        BeginDraw pass(off.graphics());
        frame->paint(off.graphics(), Rect(0, 60, 100, 100));
    }
    EXPECT_EQ(inSight->paints, 1);
    EXPECT_EQ(halfway->paints, 2);
}


#include "tests/ui/repaint.h"
#include "ui/layout.h"
#include "ui/panel.h"
#include "ui/scrollpane.h"

namespace {

// A swatch of a size of its own, which it can be given anew.
class Block : public Swatch {
public:
    Block(Color c, Point size) : Swatch(c), size_(size) {}
    Point minimalSize() const override { return size_; }
    void size(Point s) {
        size_ = s;
        recomputeSize(false);
    }

private:
    Point size_;
};

} // namespace

// A change inside a part of the window that leaves what the part needs as
// it was repaints that part alone: a page shown in place of another leaves
// the head above it unpainted. A change the part cannot take in lays the
// window out again. Either way the window shows what a whole repaint shows.
TEST(FramePaint, AChangeThatLeavesAPartsNeedsRepaintsThatPartAlone) {
    struct Case {
        char const* name;
        void (*change)(Block& shown, Block& hidden);
        bool headPainted;
        Rgba atPage;
    } const cases[] = {
        {"the other page shown",
         [](Block& shown, Block& hidden) {
             shown.visible(false);
             hidden.visible(true);
         },
         false, Rgba{30, 30, 220, 255}},
        {"the hidden page shrinks", [](Block&, Block& hidden) { hidden.size(Point(60, 40)); }, false,
         Rgba{220, 30, 30, 255}},
        {"the shown page needs more room", [](Block& shown, Block&) { shown.size(Point(120, 110)); }, true,
         Rgba{220, 30, 30, 255}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetWindow win{Point(200, 200)};
        auto column = KRLib::make_ref<LayoutComponent>(KRLib::make_ref<StackLayout>(StackLayout::DefaultAlign, 0, Point()),
                                                       ResizeNone);
        auto head = KRLib::make_ref<Block>(Color(30, 160, 30), Point(100, 20));
        auto deck = KRLib::make_ref<LayoutComponent>(KRLib::make_ref<FillLayout>(), ResizeNone);
        auto shown = KRLib::make_ref<Block>(Color(220, 30, 30), Point(100, 80));
        auto hidden = KRLib::make_ref<Block>(Color(30, 30, 220), Point(100, 80));
        hidden->visible(false);
        deck->addChild(shown);
        deck->addChild(hidden);
        column->addChild(head);
        column->addChild(deck);
        // The pane reads what the column prefers, and the column what the deck prefers.
        win.put(KRLib::make_ref<ScrollPane>(column, 0x3), Rect(10, 10, 190, 190));
        win.open();
        win.run();
        int const headPaints = head->paints;
        c.change(*shown, *hidden);
        win.run();
        EXPECT_EQ(head->paints > headPaints, c.headPainted);
        Point const page = deck->localToFrame(deck->area().center());
        TestImage const now = windowPixels(win.window);
        EXPECT_EQ(now.at(int(page.x), int(page.y)), c.atPage);
        EXPECT_EQ(differingPixels(now, wholeRepaint(*win.frame, win.size), 0), 0);
    }
}
