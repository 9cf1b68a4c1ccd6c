// NSResponder and NSView: the responder chain, the view tree with its
// geometry and conversions, hit tests, display requests, tracking areas,
// cursor rectangles and registered drag types.
#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/view_impl.h"

#include <algorithm>

namespace appkit {
namespace {

// The link is a plain pointer, so whoever owns the next responder has to clear it in time. For
// views, addSubview sets it to the superview, and removeFromSuperview and viewDealloc set it back
// to null.
struct ResponderState {
    id next = nullptr; // not retained
};
StateSlot<ResponderState> responderState;

// Sends on the selector it was called with, so one function serves all the event methods. At the
// end of the chain the event is dropped.
void forwardEvent(id self, SEL op, id event) {
    id next = responderState(self).next;
    if (next) objc::msg<void>(next, op, event);
}

// Each of these gets the forwarding method by default. A subclass that overrides one ends the
// chain there unless it passes the event on itself.
constexpr const char* kResponderEventMethods[] = {
    "mouseDown:", "mouseUp:", "rightMouseDown:", "rightMouseUp:", "otherMouseDown:", "otherMouseUp:",
    "mouseMoved:", "mouseDragged:", "rightMouseDragged:", "otherMouseDragged:", "mouseEntered:", "mouseExited:",
    "scrollWheel:", "keyDown:", "keyUp:", "flagsChanged:", "cursorUpdate:",
};

Class makeResponder() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSResponder", 0);
    responderState.add(cls, "_qxNSResponder");
    addMethod(cls, "nextResponder", +[](id self, SEL) -> id { return responderState(self).next; });
    // Takes no reference: a superview holds its subviews, and a reference back would keep both
    // alive for ever.
    addMethod(cls, "setNextResponder:", +[](id self, SEL, id next) { responderState(self).next = next; });
    for (const char* name : kResponderEventMethods) addMethod(cls, name, +[](id self, SEL op, id e) { forwardEvent(self, op, e); });
    addMethod(cls, "acceptsFirstResponder", +[](id, SEL) -> BOOL { return NO; });
    addMethod(cls, "becomeFirstResponder", +[](id, SEL) -> BOOL { return YES; });
    addMethod(cls, "resignFirstResponder", +[](id, SEL) -> BOOL { return YES; });
    addMethod(cls, "interpretKeyEvents:", +[](id self, SEL, CFArrayRef events) {
        const CFIndex n = events ? CFArrayGetCount(events) : 0;
        for (CFIndex i = 0; i < n; ++i) {
            id e = CFBridgingId(CFArrayGetValueAtIndex(events, i));
            id chars = objc::msg<id>(e, "characters");
            auto const text = static_cast<CFStringRef>(static_cast<const __CFString*>(chars));
            const CFIndex length = chars ? CFStringGetLength(text) : 0;
            // An arrow, Page Up or a function key is a command, not text:
            // its one character lies in the range kept for such keys.
            const UniChar first = length ? CFStringGetCharacterAtIndex(text, 0) : 0;
            // Only the first character is tested: "a" (0x61) is inserted, the up arrow (0xF700) is
            // not. An event without characters, or a responder without insertText:, is passed
            // over.
            if (length > 0 && !(first >= 0xF700 && first <= 0xF8FF) && responds(self, "insertText:"))
                objc::msg<void>(self, "insertText:", chars);
        }
    });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        responderState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    responderState.resolve(cls, "_qxNSResponder");
    return cls;
}

} // namespace

StateSlot<ViewState> viewState;

ViewState& viewOf(id view) { return viewState(view); }

// Walks up the superclasses, so an instance of a subclass such as NSScrollView counts as well.
// Null is not a view.
bool isView(id obj) {
    if (!obj) return false;
    for (Class c = object_getClass(obj); c; c = class_getSuperclass(c))
        if (c == NSViewClass()) return true;
    return false;
}

namespace {

// Asked by message and not read from the state, because subclasses override isFlipped.
bool flipped(id view) { return objc::msg<BOOL>(view, "isFlipped"); }

// Local to parent (superview, or the window for a content view).
CGAffineTransform toParent(id view) {
    auto const& v = viewState(view);
    // A view without a superview is placed in window coordinates, where y runs up.
    const bool parentFlipped = v.superview ? flipped(v.superview) : false;
    const bool same = flipped(view) == parentFlipped;
    const NSRect f = v.frame;
    // For a frame at (10, 20) that is 100 high, the plain case moves local (0, 0) to (10, 20).
    // When the two directions differ, y becomes 120 - y: local y 0 lands at 120, the frame's top
    // edge, and 100 lands at 20.
    return same ? CGAffineTransformMake(1, 0, 0, 1, f.origin.x, f.origin.y)
                : CGAffineTransformMake(1, 0, 0, -1, f.origin.x, f.origin.y + f.size.height);
}

CGAffineTransform invert(CGAffineTransform t) {
    // Only translations and vertical flips occur.
    return CGAffineTransformMake(1, 0, 0, t.d, -t.tx, -t.ty * t.d);
}

NSRect transformRect(NSRect r, CGAffineTransform t) {
    // Two opposite corners are enough without rotation, but a flip swaps which is lower, hence the
    // min and the absolute values. With y becoming 120 - y, a rectangle at y 10 and 30 high has
    // corners at 110 and 80, and comes out at y 80, still 30 high.
    NSPoint a = CGPointApplyAffineTransform(r.origin, t);
    NSPoint b = CGPointApplyAffineTransform(NSPoint{r.origin.x + r.size.width, r.origin.y + r.size.height}, t);
    return NSMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Local to window base coordinates; a view outside a window counts from its
// top ancestor.
CGAffineTransform toWindowOf(id view) {
    CGAffineTransform t = toParent(view);
    // The order of the concatenation matters: the view's own step applies first, then that of each
    // ancestor on the way up.
    for (id v = viewState(view).superview; v; v = viewState(v).superview) t = CGAffineTransformConcat(t, toParent(v));
    return t;
}

// Null on either side stands for the window's coordinates, which is how an event's location is
// converted into a view.
CGAffineTransform fromView(id from, id to) {
    // from-local -> window -> to-local
    CGAffineTransform t = from ? toWindowOf(from) : CGAffineTransformIdentity;
    if (to) t = CGAffineTransformConcat(t, invert(toWindowOf(to)));
    return t;
}

// Stores the frame directly and does not send setFrame:, since an override could then run on a
// half-built object; the scroll view's would lay out a clip that is not made yet.
id viewInitWithFrame(id self, SEL, NSRect frame) {
    viewState(self).frame = frame;
    return self;
}

// Only sets the pointers and tells no one. The callers send the notices afterwards through
// viewsMovedToWindow, so that each view is told when the whole subtree already has its new window.
void setWindowDeep(id view, id window) {
    auto& v = viewState(view);
    v.window = window;
    for (auto const& s : v.subviews) setWindowDeep(s.get(), window);
}

void addSubview(id self, SEL, id sub) {
    if (!sub || sub == self) return;
    // The old superview may hold the only reference, and removing the view from there would then
    // destroy it before it is added here.
    objc_retain(sub);
    objc::msg<void>(sub, "removeFromSuperview");
    auto& v = viewState(self);
    // New subviews go last, which puts them on top: drawing runs from first to last and hit tests
    // from last to first.
    v.subviews.emplace_back(sub);
    objc_release(sub);
    auto& s = viewState(sub);
    s.superview = self;
    objc::msg<void>(sub, "setNextResponder:", self);
    // Removal from a window has already reset the view's window to null, so even a move within one
    // window comes through here and sends its notices. Between trees without a window nothing is
    // sent.
    if (s.window != v.window) {
        setWindowDeep(sub, v.window);
        viewsMovedToWindow(sub, v.window);
    }
    objc::msg<void>(sub, "setNeedsDisplay:", BOOL(YES));
}

void removeFromSuperview(id self, SEL) {
    auto& v = viewState(self);
    id super = v.superview;
    if (!super) return;
    id window = v.window;
    // Done while the view is still linked, because its frame and its place in the window are
    // needed to say which area it uncovers.
    if (window) {
        objc::msg<void>(super, "setNeedsDisplayInRect:", v.frame);
        windowViewRemoved(window, self);
    }
    // Erasing the entry below drops the superview's reference, and the view is still used after
    // that.
    objc_retain(self);
    v.superview = nullptr;
    objc::msg<void>(self, "setNextResponder:", static_cast<id>(nullptr));
    auto& subs = viewState(super).subviews;
    subs.erase(std::remove_if(subs.begin(), subs.end(), [&](Strong const& s) { return s.get() == self; }), subs.end());
    // The notice comes last, when the view has neither superview nor window any more.
    if (window) {
        setWindowDeep(self, nullptr);
        viewsMovedToWindow(self, nullptr);
    }
    objc_release(self);
}

void setNeedsDisplayInRect(id self, SEL, NSRect r) {
    auto& v = viewState(self);
    // A request is cut to the view: in one 100 by 50, the rectangle at (90, 0) of 30 by 10 becomes
    // 10 by 10. One that lies wholly outside does nothing.
    NSRect bounds = NSMakeRect(0, 0, v.frame.size.width, v.frame.size.height);
    r = NSIntersectionRect(r, bounds);
    if (NSIsEmptyRect(r)) return;
    // The flag is set even without a window; there is just no window to tell.
    v.needsDisplay = true;
    if (v.window) windowViewNeedsDisplay(v.window, transformRect(r, toWindowOf(self)));
}

// What the rectangle of the view shows moves by the offset, in the view's
// own coordinates; the view redraws what the move uncovers when asked to.
// Only the part of it that shows moves: the rest lies under the bounds of
// a view further up (a scroll view's clip, a window smaller than the view),
// and the pixels there are another view's, or none.
void scrollRectBy(id self, SEL, NSRect r, NSSize offset) {
    auto& v = viewState(self);
    r = NSIntersectionRect(r, NSMakeRect(0, 0, v.frame.size.width, v.frame.size.height));
    if (NSIsEmptyRect(r) || !v.window || v.hidden) return;
    const CGAffineTransform t = toWindowOf(self);
    // Both ends are taken to window coordinates, so the distance gets the right sign: 5 down in a
    // flipped view is +5 there and -5 in the window.
    const NSRect from = transformRect(r, t), to = transformRect(NSOffsetRect(r, offset.width, offset.height), t);
    NSRect shown = from;
    // Each ancestor cuts the area further. Of a document 300 high in a clip 100 high, at most 100
    // points are moved.
    for (id up = v.superview; up; up = viewState(up).superview) {
        auto const& u = viewState(up);
        shown = NSIntersectionRect(shown, transformRect(NSMakeRect(0, 0, u.frame.size.width, u.frame.size.height),
                                                        toWindowOf(up)));
    }
    if (NSIsEmptyRect(shown)) return;
    windowScrollRect(v.window, shown, NSMakeSize(to.origin.x - from.origin.x, to.origin.y - from.origin.y));
}

id hitTest(id self, SEL, NSPoint p) {
    auto& v = viewState(self);
    if (v.hidden) return nullptr;
    // The point is in the superview's coordinates.
    const NSRect inParent = transformRect(NSMakeRect(0, 0, v.frame.size.width, v.frame.size.height), toParent(self));
    // A view is tested before its subviews, so the part of a subview that sticks out of its parent
    // cannot be hit.
    if (!NSPointInRect(p, inParent)) return nullptr;
    const NSPoint local = CGPointApplyAffineTransform(p, invert(toParent(self)));
    // A copy, as hitTest: may be overridden and change the list during the loop; the copy also
    // keeps the views alive.
    const auto subs = v.subviews;
    // Backwards, because the last subview is drawn on top. The local point is what the subviews
    // expect: a point in their superview's coordinates.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (id hit = objc::msg<id>(it->get(), "hitTest:", local)) return hit;
    return self;
}

void setFrame(id self, SEL, NSRect f) {
    auto& v = viewState(self);
    // The old area has to be reported before the frame changes, since the request is cut to the
    // current size and placed by the current origin.
    if (v.window) setNeedsDisplayInRect(self, nullptr, NSMakeRect(0, 0, v.frame.size.width, v.frame.size.height));
    const NSRect before = v.frame;
    const NSSize old = before.size;
    v.frame = f;
    // Subviews follow their autoresizing masks (width and height only).
    const CGFloat dw = f.size.width - old.width, dh = f.size.height - old.height;
    if (dw != 0 || dh != 0)
        for (auto const& s : v.subviews) {
            auto& sv = viewState(s.get());
            // The origin stays as it is. When the parent grows from 100 to 130 wide, a subview
            // with the width flag goes from 80 to 110. The change is sent as a message, so that a
            // subclass with its own setFrame: lays itself out too.
            NSRect sf = sv.frame;
            if (sv.autoresizingMask & NSViewWidthSizable) sf.size.width += dw;
            if (sv.autoresizingMask & NSViewHeightSizable) sf.size.height += dh;
            if (!NSEqualRects(sf, sv.frame)) objc::msg<void>(s.get(), "setFrame:", sf);
        }
    if (v.window) {
        // Now for the new area, with the new frame in place. Tracking areas are brought up to date
        // only within a window.
        setNeedsDisplayInRect(self, nullptr, NSMakeRect(0, 0, f.size.width, f.size.height));
        objc::msg<void>(self, "updateTrackingAreas");
    }
    // A host's window follows its plug-in's view by this, without asking
    // the view's size again and again.
    if (v.postsFrameChanged && !NSEqualRects(before, f))
        objc::msg<void>(objc::msg<id>(NSNotificationCenterClass(), "defaultCenter"), "postNotificationName:object:",
                        NSViewFrameDidChangeNotification, self);
}

void viewDealloc(id self, SEL) {
    {
        auto& v = viewState(self);
        // A subview may live on if something else holds it, and its links to this view are not
        // references, so they would point at freed memory.
        for (auto const& s : v.subviews) {
            viewState(s.get()).superview = nullptr;
            objc::msg<void>(s.get(), "setNextResponder:", static_cast<id>(nullptr));
        }
    }
    // After the loop, because this lets go of the subviews, and before the superclass's dealloc,
    // which ends the object.
    viewState.destroy(self);
    objc::msgSuper<void>(self, NSResponderClass(), sel_registerName("dealloc"));
}

// Returns a snapshot that the caller does not own: the cache holds it until the next call for the
// same list replaces it or the view goes away. Views added later do not appear in it.
CFArrayRef arrayOf(std::vector<Strong> const& items, Strong& cache) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (auto const& i : items) CFArrayAppendValue(a, i.get());
    cache.reset(CFBridgingId(a));
    // The cache has its own reference, so the one from creation is given back.
    CFRelease(a);
    return static_cast<CFArrayRef>(static_cast<const __CFArray*>(cache.get()));
}

Class makeView() {
    Class cls = objc_allocateClassPair(NSResponderClass(), "NSView", 0);
    viewState.add(cls, "_qxNSView");
    // Goes through the message, so that a subclass that overrides only initWithFrame: is set up by
    // init as well.
    addMethod(cls, "init", +[](id self, SEL) -> id { return objc::msg<id>(self, "initWithFrame:", NSZeroRect); });
    addMethod(cls, "initWithFrame:", viewInitWithFrame);
    addMethod(cls, "dealloc", viewDealloc);
    addMethod(cls, "frame", +[](id self, SEL) -> NSRect { return viewState(self).frame; });
    addMethod(cls, "bounds", +[](id self, SEL) -> NSRect {
        auto const& f = viewState(self).frame;
        return NSMakeRect(0, 0, f.size.width, f.size.height);
    });
    addMethod(cls, "setFrame:", setFrame);
    addMethod(cls, "setFrameSize:", +[](id self, SEL, NSSize s) {
        // Size and origin changes both end in setFrame:, the one place where redrawing, resizing
        // of subviews and the notice are handled, and the one to override.
        objc::msg<void>(self, "setFrame:", NSRect{viewState(self).frame.origin, s});
    });
    addMethod(cls, "setFrameOrigin:", +[](id self, SEL, NSPoint p) {
        objc::msg<void>(self, "setFrame:", NSRect{p, viewState(self).frame.size});
    });
    addMethod(cls, "postsFrameChangedNotifications", +[](id self, SEL) -> BOOL { return viewState(self).postsFrameChanged; });
    addMethod(cls, "setPostsFrameChangedNotifications:", +[](id self, SEL, BOOL on) { viewState(self).postsFrameChanged = on; });
    addMethod(cls, "superview", +[](id self, SEL) -> id { return viewState(self).superview; });
    addMethod(cls, "window", +[](id self, SEL) -> id { return viewState(self).window; });
    addMethod(cls, "subviews", +[](id self, SEL) -> CFArrayRef {
        auto& v = viewState(self);
        return arrayOf(v.subviews, v.subviewsArray);
    });
    addMethod(cls, "addSubview:", addSubview);
    addMethod(cls, "removeFromSuperview", removeFromSuperview);
    addMethod(cls, "isFlipped", +[](id, SEL) -> BOOL { return NO; });
    addMethod(cls, "isOpaque", +[](id, SEL) -> BOOL { return NO; });
    addMethod(cls, "isHidden", +[](id self, SEL) -> BOOL { return viewState(self).hidden; });
    addMethod(cls, "setHidden:", +[](id self, SEL, BOOL h) {
        viewState(self).hidden = h;
        // The superview is asked to redraw, because a hidden view is skipped when drawing and what
        // lies behind it has to be painted again.
        if (id s = viewState(self).superview) objc::msg<void>(s, "setNeedsDisplayInRect:", viewState(self).frame);
    });
    addMethod(cls, "setNeedsDisplayInRect:", setNeedsDisplayInRect);
    addMethod(cls, "scrollRect:by:", scrollRectBy);
    addMethod(cls, "setNeedsDisplay:", +[](id self, SEL, BOOL on) {
        if (!on) {
            // Clears just this view's flag; the window is not told, nor are the subviews.
            viewState(self).needsDisplay = false;
            return;
        }
        auto const& f = viewState(self).frame;
        objc::msg<void>(self, "setNeedsDisplayInRect:", NSMakeRect(0, 0, f.size.width, f.size.height));
    });
    addMethod(cls, "needsDisplay", +[](id self, SEL) -> BOOL { return viewState(self).needsDisplay; });
    addMethod(cls, "displayIfNeeded", +[](id self, SEL) {
        // The window does the drawing, so a view outside a window keeps its flag and nothing
        // happens.
        if (id w = viewState(self).window) objc::msg<void>(w, "displayIfNeeded");
    });
    addMethod(cls, "display", +[](id self, SEL) {
        objc::msg<void>(self, "setNeedsDisplay:", BOOL(YES));
        objc::msg<void>(self, "displayIfNeeded");
    });
    addMethod(cls, "drawRect:", +[](id, SEL, NSRect) {});
    addMethod(cls, "getRectsBeingDrawn:count:", +[](id self, SEL, const NSRect** rects, NSInteger* count) {
        auto const& v = viewState(self);
        // Points into the view's own list, which drawViewTree fills before drawRect: and clears
        // after it. The pointer is good only during that call; at other times the count is 0.
        // Either argument may be null.
        if (rects) *rects = v.rectsBeingDrawn.data();
        if (count) *count = NSInteger(v.rectsBeingDrawn.size());
    });
    addMethod(cls, "convertPoint:fromView:", +[](id self, SEL, NSPoint p, id from) -> NSPoint {
        return CGPointApplyAffineTransform(p, fromView(from, self));
    });
    addMethod(cls, "convertPoint:toView:", +[](id self, SEL, NSPoint p, id to) -> NSPoint {
        return CGPointApplyAffineTransform(p, fromView(self, to));
    });
    addMethod(cls, "convertRect:fromView:", +[](id self, SEL, NSRect r, id from) -> NSRect {
        return transformRect(r, fromView(from, self));
    });
    addMethod(cls, "convertRect:toView:", +[](id self, SEL, NSRect r, id to) -> NSRect {
        return transformRect(r, fromView(self, to));
    });
    addMethod(cls, "hitTest:", hitTest);
    addMethod(cls, "isDescendantOf:", +[](id self, SEL, id other) -> BOOL {
        // Starts at the view itself, so a view counts as its own descendant.
        for (id v = self; v; v = viewState(v).superview)
            if (v == other) return YES;
        return NO;
    });
    addMethod(cls, "viewDidMoveToWindow", +[](id, SEL) {});
    addMethod(cls, "updateTrackingAreas", +[](id, SEL) {});
    addMethod(cls, "addTrackingArea:", +[](id self, SEL, id area) {
        if (!area) return;
        viewState(self).trackingAreas.emplace_back(area);
        id window = viewState(self).window;
        // The option is acted on only if the view is in a window at this moment.
        if (window && (objc::msg<NSUInteger>(area, "options") & NSTrackingAssumeInside)) assumeInside(window, area);
    });
    addMethod(cls, "removeTrackingArea:", +[](id self, SEL, id area) {
        auto& t = viewState(self).trackingAreas;
        // Compares by identity and removes each entry for the area, even if it was added twice.
        t.erase(std::remove_if(t.begin(), t.end(), [&](Strong const& s) { return s.get() == area; }), t.end());
    });
    addMethod(cls, "trackingAreas", +[](id self, SEL) -> CFArrayRef {
        auto& v = viewState(self);
        return arrayOf(v.trackingAreas, v.trackingArray);
    });
    addMethod(cls, "registerForDraggedTypes:", +[](id self, SEL, CFArrayRef types) {
        // Replaces the types of an earlier call and does not add to them.
        viewState(self).draggedTypes.reset(CFBridgingId(types));
    });
    addMethod(cls, "unregisterDraggedTypes", +[](id self, SEL) { viewState(self).draggedTypes.reset(); });
    addMethod(cls, "registeredDraggedTypes", +[](id self, SEL) -> CFArrayRef {
        return static_cast<CFArrayRef>(static_cast<const __CFArray*>(viewState(self).draggedTypes.get()));
    });
    addMethod(cls, "setFocusRingType:", +[](id self, SEL, NSInteger t) { viewState(self).focusRingType = t; });
    addMethod(cls, "focusRingType", +[](id self, SEL) -> NSInteger { return viewState(self).focusRingType; });
    addMethod(cls, "autoresizingMask", +[](id self, SEL) -> NSUInteger { return viewState(self).autoresizingMask; });
    addMethod(cls, "setAutoresizingMask:", +[](id self, SEL, NSUInteger m) { viewState(self).autoresizingMask = m; });
    addMethod(cls, "acceptsFirstMouse:", +[](id, SEL, id) -> BOOL { return NO; });
    addMethod(cls, "canBecomeKeyView", +[](id, SEL) -> BOOL { return NO; });
    addMethod(cls, "resetCursorRects", +[](id, SEL) {});
    addMethod(cls, "addCursorRect:cursor:", +[](id self, SEL, NSRect r, id cursor) {
        // Rectangles pile up with each call until discardCursorRects empties the list.
        viewState(self).cursorRects.push_back({r, Strong(cursor)});
    });
    addMethod(cls, "discardCursorRects", +[](id self, SEL) { viewState(self).cursorRects.clear(); });
    objc_registerClassPair(cls);
    viewState.resolve(cls, "_qxNSView");
    return cls;
}

} // namespace

NSRect viewRectInWindow(id view, NSRect local) { return transformRect(local, toWindowOf(view)); }
NSPoint viewPointInWindow(id view, NSPoint local) { return CGPointApplyAffineTransform(local, toWindowOf(view)); }
NSPoint windowPointInView(id view, NSPoint window) {
    return CGPointApplyAffineTransform(window, invert(toWindowOf(view)));
}

// Expects the window pointers of the subtree to be set already. A view hears of the move before
// its subviews do, but updates its tracking areas after them, and only when there is a new window.
void viewsMovedToWindow(id view, id window) {
    objc::msg<void>(view, "viewDidMoveToWindow");
    // A copy, since viewDidMoveToWindow may be overridden to add or remove views while the loop
    // runs.
    const auto subs = viewState(view).subviews;
    for (auto const& s : subs) viewsMovedToWindow(s.get(), window);
    if (window) objc::msg<void>(view, "updateTrackingAreas");
}

// Draws a view and then its subviews over it. The rectangles are in window coordinates; a view
// that none of them touches is left out together with its whole subtree, as is a hidden one.
void drawViewTree(id view, CGContextRef ctx, std::vector<NSRect> const& windowRects) {
    auto& v = viewState(view);
    if (v.hidden) return;
    const CGAffineTransform t = toWindowOf(view);
    const NSRect visible = transformRect(NSMakeRect(0, 0, v.frame.size.width, v.frame.size.height), t);
    std::vector<NSRect> here;
    for (auto const& r : windowRects) {
        const NSRect i = NSIntersectionRect(r, visible);
        if (!NSIsEmptyRect(i)) here.push_back(i);
    }
    if (here.empty()) return;
    CGContextSaveGState(ctx);
    // Two states are saved. The outer one holds this clip and lasts until the subviews are drawn;
    // the inner one holds the transform and ends after drawRect:, as each subview applies its own
    // full transform to the window.
    CGContextClipToRect(ctx, visible);
    CGContextSaveGState(ctx);
    CGContextConcatCTM(ctx, t);
    NSRect dirty = NSZeroRect;
    v.rectsBeingDrawn.clear();
    const CGAffineTransform back = invert(t);
    for (auto const& r : here) {
        v.rectsBeingDrawn.push_back(transformRect(r, back));
        // The view gets one rectangle around all the parts: for two of 10 by 10 at x 0 and x 50,
        // dirty is 60 wide, while the list still has the two apart.
        dirty = NSUnionRect(dirty, v.rectsBeingDrawn.back());
    }
    id previous = graphicsContextCurrent();
    Strong context(graphicsContextFor(ctx, objc::msg<BOOL>(view, "isFlipped")));
    // The Strong holds its own reference and keeps the context to the end of this call, so the one
    // it came with is given back.
    objc_release(context.get());
    graphicsContextSetCurrent(context.get());
    // Cleared before drawing, so that a request made within drawRect: is not lost.
    v.needsDisplay = false;
    objc::msg<void>(view, "drawRect:", dirty);
    graphicsContextSetCurrent(previous);
    v.rectsBeingDrawn.clear();
    CGContextRestoreGState(ctx);
    const auto subs = v.subviews;
    // Passes on the rectangles already cut to this view, so a subview is drawn only where its
    // ancestors show.
    for (auto const& s : subs) drawViewTree(s.get(), ctx, here);
    CGContextRestoreGState(ctx);
}

} // namespace appkit

Class NSResponderClass() {
    // Made at the first call and kept. NSView's class is built on this one, so asking for NSView
    // first makes this one on the way.
    static Class cls = appkit::makeResponder();
    return cls;
}
Class NSViewClass() {
    static Class cls = appkit::makeView();
    return cls;
}
