// Push buttons clicked, dragged over, held and keyed as a user does, their
// models, action listeners, groups, bindings and pictures.
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/modeltimer.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace KRUi;

namespace {

constexpr Point btAt{40, 30};       // on the button
constexpr Point btOutside{140, 90}; // away from it

// A window holding one button and a count of its actions. The listener captures this, so a setup
// must stay where it was built and not be copied or moved. The pointer is valid only while the
// window keeps the button, since the local reference ends with the constructor.
struct BtSetup {
    WidgetWindow win;
    Button* button = nullptr;
    int actions = 0;
    explicit BtSetup(StyleFlags flags, std::string const& text = "Press") {
        auto b = KRLib::make_ref<Button>(text, 0u, flags);
        button = &win.put(b, Rect(10, 10, 80, 50));
        button->addActionListener([this] { ++actions; });
        win.open();
    }
};

bool btValue(Button const& b) { return b.state(); }

} // namespace

TEST(Button, ModelKindsDecideWhatAClickDoes) {
    struct Case {
        char const* name;
        StyleFlags flags;
        char const* gesture; // c: click; o: press, drag out, release; i: press, out, back in, release
        int clicks;
        // Not simply the number of times the value went on: a standard click changes the value
        // twice but acts once, the plain press kind acts both times, and a toggle acts on
        // switching off as well.
        int actions;
        bool value;
        // Each C goes with one change of the value, and B and E enclose the gesture. A standard
        // click goes on and off, "BCCE"; a second click on a sticky button changes nothing but is
        // still enclosed, "BE".
        char const* events;
    } const cases[] = {
        {"standard click", Button::Standard, "c", 1, 1, false, "BCCE"},
        {"standard dragged out", Button::Standard, "o", 1, 0, false, "BE"},
        {"standard out and back in", Button::Standard, "i", 1, 1, false, "BCCE"},
        {"press click", 0, "c", 1, 2, false, "BCCE"},
        {"toggle once", Button::Toggle, "c", 1, 1, true, "BCE"},
        {"toggle twice", Button::Toggle, "c", 2, 2, false, "BCEBCE"},
        {"sticky once", Button::Sticky, "c", 1, 1, true, "BCE"},
        {"sticky twice", Button::Sticky, "c", 2, 1, true, "BCEBE"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BtSetup s(c.flags);
        // Attached after the setup, so it records the gestures alone; it is read once, after all
        // clicks.
        EditLog log(*s.button);
        for (int i = 0; i < c.clicks; ++i) {
            std::string const g = c.gesture;
            s.win.move(btAt);
            s.win.press(btAt);
            // Both "o" and "i" leave the button while held. Only "i" comes back before the
            // release, and only "o" releases outside.
            if (g != "c") s.win.drag(btOutside);
            if (g == "i") s.win.drag(btAt);
            s.win.release(g == "o" ? btOutside : btAt);
            s.win.run();
        }
        EXPECT_EQ(s.actions, c.actions);
        EXPECT_EQ(btValue(*s.button), c.value);
        EXPECT_EQ(log.take(), c.events);
        // Whatever the gesture, no press and no open edit may be left behind.
        EXPECT_FALSE(s.button->model()->pressed());
        EXPECT_FALSE(s.button->editing());
    }
}

TEST(Button, RepeatingButtonRepeatsFasterWhileHeld) {
    BtSetup s(Button::Repeating);
    s.win.move(btAt);
    s.win.press(btAt);
    s.win.driver.flush();
    EXPECT_TRUE(btValue(*s.button));
    EXPECT_EQ(s.actions, 1) << "on at once";
    // Ticks at 160 ms, then every 500 ms; from the fourth every 250 ms, from
    // the seventh every 125 ms: 160, 660, 1160, 1660, 1910, 2160, 2410, 2535.
    // The run loop moves the repeat's clock while the button is held.
    struct Step {
        // Seconds since the press, with the actions counted up to then. The steps close in on
        // single ticks: 0.150 and 0.170 lie around the one at 160 ms. At 1.670 four ticks have
        // passed, which with the action at the press makes 5.
        double until;
        int actions;
    } const steps[] = {{0.150, 1}, {0.170, 2}, {0.650, 2}, {0.670, 3}, {1.670, 5}, {1.900, 5},
                       {1.920, 6}, {2.420, 8}, {2.530, 8}, {2.545, 9}};
    double now = 0;
    for (auto const& st : steps) {
        // The driver takes a duration, not a point in time, so each step runs only the difference
        // from the last.
        s.win.driver.run(st.until - now);
        now = st.until;
        EXPECT_EQ(s.actions, st.actions) << "at " << st.until;
    }
    s.win.release(btAt);
    s.win.run();
    // A second is far longer than the 125 ms interval reached by now, so a repeat that survived
    // the release would show up in the count.
    s.win.driver.run(1.0);
    EXPECT_FALSE(btValue(*s.button));
    EXPECT_EQ(s.actions, 9) << "release fires nothing and stops the repeats";
}

TEST(Button, SpaceAndKeypadEnterPressReturnDoesNot) {
    struct Case {
        // The character and the macOS virtual key code sent together: 49 is space, 76 keypad
        // Enter, which types U+0003, and 36 Return.
        char16_t ch;
        unsigned short code;
        int actions;
        char const* events;
    } const cases[] = {{u' ', 49, 1, "BCCE"}, {u'\x03', 76, 1, "BCCE"}, {u'\r', 36, 0, ""}};
    for (auto const& c : cases) {
        BtSetup s(Button::Standard);
        // Keys go to the focused component, so without this the Return row would pass for the
        // wrong reason.
        s.button->takeFocus();
        EditLog log(*s.button);
        s.win.key(c.ch, c.code);
        s.win.run();
        EXPECT_EQ(s.actions, c.actions) << int(c.code);
        EXPECT_EQ(log.take(), c.events) << int(c.code);
    }
}

TEST(Button, DisabledButtonIgnoresMouseAndKeys) {
    BtSetup s(Button::Toggle);
    // Focus is taken while the button is still enabled, so the test does not depend on whether a
    // disabled one would accept it.
    s.button->takeFocus();
    s.button->enabled(false);
    EditLog log(*s.button);
    s.win.click(btAt);
    s.win.key(u' ', 49);
    s.win.run();
    EXPECT_FALSE(btValue(*s.button));
    EXPECT_EQ(s.actions, 0);
    EXPECT_EQ(log.take(), "");
}

TEST(Button, StateFiresActionsOnlyWhenSwitchingOn) {
    auto b = KRLib::make_ref<Button>("x", 0u, Button::Standard);
    int actions = 0;
    b->addActionListener([&] { ++actions; });
    b->state(true);
    EXPECT_EQ(actions, 1);
    // Neither setting the value it already has nor switching off runs the listener, so the count
    // stays at 1.
    b->state(true);
    b->state(false);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(b->model()->armed());
    // The spelled-out shared_ptr<ButtonModel> selects the constructor that takes a ready-made
    // model, here with an empty component as content.
    auto odd = KRLib::make_ref<Button>(std::shared_ptr<ButtonModel>(std::make_shared<PressModel>()), KRLib::Ref<Component>(), 0u);
    odd->model()->value(Value(std::string("true")));
    EXPECT_TRUE(odd->state()) << "the model reads the text as a bool";
}

TEST(Button, GroupKeepsOneOn) {
    auto group = KRLib::make_ref<ButtonGroup>();
    auto a = KRLib::make_ref<Button>("a", 0u, Button::Sticky);
    auto b = KRLib::make_ref<Button>("b", 0u, Button::Sticky);
    auto c = KRLib::make_ref<Button>("c", 0u, Button::Sticky);
    a->group(group);
    b->group(group);
    a->state(true);
    // The group keeps track of the model, not of the button.
    EXPECT_EQ(group->current(), a->model().get());
    b->state(true);
    EXPECT_FALSE(a->state());
    EXPECT_TRUE(b->state());
    // Not yet a member, so switching on leaves b alone. On joining, the newcomer gives way and the
    // current button stays on.
    c->state(true);
    c->group(group); // joining while on beside a current one
    EXPECT_FALSE(c->state());
    EXPECT_TRUE(b->state());
    // An empty reference takes the button out of its group. As b was the current one, the group is
    // left with none, although b itself stays on.
    b->group({});
    EXPECT_EQ(group->current(), nullptr);
    EXPECT_FALSE(group->contains(*b));
    a->state(true);
    EXPECT_TRUE(b->state()) << "a button that left is no longer switched off";
}

TEST(Button, ToggleBoundToANumberFollowsItBothWays) {
    WidgetWindow win;
    long long level = 0;
    // The getter returns a reference to level, so what the button writes lands in this variable
    // and can be read back directly.
    auto number = wrap_ref([&]() -> long long& { return level; }, 0, 127, 0);
    auto& b = win.put(KRLib::make_ref<Button>(std::shared_ptr<ValueModel>(number), "on", 0u, Button::Toggle),
                      Rect(10, 10, 80, 50));
    win.open();
    EXPECT_FALSE(b.state());
    win.click(btAt);
    win.run();
    EXPECT_EQ(level, 127);
    // 64 is at neither end of the range but reads as on, so the next click switches off and writes
    // 0, not 127.
    number->typeValue(64);
    EXPECT_TRUE(b.state());
    win.click(btAt);
    win.run();
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(b.state());
}

TEST(Button, ViewStateIsOneByte) {
    auto b = KRLib::make_ref<Button>("x", 0u, Button::Toggle);
    // Both buttons get the same tag and are saveable, so that a state saved by one can be restored
    // into the other.
    b->tag(0x42555454);
    b->saveable(true);
    // Saved while b is off, to be restored later as the off state.
    auto blob = b->saveBlob();
    auto on = KRLib::make_ref<Button>("x", 0u, Button::Toggle);
    on->state(true);
    on->tag(0x42555454);
    on->saveable(true);
    auto const onBlob = on->saveBlob();
    // An empty blob changes nothing on restoring, so it has to be ruled out before the restored
    // value means anything.
    ASSERT_FALSE(onBlob.empty());
    b->restoreBlob(onBlob);
    EXPECT_TRUE(b->state());
    b->restoreBlob(blob);
    EXPECT_FALSE(b->state());
    b->state(true);
    b->restoreBlob({});
    EXPECT_TRUE(b->state()) << "an empty view state changes nothing";
}

TEST(Button, PaintsEachState) {
    struct Case {
        char const* name;
        Rgba fill; // the background beside the text
    } const cases[] = {
        {"plain", {225, 225, 225, 255}},  {"hovered", {229, 241, 251, 255}}, {"pressed", {204, 228, 247, 255}},
        {"focused", {225, 225, 225, 255}}, {"disabled", {0, 0, 0, 0}},        {"checked", {204, 228, 247, 255}},
    };
    // Filled by the "plain" row and compared in the "disabled" row, so "plain" must come earlier
    // in the table. The disabled row's own fill is never compared.
    TestImage plain;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BtSetup s(Button::Toggle, "OK");
        std::string const n = c.name;
        if (n == "hovered") s.win.move(btAt);
        if (n == "pressed") s.win.move(btAt), s.win.press(btAt);
        if (n == "focused") s.button->takeFocus();
        if (n == "disabled") s.button->enabled(false);
        if (n == "checked") s.button->state(true);
        TestImage const img = s.win.shot("button-" + n);
        Rgba const beside = img.at(16, 16);
        if (n == "plain") plain = img;
        if (n == "disabled") {
            EXPECT_NE(beside, plain.at(16, 16)) << "the frame's veil lies over the button";
        } else {
            EXPECT_TRUE(nearColor(beside, c.fill, 3)) << int(beside.r) << "," << int(beside.g) << "," << int(beside.b);
        }
        if (n != "disabled") {
            EXPECT_GT(countPixels(img, Rect(10, 10, 80, 50), isInk), 10) << "the text shows";
        }
        // A press focuses the button as well; the frame paints the ring.
        EXPECT_EQ(s.button->hasFocus(), n == "focused" || n == "pressed");
        // Ends the press before the setup is destroyed, so that no button goes away while held.
        if (n == "pressed") s.win.release(btAt), s.win.run();
    }
}
