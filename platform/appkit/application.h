#pragma once
// The application object and the window list. NSApp is the shared
// application, made on first use of NSApplicationClass() or sharedApplication.
//
// Events wait in the application's queue; a run-loop source in the common
// modes wakes the loop when one is posted. Fetching an event
// (nextEventMatchingMask:untilDate:inMode:dequeue:) runs the current run
// loop in the given mode until a matching event is queued or the date
// passes. Before a run loop waits, the windows that need display are drawn.
//
// Modal sessions: beginModalSessionForWindow: shows the window and makes it
// key; runModalSession: handles the queued events of the modal window (and
// drops pointer and key events of other windows) in NSModalPanelRunLoopMode,
// one round without waiting, and answers NSModalResponseContinue until
// stopModal/stopModalWithCode:/abortModal ends the innermost session.
#include "platform/appkit/appkittypes.h"
#include "platform/coregraphics/CoreGraphics.h"

#include <vector>

extern "C" {
extern id NSApp;
}

namespace appkit {

id sharedApplication();
// The pointer and keyboard state an event carries becomes current, as when
// the application sends it: for loops that take events for themselves
// (a menu's tracking) and send them nowhere.
void takeInputState(id event);
// The windows on screen, frontmost first (ordered out windows excluded).
std::vector<id> orderedWindows();
// The window under a screen point, or nil.
id windowAtScreenPoint(NSPoint p);
id windowWithNumber(NSInteger number);
// Draws every visible window that needs display.
void displayWindows();
// The window's offscreen content, as an image of its content size (the
// caller releases it). Draws the window first if it needs display.
CGImageRef copyWindowImage(id window);
// The bitmap context a window draws into.
CGContextRef windowContext(id window);

// Something that shows windows on a real display: told of every window's
// changes and drawings; X11 is one.
class WindowServer {
public:
    virtual ~WindowServer() = default;
    virtual void windowOrdered(id window, bool visible) {}
    virtual void windowMoved(id window) {}
    // `rects`: the parts of the surface drawn anew, in window base
    // coordinates.
    virtual void windowDrawn(id window, std::vector<NSRect> const& rects) {}
    virtual void windowClosed(id window) {}
    virtual void cursorChanged(id cursor) {}
    virtual void titleChanged(id window) {}
    // The application's key window is now `window` (nil: none).
    virtual void keyWindowChanged(id window) {}
    // A modal session for `window` begins (or ends): the other windows
    // take no input meanwhile.
    virtual void modalChanged(id window, bool running) {}
};
void windowServer(WindowServer* server);
WindowServer* windowServer();

// The one screen (NSScreen's frame, visible frame and backing scale):
// 1920 x 1080 points at scale 1 until a display or a test says otherwise.
// Connecting to an X display gives it the display's size and work area.
NSRect screenFrame();
// Also makes the whole frame visible.
void screenFrame(NSRect frame);
// The part of the screen windows may use (NSScreen's visible frame): the
// desktop's panels and docks left out.
NSRect screenVisibleFrame();
void screenVisibleFrame(NSRect frame);
CGFloat screenScale();
void screenScale(CGFloat scale);

} // namespace appkit
