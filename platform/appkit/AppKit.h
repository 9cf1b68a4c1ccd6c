#pragma once
// The window system stand-in: AppKit's classes as classes of our object
// runtime (platform/objc), reached by message send (objc::msg) under the
// platform's selectors, so run-time subclasses (a view of the toolkit)
// override them as on the platform. Headless by default: a window draws into
// an offscreen bitmap, and events come from the test driver (driver.h) or,
// when asked for, from an X11 display (x11.h).
//
// Coordinates are the platform's: screen and window coordinates have their
// origin at the bottom left and y growing upwards; a flipped view has its
// origin at its top left. The one screen is 1920 x 1080 points at scale 1
// until an X display or a test gives it another size or scale (application.h).
//
// Selectors and their C++ signatures (receiver and selector omitted):
//   NSResponder  nextResponder -> id; setNextResponder:(id); the input
//                methods below (mouseDown: ... keyUp:, scrollWheel:) pass the
//                event to the next responder; acceptsFirstResponder -> BOOL,
//                becomeFirstResponder / resignFirstResponder -> BOOL;
//                interpretKeyEvents:(CFArrayRef of NSEvent) sends
//                insertText:(id string) with each event's characters.
//   NSView       initWithFrame:(NSRect) -> id; frame, bounds -> NSRect;
//                setFrame:(NSRect); setFrameSize:(NSSize); setFrameOrigin:(NSPoint);
//                postsFrameChangedNotifications -> BOOL (YES at first: a change of
//                frame posts NSViewFrameDidChangeNotification with the view);
//                setPostsFrameChangedNotifications:(BOOL);
//                superview, window -> id; subviews -> CFArrayRef (borrowed);
//                addSubview:(id); removeFromSuperview; isFlipped, isOpaque -> BOOL;
//                setNeedsDisplay:(BOOL); setNeedsDisplayInRect:(NSRect);
//                needsDisplay -> BOOL; display; displayIfNeeded; drawRect:(NSRect);
//                getRectsBeingDrawn:count:(const NSRect**, NSInteger*);
//                convertPoint:fromView: / convertPoint:toView:(NSPoint, id) -> NSPoint;
//                convertRect:fromView: / convertRect:toView:(NSRect, id) -> NSRect;
//                hitTest:(NSPoint in the superview) -> id; isDescendantOf:(id) -> BOOL;
//                viewDidMoveToWindow; updateTrackingAreas; addTrackingArea:(id);
//                removeTrackingArea:(id); trackingAreas -> CFArrayRef (borrowed);
//                registerForDraggedTypes:(CFArrayRef); unregisterDraggedTypes;
//                registeredDraggedTypes -> CFArrayRef (borrowed);
//                setFocusRingType:(NSInteger); autoresizingMask -> NSUInteger;
//                setAutoresizingMask:(NSUInteger); acceptsFirstMouse:(id) -> BOOL;
//                canBecomeKeyView -> BOOL; resetCursorRects;
//                addCursorRect:cursor:(NSRect, id); discardCursorRects
//   NSWindow     initWithContentRect:styleMask:backing:defer:(NSRect, NSUInteger,
//                NSUInteger, BOOL) -> id; contentView -> id; setContentView:(id);
//                makeFirstResponder:(id) -> BOOL; firstResponder -> id;
//                setReleasedWhenClosed:(BOOL); title -> id; setTitle:(id);
//                delegate -> id; setDelegate:(id); setAcceptsMouseMovedEvents:(BOOL);
//                setRestorable:(BOOL); addChildWindow:ordered:(id, NSInteger);
//                removeChildWindow:(id); parentWindow -> id; close; performClose:(id);
//                makeKeyAndOrderFront:(id); orderFront:(id); orderOut:(id);
//                makeKeyWindow; isVisible, isKeyWindow, canBecomeKeyWindow -> BOOL;
//                center; frame -> NSRect; setFrameOrigin:(NSPoint);
//                setFrameTopLeftPoint:(NSPoint); setFrame:display:(NSRect, BOOL);
//                setContentSize:(NSSize); frameRectForContentRect:(NSRect) -> NSRect;
//                contentRectForFrameRect:(NSRect) -> NSRect; styleMask -> NSUInteger;
//                constrainFrameRect:toScreen:(NSRect, id) -> NSRect (the frame
//                shrunk and moved to lie within the screen's visible frame);
//                screen -> id; mouseLocationOutsideOfEventStream -> NSPoint;
//                convertRectToScreen: / convertRectFromScreen:(NSRect) -> NSRect;
//                convertBaseToScreen: / convertScreenToBase:(NSPoint) -> NSPoint;
//                enableCursorRects; disableCursorRects; invalidateCursorRectsForView:(id);
//                setOpaque:(BOOL); setAlphaValue:(CGFloat); alphaValue -> CGFloat;
//                setBackgroundColor:(id); setHasShadow:(BOOL); setLevel:(NSInteger);
//                level -> NSInteger; windowNumber -> NSInteger; display;
//                displayIfNeeded; sendEvent:(id); isReleasedWhenClosed -> BOOL
//                Delegate: windowShouldClose:(id) -> BOOL, windowWillClose:(id).
//   NSApplication  +sharedApplication -> id (also NSApp); keyWindow, mainWindow,
//                modalWindow -> id; windows -> CFArrayRef (borrowed);
//                nextEventMatchingMask:untilDate:inMode:dequeue:(NSUInteger,
//                id date, CFStringRef mode, BOOL) -> id; postEvent:atStart:(id, BOOL);
//                sendEvent:(id); run; stop:(id); isRunning -> BOOL;
//                runModalForWindow:(id) -> NSInteger; stopModal;
//                stopModalWithCode:(NSInteger); abortModal;
//                beginModalSessionForWindow:(id) -> NSModalSession;
//                runModalSession:(NSModalSession) -> NSInteger;
//                endModalSession:(NSModalSession); updateWindows
//   NSEvent      see event.h (constructors for the driver, accessors, and the
//                class methods mouseLocation, pressedMouseButtons, modifierFlags)
//   NSTrackingArea initWithRect:options:owner:userInfo:(NSRect, NSUInteger, id, id)
//                -> id; rect -> NSRect; options -> NSUInteger; owner -> id
//   NSCursor     +arrowCursor ... (cursor.h); set; +currentCursor -> id; name -> id
//   NSScreen     +mainScreen, +screens; frame, visibleFrame -> NSRect;
//                backingScaleFactor -> CGFloat
//   NSGraphicsContext +currentContext -> id; +setCurrentContext:(id); graphicsPort
//                -> void*; CGContext -> CGContextRef; isFlipped -> BOOL
//   NSDate       +date, +distantFuture, +distantPast, +dateWithTimeIntervalSinceNow:
//                (double) -> id; earlierDate:, laterDate:(id) -> id;
//                timeIntervalSinceReferenceDate, timeIntervalSinceNow -> double
//   NSRunLoop    +currentRunLoop, +mainRunLoop -> id; getCFRunLoop -> CFRunLoopRef;
//                limitDateForMode:(CFStringRef) -> id; runMode:beforeDate:(CFStringRef,
//                id) -> BOOL
//   NSNotificationCenter +defaultCenter; addObserver:selector:name:object:(id, SEL,
//                CFStringRef, id); removeObserver:(id); removeObserver:name:object:
//                (id, CFStringRef, id); postNotificationName:object:(CFStringRef, id)
//   NSNotification name -> CFStringRef; object -> id
//   NSTextField  initWithFrame:(NSRect); setStringValue:(id); stringValue -> id;
//                setEditable: setSelectable: setBezeled: setBordered:
//                setDrawsBackground:(BOOL); setAlignment:(NSInteger); setFont:(id)
//   NSFont       +toolTipsFontOfSize:(CGFloat), +systemFontOfSize:(CGFloat) -> id;
//                +smallSystemFontSize -> CGFloat; pointSize -> CGFloat
//   NSColor      +colorWithCalibratedRed:green:blue:alpha:(CGFloat x4) -> id
// Strings are CF strings and arrays CF arrays, bridged as on the platform.
#include "platform/appkit/application.h"
#include "platform/appkit/appkittypes.h"
#include "platform/appkit/event.h"
