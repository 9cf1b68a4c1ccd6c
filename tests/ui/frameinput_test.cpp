// Native keys and mouse buttons as the driver posts them, turned into the
// toolkit's key codes and button states; keys a host forwards to the
// editor, matched against shortcuts written in capitals; the keypad's
// decimal key typing the decimal point of the output locale.
#include "ui/frame.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <gtest/gtest.h>

#include <iostream>
#include <locale>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

// Platform modifier flags.
constexpr NSUInteger InShift = 0x20000, InControl = 0x40000, InOption = 0x80000, InCommand = 0x100000;

// Takes keys and text while focused; records what reaches it.
class InputRecorder : public Component {
public:
    InputRecorder() {
        focusable(true);
        mouseEnabled(true);
        keyEnabled(true);
        inputEnabled(true);
    }
    // Leaves the event unconsumed, so a key that also types goes on to input(): the letter a ends
    // up both in keys and in text.
    void keyDown(KeyEvent& e) override { keys.push_back(e.key); }
    void mousePressed(MouseEvent& e) override { presses.push_back(e.buttons); }
    // Appends, so text holds everything typed since the last clear; a test that compares it clears
    // it first.
    void input(InputEvent& e) override {
        text += e.text;
        e.consumed = true;
    }
    std::vector<KeyCode> keys;
    std::vector<ButtonState> presses;
    std::u32string text;
};

// Opens a fresh frame for each test, with one recorder as its child. Tests send native events
// through the driver to the window, or call the frame directly, and then read what the recorder
// kept.
class FrameInput : public testing::Test {
protected:
    void SetUp() override {
        frame->addChild(recorder);
        // The same 100 by 100 as the size the frame opens with, so the recorder fills the content
        // and the mouse tests' point (50, 50) falls on it.
        recorder->area(Rect(0, 0, 100, 100), true, true);
        frame->open(Rect(Point(200, 200), Point(100, 100)), nullptr, OpenMode::Titled, CenterRelative::None);
        // The frame's handle is the object that answers the message "window", not the window
        // itself; the driver's calls take the window.
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        objc::msg<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        // Lets the events of opening run before the focus is asked for, so that they do not mix
        // with the keys a test sends.
        driver.flush();
        // A fatal failure here skips the test body, which would otherwise wait for keys that reach
        // nobody; TearDown still closes the frame.
        ASSERT_TRUE(recorder->takeFocus());
    }
    void TearDown() override { frame->close(); }

    // Members are destroyed in reverse order: the recorder and the frame are released while the
    // driver and the clock still exist. Keep the clock first and the driver second.
    cf::VirtualClock clock;
    appkit::Driver driver;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    KRLib::Ref<InputRecorder> recorder = KRLib::make_ref<InputRecorder>();
    // Set in SetUp from the open frame and not released here; use it only until TearDown closes
    // the frame.
    id window = nullptr;
};

} // namespace

TEST_F(FrameInput, NativeKeysTranslate) {
    struct Case {
        char const* name;
        // Passed to the driver as both the typed characters and the characters without modifiers.
        char16_t ignoring;
        // Tells keypad keys from main keys that carry the same character: u'8' with 91 is virtual
        // key 32, but with 28 it is the character U'8'. The character matters too: insert and help
        // share 114 and differ only in 0xF727 and 0xF746.
        unsigned short hardware;
        NSUInteger modifiers;
        KeyCode expected; // virtual key, character, modifiers
    };
    // Function keys keep their distance: 0xF70F is 11 past 0xF704, and 51 is 11 past 40. Arrows do
    // not: 0xF700 to 0xF703 give 12, 14, 11 and 13. Each row expects either a virtual key or a
    // character, with the other left at 0.
    std::vector<Case> const cases = {
        {"up arrow", 0xF700, 126, 0, {12, 0, 0}},
        {"down arrow", 0xF701, 125, 0, {14, 0, 0}},
        {"left arrow", 0xF702, 123, 0, {11, 0, 0}},
        {"right arrow", 0xF703, 124, 0, {13, 0, 0}},
        {"F1", 0xF704, 122, 0, {40, 0, 0}},
        {"F12", 0xF70F, 111, 0, {51, 0, 0}},
        {"insert", 0xF727, 114, 0, {21, 0, 0}},
        {"forward delete", 0xF728, 117, 0, {22, 0, 0}},
        {"home", 0xF729, 115, 0, {10, 0, 0}},
        {"end", 0xF72B, 119, 0, {9, 0, 0}},
        {"page up", 0xF72C, 116, 0, {15, 0, 0}},
        {"page down", 0xF72D, 121, 0, {16, 0, 0}},
        {"pause", 0xF730, 113, 0, {5, 0, 0}},
        {"print", 0xF738, 105, 0, {18, 0, 0}},
        {"clear", 0xF739, 71, 0, {3, 0, 0}},
        {"next", 0xF740, 0, 0, {8, 0, 0}},
        {"select", 0xF741, 0, 0, {17, 0, 0}},
        {"help", 0xF746, 114, 0, {23, 0, 0}},
        {"backspace", 8, 51, 0, {1, 0, 0}},
        {"delete as backspace", 127, 51, 0, {1, 0, 0}},
        {"tab", 9, 48, 0, {2, 0, 0}},
        {"back tab", 25, 48, InShift, {2, 0, ModShift}},
        {"return", 13, 36, 0, {4, 0, 0}},
        {"escape", 27, 53, 0, {6, 0, 0}},
        {"space", 32, 49, 0, {7, 0, 0}},
        {"keypad decimal", u'.', 65, 0, {38, 0, 0}},
        {"keypad multiply", u'*', 67, 0, {34, 0, 0}},
        {"keypad add", u'+', 69, 0, {35, 0, 0}},
        {"keypad divide", u'/', 75, 0, {39, 0, 0}},
        {"keypad enter", 3, 76, 0, {19, 0, 0}},
        {"keypad subtract", u'-', 78, 0, {37, 0, 0}},
        {"keypad 0", u'0', 82, 0, {24, 0, 0}},
        {"keypad 7", u'7', 89, 0, {31, 0, 0}},
        {"keypad 8", u'8', 91, 0, {32, 0, 0}},
        {"keypad 9", u'9', 92, 0, {33, 0, 0}},
        {"a letter in capitals", u'a', 0, 0, {0, U'A', 0}},
        {"a digit of the main keys", u'8', 28, 0, {0, U'8', 0}},
        {"a letter past ASCII as typed", u'\u00e9', 0, 0, {0, U'\u00e9', 0}},
        {"command shortcut", u's', 1, InCommand, {0, U'S', ModCommand}},
        {"every modifier", u'q', 12, InShift | InControl | InOption | InCommand,
         {0, U'Q', ModShift | ModControlKey | ModOption | ModCommand}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->keys.clear();
        driver.keyDown(window, std::u16string(1, c.ignoring), std::u16string(1, c.ignoring), c.hardware, c.modifiers);
        // Ends the key press before the next case. The recorder has no handler for it, so keys
        // holds only what came from key-down events.
        driver.keyUp(window, std::u16string(1, c.ignoring), std::u16string(1, c.ignoring), c.hardware, c.modifiers);
        driver.flush();
        // Guards front() below; being fatal, it also ends the loop, and the remaining cases do not
        // run.
        ASSERT_FALSE(recorder->keys.empty());
        KeyCode const& k = recorder->keys.front();
        EXPECT_EQ(k.key, c.expected.key);
        EXPECT_EQ(std::uint32_t(k.character), std::uint32_t(c.expected.character));
        EXPECT_EQ(k.modifiers, c.expected.modifiers);
    }
}

// Keys without text of their own report a character of the range kept for
// them; a field that takes text but not the key must not be given that
// character as text (a Page Up in a number field would make it unreadable).
TEST_F(FrameInput, KeysOfTheFunctionRangeTypeNoText) {
    struct Case {
        char const* name;
        char16_t character;
        unsigned short hardware;
        std::u32string typed;
    };
    // The rows test both sides of the lower edge: 0xF6FF still types itself, while 0xF700 types
    // nothing. 0xF8FF is the last character that is held back.
    std::vector<Case> const cases = {
        {"up arrow", 0xF700, 126, U""},   {"F1", 0xF704, 122, U""},         {"home", 0xF729, 115, U""},
        {"page up", 0xF72C, 116, U""},    {"page down", 0xF72D, 121, U""},  {"forward delete", 0xF728, 117, U""},
        {"help", 0xF746, 114, U""},       {"last of the range", 0xF8FF, 0, U""},
        {"a letter", u'a', 0, U"a"},      {"a letter past ASCII", u'\u00e9', 0, U"\u00e9"},
        {"the character before the range", 0xF6FF, 0, U"\uF6FF"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->keys.clear();
        recorder->text.clear();
        driver.keyDown(window, std::u16string(1, c.character), std::u16string(1, c.character), c.hardware, 0);
        driver.keyUp(window, std::u16string(1, c.character), std::u16string(1, c.character), c.hardware, 0);
        driver.flush();
        // Without this check, a key that never arrived would pass for one that typed no text.
        EXPECT_FALSE(recorder->keys.empty());
        EXPECT_EQ(recorder->text, c.typed);
    }
}

TEST_F(FrameInput, MouseButtonsAndModifiersMakeTheButtonState) {
    using B = appkit::Driver::Button;
    struct Case {
        char const* name;
        B button;
        NSUInteger modifiers;
        NSInteger clicks;
        // The whole state at the press, button and modifier bits together: a double click is 0x002
        // | 0x001 = 0x003, and a third click drops the 0x001 again.
        std::uint16_t flags;
        // The button that physically went down. With Control it stays Left, even though the flags
        // also carry the right button's 0x008.
        MouseButton pressed;
    };
    std::vector<Case> const cases = {
        {"left", B::Left, 0, 1, 0x002, MouseButton::Left},
        {"right", B::Right, 0, 1, 0x008, MouseButton::Right},
        {"middle", B::Middle, 0, 1, 0x004, MouseButton::Middle},
        {"fourth", B::Fourth, 0, 1, 0x010, MouseButton(4)},
        {"fifth", B::Fifth, 0, 1, 0x020, MouseButton(5)},
        {"double click", B::Left, 0, 2, 0x003, MouseButton::Left},
        {"triple click is no double", B::Left, 0, 3, 0x002, MouseButton::Left},
        // The Control key with the left button plays the right one.
        {"control and left", B::Left, InControl, 1, 0x002 | 0x008 | 0x100, MouseButton::Left},
        {"shift", B::Left, InShift, 1, 0x002 | 0x040, MouseButton::Left},
        {"option", B::Left, InOption, 1, 0x002 | 0x080, MouseButton::Left},
        {"command", B::Left, InCommand, 1, 0x002 | 0x200, MouseButton::Left},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->presses.clear();
        // The pointer arrives with no button down: the recorder becomes the
        // mouse target, whatever the press then holds.
        driver.moveTo(window, NSMakePoint(49, 50));
        driver.moveTo(window, NSMakePoint(50, 50));
        driver.press(window, NSMakePoint(50, 50), c.button, c.modifiers, c.clicks);
        // Releases the same button, so the next case can again begin with a move that has no
        // button down.
        driver.release(window, NSMakePoint(50, 50), c.button, c.modifiers, c.clicks);
        driver.flush();
        // One press per case, even when the click count is 2 or 3: the count describes the event
        // and does not repeat it. The check also guards the index below.
        ASSERT_EQ(recorder->presses.size(), 1u);
        EXPECT_EQ(recorder->presses[0].flags, c.flags);
        EXPECT_EQ(recorder->presses[0].button, c.pressed);
    }
}

TEST_F(FrameInput, HostKeysMatchShortcutsInCapitals) {
    int saved = 0;
    recorder->addAction(KeyCode{0, U'S', ModCommand}, [&](Component&) { ++saved; });
    // A host forwards the letter as typed.
    EXPECT_TRUE(frame->onKeyDown(KeyCode{0, U's', ModCommand}));
    EXPECT_EQ(saved, 1);
    // The matching shortcut does not keep the key from the component: the action ran, and keyDown
    // was called as well.
    ASSERT_FALSE(recorder->keys.empty());
    // The host passed U's', so the frame has turned the letter into a capital before the component
    // sees it.
    EXPECT_EQ(std::uint32_t(recorder->keys.back().character), std::uint32_t(U'S'));

    // Without modifiers the letter types in lower case, in capitals with Shift.
    recorder->text.clear();
    frame->onKeyDown(KeyCode{0, U'x', 0});
    frame->onKeyDown(KeyCode{0, U'x', ModShift});
    EXPECT_EQ(recorder->text, U"xX");
}

TEST_F(FrameInput, TheDecimalKeyTypesTheDecimalPointOfTheOutputLocale) {
    // Replaces the decimal point alone; the rest of the number format stays that of the base
    // class.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The stream's locale is shared by the whole process, so it is kept here to be put back.
    std::locale const before = std::cout.getloc();
    recorder->text.clear();
    // The key code carries no character, so the text can come only from the key itself. This first
    // press expects a point from the locale that the stream already has.
    frame->onKeyDown(KeyCode{VKPadDecimal, 0, 0});
    // The new locale copies the old one except for this facet, and it owns the facet, so nothing
    // here deletes it. The second press goes to the same open frame, which shows that the decimal
    // point is looked up at each press and not remembered.
    std::cout.imbue(std::locale(before, new Comma));
    frame->onKeyDown(KeyCode{VKPadDecimal, 0, 0});
    // Restored before the comparison, so later output and tests do not run with the comma.
    std::cout.imbue(before);
    EXPECT_EQ(recorder->text, U".,");
}
