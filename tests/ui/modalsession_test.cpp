// Modal sessions over a frame's window of its own, on the virtual clock.
#include "ui/frame.h"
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
