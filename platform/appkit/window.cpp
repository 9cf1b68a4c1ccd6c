// NSWindow: a frame on the one screen, a content view, the first responder,
// key state, child windows, closing, and an offscreen surface the views
// draw into.
#include "platform/appkit/view_impl.h"
#include "platform/appkit/window_impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace appkit {

// Builds the NSWindow class at run time and keeps the C++ state of its windows in this slot,
// looked up from the object. Views report areas to redraw, which gather in the dirty list, and
// scrolling adds the areas it copied to the moved list. displayIfNeeded empties both, draws the
// dirty part of the view tree into the offscreen surface and tells the window server what to show.
// A change of size replaces the surface, which marks the whole content dirty again. The class must
// be made through NSWindowClass before the slot is used.
StateSlot<WindowState> windowState;

WindowState& windowOf(id window) { return windowState(window); }

// Walks up the superclass chain, so an instance of a subclass of NSWindow counts as a window too.
// A null object gives false.
bool isWindow(id obj) {
    if (!obj) return false;
    for (Class c = object_getClass(obj); c; c = class_getSuperclass(c))
        if (c == NSWindowClass()) return true;
    return false;
}

namespace {

CGFloat titleHeight(NSUInteger style) { return (style & NSWindowStyleMaskTitled) ? kQXTitleBarHeight : 0; }

// The origin stays, since y grows upwards on the screen: the title bar is added above the content,
// and frame and content share their lower left corner.
NSRect frameForContent(NSRect content, NSUInteger style) {
    content.size.height += titleHeight(style);
    return content;
}
// The inverse of frameForContent, except that a frame lower than its title bar gives a content
// height of 0 instead of a negative one.
NSRect contentForFrame(NSRect frame, NSUInteger style) {
    frame.size.height = std::max(0.0, frame.size.height - titleHeight(style));
    return frame;
}

// The surface has the screen's pixels: at a backing scale of 2 each point
// of the window is two pixels across, and the views draw in points.
void ensureSurface(id self) {
    auto& w = windowState(self);
    const NSRect c = contentForFrame(w.frame, w.styleMask);
    const CGFloat scale = screenScale();
    // Rounded up so that a fraction of a point still has a pixel, and at least 1 so that an empty
    // window gets a bitmap. A content width of 100.25 at scale 2 gives ceil(200.5) = 201 pixels.
    const auto width = std::size_t(std::max(1.0, std::ceil(c.size.width * scale)));
    const auto height = std::size_t(std::max(1.0, std::ceil(c.size.height * scale)));
    // A surface of the right size is kept with its pixels and its dirty list, which makes this
    // cheap to call before each use of the context.
    if (w.context && CGBitmapContextGetWidth(w.context) == width && CGBitmapContextGetHeight(w.context) == height) return;
    if (w.context) CGContextRelease(w.context);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Four bytes to a pixel, which movePixels counts on. The row length of 0 leaves the stride to
    // CoreGraphics, so code that touches the pixels has to ask the context for it.
    w.context = CGBitmapContextCreate(nullptr, width, height, 8, 0, space,
                                      CGBitmapInfo(kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little));
    CGColorSpaceRelease(space);
    if (w.context && scale != 1) CGContextScaleCTM(w.context, scale, scale);
    // The new bitmap holds nothing of the old picture, so the whole content is to be drawn. This
    // one rectangle, in points, replaces the pending ones.
    w.dirty = {NSMakeRect(0, 0, c.size.width, c.size.height)};
}

NSInteger nextWindowNumber() {
    static NSInteger n = 0;
    return ++n;
}

// The size asked for is that of the content; the frame is higher by the title bar if the style has
// one. The backing and defer arguments have no effect.
id initWindow(id self, SEL, NSRect content, NSUInteger style, NSUInteger, BOOL) {
    auto& w = windowState(self);
    w.styleMask = style;
    w.frame = frameForContent(content, style);
    w.number = nextWindowNumber();
    id view = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:",
                            NSMakeRect(0, 0, content.size.width, content.size.height));
    objc::msg<void>(self, "setContentView:", view);
    // Balances the creation above: from here on the window's own reference keeps the view.
    objc_release(view);
    return self;
}

void setContentView(id self, SEL, id view) {
    auto& w = windowState(self);
    // Setting the same view again changes nothing, neither its frame nor the dirty list.
    if (view == w.contentView.get()) return;
    if (id old = w.contentView.get()) {
        // The old view is detached while contentView still holds it, because the reset below may
        // drop the last reference. The first responder is moved off it first, so that it does not
        // point into a tree that has left the window.
        windowViewRemoved(self, old);
        viewOf(old).window = nullptr;
        objc::msg<void>(old, "setNextResponder:", static_cast<id>(nullptr));
        viewsMovedToWindow(old, nullptr);
    }
    // The window takes its reference before the view leaves its former superview, which may have
    // been the only one keeping it alive.
    w.contentView.reset(view);
    if (view) {
        objc::msg<void>(view, "removeFromSuperview");
        const NSRect c = contentForFrame(w.frame, w.styleMask);
        auto& v = viewOf(view);
        v.frame = NSMakeRect(0, 0, c.size.width, c.size.height);
        // An explicit stack visits the view and its descendants. The whole tree has its window
        // pointer set before viewsMovedToWindow runs, so code called from there finds the window
        // from whichever view it starts at.
        std::vector<id> stack{view};
        while (!stack.empty()) {
            id x = stack.back();
            stack.pop_back();
            viewOf(x).window = self;
            for (auto const& s : viewOf(x).subviews) stack.push_back(s.get());
        }
        objc::msg<void>(view, "setNextResponder:", self);
        viewsMovedToWindow(view, self);
    }
    // A window without another first responder is its own, so after the first content view is set
    // the field is not null.
    if (!w.firstResponder) w.firstResponder = self;
    ensureSurface(self);
    const NSRect c = contentForFrame(w.frame, w.styleMask);
    // ensureSurface marks the content dirty only when it makes a new bitmap. Swapping views at an
    // unchanged size needs the mark here.
    w.dirty = {NSMakeRect(0, 0, c.size.width, c.size.height)};
}

// Null stands for the window itself, which is neither asked whether it accepts nor told that it
// becomes or resigns first responder. The result is NO if the new responder does not accept, the
// old one will not resign, or the new one will not take over.
BOOL makeFirstResponder(id self, SEL, id responder) {
    auto& w = windowState(self);
    if (!responder) responder = self;
    if (responder == w.firstResponder) return YES;
    if (responder != self && !objc::msg<BOOL>(responder, "acceptsFirstResponder")) return NO;
    id old = w.firstResponder;
    // The new responder is recorded before the old one resigns, so that it
    // can see who takes over.
    w.firstResponder = responder;
    // A refusal to resign puts the old responder back, as if nothing had been asked.
    if (old && old != self && !objc::msg<BOOL>(old, "resignFirstResponder")) {
        w.firstResponder = old;
        return NO;
    }
    // By now the old responder has resigned and cannot simply be restored, so the window takes the
    // role itself.
    if (responder != self && !objc::msg<BOOL>(responder, "becomeFirstResponder")) {
        w.firstResponder = self;
        return NO;
    }
    return YES;
}

void closeWindow(id self, SEL) {
    auto& w = windowState(self);
    // An observer or delegate may call close again from the notifications below; the flag makes
    // that inner call return at once.
    if (w.closing) return;
    w.closing = true;
    // Keeps the window alive to the end of this function, since delegate code and the parent's
    // removeChildWindow: may both give up references to it.
    objc_retain(self);
    {
        objc::AutoreleasePool pool;
        objc::msg<void>(objc::msg<id>(NSNotificationCenterClass(), "defaultCenter"), "postNotificationName:object:",
                        NSWindowWillCloseNotification, self);
        if (id d = w.delegate; d && responds(d, "windowWillClose:")) {
            id note = objc_autorelease(class_createInstance(NSNotificationClass(), 0));
            objc::msg<void>(d, "windowWillClose:", note);
        }
    }
    objc::msg<void>(self, "orderOut:", static_cast<id>(nullptr));
    if (id p = windowState(self).parent) objc::msg<void>(p, "removeChildWindow:", self);
    if (auto* server = windowServer()) server->windowClosed(self);
    windowState(self).closing = false;
    // Read before the first release, which may deallocate the window and destroy its state. That
    // release balances the retain above; the second gives up the reference that releasedWhenClosed
    // hands to the close.
    const bool release = windowState(self).releasedWhenClosed;
    objc_release(self);
    if (release) objc_release(self);
}

void windowDealloc(id self, SEL) {
    // A window let go without a close leaves the screen too.
    if (auto* server = windowServer(); server && !windowState(self).closing) server->windowClosed(self);
    windowGone(self);
    // The views may outlive the window if something else retains them. Their window pointers and
    // the next responder are not owning, so they are cleared before the window's memory goes.
    if (id view = windowState(self).contentView.get()) {
        std::vector<id> stack{view};
        while (!stack.empty()) {
            id x = stack.back();
            stack.pop_back();
            viewOf(x).window = nullptr;
            for (auto const& s : viewOf(x).subviews) stack.push_back(s.get());
        }
        objc::msg<void>(view, "setNextResponder:", static_cast<id>(nullptr));
    }
    // Children held elsewhere live on, and their parent pointer would dangle otherwise.
    for (auto const& c : windowState(self).children) windowState(c.get()).parent = nullptr;
    // Destroying the state lets go of the content view, the children and the surface. It has to
    // come after the loops above, which read it, and before the superclass frees the object.
    windowState.destroy(self);
    objc::msgSuper<void>(self, NSResponderClass(), sel_registerName("dealloc"));
}

void setFrame(id self, NSRect frame) {
    auto& w = windowState(self);
    const NSRect old = w.frame;
    w.frame = frame;
    // A plain move keeps the surface and the content view as they are; only the server hears of
    // it. With a new size the surface is replaced first and the content view is then resized to
    // fill it.
    if (old.size.width != frame.size.width || old.size.height != frame.size.height) {
        ensureSurface(self);
        if (id v = w.contentView.get()) {
            const NSRect c = contentForFrame(frame, w.styleMask);
            objc::msg<void>(v, "setFrame:", NSMakeRect(0, 0, c.size.width, c.size.height));
        }
    }
    if (auto* server = windowServer()) server->windowMoved(self);
}

void displayIfNeeded(id self, SEL) {
    auto& w = windowState(self);
    if (w.dirty.empty() && w.moved.empty()) return;
    ensureSurface(self);
    // Both lists are taken out before drawing, so an area that a view marks while it draws lands
    // in the emptied list and waits for the next pass.
    const auto rects = std::move(w.dirty);
    w.dirty.clear();
    auto shown = std::move(w.moved);
    w.moved.clear();
    CGContextRef ctx = w.context;
    // Drawing may run code that resizes the window, which releases its context. This reference
    // keeps the bitmap valid until the pass is over.
    CFRetain(ctx);
    for (auto const& r : rects) CGContextClearRect(ctx, r);
    if (id v = w.contentView.get()) drawViewTree(v, ctx, rects);
    // The server gets the scrolled areas along with the drawn ones: their pixels changed in the
    // surface although no view drew them.
    shown.insert(shown.end(), rects.begin(), rects.end());
    if (auto* server = windowServer()) server->windowDrawn(self, shown);
    CGContextRelease(ctx);
}

// Whole pixels of the surface, rows from the top: [x0, x1) x [y0, y1).
struct PixelRect {
    int x0, y0, x1, y1;
};

// Turns the rectangle upside down, as y counts from the bottom and rows from the top, and rounds
// outwards. At height 100, a rectangle at (10, 20) of size 30 by 40 becomes columns 10 to 40 and
// rows 40 to 80, ends excluded.
PixelRect pixelRect(NSRect r, int height) {
    return {int(std::floor(r.origin.x)), int(std::floor(double(height) - (r.origin.y + r.size.height))),
            int(std::ceil(r.origin.x + r.size.width)), int(std::ceil(double(height) - r.origin.y))};
}

bool wholePixels(NSRect r, NSSize offset) {
    for (CGFloat v : {r.origin.x, r.origin.y, r.size.width, r.size.height, offset.width, offset.height})
        if (v != std::floor(v)) return false;
    return true;
}

// Copies the pixels row by row in the order that reads each before it is
// overwritten.
void movePixels(CGContextRef ctx, PixelRect const& from, int dx, int dy) {
    auto* base = static_cast<unsigned char*>(CGBitmapContextGetData(ctx));
    const std::size_t stride = CGBitmapContextGetBytesPerRow(ctx);
    if (!base) return;
    const int rows = from.y1 - from.y0, bytes = (from.x1 - from.x0) * 4;
    for (int i = 0; i < rows; ++i) {
        // Moving down starts with the lowest row. With rows 0 to 2 and dy = 1 the copies run 2 to
        // 3, 1 to 2, 0 to 1; from the top, row 0 would overwrite row 1 before it was read. Within
        // a row memmove copes with the overlap.
        const int y = dy > 0 ? from.y1 - 1 - i : from.y0 + i;
        std::memmove(base + std::size_t(y + dy) * stride + std::size_t(from.x0 + dx) * 4,
                     base + std::size_t(y) * stride + std::size_t(from.x0) * 4, std::size_t(bytes));
    }
}

} // namespace

// Shifts what is already drawn inside r by the offset and marks the rest for drawing. Pixels that
// would leave r are dropped. If nothing of the shifted rectangle stays within r, it returns
// without a copy or a mark.
void windowScrollRect(id window, NSRect r, NSSize offset) {
    auto& w = windowState(window);
    ensureSurface(window);
    const int width = int(CGBitmapContextGetWidth(w.context)), height = int(CGBitmapContextGetHeight(w.context));
    r = NSIntersectionRect(r, NSMakeRect(0, 0, width, height));
    const NSRect to = NSIntersectionRect(NSOffsetRect(r, offset.width, offset.height), r);
    if (NSIsEmptyRect(to)) return;
    // Pixels can be copied only by whole steps. With a fractional edge or offset the area is drawn
    // afresh instead.
    if (!wholePixels(r, offset)) {
        windowViewNeedsDisplay(window, r);
        return;
    }
    // The source is the target moved back, so both lie within r. For r of 100 by 100 at the origin
    // and an offset of (0, 10), the target is y 10 to 100 and the source y 0 to 90.
    const NSRect from = NSOffsetRect(to, -offset.width, -offset.height);
    // The vertical offset changes sign because rows count downwards.
    movePixels(w.context, pixelRect(from, height), int(offset.width), int(-offset.height));
    // Areas still waiting to be drawn held stale pixels, and the copy carried those along, so
    // their shifted places are marked too. The loop runs over a copy because
    // windowViewNeedsDisplay may append to w.dirty and invalidate its iterators.
    const auto pending = w.dirty;
    for (auto const& d : pending) {
        const NSRect part = NSIntersectionRect(d, from);
        if (!NSIsEmptyRect(part)) windowViewNeedsDisplay(window, NSOffsetRect(part, offset.width, offset.height));
    }
    // What the move uncovered in the rectangle is drawn again. The caller
    // asks for the strips its own rectangle uncovers; where that rectangle
    // ran past what shows, the strips along the edge it was cut at are
    // these alone.
    const CGFloat x0 = CGRectGetMinX(r), y0 = CGRectGetMinY(r), x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    const CGFloat tx0 = CGRectGetMinX(to), ty0 = CGRectGetMinY(to), tx1 = CGRectGetMaxX(to), ty1 = CGRectGetMaxY(to);
    // The strips below, above, left and right of the target, in that order; the side ones span
    // only the target's height, so none overlap. In the example of the offset (0, 10) only the
    // lower one, y 0 to 10, is not empty.
    for (NSRect const strip : {NSMakeRect(x0, y0, x1 - x0, ty0 - y0), NSMakeRect(x0, ty1, x1 - x0, y1 - ty1),
                               NSMakeRect(x0, ty0, tx0 - x0, ty1 - ty0), NSMakeRect(tx1, ty0, x1 - tx1, ty1 - ty0)})
        if (!NSIsEmptyRect(strip)) windowViewNeedsDisplay(window, strip);
    w.moved.push_back(to);
}

void windowViewNeedsDisplay(id window, NSRect r) {
    auto& w = windowState(window);
    // Skipped when one pending rectangle already contains r. Two that cover it only together do
    // not count, which costs some repeated drawing but leaves no gap.
    for (auto const& d : w.dirty)
        if (NSEqualRects(NSIntersectionRect(d, r), r)) return;
    w.dirty.push_back(r);
}

// Climbs from the first responder through its superviews; if it meets the view, the responder is
// that view or lies inside it, and the window takes over. No resignFirstResponder is sent. The
// superview links must still be intact when this is called.
void windowViewRemoved(id window, id view) {
    auto& w = windowState(window);
    for (id r = w.firstResponder; r && isView(r); r = viewOf(r).superview)
        if (r == view) {
            w.firstResponder = window;
            break;
        }
}

NSRect contentRectOf(id window) {
    auto const& w = windowState(window);
    return contentForFrame(w.frame, w.styleMask);
}

// The context stays the window's: a caller that keeps it across a possible resize has to retain
// it.
CGContextRef windowContext(id window) {
    ensureSurface(window);
    return windowState(window).context;
}

namespace {

Class makeWindow() {
    Class cls = objc_allocateClassPair(NSResponderClass(), "NSWindow", 0);
    // The slot is added before the class is registered and resolved afterwards, both times under
    // the same name.
    windowState.add(cls, "_qxNSWindow");
    addMethod(cls, "initWithContentRect:styleMask:backing:defer:", initWindow);
    // Goes through the full initializer by message, so a subclass that overrides that one is
    // reached from init as well.
    addMethod(cls, "init", +[](id self, SEL) -> id {
        return objc::msg<id>(self, "initWithContentRect:styleMask:backing:defer:", NSZeroRect, NSUInteger(0),
                             NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    });
    addMethod(cls, "dealloc", windowDealloc);
    addMethod(cls, "contentView", +[](id self, SEL) -> id { return windowState(self).contentView.get(); });
    addMethod(cls, "setContentView:", setContentView);
    addMethod(cls, "makeFirstResponder:", makeFirstResponder);
    addMethod(cls, "firstResponder", +[](id self, SEL) -> id { return windowState(self).firstResponder; });
    addMethod(cls, "setReleasedWhenClosed:", +[](id self, SEL, BOOL on) { windowState(self).releasedWhenClosed = on; });
    addMethod(cls, "isReleasedWhenClosed", +[](id self, SEL) -> BOOL { return windowState(self).releasedWhenClosed; });
    addMethod(cls, "title", +[](id self, SEL) -> id { return windowState(self).title.get(); });
    addMethod(cls, "setTitle:", +[](id self, SEL, id t) {
        windowState(self).title.reset(t);
        if (auto* server = windowServer()) server->titleChanged(self);
    });
    addMethod(cls, "delegate", +[](id self, SEL) -> id { return windowState(self).delegate; });
    addMethod(cls, "setDelegate:", +[](id self, SEL, id d) { windowState(self).delegate = d; });
    addMethod(cls, "setAcceptsMouseMovedEvents:", +[](id self, SEL, BOOL on) { windowState(self).acceptsMouseMoved = on; });
    addMethod(cls, "acceptsMouseMovedEvents", +[](id self, SEL) -> BOOL { return windowState(self).acceptsMouseMoved; });
    addMethod(cls, "setRestorable:", +[](id self, SEL, BOOL on) { windowState(self).restorable = on; });
    addMethod(cls, "addChildWindow:ordered:", +[](id self, SEL, id child, NSInteger) {
        if (!child || child == self) return;
        auto& c = windowState(child);
        // Adding a child twice has no effect. A child of another window leaves that one first, so
        // it is in one list of children at a time.
        if (c.parent == self) return;
        if (c.parent) objc::msg<void>(c.parent, "removeChildWindow:", child);
        c.parent = self;
        windowState(self).children.emplace_back(child);
        if (windowState(self).visible) objc::msg<void>(child, "orderFront:", static_cast<id>(nullptr));
    });
    addMethod(cls, "removeChildWindow:", +[](id self, SEL, id child) {
        auto& ch = windowState(self).children;
        auto it = std::find_if(ch.begin(), ch.end(), [&](Strong const& s) { return s.get() == child; });
        if (it == ch.end()) return;
        windowState(child).parent = nullptr;
        // Holds the child until the function returns. If the list had the last reference, the
        // child is then deallocated after the erase has finished, not in the middle of it.
        Strong keep = *it;
        ch.erase(it);
    });
    addMethod(cls, "parentWindow", +[](id self, SEL) -> id { return windowState(self).parent; });
    addMethod(cls, "close", closeWindow);
    // The polite way to close: a delegate that implements windowShouldClose: can refuse. Sending
    // close directly does not ask.
    addMethod(cls, "performClose:", +[](id self, SEL, id) {
        id d = windowState(self).delegate;
        if (d && responds(d, "windowShouldClose:") && !objc::msg<BOOL>(d, "windowShouldClose:", self)) return;
        objc::msg<void>(self, "close");
    });
    addMethod(cls, "orderFront:", +[](id self, SEL, id) {
        windowState(self).visible = true;
        windowOrderedIn(self);
        if (auto* server = windowServer()) server->windowOrdered(self, true);
        // The children follow their parent, so they are ordered in front of it.
        for (auto const& c : windowState(self).children) objc::msg<void>(c.get(), "orderFront:", static_cast<id>(nullptr));
    });
    addMethod(cls, "orderOut:", +[](id self, SEL, id) {
        auto& w = windowState(self);
        // A window that is not on the screen has nothing to undo, so closing a hidden one reports
        // no ordering out.
        if (!w.visible) return;
        w.visible = false;
        windowOrderedOut(self);
        if (auto* server = windowServer()) server->windowOrdered(self, false);
    });
    addMethod(cls, "makeKeyAndOrderFront:", +[](id self, SEL, id) {
        objc::msg<void>(self, "orderFront:", static_cast<id>(nullptr));
        objc::msg<void>(self, "makeKeyWindow");
    });
    addMethod(cls, "makeKeyWindow", +[](id self, SEL) {
        // Asked by message, so that a subclass may decide otherwise than the style mask does.
        if (objc::msg<BOOL>(self, "canBecomeKeyWindow")) makeKey(self);
    });
    addMethod(cls, "canBecomeKeyWindow", +[](id self, SEL) -> BOOL {
        return (windowState(self).styleMask & (NSWindowStyleMaskTitled | NSWindowStyleMaskResizable)) != 0;
    });
    addMethod(cls, "isVisible", +[](id self, SEL) -> BOOL { return windowState(self).visible; });
    addMethod(cls, "isKeyWindow", +[](id self, SEL) -> BOOL { return keyWindow() == self; });
    // On a screen 1000 high a window 400 high has 600 to spare: its lower edge goes to 300 + 100 =
    // 400, which leaves 200 above it. Rounding down keeps the origin on whole points.
    addMethod(cls, "center", +[](id self, SEL) {
        const NSRect screen = objc::msg<NSRect>(objc::msg<id>(NSScreenClass(), "mainScreen"), "frame");
        NSRect f = windowState(self).frame;
        f.origin.x = std::floor((screen.size.width - f.size.width) / 2);
        // A little above the middle, as on the platform.
        f.origin.y = std::floor((screen.size.height - f.size.height) / 2 + (screen.size.height - f.size.height) / 6);
        setFrame(self, f);
    });
    addMethod(cls, "frame", +[](id self, SEL) -> NSRect { return windowState(self).frame; });
    addMethod(cls, "setFrameOrigin:", +[](id self, SEL, NSPoint p) {
        NSRect f = windowState(self).frame;
        f.origin = p;
        setFrame(self, f);
    });
    addMethod(cls, "setFrameTopLeftPoint:", +[](id self, SEL, NSPoint p) {
        NSRect f = windowState(self).frame;
        // The point names the upper left corner, while a frame is stored by its lower left one.
        f.origin = NSMakePoint(p.x, p.y - f.size.height);
        setFrame(self, f);
    });
    addMethod(cls, "setFrame:display:", +[](id self, SEL, NSRect f, BOOL) { setFrame(self, f); });
    addMethod(cls, "setContentSize:", +[](id self, SEL, NSSize s) {
        auto const& w = windowState(self);
        NSRect c = contentForFrame(w.frame, w.styleMask);
        // The top edge stays where it is.
        const CGFloat top = c.origin.y + c.size.height;
        c.size = s;
        // With the content at y 100 and 300 high the top is at 400; a new height of 200 moves the
        // origin to 200.
        c.origin.y = top - s.height;
        setFrame(self, frameForContent(c, w.styleMask));
    });
    // The frame shrunk where it is larger than the screen's visible frame and
    // moved into it, so that all of the window shows.
    addMethod(cls, "constrainFrameRect:toScreen:", +[](id, SEL, NSRect f, id screen) -> NSRect {
        const NSRect v = screen ? objc::msg<NSRect>(screen, "visibleFrame") : screenVisibleFrame();
        // The size is cut first, so that the upper limits of the clamps below are not under the
        // lower ones, which std::clamp requires. On a visible width of 0 to 1000, a frame 300 wide
        // at x 900 moves to 700.
        f.size.width = std::min(f.size.width, v.size.width);
        f.size.height = std::min(f.size.height, v.size.height);
        f.origin.x = std::clamp(f.origin.x, v.origin.x, v.origin.x + v.size.width - f.size.width);
        f.origin.y = std::clamp(f.origin.y, v.origin.y, v.origin.y + v.size.height - f.size.height);
        return f;
    });
    addMethod(cls, "frameRectForContentRect:", +[](id self, SEL, NSRect r) -> NSRect {
        return frameForContent(r, windowState(self).styleMask);
    });
    addMethod(cls, "contentRectForFrameRect:", +[](id self, SEL, NSRect r) -> NSRect {
        return contentForFrame(r, windowState(self).styleMask);
    });
    addMethod(cls, "styleMask", +[](id self, SEL) -> NSUInteger { return windowState(self).styleMask; });
    addMethod(cls, "screen", +[](id, SEL) -> id { return objc::msg<id>(NSScreenClass(), "mainScreen"); });
    // Every window is on the one screen and backed at its scale.
    addMethod(cls, "backingScaleFactor", +[](id, SEL) -> CGFloat { return screenScale(); });
    // Computed from the current input state, not from an event. The result is relative to the
    // content's lower left corner and may be negative or beyond the content when the pointer is
    // outside.
    addMethod(cls, "mouseLocationOutsideOfEventStream", +[](id self, SEL) -> NSPoint {
        const NSPoint p = inputState().mouseLocation;
        const NSRect c = contentRectOf(self);
        return NSMakePoint(p.x - c.origin.x, p.y - c.origin.y);
    });
    // Window coordinates start at the content's lower left corner, so the conversions to and from
    // the screen only shift the origin and leave the size alone.
    addMethod(cls, "convertRectToScreen:", +[](id self, SEL, NSRect r) -> NSRect {
        const NSRect c = contentRectOf(self);
        r.origin.x += c.origin.x;
        r.origin.y += c.origin.y;
        return r;
    });
    addMethod(cls, "convertRectFromScreen:", +[](id self, SEL, NSRect r) -> NSRect {
        const NSRect c = contentRectOf(self);
        r.origin.x -= c.origin.x;
        r.origin.y -= c.origin.y;
        return r;
    });
    addMethod(cls, "convertBaseToScreen:", +[](id self, SEL, NSPoint p) -> NSPoint {
        const NSRect c = contentRectOf(self);
        return NSMakePoint(p.x + c.origin.x, p.y + c.origin.y);
    });
    addMethod(cls, "convertScreenToBase:", +[](id self, SEL, NSPoint p) -> NSPoint {
        const NSRect c = contentRectOf(self);
        return NSMakePoint(p.x - c.origin.x, p.y - c.origin.y);
    });
    addMethod(cls, "enableCursorRects", +[](id self, SEL) { windowState(self).cursorRectsEnabled = true; });
    addMethod(cls, "disableCursorRects", +[](id self, SEL) { windowState(self).cursorRectsEnabled = false; });
    // The old rectangles are discarded before the view sets up new ones, so they do not pile up.
    addMethod(cls, "invalidateCursorRectsForView:", +[](id, SEL, id view) {
        if (!view) return;
        objc::msg<void>(view, "discardCursorRects");
        objc::msg<void>(view, "resetCursorRects");
    });
    addMethod(cls, "setOpaque:", +[](id self, SEL, BOOL on) { windowState(self).opaque = on; });
    addMethod(cls, "setAlphaValue:", +[](id self, SEL, CGFloat a) { windowState(self).alpha = a; });
    addMethod(cls, "alphaValue", +[](id self, SEL) -> CGFloat { return windowState(self).alpha; });
    addMethod(cls, "setBackgroundColor:", +[](id self, SEL, id c) { windowState(self).backgroundColor.reset(c); });
    addMethod(cls, "backgroundColor", +[](id self, SEL) -> id { return windowState(self).backgroundColor.get(); });
    addMethod(cls, "setHasShadow:", +[](id self, SEL, BOOL on) { windowState(self).hasShadow = on; });
    addMethod(cls, "setLevel:", +[](id self, SEL, NSInteger l) { windowState(self).level = l; });
    addMethod(cls, "level", +[](id self, SEL) -> NSInteger { return windowState(self).level; });
    addMethod(cls, "windowNumber", +[](id self, SEL) -> NSInteger { return windowState(self).number; });
    addMethod(cls, "display", +[](id self, SEL) {
        const NSRect c = contentRectOf(self);
        // Replaces the dirty list by the whole content, which makes displayIfNeeded draw even if
        // nothing was marked.
        windowState(self).dirty = {NSMakeRect(0, 0, c.size.width, c.size.height)};
        objc::msg<void>(self, "displayIfNeeded");
    });
    addMethod(cls, "displayIfNeeded", displayIfNeeded);
    addMethod(cls, "sendEvent:", windowSendEvent);
    objc_registerClassPair(cls);
    windowState.resolve(cls, "_qxNSWindow");
    return cls;
}

} // namespace
} // namespace appkit

Class NSWindowClass() {
    // The static makes the class on the first call and once only, as the runtime does not allow a
    // second class of the same name.
    static Class cls = appkit::makeWindow();
    return cls;
}
