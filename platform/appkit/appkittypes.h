/*
 * Gives the AppKit sources and their callers one vocabulary for the arguments and results of
 * messages. The geometry types are Core Graphics' own under second names, so values pass between
 * drawing and window code without conversion. Messages to a class go to the object its accessor
 * function returns, as with NSDateClass() in the event loop. The constants are plain integers,
 * because they travel through message signatures as NSInteger or NSUInteger.
 */
#pragma once
// AppKit's value types, constants and class objects.
#include "platform/coregraphics/CGGeometry.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/objc/objc.h"

#include <cstdint>
#include <limits>

typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;

inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return NSPoint{x, y}; }
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return NSSize{w, h}; }
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return NSRect{{x, y}, {w, h}}; }
inline constexpr NSRect NSZeroRect{{0, 0}, {0, 0}};
// Moves the origin and keeps the size: {10, 20, 30, 40} by 5 and -5 becomes {15, 15, 30, 40}.
inline NSRect NSOffsetRect(NSRect r, CGFloat dx, CGFloat dy) {
    return NSRect{{r.origin.x + dx, r.origin.y + dy}, r.size};
}
bool NSPointInRect(NSPoint p, NSRect r); // half-open on the far edges
NSRect NSIntersectionRect(NSRect a, NSRect b);
NSRect NSUnionRect(NSRect a, NSRect b);
bool NSIsEmptyRect(NSRect r);
bool NSEqualRects(NSRect a, NSRect b);

// Bits to combine: titled, closable and resizable make 1 + 2 + 8 = 11. Borderless is the absence
// of bits, so it can't be tested with a mask.
enum : NSUInteger {
    NSWindowStyleMaskBorderless = 0,
    NSWindowStyleMaskTitled = 1u << 0,
    NSWindowStyleMaskClosable = 1u << 1,
    NSWindowStyleMaskMiniaturizable = 1u << 2,
    NSWindowStyleMaskResizable = 1u << 3,
};
enum : NSUInteger { NSBackingStoreBuffered = 2 };
enum : NSInteger { NSWindowAbove = 1, NSWindowBelow = -1, NSWindowOut = 0 };
// The height of a title bar: a titled window's frame is this much taller
// than its content.
inline constexpr CGFloat kQXTitleBarHeight = 22;

enum : NSInteger { NSFocusRingTypeDefault = 0, NSFocusRingTypeNone = 1, NSFocusRingTypeExterior = 2 };
enum : NSUInteger {
    NSViewNotSizable = 0,
    NSViewMinXMargin = 1,
    NSViewWidthSizable = 2,
    NSViewMaxXMargin = 4,
    NSViewMinYMargin = 8,
    NSViewHeightSizable = 16,
    NSViewMaxYMargin = 32,
};

typedef NSInteger NSModalResponse;
// A session's response stays at Continue until it is stopped, so a stop code must differ from
// -1002 or the session keeps running.
enum : NSModalResponse {
    NSModalResponseStop = -1000,
    NSModalResponseAbort = -1001,
    NSModalResponseContinue = -1002,
    NSModalResponseOK = 1,
    NSModalResponseCancel = 0,
};
// The token of a modal session.
typedef void* NSModalSession;

// Option bits to combine: entered and exited, moved, and always active make 0x83.
enum : NSUInteger {
    NSTrackingMouseEnteredAndExited = 0x01,
    NSTrackingMouseMoved = 0x02,
    NSTrackingCursorUpdate = 0x04,
    NSTrackingActiveWhenFirstResponder = 0x10,
    NSTrackingActiveInKeyWindow = 0x20,
    NSTrackingActiveInActiveApp = 0x40,
    NSTrackingActiveAlways = 0x80,
    NSTrackingAssumeInside = 0x100,
    NSTrackingInVisibleRect = 0x200,
    NSTrackingEnabledDuringMouseDrag = 0x400,
};

enum : NSInteger { NSTextAlignmentLeft = 0, NSTextAlignmentRight = 1, NSTextAlignmentCenter = 2 };

// Window levels.
enum : NSInteger {
    // Only the order of these numbers matters to the window list: a higher level stays in front of
    // a lower one, and a modal session lets input through to windows above its own window's level.
    NSNormalWindowLevel = 0,
    NSFloatingWindowLevel = 3,
    NSModalPanelWindowLevel = 8,
    NSPopUpMenuWindowLevel = 101,
};

// Class objects, registered when the library loads.
Class NSResponderClass();
Class NSViewClass();
Class NSWindowClass();
Class NSApplicationClass();
Class NSEventClass();
Class NSTrackingAreaClass();
Class NSCursorClass();
Class NSScreenClass();
Class NSGraphicsContextClass();
Class NSDateClass();
Class NSRunLoopClass();
Class NSNotificationClass();
Class NSNotificationCenterClass();
Class NSTextFieldClass();
Class NSFontClass();
Class NSColorClass();

// Notification names and run-loop modes.
extern "C" {
extern const CFStringRef NSWindowDidBecomeKeyNotification;
extern const CFStringRef NSWindowDidResignKeyNotification;
extern const CFStringRef NSWindowWillCloseNotification;
extern const CFStringRef NSViewFrameDidChangeNotification;
extern const CFStringRef NSDefaultRunLoopMode;
extern const CFStringRef NSRunLoopCommonModes;
// This mode and the event tracking mode are made common modes by application.cpp, so that posted
// events wake loops running in them.
extern const CFStringRef NSModalPanelRunLoopMode;
extern const CFStringRef NSEventTrackingRunLoopMode;
}
