// The step-sequence view over a step sequencer's steps: bars laid out over
// the inner width, strokes drawn through the driver (free, straight with
// Shift, snapped with Command, gap-free when fast) in one edit bracket per
// stroke, the play position polled on the idle tick, and its picture.
#include "plugin/uikit/stepsequenceview.h"
#include "tests/support/widgetwindow.h"
#include "ui/skin/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace KRUi;
using ZEZuvu::Modulation::Seq::Params;
using ZEZuvu::Uix::SeqView;
using ZEZuvu::Uix::Sequence;

namespace {

// Values of 0..1 kept as they are stored.
class UnipolarSteps : public Sequence {
public:
    // The vector is public so that a test can plant and read values without going through the
    // view.
    explicit UnipolarSteps(std::size_t n) : v(n, 0.0) {}
    std::size_t size() const override { return v.size(); }
    double value(std::size_t i) const override { return v[i]; }
    // Stores the number as given, without clamping. A value found inside 0..1 after a drag beyond
    // the view was therefore limited by the view.
    void value(std::size_t i, double x) override { v[i] = x; }
    std::size_t max_size() const override { return 64; }
    bool bipolar() const override { return false; }
    std::vector<double> v;
};

Params sixteenSteps() {
    Params p;
    p.steps.assign(16, 0);
    return p;
}

// Holds a view in an open window together with what its source reports. The source lambda captures
// this object's address, so a setup must stay where it was built and is not to be copied or moved.
struct SeqSetup {
    WidgetWindow win{Point(240, 160)};
    Params params = sixteenSteps();
    SeqView* view = nullptr;
    // 204 by 131 units. With a margin of 2 on each side the bars get 200 by 127.
    Rect area{10, 10, 214, 141};
    SeqView::Positions shown;
    int calls = 0;
    // Without a sequence the view works on params, which step() reads back. A sequence passed in
    // is moved into the view, and params then stays at its zeros.
    explicit SeqSetup(std::unique_ptr<Sequence> sequence = nullptr) {
        auto source = [this] {
            ++calls;
            return shown;
        };
        auto v = sequence ? KRLib::make_ref<SeqView>(std::move(sequence), std::nullopt, source)
                          : KRLib::make_ref<SeqView>(params, std::nullopt, source);
        view = &win.put(v, area);
        win.open();
    }
    // The window point over step i's bar at a value.
    Point at(std::size_t i, double value) const {
        // The bar position and zero line are in the view's own coordinates, so the view's corner
        // in the window is added. Screen y grows downwards, hence a positive value is subtracted.
        return area.topLeft() + Point(view->barX(i), view->zeroLine() - value * view->scale());
    }
    // The modifiers are held from the press to the release. With a single point the loop does
    // nothing and the stroke is a plain click; the list must not be empty, as front() and back()
    // are read.
    void stroke(std::vector<Point> const& points, NSUInteger mods = 0) {
        win.move(points.front());
        win.press(points.front(), mods);
        for (std::size_t i = 1; i < points.size(); ++i) win.drag(points[i], mods);
        win.release(points.back(), mods);
        win.run();
    }
    int step(std::size_t i) const { return params.steps[i]; }
};

} // namespace

TEST(SeqView, BarsShareTheInnerWidth) {
    struct Case {
        std::size_t steps;
        // With 16 steps, 15 gaps of 1 leave 185 of the 200 units, so a bar is 185 / 16 = 11.5625
        // wide. With 256 steps the gaps alone exceed the width, and with 200 they would leave one
        // unit for all the bars together; in both cases the gaps are dropped and bar and pitch are
        // equal.
        double bar, pitch;
    } const cases[] = {{16, 11.5625, 12.5625}, {256, 200.0 / 256, 200.0 / 256}, {200, 1, 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.steps);
        Params p;
        p.steps.assign(c.steps, 0);
        auto view = KRLib::make_ref<SeqView>(p);
        view->area(Rect(0, 0, 204, 131), true, true);
        auto const [bar, pitch] = view->bars();
        EXPECT_DOUBLE_EQ(bar, c.bar);
        EXPECT_DOUBLE_EQ(pitch, c.pitch);
        // The last bar ends at the inner right edge.
        EXPECT_NEAR(view->barX(c.steps - 1) + bar / 2, 202, 1e-9);
    }
    Params p;
    auto hinted = KRLib::make_ref<SeqView>(p, 32u);
    // A hint of 32 steps asks for two units per step plus the margins, 68 by 131. Without a hint,
    // room for 256 steps is asked for, even though the sequence is empty.
    EXPECT_EQ(hinted->minimalSize(), Point(2 * 32 + 4, 127 + 4));
    auto open = KRLib::make_ref<SeqView>(p);
    EXPECT_EQ(open->minimalSize().x, 2 * 256 + 4);
}

// A press anywhere on a bar's drawn width sets that bar, from its left
// end to its right end, not a neighbour whose bar lies elsewhere.
namespace {

// A style whose only answer is the spacing between bars.
class Spaced : public KRUi::Style {
public:
    // The other questions hand back the default they are given, so a layout under this style
    // differs from the unstyled one by its spacing alone.
    explicit Spaced(double spacing) : spacing_(spacing) {}
    KRUi::Color color(KRUi::Color d, KRUi::PsuedoClass) const override { return d; }
    BrushRef colorBrush(BrushRef d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Color fillColor(KRUi::Color d, KRUi::PsuedoClass) const override { return d; }
    BrushRef fillBrush(BrushRef d, KRUi::PsuedoClass) const override { return d; }
    double lineWidth(double d, KRUi::PsuedoClass) const override { return d; }
    KRUi::LineStyle lineStyle(KRUi::LineStyle d, KRUi::PsuedoClass) const override { return d; }
    BackgroundRef background(BackgroundRef d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Color fontColor(KRUi::Color d, KRUi::PsuedoClass) const override { return d; }
    BrushRef fontBrush(BrushRef d, KRUi::PsuedoClass) const override { return d; }
    FontRef font(FontRef d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Point inset(KRUi::Point d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Point offset(KRUi::Point d, KRUi::PsuedoClass) const override { return d; }
    KRUi::Align alignment(KRUi::Align d, KRUi::PsuedoClass) const override { return d; }
    double spacing(double, KRUi::PsuedoClass) const override { return spacing_; }
    KRUi::StyleFlags styleFlags(KRUi::StyleFlags d, KRUi::PsuedoClass) const override { return d; }
    int weight(int d, KRUi::PsuedoClass) const override { return d; }
    // Child styles get the same spacing, so the answer does not depend on whether the view asks
    // this style or one derived for a part of it.
    void applyChild(Apply const& f, std::string_view, std::string_view, std::vector<std::string> const&,
                    KRUi::PsuedoClass) const override {
        f(Spaced(spacing_));
    }
    void applyChild(Apply const& f, KRUi::Component&) const override { f(Spaced(spacing_)); }
    void applyChild(KRUi::Component&) const override {}

private:
    double spacing_;
};

} // namespace

// A skin may space the bars further apart: they still share the inner
// width, and the last bar still ends at its right edge and takes presses.
TEST(SeqView, BarsOfAnySpacingFitTheInnerWidth) {
    struct Case {
        double spacing;
        std::size_t steps;
        // The width left per bar once the gaps are taken out, for example (200 - 15 * 2) / 16 =
        // 10.625. For 128 steps spaced by 3 it is negative, which marks the case where the gaps do
        // not fit.
        double bar;
    } const cases[] = {{1, 16, 11.5625}, {0, 16, 12.5}, {2, 16, 10.625}, {3, 128, (200.0 - 127 * 3) / 128}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << ", " << c.steps << " steps");
        Params p;
        p.steps.assign(c.steps, 0);
        auto view = KRLib::make_ref<SeqView>(p);
        view->applyStyle(Spaced(c.spacing));
        view->area(Rect(0, 0, 204, 131), true, true);
        auto const [bar, pitch] = view->bars();
        if (c.bar > 0) {
            EXPECT_DOUBLE_EQ(bar, c.bar);
            EXPECT_DOUBLE_EQ(pitch, c.bar + c.spacing);
        } else {
            // No room for the gaps: the bars touch.
            EXPECT_DOUBLE_EQ(bar, 200.0 / double(c.steps));
            EXPECT_DOUBLE_EQ(pitch, bar);
        }
        EXPECT_NEAR(view->barX(c.steps - 1) + bar / 2, 202, 1e-9);
    }
    SeqSetup s;
    s.view->applyStyle(Spaced(2));
    // The style arrives after the view was placed, so the same area is set again before at() asks
    // for bar positions.
    s.view->area(s.view->area(), true, true);
    s.stroke({s.at(15, 0.5)});
    // Half of 127 is 63.5, which is stored truncated.
    EXPECT_EQ(s.step(15), 63);
    for (std::size_t k = 0; k < 15; ++k) EXPECT_EQ(s.step(k), 0) << k;
}

TEST(SeqView, APressOnABarSetsThatBar) {
    SeqSetup s;
    double const bar = s.view->bars().first;
    for (std::size_t i = 0; i < 16; ++i) {
        for (double side : {-1.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << "step " << i << (side < 0 ? ", left end" : ", right end"));
            // The previous stroke left its step set, so the values are cleared before the next
            // press is judged.
            s.params.steps.assign(16, 0);
            Point p = s.at(i, 0.5);
            // Half a unit inside the bar's end. With a bar of 11.5625 the press lands 5.28125 from
            // the centre.
            p.x += side * (bar / 2 - 0.5);
            s.stroke({p});
            std::vector<std::size_t> set;
            for (std::size_t k = 0; k < 16; ++k)
                if (s.step(k) != 0) set.push_back(k);
            EXPECT_EQ(set, std::vector<std::size_t>{i});
        }
    }
}

TEST(SeqView, DraggingBeyondTheViewStoresTheEnds) {
    SeqSetup s;
    EditLog log(*s.view);
    // The stroke starts inside the view and ends at the window's top edge, 10 units above the
    // view, where the position alone would mean more than 1.
    s.stroke({s.at(3, 0.2), Point(s.at(3, 0).x, 0)});
    EXPECT_EQ(s.step(3), 127);
    EXPECT_EQ(log.take(), "BE");
    s.stroke({s.at(4, -0.2), Point(s.at(4, 0).x, 159)});
    EXPECT_EQ(s.step(4), -127);
    EXPECT_EQ(log.take(), "BE");
    // Pressing where the value already is changes nothing: no bracket.
    s.stroke({Point(s.at(3, 0).x, 0)});
    EXPECT_EQ(log.take(), "");

    SeqSetup u(std::make_unique<UnipolarSteps>(8));
    auto& seq = static_cast<UnipolarSteps&>(u.view->sequence());
    seq.v[2] = 0.5;
    // Dragged below the view, a unipolar sequence stops at 0 where the bipolar one went to its
    // negative end.
    u.stroke({u.at(2, 0.5), Point(u.at(2, 0).x, 159)});
    EXPECT_DOUBLE_EQ(seq.v[2], 0);
}

TEST(SeqView, CommandSnapsToQuarters) {
    SeqSetup s;
    std::vector<Point> points;
    // Sixteen values from -0.97 to 1.03. The added 0.03 keeps them off the exact quarters, so a
    // quarter found in a step comes from snapping.
    for (std::size_t i = 0; i < 16; ++i) points.push_back(s.at(i, -1 + 2.0 * double(i) / 15 + 0.03));
    s.stroke(points, NSEventModifierFlagCommand);
    for (std::size_t i = 0; i < 16; ++i) {
        int const v = s.step(i);
        // Quarters of 127 after truncation: 31.75 gives 31, 63.5 gives 63 and 95.25 gives 95, with
        // the same numbers below zero.
        EXPECT_TRUE(v == 0 || v == 31 || v == 63 || v == 95 || v == 127 || v == -31 || v == -63 || v == -95 || v == -127)
            << i << ": " << v;
    }
    EXPECT_EQ(s.step(15), 127);
    EXPECT_EQ(s.step(0), -127);
}

TEST(SeqView, AQuickStrokeLeavesNoGaps) {
    SeqSetup s;
    EditLog log(*s.view);
    // Two mouse positions seven bars apart, with no event over the bars between them.
    s.stroke({s.at(2, 1), s.at(9, 0)});
    EXPECT_EQ(s.step(2), 127);
    EXPECT_EQ(s.step(9), 0);
    for (std::size_t k = 3; k < 9; ++k) {
        // The line falls by 1/7 per bar. Step 3 expects 1 - 1/7, about 0.857, which gives 108; the
        // tolerance of 2 covers rounding of mouse positions.
        double const expected = 1 - (double(k) - 2) / 7;
        EXPECT_NEAR(s.step(k), std::trunc(expected * 127), 2) << k;
    }
    EXPECT_EQ(log.take(), "BE");
}

TEST(SeqView, ShiftDrawsStraightLinesFromTheAnchor) {
    SeqSetup s;
    // The line runs from the pressed point to the latest one. Once the pointer reaches step 10,
    // the 0.8 passed at step 5 gives way to the straight line's 0, and step 3 gets 1 - 0.6 = 0.4.
    s.stroke({s.at(0, 1), s.at(5, 0.8), s.at(10, -1)}, NSEventModifierFlagShift);
    EXPECT_EQ(s.step(0), 127);
    EXPECT_EQ(s.step(10), -127);
    EXPECT_NEAR(s.step(5), 0, 2);
    EXPECT_NEAR(s.step(3), std::trunc(0.4 * 127), 2);
}

TEST(SeqView, EmptySequenceIgnoresPresses) {
    Params none;
    WidgetWindow win(Point(100, 160));
    auto& view = win.put(KRLib::make_ref<SeqView>(none), Rect(10, 10, 90, 150));
    win.open();
    EditLog log(view);
    win.press(Point(50, 50));
    win.drag(Point(60, 20));
    win.release(Point(60, 20));
    win.run();
    EXPECT_EQ(log.take(), "");
    EXPECT_FALSE(view.editing());
}

TEST(SeqView, PlayPositionRepaintsOnlyWhenItMoves) {
    SeqSetup s;
    s.win.run();
    // Counts the repaints requested by one direct idle call, so the result does not depend on
    // timing.
    auto ticks = [&] {
        int const before = s.view->invalidations();
        s.view->onIdle();
        return s.view->invalidations() - before;
    };
    EXPECT_EQ(ticks(), 0); // nothing shown, nothing to show
    s.shown = 0.5f;
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(s.view->playPositions(), std::vector<float>{0.5f});
    EXPECT_EQ(ticks(), 0);
    s.shown = std::vector<float>{0.25f, 0.75f};
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(ticks(), 0);
    s.shown = std::vector<float>{0.25f, 0.8f};
    EXPECT_EQ(ticks(), 1);
    // The positions must be erased from the picture, so going back to nothing costs one repaint
    // too.
    s.shown = std::monostate{};
    EXPECT_EQ(ticks(), 1);
    EXPECT_TRUE(s.view->playPositions().empty());
    EXPECT_EQ(ticks(), 0);
    // The idle tick itself polls while the view is in a window.
    int const calls = s.calls;
    s.win.driver.run(0.2);
    EXPECT_GT(s.calls, calls);
}

// Many views wait hidden while nothing plays: given a counter of what its
// source reads, a view asks the source only after the counter moved, and
// one hidden when it moved asks as it is painted again.
TEST(SeqView, AChangeCounterKeepsTheSourceUnaskedUntilItMoves) {
    SeqSetup s;
    std::uint64_t changes = 0;
    s.view->playChanges([&] { return changes; });
    s.win.run();
    s.view->onIdle();
    // The baseline is taken after the first idle call, so it does not matter whether that call
    // asked the source.
    int calls = s.calls;
    s.shown = 0.5f;
    s.view->onIdle();
    EXPECT_EQ(s.calls, calls) << "the counter stood still";
    EXPECT_TRUE(s.view->playPositions().empty());
    ++changes;
    s.view->onIdle();
    EXPECT_EQ(s.calls, calls + 1);
    EXPECT_EQ(s.view->playPositions(), std::vector<float>{0.5f});

    s.view->visible(false);
    s.win.run();
    calls = s.calls;
    s.shown = 0.25f;
    ++changes;
    s.view->onIdle();
    EXPECT_FALSE(s.view->idleEnabled()) << "hidden, it leaves the idle ticks";
    // Moved once more after the view left the idle ticks, so a view still polling would be caught
    // asking.
    ++changes;
    s.win.driver.run(0.1);
    EXPECT_EQ(s.calls, calls) << "a hidden view asks nothing";
    s.view->visible(true);
    s.win.run();
    EXPECT_EQ(s.view->playPositions(), std::vector<float>{0.25f}) << "painted, it shows where the voice is";
    EXPECT_TRUE(s.view->idleEnabled());
    // Painting has read the source and noted the counter, so the next idle call finds nothing new.
    calls = s.calls;
    s.view->onIdle();
    EXPECT_EQ(s.calls, calls) << "what it painted is where the counter stands";
}

TEST(SeqView, BarHeightsFollowTheValues) {
    SeqSetup s;
    s.params.steps[1] = 127;
    s.params.steps[4] = 63;
    s.params.steps[8] = -127;
    // The steps above were written behind the view's back. A new play position makes the idle tick
    // request a repaint, and the picture is taken after it.
    s.shown = 0.5f;
    s.win.driver.run(0.1);
    TestImage const img = s.win.shot("step-sequence-view");
    auto white = [&](std::size_t i, double value) {
        Point const p = s.at(i, value);
        Rgba const c = img.at(int(p.x), int(p.y));
        // A little below full white is accepted, to allow for colour rounding.
        return c.r >= 250 && c.g >= 250 && c.b >= 250;
    };
    EXPECT_TRUE(white(1, 0.9));
    // The stored 63 is about 0.496 of the height, so 0.4 lies inside the bar and 0.6 above it.
    // Negative bars hang from the zero line and must not reach over it.
    EXPECT_TRUE(white(4, 0.4));
    EXPECT_FALSE(white(4, 0.6));
    EXPECT_TRUE(white(8, -0.9));
    EXPECT_FALSE(white(8, 0.1));
    EXPECT_FALSE(white(1, -0.1));
}
