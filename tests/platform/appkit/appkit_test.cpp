// The window system stand-in: view geometry, drawing into the window's
// surface, event dispatch through the driver, key windows and modal sessions.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/scrollview.h"
#include "platform/appkit/x11.h"
#include "platform/corefoundation/CFClock.h"
#include "platform/pasteboard/dragging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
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

// A host follows its plug-in's view by the frame notification: a change of
// the frame is heard once, with the view; a frame set again as it was, or
// by a view told not to post, is not heard.
TEST_F(AppKitTest, AViewPostsTheChangesOfItsFrame) {
    static std::vector<id> heard;
    heard.clear();
    Class const listener = [] {
        Class c = objc_allocateClassPair(NSObjectClass(), "QXTestFrameListener", 0);
        class_addMethod(c, sel_registerName("frameChanged:"),
                        reinterpret_cast<IMP>(+[](id, SEL, id note) { heard.push_back(objc::msg<id>(note, "object")); }),
                        objc::signature<void, id, SEL, id>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    Window w(NSMakeRect(100, 100, 200, 100));
    id view = addView(w.content(), NSMakeRect(0, 0, 50, 40));
    id other = addView(w.content(), NSMakeRect(0, 0, 50, 40));
    id ear = objc::msg<id>(listener, "new");
    id center = objc::msg<id>(NSNotificationCenterClass(), "defaultCenter");
    objc::msg<void>(center, "addObserver:selector:name:object:", ear, sel_registerName("frameChanged:"),
                    NSViewFrameDidChangeNotification, view);
    EXPECT_TRUE(objc::msg<BOOL>(view, "postsFrameChangedNotifications"));
    struct Case {
        const char* what;
        id target;
        NSRect frame;
        std::size_t heard; // after the step
    };
    for (Case const& c : {Case{"a new size", view, NSMakeRect(0, 0, 60, 40), 1},
                          Case{"the same frame again", view, NSMakeRect(0, 0, 60, 40), 1},
                          Case{"a new origin", view, NSMakeRect(5, 0, 60, 40), 2},
                          Case{"another view", other, NSMakeRect(0, 0, 70, 40), 2}}) {
        objc::msg<void>(c.target, "setFrame:", c.frame);
        EXPECT_EQ(heard.size(), c.heard) << c.what;
    }
    EXPECT_EQ(heard.back(), view);
    objc::msg<void>(view, "setPostsFrameChangedNotifications:", BOOL(NO));
    objc::msg<void>(view, "setFrameSize:", NSMakeSize(80, 40));
    EXPECT_EQ(heard.size(), 2u) << "a view told not to post";
    objc::msg<void>(center, "removeObserver:", ear);
    objc_release(ear);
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

// A flipped view painted in bands five points high, the band at y the
// (y + bandShift) / 5th, in its red: what a scrolled content shows.
int bandShift = 0;
Class bandViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestBandView", 0);
        class_addMethod(c, sel_registerName("isFlipped"), reinterpret_cast<IMP>(+[](id, SEL) -> BOOL { return YES; }),
                        objc::signature<BOOL, id, SEL>().c_str());
        class_addMethod(c, sel_registerName("drawRect:"), reinterpret_cast<IMP>(+[](id, SEL, NSRect) {
                            CGContextRef ctx = objc::msg<CGContextRef>(
                                objc::msg<id>(NSGraphicsContextClass(), "currentContext"), "CGContext");
                            for (int y = 0; y < 100; y += 5) {
                                CGContextSetRGBFillColor(ctx, double((y + bandShift) / 5 * 10) / 255.0, 0, 1, 1);
                                CGContextFillRect(ctx, CGRectMake(0, y, 40, 5));
                            }
                        }),
                        objc::signature<void, id, SEL, NSRect>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// A view taller than what shows of it (under a smaller parent, as a
// document under a scroll view's clip or an editor in a smaller window)
// scrolls its content: what comes into view at the edge the parent cuts it
// at is drawn again, though the strip the caller asks for lies out of
// sight, and what lies below the parent keeps its pixels.
TEST_F(AppKitTest, AScrollInAViewCutByItsParentDrawsWhatComesIntoViewAtTheCut) {
    Window w(NSMakeRect(0, 0, 40, 40));
    // The window's content counts from the bottom: the parent, flipped as
    // the editor's views are, takes the top 30 rows of the surface.
    id clip = addView(w.content(), NSMakeRect(0, 10, 40, 30), recordingViewClass());
    id doc = addView(clip, NSMakeRect(0, 0, 40, 100), bandViewClass());
    bandShift = 0;
    objc::msg<void>(w.window, "display");
    CGImageRef before = appkit::copyWindowImage(w.window);
    const std::uint32_t outside = pixel(before, 2, 35);
    CGImageRelease(before);
    bandShift = 5;
    objc::msg<void>(doc, "scrollRect:by:", NSMakeRect(0, 0, 40, 100), NSMakeSize(0, -5));
    objc::msg<void>(doc, "setNeedsDisplayInRect:", NSMakeRect(0, 95, 40, 5));
    objc::msg<void>(w.window, "displayIfNeeded");
    CGImageRef image = appkit::copyWindowImage(w.window);
    EXPECT_EQ(pixel(image, 2, 35), outside) << "below the parent";
    for (int y = 0; y < 30; ++y)
        EXPECT_EQ((pixel(image, 2, y) >> 16) & 0xFFu, std::uint32_t((y + 5) / 5 * 10)) << "row " << y;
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

// A drop whose handler waits for a question while another drag comes in
// (another program's, over the question's window) leaves that drag
// running with the places it reached: it moves on, leaves and drops as any
// drag does.
appkit::Driver* droppingDriver = nullptr;
id droppingWindow = nullptr;
Class dropViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestDropView", 0);
        class_addMethod(c, sel_registerName("draggingEntered:"),
                        reinterpret_cast<IMP>(+[](id, SEL, id) -> NSUInteger {
                            appkitLog().push_back("entered");
                            return NSDragOperationCopy;
                        }),
                        objc::signature<NSUInteger, id, SEL, id>().c_str());
        class_addMethod(c, sel_registerName("draggingExited:"),
                        reinterpret_cast<IMP>(+[](id, SEL, id) { appkitLog().push_back("exited"); }),
                        objc::signature<void, id, SEL, id>().c_str());
        class_addMethod(c, sel_registerName("performDragOperation:"), reinterpret_cast<IMP>(+[](id, SEL, id) -> BOOL {
                            appkitLog().push_back("dropped");
                            // The question's loop: another drag comes in over the window.
                            if (appkit::Driver* d = std::exchange(droppingDriver, nullptr)) {
                                d->beginDrag({{"t.drop", "second"}});
                                d->dragOver(droppingWindow, NSMakePoint(20, 20));
                            }
                            return YES;
                        }),
                        objc::signature<BOOL, id, SEL, id>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

TEST_F(AppKitTest, ADragBegunWhileADropIsHandledRunsOn) {
    Window w(NSMakeRect(0, 0, 100, 80));
    id v = addView(w.content(), NSMakeRect(0, 0, 100, 80), dropViewClass());
    CFStringRef type = CFSTR("t.drop");
    CFArrayRef types = CFArrayCreate(nullptr, reinterpret_cast<const void**>(&type), 1, &kCFTypeArrayCallBacks);
    objc::msg<void>(v, "registerForDraggedTypes:", types);
    CFRelease(types);
    objc::msg<void>(w.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    driver_.beginDrag({{"t.drop", "first"}});
    EXPECT_EQ(driver_.dragOver(w.window, NSMakePoint(10, 10)), NSUInteger(NSDragOperationCopy));
    droppingDriver = &driver_;
    droppingWindow = w.window;
    driver_.dragDrop();
    // The second drag still runs over the view it entered.
    EXPECT_EQ(driver_.dragOver(w.window, NSMakePoint(30, 30)), NSUInteger(NSDragOperationCopy));
    driver_.dragLeave();
    EXPECT_EQ(driver_.dragOver(w.window, NSMakePoint(40, 40)), NSUInteger(NSDragOperationCopy));
    EXPECT_EQ(driver_.dragDrop(), NSUInteger(NSDragOperationCopy));
    // The first drag ends as the second begins: its view hears it leave.
    const std::vector<std::string> expected{"entered", "dropped", "exited", "entered", "exited", "entered", "dropped"};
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

// A scroll view shows its bars only along the axes where the document is
// larger than the room left for it; one bar can make room short for the
// other axis.
TEST_F(AppKitTest, AScrollViewShowsABarOnlyWhereTheDocumentIsLarger) {
    struct Case {
        NSSize document;
        bool vertical, horizontal;
    } const cases[] = {
        {{90, 70}, false, false},
        {{100, 80}, false, false},
        {{86, 120}, true, false},
        {{150, 66}, false, true},
        {{95, 90}, true, true},  // the vertical bar leaves 86 points of width
        {{150, 75}, true, true}, // the horizontal bar leaves 66 points of height
    };
    Window w(NSMakeRect(0, 0, 100, 80));
    id scroll = objc::msg<id>(class_createInstance(NSScrollViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 100, 80));
    objc::msg<void>(w.window, "setContentView:", scroll);
    objc_release(scroll);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.document.width)) + "x" + std::to_string(int(c.document.height)));
        id doc = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:",
                               NSMakeRect(0, 0, c.document.width, c.document.height));
        objc::msg<void>(scroll, "setDocumentView:", doc);
        objc_release(doc);
        EXPECT_EQ(bool(objc::msg<BOOL>(scroll, "hasVerticalScroller")), c.vertical);
        EXPECT_EQ(bool(objc::msg<BOOL>(scroll, "hasHorizontalScroller")), c.horizontal);
        // The document's top-left corner shows at the view's top-left.
        NSRect const shown = objc::msg<NSRect>(scroll, "documentVisibleRect");
        EXPECT_EQ(shown.origin.x, 0);
        EXPECT_EQ(shown.origin.y + shown.size.height, c.document.height);
        EXPECT_EQ(shown.size.width, std::min<CGFloat>(c.document.width, 100 - (c.vertical ? kQXScrollerWidth : 0)));
    }
}

// The wheel and the bar's knob and track scroll the document; a press on a
// bar is the bar's, a press beside it the document's, at the point shown.
// (The wheel over a document view that takes it is that view's.)
TEST_F(AppKitTest, TheWheelAndTheBarsScrollTheDocumentAPersonPressesInto) {
    Window w(NSMakeRect(0, 0, 100, 80));
    id scroll = objc::msg<id>(class_createInstance(NSScrollViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 100, 80));
    objc::msg<void>(w.window, "setContentView:", scroll);
    objc_release(scroll);
    id doc = objc::msg<id>(class_createInstance(recordingViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 86, 200));
    objc::msg<void>(scroll, "setDocumentView:", doc);
    objc_release(doc);
    objc::msg<void>(w.window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    // The document's row at the window's top, from where it was scrolled to
    // (the driver's points count from the window's top-left corner).
    auto topRow = [&] {
        appkitLog().clear();
        driver_.click(w.window, NSMakePoint(10, 1));
        driver_.run(0.05);
        return appkitLog().empty() ? std::string("none") : appkitLog().front();
    };
    EXPECT_EQ(topRow(), "mouseDown: 10,1");
    struct Step {
        char const* what;
        std::function<void()> act;
        char const* row;
    } const steps[] = {
        {"a notch of the wheel down over the bar", [&] { driver_.wheel(w.window, NSMakePoint(93, 40), 0, -1); }, "mouseDown: 10,41"},
        {"the knob dragged to the bar's end",
         [&] {
             driver_.press(w.window, NSMakePoint(93, 30));
             driver_.dragTo(w.window, NSMakePoint(93, 300));
             driver_.release(w.window, NSMakePoint(93, 300));
         },
         "mouseDown: 10,121"},
        {"a press on the track above the knob", [&] { driver_.click(w.window, NSMakePoint(93, 5)); }, "mouseDown: 10,41"},
        {"the wheel past the top", [&] { driver_.wheel(w.window, NSMakePoint(93, 40), 0, 5); }, "mouseDown: 10,1"},
    };
    for (auto const& s : steps) {
        SCOPED_TRACE(s.what);
        appkitLog().clear();
        s.act();
        driver_.run(0.05);
        // The bar's presses stay the bar's.
        for (auto const& entry : appkitLog()) EXPECT_EQ(entry.rfind("mouseDown", 0), std::string::npos) << entry;
        EXPECT_EQ(topRow(), s.row);
    }
}

// A window's frame constrained to the screen lies within its visible frame:
// shrunk where it is larger, moved where it stands over an edge.
TEST_F(AppKitTest, AConstrainedFrameLiesWithinTheVisibleFrame) {
    NSRect const screen = appkit::screenFrame(), visible = appkit::screenVisibleFrame();
    appkit::screenFrame(NSMakeRect(0, 0, 1400, 1000));
    appkit::screenVisibleFrame(NSMakeRect(0, 30, 1400, 970));
    struct Case {
        NSRect frame, constrained;
    } const cases[] = {
        {NSMakeRect(100, 100, 800, 600), NSMakeRect(100, 100, 800, 600)},
        {NSMakeRect(60, -20, 1280, 1046), NSMakeRect(60, 30, 1280, 970)},
        {NSMakeRect(900, 500, 800, 600), NSMakeRect(600, 400, 800, 600)},
        {NSMakeRect(-50, 0, 1600, 200), NSMakeRect(0, 30, 1400, 200)},
    };
    Window w(NSMakeRect(0, 0, 50, 50));
    for (auto const& c : cases) {
        NSRect const got = objc::msg<NSRect>(w.window, "constrainFrameRect:toScreen:", c.frame,
                                             objc::msg<id>(w.window, "screen"));
        EXPECT_TRUE(NSEqualRects(got, c.constrained))
            << c.frame.origin.x << "," << c.frame.origin.y << " " << c.frame.size.width << "x" << c.frame.size.height
            << " became " << got.origin.x << "," << got.origin.y << " " << got.size.width << "x" << got.size.height;
    }
    appkit::screenFrame(screen);
    appkit::screenVisibleFrame(visible);
}

// The scale a desktop asks for: GDK_SCALE when it is a whole number, else
// the resolution among the desktop's resources; 2x from 168 dots per inch.
TEST(DisplayScale, FollowsGdkScaleOrTheDesktopsResolution) {
    struct Case {
        char const* resources;
        char const* gdkScale; // null: not set
        int scale;
    } const cases[] = {
        {"", nullptr, 1},
        {"Xft.dpi:\t96\n", nullptr, 1},
        {"Xft.dpi:\t192\n", nullptr, 2},
        {"Xft.antialias:\t1\nXft.dpi:\t168\nXft.hinting:\t1\n", nullptr, 2},
        {"Xft.dpi:\t167.5\n", nullptr, 1},
        {"Xft.dpi: 144", nullptr, 1},
        {"Xft.dpi:\tlarge\n", nullptr, 1},
        {"Xft.dpi:\t-192\n", nullptr, 1},
        {"Xft.dpi:\t192x\n", nullptr, 1},
        {"*dpi:\t192\nXcursor.size:\t48\n", nullptr, 1},
        {"", "2", 2},
        {"", "3", 2}, // no pictures are made for more
        {"Xft.dpi:\t192\n", "1", 1},
        {"Xft.dpi:\t96\n", "2", 2},
        {"Xft.dpi:\t192\n", "", 2},
        {"", "1.5", 1},
        {"Xft.dpi:\t192\n", "two", 2},
        {"", "0", 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string("resources \"") + c.resources + "\", GDK_SCALE " + (c.gdkScale ? c.gdkScale : "unset"));
        EXPECT_EQ(appkit::x11::displayScale(c.resources, c.gdkScale), c.scale);
    }
}

// At a backing scale of 2 a window's surface has two pixels for each point,
// and its views draw in points.
TEST_F(AppKitTest, AtScaleTwoTheSurfaceHasTwoPixelsAPoint) {
    appkit::screenScale(2);
    {
        Window w(NSMakeRect(0, 0, 40, 30));
        addView(w.content(), NSMakeRect(0, 0, 40, 30), recordingViewClass());
        CGImageRef image = appkit::copyWindowImage(w.window);
        ASSERT_EQ(CGImageGetWidth(image), 80u);
        ASSERT_EQ(CGImageGetHeight(image), 60u);
        EXPECT_EQ(pixel(image, 18, 18), 0xffff0000u); // the view's 10-point square, top left
        EXPECT_EQ(pixel(image, 22, 22), 0x00000000u);
        CGImageRelease(image);
    }
    appkit::screenScale(1);
}

} // namespace

// A key types the character of its keysym whatever the keyboard layout:
// the letters of Latin-1 as much as those of Polish, Czech, Russian,
// Greek, Hebrew or Arabic layouts, and signs such as the euro; the
// function keys stay in the range kept for them.
TEST(X11Keys, EveryLayoutsLettersTypeTheirCharacters) {
    if (appkit::x11::keyCharacter(0x61) == 0) GTEST_SKIP() << "built without X support";
    struct Case {
        unsigned long keysym;
        char16_t character;
    } const cases[] = {
        {0x0061, u'a'},   {0x00e9, u'\u00e9'}, {0x01b1, u'\u0105'}, {0x01f8, u'\u0159'}, {0x01b9, u'\u0161'},
        {0x06c1, u'\u0430'}, {0x06e1, u'\u0410'}, {0x06a3, u'\u0451'}, {0x07e1, u'\u03b1'}, {0x0ce0, u'\u05d0'},
        {0x05c7, u'\u0627'}, {0x04b1, u'\u30a2'}, {0x0dbd, u'\u0e1d'}, {0x20ac, u'\u20ac'}, {0x13bd, u'\u0153'},
        {0x0aa9, u'\u2014'}, {0x1000430, u'\u0430'},
        {0xff0d, u'\r'},  {0xff52, char16_t(NSUpArrowFunctionKey)}, {0xffbe, char16_t(NSF1FunctionKey)},
        {0xffb5, u'5'},
    };
    for (Case const& c : cases)
        EXPECT_EQ(int(appkit::x11::keyCharacter(c.keysym)), int(c.character)) << std::hex << c.keysym;
    // Dead keys and modifiers type nothing by themselves.
    for (unsigned long keysym : {0xfe51ul, 0xffe1ul, 0xfe03ul, 0ul}) EXPECT_EQ(appkit::x11::keyCharacter(keysym), 0) << keysym;
}
