#pragma once
// The test driver: plays the user and the host's event loop. Positions are
// in a window's content area, measured from its top-left corner with y
// growing downwards (as the toolkit sees them); the driver turns them into
// the platform's window and screen coordinates, and posts the events to the
// application's queue with the pointer and modifier state of their moment,
// which NSEvent reports while each is dispatched. `run` then hands them out as the host's loop would,
// firing timers on the way; with a cf::VirtualClock installed it never
// sleeps.
#include "platform/appkit/event.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace appkit {

struct DriverDrag;

class Driver {
public:
    enum Button { Left = 0, Right = 1, Middle = 2, Fourth = 3, Fifth = 4 };

    // Pointer.
    void moveTo(id window, NSPoint p);
    void press(id window, NSPoint p, Button b = Left, NSUInteger modifiers = 0, NSInteger clicks = 1);
    void release(id window, NSPoint p, Button b = Left, NSUInteger modifiers = 0, NSInteger clicks = 1);
    void click(id window, NSPoint p, Button b = Left, NSUInteger modifiers = 0, NSInteger clicks = 1);
    // Moves with the button down: a dragged event.
    void dragTo(id window, NSPoint p, Button b = Left, NSUInteger modifiers = 0);
    void wheel(id window, NSPoint p, CGFloat dx, CGFloat dy, NSUInteger modifiers = 0);
    // The pointer leaves every window.
    void leave();

    // Keys: `characters` as typed and as without modifiers, the hardware
    // key code, and the modifier flags.
    void keyDown(id window, std::u16string characters, std::u16string ignoring, unsigned short keyCode = 0,
                 NSUInteger modifiers = 0, bool repeat = false);
    void keyUp(id window, std::u16string characters, std::u16string ignoring, unsigned short keyCode = 0,
               NSUInteger modifiers = 0);
    // A key down and up per character of the UTF-8 text.
    void type(id window, std::string const& utf8);

    // Drags. The window system runs a drag in a loop of its own: these calls
    // first hand out what is queued, then reach the destination views at
    // once. A drag another application began: its dragging pasteboard holds
    // one item of these (type, bytes) pairs; `operations` is the source's
    // mask (copy 1, link 2, move 16). Replaces a running drag.
    void beginDrag(std::vector<std::pair<std::string, std::string>> const& item, NSUInteger operations = 1 | 2 | 16);
    // The pointer of the running drag (begun here, or by a view of this
    // process) moves to a content point of the window: the view under it
    // that takes one of the pasteboard's types enters or is updated, one
    // left behind exits. The operation the view answered, 0 over none.
    NSUInteger dragOver(id window, NSPoint p);
    // The pointer of the drag leaves every window.
    void dragLeave();
    // Ends the drag where it is: the view under it performs the drop when it
    // answered an operation, else it exits. The operation of the drop, 0
    // for none.
    NSUInteger dragDrop();
    // The operation the source of the last drag begun here heard at the end.
    NSUInteger dragEndOperation() const;

    // Hands out the queued events and fires timers for `seconds` in the mode.
    void run(double seconds, CFStringRef mode = nullptr);
    // Runs until `done` holds or `limit` seconds have passed, asking it
    // after every event and every `every` seconds; returns `done()`.
    bool runUntil(std::function<bool()> const& done, double limit, CFStringRef mode = nullptr, double every = 0.01);
    // Hands out what is queued now, without waiting.
    void flush(CFStringRef mode = nullptr);

    // Window content point (top-left origin) to window base and screen.
    static NSPoint toWindow(id window, NSPoint p);
    static NSPoint toScreen(id window, NSPoint p);

private:
    // `run`, ended early once `done` holds after an event; says whether it did.
    bool runFor(double seconds, CFStringRef mode, std::function<bool()> const* done);
    void post(EventRecord r);
    // An event of the pointer at p in the window's own coordinates.
    static EventRecord pointerEvent(NSEventType type, id window, NSPoint p, NSUInteger modifiers);
    void pointerTo(id window, NSPoint p, EventRecord const& r);
    void pointerAt(NSPoint screen);
    id over_ = nullptr; // the window the pointer is in; not retained
    InputState state_;  // as of the last event posted
    std::shared_ptr<DriverDrag> drag_;
};

} // namespace appkit
