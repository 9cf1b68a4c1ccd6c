// The envelope view over a sound's envelope settings: its layout of
// segments, the shape it draws from the models, handles dragged through
// the driver within the models' ranges in one edit bracket per drag, and
// the pictures of it at rest, hovered and disabled.
#include "plugin/uikit/envelopeview.h"
#include "tests/support/widgetwindow.h"

#include "plugin/dsp/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace KRUi;
using ZEZuvu::Uix::EnvPoint;
using ZEZuvu::Uix::EnvView;
namespace Env = ZEZuvu::Modulation::Env;

namespace {

// A float parameter seen as positions, 10000 to its range, as the sound
// editor's parameter models show level and curve parameters.
template <class P>
class ParamPositions : public NumberModel {
public:
    explicit ParamPositions(P& p) : p_(p) {}
    using NumberModel::typeValue;
    long long minValue() const override { return pos(P::bounds::min); }
    long long maxValue() const override { return pos(P::bounds::max); }
    long long defaultTypeValue() const override { return pos(P::bounds::def); }
    long long typeValue() const override { return pos(p_.value()); }
    void typeValue0(long long v) override { p_ = float(double(v) / factor()); }

private:
    static double factor() { return 10000.0 / (double(P::bounds::max) - double(P::bounds::min)); }
    static long long pos(float v) { return static_cast<long long>(std::trunc(double(v) * factor())); }
    P& p_;
};

template <class P>
std::shared_ptr<NumberModel> positions(P& p) {
    return std::make_shared<ParamPositions<P>>(p);
}

// The amplitude envelope: five breakpoints, the sustain after the fourth.
std::vector<EnvPoint> amplitudePoints(Env::AmpParams& env) {
    std::vector<EnvPoint> points;
    for (int i = 0; i <= Env::AmpParams::stages; ++i) {
        EnvPoint p{positions(env.levels[std::size_t(i)]), nullptr, nullptr};
        if (i < Env::AmpParams::stages) {
            p.time = positions(env.times[std::size_t(i)]);
            p.curve = positions(env.shapes[std::size_t(i)]);
        }
        points.push_back(p);
    }
    return points;
}

std::vector<EnvPoint> testPoints(int n, long long levelMin = 0) {
    std::vector<EnvPoint> points;
    for (int i = 0; i < n; ++i)
        points.push_back({std::make_shared<TestNumber>(levelMin, 100, 50), std::make_shared<TestNumber>(0, 100, 100),
                          nullptr});
    return points;
}

struct EnvSetup {
    WidgetWindow win{Point(420, 140)};
    Env::AmpParams env = Env::amplitude_envelope();
    EnvView* view = nullptr;
    Rect area{10, 10, 410, 130};
    EnvSetup() {
        // Stages long enough to tell the handles apart.
        float const times[] = {20000, 30000, 20000, 40000};
        for (std::size_t i = 0; i < 4; ++i) env.times[i] = times[i];
        env.levels[2] = 0.6f;
        env.levels[3] = 0.4f;
        view = &win.put(KRLib::make_ref<EnvView>(amplitudePoints(env), Env::AmpParams::sustain), area);
        win.open();
        win.shot("envelope-view-setup");
    }
    Point handle(std::size_t i) const { return area.topLeft() + view->handles()[i]; }
};

} // namespace

TEST(EnvView, LayoutSharesTheWidthBetweenSegmentsAndSustain) {
    struct Case {
        int points;
        std::uint32_t sustain;
        long long levelMin;
        double sustainWidth, segmentWidth, zeroLine, minimalHeight;
    } const cases[] = {
        {4, 2, 0, 39.6, 118.8, 98, 30},   // unipolar: zero at the inner bottom
        {4, 4, 0, 0, 99, 98, 30},         // no sustain: a quarter each
        {4, 9, 0, 0, 99, 98, 30},
        {4, 2, -100, 39.6, 118.8, 50, 60}, // bipolar: zero in the middle
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, sustain " << c.sustain << ", min " << c.levelMin);
        auto view = KRLib::make_ref<EnvView>(testPoints(c.points, c.levelMin), c.sustain);
        view->area(Rect(0, 0, 400, 100), true, true);
        EXPECT_NEAR(view->sustainWidth(), c.sustainWidth, 1e-9);
        EXPECT_NEAR(view->segmentWidth(), c.segmentWidth, 1e-9);
        EXPECT_DOUBLE_EQ(view->zeroLine(), c.zeroLine);
        EXPECT_EQ(view->bipolar(), c.levelMin < 0);
        EXPECT_EQ(view->minimalSize().y, c.minimalHeight);
        EXPECT_EQ(view->minimalSize().x, 30 * c.points);
    }
}

TEST(EnvView, HandlesSitAtTheirTimesAndLevels) {
    auto points = testPoints(4);
    auto level = [&](int i) { return std::static_pointer_cast<TestNumber>(points[std::size_t(i)].level); };
    auto time = [&](int i) { return std::static_pointer_cast<TestNumber>(points[std::size_t(i)].time); };
    level(0)->typeValue(0);
    level(1)->typeValue(100);
    time(0)->typeValue(50);
    level(2)->typeValue(25);
    time(1)->typeValue(100);
    level(3)->typeValue(0);
    time(2)->typeValue(20);
    auto view = KRLib::make_ref<EnvView>(points, 2);
    view->area(Rect(0, 0, 400, 100), true, true);
    auto const& h = view->handles();
    ASSERT_EQ(h.size(), 4u);
    EXPECT_DOUBLE_EQ(h[0].x, 2);
    EXPECT_DOUBLE_EQ(h[0].y, 98);
    EXPECT_DOUBLE_EQ(h[1].x, 2 + 118.8 * 0.5);
    EXPECT_DOUBLE_EQ(h[1].y, 2);
    EXPECT_DOUBLE_EQ(h[2].x, h[1].x + 118.8);
    EXPECT_DOUBLE_EQ(h[2].y, 98 - 96 * 0.25);
    // After the sustain breakpoint the sustain segment comes first.
    EXPECT_NEAR(h[3].x, h[2].x + 39.6 + 118.8 * 0.2, 1e-9);
    // A model change moves the handle at the next build.
    time(0)->typeValue(100);
    EXPECT_DOUBLE_EQ(view->handles()[1].x, 2 + 118.8);
}

TEST(EnvView, DraggingAHandleStopsAtTheModelsLimitsInOneBracket) {
    EnvSetup s;
    EditLog log(*s.view);
    Point const decay = s.handle(2); // the end of the first decay
    s.win.move(decay);
    s.win.press(decay);
    s.win.drag(Point(decay.x + 5, decay.y - 10));
    s.win.drag(Point(419, 139)); // beyond the segment's end, below the view
    s.win.release(Point(419, 139));
    s.win.run();
    EXPECT_FLOAT_EQ(s.env.times[1].value(), 100000.f);
    EXPECT_FLOAT_EQ(s.env.levels[2].value(), 0.f);
    std::string const events = log.take();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), 'B');
    EXPECT_EQ(events.back(), 'E');
    EXPECT_EQ(std::count(events.begin(), events.end(), 'B'), 1);
    EXPECT_EQ(events.find_first_not_of("BCE"), std::string::npos);
    EXPECT_EQ(s.view->dragged(), -1);
    // Dragging to the top gives the level maximum.
    Point const now = s.handle(2);
    s.win.move(now);
    s.win.press(now);
    s.win.drag(Point(now.x, 0));
    s.win.release(Point(now.x, 0));
    s.win.run();
    EXPECT_FLOAT_EQ(s.env.levels[2].value(), 1.f);
    std::string const again = log.take();
    EXPECT_EQ(again.front(), 'B');
    EXPECT_EQ(again.back(), 'E');
}

TEST(EnvView, GesturesThatChangeNothingSendNoBracket) {
    EnvSetup s;
    EditLog log(*s.view);
    // Beside every handle.
    Point const empty = s.area.topLeft() + Point(200, 5);
    s.win.press(empty);
    s.win.drag(empty + Point(30, 30));
    s.win.release(empty + Point(30, 30));
    // On the first handle, without moving: breakpoint 0 has no time to drag.
    Point const first = s.handle(0);
    s.win.move(first);
    s.win.press(first);
    s.win.release(first);
    s.win.run();
    EXPECT_EQ(log.take(), "");
    EXPECT_FLOAT_EQ(s.env.levels[0].value(), 0.f);
}

TEST(EnvView, PaintsTheShapeWithStraightAndBentSegments) {
    // Two segments rising from the zero line to the top: the first without
    // a curve model, the second with its curve in the middle, the third bent.
    auto points = testPoints(4);
    auto num = [](std::shared_ptr<NumberModel> const& m) { return std::static_pointer_cast<TestNumber>(m); };
    num(points[0].level)->typeValue(0);
    num(points[1].level)->typeValue(100);
    num(points[2].level)->typeValue(0);
    num(points[3].level)->typeValue(100);
    points[1].curve = std::make_shared<TestNumber>(0, 100, 50);
    points[2].curve = std::make_shared<TestNumber>(0, 100, 0);
    WidgetWindow win(Point(420, 140));
    Rect const area(10, 10, 410, 130);
    auto& view = win.put(KRLib::make_ref<EnvView>(points, 9), area);
    win.open();
    TestImage const img = win.shot("envelope-view");
    auto const& h = view.handles();
    Rgba const blue{0, 0, 255, 255};
    auto filled = [&](double x, double y) { return nearColor(img.at(int(area.left + x), int(area.top + y)), blue, 60); };
    // Straight segments: filled just under the line through their ends, empty just above it.
    for (int seg : {0, 1}) {
        SCOPED_TRACE(seg);
        Point const a = h[std::size_t(seg)], b = h[std::size_t(seg) + 1];
        Point const m((a.x + b.x) / 2, (a.y + b.y) / 2);
        EXPECT_TRUE(filled(m.x, m.y + 4));
        EXPECT_FALSE(filled(m.x, m.y - 4));
    }
    // The bent segment (k = 0.05) runs to its end's level at once: its middle is filled well above the chord.
    Point const a = h[2], b = h[3];
    Point const m((a.x + b.x) / 2, (a.y + b.y) / 2);
    EXPECT_TRUE(filled(m.x, m.y - 15));
}

TEST(EnvView, HoveredHandleIsDrawnBolderAndDisabledShowsOnlyTheBackground) {
    EnvSetup s;
    Point const h = s.handle(1);
    Rect const ring(h.x - 6, h.y - 6, h.x + 6, h.y + 6);
    auto white = [](Rgba p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    TestImage const plain = s.win.shot("envelope-view-plain");
    int const thin = countPixels(plain, ring, white);
    s.win.move(h);
    s.win.run();
    EXPECT_EQ(s.view->hovered(), 1);
    TestImage const hovered = s.win.shot("envelope-view-hovered");
    EXPECT_GT(countPixels(hovered, ring, white), thin);
    s.win.leave();
    s.win.run();
    EXPECT_EQ(s.view->hovered(), -1);

    s.view->enabled(false);
    TestImage const disabled = s.win.shot("envelope-view-disabled");
    auto blue = [](Rgba p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    EXPECT_GT(countPixels(plain, s.area, blue), 100);
    EXPECT_EQ(countPixels(disabled, s.area, blue), 0);
}

// Styled with the built-in look's small inset, the view keeps half a
// handle of room on every side: a handle at full level, at zero or at
// either end is drawn whole inside the view, and a pointer can take it.
TEST(EnvView, EveryHandleLiesWhollyInsideTheView) {
    EnvSetup s;
    s.env.levels[1] = 1.0f;
    for (std::size_t i = 0; i < s.view->handles().size(); ++i) {
        SCOPED_TRACE(i);
        Rect const h = s.view->handle_rect(i);
        EXPECT_GE(h.left, 0);
        EXPECT_GE(h.top, 0);
        EXPECT_LE(h.right, s.view->area().width());
        EXPECT_LE(h.bottom, s.view->area().height());
    }
}
