// The window system stand-in: view geometry, drawing into the window's
// surface, event dispatch through the driver, key windows and modal sessions.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& appkitLog() {
    static std::vector<std::string> log;
    return log;
}

// A flipped view class of the test's own that records its input methods.
Class recordingViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestRecordingView", 0);
        auto rec = +[](id self, SEL op, id e) {
            std::string entry = sel_getName(op);
            if (e) {
                NSPoint p = objc::msg<NSPoint>(self, "convertPoint:fromView:", objc::msg<NSPoint>(e, "locationInWindow"),
                                               static_cast<id>(nullptr));
                entry += " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
            }
            appkitLog().push_back(entry);
        };
        for (const char* name : {"mouseDown:", "mouseUp:", "rightMouseDown:", "mouseDragged:", "mouseEntered:",
                                 "mouseExited:", "mouseMoved:", "scrollWheel:", "keyDown:", "keyUp:"})
            class_addMethod(c, sel_registerName(name), reinterpret_cast<IMP>(rec), objc::signature<void, id, SEL, id>().c_str());
        class_addMethod(c, sel_registerName("isFlipped"), reinterpret_cast<IMP>(+[](id, SEL) -> BOOL { return YES; }),
                        objc::signature<BOOL, id, SEL>().c_str());
        class_addMethod(c, sel_registerName("acceptsFirstResponder"),
                        reinterpret_cast<IMP>(+[](id, SEL) -> BOOL { return YES; }), objc::signature<BOOL, id, SEL>().c_str());
        class_addMethod(c, sel_registerName("drawRect:"), reinterpret_cast<IMP>(+[](id, SEL, NSRect r) {
                            CGContextRef ctx = objc::msg<CGContextRef>(
                                objc::msg<id>(NSGraphicsContextClass(), "currentContext"), "CGContext");
                            CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
                            CGContextFillRect(ctx, CGRectMake(0, 0, 10, 10));
                        }),
                        objc::signature<void, id, SEL, NSRect>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

struct Window {
    id window;
    explicit Window(NSRect content, NSUInteger style = NSWindowStyleMaskTitled) {
        window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                               content, style, NSUInteger(NSBackingStoreBuffered), BOOL(YES));
        objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
    }
    ~Window() {
        objc::msg<void>(window, "close");
        objc_release(window);
    }
    id content() const { return objc::msg<id>(window, "contentView"); }
};

id addView(id parent, NSRect frame, Class cls = nullptr) {
    id v = objc::msg<id>(class_createInstance(cls ? cls : NSViewClass(), 0), "initWithFrame:", frame);
    objc::msg<void>(parent, "addSubview:", v);
    objc_release(v);
    return v;
}

std::uint32_t pixel(CGImageRef image, int x, int y) {
    CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
    std::uint32_t px;
    std::memcpy(&px, CFDataGetBytePtr(data) + std::size_t(y) * CGImageGetBytesPerRow(image) + std::size_t(x) * 4, 4);
    CFRelease(data);
    return px;
}

class AppKitTest : public testing::Test {
protected:
    void SetUp() override {
        appkitLog().clear();
        appkit::sharedApplication();
    }
    cf::VirtualClock clock_;
    appkit::Driver driver_;
};

TEST_F(AppKitTest, ConversionsFollowFlippedAndUnflippedViews) {
    Window w(NSMakeRect(100, 100, 200, 100));
    id plain = addView(w.content(), NSMakeRect(10, 20, 50, 40));
    id flipped = addView(plain, NSMakeRect(5, 5, 20, 10), recordingViewClass());
    // Unflipped: window base coordinates shift by the frame origin.
    NSPoint p = objc::msg<NSPoint>(plain, "convertPoint:fromView:", NSMakePoint(15, 25), static_cast<id>(nullptr));
    EXPECT_DOUBLE_EQ(p.x, 5);
    EXPECT_DOUBLE_EQ(p.y, 5);
    // Flipped: the origin is the top-left corner, y runs down.
    NSPoint top = objc::msg<NSPoint>(flipped, "convertPoint:toView:", NSMakePoint(0, 0), static_cast<id>(nullptr));
    EXPECT_DOUBLE_EQ(top.x, 15);
    EXPECT_DOUBLE_EQ(top.y, 35); // 20 + 5 + 10
    NSPoint back = objc::msg<NSPoint>(flipped, "convertPoint:fromView:", top, static_cast<id>(nullptr));
    EXPECT_DOUBLE_EQ(back.x, 0);
    EXPECT_DOUBLE_EQ(back.y, 0);
    EXPECT_EQ(objc::msg<id>(w.content(), "hitTest:", NSMakePoint(16, 34)), flipped);
    EXPECT_EQ(objc::msg<id>(w.content(), "hitTest:", NSMakePoint(12, 22)), plain);
    EXPECT_EQ(objc::msg<id>(w.content(), "hitTest:", NSMakePoint(199, 99)), w.content());
    EXPECT_EQ(objc::msg<id>(w.content(), "hitTest:", NSMakePoint(200, 50)), nullptr);
    EXPECT_EQ(objc::msg<id>(flipped, "window"), w.window);
    objc_retain(plain);
    objc::msg<void>(plain, "removeFromSuperview");
    EXPECT_EQ(objc::msg<id>(flipped, "window"), nullptr);
    EXPECT_EQ(objc::msg<id>(plain, "superview"), nullptr);
    objc_release(plain);
}

TEST_F(AppKitTest, FlippedViewDrawsFromTheTopLeftIntoTheWindowSurface) {
    Window w(NSMakeRect(0, 0, 40, 30));
    addView(w.content(), NSMakeRect(0, 0, 40, 30), recordingViewClass());
    CGImageRef image = appkit::copyWindowImage(w.window);
    ASSERT_EQ(CGImageGetWidth(image), 40u);
    ASSERT_EQ(CGImageGetHeight(image), 30u);
    EXPECT_EQ(pixel(image, 2, 2), 0xffff0000u);   // top-left is red
    EXPECT_EQ(pixel(image, 2, 25), 0x00000000u);  // bottom-left is clear
    CGImageRelease(image);
}

TEST_F(AppKitTest, DriverEventsReachTheViewsAsAUserMakesThem) {
    Window w(NSMakeRect(0, 0, 100, 80));
    // The content view is not flipped: 30 from its bottom is 10 from its top.
    id v = addView(w.content(), NSMakeRect(10, 30, 50, 40), recordingViewClass());
    id area = objc::msg<id>(class_createInstance(NSTrackingAreaClass(), 0), "initWithRect:options:owner:userInfo:",
                            NSZeroRect, NSUInteger(NSTrackingMouseEnteredAndExited | NSTrackingMouseMoved |
                                                   NSTrackingActiveAlways | NSTrackingInVisibleRect),
                            v, static_cast<id>(nullptr));
    objc::msg<void>(v, "addTrackingArea:", area);
    objc_release(area);
    objc::msg<void>(w.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    objc::msg<BOOL>(w.window, "makeFirstResponder:", v);
    driver_.moveTo(w.window, NSMakePoint(5, 5));
    driver_.moveTo(w.window, NSMakePoint(20, 20));
    driver_.press(w.window, NSMakePoint(20, 20));
    driver_.dragTo(w.window, NSMakePoint(70, 70));
    driver_.release(w.window, NSMakePoint(70, 70));
    driver_.wheel(w.window, NSMakePoint(15, 15), 0, 3);
    driver_.type(w.window, "a");
    driver_.run(0.1);
    const std::vector<std::string> expected{
        "mouseEntered: 10,10", "mouseMoved: 10,10", "mouseDown: 10,10", "mouseExited: 60,60",
        "mouseDragged: 60,60", "mouseUp: 60,60", "scrollWheel: 5,5", "keyDown: -10,70", "keyUp: -10,70"};
    EXPECT_EQ(appkitLog(), expected);
}

TEST_F(AppKitTest, KeyWindowFollowsOrderingAndClosing) {
    Window a(NSMakeRect(0, 0, 50, 50)), b(NSMakeRect(100, 0, 50, 50)), bare(NSMakeRect(0, 0, 10, 10), 0);
    objc::msg<void>(a.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    objc::msg<void>(b.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), b.window);
    objc::msg<void>(bare.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), b.window); // borderless windows do not become key
    objc::msg<void>(b.window, "close");
    EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), a.window);
    EXPECT_FALSE(objc::msg<BOOL>(b.window, "isVisible"));
}

TEST_F(AppKitTest, ModalSessionRunsItsWindowOnlyUntilStopped) {
    Window main(NSMakeRect(0, 0, 100, 100)), dialog(NSMakeRect(200, 200, 100, 100));
    id outside = addView(main.content(), NSMakeRect(0, 0, 100, 100), recordingViewClass());
    id inside = addView(dialog.content(), NSMakeRect(0, 0, 100, 100), recordingViewClass());
    objc::msg<void>(main.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    NSModalSession s = objc::msg<NSModalSession>(NSApp, "beginModalSessionForWindow:", dialog.window);
    EXPECT_EQ(objc::msg<id>(NSApp, "keyWindow"), dialog.window);
    driver_.click(main.window, NSMakePoint(10, 10));
    driver_.click(dialog.window, NSMakePoint(10, 10));
    EXPECT_EQ(objc::msg<NSInteger>(NSApp, "runModalSession:", s), NSModalResponseContinue);
    const std::vector<std::string> expected{"mouseDown: 10,10", "mouseUp: 10,10"};
    EXPECT_EQ(appkitLog(), expected);
    objc::msg<void>(NSApp, "stopModalWithCode:", NSInteger(NSModalResponseAbort));
    EXPECT_EQ(objc::msg<NSInteger>(NSApp, "runModalSession:", s), NSModalResponseAbort);
    objc::msg<void>(NSApp, "endModalSession:", s);
    EXPECT_EQ(objc::msg<id>(NSApp, "modalWindow"), nullptr);
    (void)outside;
    (void)inside;
}

TEST_F(AppKitTest, RunModalForWindowEndsWhenATimerStopsIt) {
    Window dialog(NSMakeRect(0, 0, 50, 50));
    struct Stop {
        static void fire(CFRunLoopTimerRef, void*) { objc::msg<void>(NSApp, "stopModalWithCode:", NSInteger(7)); }
    };
    CFRunLoopTimerContext ctx{};
    CFRunLoopTimerRef t = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 2, 0, 0, 0, Stop::fire, &ctx);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), t, NSModalPanelRunLoopMode);
    const double start = CFAbsoluteTimeGetCurrent();
    EXPECT_EQ(objc::msg<NSInteger>(NSApp, "runModalForWindow:", dialog.window), 7);
    EXPECT_NEAR(CFAbsoluteTimeGetCurrent() - start, 2, 1e-9);
    CFRelease(t);
}

TEST_F(AppKitTest, DelegateDecidesWhetherTheCloseButtonCloses) {
    static bool allow = false;
    static int willClose = 0;
    Class cls = objc_getClass("QXTestWindowDelegate");
    if (!cls) {
        cls = objc_allocateClassPair(NSObjectClass(), "QXTestWindowDelegate", 0);
        class_addMethod(cls, sel_registerName("windowShouldClose:"),
                        reinterpret_cast<IMP>(+[](id, SEL, id) -> BOOL { return allow; }),
                        objc::signature<BOOL, id, SEL, id>().c_str());
        class_addMethod(cls, sel_registerName("windowWillClose:"), reinterpret_cast<IMP>(+[](id, SEL, id) { ++willClose; }),
                        objc::signature<void, id, SEL, id>().c_str());
        objc_registerClassPair(cls);
    }
    id delegate = class_createInstance(cls, 0);
    Window w(NSMakeRect(0, 0, 50, 50));
    objc::msg<void>(w.window, "setDelegate:", delegate);
    objc::msg<void>(w.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    objc::msg<void>(w.window, "performClose:", static_cast<id>(nullptr));
    EXPECT_TRUE(objc::msg<BOOL>(w.window, "isVisible"));
    allow = true;
    objc::msg<void>(w.window, "performClose:", static_cast<id>(nullptr));
    EXPECT_FALSE(objc::msg<BOOL>(w.window, "isVisible"));
    EXPECT_EQ(willClose, 1);
    objc::msg<void>(w.window, "setDelegate:", static_cast<id>(nullptr));
    objc_release(delegate);
}

} // namespace
