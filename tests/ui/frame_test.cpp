/*
 * Takes a Frame through opening, key input and closing, both from code and by the user. Keys pass
 * from the frame to its child component and the child's answer comes back as the result, but only
 * while the frame is open. Listeners on events() are told once of each opening and closing, and a
 * frame can be opened again after it was closed.
 */
#include "ui/frame.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

// Records the keys it receives, with true for down and false for up, and answers with whatever the
// test put into handles. When told to throw it does so before recording, so a failing key leaves
// no entry.
class Keys : public Component {
public:
    std::vector<std::pair<bool, std::uint32_t>> seen;
    bool handles = true;
    bool throws = false;
    bool onKeyDown(KeyCode const& k) override { return note(true, k); }
    bool onKeyUp(KeyCode const& k) override { return note(false, k); }

private:
    bool note(bool down, KeyCode const& k) {
        if (throws) throw std::runtime_error("key failed");
        seen.emplace_back(down, k.key);
        return handles;
    }
};

} // namespace

TEST(Frame, OpenGivesANativeViewInsideTheParentAndCloseRemovesIt) {
    auto f = KRLib::make_ref<Frame>();
    id parent = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 400, 300));
    EXPECT_EQ(f->windowHandle(), nullptr);
    // The rectangle is given by its edges, left, top, right and bottom, so the view is 300 - 10 =
    // 290 wide and 220 - 20 = 200 high. The native frame holds an origin and a size instead, hence
    // the two points in the comparison below.
    f->open(Rect(10, 20, 300, 220), parent, OpenMode::Child, CenterRelative::None);
    ASSERT_TRUE(f->isOpen());
    auto view = static_cast<id>(f->windowHandle());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(objc::msg<id>(view, "superview"), parent);
    NSRect const frame = objc::msg<NSRect>(view, "frame");
    EXPECT_EQ(Rect(Point(frame.origin.x, frame.origin.y), Point(frame.size.width, frame.size.height)), Rect(10, 20, 300, 220));
    EXPECT_EQ(f->area().size(), Point(290, 200));
    f->close();
    EXPECT_FALSE(f->isOpen());
    EXPECT_EQ(f->windowHandle(), nullptr);
    EXPECT_EQ(CFArrayGetCount(objc::msg<CFArrayRef>(parent, "subviews")), 0);
    // The parent was created here with a reference of its own, which closing the frame does not
    // give up.
    objc_release(parent);
}

TEST(Frame, KeysReachTheComponentsOnlyWhileOpen) {
    auto f = KRLib::make_ref<Frame>();
    auto keys = KRLib::make_ref<Keys>();
    f->addChild(keys);
    // The component is already a child, but the frame is closed: the key is refused and does not
    // appear in the expected list either.
    EXPECT_FALSE(f->onKeyDown({36}));
    f->open(Rect(0, 0, 10, 10), nullptr, OpenMode::Child, CenterRelative::None);
    EXPECT_TRUE(f->onKeyDown({36}));
    EXPECT_TRUE(f->onKeyUp({36}));
    // An unhandled key is still delivered and recorded; only the result changes.
    keys->handles = false;
    EXPECT_FALSE(f->onKeyDown({49}));
    std::vector<std::pair<bool, std::uint32_t>> expected{{true, 36}, {false, 36}, {true, 49}};
    EXPECT_EQ(keys->seen, expected);
    f->close();
    EXPECT_FALSE(f->onKeyUp({49}));
    // Still the three keys from before: the one sent after closing never got to the component.
    EXPECT_EQ(keys->seen.size(), 3u);
}

TEST(Frame, HandlerExceptionsGoToTheExceptionHandler) {
    auto f = KRLib::make_ref<Frame>();
    auto keys = KRLib::make_ref<Keys>();
    keys->throws = true;
    f->addChild(keys);
    f->open(Rect(0, 0, 10, 10), nullptr, OpenMode::Child, CenterRelative::None);
    EXPECT_FALSE(f->onKeyDown({1})); // logged, not thrown into the platform
    std::string reported;
    // The handler gets no argument. It is called while the exception is being handled, which is
    // what lets the bare throw below raise it again to read its text; outside of that, the throw
    // would end the program.
    f->exceptionHandler([&] {
        try {
            throw;
        } catch (std::exception const& e) {
            reported = e.what();
        }
    });
    // A handler does not change the outcome: the key still counts as not handled.
    EXPECT_FALSE(f->onKeyDown({1}));
    EXPECT_EQ(reported, "key failed");
}

TEST(Frame, UserCloseTellsListenersThenCloses) {
    auto f = KRLib::make_ref<Frame>();
    std::vector<std::string> events;
    KRLib::notification_registration r = f->events().add([&](std::string const& e) { events.push_back(e); });
    f->closedByUser(); // not open: nothing to close
    EXPECT_TRUE(events.empty());
    f->open(Rect(0, 0, 10, 10), nullptr, OpenMode::Child, CenterRelative::None);
    f->closedByUser();
    EXPECT_EQ(events, (std::vector<std::string>{"FRAMOPEN", "FRAMCLOS"}));
    EXPECT_FALSE(f->isOpen());
}

TEST(Frame, ClosingTwiceTellsTheListenersOnce) {
    auto f = KRLib::make_ref<Frame>();
    std::vector<std::string> events;
    KRLib::notification_registration r = f->events().add([&](std::string const& e) { events.push_back(e); });
    f->open(Rect(0, 0, 10, 10), nullptr, OpenMode::Titled, CenterRelative::None);
    f->close();
    f->close();
    f->closedByUser();
    // Three requests to close, one of them from the user, give a single closing event.
    EXPECT_EQ(events, (std::vector<std::string>{"FRAMOPEN", "FRAMCLOS"}));
    f->open(Rect(0, 0, 10, 10), nullptr, OpenMode::Titled, CenterRelative::None);
    f->close(); // a new opening is reported again
    // The log is not cleared between openings, so two events from each round make four.
    EXPECT_EQ(events.size(), 4u);
}

TEST(Frame, ListenerMayDropTheLastOtherReference) {
    KRLib::Ref<Frame> owner = KRLib::make_ref<Frame>();
    // A plain pointer, because owner becomes null during the call below and must not be needed to
    // make it.
    Frame* f = owner.get();
    KRLib::notification_registration r = f->events().add([&](std::string const& e) {
        // Drops the test's reference in the middle of closedByUser(), so the frame has to keep
        // itself alive until that call has finished.
        if (e == Frame::Closed) owner = nullptr;
    });
    f->open(Rect(0, 0, 10, 10), nullptr, OpenMode::Child, CenterRelative::None);
    f->closedByUser(); // under ASan a use after free would show here
    EXPECT_EQ(owner, nullptr);
}
