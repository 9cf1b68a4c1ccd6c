// Scroll panes moved by their bars, the wheel, keys, drags near an edge,
// grab-and-throw and requests to show a rectangle: the view reaches exactly
// the content's ends and never passes them.
#include "tests/ui/repaint.h"
#include "tests/ui/stripes.h"
#include "tests/support/widgetwindow.h"
#include "platform/appkit/application.h"
#include "ui/graphics.h"
#include "ui/layout.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/panel.h"
#include "ui/scrollbar.h"
#include "ui/scrollpane.h"
#include "ui/transferhandler.h"

#include "foundation/coresupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <optional>
#include <string>

using namespace KRUi;

namespace {

struct PaneSetup {
    WidgetWindow win{Point(240, 200)};
    KRLib::Ref<Stripes> content;
    ScrollPane* pane = nullptr;
    Rect area{10, 10, 230, 190};
    explicit PaneSetup(Point contentSize, StyleFlags flags = 0x3, bool open = true)
        : content(KRLib::make_ref<Stripes>(contentSize)) {
        pane = &win.put(KRLib::make_ref<ScrollPane>(content, flags), area);
        if (open) this->open();
    }
    void open() {
        win.open();
        win.run();
    }
    Rect view() const { return pane->viewport().area().offset(area.topLeft()); }
    long long h() const { return pane->viewport().horizontal()->typeValue(); }
    long long v() const { return pane->viewport().vertical()->typeValue(); }
    long long hmax() const { return pane->viewport().horizontal()->maxValue(); }
    long long vmax() const { return pane->viewport().vertical()->maxValue(); }
    Point middle() const { return view().center(); }
};

std::vector<std::uint8_t> paneBlob(double l, double t, double r, double b, std::size_t size = 32) {
    std::vector<std::uint8_t> out(size, 0);
    double const v[4] = {l, t, r, b};
    for (int i = 0; i < 4 && std::size_t(i * 8 + 8) <= size; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &v[i], 8);
        for (int k = 0; k < 8; ++k) out[std::size_t(i * 8 + k)] = std::uint8_t(bits >> (8 * k));
    }
    return out;
}

// Lets a native drag of text enter, so that the pane hears it pass.
struct PaneRefusing : TransferHandler {
    Transfer supports(TransferSupport&) const override { return Transfer::None; }
};

std::vector<std::pair<std::string, std::string>> paneTextDrag() {
    Bytes const b = DataFlavour::text().pack(std::string("kick"));
    return {{"public.utf8-plain-text", std::string(b.begin(), b.end())}};
}

} // namespace

TEST(ScrollPane, LaysOutTheViewBesideTheBarsAndShowsTheContentsCorner) {
    PaneSetup s(Point(1000, 2000));
    ASSERT_NE(s.pane->vsb(), nullptr);
    ASSERT_NE(s.pane->hsb(), nullptr);
    Rect const view = s.view();
    EXPECT_EQ(view.left, s.area.left);
    EXPECT_EQ(view.top, s.area.top);
    EXPECT_LT(view.right, s.area.right);
    EXPECT_LT(view.bottom, s.area.bottom);
    EXPECT_EQ(s.vmax(), 2000 - (long long)view.height());
    EXPECT_EQ(s.hmax(), 1000 - (long long)view.width());
    TestImage const img = s.win.shot("scrollpane-start");
    EXPECT_TRUE(nearColor(img.at(int(view.left) + 3, int(view.top) + 3), Rgba{0, 200, 0, 255}));
    EXPECT_TRUE(nearColor(img.at(int(view.left) + 30, int(view.top) + 30), Rgba{200, 0, 0, 255}));
}

TEST(ScrollPane, WheelAndKeysReachExactlyTheContentsEnds) {
    struct Case {
        char const* gesture;
        char axis;
        bool toEnd;
    } const cases[] = {
        {"wheel", 'v', true}, {"wheel", 'h', true}, {"keys", 'v', true}, {"keys", 'h', true},
    };
    for (auto const& c : cases) {
        PaneSetup s(Point(1000, 2000));
        SCOPED_TRACE(std::string(c.gesture) + " " + c.axis);
        auto& model = c.axis == 'v' ? *s.pane->viewport().vertical() : *s.pane->viewport().horizontal();
        auto* bar = c.axis == 'v' ? s.pane->vsb() : s.pane->hsb();
        auto go = [&](bool forward, int times) {
            for (int i = 0; i < times; ++i) {
                if (std::string(c.gesture) == "wheel") {
                    double const d = forward ? -2 : 2;
                    if (c.axis == 'v') s.win.driver.wheel(s.win.window, NSMakePoint(s.middle().x, s.middle().y), 0, d);
                    else s.win.driver.wheel(s.win.window, NSMakePoint(s.middle().x, s.middle().y), d, 0);
                } else {
                    bar->takeFocus();
                    if (forward) s.win.key(NSPageDownFunctionKey, 121);
                    else s.win.key(NSPageUpFunctionKey, 116);
                }
            }
            s.win.run();
        };
        go(true, 1);
        EXPECT_GT(model.typeValue(), 0);
        go(true, 80);
        EXPECT_EQ(model.typeValue(), model.maxValue());
        go(true, 3);
        EXPECT_EQ(model.typeValue(), model.maxValue());
        if (c.axis == 'v') {
            Rect const view = s.view();
            TestImage const img = s.win.shot(std::string("scrollpane-end-by-") + c.gesture);
            // The content's last rows are the view's last rows.
            EXPECT_EQ(s.content->area().bottom, s.pane->viewport().area().height());
            Color const last = Stripes::colorAt(Point(3, 1997));
            EXPECT_TRUE(nearColor(img.at(int(view.left) + 3, int(view.bottom) - 3), Rgba{last.r, last.g, last.b, 255}));
        }
        go(false, 80);
        EXPECT_EQ(model.typeValue(), 0);
        EXPECT_EQ(s.content->area().top, 0);
    }
}

TEST(ScrollPane, DraggingTheThumbScrollsTheContentToItsEnd) {
    PaneSetup s(Point(1000, 2000));
    auto* bar = s.pane->vsb();
    Point const grip = bar->scrollerRect().center() + bar->localToFrame(bar->area().topLeft());
    s.win.move(grip);
    s.win.press(grip);
    s.win.drag(Point(grip.x, 199));
    s.win.release(Point(grip.x, 199));
    s.win.run();
    EXPECT_EQ(s.v(), s.vmax());
    Rect const view = s.view();
    TestImage const img = s.win.shot("scrollpane-end");
    EXPECT_EQ(s.content->area().bottom, view.height());
    Color const last = Stripes::colorAt(Point(3, 1997));
    EXPECT_TRUE(nearColor(img.at(int(view.left) + 3, int(view.bottom) - 3), Rgba{last.r, last.g, last.b, 255}));
    EXPECT_FALSE(nearColor(img.at(int(view.left) + 3, int(view.top) + 3), Rgba{0, 200, 0, 255}));
}

TEST(ScrollPane, ScrollerAreasOnlyWhileNeeded) {
    struct Case {
        Point content;
        bool vertical;
        bool horizontal;
    } const cases[] = {
        {{100, 100}, false, false}, {{100, 1000}, true, false}, {{1000, 100}, false, true}, {{1000, 1000}, true, true},
    };
    for (auto const& c : cases) {
        PaneSetup s(c.content, 0x2003);
        SCOPED_TRACE(std::to_string(c.content.x) + "x" + std::to_string(c.content.y));
        EXPECT_EQ(s.pane->vsb()->parent()->visible(), c.vertical);
        EXPECT_EQ(s.pane->hsb()->parent()->visible(), c.horizontal);
        Rect const view = s.view();
        EXPECT_EQ(view.right == s.area.right, !c.vertical);
        EXPECT_EQ(view.bottom == s.area.bottom, !c.horizontal);
    }
    PaneSetup fits(Point(100, 100), 0x2002);
    EXPECT_EQ(fits.view().width(), fits.area.width());
    fits.win.shot("scrollpane-fitting-no-bars");
}

TEST(ScrollPane, RequestsToShowARectangleScrollJustEnough) {
    PaneSetup s(Point(1000, 2000));
    double const viewHeight = s.view().height();
    s.content->makeVisible(Rect(10, 20, 60, 80));
    s.win.run();
    EXPECT_EQ(s.v(), 0);
    s.content->makeVisible(Rect(10, 500, 60, 540));
    s.win.run();
    EXPECT_EQ(s.v(), (long long)(540 - viewHeight));
    s.content->makeVisible(Rect(10, 1990, 60, 2100)); // past the end: clamped
    s.win.run();
    EXPECT_EQ(s.v(), s.vmax());
    // A whole row, wider than the view, scrolls to it and not sideways, as
    // a table's new row shows in the columns the user looks at. The request
    // is in the view's coordinates, as a child's own area is.
    s.content->makeVisible(Rect(0, 700, 1000, 720).offset(s.content->area().topLeft()));
    s.win.run();
    EXPECT_EQ(s.h(), 0);
    EXPECT_EQ(s.v(), 700);
}

TEST(ScrollPane, ViewStateKeepsTheVisiblePart) {
    PaneSetup s(Point(1000, 2000));
    s.pane->viewport().vertical()->typeValue(300);
    s.pane->viewport().horizontal()->typeValue(40);
    s.win.run();
    Rect const view = s.view();
    EXPECT_EQ(s.pane->save_state(), paneBlob(40, 300, 40 + view.width(), 300 + view.height()));

    struct Case {
        std::vector<std::uint8_t> bytes;
        long long v;
    } const cases[] = {
        {paneBlob(0, 900, 50, 950, 31), 300},       // too short: nothing
        {paneBlob(0, 900, 50, 950, 40), 950 - (long long)view.height()}, // the first 32 bytes
    };
    for (auto const& c : cases) {
        s.pane->restore_state(c.bytes);
        s.win.run();
        EXPECT_EQ(s.v(), c.v) << c.bytes.size();
    }
    // Restored before the pane was laid out, the view follows at its first layout.
    PaneSetup early(Point(1000, 2000), 0x3, false);
    early.pane->restore_state(paneBlob(0, 600, 50, 700));
    early.open();
    EXPECT_EQ(early.v(), 700 - (long long)early.view().height());
}

TEST(ScrollPane, AViewStateOfNoNumbersLeavesTheViewWhereItWas) {
    double const nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double l, t, r, b;
    } const cases[] = {
        {nan, nan, nan, nan}, {0, nan, 50, 950}, {0, 900, 50, nan}, {inf, inf, inf, inf}, {-inf, 0, 50, inf},
    };
    for (Case const& c : cases) {
        PaneSetup s(Point(1000, 2000));
        s.pane->viewport().vertical()->typeValue(300);
        s.pane->viewport().horizontal()->typeValue(40);
        s.win.run();
        s.pane->restore_state(paneBlob(c.l, c.t, c.r, c.b));
        s.win.run();
        SCOPED_TRACE(std::to_string(c.l) + " " + std::to_string(c.t) + " " + std::to_string(c.r) + " " +
                     std::to_string(c.b));
        EXPECT_EQ(s.v(), 300);
        EXPECT_EQ(s.h(), 40);
        Rect const a = s.content->area();
        EXPECT_TRUE(std::isfinite(a.left) && std::isfinite(a.top)) << a.left << " " << a.top;
        // And the wheel scrolls on from there.
        s.win.wheel(s.middle(), -1);
        s.win.run();
        EXPECT_GT(s.v(), 300);
    }
}

TEST(ScrollPane, AContentTooLargeToCountInWholePointsStillScrolls) {
    // A size a skin of absurd numbers gives: past what the scroll values
    // count, they stop at their largest.
    PaneSetup s(Point(1e20, 1e30));
    EXPECT_GT(s.vmax(), 1e15);
    EXPECT_GT(s.hmax(), 1e15);
    EXPECT_EQ(s.v(), 0);
    // The thumb dragged to the end, as far as the values count.
    s.pane->viewport().vertical()->typeValue(s.vmax());
    s.win.run();
    EXPECT_EQ(s.v(), s.vmax());
    EXPECT_EQ(s.content->area().top, -double(s.vmax()));
}

TEST(ScrollPane, DraggingNearAnEdgeScrollsAtMost20PerMoveAndStopsAtTheEnd) {
    PaneSetup s(Point(1000, 2000));
    s.content->transferHandler(KRLib::make_ref<PaneRefusing>());
    Rect const view = s.view();
    s.win.driver.beginDrag(paneTextDrag());
    s.win.driver.dragOver(s.win.window, NSMakePoint(view.center().x, view.center().y));
    s.win.driver.dragOver(s.win.window, NSMakePoint(view.center().x + 3, view.center().y));
    s.win.run();
    EXPECT_EQ(s.v(), 0); // the middle of the view does not scroll
    long long last = 0;
    for (int i = 0; i < 200; ++i) {
        s.win.driver.dragOver(s.win.window, NSMakePoint(view.center().x + (i % 2), view.bottom - 5));
        s.win.run();
        ASSERT_LE(s.v() - last, 20) << i;
        ASSERT_GE(s.v(), last) << i;
        last = s.v();
    }
    EXPECT_EQ(s.v(), s.vmax());
    EXPECT_EQ(s.h(), 0);
    for (int i = 0; i < 200; ++i) {
        s.win.driver.dragOver(s.win.window, NSMakePoint(view.center().x + (i % 2), view.top + 5));
        s.win.run();
    }
    EXPECT_EQ(s.v(), 0);
    s.win.driver.dragLeave();
}

TEST(ScrollPane, ThrownContentSlowsDownAndStopsAtTheEnd) {
    PaneSetup s(Point(1000, 2000), 0x80003);
    s.pane->viewport().vertical()->typeValue(s.vmax() - 150);
    s.win.run();
    Point p = s.middle();
    s.win.move(p);
    s.win.press(p, 0, appkit::Driver::Middle);
    for (int i = 0; i < 4; ++i) {
        s.win.clock.advance(0.01);
        p = Point(p.x, p.y - 15);
        s.win.driver.dragTo(s.win.window, NSMakePoint(p.x, p.y), appkit::Driver::Middle);
        s.win.run();
    }
    long long const grabbed = s.v();
    EXPECT_EQ(grabbed, s.vmax() - 150 + 60); // the content follows the hand
    s.win.release(p, 0, appkit::Driver::Middle);
    s.win.run();
    EXPECT_EQ(s.pane->viewport().mode(), ScrollPane::Impl::Grabbing);
    EXPECT_TRUE(s.pane->viewport().throwTimer().running());
    s.win.driver.run(3.0);
    EXPECT_EQ(s.v(), s.vmax());
    EXPECT_EQ(s.pane->viewport().mode(), ScrollPane::Impl::Idle);
    EXPECT_FALSE(s.pane->viewport().throwTimer().running());

    // A grab released without moving throws nothing.
    s.win.press(p, 0, appkit::Driver::Middle);
    s.win.release(p, 0, appkit::Driver::Middle);
    s.win.run();
    EXPECT_EQ(s.pane->viewport().mode(), ScrollPane::Impl::Idle);
    EXPECT_FALSE(s.pane->viewport().throwTimer().running());
    EXPECT_EQ(s.v(), s.vmax());
}

TEST(ScrollPane, HeaderSitsAboveTheViewAndControlsBesideTheBar) {
    PaneSetup s(Point(1000, 2000), 0x3, false);
    auto header = KRLib::make_ref<Stripes>(Point(50, 16));
    s.pane->header(header);
    auto extra = KRLib::make_ref<Stripes>(Point(12, 12));
    s.pane->addHorizontalScrollControl(extra, true);
    s.pane->addVerticalScrollControl(KRLib::make_ref<Stripes>(Point(12, 12)), false);
    s.open();
    TestImage const img = s.win.shot("scrollpane-header-and-controls");
    Rect const view = s.pane->viewport().area();
    EXPECT_EQ(header->area(), Rect(0, 0, view.width(), 16));
    EXPECT_EQ(view.top, 16);
    Component* area = s.pane->hsb()->parent();
    EXPECT_EQ(area->children().front().get(), extra.get()); // before the bar
    EXPECT_LT(extra->area().right, s.pane->hsb()->area().left + 1);
    EXPECT_EQ(s.pane->vsb()->parent()->children().size(), 2u);
    s.pane->header({});
    s.win.run();
    s.win.shot("scrollpane-header-removed");
    EXPECT_EQ(s.pane->viewport().area().top, 0);
    EXPECT_EQ(s.pane->header(), nullptr);
}

// A pane that scrolls only up and down, in a row that keeps children at
// their least width: when its content comes to need more width, the row
// makes the pane that much wider; a content that only grows taller leaves
// the row as it was.
TEST(ScrollPane, AContentThatNeedsMoreWidthWidensAPaneThatScrollsOnlyUpAndDown) {
    WidgetWindow win(Point(400, 200));
    auto content = KRLib::make_ref<Stripes>(Point(100, 300));
    auto pane = KRLib::make_ref<ScrollPane>(content, ScrollPane::VerticalFlag);
    auto row = KRLib::make_ref<Panel>(KRLib::make_ref<FlowLayout>(AlignBits::Pack | AlignBits::Left | AlignBits::Top));
    row->addChild(pane);
    win.put(row, Rect(0, 0, 400, 200));
    win.open();
    win.run();
    double const before = pane->area().width();
    content->size(Point(160, 300));
    win.run();
    EXPECT_EQ(pane->area().width(), before + 60);
    content->size(Point(160, 500));
    win.run();
    EXPECT_EQ(pane->area().width(), before + 60);
    EXPECT_EQ(pane->viewport().vertical()->defaultTypeValue(), 500);
}

// A pane inside another that shows all of its own content (a slot's sound
// editor in the slot column) passes a request on: the outer pane scrolls
// the inner one's far end into view.
TEST(ScrollPane, ARequestInsideAPaneThatShowsItAllScrollsThePaneAroundIt) {
    auto inner = KRLib::make_ref<Stripes>(Point(150, 500));
    auto innerPane = KRLib::make_ref<ScrollPane>(inner, StyleFlags(0x3));
    auto column = KRLib::make_ref<Stripes>(Point(200, 900));
    column->addChild(innerPane);
    WidgetWindow win{Point(240, 200)};
    ScrollPane& outer = win.put(KRLib::make_ref<ScrollPane>(column, StyleFlags(0x3)), Rect(10, 10, 230, 190));
    win.open();
    win.run();
    innerPane->area(Rect(0, 300, 150, 800), true, true);
    win.run();
    ASSERT_EQ(outer.viewport().vertical()->typeValue(), 0);
    inner->makeVisible(Rect(0, 450, 50, 500));
    win.run();
    Rect const shown = outer.viewport().localToFrame(Rect(Point(), outer.viewport().area().size()));
    Rect const asked = inner->localToFrame(Rect(0, 450, 50, 500).offset(inner->area().topLeft()));
    EXPECT_GE(asked.top, shown.top - 0.5);
    EXPECT_LE(asked.bottom, shown.bottom + 0.5);
}

namespace {

// Stripes that keep the part of themselves each paint covered.
class ClipStripes : public Stripes {
public:
    using Stripes::Stripes;
    void paintComponent(KRUi::Graphics& g) override {
        painted = painted ? KRUi::Rect(*painted).unite(g.clip()) : g.clip();
        Stripes::paintComponent(g);
    }
    std::optional<KRUi::Rect> painted;
};

} // namespace

// A scroll moves the pixels that stay in view and paints only what comes
// into it; the window then shows exactly what a whole repaint paints.
TEST(ScrollPane, AScrollPaintsOnlyWhatComesIntoViewAndShowsWhatAWholeRepaintShows) {
    struct Case {
        char const* name;
        char axis;
        long long step;
        bool whole; // the move uncovers all of the view
    } const cases[] = {
        {"down a little", 'v', 37, false}, {"up a little", 'v', -37, false}, {"right", 'h', 61, false},
        {"left", 'h', -61, false},         {"past the view", 'v', 400, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetWindow win{Point(240, 200)};
        auto content = KRLib::make_ref<ClipStripes>(Point(1000, 2000));
        ScrollPane& pane = win.put(KRLib::make_ref<ScrollPane>(content, 0x3), Rect(10, 10, 230, 190));
        win.open();
        auto& model = c.axis == 'v' ? *pane.viewport().vertical() : *pane.viewport().horizontal();
        model.typeValue(500);
        win.run();
        content->painted.reset();
        model.typeValue(500 + c.step);
        win.run();
        Rect const view = pane.viewport().area();
        double const across = c.axis == 'v' ? view.height() : view.width();
        ASSERT_TRUE(content->painted);
        double const painted = c.axis == 'v' ? content->painted->height() : content->painted->width();
        if (c.whole) EXPECT_EQ(painted, across);
        else EXPECT_EQ(painted, double(std::llabs(c.step)));
        EXPECT_EQ(differingPixels(windowPixels(win.window), wholeRepaint(*win.frame, win.size), 0), 0);
    }
}

namespace {

// Stripes with a bar along the top of the part of them in view, as a map
// keeps its axis names in sight.
class ViewTopBar : public Stripes {
public:
    using Stripes::Stripes;
    bool paintsByView() const override { return true; }
    void paintComponent(KRUi::Graphics& g) override {
        Stripes::paintComponent(g);
        KRUi::Rect const seen = visibleArea().offset(KRUi::Point() - area().topLeft());
        g.fillColor(KRUi::Color(250, 250, 0, 255));
        g.drawRect(KRUi::Rect(seen.left, seen.top, seen.right, seen.top + 12), KRUi::Filled);
    }
};

} // namespace

// What a component draws by the part of it in view goes with the view: a
// scroll that keeps the pixels in view repaints it there, whether the
// component is the content or lies inside it; no copy of it stays behind.
TEST(ScrollPane, AScrollRepaintsWhatAComponentDrawsAtTheEdgeOfItsView) {
    struct Case {
        char const* name;
        bool nested;
        long long step;
    } const cases[] = {
        {"the content, down", false, 37},
        {"the content, up", false, -37},
        {"inside the content, down", true, 37},
        {"inside the content, up", true, -37},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        WidgetWindow win{Point(240, 200)};
        auto bar = KRLib::make_ref<ViewTopBar>(Point(400, 600));
        KRLib::Ref<Component> content = bar;
        if (c.nested) {
            content = KRLib::make_ref<Stripes>(Point(500, 1200));
            content->addChild(bar);
        }
        ScrollPane& pane = win.put(KRLib::make_ref<ScrollPane>(content, 0x3), Rect(10, 10, 230, 190));
        win.open();
        if (c.nested) bar->area(Rect(20, 200, 420, 800), true, true);
        pane.viewport().vertical()->typeValue(300);
        win.run();
        pane.viewport().vertical()->typeValue(300 + c.step);
        win.run();
        EXPECT_EQ(differingPixels(windowPixels(win.window), wholeRepaint(*win.frame, win.size), 0), 0);
    }
}
