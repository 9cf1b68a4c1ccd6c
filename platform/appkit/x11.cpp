// The X11 window server: X windows that show the stand-in's windows, and
// the display's input turned into native events.
#include "platform/appkit/x11.h"
#include "platform/appkit/x11drag.h"
#include "platform/appkit/x11input.h"
#include "platform/appkit/x11wm.h"

#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/cursor.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/event.h"
#include "platform/appkit/window_impl.h"
#include "platform/pasteboard/dragging.h"
#include "platform/pasteboard/pasteboardx11.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <cstdio>
#include <cstdlib>

namespace appkit::x11 {

int displayScale(std::string_view resources, char const* gdkScale) {
    auto number = [](std::string_view text) -> std::optional<double> {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
        double v = 0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (error != std::errc() || end != text.data() + text.size() || !(v > 0)) return std::nullopt;
        return v;
    };
    // GDK_SCALE is the person's own word for every program; only whole
    // scales count, and the build makes pictures for 1x and 2x.
    if (gdkScale && *gdkScale)
        if (auto const v = number(gdkScale); v && *v == std::floor(*v)) return *v >= 2 ? 2 : 1;
    // The desktop's resources, one "name:\tvalue" a line.
    for (std::size_t at = 0; at < resources.size();) {
        std::size_t end = resources.find('\n', at);
        if (end == std::string_view::npos) end = resources.size();
        std::string_view const line = resources.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view key = "Xft.dpi:";
        if (line.substr(0, key.size()) != key) continue;
        auto const dpi = number(line.substr(key.size()));
        return dpi && *dpi >= displayScaleDpi ? 2 : 1;
    }
    return 1;
}

} // namespace appkit::x11

#if !QX_APPKIT_X11

namespace appkit::x11 {
bool connect(std::string const&) { return false; }
bool connected() { return false; }
void disconnect() {}
void connectFromEnvironment() {
    if (std::getenv("QX_X11")) std::fprintf(stderr, "[AppKit] WARN this build shows no X11 windows\n");
}
unsigned long windowId(id) { return 0; }
bool shown(id) { return false; }
char16_t keyCharacter(unsigned long) { return 0; }
void grabInput(id) {}
void ungrabInput() {}
LastWords::LastWords(std::function<void()>) {}
LastWords::~LastWords() = default;
} // namespace appkit::x11

#else

// Xlib's macros (None, True, Always, ...) stay inside this file: it is kept
// out of the unity batches.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "platform/appkit/x11keysyms.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace appkit::x11 {
namespace {

// The drag-and-drop protocol version our windows speak (XdndAware).
constexpr long x11XdndVersion = 5;
// A drop's data that comes in pieces is given up when the next piece
// keeps away this long: the other program has gone or hung.
constexpr double x11DropPieceSeconds = 3;

// Presses of one button this close in time (ms) and place (pixels) count
// as one multiple click, as on a desktop.
constexpr Time x11DoubleClickMillis = 500;
constexpr int x11DoubleClickSlop = 4;

constexpr long x11EventMask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                              FocusChangeMask | PropertyChangeMask;

// Beyond this many rectangles one drawing goes out as their bounding box.
constexpr std::size_t x11MaxRects = 16;

struct X11Shown {
    Window xid = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
    bool framed = false;               // a window manager reparented it into a frame of its own
    bool exposed = false;              // the server's exposures since mapping are all answered
    std::vector<XRectangle> exposures; // asked for by the server, not yet copied
};

// The X rectangle from (x0, y0) to (x1, y1); empty when those do not span
// one.
XRectangle x11Rect(int x0, int y0, int x1, int y1) {
    if (x1 <= x0 || y1 <= y0) return XRectangle{0, 0, 0, 0};
    return XRectangle{short(x0), short(y0), static_cast<unsigned short>(x1 - x0), static_cast<unsigned short>(y1 - y0)};
}

// Whole pixels covering a rectangle of the surface in window base
// coordinates (y up, `height` rows), as an X rectangle (y down), clipped to
// `width` by `height`; empty when nothing is left.
XRectangle x11PixelRect(NSRect r, int width, int height) {
    const int x0 = std::max(0, int(std::floor(r.origin.x)));
    const int x1 = std::min(width, int(std::ceil(r.origin.x + r.size.width)));
    const int y0 = std::max(0, int(std::floor(double(height) - (r.origin.y + r.size.height))));
    const int y1 = std::min(height, int(std::ceil(double(height) - r.origin.y)));
    return x11Rect(x0, y0, x1, y1);
}

XRectangle x11Bounds(std::vector<XRectangle> const& rects) {
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (auto const& r : rects) {
        x0 = std::min(x0, int(r.x));
        y0 = std::min(y0, int(r.y));
        x1 = std::max(x1, int(r.x) + int(r.width));
        y1 = std::max(y1, int(r.y) + int(r.height));
    }
    return x11Rect(x0, y0, x1, y1);
}

NSUInteger x11Modifiers(unsigned state) {
    NSUInteger m = 0;
    if (state & ShiftMask) m |= NSEventModifierFlagShift;
    if (state & LockMask) m |= NSEventModifierFlagCapsLock;
    if (state & ControlMask) m |= NSEventModifierFlagCommand;
    if (state & Mod4Mask) m |= NSEventModifierFlagControl;
    if (state & Mod1Mask) m |= NSEventModifierFlagOption;
    return m;
}

// The platform's character of a key: function keys in the private range,
// the rest as Unicode; 0 for none.
char16_t x11Character(KeySym k) {
    switch (k) {
    case XK_Return: return u'\r';
    case XK_KP_Enter: return 3;
    case XK_BackSpace: return 0x7F;
    case XK_Tab: return u'\t';
    case XK_ISO_Left_Tab: return 25; // Shift and Tab, as the platform types it
    case XK_Escape: return 0x1B;
    case XK_Delete:
    case XK_KP_Delete: return NSDeleteFunctionKey;
    case XK_Insert:
    case XK_KP_Insert: return NSInsertFunctionKey;
    case XK_Up:
    case XK_KP_Up: return NSUpArrowFunctionKey;
    case XK_Down:
    case XK_KP_Down: return NSDownArrowFunctionKey;
    case XK_Left:
    case XK_KP_Left: return NSLeftArrowFunctionKey;
    case XK_Right:
    case XK_KP_Right: return NSRightArrowFunctionKey;
    case XK_Home:
    case XK_KP_Home: return NSHomeFunctionKey;
    case XK_End:
    case XK_KP_End: return NSEndFunctionKey;
    case XK_Page_Up:
    case XK_KP_Page_Up: return NSPageUpFunctionKey;
    case XK_Page_Down:
    case XK_KP_Page_Down: return NSPageDownFunctionKey;
    default: break;
    }
    if (k >= XK_F1 && k <= XK_F35) return char16_t(NSF1FunctionKey + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return char16_t(u'0' + (k - XK_KP_0));
    switch (k) {
    case XK_KP_Decimal: return u'.';
    case XK_KP_Multiply: return u'*';
    case XK_KP_Add: return u'+';
    case XK_KP_Subtract: return u'-';
    case XK_KP_Divide: return u'/';
    case XK_KP_Equal: return u'=';
    default: break;
    }
    if ((k >= 0x20 && k <= 0x7E) || (k >= 0xA0 && k <= 0xFF)) return char16_t(k);
    if ((k & 0xFF000000) == 0x01000000 && (k & 0xFFFFFF) < 0x10000) return char16_t(k & 0xFFFF);
    // The letters of most layouts beyond Latin-1 come as keysyms of X's
    // older character sets.
    return legacyKeysymCharacter(k);
}

// The platform's hardware code of the keys the toolkit tells apart by it
// (the keypad); 0 for the rest.
unsigned short x11KeyCode(KeySym k) {
    switch (k) {
    case XK_KP_Decimal: return 65;
    case XK_KP_Multiply: return 67;
    case XK_KP_Add: return 69;
    case XK_KP_Divide: return 75;
    case XK_KP_Enter: return 76;
    case XK_KP_Subtract: return 78;
    case XK_KP_8: return 91;
    case XK_KP_9: return 92;
    default: break;
    }
    if (k >= XK_KP_0 && k <= XK_KP_7) return static_cast<unsigned short>(82 + (k - XK_KP_0));
    return 0;
}

bool x11IsModifierKey(KeySym k) {
    return (k >= XK_Shift_L && k <= XK_Hyper_R) || k == XK_Mode_switch || k == XK_ISO_Level3_Shift;
}

unsigned x11CursorShape(std::string const& name) {
    static const std::map<std::string, unsigned> shapes{
        {"IBeamCursor", XC_xterm},
        {"crosshairCursor", XC_crosshair},
        {"closedHandCursor", XC_fleur},
        {"openHandCursor", XC_hand1},
        {"pointingHandCursor", XC_hand2},
        {"resizeLeftCursor", XC_sb_left_arrow},
        {"resizeRightCursor", XC_sb_right_arrow},
        {"resizeLeftRightCursor", XC_sb_h_double_arrow},
        {"resizeUpCursor", XC_sb_up_arrow},
        {"resizeDownCursor", XC_sb_down_arrow},
        {"resizeUpDownCursor", XC_sb_v_double_arrow},
        {"disappearingItemCursor", XC_pirate},
        {"operationNotAllowedCursor", XC_X_cursor},
        {"dragLinkCursor", XC_plus},
        {"dragCopyCursor", XC_plus},
        {"contextualMenuCursor", XC_left_ptr},
    };
    auto it = shapes.find(name);
    return it == shapes.end() ? XC_left_ptr : it->second;
}

class X11Server final : public WindowServer, public DragWindows {
public:
    explicit X11Server(Display* d) : display_(d), wm_(d) {
        screen_ = DefaultScreen(d);
        visual_ = DefaultVisual(d, screen_);
        depth_ = DefaultDepth(d, screen_);
        wmProtocols_ = XInternAtom(d, "WM_PROTOCOLS", False);
        wmDelete_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
        netWmName_ = XInternAtom(d, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(d, "UTF8_STRING", False);
        frameExtentsAtom_ = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        scale_ = displayScale(resources(), std::getenv("GDK_SCALE"));
        for (auto& [atom, name] : std::initializer_list<std::pair<Atom*, char const*>>{
                 {&xdndAware_, "XdndAware"},       {&xdndEnter_, "XdndEnter"},
                 {&xdndPosition_, "XdndPosition"}, {&xdndStatus_, "XdndStatus"},
                 {&xdndLeave_, "XdndLeave"},       {&xdndDrop_, "XdndDrop"},
                 {&xdndFinished_, "XdndFinished"}, {&xdndSelection_, "XdndSelection"},
                 {&xdndTypeList_, "XdndTypeList"}, {&xdndCopy_, "XdndActionCopy"},
                 {&xdndMove_, "XdndActionMove"},   {&xdndLink_, "XdndActionLink"},
                 {&uriList_, "text/uri-list"},     {&dropData_, "QX_XDND_DATA"}})
            *atom = XInternAtom(d, name, False);
        // Pixels go out as they are when the visual is the usual 24-bit one.
        direct_ = visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF &&
                  (depth_ == 24 || depth_ == 32);

        CFFileDescriptorContext ctx{0, this, nullptr, nullptr, nullptr};
        fd_ = CFFileDescriptorCreate(nullptr, ConnectionNumber(d), false, &X11Server::readable, &ctx);
        CFFileDescriptorEnableCallBacks(fd_, kCFFileDescriptorReadCallBack);
        source_ = CFFileDescriptorCreateRunLoopSource(nullptr, fd_, 0);
        CFRunLoopAddSource(CFRunLoopGetMain(), source_, kCFRunLoopCommonModes);
        // Xlib may have read events off the connection while it waited for
        // a reply; those are handled before the loop sleeps, and at the end
        // of a run outside the display's handlers: a modal session turned
        // between the items of a load runs rounds that never sleep, and its
        // window would never learn that it was mapped.
        CFRunLoopObserverContext octx{0, this, nullptr, nullptr, nullptr};
        observer_ = CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting | kCFRunLoopExit, true, 1,
                                            &X11Server::beforeWaiting, &octx);
        CFRunLoopAddObserver(CFRunLoopGetMain(), observer_, kCFRunLoopCommonModes);
        dragger_ = std::make_unique<Dragger>(d, *this);
        input_ = std::make_unique<InputMethod>(d);
    }

    ~X11Server() override {
        dragger_.reset();
        input_.reset();
        for (auto const& [window, shown] : shown_) XDestroyWindow(display_, shown.xid);
        shown_.clear();
        for (auto const& [shape, cursor] : cursors_) XFreeCursor(display_, cursor);
        CFRunLoopRemoveObserver(CFRunLoopGetMain(), observer_, kCFRunLoopCommonModes);
        CFRunLoopObserverInvalidate(observer_);
        CFRelease(observer_);
        CFRunLoopRemoveSource(CFRunLoopGetMain(), source_, kCFRunLoopCommonModes);
        CFFileDescriptorInvalidate(fd_);
        CFRelease(source_);
        CFRelease(fd_);
        XCloseDisplay(display_);
    }

    X11Server(X11Server const&) = delete;
    X11Server& operator=(X11Server const&) = delete;

    void windowOrdered(id window, bool visible) override {
        if (!visible) {
            auto it = shown_.find(window);
            if (it == shown_.end()) return;
            XUnmapWindow(display_, it->second.xid);
            it->second.mapped = it->second.exposed = false;
            it->second.exposures.clear();
            XFlush(display_);
            return;
        }
        X11Shown& s = ensure(window);
        place(window, s);
        XMapRaised(display_, s.xid);
        restack();
        XFlush(display_);
    }

    // Our windows stand on the display in the application's order: a
    // window of a higher level (a menu over a tooltip over a dialog over
    // the editor) stays above one mapped after it. Framed windows are
    // stacked by their window manager, which keeps a dialog above the
    // window it belongs to.
    void restack() {
        std::vector<Window> order;
        for (id w : orderedWindows())
            if (auto it = shown_.find(w); it != shown_.end() && !it->second.framed) order.push_back(it->second.xid);
        if (order.size() > 1) XRestackWindows(display_, order.data(), int(order.size()));
    }

    void windowMoved(id window) override {
        auto it = shown_.find(window);
        if (it == shown_.end()) return;
        place(window, it->second);
        XFlush(display_);
    }

    // Only what was drawn goes to the server. Before the server has asked
    // for the whole window (its exposures after mapping) nothing goes: the
    // exposures copy the surface as it is then.
    void windowDrawn(id window, std::vector<NSRect> const& rects) override {
        auto it = shown_.find(window);
        if (it == shown_.end() || !it->second.mapped || !it->second.exposed) return;
        CGContextRef c = windowContext(window);
        const int w = int(CGBitmapContextGetWidth(c)), h = int(CGBitmapContextGetHeight(c));
        std::vector<XRectangle> pixels;
        for (auto const& r : rects) {
            const XRectangle p = x11PixelRect(
                NSMakeRect(r.origin.x * scale_, r.origin.y * scale_, r.size.width * scale_, r.size.height * scale_), w, h);
            if (p.width && p.height) pixels.push_back(p);
        }
        if (pixels.size() > x11MaxRects) pixels = {x11Bounds(pixels)};
        put(window, it->second, pixels);
    }

    void windowClosed(id window) override {
        if (window == grab_) ungrab();
        auto it = shown_.find(window);
        if (it == shown_.end()) return;
        if (focus_ == it->second.xid) focus_ = 0;
        if (drop_ && drop_->target == it->second.xid) endDrop();
        dragger_->windowClosed(window);
        input_->windowGone(it->second.xid);
        XDestroyWindow(display_, it->second.xid);
        byId_.erase(it->second.xid);
        shown_.erase(it);
        XFlush(display_);
    }

    // The toolkit chose a key window: X keyboard focus follows, once the X
    // window can take it (mapped; else when its mapping is seen). What the
    // server reports about the focus from before this choice is stale: the
    // request sent now (the focus, or a no-op) marks where the choice stands
    // among the server's events.
    void keyWindowChanged(id window) override {
        if (followingX_) return;
        chosen_ = NextRequest(display_);
        auto it = window ? shown_.find(window) : shown_.end();
        if (it != shown_.end() && it->second.mapped) focusX(it->second.xid);
        else XNoOp(display_);
        XFlush(display_);
    }

    // The window manager keeps a modal window above the window it belongs
    // to and lets it hold the focus; once the session ends that window
    // takes the focus back.
    void modalChanged(id window, bool running) override {
        if (running) {
            X11Shown& s = ensure(window);
            wm_.modal(s.xid, true, s.mapped);
        } else if (auto it = shown_.find(window); it != shown_.end()) {
            wm_.modal(it->second.xid, false, it->second.mapped);
        }
        XFlush(display_);
    }

    void cursorChanged(id cursor) override {
        const Cursor c = xCursor(x11CursorShape(cursorName(cursor)));
        for (auto const& [window, s] : shown_) XDefineCursor(display_, s.xid, c);
        XFlush(display_);
    }

    void titleChanged(id window) override {
        auto it = shown_.find(window);
        if (it == shown_.end()) return;
        title(window, it->second.xid);
        XFlush(display_);
    }

    // The part of the screen a titled window's frame may take: the work
    // area, less what the window manager's frames add beyond the title bar
    // that the window's frame counts. A window whose frame fits it stands
    // whole on the screen in the window manager's frame.
    void updateVisibleFrame() {
        const RootRect area = wm_.workArea();
        const int top = std::max(0, extents_.top - int(std::ceil(kQXTitleBarHeight * scale_)));
        const int width = std::max(1, area.width - extents_.left - extents_.right);
        const int height = std::max(1, area.height - top - extents_.bottom);
        const NSPoint topLeft = screenPoint(area.x + extents_.left, area.y + top);
        screenVisibleFrame(NSMakeRect(topLeft.x, topLeft.y - height / scale_, width / scale_, height / scale_));
    }

    // Pixels of the X screen per point of the platform's.
    double scale() const { return scale_; }

    // A point of the X screen (root, y down, pixels) on the platform's
    // screen (y up, points).
    NSPoint screenPoint(int rootX, int rootY) const override {
        return NSMakePoint(rootX / scale_, screenHeight() - rootY / scale_);
    }

    Window windowId(id window) const {
        auto it = shown_.find(window);
        return it == shown_.end() ? 0 : it->second.xid;
    }

    // What the drags begun in our windows ask.
    unsigned long xidOf(id window) const override { return windowId(window); }
    NSPoint baseOf(id window, int rootX, int rootY) const override {
        auto it = shown_.find(window);
        return it == shown_.end() ? NSMakePoint(0, 0) : base(window, rootX - it->second.x, rootY - it->second.y);
    }

    bool shown(id window) const {
        auto it = shown_.find(window);
        return it != shown_.end() && it->second.mapped && it->second.exposed && windowOf(window).dirty.empty();
    }

    // ---- grabs while a menu tracks

    void grab(id window) {
        ungrab();
        grab_ = window;
        tryGrab();
    }

    void ungrab() {
        if (grabbed_) {
            XUngrabPointer(display_, CurrentTime);
            XUngrabKeyboard(display_, CurrentTime);
            XFlush(display_);
        }
        grab_ = nullptr;
        grabbed_ = false;
    }

    // A grab needs a viewable window: until the window's mapping is seen,
    // it is tried again then.
    void tryGrab() {
        if (!grab_ || grabbed_) return;
        auto it = shown_.find(grab_);
        if (it == shown_.end() || !it->second.mapped) return;
        constexpr unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
        const Window xid = it->second.xid;
        if (XGrabPointer(display_, xid, True, mask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime) != GrabSuccess) return;
        XGrabKeyboard(display_, xid, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XFlush(display_);
        grabbed_ = true;
    }

    // The window whose X window holds the keyboard focus, as the server
    // last told; nil when none of ours does.
    id focusWindow() const { return windowOfX(focus_); }

    // Handles what the display has sent, one event at a time. A handler may
    // run a loop of its own (a drop that opens a modal dialog, a close
    // that asks first): that loop pumps again and handles the events after
    // the one in hand, so the display is answered while it runs.
    void pump() {
        ++pumping_;
        struct Done {
            int& depth;
            ~Done() { --depth; }
        } done{pumping_};
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (input_->filter(e, focus_)) continue; // a dead key, a key of a Compose sequence
            handle(e);
        }
        followFocus();
    }

private:
    static void readable(CFFileDescriptorRef f, CFOptionFlags, void* info) {
        // Waited for again before the events are handled: a loop nested in
        // a handler wakes for the display too.
        CFFileDescriptorEnableCallBacks(f, kCFFileDescriptorReadCallBack);
        static_cast<X11Server*>(info)->pump();
    }
    // At the end of a run only outside a handler: the loops that a handler
    // runs itself (the driver's, before it moves a drag on) hear of the
    // display when they wait, as before, and never in the middle of a step.
    // Before the loop sleeps only what Xlib holds already is handled: the
    // sleep itself waits on the display's descriptor for the rest, so an
    // idle window asks the socket for nothing on each of its timers.
    static void beforeWaiting(CFRunLoopObserverRef, CFRunLoopActivity activity, void* info) {
        auto* server = static_cast<X11Server*>(info);
        if (activity == kCFRunLoopExit) {
            if (server->pumping_ == 0) server->pump();
            return;
        }
        // A turn that asked the server for nothing has nothing to flush.
        if (const unsigned long next = XNextRequest(server->display_); next != server->flushedBefore_) {
            XFlush(server->display_);
            server->flushedBefore_ = next;
        }
        if (XQLength(server->display_) > 0 || server->focusMoved_) server->pump();
    }

    // The window may have been unmapped meanwhile: then the focus stays
    // where it is, and the server's focus events say where that is.
    void focusX(Window xid) {
        pasteboard::x11::ErrorStretch unviewable(display_);
        XSetInputFocus(display_, xid, RevertToPointerRoot, CurrentTime);
    }

    void focusChange(XFocusChangeEvent const& f) {
        // Grabs lend the keyboard for a while; they do not move the focus.
        if (f.mode == NotifyGrab || f.mode == NotifyUngrab) return;
        if (f.type == FocusOut && f.detail == NotifyInferior) return; // still inside
        // NotifyPointer: with the focus on the root (no window manager,
        // nothing focused) keys go to the window under the pointer, which
        // holds the focus while the pointer is in it.
        if (f.type == FocusIn) focus_ = f.window;
        else if (focus_ == f.window) focus_ = 0;
        // What the server did before the toolkit last chose a key window is
        // overtaken by that choice.
        if (f.serial >= chosen_) focusMoved_ = true;
    }

    // The key window follows where the server put the keyboard focus, once
    // a batch of events is handled (focus moving between two of our windows
    // comes as an out and an in: the key window changes once).
    void followFocus() {
        if (!focusMoved_) return;
        focusMoved_ = false;
        id const now = keyWindow();
        id const focused = windowOfX(focus_);
        if (focused == now) return;
        // A modal window keeps the keyboard (and stays key) against the
        // windows it locks out; the focus goes back to it.
        if (id modal = objc::msg<id>(sharedApplication(), "modalWindow"); modal && focused && lockedOut(focused, modal)) {
            auto it = shown_.find(modal);
            if (it != shown_.end() && it->second.mapped) {
                chosen_ = NextRequest(display_);
                focusX(it->second.xid);
                XFlush(display_);
            }
            return;
        }
        followingX_ = true;
        if (focused) objc::msg<void>(focused, "makeKeyWindow");
        else if (shown_.count(now)) makeKey(nullptr); // the focus went to another program's window
        followingX_ = false;
    }

    // The windows whose input a modal session drops: all but the modal
    // window, the windows above its level and its children.
    static bool lockedOut(id window, id modal) {
        auto const& w = windowOf(window);
        return window != modal && w.level <= windowOf(modal).level && w.parent != modal;
    }

    double screenHeight() const {
        return objc::msg<NSRect>(objc::msg<id>(NSScreenClass(), "mainScreen"), "frame").size.height;
    }

    X11Shown& ensure(id window) {
        auto it = shown_.find(window);
        if (it != shown_.end()) return it->second;
        X11Shown s;
        geometry(window, s);
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(display_, screen_);
        a.event_mask = x11EventMask;
        // Windows without decoration (pop-ups, menus, tooltips) are placed
        // by us, not by a window manager.
        a.override_redirect = windowOf(window).styleMask == NSWindowStyleMaskBorderless ? True : False;
        s.xid = XCreateWindow(display_, RootWindow(display_, screen_), s.x, s.y, unsigned(s.width), unsigned(s.height), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect,
                              &a);
        XSetWMProtocols(display_, s.xid, &wmDelete_, 1);
        // Other programs may drag files onto every window of ours.
        const long version = x11XdndVersion;
        XChangeProperty(display_, s.xid, xdndAware_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        wm_.describe(s.xid, description(window, s));
        input_->windowMade(s.xid, x11EventMask);
        title(window, s.xid);
        byId_[s.xid] = window;
        return shown_.emplace(window, s).first->second;
    }

    // What the window manager is told of a window. A child window (a dialog
    // over the window it belongs to) stays above its parent.
    WindowDescription description(id window, X11Shown const& s) const {
        auto const& w = windowOf(window);
        WindowDescription d;
        if (w.styleMask == NSWindowStyleMaskBorderless)
            d.kind = w.level >= NSPopUpMenuWindowLevel ? WindowKind::Menu : WindowKind::Tooltip;
        else if (w.parent || w.level >= NSModalPanelWindowLevel)
            d.kind = WindowKind::Dialog;
        if (auto it = w.parent ? shown_.find(w.parent) : shown_.end(); it != shown_.end())
            d.transientFor = it->second.xid;
        d.place = {s.x, s.y, s.width, s.height};
        return d;
    }

    // The content rectangle on the platform's screen (y up, points) as an X
    // rectangle (y down), in whole pixels.
    void geometry(id window, X11Shown& s) const {
        const NSRect c = contentRectOf(window);
        s.width = std::max(1, int(std::ceil(c.size.width * scale_)));
        s.height = std::max(1, int(std::ceil(c.size.height * scale_)));
        s.x = int(std::lround(c.origin.x * scale_));
        s.y = int(std::lround((screenHeight() - (c.origin.y + c.size.height)) * scale_));
    }

    void place(id window, X11Shown& s) {
        const X11Shown old = s;
        geometry(window, s);
        if (old.width != s.width || old.height != s.height) wm_.sizeHints(s.xid, description(window, s));
        if (old.x != s.x || old.y != s.y || old.width != s.width || old.height != s.height)
            XMoveResizeWindow(display_, s.xid, s.x, s.y, unsigned(s.width), unsigned(s.height));
    }

    // The window manager asks for a window's close (its close button, its
    // close key). A window that a modal session locks out stays, as its
    // close button does nothing on the platform while the dialog is up:
    // closed under the dialog, the window would take the editor with it
    // once the dialog ends. The dialog comes to the front instead.
    void closeAsked(id window) {
        id const modal = objc::msg<id>(sharedApplication(), "modalWindow");
        if (!modal || !lockedOut(window, modal)) {
            objc::msg<void>(window, "performClose:", static_cast<id>(nullptr));
            return;
        }
        auto it = shown_.find(modal);
        if (it == shown_.end() || !it->second.mapped) return;
        XRaiseWindow(display_, it->second.xid);
        chosen_ = NextRequest(display_);
        focusX(it->second.xid);
        XFlush(display_);
    }

    // The window manager minimised one of our windows. A modal dialog
    // stays up while its session runs, and so does the window it belongs
    // to (a window manager minimises a dialog's owner with it): both are
    // asked back.
    void hiddenByOthers(id window) {
        id modal = objc::msg<id>(sharedApplication(), "modalWindow");
        if (!modal || (window != modal && window != windowOf(modal).parent)) return;
        for (id w : {windowOf(modal).parent, modal})
            if (auto it = w ? shown_.find(w) : shown_.end(); it != shown_.end() && windowOf(w).visible)
                XMapWindow(display_, it->second.xid);
        XFlush(display_);
    }

    // The window stands elsewhere than the program last put it: the window
    // manager framed it, or the user moved it. Its frame follows, so every
    // point turned between it and the screen (a menu under a button, a
    // drop, a tooltip) uses the real place. Its size is the program's: a
    // size given by someone else is asked back.
    void configured(id window, X11Shown& s, XEvent const& e) {
        const auto now = wm_.configured(e, {s.x, s.y, s.width, s.height});
        if (!now) return;
        if (now->width != s.width || now->height != s.height)
            XResizeWindow(display_, s.xid, unsigned(s.width), unsigned(s.height));
        if (now->x == s.x && now->y == s.y) return;
        s.x = now->x;
        s.y = now->y;
        const NSRect c = contentRectOf(window);
        const NSPoint topLeft = screenPoint(s.x, s.y);
        const NSRect moved = NSMakeRect(topLeft.x, topLeft.y - c.size.height, c.size.width, c.size.height);
        objc::msg<void>(window, "setFrame:display:", objc::msg<NSRect>(window, "frameRectForContentRect:", moved), BOOL(NO));
    }

    // The desktop's resources (RESOURCE_MANAGER on the root window), as
    // xrdb keeps them.
    std::string resources() const {
        std::string out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, RootWindow(display_, screen_), XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING,
                               &type, &format, &count, &after, &data) == Success && data) {
            if (format == 8) out.assign(reinterpret_cast<char const*>(data), count);
            XFree(data);
        }
        return out;
    }

    // The window manager framed a titled window: its frame's edges tell
    // how much room every titled window's frame takes.
    void framed(id window, X11Shown const& s) {
        if (!(windowOf(window).styleMask & NSWindowStyleMaskTitled)) return;
        const auto now = wm_.frameExtents(s.xid);
        if (!now || *now == extents_) return;
        extents_ = *now;
        updateVisibleFrame();
    }

    void title(id window, Window xid) {
        const std::string t = text(windowOf(window).title.get());
        XStoreName(display_, xid, t.c_str());
        XChangeProperty(display_, xid, netWmName_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    }

    Cursor xCursor(unsigned shape) {
        auto it = cursors_.find(shape);
        if (it != cursors_.end()) return it->second;
        return cursors_[shape] = XCreateFontCursor(display_, shape);
    }

    // Copies rectangles (X pixels) of the window's offscreen surface into
    // its X window.
    void put(id window, X11Shown& s, std::vector<XRectangle> const& rects) {
        if (rects.empty()) return;
        CGImageRef image = CGBitmapContextCreateImage(windowContext(window));
        if (!image) return;
        const int w = int(CGImageGetWidth(image)), h = int(CGImageGetHeight(image));
        const std::size_t stride = CGImageGetBytesPerRow(image);
        CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
        CGImageRelease(image);
        if (!data) return;
        // Only what both the surface and the X window cover.
        const int cw = std::min(w, s.width), ch = std::min(h, s.height);
        std::vector<XRectangle> clipped;
        for (auto r : rects) {
            const int x0 = std::max(0, int(r.x)), y0 = std::max(0, int(r.y));
            const int x1 = std::min(cw, int(r.x) + int(r.width)), y1 = std::min(ch, int(r.y) + int(r.height));
            if (x1 > x0 && y1 > y0) clipped.push_back(x11Rect(x0, y0, x1, y1));
        }
        // Premultiplied ARGB words: the colour over black, as a screen without
        // a compositor shows a translucent window.
        const auto* bytes = CFDataGetBytePtr(data);
        XImage* x = nullptr;
        if (direct_) {
            x = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0,
                             reinterpret_cast<char*>(const_cast<UInt8*>(bytes)), unsigned(w), unsigned(h), 32,
                             int(stride));
            if (x) {
                x->byte_order = LSBFirst; // words in this machine's order
                x->bitmap_bit_order = LSBFirst;
            }
        } else {
            x = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, unsigned(w), unsigned(h), 32, 0);
            if (x) {
                x->data = static_cast<char*>(std::calloc(std::size_t(x->bytes_per_line) * std::size_t(h), 1));
                for (auto const& r : clipped)
                    for (int row = r.y; row < r.y + r.height; ++row)
                        for (int col = r.x; col < r.x + r.width; ++col) {
                            std::uint32_t word;
                            std::memcpy(&word, bytes + std::size_t(row) * stride + 4 * std::size_t(col), 4);
                            XPutPixel(x, col, row, pixel((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF));
                        }
            }
        }
        if (x) {
            GC gc = DefaultGC(display_, screen_);
            for (auto const& r : clipped)
                XPutImage(display_, s.xid, gc, x, r.x, r.y, r.x, r.y, r.width, r.height);
            if (direct_) x->data = nullptr; // the pixels belong to `data`
            XDestroyImage(x);
        }
        CFRelease(data);
        // Done on the server before anyone else looks at the window.
        XSync(display_, False);
    }

    unsigned long pixel(unsigned r, unsigned g, unsigned b) const {
        auto channel = [](unsigned v, unsigned long mask) {
            if (!mask) return 0ul;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            int bits = 0;
            while ((mask >> (shift + bits)) & 1) ++bits;
            return (static_cast<unsigned long>(v) >> (8 - std::min(bits, 8))) << shift;
        };
        return channel(r, visual_->red_mask) | channel(g, visual_->green_mask) | channel(b, visual_->blue_mask);
    }

    id windowOfX(Window xid) const override {
        auto it = byId_.find(xid);
        return it == byId_.end() ? nullptr : it->second;
    }

    void post(EventRecord r, int rootX, int rootY) {
        r.timestamp = CFAbsoluteTimeGetCurrent();
        r.carriesState = true;
        r.screenLocation = screenPoint(rootX, rootY);
        r.pressedMouseButtons = pressed_;
        id e = makeEvent(r);
        objc::msg<void>(sharedApplication(), "postEvent:atStart:", e, BOOL(NO));
        objc_release(e);
    }

    // A point of the X window (pixels, y down) in the window's base
    // coordinates (points, y up).
    NSPoint base(id window, int x, int y) const {
        return NSMakePoint(x / scale_, contentRectOf(window).size.height - y / scale_);
    }

    NSEventType dragType() const {
        if (pressed_ & 1) return NSEventTypeLeftMouseDragged;
        if (pressed_ & 2) return NSEventTypeRightMouseDragged;
        return NSEventTypeOtherMouseDragged;
    }
    NSInteger dragButton() const {
        for (NSInteger b = 0; b < 5; ++b)
            if (pressed_ & (NSUInteger(1) << b)) return b;
        return 0;
    }

    void button(id window, XButtonEvent const& b, bool down) {
        EventRecord r;
        r.window = window;
        r.location = base(window, b.x, b.y);
        r.modifierFlags = x11Modifiers(b.state);
        if (b.button >= 4 && b.button <= 7) {
            if (!down) return;
            r.type = NSEventTypeScrollWheel;
            r.deltaY = b.button == 4 ? 1 : b.button == 5 ? -1 : 0;
            r.deltaX = b.button == 6 ? 1 : b.button == 7 ? -1 : 0;
            post(r, b.x_root, b.y_root);
            return;
        }
        NSInteger number = 0;
        switch (b.button) {
        case 1: number = 0; break;
        case 3: number = 1; break;
        case 2: number = 2; break;
        case 8: number = 3; break;
        case 9: number = 4; break;
        default: return;
        }
        if (down) {
            const bool again = number == lastButton_ && b.time - lastTime_ <= x11DoubleClickMillis &&
                               std::abs(b.x_root - lastX_) <= x11DoubleClickSlop &&
                               std::abs(b.y_root - lastY_) <= x11DoubleClickSlop;
            clicks_ = again ? clicks_ + 1 : 1;
            lastButton_ = number;
            lastTime_ = b.time;
            lastX_ = b.x_root;
            lastY_ = b.y_root;
            pressed_ |= NSUInteger(1) << number;
        } else {
            pressed_ &= ~(NSUInteger(1) << number);
        }
        r.buttonNumber = number;
        r.clickCount = number == lastButton_ ? clicks_ : 1;
        if (number == 0) r.type = down ? NSEventTypeLeftMouseDown : NSEventTypeLeftMouseUp;
        else if (number == 1) r.type = down ? NSEventTypeRightMouseDown : NSEventTypeRightMouseUp;
        else r.type = down ? NSEventTypeOtherMouseDown : NSEventTypeOtherMouseUp;
        post(r, b.x_root, b.y_root);
    }

    void motion(id window, XEvent e) {
        latestMotion(display_, e);
        XMotionEvent const& m = e.xmotion;
        EventRecord r;
        r.window = window;
        r.location = base(window, m.x, m.y);
        r.modifierFlags = x11Modifiers(m.state);
        if (pressed_) {
            r.type = dragType();
            r.buttonNumber = dragButton();
        } else {
            r.type = NSEventTypeMouseMoved;
        }
        post(r, m.x_root, m.y_root);
    }

    void crossing(id window, XCrossingEvent const& c, bool enter) {
        if (c.mode != NotifyNormal) return;
        EventRecord r;
        r.window = window;
        r.location = base(window, c.x, c.y);
        r.modifierFlags = x11Modifiers(c.state);
        r.type = enter ? NSEventTypeMouseMoved : NSEventTypeMouseExited;
        post(r, c.x_root, c.y_root);
    }

    // Keys go to the window whose X window holds the keyboard focus, also
    // when one was sent to another (the window under the pointer, or a
    // synthetic event aimed at it); to the event's window when the server
    // has not said where the focus is.
    void key(id window, XKeyEvent k, bool down) {
        if (id focused = focusWindow(); focused && focused != window) {
            const X11Shown& f = shown_.at(focused);
            k.x = k.x_root - f.x;
            k.y = k.y_root - f.y;
            window = focused;
        }
        // A letter the input method formed (a dead key and a letter, a
        // Compose sequence) comes back as a press of no key: it reads as
        // the key that finished it, its text comes from the method.
        const XKeyEvent formed = k;
        const bool composed = down && k.keycode == 0 && input_->open();
        if (composed) k.keycode = input_->lastKeycode();
        // Autorepeat comes as a release and a press at the same moment.
        if (!down && XEventsQueued(display_, QueuedAfterReading)) {
            XEvent next;
            XPeekEvent(display_, &next);
            if (next.type == KeyPress && next.xkey.keycode == k.keycode && next.xkey.time == k.time) {
                repeatKey_ = k.keycode;
                return;
            }
        }
        const bool repeat = down && repeatKey_ == k.keycode;
        repeatKey_ = 0;
        const unsigned state = k.state;
        // The characters as typed, the primary modifier aside (it chooses a
        // key binding, not a character), and without any modifier but Shift.
        char buffer[32];
        KeySym typed = 0, plain = 0;
        XKeyEvent copy = k;
        copy.state = state & ~(ControlMask | Mod4Mask);
        XLookupString(&copy, buffer, sizeof buffer, &typed, nullptr);
        copy.state = state & (ShiftMask | LockMask);
        XLookupString(&copy, buffer, sizeof buffer, &plain, nullptr);
        EventRecord r;
        r.window = window;
        r.location = base(window, k.x, k.y);
        r.modifierFlags = x11Modifiers(state);
        if (x11IsModifierKey(plain)) {
            // The state of a key event is the one before it: the key's own
            // modifier is added or taken away.
            XModifierKeymap* map = XGetModifierMapping(display_);
            unsigned bit = 0;
            for (int m = 0; m < 8 && map; ++m)
                for (int i = 0; i < map->max_keypermod; ++i)
                    if (map->modifiermap[m * map->max_keypermod + i] == k.keycode) bit = 1u << m;
            if (map) XFreeModifiermap(map);
            r.type = NSEventTypeFlagsChanged;
            r.modifierFlags = x11Modifiers(down ? state | bit : state & ~bit);
            post(r, k.x_root, k.y_root);
            return;
        }
        r.type = down ? NSEventTypeKeyDown : NSEventTypeKeyUp;
        if (char16_t c = x11Character(typed)) r.characters = std::u16string(1, c);
        // Also a keysym beyond our table (outside the Basic Multilingual
        // Plane) types the method's text; control characters stay the keys'.
        if (down && (composed || r.characters.empty())) {
            XEvent press{};
            press.xkey = composed ? formed : copy;
            press.xkey.state = composed ? formed.state : state & ~(ControlMask | Mod4Mask);
            if (auto text = input_->text(shown_.at(window).xid, press);
                text && std::none_of(text->begin(), text->end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }))
                r.characters = *text;
        }
        if (char16_t c = x11Character(plain)) r.charactersIgnoringModifiers = std::u16string(1, c);
        r.keyCode = x11KeyCode(plain);
        r.isARepeat = repeat;
        post(r, k.x_root, k.y_root);
    }

    void handle(XEvent& e) {
        if (dragger_->handle(e)) return;
        if (e.type == DestroyNotify && drop_ && e.xdestroywindow.window == drop_->source) {
            // The program dragging over us closed its window without a word.
            drop_->source = 0;
            endDrop();
            return;
        }
        id window = windowOfX(e.xany.window);
        if (!window) return;
        auto it = shown_.find(window);
        switch (e.type) {
        case MapNotify:
            it->second.mapped = true;
            if (keyWindow() == window) focusX(it->second.xid);
            if (window == grab_) tryGrab();
            break;
        case UnmapNotify: {
            const bool asked = !it->second.mapped; // windowOrdered has marked it already
            it->second.mapped = it->second.exposed = false;
            it->second.exposures.clear();
            if (!asked) hiddenByOthers(window);
            break;
        }
        case ConfigureNotify: configured(window, it->second, e); break;
        case PropertyNotify:
            if (e.xproperty.atom == frameExtentsAtom_) framed(window, it->second);
            else dndPiece(e.xproperty);
            break;
        case ReparentNotify:
            it->second.framed = e.xreparent.parent != RootWindow(display_, screen_);
            configured(window, it->second, e);
            break;
        case Expose:
            if (!it->second.mapped) break;
            it->second.exposures.push_back(x11Rect(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                                   e.xexpose.y + e.xexpose.height));
            if (e.xexpose.count == 0) {
                // The surface as it is; parts of it that wait to be drawn
                // go out after their drawing.
                auto rects = std::move(it->second.exposures);
                it->second.exposures.clear();
                if (rects.size() > x11MaxRects) rects = {x11Bounds(rects)};
                put(window, it->second, rects);
                it->second.exposed = true;
            }
            break;
        case FocusIn:
        case FocusOut: focusChange(e.xfocus); break;
        case ButtonPress: button(window, e.xbutton, true); break;
        case ButtonRelease: button(window, e.xbutton, false); break;
        case MotionNotify: motion(window, e); break;
        case EnterNotify: crossing(window, e.xcrossing, true); break;
        case LeaveNotify: crossing(window, e.xcrossing, false); break;
        case KeyPress: key(window, e.xkey, true); break;
        case KeyRelease: key(window, e.xkey, false); break;
        case ClientMessage:
            if (e.xclient.message_type == wmProtocols_ && Atom(e.xclient.data.l[0]) == wmDelete_) closeAsked(window);
            else dndMessage(window, e.xclient);
            break;
        case SelectionNotify: dndData(e.xselection); break;
        default: break;
        }
    }

    // ---- drops from other programs (XDND)
    //
    // A drag another X client runs over one of our windows becomes a drag
    // from another application, as the test driver plays one: its file
    // list (the "text/uri-list" flavour) is asked for at once, and the
    // positions and the drop reach the views once it is there. A source
    // waits for our status after each position, so answers wait with it.

    struct X11Drop {
        Window source = 0;
        Window target = 0; // ours
        long version = 0;
        bool files = false;     // the source offers a file list
        bool arrived = false;   // its data is here (or failed to come)
        bool begun = false;     // the drag runs on our side
        std::optional<std::pair<int, int>> position; // the latest, root coordinates
        Atom action = 0;
        bool dropping = false;  // dropped before the data came
        NSUInteger operation = 0;
        std::vector<std::string> paths;
        // A large file list comes in pieces, each within a bound.
        std::optional<pasteboard::x11::Incoming> incoming;
        CFRunLoopTimerRef stall = nullptr;

        X11Drop() = default;
        X11Drop(X11Drop const&) = delete;
        X11Drop& operator=(X11Drop const&) = delete;
        ~X11Drop() { stopStall(); }
        void stopStall() {
            if (!stall) return;
            CFRunLoopTimerInvalidate(stall);
            CFRelease(stall);
            stall = nullptr;
        }
    };

    void dndMessage(id window, XClientMessageEvent const& m) {
        const Atom type = m.message_type;
        const auto source = Window(m.data.l[0]);
        if (type == xdndEnter_) {
            endDrop();
            drop_ = std::make_unique<X11Drop>();
            drop_->source = source;
            drop_->target = m.window;
            drop_->version = (m.data.l[1] >> 24) & 0xFF;
            // Its window's destruction ends the drag should the source's
            // program go without a leave.
            if (!watch(source, true)) {
                drop_.reset();
                return;
            }
            std::vector<Atom> offered;
            if (m.data.l[1] & 1) offered = typeList(source);
            else
                for (int i = 2; i < 5; ++i)
                    if (m.data.l[i]) offered.push_back(Atom(m.data.l[i]));
            drop_->files = std::find(offered.begin(), offered.end(), uriList_) != offered.end();
            if (drop_->files) {
                // Pieces of an earlier drop's data are no part of this one's.
                XDeleteProperty(display_, m.window, dropData_);
                XConvertSelection(display_, xdndSelection_, uriList_, dropData_, m.window, CurrentTime);
            } else {
                drop_->arrived = true;
            }
            XFlush(display_);
            return;
        }
        if (!drop_ || drop_->source != source) return;
        if (type == xdndPosition_) {
            drop_->position = std::make_pair(int((m.data.l[2] >> 16) & 0xFFFF), int(m.data.l[2] & 0xFFFF));
            drop_->action = Atom(m.data.l[4]);
            if (drop_->arrived) dndMove(window);
        } else if (type == xdndLeave_) {
            endDrop();
        } else if (type == xdndDrop_) {
            drop_->dropping = true;
            if (drop_->arrived) dndDrop();
        }
    }

    std::vector<Atom> typeList(Window source) {
        std::vector<Atom> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        pasteboard::x11::ErrorStretch gone(display_);
        if (XGetWindowProperty(display_, source, xdndTypeList_, 0, 256, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success && data) {
            if (format == 32)
                for (unsigned long i = 0; i < count; ++i) out.push_back(Atom(reinterpret_cast<long*>(data)[i]));
            XFree(data);
        }
        return out;
    }

    // The source's answer: its file list whole, or the first of its pieces
    // asked for (thousands of files are more than one request holds).
    void dndData(XSelectionEvent const& e) {
        if (!drop_ || e.requestor != drop_->target || e.selection != xdndSelection_ || drop_->arrived ||
            drop_->incoming)
            return;
        if (e.property != 0) {
            drop_->incoming.emplace(display_, e.requestor, e.property);
            if (drop_->incoming->answered() == pasteboard::x11::Incoming::State::Pieces) {
                awaitPiece(*drop_);
                return;
            }
        }
        dndArrived();
    }

    void dndPiece(XPropertyEvent const& p) {
        if (!drop_ || !drop_->incoming || p.window != drop_->target) return;
        pasteboard::x11::Incoming& in = *drop_->incoming;
        const std::size_t had = in.pieces();
        if (in.changed(p.atom, p.state) != pasteboard::x11::Incoming::State::Pieces) dndArrived();
        else if (in.pieces() != had) awaitPiece(*drop_);
    }

    void awaitPiece(X11Drop& d) {
        d.stopStall();
        CFRunLoopTimerContext ctx{0, this, nullptr, nullptr, nullptr};
        d.stall = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + x11DropPieceSeconds, 0, 0, 0,
                                       &X11Server::dndStalled, &ctx);
        CFRunLoopAddTimer(CFRunLoopGetMain(), d.stall, kCFRunLoopCommonModes);
    }

    static void dndStalled(CFRunLoopTimerRef, void* info) {
        auto* self = static_cast<X11Server*>(info);
        if (!self->drop_ || !self->drop_->incoming) return;
        std::fprintf(stderr, "[AppKit] WARN the files dragged from 0x%lx stopped coming: the drop is refused\n",
                     static_cast<unsigned long>(self->drop_->source));
        self->drop_->incoming.reset();
        self->dndArrived();
    }

    // The file list is here, or failed to come; the latest position and
    // a drop that came meanwhile are answered now.
    void dndArrived() {
        drop_->arrived = true;
        drop_->stopStall();
        if (drop_->incoming && drop_->incoming->state() == pasteboard::x11::Incoming::State::Done)
            drop_->paths = pasteboard::x11::pathsOfUriList(drop_->incoming->take());
        drop_->incoming.reset();
        if (drop_->paths.empty()) drop_->files = false;
        id window = windowOfX(drop_->target);
        if (window && drop_->position) dndMove(window);
        if (drop_ && drop_->dropping) dndDrop();
    }

    // The pointer of the drag at its latest position over one of our windows.
    // The driver runs the loop before it begins, moves, drops or leaves, and
    // that may bring further messages of this drag here: the drag in hand
    // is taken out, or looked at again after each call.
    void dndMove(id window) {
        X11Drop* const d = drop_.get();
        // While a modal session runs, the windows it locks out take no
        // drops either: the other program hears a refusal.
        if (id modal = objc::msg<id>(sharedApplication(), "modalWindow"); modal && lockedOut(window, modal)) {
            d->operation = 0;
            status(*d);
            return;
        }
        if (d->files && !d->begun) {
            const auto bytes = pasteboard::x11::fileListOfPaths(d->paths);
            driver_.beginDrag({{"NSFilenamesPboardType", std::string(bytes.begin(), bytes.end())}},
                              NSDragOperationCopy | NSDragOperationLink | NSDragOperationMove);
            if (drop_.get() != d) return; // it ended meanwhile
            d->begun = true;
        }
        d->operation = 0;
        if (d->begun) {
            auto const& at = shown_.at(window);
            const NSUInteger op =
                driver_.dragOver(window, NSMakePoint((d->position->first - at.x) / scale_,
                                                     (d->position->second - at.y) / scale_));
            if (drop_.get() != d) return; // it ended meanwhile
            d->operation = op;
        }
        status(*d);
    }

    // The other program hears at once how the drop went, as its last
    // status said: its data is here already, and what the drop does may
    // ask a question that waits for a person.
    void dndDrop() {
        const std::unique_ptr<X11Drop> taken = std::move(drop_);
        X11Drop& d = *taken;
        finished(d, d.begun ? d.operation : 0);
        if (d.begun && d.operation) driver_.dragDrop();
        else if (d.begun) driver_.dragLeave();
    }

    Atom actionOf(NSUInteger op, Atom wanted) const {
        if (!op) return 0;
        if (wanted == xdndMove_ && (op & NSDragOperationMove)) return xdndMove_;
        if (wanted == xdndLink_ && (op & NSDragOperationLink)) return xdndLink_;
        if (op & NSDragOperationCopy) return xdndCopy_;
        if (op & NSDragOperationMove) return xdndMove_;
        return xdndLink_;
    }

    // False when the source's window has gone meanwhile.
    bool send(X11Drop const& d, Atom type, std::initializer_list<long> rest) {
        if (!d.source) return false;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display_;
        e.xclient.window = d.source;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(d.target);
        int i = 1;
        for (long v : rest) e.xclient.data.l[i++] = v;
        pasteboard::x11::ErrorStretch gone(display_);
        XSendEvent(display_, d.source, False, NoEventMask, &e);
        return !gone.failed();
    }
    // Whether the source's window is (still) there.
    bool watch(Window source, bool on) {
        pasteboard::x11::ErrorStretch gone(display_);
        XSelectInput(display_, source, on ? StructureNotifyMask : NoEventMask);
        return !gone.failed();
    }
    // Accepted or not; no rectangle, so the source sends every position.
    // A source that has gone meanwhile ends the drag.
    void status(X11Drop& d) {
        if (send(d, xdndStatus_, {d.operation ? 1L : 0L, 0, 0, long(actionOf(d.operation, d.action))})) return;
        d.source = 0;
        endDrop();
    }
    // Versions before 5 know only the target in their finish message.
    void finished(X11Drop const& d, NSUInteger op) {
        if (d.version >= 5) send(d, xdndFinished_, {op ? 1L : 0L, long(actionOf(op, d.action))});
        else send(d, xdndFinished_, {});
        if (d.source) watch(d.source, false);
    }

    // A drag that goes without a drop (the source left, or our window went).
    void endDrop() {
        const std::unique_ptr<X11Drop> ended = std::move(drop_);
        if (ended && ended->source) watch(ended->source, false);
        // Ours is the running session: it ends without a drop, and its
        // destination hears that the drag left. Not through the driver,
        // which runs the loop first: a window closing here could go
        // meanwhile.
        if (ended && ended->begun)
            if (auto* running = dragging::DraggingSession::current()) running->cancel();
    }

    Display* display_;
    int screen_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    bool direct_ = false;
    Atom wmProtocols_ = 0, wmDelete_ = 0, netWmName_ = 0, utf8_ = 0;
    Atom xdndAware_ = 0, xdndEnter_ = 0, xdndPosition_ = 0, xdndStatus_ = 0, xdndLeave_ = 0, xdndDrop_ = 0,
         xdndFinished_ = 0, xdndSelection_ = 0, xdndTypeList_ = 0, xdndCopy_ = 0, xdndMove_ = 0, xdndLink_ = 0,
         uriList_ = 0, dropData_ = 0;
    WindowManagerLink wm_;
    Atom frameExtentsAtom_ = 0;
    double scale_ = 1;
    FrameExtents extents_; // of the titled windows' frames, as last framed
    std::unique_ptr<X11Drop> drop_;
    std::unique_ptr<Dragger> dragger_; // the drags our views begin
    std::unique_ptr<InputMethod> input_; // letters formed from several keys
    Driver driver_; // plays the other program's drag on our side
    CFFileDescriptorRef fd_ = nullptr;
    CFRunLoopSourceRef source_ = nullptr;
    CFRunLoopObserverRef observer_ = nullptr;
    std::map<id, X11Shown> shown_; // windows not retained: they tell us when they go
    std::map<Window, id> byId_;
    std::map<unsigned, Cursor> cursors_;
    NSUInteger pressed_ = 0;
    NSInteger lastButton_ = -1;
    Time lastTime_ = 0;
    int lastX_ = 0, lastY_ = 0;
    NSInteger clicks_ = 0;
    unsigned repeatKey_ = 0;
    Window focus_ = 0;          // our X window with the keyboard focus, as last told
    unsigned long chosen_ = 0;  // the request serial when the toolkit last chose a key window
    bool focusMoved_ = false;   // the key window has yet to follow `focus_`
    bool followingX_ = false;
    id grab_ = nullptr; // the window the input is grabbed for; not retained
    bool grabbed_ = false;
    // How deep the handling of the display's events is nested.
    int pumping_ = 0;
    unsigned long flushedBefore_ = 0; // the display's next request at the last flush before a wait
};

} // namespace

NSUInteger modifiersOf(unsigned state) { return x11Modifiers(state); }

namespace {

X11Server*& x11Server() {
    static X11Server* server = nullptr;
    return server;
}

} // namespace

bool connect(std::string const& name) {
    if (x11Server()) return true;
    Display* d = pasteboard::x11::openDisplay(name.empty() ? nullptr : name.c_str());
    if (!d) return false;
    sharedApplication();
    // Windows are placed on the screen: it is the display's, in points of
    // its scale.
    int const screen = DefaultScreen(d);
    x11Server() = new X11Server(d);
    const double scale = x11Server()->scale();
    screenScale(scale);
    screenFrame(NSMakeRect(0, 0, DisplayWidth(d, screen) / scale, DisplayHeight(d, screen) / scale));
    x11Server()->updateVisibleFrame();
    windowServer(x11Server());
    const auto windows = orderedWindows();
    // Their exposures copy what they show; the key window takes the
    // keyboard focus once mapped.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) x11Server()->windowOrdered(*it, true);
    return true;
}

bool connected() { return x11Server() != nullptr; }

void disconnect() {
    X11Server* s = x11Server();
    if (!s) return;
    if (windowServer() == s) windowServer(nullptr);
    x11Server() = nullptr;
    delete s;
    screenScale(1);
}

void connectFromEnvironment() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* v = std::getenv("QX_X11");
    if (!v) return;
    const std::string name = (std::string(v) == "1") ? std::string() : std::string(v);
    if (!connect(name)) std::fprintf(stderr, "[AppKit] WARN cannot open the X display '%s'\n", name.c_str());
}

void grabInput(id window) {
    if (x11Server()) x11Server()->grab(window);
}
void ungrabInput() {
    if (x11Server()) x11Server()->ungrab();
}

unsigned long windowId(id window) { return x11Server() ? x11Server()->windowId(window) : 0; }

char16_t keyCharacter(unsigned long keysym) { return x11Character(KeySym(keysym)); }
bool shown(id window) { return x11Server() && x11Server()->shown(window); }

namespace {

std::function<void()> lastWordsPending;
XIOErrorHandler lastWordsBefore = nullptr;

// The handler before ours says that the display is lost; then the words.
int x11DisplayLost(Display* display) {
    int const answer = lastWordsBefore ? lastWordsBefore(display) : 0;
    if (auto words = std::exchange(lastWordsPending, nullptr)) {
        try {
            words();
        } catch (std::exception const& e) {
            std::fprintf(stderr, "[AppKit] ERROR %s\n", e.what());
        }
    }
    return answer;
}

} // namespace

LastWords::LastWords(std::function<void()> words) {
    lastWordsPending = std::move(words);
    lastWordsBefore = XSetIOErrorHandler(&x11DisplayLost);
}

LastWords::~LastWords() {
    XSetIOErrorHandler(lastWordsBefore);
    lastWordsPending = nullptr;
}

} // namespace appkit::x11

#endif
