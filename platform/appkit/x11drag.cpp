// The drag sessions our views begin, carried on an X display: pointer and
// keyboard grabbed, the drag image following the pointer, our windows'
// views as destinations, other X clients reached as the XDND source.
#include "platform/appkit/x11drag.h"

#if QX_APPKIT_X11

#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/dragdestination.h"
#include "platform/appkit/event.h"
#include "platform/pasteboard/dragging.h"
#include "platform/pasteboard/pasteboardx11.h"

// Xlib's macros stay inside this file: it is kept out of the unity batches.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace appkit::x11 {
namespace {

// The protocol version we speak to receivers (theirs may be lower, down to 3).
constexpr long dragXdndVersion = 5;
constexpr long dragXdndOldest = 3;
// A receiver answers each position at once; one that does not answer the
// last before the drop, or never finishes a drop, ends the drag.
constexpr double dragStatusSeconds = 3;
constexpr double dragFinishSeconds = 10;
// The drag image is cut to this size; a larger one would hide what it is
// dragged over.
constexpr int dragImageMaxWidth = 640, dragImageMaxHeight = 400;
// Pixels between the pointer and the top of the drag image.
constexpr int dragImageGap = 18;
// Far enough that a tree of windows from another program ends somewhere.
constexpr int dragSearchDepth = 8;

using pasteboard::x11::ErrorStretch;

void dragLog(char const* what, std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (std::exception const& x) {
        std::fprintf(stderr, "[AppKit] ERROR %s: %s\n", what, x.what());
    } catch (...) {
        std::fprintf(stderr, "[AppKit] ERROR %s\n", what);
    }
}

// The platform's pressed buttons of an X pointer state: bit n for button n.
NSUInteger dragButtons(unsigned state) {
    NSUInteger b = 0;
    if (state & Button1Mask) b |= 1;
    if (state & Button3Mask) b |= 2;
    if (state & Button2Mask) b |= 4;
    return b;
}

} // namespace

struct Dragger::Impl final : dragging::SessionObserver {
    // Where the pointer is: over one of our windows, over another client's
    // window that takes XDND drops, or over nothing that takes drops.
    struct Under {
        id ours = nullptr;
        Window aware = 0;
        long version = 0;
    };

    // A receiver of another program, as far as it answered.
    struct Receiver {
        Window window = 0;
        long version = 0;
        bool waiting = false;  // a position is out, its status not yet in
        bool pending = false;  // the pointer moved on meanwhile
        bool accepted = false; // as of the last status
        Atom action = 0;       // the receiver's choice with its last status
        bool dropAsked = false; // released while a status was out
        bool dropped = false;  // the drop went out; its finish is awaited
    };

    // Moving over places; or dropped on another program, waiting for its finish.
    enum class Phase { Moving, Dropping };

    // The session in hand.
    struct Running {
        dragging::DraggingSession* session = nullptr;
        id window = nullptr; // begun in it; not retained: its closing ends the drag
        Window grab = 0;
        bool grabbed = false;
        Window image = 0;
        Pixmap picture = 0;
        int offsetX = 0, offsetY = 0; // the pointer from the image's top-left corner
        int rootX = 0, rootY = 0;
        unsigned state = 0;
        Time time = CurrentTime;
        DraggingDestinations destinations;
        id over = nullptr; // our window the pointer is over
        NSUInteger operation = 0; // what the place under the pointer would do
        Receiver receiver;
        struct Target {
            Atom atom;
            std::string name, type; // the X target, the pasteboard type whose data it carries
        };
        std::vector<Target> targets;
        Phase phase = Phase::Moving;
        bool first = true;        // the pointer is yet to be looked at
        bool released = false;    // the button went up: drop
        bool cancelAsked = false; // Escape, or a receiver that kept silent
        std::optional<NSUInteger> endWith; // another program's drop ended so
        CFRunLoopTimerRef soon = nullptr, wait = nullptr;
    };

    Display* d;
    DragWindows& windows;
    Window root;
    Window owner = 0; // the source window of the protocol and owner of the drag's selection
    Atom aware = 0, enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0, selection = 0,
         typeList = 0, copy = 0, move = 0, link = 0, targetsAtom = 0;
    std::unique_ptr<Running> run;
    std::vector<std::unique_ptr<Running>> ended_; // freed once no call of theirs is on the stack
    int calling = 0; // calls into the session (and the views) under way
    std::vector<std::pair<unsigned, Cursor>> cursors;
    // The drag's data that is larger than a request, on its way in pieces.
    pasteboard::x11::Outgoing outgoing;

    Impl(Display* display, DragWindows& w)
        : d(display), windows(w), root(DefaultRootWindow(display)), outgoing(display) {
        for (auto& [atom, name] : std::initializer_list<std::pair<Atom*, char const*>>{
                 {&aware, "XdndAware"},       {&enter, "XdndEnter"},       {&position, "XdndPosition"},
                 {&status, "XdndStatus"},     {&leave, "XdndLeave"},       {&drop, "XdndDrop"},
                 {&finished, "XdndFinished"}, {&selection, "XdndSelection"}, {&typeList, "XdndTypeList"},
                 {&copy, "XdndActionCopy"},   {&move, "XdndActionMove"},   {&link, "XdndActionLink"},
                 {&targetsAtom, "TARGETS"}})
            *atom = XInternAtom(d, name, False);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        owner = XCreateWindow(d, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &a);
        dragging::observeSessions(this);
    }

    ~Impl() override {
        dragging::observeSessions(nullptr);
        if (run && run->session) {
            try {
                run->session->cancel();
            } catch (...) {
                dragLog("Exception while a drag ended", std::current_exception());
            }
        }
        if (run) release(*run);
        run.reset();
        ended_.clear();
        for (auto const& [shape, cursor] : cursors) XFreeCursor(d, cursor);
        XDestroyWindow(d, owner);
        XFlush(d);
    }

    // ---- the session's beginning and end

    void began(dragging::DraggingSession& session) override {
        if (!session.view()) return; // a drag of another program, played by the adaptor itself
        id window = objc::msg<id>(static_cast<id>(session.view()), "window");
        const Window xid = window ? windowIdOf(window) : 0;
        if (!xid) return; // not on this display: a test drives it
        if (calling == 0) ended_.clear();
        run = std::make_unique<Running>();
        Running& r = *run;
        r.session = &session;
        r.window = window;
        r.grab = xid;
        queryPointer(r);
        offerTargets(r);
        XSetSelectionOwner(d, selection, owner, CurrentTime);
        r.grabbed = XGrabPointer(d, xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                 GrabModeAsync, None, cursor(XC_fleur), CurrentTime) == GrabSuccess;
        XGrabKeyboard(d, xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        showImage(r, session);
        XFlush(d);
        // The views hear of the drag from the loop, as from the window
        // system: not inside the handling of the event that began it.
        soon(r);
    }

    void ended(dragging::DraggingSession& session) override {
        if (!run || run->session != &session) return;
        Running& r = *run;
        r.session = nullptr;
        if (r.receiver.dropped) watch(r.receiver.window, false);
        else leaveReceiver(r);
        release(r);
        // A view's call may still be on the stack (a window closed inside
        // it): what the drag holds goes later.
        ended_.push_back(std::move(run));
    }

    void release(Running& r) {
        stopTimer(r.soon);
        stopTimer(r.wait);
        ungrab(r);
        if (r.image) XDestroyWindow(d, r.image);
        if (r.picture) XFreePixmap(d, r.picture);
        r.image = 0;
        r.picture = 0;
        if (XGetSelectionOwner(d, selection) == owner) XSetSelectionOwner(d, selection, None, CurrentTime);
        XFlush(d);
    }

    void ungrab(Running& r) {
        if (!r.grab) return;
        XUngrabPointer(d, CurrentTime);
        XUngrabKeyboard(d, CurrentTime);
        r.grab = 0;
        r.grabbed = false;
        XFlush(d);
    }

    Window windowIdOf(id window) const { return Window(windows.xidOf(window)); }

    // ---- turns of the loop
    //
    // What the display tells of the drag is noted as it comes, and the views
    // hear of it on the loop's next turn, not from inside the handling of
    // the display's events: a drop may ask a question in a window of its
    // own, whose events must then come through.

    static void stopTimer(CFRunLoopTimerRef& t) {
        if (!t) return;
        CFRunLoopTimerInvalidate(t);
        CFRelease(t);
        t = nullptr;
    }

    void startTimer(CFRunLoopTimerRef& t, double seconds, void (*fire)(CFRunLoopTimerRef, void*)) {
        stopTimer(t);
        CFRunLoopTimerContext ctx{0, this, nullptr, nullptr, nullptr};
        t = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + seconds, 0, 0, 0, fire, &ctx);
        CFRunLoopAddTimer(CFRunLoopGetMain(), t, kCFRunLoopCommonModes);
    }

    void soon(Running& r) {
        if (!r.soon) startTimer(r.soon, 0, &Impl::turn);
    }

    static void turn(CFRunLoopTimerRef, void* info) {
        auto* self = static_cast<Impl*>(info);
        if (!self->run) return;
        Running& r = *self->run;
        stopTimer(r.soon);
        if (!r.session) return;
        if (self->calling) {
            // A view is still busy with the drag (a question of the drop):
            // the rest waits for it.
            self->startTimer(r.soon, 0.01, &Impl::turn);
            return;
        }
        if (r.first) {
            // The pointer as it is now; a button let go before the drag
            // began drops it where the pointer is.
            r.first = false;
            self->queryPointer(r);
            if (!(r.state & Button1Mask)) r.released = true;
        }
        if (r.cancelAsked) self->cancel();
        else if (r.endWith) self->endElsewhere(*r.endWith);
        else if (r.phase == Phase::Dropping) return;
        else if (r.released) self->letGo();
        else self->step();
    }

    void queryPointer(Running& r) {
        Window rw = 0, cw = 0;
        int wx = 0, wy = 0;
        XQueryPointer(d, root, &rw, &cw, &r.rootX, &r.rootY, &wx, &wy, &r.state);
    }

    // A receiver kept silent past its bound.
    static void waitedTooLong(CFRunLoopTimerRef, void* info) {
        auto* self = static_cast<Impl*>(info);
        if (!self->run || !self->run->session) return;
        Running& r = *self->run;
        stopTimer(r.wait);
        std::fprintf(stderr, "[AppKit] WARN the drop target 0x%lx did not answer: the drag ends\n",
                     static_cast<unsigned long>(r.receiver.window));
        if (r.receiver.dropped) {
            r.receiver = {};
            r.endWith = NSDragOperationNone;
        } else {
            r.cancelAsked = true;
        }
        self->soon(r);
    }

    // ---- events

    bool handle(XEvent& e) {
        if (calling == 0) ended_.clear();
        // A receiver asks for the next piece of the data it reads, also
        // once the drag is over.
        if (e.type == PropertyNotify && outgoing.busy()) {
            outgoing.dropStalled();
            if (outgoing.changed(e.xproperty.window, e.xproperty.atom, e.xproperty.state)) return true;
        }
        if (e.xany.window == owner) {
            if (e.type == SelectionRequest) answer(e.xselectionrequest);
            else if (e.type == ClientMessage && run && run->session) receiverMessage(e.xclient);
            return true;
        }
        if (!run || !run->session) return false;
        Running& r = *run;
        if (e.type == DestroyNotify && r.receiver.window && e.xdestroywindow.window == r.receiver.window) {
            receiverGone(r);
            return true;
        }
        if (r.phase == Phase::Dropping) return false;
        if (r.image && e.xany.window == r.image) return true;
        switch (e.type) {
        case MotionNotify: {
            latestMotion(d, e);
            XMotionEvent const& m = e.xmotion;
            r.rootX = m.x_root;
            r.rootY = m.y_root;
            r.state = m.state;
            r.time = m.time;
            soon(r);
            return true;
        }
        case ButtonPress: return true;
        case ButtonRelease:
            // Another button let go: the window keeps track of what is held.
            if (e.xbutton.button != Button1) return false;
            r.rootX = e.xbutton.x_root;
            r.rootY = e.xbutton.y_root;
            r.state = e.xbutton.state & ~unsigned(Button1Mask);
            r.time = e.xbutton.time;
            r.released = true;
            soon(r);
            return false; // the window sees the button go up
        case KeyPress:
        case KeyRelease:
            if (e.type == KeyPress && XLookupKeysym(&e.xkey, 0) == XK_Escape) r.cancelAsked = true;
            // A modifier changes what the drop would do: the state after
            // the key is the server's.
            else queryPointer(r);
            soon(r);
            return true;
        default: return false;
        }
    }

    void windowClosed(id window) {
        if (!run || !run->session) return;
        Running& r = *run;
        if (window != r.window && window != r.over) return;
        if (window == r.window) r.grab = 0; // its X window takes the grab with it
        if (window == r.over) r.over = nullptr;
        cancel();
    }

    // ---- moving

    // The pointer state of the drag becomes the platform's, then the place
    // under the pointer hears of it.
    void step() {
        Running& r = *run;
        InputState& in = inputState();
        in.mouseLocation = windows.screenPoint(r.rootX, r.rootY);
        in.modifierFlags = modifiersOf(r.state);
        in.pressedMouseButtons = dragButtons(r.state);
        if (r.image) {
            XMoveWindow(d, r.image, r.rootX - r.offsetX, r.rootY - r.offsetY);
            XRaiseWindow(d, r.image);
        }
        const Under u = under(r.rootX, r.rootY);
        NSUInteger op = 0;
        if (u.ours) {
            leaveReceiver(r);
            op = overOurs(u.ours);
        } else {
            overOurs(nullptr);
            if (run && run->session) op = overReceiver(u);
        }
        if (!run || !run->session) return;
        run->operation = op;
        showOperation(*run);
        XFlush(d);
    }

    // The session's move over one of our windows (nil: over none of them);
    // the operation the view under the pointer answered.
    NSUInteger overOurs(id window) {
        Running& r = *run;
        dragging::DraggingSession& s = *r.session;
        ViewDraggingDestination* dest = nullptr;
        CGPoint at{-10000, -10000};
        if (window) {
            at = windows.baseOf(window, r.rootX, r.rootY);
            id view = dragDestinationView(window, at, s.pasteboard());
            dest = view ? r.destinations.destinationFor(view) : nullptr;
        }
        r.over = window;
        call([&] { s.moveTo(dest, at); });
        return dest && run && run->session ? dest->lastOperation() & s.sourceOperationMask() : 0;
    }

    // A call into the session, whose views may fail or end the drag.
    template <class F>
    void call(F&& f) {
        ++calling;
        try {
            f();
        } catch (...) {
            dragLog("Exception in a drag", std::current_exception());
        }
        --calling;
    }

    // ---- the end of the drag

    // The button went up: a drop where the pointer is.
    void letGo() {
        step();
        if (!run || !run->session) return;
        Running& r = *run;
        r.phase = Phase::Dropping;
        // What the drop may ask (a question, a dialog) has the pointer and
        // the keyboard again; the image goes.
        ungrab(r);
        if (r.image) XUnmapWindow(d, r.image);
        XFlush(d);
        if (r.over) {
            dragging::DraggingSession* s = r.session;
            call([&] { s->drop(); });
            return;
        }
        Receiver& x = r.receiver;
        if (x.window && x.waiting) {
            x.dropAsked = true;
            startTimer(r.wait, dragStatusSeconds, &Impl::waitedTooLong);
            return;
        }
        if (x.window && x.accepted) {
            sendDrop(r);
            return;
        }
        cancel();
    }

    void cancel() {
        if (!run || !run->session) return;
        dragging::DraggingSession* s = run->session;
        call([&] { s->cancel(); });
    }

    void endElsewhere(NSUInteger op) {
        if (!run || !run->session) return;
        dragging::DraggingSession* s = run->session;
        call([&] { s->droppedElsewhere(op); });
    }

    // ---- the drag image

    void showImage(Running& r, dragging::DraggingSession& s) {
        if (s.items().empty()) return;
        id item = s.items().front();
        if (!responds(item, "hasDraggingFrame") || !objc::msg<BOOL>(item, "hasDraggingFrame")) return;
        auto image = reinterpret_cast<CGImageRef>(objc::msg<id>(item, "imageContents"));
        if (!image) return;
        const CGRect frame = objc::msg<CGRect>(item, "draggingFrame");
        const int w = int(CGImageGetWidth(image)), h = int(CGImageGetHeight(image));
        if (w <= 0 || h <= 0 || frame.size.width <= 0 || frame.size.height <= 0) return;
        Visual* visual = DefaultVisual(d, DefaultScreen(d));
        const int depth = DefaultDepth(d, DefaultScreen(d));
        // The pixels go out as they are only on the usual 24-bit visual; on
        // another the drag goes without its image.
        if (!(visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
              (depth == 24 || depth == 32) && CGImageGetBytesPerRow(image) >= std::size_t(w) * 4))
            return;
        // The frame is in the (flipped) view's points, the image in pixels.
        const double sx = w / frame.size.width, sy = h / frame.size.height;
        const CGPoint pointer =
            objc::msg<CGPoint>(static_cast<id>(s.view()), "convertPoint:fromView:", s.origin(), static_cast<id>(nullptr));
        r.offsetX = int(std::lround((pointer.x - frame.origin.x) * sx));
        r.offsetY = int(std::lround((pointer.y - frame.origin.y) * sy));
        // A large image is cut around the pointer.
        const int cw = std::min(w, dragImageMaxWidth), ch = std::min(h, dragImageMaxHeight);
        const int x0 = std::clamp(r.offsetX - cw / 2, 0, w - cw), y0 = std::clamp(r.offsetY - ch / 2, 0, h - ch);
        r.offsetX -= x0;
        // Without a compositor the image cannot be translucent: it hangs
        // just below the pointer, held where it was grabbed across, so the
        // drop highlight under the pointer stays in sight.
        r.offsetY = -dragImageGap;
        CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
        if (!data) return;
        const auto* bytes = CFDataGetBytePtr(data);
        const std::size_t stride = CGImageGetBytesPerRow(image);
        XImage* x = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<UInt8*>(bytes)), unsigned(w), unsigned(h), 32,
                                 int(stride));
        if (x) {
            x->byte_order = LSBFirst; // words in this machine's order
            x->bitmap_bit_order = LSBFirst;
            r.picture = XCreatePixmap(d, root, unsigned(cw), unsigned(ch), unsigned(depth));
            XPutImage(d, r.picture, DefaultGC(d, DefaultScreen(d)), x, x0, y0, 0, 0, unsigned(cw), unsigned(ch));
            x->data = nullptr; // the pixels belong to `data`
            XDestroyImage(x);
        }
        CFRelease(data);
        if (!r.picture) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixmap = r.picture;
        r.image = XCreateWindow(d, root, r.rootX - r.offsetX, r.rootY - r.offsetY, unsigned(cw), unsigned(ch), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixmap, &a);
        XMapRaised(d, r.image);
    }

    Cursor cursor(unsigned shape) {
        for (auto const& [s, c] : cursors)
            if (s == shape) return c;
        cursors.emplace_back(shape, XCreateFontCursor(d, shape));
        return cursors.back().second;
    }

    // The pointer says what a drop would do: copy, move, or nothing here.
    void showOperation(Running& r) {
        if (!r.grabbed) return;
        const unsigned shape = r.operation == 0 ? XC_X_cursor : (r.operation & NSDragOperationMove) ? XC_fleur : XC_plus;
        XChangeActivePointerGrab(d, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, cursor(shape), CurrentTime);
    }

    // ---- what is under the pointer

    Under under(int x, int y) {
        Under u;
        ErrorStretch gone(d);
        Window top = topAt(x, y);
        for (int depth = 0; top && depth < dragSearchDepth; ++depth) {
            if (id ours = windows.windowOfX(top)) {
                u.ours = ours;
                return u;
            }
            if (const long v = xdndVersion(top); v >= dragXdndOldest) {
                u.aware = top;
                u.version = std::min(v, dragXdndVersion);
                return u;
            }
            int cx = 0, cy = 0;
            Window child = 0;
            if (!XTranslateCoordinates(d, root, top, x, y, &cx, &cy, &child)) break;
            top = child;
        }
        return u;
    }

    // The topmost child of the root that shows at a point, the drag image
    // aside.
    Window topAt(int x, int y) {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, root, &r, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = count; i-- > 0 && !found;) {
            const Window w = children[i];
            if (run && w == run->image) continue;
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
            const int b = a.border_width;
            if (x >= a.x && y >= a.y && x < a.x + a.width + 2 * b && y < a.y + a.height + 2 * b) found = w;
        }
        if (children) XFree(children);
        return found;
    }

    long xdndVersion(Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long v = 0;
        if (XGetWindowProperty(d, w, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32 && count == 1) v = reinterpret_cast<long*>(data)[0];
            XFree(data);
        }
        return v;
    }

    // ---- the source's side of XDND

    // The X targets of the drag pasteboard's types, best first, each once:
    // all of them in the type list, as a receiver takes the one it reads.
    void offerTargets(Running& r) {
        objc::AutoreleasePool pool;
        auto types = reinterpret_cast<CFArrayRef>(objc::msg<id>(r.session->pasteboard(), "types"));
        std::vector<std::string> names;
        for (CFIndex i = 0; types && i < CFArrayGetCount(types); ++i)
            names.push_back(text(CFBridgingId(CFArrayGetValueAtIndex(types, i))));
        for (auto& [target, type] : pasteboard::x11::dragTargets(names))
            r.targets.push_back({XInternAtom(d, target.c_str(), False), std::move(target), std::move(type)});
        std::vector<long> atoms;
        for (auto const& t : r.targets) atoms.push_back(long(t.atom));
        XChangeProperty(d, owner, typeList, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(atoms.data()),
                        int(atoms.size()));
    }

    // False when the receiver's window has gone meanwhile (its program
    // closed it): it is forgotten then.
    bool sendToReceiver(Running& r, Atom type, std::initializer_list<long> rest) {
        if (!r.receiver.window) return false;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = r.receiver.window;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(owner);
        int i = 1;
        for (long v : rest) e.xclient.data.l[i++] = v;
        ErrorStretch gone(d);
        XSendEvent(d, r.receiver.window, False, NoEventMask, &e);
        if (!gone.failed()) return true;
        receiverGone(r);
        return false;
    }

    // Its destruction tells that a receiver has gone, also while we wait
    // for its answer.
    void watch(Window w, bool on) {
        ErrorStretch gone(d);
        XSelectInput(d, w, on ? StructureNotifyMask : NoEventMask);
    }

    // A receiver's window went: a drop it had been asked for or had taken
    // ends without a drop; while moving, the drag goes on over whatever
    // is there now.
    void receiverGone(Running& r) {
        const Receiver was = std::exchange(r.receiver, Receiver{});
        std::fprintf(stderr, "[AppKit] WARN the drop target 0x%lx has gone\n", static_cast<unsigned long>(was.window));
        if (!r.session) return;
        if (was.dropped || was.dropAsked) {
            stopTimer(r.wait);
            if (was.dropped) r.endWith = NSDragOperationNone;
            else r.cancelAsked = true;
        }
        r.operation = 0;
        showOperation(r);
        soon(r);
    }

    Atom wantedAction(Running const& r) const {
        // Shift asks a file manager to move, as on the desktop; else a copy.
        return (r.state & ShiftMask) ? move : copy;
    }

    void sendPosition(Running& r) {
        r.receiver.waiting = true;
        r.receiver.pending = false;
        sendToReceiver(r, position, {0, long(r.rootX) << 16 | long(r.rootY & 0xFFFF), long(r.time), long(wantedAction(r))});
    }

    NSUInteger overReceiver(Under const& u) {
        Running& r = *run;
        if (u.aware != r.receiver.window) {
            leaveReceiver(r);
            if (!u.aware) return 0;
            r.receiver.window = u.aware;
            r.receiver.version = u.version;
            watch(u.aware, true);
            const bool many = r.targets.size() > 3;
            long l1 = u.version << 24 | (many ? 1 : 0);
            long t[3] = {0, 0, 0};
            for (std::size_t i = 0; i < r.targets.size() && i < 3; ++i) t[i] = long(r.targets[i].atom);
            if (!sendToReceiver(r, enter, {l1, t[0], t[1], t[2]})) return 0;
        }
        // Over the desktop, a frame or a window that takes no drops nobody
        // hears of the pointer, and nobody's answer is waited for.
        if (!r.receiver.window) return 0;
        if (r.receiver.waiting) r.receiver.pending = true;
        else sendPosition(r);
        return r.receiver.accepted ? operationOf(r.receiver.action) : 0;
    }

    // The receiver hears that the drag left; what was waited for of it
    // goes with it.
    void leaveReceiver(Running& r) {
        const Window w = r.receiver.window;
        if (w && sendToReceiver(r, leave, {0, 0, 0})) watch(w, false);
        r.receiver = {};
    }

    void sendDrop(Running& r) {
        r.receiver.dropped = true;
        sendToReceiver(r, drop, {0, long(r.time), 0, 0});
        startTimer(r.wait, dragFinishSeconds, &Impl::waitedTooLong);
        XFlush(d);
    }

    NSUInteger operationOf(Atom action) const {
        if (action == move) return NSDragOperationMove;
        if (action == link) return NSDragOperationLink;
        return NSDragOperationCopy;
    }

    void receiverMessage(XClientMessageEvent const& m) {
        Running& r = *run;
        Receiver& x = r.receiver;
        if (!x.window || Window(m.data.l[0]) != x.window) return;
        if (m.message_type == status) {
            x.waiting = false;
            x.accepted = (m.data.l[1] & 1) != 0;
            x.action = x.accepted ? Atom(m.data.l[4]) : 0;
            if (x.dropAsked) {
                x.dropAsked = false;
                stopTimer(r.wait);
                if (x.accepted) {
                    sendDrop(r);
                } else {
                    r.cancelAsked = true;
                    soon(r);
                }
                return;
            }
            if (x.pending && !x.dropped) sendPosition(r);
            r.operation = x.accepted ? operationOf(x.action) : 0;
            showOperation(r);
            XFlush(d);
        } else if (m.message_type == finished && x.dropped) {
            NSUInteger op = operationOf(x.action);
            if (x.version >= 5) op = (m.data.l[1] & 1) ? operationOf(Atom(m.data.l[2])) : NSDragOperationNone;
            stopTimer(r.wait);
            watch(x.window, false);
            x = {};
            r.endWith = op;
            soon(r);
        }
    }

    // Another client asks for the drag's data in one of its targets.
    void answer(XSelectionRequestEvent const& q) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d;
        reply.xselection.requestor = q.requestor;
        reply.xselection.selection = q.selection;
        reply.xselection.target = q.target;
        reply.xselection.time = q.time;
        reply.xselection.property = None;
        const Atom property = q.property == None ? q.target : q.property;
        ErrorStretch gone(d);
        if (q.selection == selection && run && run->session) {
            Running& r = *run;
            if (q.target == targetsAtom) {
                std::vector<long> atoms{long(targetsAtom)};
                for (auto const& t : r.targets) atoms.push_back(long(t.atom));
                XChangeProperty(d, q.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char const*>(atoms.data()), int(atoms.size()));
                reply.xselection.property = property;
            } else if (auto bytes = dataFor(r, q.target)) {
                // Thousands of files are more than one request holds: they go in pieces.
                outgoing.dropStalled();
                outgoing.write(q.requestor, property, q.target, *bytes);
                reply.xselection.property = property;
            }
        }
        XSendEvent(d, q.requestor, False, NoEventMask, &reply);
        if (gone.failed()) outgoing.forget(q.requestor, property);
    }

    std::optional<pasteboard::x11::Bytes> dataFor(Running& r, Atom target) {
        auto it = std::find_if(r.targets.begin(), r.targets.end(), [&](auto const& t) { return t.atom == target; });
        if (it == r.targets.end()) return std::nullopt;
        std::optional<pasteboard::x11::Bytes> out;
        call([&] {
            objc::AutoreleasePool pool;
            id type = string(it->type.c_str());
            auto data = reinterpret_cast<CFDataRef>(objc::msg<id>(r.session->pasteboard(), "dataForType:", type));
            if (!data) return;
            const UInt8* p = CFDataGetBytePtr(data);
            out = pasteboard::x11::targetData(it->type, it->name, pasteboard::x11::Bytes(p, p + CFDataGetLength(data)));
        });
        return out;
    }
};

void latestMotion(Display* display, XEvent& e) {
    XEvent next;
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XPeekEvent(display, &next);
        if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) return;
        XNextEvent(display, &e);
    }
}

Dragger::Dragger(Display* display, DragWindows& windows) : impl_(std::make_unique<Impl>(display, windows)) {}
Dragger::~Dragger() = default;
bool Dragger::handle(XEvent& e) { return impl_->handle(e); }
void Dragger::windowClosed(id window) { impl_->windowClosed(window); }

} // namespace appkit::x11

#endif
