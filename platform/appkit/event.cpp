// NSEvent, NSTrackingArea, and the window's dispatch of events: presses
// to the view under the pointer, drags and releases to the view that took
// the press, keys to the first responder, the pointer to tracking areas.
#include "platform/appkit/event.h"
#include "platform/appkit/view_impl.h"
#include "platform/appkit/window_impl.h"

#include <algorithm>
#include <map>

namespace appkit {
namespace {

// Builds the event and tracking-area classes at run time and routes each event of a window to its
// receiver. An event object carries a copy of an EventRecord, which the accessors and the dispatch
// code both read. windowSendEvent picks the receiver by type; a press records its view in a map
// shared with the drags and the release that follow. Moves, drags and exits go on to
// windowTrackPointer, which compares the areas under the pointer with the window's `inside` list
// and derives entered and exited events from the difference.
StateSlot<EventRecord> eventState;

// Each call makes a new autoreleased string, so a caller that keeps it must retain it. The length
// is in UTF-16 units: a character outside the basic plane counts as two.
id charactersOf(std::u16string const& s) {
    CFStringRef cf = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(s.data()), CFIndex(s.size()));
    return objc_autorelease(CFBridgingId(cf));
}

// The slot is added before the class is registered and resolved after it; accessors may run only
// once both are done.
Class makeEventClass() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSEvent", 0);
    eventState.add(cls, "_qxNSEvent");
    addMethod(cls, "type", +[](id self, SEL) -> NSUInteger { return eventState(self).type; });
    addMethod(cls, "locationInWindow", +[](id self, SEL) -> NSPoint { return eventState(self).location; });
    addMethod(cls, "modifierFlags", +[](id self, SEL) -> NSUInteger { return eventState(self).modifierFlags; });
    addMethod(cls, "timestamp", +[](id self, SEL) -> double { return eventState(self).timestamp; });
    addMethod(cls, "window", +[](id self, SEL) -> id { return eventState(self).window; });
    addMethod(cls, "windowNumber", +[](id self, SEL) -> NSInteger {
        id w = eventState(self).window;
        // An event without a window reports number 0.
        return w ? objc::msg<NSInteger>(w, "windowNumber") : 0;
    });
    addMethod(cls, "clickCount", +[](id self, SEL) -> NSInteger { return eventState(self).clickCount; });
    addMethod(cls, "buttonNumber", +[](id self, SEL) -> NSInteger { return eventState(self).buttonNumber; });
    addMethod(cls, "deltaX", +[](id self, SEL) -> CGFloat { return eventState(self).deltaX; });
    addMethod(cls, "deltaY", +[](id self, SEL) -> CGFloat { return eventState(self).deltaY; });
    addMethod(cls, "characters", +[](id self, SEL) -> id { return charactersOf(eventState(self).characters); });
    addMethod(cls, "charactersIgnoringModifiers",
              +[](id self, SEL) -> id { return charactersOf(eventState(self).charactersIgnoringModifiers); });
    addMethod(cls, "keyCode", +[](id self, SEL) -> unsigned short { return eventState(self).keyCode; });
    addMethod(cls, "isARepeat", +[](id self, SEL) -> BOOL { return eventState(self).isARepeat; });
    addMethod(cls, "data1", +[](id self, SEL) -> NSInteger { return eventState(self).data1; });
    // The class methods answer from the shared input state, not from an event. The instance method
    // `modifierFlags` above reads the event's own record, so the two can differ.
    addClassMethod(cls, "mouseLocation", +[](id, SEL) -> NSPoint { return inputState().mouseLocation; });
    addClassMethod(cls, "pressedMouseButtons", +[](id, SEL) -> NSUInteger { return inputState().pressedMouseButtons; });
    addClassMethod(cls, "modifierFlags", +[](id, SEL) -> NSUInteger { return inputState().modifierFlags; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        // The record must go first: the superclass's dealloc frees the memory it lives in.
        eventState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    eventState.resolve(cls, "_qxNSEvent");
    return cls;
}

struct TrackingState {
    NSRect rect{{0, 0}, {0, 0}};
    NSUInteger options = 0;
    id owner = nullptr; // not retained, as on the platform
    Strong userInfo;
};
StateSlot<TrackingState> trackingState;

Class makeTrackingArea() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSTrackingArea", 0);
    trackingState.add(cls, "_qxNSTrackingArea");
    addMethod(cls, "initWithRect:options:owner:userInfo:", +[](id self, SEL, NSRect r, NSUInteger o, id owner, id info) -> id {
        // The options are stored as given; windowTrackPointer interprets them.
        auto& t = trackingState(self);
        t.rect = r;
        t.options = o;
        t.owner = owner;
        t.userInfo.reset(info);
        return self;
    });
    addMethod(cls, "rect", +[](id self, SEL) -> NSRect { return trackingState(self).rect; });
    addMethod(cls, "options", +[](id self, SEL) -> NSUInteger { return trackingState(self).options; });
    addMethod(cls, "owner", +[](id self, SEL) -> id { return trackingState(self).owner; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        trackingState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    trackingState.resolve(cls, "_qxNSTrackingArea");
    return cls;
}

// The view that took a press keeps the pointer until the release.
std::map<id, Strong>& pressedViews() {
    // The view is held strongly, so it outlives its removal from the window while the button is
    // down. The window is only a key and is not retained.
    static auto* m = new std::map<id, Strong>; // window -> view
    return *m;
}

// Copies the whole record and changes only the type, so position, time and modifiers stay those of
// the causing event.
id derivedEvent(id event, NSEventType type) {
    EventRecord r = eventRecord(event);
    r.type = type;
    return objc_autorelease(makeEvent(r));
}

// Parents come before children: a view's own areas are listed first, then those of each subview in
// order. Messages from windowTrackPointer go out in this order. The pairs are bare pointers.
void collectAreas(id view, std::vector<std::pair<id, id>>& out) {
    for (auto const& a : viewOf(view).trackingAreas) out.emplace_back(view, a.get());
    for (auto const& s : viewOf(view).subviews) collectAreas(s.get(), out);
}

bool isMouseDown(NSEventType t) {
    return t == NSEventTypeLeftMouseDown || t == NSEventTypeRightMouseDown || t == NSEventTypeOtherMouseDown;
}
bool isMouseUp(NSEventType t) {
    return t == NSEventTypeLeftMouseUp || t == NSEventTypeRightMouseUp || t == NSEventTypeOtherMouseUp;
}
bool isDrag(NSEventType t) {
    return t == NSEventTypeLeftMouseDragged || t == NSEventTypeRightMouseDragged || t == NSEventTypeOtherMouseDragged;
}

// Null means the type has no responder message here. windowSendEvent calls this only for presses,
// releases, drags and keys, all of which have a case.
const char* selectorFor(NSEventType t) {
    switch (t) {
    case NSEventTypeLeftMouseDown: return "mouseDown:";
    case NSEventTypeLeftMouseUp: return "mouseUp:";
    case NSEventTypeRightMouseDown: return "rightMouseDown:";
    case NSEventTypeRightMouseUp: return "rightMouseUp:";
    case NSEventTypeOtherMouseDown: return "otherMouseDown:";
    case NSEventTypeOtherMouseUp: return "otherMouseUp:";
    case NSEventTypeLeftMouseDragged: return "mouseDragged:";
    case NSEventTypeRightMouseDragged: return "rightMouseDragged:";
    case NSEventTypeOtherMouseDragged: return "otherMouseDragged:";
    case NSEventTypeMouseMoved: return "mouseMoved:";
    case NSEventTypeScrollWheel: return "scrollWheel:";
    case NSEventTypeKeyDown: return "keyDown:";
    case NSEventTypeKeyUp: return "keyUp:";
    case NSEventTypeFlagsChanged: return "flagsChanged:";
    default: return nullptr;
    }
}

// Null when the window has no content view or the hit test finds none. The point is in the
// window's base coordinates, like an event's location.
id viewUnder(id window, NSPoint p) {
    id content = windowOf(window).contentView.get();
    return content ? objc::msg<id>(content, "hitTest:", p) : nullptr;
}

} // namespace

void windowSendEvent(id self, SEL, id event) {
    // Derived events are autoreleased and go when this pool drains. The extra retain keeps the
    // window alive until the end even if a handler lets go of it.
    objc::AutoreleasePool pool;
    objc_retain(self);
    auto const& r = eventRecord(event);
    const NSEventType t = r.type;
    if (isMouseDown(t)) {
        id view = viewUnder(self, r.location);
        // Must be read before makeKeyWindow, which would change the answer. A press on a window
        // that was not key reaches the view only if acceptsFirstMouse: agrees.
        const bool wasKey = keyWindow() == self;
        if (!wasKey) objc::msg<void>(self, "makeKeyWindow");
        const bool deliver = wasKey || !view || objc::msg<BOOL>(view, "acceptsFirstMouse:", event);
        // Recorded before delivery, so the entry is in place if the handler itself dispatches
        // further events. It is recorded even when the press is withheld.
        if (view) pressedViews()[self].reset(view);
        if (view && deliver) objc::msg<void>(view, selectorFor(t), event);
    } else if (isMouseUp(t) || isDrag(t)) {
        auto it = pressedViews().find(self);
        id view = it != pressedViews().end() ? it->second.get() : nullptr;
        // Erasing the map entry drops its reference; this one keeps the view alive through the
        // message below. The entry goes before the message, so a new press made inside the handler
        // is not erased with it.
        Strong keep(view);
        if (isMouseUp(t) && it != pressedViews().end()) pressedViews().erase(it);
        if (isDrag(t)) windowTrackPointer(self, r.location, event);
        // A view that has left this window since the press gets nothing.
        if (view && viewOf(view).window == self) objc::msg<void>(view, selectorFor(t), event);
    } else if (t == NSEventTypeMouseMoved) {
        windowTrackPointer(self, r.location, event);
    } else if (t == NSEventTypeScrollWheel) {
        if (id view = viewUnder(self, r.location)) objc::msg<void>(view, "scrollWheel:", event);
    } else if (t == NSEventTypeKeyDown || t == NSEventTypeKeyUp || t == NSEventTypeFlagsChanged) {
        id responder = windowOf(self).firstResponder;
        // A window that is its own first responder is sent no key message.
        if (responder && responder != self) objc::msg<void>(responder, selectorFor(t), event);
    } else if (t == NSEventTypeMouseExited) {
        // A point far outside the content, so the areas that held the pointer are exited.
        windowTrackPointer(self, NSMakePoint(-1e9, -1e9), event);
    }
    objc_release(self);
}

// The record is copied into the new object; the argument need not outlive the call.
id makeEvent(EventRecord const& record) {
    id e = class_createInstance(NSEventClass(), 0);
    eventState(e) = record;
    return e;
}

// The reference points into the event itself and is valid only while the event lives.
EventRecord const& eventRecord(id event) { return eventState(event); }

InputState& inputState() {
    static InputState s;
    return s;
}

// Works by difference: `was` is membership in `inside`, `now` is the geometry for p. Only a change
// between them sends entered or exited, so repeated moves within an area send neither.
void windowTrackPointer(id window, NSPoint p, id event) {
    id content = windowOf(window).contentView.get();
    std::vector<std::pair<id, id>> areas;
    if (content) collectAreas(content, areas);
    auto& inside = windowOf(window).inside;
    // Areas that went away with their views are forgotten.
    inside.erase(std::remove_if(inside.begin(), inside.end(),
                                [&](Strong const& a) {
                                    // Areas are matched by identity. One that is gone from the
                                    // view tree is dropped without a mouseExited:.
                                    return std::none_of(areas.begin(), areas.end(),
                                                        [&](auto const& x) { return x.second == a.get(); });
                                }),
                 inside.end());
    const bool dragging = isDrag(eventRecord(event).type);
    for (auto const& [view, area] : areas) {
        auto const& ts = trackingState(area);
        // With this option the stored rect is ignored and the view's present bounds count, so the
        // area follows a resize.
        const NSRect local = (ts.options & NSTrackingInVisibleRect) ? objc::msg<NSRect>(view, "bounds") : ts.rect;
        const bool now = NSPointInRect(p, viewRectInWindow(view, local)) && !viewOf(view).hidden;
        auto it = std::find_if(inside.begin(), inside.end(), [&](Strong const& a) { return a.get() == area; });
        const bool was = it != inside.end();
        if (now && !was) {
            // The list is updated before the owner is told, so a nested call from the handler does
            // not send mouseEntered: again. It is kept for areas without the entered/exited option
            // too.
            inside.emplace_back(area);
            if (ts.options & NSTrackingMouseEnteredAndExited)
                objc::msg<void>(ts.owner, "mouseEntered:", derivedEvent(event, NSEventTypeMouseEntered));
        } else if (!now && was) {
            inside.erase(it);
            if (ts.options & NSTrackingMouseEnteredAndExited)
                objc::msg<void>(ts.owner, "mouseExited:", derivedEvent(event, NSEventTypeMouseExited));
        }
        // An area entered by a move gets mouseEntered: and then mouseMoved: for the same event.
        // Drags send entered and exited but no mouseMoved:.
        if (now && (ts.options & NSTrackingMouseMoved) && eventRecord(event).type == NSEventTypeMouseMoved && !dragging)
            objc::msg<void>(ts.owner, "mouseMoved:", event);
    }
}

// Forgets without sending mouseExited:. The next tracked event sends mouseEntered: again for areas
// under the pointer.
void windowResetTracking(id window) { windowOf(window).inside.clear(); }

// Marks the area as entered without telling its owner. If the next tracked point lies inside,
// nothing is sent; if outside, mouseExited: follows. A second call for the same area changes
// nothing.
void assumeInside(id window, id area) {
    auto& inside = windowOf(window).inside;
    if (std::none_of(inside.begin(), inside.end(), [&](Strong const& a) { return a.get() == area; }))
        inside.emplace_back(area);
}

} // namespace appkit

// The class is built on the first call; the static makes that happen once, even with several
// threads.
Class NSEventClass() {
    static Class cls = appkit::makeEventClass();
    return cls;
}
Class NSTrackingAreaClass() {
    static Class cls = appkit::makeTrackingArea();
    return cls;
}
