// Native events posted through the driver, as a user makes them, reach the
// components of a frame in a window of its own: which component receives
// which code in which order, hover and focus, key bindings, repaints.
#include "ui/frame.h"
#include "ui/macos/platformframe.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

std::vector<std::string>& frameEventLog() {
    static std::vector<std::string> log;
    return log;
}

// Records its listener (L) and handler (H) calls with the local position.
class Probe : public Component {
public:
    explicit Probe(std::string name) : name_(std::move(name)) {
        registration_ = mouseEvents().add([this](MouseEvent& e) { note("L", e); });
    }
    void mousePressed(MouseEvent& e) override { note("H", e); }
    void mouseReleased(MouseEvent& e) override { note("H", e); }
    void mouseClicked(MouseEvent& e) override { note("H", e); }
    void mouseMoved(MouseEvent& e) override { note("H", e); }
    void mouseDragged(MouseEvent& e) override { note("H", e); }
    void mouseEntered(MouseEvent& e) override { note("H", e); }
    void mouseExited(MouseEvent& e) override { note("H", e); }
    void keyDown(KeyEvent& e) override { frameEventLog().push_back(name_ + " " + Event::name(e.code) + " " + char(e.key.character)); }
    void onTakeFocus() override { frameEventLog().push_back(name_ + " focus"); }
    void onLooseFocus() override { frameEventLog().push_back(name_ + " blur"); }
    bool consumeInListener = false;

private:
    void note(char const* who, MouseEvent& e) {
        if (std::string(who) == "L" && consumeInListener) e.consumed = true;
        frameEventLog().push_back(name_ + " " + who + " " + Event::name(e.code) + " " + std::to_string(int(e.position.x)) +
                                  "," + std::to_string(int(e.position.y)));
    }
    std::string name_;
    KRLib::notification_registration registration_;
};

class FrameEvents : public testing::Test {
protected:
    void SetUp() override {
        frameEventLog().clear();
        // The pointer starts away from every window, whatever ran before.
        appkit::inputState() = appkit::InputState{NSMakePoint(-10000, -10000), 0, 0};
        panel = KRLib::make_ref<Probe>("panel");
        button = KRLib::make_ref<Probe>("button");
        frame->addChild(panel);
        panel->addChild(button);
        panel->area(Rect(10, 10, 110, 90), true, true);
        button->area(Rect(20, 20, 60, 40), true, true); // in the panel's content
        frame->open(Rect(Point(100, 100), Point(200, 120)), nullptr, OpenMode::Titled, CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        driver.flush();
        frameEventLog().clear();
    }
    void TearDown() override { frame->close(); }

    cf::VirtualClock clock;
    appkit::Driver driver;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    KRLib::Ref<Probe> panel, button;
    id window = nullptr;
};

TEST_F(FrameEvents, ListenersBeforeHandlersAndHoverAlongTheTree) {
    driver.moveTo(window, NSMakePoint(5, 5));   // the frame only
    driver.moveTo(window, NSMakePoint(35, 35)); // the button
    driver.click(window, NSMakePoint(35, 35));
    driver.moveTo(window, NSMakePoint(15, 15)); // back on the panel
    driver.leave();
    driver.run(0.1);
    // Positions are in the coordinates of the receiver's area: the
    // button's in the panel's content, the panel's in the frame's.
    std::vector<std::string> const expected{
        "button L MOUSENTR 25,25", "button H MOUSENTR 25,25", "button L MOUSMOVE 25,25", "button H MOUSMOVE 25,25",
        "button L MOUSPRES 25,25", "button H MOUSPRES 25,25", "button L MOUSRELE 25,25", "button H MOUSRELE 25,25",
        "button L MOUSCLCK 25,25", "button H MOUSCLCK 25,25",
        // From a child to its parent: the child leaves, the parent enters.
        "button L MOUSEXIT 5,5", "button H MOUSEXIT 5,5", "panel L MOUSENTR 15,15", "panel H MOUSENTR 15,15",
        "panel L MOUSMOVE 15,15", "panel H MOUSMOVE 15,15",
        // Leaving the window: the hover and its ancestors below the frame.
        "panel L MOUSEXIT 0,120", "panel H MOUSEXIT 0,120"};
    EXPECT_EQ(frameEventLog(), expected);
    EXPECT_EQ(frame->over(), nullptr);
}

TEST_F(FrameEvents, ConsumingListenerKeepsTheHandlerFromRunning) {
    button->consumeInListener = true;
    driver.press(window, NSMakePoint(35, 35));
    driver.run(0.1);
    std::vector<std::string> const expected{"button L MOUSENTR 25,25", "button L MOUSPRES 25,25"};
    EXPECT_EQ(frameEventLog(), expected);
}

TEST_F(FrameEvents, PressedComponentKeepsTheMouseWhileTheButtonIsDown) {
    driver.moveTo(window, NSMakePoint(35, 35));
    driver.press(window, NSMakePoint(35, 35));
    driver.dragTo(window, NSMakePoint(90, 70)); // outside the button, still its drag
    driver.release(window, NSMakePoint(90, 70));
    driver.run(0.1);
    // The hover follows the pointer; the pressed button keeps the mouse.
    // The view's own entry comes first, so the frame's entry into the button
    // is followed by the view's "MOUSENTR" delivered to its new target.
    std::vector<std::string> const expected{
        "button L MOUSENTR 25,25", "button H MOUSENTR 25,25", "button L MOUSENTR 25,25", "button H MOUSENTR 25,25",
        "button L MOUSMOVE 25,25", "button H MOUSMOVE 25,25",
        "button L MOUSPRES 25,25", "button H MOUSPRES 25,25", "button L MOUSEXIT 80,60", "button H MOUSEXIT 80,60", "panel L MOUSENTR 90,70", "panel H MOUSENTR 90,70",
        "button L MOUSDRAG 80,60", "button H MOUSDRAG 80,60", "button L MOUSRELE 80,60", "button H MOUSRELE 80,60",
        "button L MOUSCLCK 80,60", "button H MOUSCLCK 80,60"};
    EXPECT_EQ(frameEventLog(), expected);
}

TEST_F(FrameEvents, PressMovesTheFocusToAFocusableComponent) {
    button->focusable(true);
    driver.press(window, NSMakePoint(35, 35));
    driver.run(0.1);
    EXPECT_EQ(frame->focused(), button.get());
    ASSERT_FALSE(frameEventLog().empty());
    // Focus moves before the component hears the press.
    auto const& log = frameEventLog();
    auto focusAt = std::find(log.begin(), log.end(), "button focus");
    auto pressAt = std::find(log.begin(), log.end(), "button H MOUSPRES 25,25");
    ASSERT_NE(pressAt, log.end());
    EXPECT_LT(focusAt, pressAt);
}

TEST_F(FrameEvents, KeysGoToTheFocusThenTextThenBindingsUpTheAncestors) {
    button->focusable(true);
    button->takeFocus();
    std::vector<std::string> ran;
    KRLib::notification_registration keys = button->keyEvents().add([&](KeyEvent& e) {
        ran.push_back("key " + Event::name(e.code));
    });
    KeyCode const commandS{0, 'S', ModCommand};
    panel->addAction(commandS, [&](Component& c) { ran.push_back(std::string("panel ") + (&c == button.get() ? "button" : "?")); },
                     Component::WhenAncestorOfFocused);
    frame->addAction(commandS, [&](Component& c) { ran.push_back(std::string("frame ") + (&c == button.get() ? "button" : "?")); },
                     Component::WhenAncestorOfFocused);
    panel->addAction(commandS, [&](Component&) { ran.push_back("second binding"); }, Component::WhenAncestorOfFocused);
    driver.keyDown(window, u"s", u"s", 1, NSEventModifierFlagCommand);
    driver.keyUp(window, u"s", u"s", 1, NSEventModifierFlagCommand);
    driver.run(0.1);
    std::vector<std::string> const expected{"key KEY DOWN", "key KEY INPU", "panel button", "frame button", "key KEY UP  "};
    EXPECT_EQ(ran, expected);
}

// Tab walks forward and Shift+Tab (the back-tab character) back one
// component, both wrapping at the ends.
TEST_F(FrameEvents, TabMovesTheFocusAndWraps) {
    auto other = KRLib::make_ref<Probe>("other");
    auto third = KRLib::make_ref<Probe>("third");
    for (auto const& c : {other, third}) {
        panel->addChild(c);
        c->area(Rect(0, 0, 5, 5), true, true);
        c->focusable(true);
    }
    button->focusable(true);
    button->takeFocus();
    struct Step {
        bool back;
        Probe* expected;
    } const steps[] = {{false, other.get()}, {false, third.get()}, {false, button.get()},
                       {true, third.get()},  {true, other.get()},  {true, button.get()}};
    for (Step const& s : steps) {
        if (s.back) driver.keyDown(window, u"\x19", u"\x19", 48, NSEventModifierFlagShift);
        else driver.keyDown(window, u"\t", u"\t", 48);
        driver.run(0.1);
        EXPECT_EQ(frame->focused(), s.expected) << (s.back ? "back" : "on");
    }
}

TEST_F(FrameEvents, RepaintRequestsTravelUpClippedAndReachTheWindow) {
    driver.run(0.1);
    CGImageRef before = appkit::copyWindowImage(window);
    CGImageRelease(before);
    std::vector<Rect> asked;
    // A request outside its parent is clipped away on the way up.
    button->invalidRect(Rect(200, 200, 210, 210));
    EXPECT_EQ(objc::msg<BOOL>(static_cast<id>(frame->windowHandle()), "needsDisplay"), NO);
    button->invalidRect(Rect(20, 20, 30, 30));
    EXPECT_EQ(objc::msg<BOOL>(static_cast<id>(frame->windowHandle()), "needsDisplay"), YES);
    button->visible(false);
    driver.run(0.1);
    button->invalidRect(Rect(20, 20, 30, 30)); // hidden: nothing
    EXPECT_EQ(objc::msg<BOOL>(static_cast<id>(frame->windowHandle()), "needsDisplay"), NO);
}

TEST_F(FrameEvents, DeferredCallsRunInOrderAndLaterOnesOnTheNextPass) {
    std::vector<int> ran;
    frame->invoke([&] {
        ran.push_back(1);
        frame->invoke([&] { ran.push_back(3); });
    });
    frame->invoke([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(FrameEvents, ExceptionsFromHandlersNeverReachThePlatform) {
    struct Thrower : Component {
        Thrower() { mouseEnabled(true); }
        void mousePressed(MouseEvent&) override { throw std::runtime_error("press failed"); }
    };
    auto t = KRLib::make_ref<Thrower>();
    frame->addChild(t);
    t->area(Rect(150, 0, 200, 50), true, true);
    int reported = 0;
    frame->exceptionHandler([&] { ++reported; });
    driver.press(window, NSMakePoint(160, 10));
    EXPECT_NO_THROW(driver.run(0.1));
    EXPECT_EQ(reported, 1);
}

TEST_F(FrameEvents, CloseButtonAsksTheFrameFirst) {
    std::vector<std::string> events;
    KRLib::notification_registration r = frame->events().add([&](std::string const& e) { events.push_back(e); });
    frame->acceptClose(false);
    objc::msg<void>(window, "performClose:", static_cast<id>(nullptr));
    EXPECT_TRUE(frame->isOpen());
    frame->acceptClose(true);
    objc::msg<void>(window, "performClose:", static_cast<id>(nullptr));
    EXPECT_FALSE(frame->isOpen());
    EXPECT_EQ(events, std::vector<std::string>{"FRAMCLOS"});
}

} // namespace
