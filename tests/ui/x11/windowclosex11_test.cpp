// A window closes when the person closes it, bare and under a window
// manager (openbox): the window manager's close message to a window that a
// modal dialog locks out leaves it up (its close button does nothing while
// the dialog is up), and once the dialog is over the same message closes
// it. Skipped without Xvfb or openbox.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xuser.h"
#include "tests/ui/x11/desks.h"
#undef None

#if __has_include(<X11/Xlib.h>)

namespace {

constexpr double patience = qxtest::Patience;

template <class Desk>
class ClosedByThePerson : public qxtest::OnDeskServer<Desk> {
protected:
    static id titled(NSRect content) {
        id w = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                             content, NSUInteger(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable),
                             NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        objc::msg<void>(w, "setReleasedWhenClosed:", BOOL(NO));
        return w;
    }
    bool shown(id w) {
        return loop.runUntil([&] { return appkit::x11::shown(w); }, patience);
    }
    static bool visible(id w) { return objc::msg<BOOL>(w, "isVisible"); }

    appkit::Driver loop;
};

TYPED_TEST_SUITE(ClosedByThePerson, qxtest::Desks, qxtest::DeskName);

// The close messages come in the order they were sent: once the dialog's
// own close (sent after the window's) has closed the dialog, the window's
// was handled too.
TYPED_TEST(ClosedByThePerson, TheWindowUnderAModalDialogStaysWhenItsCloseIsAsked) {
    id const main = this->titled(NSMakeRect(200, 200, 400, 300));
    objc::msg<void>(main, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    ASSERT_TRUE(this->shown(main));
    id const dialog = this->titled(NSMakeRect(260, 260, 200, 120));
    objc::msg<void>(main, "addChildWindow:ordered:", dialog, NSInteger(NSWindowAbove));
    id const app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
    auto const session = objc::msg<NSModalSession>(app, "beginModalSessionForWindow:", dialog);
    objc::msg<void>(dialog, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    ASSERT_TRUE(this->shown(dialog));
    auto const mainX = appkit::x11::windowId(main), dialogX = appkit::x11::windowId(dialog);

    qxtest::closeLikeAWindowManager(this->server->name(), mainX);
    qxtest::closeLikeAWindowManager(this->server->name(), dialogX);
    EXPECT_TRUE(this->loop.runUntil([&] { return !this->visible(dialog); }, patience)) << "the dialog did not close";
    EXPECT_TRUE(this->visible(main)) << "the window closed under its modal dialog";
    objc::msg<void>(app, "endModalSession:", session);

    // With the dialog over, the window's close button closes it.
    if (this->visible(main)) {
        qxtest::closeLikeAWindowManager(this->server->name(), mainX);
        EXPECT_TRUE(this->loop.runUntil([&] { return !this->visible(main); }, patience))
            << "the window did not close once the dialog was over";
    }
    objc::msg<void>(dialog, "close");
    objc::msg<void>(main, "close");
    objc_release(dialog);
    objc_release(main);
}

} // namespace

#endif
