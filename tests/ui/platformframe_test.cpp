// The frame's native half on the headless window system: window styles of
// the open modes, key state of undecorated windows, captions, centring,
// drop types, and repaint requests made while the view paints and what
// they tell the idle ticks.
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/idletask.h"
#include "ui/macos/pasteboard.h"
#include "ui/macos/platformframe.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace {

// A null string reads as empty text. The buffer limits what can be compared to 255 bytes of UTF-8
// plus the terminator.
std::string pfTestText(id s) {
    char buf[256] = {};
    if (s) CFStringGetCString(static_cast<CFStringRef>(static_cast<const __CFString*>(s)), buf, sizeof buf, kCFStringEncodingUTF8);
    return buf;
}

// The handle of a frame is its native view, so the window is asked of the view. For a hosted frame
// this would be the host's window, where platform().window() is null.
id pfTestWindowOf(Frame& f) { return objc::msg<id>(static_cast<id>(f.windowHandle()), "window"); }

} // namespace

TEST(PlatformFrameNative, OpenModesGiveTheirWindowStyles) {
    struct Case {
        int mode;
        bool ownWindow;
        NSUInteger style;
    };
    // The mode bits are not AppKit's style bits. Mode 0x01 gives titled (1), 0x02 and 0x04 both
    // give miniaturizable (4), and 0x08 gives closable (2). Combined modes add up: 0x0B is 0x01,
    // 0x02 and 0x08, hence 1 + 4 + 2 = 7. Mode 0x80 has a window without decoration, and 0x40
    // makes none even though no parent is given.
    const std::vector<Case> cases{
        {0x01, true, 1}, {0x02, true, 4}, {0x04, true, 4}, {0x08, true, 2},
        {0x09, true, 3}, {0x0B, true, 7}, {0x80, true, 0}, {0x40, false, 0},
    };
    for (auto const& c : cases) {
        auto f = KRLib::make_ref<Frame>();
        f->open(Rect(Point(10, 10), Point(100, 80)), nullptr, OpenMode(c.mode), CenterRelative::None);
        id window = f->platform().window();
        EXPECT_EQ(window != nullptr, c.ownWindow) << c.mode;
        if (window) {
            EXPECT_EQ(objc::msg<NSUInteger>(window, "styleMask"), c.style) << c.mode;
            EXPECT_EQ(objc::msg<id>(window, "contentView"), static_cast<id>(f->windowHandle())) << c.mode;
            // Without decoration a window still takes the keyboard.
            EXPECT_TRUE(objc::msg<BOOL>(window, "isKeyWindow")) << c.mode;
            EXPECT_EQ(objc::msg<id>(window, "firstResponder"), static_cast<id>(f->windowHandle())) << c.mode;
        }
        f->close();
        // Checked for the mode without a window too, so closing has to cope with there having been
        // none.
        EXPECT_EQ(f->platform().window(), nullptr) << c.mode;
    }
}

TEST(PlatformFrameNative, CaptionReachesOnlyAWindowOfItsOwn) {
    auto own = KRLib::make_ref<Frame>();
    own->open(Rect(Point(0, 0), Point(100, 80)), nullptr, OpenMode::Titled, CenterRelative::None);
    // Before any caption is set the window already carries the default one.
    EXPECT_EQ(pfTestText(objc::msg<id>(pfTestWindowOf(*own), "title")), "KRUi Window");
    own->caption("Settings");
    EXPECT_EQ(pfTestText(objc::msg<id>(pfTestWindowOf(*own), "title")), "Settings");

    // A window made without a Frame plays the foreign host, so its title can change only if the
    // hosted frame reaches out to it.
    id host = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                            NSMakeRect(0, 0, 300, 200), NSUInteger(NSWindowStyleMaskTitled),
                            NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    objc::msg<void>(host, "setTitle:", CFBridgingId(CFSTR("Host")));
    auto hosted = KRLib::make_ref<Frame>();
    hosted->open(Rect(0, 0, 200, 100), objc::msg<id>(host, "contentView"), OpenMode::Child, CenterRelative::None);
    hosted->caption("Editor");
    // The frame remembers its caption even though no title bar shows it.
    EXPECT_EQ(hosted->platform().caption(), "Editor");
    EXPECT_EQ(pfTestText(objc::msg<id>(host, "title")), "Host");
    hosted->close();
    own->close();
    objc::msg<void>(host, "close");
}

TEST(PlatformFrameNative, CentringOnTheScreenAndOverTheParent) {
    auto screenCentred = [](CenterRelative c) {
        auto f = KRLib::make_ref<Frame>();
        f->open(Rect(Point(5, 5), Point(200, 100)), nullptr, OpenMode::Dialog, c);
        // The frame must be read before close(), after which platform().window() is null.
        NSRect const r = objc::msg<NSRect>(f->platform().window(), "frame");
        f->close();
        return r;
    };
    // The reference position comes from AppKit itself: a window with the same content size, titled
    // and closable, is centred and measured. The expectation thus holds for whatever screen size
    // is in use, but the probe's size and style must stay in step with the dialog's.
    id probe = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                             NSMakeRect(5, 5, 200, 100), NSUInteger(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable),
                             NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    objc::msg<void>(probe, "center");
    NSRect const centred = objc::msg<NSRect>(probe, "frame");
    objc::msg<void>(probe, "close");
    // Centring over a missing parent centres on the screen.
    for (CenterRelative c : {CenterRelative::Screen, CenterRelative::Parent}) {
        NSRect const r = screenCentred(c);
        EXPECT_EQ(r.origin.x, centred.origin.x);
        EXPECT_EQ(r.origin.y, centred.origin.y);
    }
    // Without centring the x given to open() is kept.
    EXPECT_EQ(screenCentred(CenterRelative::None).origin.x, 5);

    // Over a parent view: the content is centred in the parent's area on the screen.
    id host = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                            NSMakeRect(100, 200, 600, 400), NSUInteger(NSWindowStyleMaskTitled),
                            NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    objc::msg<void>(host, "orderFront:", static_cast<id>(nullptr));
    auto dialog = KRLib::make_ref<Frame>();
    dialog->open(Rect(Point(0, 0), Point(200, 100)), objc::msg<id>(host, "contentView"), OpenMode::Dialog,
                 CenterRelative::Parent);
    id window = dialog->platform().window();
    // The title bar makes the window's frame taller than its content, so the content rectangle is
    // taken out of the frame before comparing. The host's content starts at 100,200 and measures
    // 600x400, which puts a 200x100 dialog at x 100 + 200 = 300 and y 200 + 150 = 350.
    NSRect const content = objc::msg<NSRect>(window, "contentRectForFrameRect:", objc::msg<NSRect>(window, "frame"));
    EXPECT_EQ(content.origin.x, 100 + (600 - 200) / 2);
    EXPECT_EQ(content.origin.y, 200 + (400 - 100) / 2);
    // Opening over a parent view also attaches the dialog to that view's window as a child window.
    EXPECT_EQ(objc::msg<id>(window, "parentWindow"), host);
    // A hosted frame has no window to centre.
    auto hosted = KRLib::make_ref<Frame>();
    hosted->open(Rect(0, 0, 50, 50), objc::msg<id>(host, "contentView"), OpenMode::Child, CenterRelative::Screen);
    EXPECT_EQ(hosted->platform().window(), nullptr);
    // Asking again by hand must be harmless when there is no window to move.
    hosted->platform().center(CenterRelative::Screen);
    hosted->close();
    dialog->close();
    // Closing the hosted frame takes its view out of the host, and the dialog never put one there.
    EXPECT_EQ(CFArrayGetCount(objc::msg<CFArrayRef>(objc::msg<id>(host, "contentView"), "subviews")), 0);
    objc::msg<void>(host, "close");
}

TEST(PlatformFrameNative, TheViewAcceptsDropsOfEveryRegisteredFlavour) {
    auto f = KRLib::make_ref<Frame>();
    f->open(Rect(Point(0, 0), Point(100, 80)), nullptr, OpenMode::Titled, CenterRelative::None);
    CFArrayRef types = objc::msg<CFArrayRef>(static_cast<id>(f->windowHandle()), "registeredDraggedTypes");
    ASSERT_NE(types, nullptr);
    std::vector<std::string> registered;
    for (CFIndex i = 0; i < CFArrayGetCount(types); ++i)
        registered.push_back(pfTestText(static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(types, i)))));
    // Vectors compare element by element, so the order of the types counts as well as their names.
    EXPECT_EQ(registered, MacTransferable::formats());
    // Two empty lists would also be equal, so this keeps the comparison above from passing with
    // nothing registered.
    EXPECT_FALSE(registered.empty());
    f->close();
}

TEST(PlatformFrameNative, RepaintAskedWhilePaintingIsMarkedAfterThePaint) {
    struct Asker : Component {
        void paintComponent(Graphics&) override {
            Frame* f = frame();
            duringPaint.push_back(f->platform().painting());
            // Only the first paint asks for another one. Asking in each would keep the view
            // repainting without end, and the count of two below could not hold.
            if (paints++ == 0) {
                // The request is accepted although the view cannot be marked yet: true means it
                // was taken, not that it has been carried out.
                EXPECT_TRUE(f->platform().invalidRect(Rect(0, 0, 10, 10)));
            }
        }
        std::vector<bool> duringPaint;
        int paints = 0;
    };
    cf::VirtualClock clock;
    appkit::Driver driver;
    auto f = KRLib::make_ref<Frame>();
    auto asker = KRLib::make_ref<Asker>();
    f->addChild(asker);
    asker->area(Rect(0, 0, 50, 50), true, true);
    f->open(Rect(Point(0, 0), Point(100, 80)), nullptr, OpenMode::Titled, CenterRelative::None);
    id window = f->platform().window();
    id view = static_cast<id>(f->windowHandle());
    // Paints at once, without the event loop, so the state between the first paint and the
    // deferred request can be looked at.
    objc::msg<void>(window, "displayIfNeeded");
    EXPECT_EQ(asker->paints, 1);
    // Not marked during its own redraw...
    EXPECT_FALSE(objc::msg<BOOL>(view, "needsDisplay"));
    EXPECT_FALSE(f->platform().painting());
    // ...but once the frame's queued calls run, and painted again.
    driver.run(0.05);
    EXPECT_EQ(asker->paints, 2);
    // painting() is true inside both paints and, as checked between them, false outside, so the
    // flag is set and cleared around each paint.
    EXPECT_EQ(asker->duringPaint, (std::vector<bool>{true, true}));
    f->close();
}

// What shows changes: a repaint asked of the window brings the idle ticks
// back to their full rate, so that what goes on changing is shown at it.
TEST(PlatformFrameNative, ARepaintWakesTheRestingIdleTicks) {
    struct Task : IdleTask {
    } task;
    cf::VirtualClock clock;
    auto f = KRLib::make_ref<Frame>();
    f->open(Rect(Point(0, 0), Point(100, 80)), nullptr, OpenMode::Titled, CenterRelative::None);
    // The updater is shared beyond this test, while the task is a local. It has to be taken out
    // with disableIdle() before it goes out of scope.
    IdleUpdater& updater = IdleUpdater::shared();
    task.enableIdle();
    // The frame is opened before this loop, because a repaint request in between would wake the
    // updater and the count towards resting would not be reached.
    for (int i = 0; i < IdleUpdater::RestAfterTicks; ++i) updater.tick();
    ASSERT_TRUE(updater.resting());
    EXPECT_TRUE(f->platform().invalidRect(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(updater.resting());
    task.disableIdle();
    f->close();
}

// The frame is never opened, so its platform half has no native view. Each call has to get by
// without one, and there is nothing to close at the end.
TEST(PlatformFrameNative, WithoutAViewEverythingAnswersNothing) {
    auto f = KRLib::make_ref<Frame>();
    PlatformFrame& p = f->platform();
    EXPECT_FALSE(p.invalidRect(Rect(0, 0, 5, 5)));
    EXPECT_EQ(p.clientSize(), Point());
    // A size set now is dropped, not kept for a later view: the size still reads as zero below.
    p.clientSize(Point(50, 50));
    p.update();
    p.beginMouseCapture();
    EXPECT_EQ(p.clientSize(), Point());
    EXPECT_EQ(p.windowHandle(), nullptr);
    // The caption is the exception to the empty answers: the default text is held by the frame's
    // platform half, not read from a window.
    EXPECT_EQ(p.caption(), "KRUi Window");
    EXPECT_EQ(p.currentMouseLocation(), Point());
}
