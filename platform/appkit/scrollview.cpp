// NSScrollView: a clip view around the document view, scroll bars where
// the document is larger, and the wheel and the bars moving it.
#include "platform/appkit/scrollview.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/appkit_impl.h"

#include <algorithm>

namespace appkit {
namespace {

// How far one notch of the wheel scrolls.
constexpr CGFloat scrollLine = 40;
// The least length of a knob, so that it stays easy to catch.
constexpr CGFloat knobMinimum = 24;

// Tells the two scroll bars apart. None is used only for the drag state, to say that no knob is
// held; the geometry functions below are called with Vertical or Horizontal.
enum class Bar { None, Vertical, Horizontal };

// The state of one scroll view. Layout flows one way through it: tile decides the two flags,
// clipRect turns them into the room left for the document, and place fits the offset into that
// room and moves the document.
struct ScrollState {
    Strong clip, document;
    // The document's point shown at the clip's top-left corner, y down from
    // the document's top.
    NSPoint offset{0, 0};
    bool vertical = false, horizontal = false;
    // Only a press on a knob sets this. After a press on a track it stays None, so moving the
    // pointer on from there scrolls nothing.
    Bar dragging = Bar::None;
    CGFloat grab = 0; // where along its knob the dragged bar was caught
};
StateSlot<ScrollState> scrollState;

// No view counts as an empty size, so without a document neither bar is shown.
NSSize sizeOf(id view) { return view ? objc::msg<NSRect>(view, "frame").size : NSMakeSize(0, 0); }

// Follows from the flags alone, so they must be up to date before this is called. The coordinates
// have y up: a horizontal bar lifts the origin by its thickness, while a vertical one only narrows
// the width. The size stops at zero when the view is thinner than a bar.
NSRect clipRect(id self) {
    auto const& s = scrollState(self);
    const NSSize own = sizeOf(self);
    const CGFloat right = s.vertical ? kQXScrollerWidth : 0, bottom = s.horizontal ? kQXScrollerWidth : 0;
    return NSMakeRect(0, bottom, std::max<CGFloat>(0, own.width - right), std::max<CGFloat>(0, own.height - bottom));
}

// The bar's track in the scroll view, and the knob on it.
NSRect trackRect(id self, Bar bar) {
    const NSSize own = sizeOf(self);
    const NSRect clip = clipRect(self);
    if (bar == Bar::Vertical) return NSMakeRect(clip.size.width, clip.origin.y, kQXScrollerWidth, clip.size.height);
    return NSMakeRect(0, 0, clip.size.width, std::min(kQXScrollerWidth, own.height));
}

// Call it only for a bar that is shown: the document is then longer than zero along that axis, and
// the divisions below hold.
NSRect knobRect(id self, Bar bar) {
    auto const& s = scrollState(self);
    const NSRect track = trackRect(self, bar), clip = clipRect(self);
    const NSSize doc = sizeOf(s.document.get());
    if (bar == Bar::Vertical) {
        // The knob is to its track as the room is to the document. With a track and room of 200, a
        // document of 800 and an offset of 300, the length is 50, the travel 150 and the range
        // 600, so the knob starts 75 below the top of the track.
        const CGFloat length = std::max(knobMinimum, track.size.height * clip.size.height / doc.height);
        const CGFloat travel = track.size.height - length, range = doc.height - clip.size.height;
        const CGFloat top = range > 0 ? travel * s.offset.y / range : 0;
        return NSMakeRect(track.origin.x + 3, track.origin.y + track.size.height - top - length, track.size.width - 6,
                          length);
    }
    const CGFloat length = std::max(knobMinimum, track.size.width * clip.size.width / doc.width);
    const CGFloat travel = track.size.width - length, range = doc.width - clip.size.width;
    const CGFloat left = range > 0 ? travel * s.offset.x / range : 0;
    return NSMakeRect(track.origin.x + left, track.origin.y + 3, length, track.size.height - 6);
}

// The offset kept within the document, and the document put there; the
// bars are drawn again when they changed.
void place(id self, bool barsChanged) {
    auto& s = scrollState(self);
    id doc = s.document.get();
    if (!doc) return;
    const NSRect clip = clipRect(self);
    const NSSize size = sizeOf(doc);
    // The inner max keeps the upper limit from falling below zero for a document smaller than the
    // room, which clamp does not allow; such a document stays at offset 0.
    s.offset.x = std::clamp<CGFloat>(s.offset.x, 0, std::max<CGFloat>(0, size.width - clip.size.width));
    s.offset.y = std::clamp<CGFloat>(s.offset.y, 0, std::max<CGFloat>(0, size.height - clip.size.height));
    // The offset counts down from the top but the clip's y runs up. With a clip 100 high and a
    // document 300 high, offset 0 puts the origin at -200, so that the tops meet, and offset 50
    // puts it at -150, with 50 points above the clip.
    const NSRect at = NSMakeRect(-s.offset.x, clip.size.height - size.height + s.offset.y, size.width, size.height);
    if (!NSEqualRects(at, objc::msg<NSRect>(doc, "frame"))) {
        objc::msg<void>(doc, "setFrame:", at);
        barsChanged = true;
    }
    if (!barsChanged) return;
    for (Bar bar : {Bar::Vertical, Bar::Horizontal})
        objc::msg<void>(self, "setNeedsDisplayInRect:", trackRect(self, bar));
}

// A bar shows along an axis where the document is larger than the room; one
// bar takes room from the other axis, which may then need its own.
void tile(id self) {
    auto& s = scrollState(self);
    const NSSize own = sizeOf(self), doc = sizeOf(s.document.get());
    // The old flags are kept for the comparison below, since the new ones overwrite them.
    const bool vertical = s.vertical, horizontal = s.horizontal;
    // With a view of 100 by 100 and bars 14 thick, a document 95 wide and 120 high needs the
    // vertical bar, and since 95 is more than the 86 left, the horizontal one too. One 120 wide
    // and 95 high gets there through the last line.
    s.vertical = doc.height > own.height;
    s.horizontal = doc.width > own.width - (s.vertical ? kQXScrollerWidth : 0);
    if (s.horizontal && !s.vertical) s.vertical = doc.height > own.height - kQXScrollerWidth;
    const NSRect clip = clipRect(self);
    bool changed = vertical != s.vertical || horizontal != s.horizontal;
    if (!NSEqualRects(clip, objc::msg<NSRect>(s.clip.get(), "frame"))) {
        objc::msg<void>(s.clip.get(), "setFrame:", clip);
        changed = true;
    }
    // Called even when no bar changed, because a new size of the view or the document can leave
    // the old offset out of range.
    place(self, changed);
}

// Takes any point, even one outside the document: place brings it back into range before it is
// used.
void scrollTo(id self, NSPoint p) {
    scrollState(self).offset = p;
    place(self, false);
}

// The null view means that the point is in window coordinates, as the event gives it.
NSPoint localPoint(id self, id event) {
    return objc::msg<NSPoint>(self, "convertPoint:fromView:", objc::msg<NSPoint>(event, "locationInWindow"),
                              static_cast<id>(nullptr));
}

// Moves the dragged knob so that the point it was caught at follows the
// pointer.
void dragKnob(id self, NSPoint p) {
    // The reverse of knobRect: the knob's place along its travel becomes a share of the scroll
    // range.
    auto& s = scrollState(self);
    const NSRect track = trackRect(self, s.dragging), knob = knobRect(self, s.dragging), clip = clipRect(self);
    const NSSize doc = sizeOf(s.document.get());
    NSPoint offset = s.offset;
    if (s.dragging == Bar::Vertical) {
        const CGFloat travel = track.size.height - knob.size.height;
        // Adding the grab distance to the pointer gives the new top edge of the knob, and top is
        // how far that lies below the top of the track. With a travel of 150 and a range of 600, a
        // top of 75 gives offset 300.
        const CGFloat top = track.origin.y + track.size.height - (p.y + s.grab);
        if (travel > 0) offset.y = top / travel * (doc.height - clip.size.height);
    } else {
        const CGFloat travel = track.size.width - knob.size.width;
        if (travel > 0) offset.x = (p.x - s.grab - track.origin.x) / travel * (doc.width - clip.size.width);
    }
    scrollTo(self, offset);
}

// A press on a knob catches it; a press on the track beside it moves by
// the room shown, towards the press.
void mouseDown(id self, SEL, id event) {
    auto& s = scrollState(self);
    const NSPoint p = localPoint(self, event);
    for (Bar bar : {Bar::Vertical, Bar::Horizontal}) {
        if (!(bar == Bar::Vertical ? s.vertical : s.horizontal) || !NSPointInRect(p, trackRect(self, bar))) continue;
        const NSRect knob = knobRect(self, bar), clip = clipRect(self);
        NSPoint offset = s.offset;
        if (NSPointInRect(p, knob)) {
            s.dragging = bar;
            // Measured from the edge the offset counts from: the top of a vertical knob, the left
            // end of a horizontal one.
            s.grab = bar == Bar::Vertical ? knob.origin.y + knob.size.height - p.y : p.x - knob.origin.x;
            return;
        }
        // With y up, a press above the knob has the larger y and goes back towards the document's
        // start.
        if (bar == Bar::Vertical) offset.y += p.y > knob.origin.y ? -clip.size.height : clip.size.height;
        else offset.x += p.x < knob.origin.x ? -clip.size.width : clip.size.width;
        scrollTo(self, offset);
        return;
    }
}

void drawRect(id self, SEL, NSRect) {
    auto const& s = scrollState(self);
    CGContextRef c = objc::msg<CGContextRef>(objc::msg<id>(NSGraphicsContextClass(), "currentContext"), "CGContext");
    if (!c) return;
    for (Bar bar : {Bar::Vertical, Bar::Horizontal}) {
        if (!(bar == Bar::Vertical ? s.vertical : s.horizontal)) continue;
        CGContextSetRGBFillColor(c, 0.11, 0.12, 0.14, 1);
        CGContextFillRect(c, trackRect(self, bar));
        CGContextSetRGBFillColor(c, 0.45, 0.48, 0.53, 1);
        CGContextFillRect(c, knobRect(self, bar));
    }
    // The corner where both bars meet.
    if (s.vertical && s.horizontal) {
        CGContextSetRGBFillColor(c, 0.11, 0.12, 0.14, 1);
        CGContextFillRect(c, NSMakeRect(clipRect(self).size.width, 0, kQXScrollerWidth, kQXScrollerWidth));
    }
}

Class makeScrollView() {
    Class cls = objc_allocateClassPair(NSViewClass(), "NSScrollView", 0);
    scrollState.add(cls, "_qxNSScrollView");
    addMethod(cls, "initWithFrame:", +[](id self, SEL, NSRect frame) -> id {
        // The frame is stored first; the clip then starts out filling the view, as no bar is shown
        // yet.
        self = objc::msgSuper<id>(self, NSViewClass(), sel_registerName("initWithFrame:"), frame);
        id clip = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:",
                                NSMakeRect(0, 0, frame.size.width, frame.size.height));
        scrollState(self).clip.reset(clip);
        objc::msg<void>(self, "addSubview:", clip);
        // Gives up the reference from creation. The state and the list of subviews each hold their
        // own.
        objc_release(clip);
        return self;
    });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        // Must come before the superclass's dealloc, after which the object's memory is gone.
        scrollState.destroy(self);
        objc::msgSuper<void>(self, NSViewClass(), sel_registerName("dealloc"));
    });
    addMethod(cls, "setDocumentView:", +[](id self, SEL, id view) {
        auto& s = scrollState(self);
        // The old document leaves the clip while the state still holds it. Setting the same view
        // again skips this, but still scrolls back to the top-left corner.
        if (id old = s.document.get(); old && old != view) objc::msg<void>(old, "removeFromSuperview");
        s.document.reset(view);
        s.offset = NSMakePoint(0, 0);
        if (view) objc::msg<void>(s.clip.get(), "addSubview:", view);
        tile(self);
    });
    addMethod(cls, "documentView", +[](id self, SEL) -> id { return scrollState(self).document.get(); });
    addMethod(cls, "documentVisibleRect", +[](id self, SEL) -> NSRect {
        auto const& s = scrollState(self);
        if (!s.document) return NSZeroRect;
        const NSRect clip = objc::msg<NSRect>(s.clip.get(), "convertRect:toView:",
                                              objc::msg<NSRect>(s.clip.get(), "bounds"), s.document.get());
        // The intersection matters for a document smaller than the clip: the result is then its
        // whole bounds and not the empty room around it.
        return NSIntersectionRect(clip, objc::msg<NSRect>(s.document.get(), "bounds"));
    });
    addMethod(cls, "scrollToPoint:", +[](id self, SEL, NSPoint p) { scrollTo(self, p); });
    addMethod(cls, "tile", +[](id self, SEL) { tile(self); });
    addMethod(cls, "hasVerticalScroller", +[](id self, SEL) -> BOOL { return scrollState(self).vertical; });
    addMethod(cls, "hasHorizontalScroller", +[](id self, SEL) -> BOOL { return scrollState(self).horizontal; });
    addMethod(cls, "setFrame:", +[](id self, SEL, NSRect f) {
        objc::msgSuper<void>(self, NSViewClass(), sel_registerName("setFrame:"), f);
        // The superclass has stored the new size by now, and tile reads it from there.
        tile(self);
    });
    addMethod(cls, "scrollWheel:", +[](id self, SEL, id event) {
        NSPoint offset = scrollState(self).offset;
        // A positive delta moves back towards the document's start: from offset 100, a deltaY of 2
        // gives 20, and from 50 it gives -30, which place turns into 0.
        offset.x -= objc::msg<CGFloat>(event, "deltaX") * scrollLine;
        offset.y -= objc::msg<CGFloat>(event, "deltaY") * scrollLine;
        scrollTo(self, offset);
    });
    addMethod(cls, "mouseDown:", mouseDown);
    addMethod(cls, "mouseDragged:", +[](id self, SEL, id event) {
        if (scrollState(self).dragging != Bar::None) dragKnob(self, localPoint(self, event));
    });
    addMethod(cls, "mouseUp:", +[](id self, SEL, id) { scrollState(self).dragging = Bar::None; });
    addMethod(cls, "drawRect:", drawRect);
    objc_registerClassPair(cls);
    scrollState.resolve(cls, "_qxNSScrollView");
    return cls;
}

} // namespace
} // namespace appkit

Class NSScrollViewClass() {
    // Built once, at the first call; building it also makes NSView, its superclass, if that does
    // not exist yet.
    static Class cls = appkit::makeScrollView();
    return cls;
}
