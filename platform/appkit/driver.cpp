// The test driver's events and event loop.
#include "platform/appkit/driver.h"
#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/dragdestination.h"
#include "platform/appkit/window_impl.h"

#include <stdexcept>

namespace appkit {

// The views the drags of this driver reached, and the source of the one it
// began. A session may still point at a destination: it lives until the
// session ended.
struct DriverDrag {
    // Kept after the drag has ended, since dragEndOperation reads the final operation from its
    // state.
    Strong source;
    DraggingDestinations destinations;
    ~DriverDrag() {
        // Cancelling here keeps the session from pointing at destinations about to be freed. The
        // members are destroyed after this body, so the destinations can still hear the cancel.
        // With no destinations nothing is cancelled: the running session may then belong to
        // another drag, which is why beginDrag and dragDrop clear the list.
        if (auto* running = dragging::DraggingSession::current(); running && !destinations.empty()) running->cancel();
    }
};

namespace {

// The source of a drag from another application: it offers a mask and
// hears the end.
struct DriverDragSourceState {
    // The mask is written by beginDrag and handed to the session when it asks. The field after it
    // stays 0 until the session reports its end.
    NSUInteger mask = 0;
    NSUInteger ended = 0;
};
StateSlot<DriverDragSourceState> driverDragSourceState;

Class driverDragSourceClass() {
    static Class const cls = [] {
        Class c = objc_allocateClassPair(NSObjectClass(), "QXDriverDragSource", 0);
        driverDragSourceState.add(c, "_qxDriverDragSource");
        class_addProtocol(c, NSDraggingSourceProtocol());
        addMethod(c, "draggingSession:sourceOperationMaskForDraggingContext:",
                  +[](id self, SEL, id, NSInteger) -> NSUInteger { return driverDragSourceState(self).mask; });
        addMethod(c, "draggingSession:endedAtPoint:operation:",
                  +[](id self, SEL, id, CGPoint, NSUInteger op) { driverDragSourceState(self).ended = op; });
        addMethod(c, "dealloc", +[](id self, SEL) {
            driverDragSourceState.destroy(self);
            objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
        });
        objc_registerClassPair(c);
        driverDragSourceState.resolve(c, "_qxDriverDragSource");
        return c;
    }();
    return cls;
}

// Reports a drag call made with no drag running as an exception, so dragOver, dragLeave and
// dragDrop can use the session without a check.
dragging::DraggingSession& driverRunningDrag() {
    auto* s = dragging::DraggingSession::current();
    if (!s) throw std::logic_error("No drag is running");
    return *s;
}

// Buttons beyond left and right share one event type; press, release and dragTo put the exact one
// in buttonNumber.
NSEventType downType(Driver::Button b) {
    return b == Driver::Left ? NSEventTypeLeftMouseDown : b == Driver::Right ? NSEventTypeRightMouseDown : NSEventTypeOtherMouseDown;
}
NSEventType upType(Driver::Button b) {
    return b == Driver::Left ? NSEventTypeLeftMouseUp : b == Driver::Right ? NSEventTypeRightMouseUp : NSEventTypeOtherMouseUp;
}
NSEventType dragType(Driver::Button b) {
    return b == Driver::Left ? NSEventTypeLeftMouseDragged
                             : b == Driver::Right ? NSEventTypeRightMouseDragged : NSEventTypeOtherMouseDragged;
}

// Expects well-formed UTF-8, as continuation bytes are not checked. The bytes C3 A9 give 3 << 6 |
// 0x29 = 0xE9, one unit. A sequence cut off by the end of the string is built from the bytes there
// are.
std::u16string utf16(std::string const& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        int n = 1;
        // The tests run from the highest lead byte down, because a byte such as 0xF0 would also
        // pass the lower ones.
        if (c >= 0xF0) cp = c & 0x07, n = 4;
        else if (c >= 0xE0) cp = c & 0x0F, n = 3;
        else if (c >= 0xC0) cp = c & 0x1F, n = 2;
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += std::size_t(n);
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need a surrogate pair. For 0x1F600 the rest is 0xF600,
            // whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// Whether the window is still on screen; the driver holds none of those
// it sends to, and one closed may be gone.
bool shown(id window) {
    // Just compares the pointer with the windows on screen and never sends it a message, so it can
    // be asked about a window already freed.
    std::vector<id> const windows = orderedWindows();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

} // namespace

// Callers count y downwards from the top of the content, window base coordinates count it upwards
// from the bottom. In a content area 300 high, y = 20 becomes 280.
NSPoint Driver::toWindow(id window, NSPoint p) {
    const NSRect c = contentRectOf(window);
    return NSMakePoint(p.x, c.size.height - p.y);
}

EventRecord Driver::pointerEvent(NSEventType type, id window, NSPoint p, NSUInteger modifiers) {
    EventRecord r;
    r.type = type;
    r.window = window;
    r.location = toWindow(window, p);
    r.modifierFlags = modifiers;
    return r;
}

NSPoint Driver::toScreen(id window, NSPoint p) {
    const NSRect c = contentRectOf(window);
    const NSPoint w = toWindow(window, p);
    // With the content at (100, 200) and 300 high, the point (10, 20) is (10, 280) in the window
    // and (110, 480) on screen.
    return NSMakePoint(c.origin.x + w.x, c.origin.y + w.y);
}

// Stamps the record with the driver's state as it is now, so callers update the position and
// buttons before posting. The event is added at the end of the queue; windows see it once run or
// flush fetches it.
void Driver::post(EventRecord r) {
    sharedApplication();
    r.timestamp = CFAbsoluteTimeGetCurrent();
    r.carriesState = true;
    r.screenLocation = state_.mouseLocation;
    r.pressedMouseButtons = state_.pressedMouseButtons;
    // Moves and exits leave the held modifiers alone. The exit made by leave never has its flags
    // filled in, and taking them over would lose what an earlier key or press had set.
    if (r.type != NSEventTypeMouseMoved && r.type != NSEventTypeMouseExited) state_.modifierFlags = r.modifierFlags;
    id e = makeEvent(r);
    objc::msg<void>(NSApp, "postEvent:atStart:", e, BOOL(NO));
    objc_release(e);
}

void Driver::pointerTo(id window, NSPoint p, EventRecord const& r) {
    // Set before the exit below is posted, because post copies this position into the event.
    state_.mouseLocation = toScreen(window, p);
    // The window the pointer was in may have gone since (a pop-up that
    // closed): it hears no exit then.
    if (over_ && over_ != window && !shown(over_)) over_ = nullptr;
    // The old window's exit is queued ahead of the event the caller posts next, so the windows
    // hear them in that order.
    if (over_ && over_ != window) {
        EventRecord exit = r;
        exit.type = NSEventTypeMouseExited;
        exit.window = over_;
        post(exit);
    }
    over_ = window;
}

void Driver::moveTo(id window, NSPoint p) {
    EventRecord r = pointerEvent(NSEventTypeMouseMoved, window, p, state_.modifierFlags);
    pointerTo(window, p, r);
    post(r);
}

void Driver::press(id window, NSPoint p, Button b, NSUInteger modifiers, NSInteger clicks) {
    EventRecord r = pointerEvent(downType(b), window, p, modifiers);
    r.clickCount = clicks;
    r.buttonNumber = b;
    pointerTo(window, p, r);
    state_.modifierFlags = modifiers;
    // Placed after pointerTo, so an exit sent on the way still shows the buttons from before the
    // press, and before post, so the press shows its own button as down. Button number 1 sets bit
    // 1: a mask of 1 becomes 3.
    state_.pressedMouseButtons |= NSUInteger(1) << b;
    post(r);
}

void Driver::release(id window, NSPoint p, Button b, NSUInteger modifiers, NSInteger clicks) {
    EventRecord r = pointerEvent(upType(b), window, p, modifiers);
    r.clickCount = clicks;
    r.buttonNumber = b;
    pointerTo(window, p, r);
    state_.modifierFlags = modifiers;
    // Cleared before post, so the release event no longer lists its button: with buttons 0 and 1
    // down, releasing number 1 takes the mask from 3 to 1.
    state_.pressedMouseButtons &= ~(NSUInteger(1) << b);
    post(r);
}

// Queues one press and one release with the same click count. The earlier clicks of a double click
// are not added; the caller sends them.
void Driver::click(id window, NSPoint p, Button b, NSUInteger modifiers, NSInteger clicks) {
    press(window, p, b, modifiers, clicks);
    release(window, p, b, modifiers, clicks);
}

// Leaves the pressed buttons as they are, so the event reports the button as held if a press came
// before.
void Driver::dragTo(id window, NSPoint p, Button b, NSUInteger modifiers) {
    EventRecord r = pointerEvent(dragType(b), window, p, modifiers);
    r.buttonNumber = b;
    pointerTo(window, p, r);
    post(r);
}

void Driver::wheel(id window, NSPoint p, CGFloat dx, CGFloat dy, NSUInteger modifiers) {
    EventRecord r = pointerEvent(NSEventTypeScrollWheel, window, p, modifiers);
    r.deltaX = dx;
    r.deltaY = dy;
    pointerTo(window, p, r);
    post(r);
}

void Driver::leave() {
    if (!over_) return;
    EventRecord r;
    r.type = NSEventTypeMouseExited;
    r.window = over_;
    // The window is forgotten and the position moved far off before posting, so the event carries
    // the outside position and a second call does nothing.
    over_ = nullptr;
    state_.mouseLocation = NSMakePoint(-10000, -10000);
    post(r);
}

// Pointer position and window under the pointer stay as they were; the event carries the last
// known position.
void Driver::keyDown(id window, std::u16string characters, std::u16string ignoring, unsigned short keyCode,
                     NSUInteger modifiers, bool repeat) {
    EventRecord r;
    r.type = NSEventTypeKeyDown;
    r.window = window;
    r.characters = std::move(characters);
    r.charactersIgnoringModifiers = std::move(ignoring);
    r.keyCode = keyCode;
    r.modifierFlags = modifiers;
    r.isARepeat = repeat;
    state_.modifierFlags = modifiers;
    post(r);
}

void Driver::keyUp(id window, std::u16string characters, std::u16string ignoring, unsigned short keyCode,
                   NSUInteger modifiers) {
    EventRecord r;
    r.type = NSEventTypeKeyUp;
    r.window = window;
    r.characters = std::move(characters);
    r.charactersIgnoringModifiers = std::move(ignoring);
    r.keyCode = keyCode;
    r.modifierFlags = modifiers;
    state_.modifierFlags = modifiers;
    post(r);
}

void Driver::type(id window, std::string const& utf8) {
    const std::u16string text = utf16(utf8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::u16string one(1, text[i]);
        // A surrogate pair goes out as a single key stroke. A text of "a" and U+1F600 has three
        // units but gives two strokes, that is four events.
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) one += text[++i];
        keyDown(window, one, one);
        keyUp(window, one, one);
    }
}

// Writes the shared input state directly as well, because no event is posted here that could bring
// the new position along.
void Driver::pointerAt(NSPoint screen) {
    state_.mouseLocation = screen;
    inputState().mouseLocation = screen;
}

void Driver::beginDrag(std::vector<std::pair<std::string, std::string>> const& item, NSUInteger operations) {
    // Events already queued are handled before the new drag starts, so they cannot arrive in the
    // middle of it.
    flush();
    objc::AutoreleasePool pool;
    id pbItem = objc::msg<id>(class_createInstance(NSPasteboardItemClass(), 0), "init");
    for (auto const& [type, bytes] : item) {
        CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
        objc::msg<BOOL>(pbItem, "setData:forType:", CFBridgingId(data), string(type.c_str()));
        CFRelease(data);
    }
    id dragItem = objc::msg<id>(class_createInstance(NSDraggingItemClass(), 0), "initWithPasteboardWriter:", pbItem);
    objc_release(pbItem);
    const void* one[] = {dragItem};
    CFArrayRef items = CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
    objc_release(dragItem);
    id source = class_createInstance(driverDragSourceClass(), 0);
    driverDragSourceState(source).mask = operations;
    // Holds the earlier drag past the assignment below. Otherwise its last reference could go
    // there, freeing destinations the old session still points at before that session has ended.
    auto previous = drag_;
    drag_ = std::make_shared<DriverDrag>();
    drag_->source.reset(source);
    // The drag record keeps its own reference from reset, so the creation reference can go.
    objc_release(source);
    // The running drag (whose destinations `previous` holds) ends first.
    dragging::DraggingSession::begin(nullptr, CFBridgingId(items), dragging::MouseEvent{NSEventTypeLeftMouseDragged, {0, 0}},
                                     source);
    CFRelease(items);
    // Emptied before the local reference goes away: if it is the last one, the destructor would
    // find destinations left, take the session just begun for its own and cancel it.
    if (previous) previous->destinations.clear();
}

NSUInteger Driver::dragOver(id window, NSPoint p) {
    flush();
    auto& session = driverRunningDrag();
    // A drag begun by a view rather than by beginDrag has no record yet. The one made here holds
    // destinations and no source, so dragEndOperation gives 0 for it.
    if (!drag_) drag_ = std::make_shared<DriverDrag>();
    // Moved before the session, so a view that asks for the pointer while handling the drag gets
    // the new position.
    pointerAt(toScreen(window, p));
    const NSPoint at = toWindow(window, p);
    id view = dragDestinationView(window, at, session.pasteboard());
    ViewDraggingDestination* d = view ? drag_->destinations.destinationFor(view) : nullptr;
    // With no willing view under the point the session is still moved, to no destination.
    session.moveTo(d, at);
    return d ? d->lastOperation() : NSUInteger(NSDragOperationNone);
}

void Driver::dragLeave() {
    flush();
    auto& session = driverRunningDrag();
    pointerAt(NSMakePoint(-10000, -10000));
    // The session keeps running without a destination. The list is not cleared, so coming back to
    // a view with dragOver finds the same destination.
    session.moveTo(nullptr, NSMakePoint(-10000, -10000));
}

NSUInteger Driver::dragDrop() {
    flush();
    // The drop's handler may begin another drag (one that comes in while it
    // asks a question): that one keeps the places it reached.
    const auto dropped = drag_;
    const NSUInteger op = driverRunningDrag().drop();
    // The local copy kept the destinations alive through the drop. If drag_ still is that drag
    // they are finished with, and clearing them keeps the destructor from cancelling a later
    // session.
    if (dropped && drag_ == dropped) dropped->destinations.clear();
    return op;
}

NSUInteger Driver::dragEndOperation() const {
    // The result is 0 without a drag from beginDrag, while it still runs, and after an end with no
    // operation, so the value alone does not tell these apart.
    return drag_ && drag_->source ? driverDragSourceState(drag_->source.get()).ended : 0;
}

void Driver::run(double seconds, CFStringRef mode) { runFor(seconds, mode, nullptr); }

// Hands events to the application until the time is up or done agrees; true means that done ended
// the wait.
bool Driver::runFor(double seconds, CFStringRef mode, std::function<bool()> const* done) {
    sharedApplication();
    if (!mode) mode = kCFRunLoopDefaultMode;
    objc::AutoreleasePool pool;
    const double until = CFAbsoluteTimeGetCurrent() + seconds;
    bool over = false;
    for (;;) {
        // A pool for one round frees what the event left behind at once, instead of piling it up
        // until the whole wait is over.
        objc::AutoreleasePool round;
        id date = objc::msg<id>(NSDateClass(), "dateWithTimeIntervalSinceReferenceDate:", until);
        // The deadline is looked at when no event came back. With 0 seconds the loop therefore
        // still delivers what is queued, including events posted by handlers on the way, and stops
        // at the first empty answer.
        id e = objc::msg<id>(NSApp, "nextEventMatchingMask:untilDate:inMode:dequeue:", NSEventMaskAny, date, mode, BOOL(YES));
        if (e) objc::msg<void>(NSApp, "sendEvent:", e);
        else if (CFAbsoluteTimeGetCurrent() >= until) break;
        // An event may be what ends the wait (a closed window, a posted
        // wake): the caller hears of it now rather than at its next look.
        if (e && done && (over = (*done)())) break;
    }
    // Windows are brought up to date on both ways out of the loop, so the caller can look at what
    // was drawn.
    displayWindows();
    return over;
}

bool Driver::runUntil(std::function<bool()> const& done, double limit, CFStringRef mode, double every) {
    const double until = CFAbsoluteTimeGetCurrent() + limit;
    // Asked before any event is handled, so a condition already met returns at once.
    while (!done()) {
        const double left = until - CFAbsoluteTimeGetCurrent();
        if (left <= 0) break;
        // Waits in slices because runFor asks done just after events; a condition met without one
        // is noticed here between slices. With a limit of 1 and slices of 0.3, the last wait is
        // about 0.1. A true result is returned without asking again.
        if (runFor(std::min(left, every), mode, &done)) return true;
    }
    // One last look, for a condition that came true during the final slice.
    return done();
}

void Driver::flush(CFStringRef mode) { run(0, mode); }

} // namespace appkit
