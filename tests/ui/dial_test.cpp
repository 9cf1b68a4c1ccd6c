// Dials turned by linear and circular drags, reset by Command-click, and
// painted with the pointer at the value's angle.
#include "tests/support/widgetwindow.h"
#include "ui/dial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace KRUi;

namespace {

// The middle of Rect(20, 20, 60, 60), where DlSetup puts the dial. The two have to change
// together.
constexpr Point dlCentre{40, 40};

// A point of the window at an angle from the dial's top, clockwise in
// degrees, and a distance from its centre.
Point dlAt(double degrees, double radius) {
    // The sine goes to x and the cosine is subtracted from y because the angle starts at the top
    // and y grows downwards: 0 degrees at radius 15 is (40, 25), and 90 degrees is (55, 40).
    double const t = degrees * std::numbers::pi / 180;
    return Point(dlCentre.x + radius * std::sin(t), dlCentre.y - radius * std::cos(t));
}

// Opens a window holding one dial on a fresh model. win is declared first and so destroyed last;
// dial is a plain pointer and keeps nothing alive.
struct DlSetup {
    WidgetWindow win{Point(100, 80)};
    std::shared_ptr<NumberModel> model;
    Dial* dial = nullptr;
    DlSetup(long long min, long long max, long long start, long long def = 0)
        : model(std::make_shared<TestNumber>(min, max, start, def)) {
        dial = &win.put(KRLib::make_ref<Dial>(model), Rect(20, 20, 60, 60));
        win.open();
    }
    // Reads the model rather than the dial, so a test sees what actually arrived there.
    long long value() const { return model->typeValue(); }
};


} // namespace

TEST(Dial, PointsMapToTheArc) {
    DlSetup s(0, 100, 0);
    struct Case {
        double degrees; // from the top, clockwise
        // The arc runs from -135 to 135 degrees, so the value is (degrees + 135) / 270 of the
        // range: 90 gives 225 / 270 * 100 = 83.333. Angles in the gap at the bottom take the
        // nearer end.
        double expected;
    } const cases[] = {{0, 50}, {-135, 0}, {135, 100}, {-67.5, 25}, {90, 83.333}, {-170, 0}, {170, 100}};
    for (auto const& c : cases) {
        // dlAt answers in window coordinates and valueFromPoint wants the dial's own, so the
        // dial's corner is taken off.
        Point const p = dlAt(c.degrees, 15) - Point(20, 20);
        EXPECT_NEAR(s.dial->valueFromPoint(p), c.expected, 0.01) << c.degrees;
    }
}

TEST(Dial, DragsSetValuesInsideOneBracket) {
    struct Case {
        char const* name;
        std::optional<Dial::Mode> mode;
        long long start;
        NSUInteger pressMods;
        // Each step carries its own modifiers, so Shift can come in halfway through a drag.
        std::vector<std::pair<Point, NSUInteger>> drags;
        long long expected;
        // B opens the edit, E closes it, and C stands for a change of value between them. Steps
        // that leave the whole number as it was add no C, which is why three drags can give BCCE.
        char const* events;
    } const cases[] = {
        {"linear 20 up", Dial::Mode::Linear, 0, 0, {{{40, 20}, 0}}, 12, "BCE"},
        {"linear 20 up with Shift", Dial::Mode::Linear, 0, NSEventModifierFlagShift, {{{40, 20}, NSEventModifierFlagShift}}, 1, "BCE"},
        {"Shift pressed mid-drag keeps the value", Dial::Mode::Linear, 0, 0,
         // the step that brings Shift still moves at the old rate, the next one slowly
         {{{40, 20}, 0}, {{40, 10}, NSEventModifierFlagShift}, {{40, 0}, NSEventModifierFlagShift}}, 19, "BCCE"},
        {"linear right raises, down lowers", Dial::Mode::Linear, 50, 0, {{{60, 40}, 0}, {{60, 60}, 0}}, 50, "BCCE"},
        {"circular press at the top", Dial::Mode::Circular, 0, 0, {}, 50, "BCE"},
        {"Alt swaps a linear dial to circular", Dial::Mode::Linear, 0, NSEventModifierFlagOption, {}, 50, "BCE"},
        {"dead zone keeps the high end", Dial::Mode::Circular, 0, 0, {}, 100, "BCE"},
        {"linear drag that moves nothing", Dial::Mode::Linear, 127, 0, {{{40, 20}, 0}}, 127, "BE"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The upper end depends on the row: 100 for circular presses, for Option and for a start
        // of 50, otherwise 127. The words "nothing" here and "dead" below are looked up in the
        // row's name, so renaming a row can change its setup.
        DlSetup s(0, std::string(c.name).find("nothing") != std::string::npos ? 127 : (c.mode == Dial::Mode::Circular || c.pressMods == NSEventModifierFlagOption || c.start == 50 ? 100 : 127), c.start);
        s.dial->mode(c.mode);
        EditLog log(*s.dial);
        Point press = dlCentre;
        // A circular drag reads the angle at once, so the press alone sets a value: the top of a
        // range of 0 to 100 is 50.
        if (c.mode == Dial::Mode::Circular || c.pressMods == NSEventModifierFlagOption) press = dlAt(0, 15);
        bool const deadZone = std::string(c.name).find("dead") != std::string::npos;
        // 140 degrees is just past the high end at 135, so the press sets 100.
        if (deadZone) press = dlAt(140, 15);
        s.win.move(press);
        s.win.press(press, c.pressMods);
        for (auto const& [p, mods] : c.drags) s.win.drag(p, mods);
        // Crosses the gap to -140, which lies nearer the low end. The value must stay at 100
        // instead of jumping to 0, and the single C expected for this row shows that it never
        // moved.
        if (deadZone) {
            s.win.drag(dlAt(180, 15));
            s.win.drag(dlAt(-140, 15));
        }
        // Lets go where the pointer last was, so the release brings no movement of its own.
        s.win.release(c.drags.empty() ? (deadZone ? dlAt(-140, 15) : press) : c.drags.back().first);
        s.win.run();
        EXPECT_EQ(s.value(), c.expected);
        EXPECT_EQ(log.take(), c.events);
        EXPECT_FALSE(s.dial->editing());
    }
}

TEST(Dial, CommandClickResetsTheDefault) {
    // The start of 10 differs from the default of 64, so the first click has something to change.
    // The second finds the default in place and gives an empty bracket.
    DlSetup s(0, 127, 10, 64);
    EditLog log(*s.dial);
    s.win.click(dlCentre, NSEventModifierFlagCommand);
    s.win.run();
    EXPECT_EQ(s.value(), 64);
    EXPECT_EQ(log.take(), "BCE");
    s.win.click(dlCentre, NSEventModifierFlagCommand);
    s.win.run();
    EXPECT_EQ(log.take(), "BE") << "already the default: nothing changes";
}

TEST(Dial, OtherButtonsAndDisabledDialsDoNothing) {
    DlSetup s(0, 100, 30);
    // In this mode a left press at the top would set 50 straight away, which makes an unchanged 30
    // a meaningful result.
    s.dial->mode(Dial::Mode::Circular);
    EditLog log(*s.dial);
    s.win.click(dlAt(0, 15), 0, appkit::Driver::Right);
    s.win.run();
    EXPECT_EQ(s.value(), 30);
    s.dial->enabled(false);
    s.win.click(dlAt(0, 15));
    s.win.key(NSUpArrowFunctionKey, 126);
    s.win.wheel(dlCentre, 5);
    s.win.run();
    EXPECT_EQ(s.value(), 30);
    // Covers the right click and the disabled dial together: not even an empty bracket was opened.
    EXPECT_EQ(log.take(), "");
}

TEST(Dial, ModeComesFromTheModeModel) {
    DlSetup s(0, 100, 0);
    // With neither an explicit mode nor a model the dial is linear.
    EXPECT_EQ(s.dial->mode(), Dial::Mode::Linear);
    auto modes = std::make_shared<SimpleModel<Value>>(Value(Dial::Mode::Circular));
    s.dial->modeModel(modes);
    EXPECT_EQ(s.dial->mode(), Dial::Mode::Circular);
    s.dial->mode(Dial::Mode::Linear);
    EXPECT_EQ(s.dial->mode(), Dial::Mode::Linear) << "the explicit mode wins";
    // Taking the explicit mode away makes the dial ask the model again.
    s.dial->mode(std::nullopt);
    modes->value(Value(std::string("circular")));
    // The model accepts a value of any type; the mismatch shows only when the dial reads it as a
    // mode.
    EXPECT_THROW(s.dial->mode(), std::bad_cast);
}

TEST(Dial, PaintsThePointerAtTheValuesAngle) {
    struct Case {
        char const* name;
        long long v;
    } const cases[] = {{"plain", 0}, {"hovered", 25}, {"pressed", 50}, {"focused", 75}, {"disabled", 100}, {"max", 100}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DlSetup s(0, 100, c.v);
        std::string const n = c.name;
        if (n == "hovered") s.win.move(dlCentre);
        if (n == "pressed") s.win.move(dlCentre), s.win.press(dlCentre);
        if (n == "focused") s.dial->takeFocus();
        if (n == "disabled") s.dial->enabled(false);
        TestImage const img = s.win.shot("dial-" + n);
        // The painter turns the pointer by 269 steps over the range: a short
        // stroke across the ring, darker than the ring beside it.
        double const angle = std::trunc(269.0 * double(c.v) / 100) - 135;
        // Brightness at one angle, summed over two radii within the ring so that a single odd
        // pixel weighs less.
        auto sum = [&](double a) {
            int total = 0;
            for (double r : {15.0, 16.5}) {
                Point const p = dlAt(a, r);
                Rgba const px = img.at(int(std::lround(p.x)), int(std::lround(p.y)));
                total += px.r + px.g + px.b;
            }
            return total;
        };
        double greyest = 0;
        double best = 1e9;
        for (int a = -180; a < 180; ++a) {
            // Compares each angle with the ring 12 degrees to either side, so the overall shade of
            // a state such as disabled or hovered drops out. The most negative contrast marks the
            // pointer.
            double const contrast = sum(a) - (sum(a - 12) + sum(a + 12)) / 2.0;
            if (contrast < best) best = contrast, greyest = a;
        }
        double miss = std::abs(greyest - angle);
        // Angles wrap around: -180 against 134 differs by 314 one way but by only 46 the other.
        if (miss > 180) miss = 360 - miss;
        // At radius 15 six degrees are about a pixel and a half, which leaves room for rounding to
        // whole pixels.
        EXPECT_LE(miss, 6) << "pointer expected at " << angle << ", darkest at " << greyest;
        // Ends the drag before the window is destroyed at the end of the round.
        if (n == "pressed") s.win.release(dlCentre), s.win.run();
    }
}
