// Modal sessions over a frame's window of its own, on the virtual clock,
// and the dialog buttons that stop them.
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/frame.h"
#include "ui/label.h"
#include "ui/macos/platformframe.h"
#include "ui/modalsession.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CFDate.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace KRUi;

namespace {

class Modal : public testing::Test {
protected:
    KRLib::Ref<Frame> openFrame() {
        auto f = KRLib::make_ref<Frame>();
        f->open(Rect(Point(100, 100), Point(200, 120)), nullptr, OpenMode::Titled, CenterRelative::None);
        return f;
    }
    cf::VirtualClock clock;
    appkit::Driver driver;
};

} // namespace

TEST_F(Modal, InactiveSessionIsNotActive) {
    ModalSession s;
    EXPECT_FALSE(s.active());
    EXPECT_THROW(s.processMessages(ModalSession::NoWait), std::runtime_error);
    try {
        s.stop(ModalSession::Ended);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Not active");
    }
    KRLib::Ref<Frame> childFrame = KRLib::make_ref<Frame>();
    EXPECT_THROW(ModalSession{*childFrame}, std::invalid_argument);
}

TEST_F(Modal, StopRecordsTheStatusAndRunTellsHowItEnded) {
    struct Case {
        ModalSession::Status status;
        bool run;
    };
    for (Case c : {Case{ModalSession::Ended, true}, Case{ModalSession::Cancelled, false}}) {
        SCOPED_TRACE(int(c.status));
        auto frame = openFrame();
        ModalSession session(*frame);
        EXPECT_EQ(ModalSession::depth(), 1u);
        EXPECT_EQ(session.processMessages(ModalSession::NoWait), ModalSession::Running);
        // A deferred call of the frame stops the session from inside its loop.
        frame->invoke([&] { session.stop(c.status); });
        EXPECT_EQ(session.run(), c.run);
        EXPECT_EQ(session.processMessages(ModalSession::WaitForEvent), c.status);
        frame->close();
    }
    EXPECT_EQ(ModalSession::depth(), 0u);
}

TEST_F(Modal, NoWaitReturnsAtOnceAndWaitingLastsAtMostOneSecond) {
    auto frame = openFrame();
    ModalSession session(*frame);
    double const t0 = CFAbsoluteTimeGetCurrent();
    EXPECT_EQ(session.processMessages(ModalSession::NoWait), ModalSession::Running);
    EXPECT_EQ(CFAbsoluteTimeGetCurrent(), t0);
    EXPECT_EQ(session.processMessages(ModalSession::WaitForEvent), ModalSession::Running);
    double const waited = CFAbsoluteTimeGetCurrent() - t0;
    EXPECT_GT(waited, 0);
    EXPECT_LE(waited, 1.0 + 1e-9);
    frame->close();
}

TEST_F(Modal, ClosingTheWindowEndsTheSession) {
    auto frame = openFrame();
    ModalSession session(*frame);
    frame->close();
    EXPECT_EQ(session.processMessages(ModalSession::NoWait), ModalSession::Ended);
}

TEST_F(Modal, NestedSessionsCountAndMoveEndsTheOldOne) {
    auto outer = openFrame();
    auto inner = openFrame();
    ModalSession a(*outer);
    {
        ModalSession b(*inner);
        EXPECT_EQ(ModalSession::depth(), 2u);
        b.stop(ModalSession::Ended);
        EXPECT_EQ(b.processMessages(ModalSession::NoWait), ModalSession::Ended);
        // The outer session still runs: the inner stop only recorded a status.
        EXPECT_EQ(a.processMessages(ModalSession::NoWait), ModalSession::Running);
        ModalSession c;
        c = std::move(b);
        EXPECT_FALSE(b.active());
        EXPECT_EQ(ModalSession::depth(), 2u);
        c = ModalSession(*inner);
        EXPECT_EQ(ModalSession::depth(), 2u);
    }
    EXPECT_EQ(ModalSession::depth(), 1u);
    inner->close();
    outer->close();
}

TEST_F(Modal, ModalOpenRunsUntilTheWindowCloses) {
    auto frame = KRLib::make_ref<Frame>();
    bool ran = false;
    frame->invoke([&] {
        ran = true;
        EXPECT_EQ(ModalSession::depth(), 1u);
        frame->close();
    });
    frame->open(Rect(Point(100, 100), Point(200, 120)), nullptr, OpenMode::Titled | OpenMode::Modal,
                CenterRelative::None);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ModalSession::depth(), 0u);
}

// A dialog over a window: whatever took the keys while it ran, the window it
// ran over has them again when the session ends, and a window the session
// ran over no longer shows is left alone.
TEST_F(Modal, EndingGivesTheKeysBackToTheWindowItRanOver) {
    auto keyWindow = [] { return objc::msg<id>(NSApp, "keyWindow"); };
    for (bool const ownerStays : {true, false}) {
        SCOPED_TRACE(ownerStays);
        auto owner = openFrame();
        auto dialog = KRLib::make_ref<Frame>();
        dialog->open(Rect(Point(150, 150), Point(100, 60)), owner->windowHandle(), OpenMode::Titled,
                     CenterRelative::None);
        KRLib::Ref<Frame> other;
        {
            ModalSession session(*dialog);
            other = openFrame();
            ASSERT_EQ(keyWindow(), other->platformShared()->window());
            dialog->close();
            if (!ownerStays) owner->close();
            EXPECT_EQ(session.processMessages(ModalSession::NoWait), ModalSession::Ended);
        }
        EXPECT_EQ(keyWindow(), (ownerStays ? owner : other)->platformShared()->window());
        other->close();
        owner->close();
    }
}

// A dialog's two buttons, each a push button of the default kind with its
// text, stop the session with the status bound to it on a click.
TEST(ModalButtons, AClickStopsTheSessionWithTheButtonsStatus) {
    for (bool const confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        WidgetWindow win(Point(160, 60));
        ModalSession* running = nullptr;
        auto ok = make_button_t("Ok", [&] { running->stop(ModalSession::Ended); });
        auto cancel = make_button_t<Button>("Cancel", [&] { running->stop(ModalSession::Cancelled); });
        for (Button* b : {ok.get(), cancel.get()}) {
            EXPECT_EQ(b->styleFlags, Button::Standard);
            EXPECT_EQ(dynamic_cast<Label&>(*b->content()).text(), b == ok.get() ? "Ok" : "Cancel");
        }
        win.put(ok, Rect(10, 10, 70, 40));
        win.put(cancel, Rect(80, 10, 150, 40));
        win.open();
        ModalSession session(*win.frame);
        running = &session;
        win.click(confirm ? Point(40, 25) : Point(115, 25));
        EXPECT_EQ(session.run(), confirm);
        EXPECT_EQ(session.processMessages(ModalSession::NoWait),
                  confirm ? ModalSession::Ended : ModalSession::Cancelled);
    }
}

// The application told to abort (a host ending on a signal) cancels the
// innermost session only; the one it ran in goes on until it is aborted too.
TEST_F(Modal, AnAbortOfTheApplicationCancelsTheInnermostSession) {
    auto outer = openFrame();
    auto inner = openFrame();
    ModalSession a(*outer);
    {
        ModalSession b(*inner);
        objc::msg<void>(NSApp, "abortModal");
        EXPECT_EQ(b.processMessages(ModalSession::NoWait), ModalSession::Cancelled);
    }
    EXPECT_EQ(a.processMessages(ModalSession::NoWait), ModalSession::Running);
    objc::msg<void>(NSApp, "abortModal");
    EXPECT_EQ(a.processMessages(ModalSession::NoWait), ModalSession::Cancelled);
    inner->close();
    outer->close();
}
