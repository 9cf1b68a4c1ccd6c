#pragma once
// Drags begun in our windows on an X display. The window system's drag
// session (platform/pasteboard/dragging.h) starts while a view handles a
// press-and-move; on X nothing would move it on, so the adaptor carries it:
// it grabs the pointer and the keyboard, shows the drag image in a small
// window of its own that follows the pointer, and turns the pointer's
// motion into the session's moves over the views of any of our windows
// (their drop highlight follows), the release into the drop, Escape into a
// cancel. Outside our windows the drag is offered to other X clients as
// the source of the XDND protocol: the drag pasteboard's types as X targets
// (files as "text/uri-list" and as text), its data answered on request (in
// pieces when it is larger than a request), and bounded
// waits for the receiver's status and finish, so a silent receiver cannot
// keep the session open. A session always ends: also when the window it
// started from, or the one it is over, closes.
//
// Only x11.cpp and x11drag.cpp include this header; Xlib's types are
// declared here without its macros.
#include "platform/appkit/appkittypes.h"

#include <memory>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace appkit::x11 {

// What a drag needs of the window server that shows our windows.
class DragWindows {
public:
    virtual ~DragWindows() = default;
    // Our window shown by an X window; nil for another client's.
    virtual id windowOfX(unsigned long xid) const = 0;
    // The X window that shows one of our windows; 0 when none.
    virtual unsigned long xidOf(id window) const = 0;
    // A point of the X screen (root, y down) in the window's base
    // coordinates (y up).
    virtual NSPoint baseOf(id window, int rootX, int rootY) const = 0;
    // A point of the X screen on the platform's screen (y up, points).
    virtual NSPoint screenPoint(int rootX, int rootY) const = 0;
};

// The platform's modifier flags of an X key or button state.
NSUInteger modifiersOf(unsigned state);

// Only the latest position of a burst of pointer motion matters: `e`, a
// motion event, becomes the last of the motions of its window queued
// right behind it. Never one past a press, a release or a key, which
// would then come before the motion that led to them.
void latestMotion(Display* display, XEvent& e);

class Dragger {
public:
    Dragger(Display* display, DragWindows& windows);
    ~Dragger(); // a running session is cancelled
    Dragger(Dragger const&) = delete;
    Dragger& operator=(Dragger const&) = delete;

    // Takes the display's events that belong to the running drag (pointer
    // motion, keys, the replies of an XDND receiver, requests for the drag's
    // data, the drag image's window); true when the event was the drag's.
    // The release of the button ends the drag and is then handed on (false),
    // so the window sees the button go up.
    bool handle(XEvent& e);
    // One of our windows goes: a drag begun in it, or over it, ends.
    void windowClosed(id window);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace appkit::x11
