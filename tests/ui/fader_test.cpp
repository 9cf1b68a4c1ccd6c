// Faders dragged by their handle, stepped by keys and wheel, reset by
// Command-press, and painted with the handle where the value puts it.
#include "tests/support/widgetwindow.h"
#include "ui/fader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KRUi;

namespace {

struct FdSetup {
    WidgetWindow win{Point(100, 150)};
    std::shared_ptr<TestNumber> model;
    Fader* fader = nullptr;
    Rect area;
    FdSetup(long long min, long long max, long long start, StyleFlags flags = 0, long long def = 0)
        : model(std::make_shared<TestNumber>(min, max, start, def)) {
        area = (flags & Fader::HorizontalFlag) ? Rect(10, 20, 130, 44) : Rect(20, 10, 44, 130);
        if (flags & Fader::HorizontalFlag) win.size = Point(150, 70);
        fader = &win.put(KRLib::make_ref<Fader>(model, flags), area);
        win.open();
    }
    // A point of the fader's own coordinates in the window.
    Point at(Point p) const { return p + area.topLeft(); }
    Point handleCentre() const { return at(fader->handleRect().center()); }
};

} // namespace

TEST(Fader, HandleSitsWhereTheValuePutsIt) {
    struct Case {
        StyleFlags flags;
        long long value;
        char const* edge; // which track edge the handle touches
    } const cases[] = {
        {0, 100, "top"}, {0x40, 100, "bottom"}, {0x10, 100, "bottom"}, {0, 0, "bottom"},
        {0x1, 100, "right"}, {0x11, 100, "left"}, {0x1, 0, "left"},
    };
    for (auto const& c : cases) {
        FdSetup s(0, 100, c.value, c.flags);
        Rect const h = s.fader->handleRect(), t = s.fader->track();
        std::string const e = c.edge;
        SCOPED_TRACE(std::to_string(c.flags) + " at " + std::to_string(c.value) + " " + e);
        double const gap = e == "top" ? h.top - t.top : e == "bottom" ? t.bottom - h.bottom
                         : e == "left" ? h.left - t.left : t.right - h.right;
        EXPECT_DOUBLE_EQ(gap, 0);
        EXPECT_GT(h.width(), 0);
        EXPECT_GT(h.height(), 0);
    }
}

TEST(Fader, DraggingTheHandleReachesTheEndsExactly) {
    FdSetup s(0, 127, 64);
    EditLog log(*s.fader);
    Point const grip = s.handleCentre();
    s.win.move(grip);
    s.win.press(grip);
    s.win.drag(Point(grip.x, 0)); // past the top of the track
    s.win.run();
    EXPECT_EQ(s.model->typeValue(), 127);
    s.win.drag(Point(grip.x, 149));
    s.win.release(Point(grip.x, 149));
    s.win.run();
    EXPECT_EQ(s.model->typeValue(), 0);
    std::string const events = log.take();
    EXPECT_EQ(events.front(), 'B');
    EXPECT_EQ(events.back(), 'E');
    EXPECT_EQ(std::count(events.begin(), events.end(), 'B'), 1);
    EXPECT_GE(std::count(events.begin(), events.end(), 'C'), 2);
    EXPECT_FALSE(s.fader->editing());
}

TEST(Fader, PressBesideTheHandleChangesNothing) {
    FdSetup s(0, 127, 127);
    EditLog log(*s.fader);
    Point const low = s.at(Point(12, 110));
    s.win.move(low);
    s.win.press(low);
    s.win.drag(s.at(Point(12, 60)));
    s.win.release(s.at(Point(12, 60)));
    s.win.run();
    EXPECT_EQ(s.model->typeValue(), 127);
    EXPECT_EQ(log.take(), "");
}

TEST(Fader, CommandPressResetsAndStartsNoDrag) {
    FdSetup s(0, 127, 100, 0, 90);
    EditLog log(*s.fader);
    Point const grip = s.handleCentre();
    s.win.press(grip, NSEventModifierFlagCommand);
    s.win.drag(Point(grip.x, 0), NSEventModifierFlagCommand);
    s.win.release(Point(grip.x, 0), NSEventModifierFlagCommand);
    s.win.run();
    EXPECT_EQ(s.model->typeValue(), 90);
    EXPECT_EQ(log.take(), "BCE");
}

TEST(Fader, KeysAndWheelStepByTheRangedRules) {
    struct Case {
        StyleFlags flags;
        char const* gesture;
        long long expected;
    } const cases[] = {
        {0, "U", 51}, {0, "R", 51}, {0, "D", 49}, {0, "L", 49}, {0, "+3", 53}, {0, "-3", 47},
        {0x40, "U", 49}, {0x40, "+3", 47}, // reversed faders step the other way
    };
    for (auto const& c : cases) {
        FdSetup s(0, 100, 50, c.flags);
        s.fader->takeFocus();
        std::string const g = c.gesture;
        if (g == "U") s.win.key(NSUpArrowFunctionKey, 126);
        else if (g == "D") s.win.key(NSDownArrowFunctionKey, 125);
        else if (g == "L") s.win.key(NSLeftArrowFunctionKey, 123);
        else if (g == "R") s.win.key(NSRightArrowFunctionKey, 124);
        else s.win.wheel(s.at(Point(12, 60)), std::stod(g));
        s.win.run();
        EXPECT_EQ(s.model->typeValue(), c.expected) << g << " flags " << c.flags;
    }
}

TEST(Fader, DisabledFaderIgnoresInput) {
    FdSetup s(0, 127, 64);
    s.fader->takeFocus();
    s.fader->enabled(false);
    EditLog log(*s.fader);
    Point const grip = s.handleCentre();
    s.win.press(grip);
    s.win.drag(Point(grip.x, 0));
    s.win.release(Point(grip.x, 0));
    s.win.key(NSUpArrowFunctionKey, 126);
    s.win.wheel(grip, 5);
    s.win.run();
    EXPECT_EQ(s.model->typeValue(), 64);
    EXPECT_EQ(log.take(), "");
}

TEST(Fader, PaintsTheHandleAtItsPosition) {
    struct Case {
        char const* name;
        long long value;
        StyleFlags flags;
    } const cases[] = {{"plain", 100, 0}, {"hovered", 50, 0},  {"pressed", 30, 0},         {"focused", 0, 0},
                       {"disabled", 70, 0}, {"horizontal", 25, 0x1}, {"reversed", 100, 0x40}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FdSetup s(0, 100, c.value, c.flags);
        std::string const n = c.name;
        Point const grip = s.handleCentre();
        if (n == "hovered") s.win.move(grip);
        if (n == "pressed") s.win.move(grip), s.win.press(grip);
        if (n == "focused") s.fader->takeFocus();
        if (n == "disabled") s.fader->enabled(false);
        TestImage const img = s.win.shot("fader-" + n);
        EXPECT_TRUE(s.fader->handleOver() == (n == "hovered" || n == "pressed")) << n;
        // The handle differs from the track beside it, at the far end of the track.
        Rect const t = s.fader->track();
        Point const h = s.handleCentre();
        Point far = s.at(t.center());
        if (c.flags & Fader::HorizontalFlag) far.x = h.x < far.x ? s.at(Point(t.right - 8, 0)).x : s.at(Point(t.left + 8, 0)).x;
        else far.y = h.y < far.y ? s.at(Point(0, t.bottom - 8)).y : s.at(Point(0, t.top + 8)).y;
        Rgba const handle = img.at(int(h.x), int(h.y)), track = img.at(int(far.x), int(far.y));
        EXPECT_GT(std::abs((handle.r + handle.g + handle.b) - (track.r + track.g + track.b)), 30)
            << "handle " << int(handle.r) << "," << int(handle.g) << "," << int(handle.b) << " track " << int(track.r)
            << "," << int(track.g) << "," << int(track.b);
        if (n == "pressed") s.win.release(grip), s.win.run();
    }
}
