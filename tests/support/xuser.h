#pragma once
// A person at the test's private X display: a thread of its own, with a
// connection of its own, that looks at the screen and works the mouse and
// keys (xdotool) while the test's main thread turns its run loop, and sits
// in whatever nested loop the person's actions open there (a menu's
// tracking, a modal dialog). What it sees comes from the X server alone.
// Header only: the units that include it keep Xlib's macros to themselves
// (left out of the unity build) and include it after every other header.
#if __has_include(<X11/Xlib.h>)
#include "tests/support/imagefiles.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include "platform/corefoundation/CFDate.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/pasteboard/pasteboardx11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qxtest {

// A window's pixels as the X server has them, read on the connection given.
inline TestImage xWindowImage(Display* d, unsigned long xid) {
    XWindowAttributes a{};
    if (!d || !XGetWindowAttributes(d, Window(xid), &a)) return {};
    TestImage out;
    if (XImage* image = XGetImage(d, Window(xid), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
        out = TestImage(a.width, a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long const p = XGetPixel(image, x, y);
                out.set(x, y, Rgba{std::uint8_t((p & image->red_mask) >> 16), std::uint8_t((p & image->green_mask) >> 8),
                                   std::uint8_t(p & image->blue_mask), 255});
            }
        XDestroyImage(image);
    }
    return out;
}

// A window manager's close: the protocol message to the window's X
// window, sent on a connection of the caller's own.
inline void closeLikeAWindowManager(std::string const& display, unsigned long xid) {
    Display* d = pasteboard::x11::openDisplay(display.c_str());
    if (!d) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(xid);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, Window(xid), False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
}

// Where a window stands on the screen (its root position, whatever frame a
// window manager put it in) and its size; all zero once it has gone.
struct XGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
inline XGeometry xRootGeometry(Display* d, unsigned long xid) {
    XWindowAttributes a{};
    if (!d || !XGetWindowAttributes(d, Window(xid), &a)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, Window(xid), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

// A window manager (openbox, from Debian) on a private display, for the
// suites that run under one as well as bare: it frames, places and focuses
// the windows as a desktop does. Ready once it has claimed the screen;
// stopped when the object goes.
class WindowManager {
public:
    explicit WindowManager(PrivateXServer const& server) {
        if (!onPath("openbox")) {
            problem_ = "openbox is not installed";
            return;
        }
        process_ = server.start({"openbox", "--sm-disable"}, {});
        Display* d = pasteboard::x11::openDisplay(server.name().c_str());
        if (!d) {
            problem_ = "cannot open " + server.name();
            return;
        }
        // Ready once it frames a window of ours: it claims the screen
        // before it takes windows, and a window mapped in between stays
        // unmapped, so the request is made again until it frames it.
        Window const probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        ready_ = waitFor([&] {
            if (process_->exited()) return true;
            XMapWindow(d, probe);
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            bool const framed = XQueryTree(d, probe, &root, &parent, &children, &n) && parent != root;
            if (children) XFree(children);
            return framed;
        }) && !process_->exited();
        XDestroyWindow(d, probe);
        XCloseDisplay(d);
        if (!ready_) problem_ = "openbox did not start: " + process_->state();
    }
    bool ready() const { return ready_; }
    std::string const& problem() const { return problem_; }

private:
    std::unique_ptr<BackgroundProcess> process_;
    bool ready_ = false;
    std::string problem_;
};

// The person's looks race with windows that go (a menu closing between a
// listing of the screen and a look at one of its windows): the errors of
// the person's own connection are theirs and change nothing; any other
// connection's go to the handler that was there before (the platform's,
// which notes them on standard error and lets the request fail).
inline std::atomic<Display*>& xUserDisplay() {
    static std::atomic<Display*> d{nullptr};
    return d;
}
inline XErrorHandler& xUserPreviousHandler() {
    static XErrorHandler h = nullptr;
    return h;
}
inline int xUserErrors(Display* d, XErrorEvent* e) {
    if (d == xUserDisplay().load()) return 0;
    return xUserPreviousHandler() ? xUserPreviousHandler()(d, e) : 0;
}

// Where the pointer stands on the screen, read on the connection given.
inline std::pair<int, int> xPointer(Display* d) {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!d || !XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask)) return {-1, -1};
    return {x, y};
}
// xdotool's words that move the pointer to (x, y) of the screen, or of the
// window `xid` (pixels from its top left), then do `then`; read on the
// connection given (see pointerMove).
inline std::vector<std::string> xPointerMove(Display* d, int x, int y, unsigned long xid,
                                             std::vector<std::string> const& then) {
    std::pair<int, int> to{x, y};
    std::vector<std::string> place;
    if (xid) {
        XGeometry const g = xRootGeometry(d, xid);
        to = {g.x + x, g.y + y};
        place = {"--window", std::to_string(xid)};
    }
    place.push_back(std::to_string(x));
    place.push_back(std::to_string(y));
    return pointerMove(xPointer(d), to, std::move(place), then);
}

class XUser {
public:
    explicit XUser(std::string display) : display_(std::move(display)) {}
    ~XUser() { join(); }
    XUser(XUser const&) = delete;
    XUser& operator=(XUser const&) = delete;

    // Runs the steps on the person's thread; `done` holds once they are over.
    // The connection is opened and closed on the calling thread: Xlib runs
    // without its locks, one thread per connection.
    bool start(std::function<void(XUser&)> steps) {
        join();
        d_ = pasteboard::x11::openDisplay(display_.c_str());
        if (!d_) return false;
        static bool const trapped = [] {
            xUserPreviousHandler() = XSetErrorHandler(&xUserErrors);
            return true;
        }();
        (void)trapped;
        xUserDisplay() = d_;
        done_ = false;
        thread_ = std::thread([this, steps = std::move(steps)] {
            steps(*this);
            done_ = true;
        });
        return true;
    }
    bool done() const { return done_; }
    // Runs the steps while `turn` turns the test's loop, until they are over
    // and `done` holds, or `seconds` have passed. The loop goes on turning
    // until the person is done, since a step of theirs may wait for it
    // (every step is bounded), and only then are they joined. Whether the
    // steps were over and `done` held in time.
    bool act(std::function<void(XUser&)> steps, std::function<void()> const& turn,
             std::function<bool()> const& done = {}, double seconds = 2 * Patience) {
        if (!start(std::move(steps))) return false;
        bool const held = waitFor(
            [&] {
                turn();
                return done_ && (!done || done());
            },
            seconds);
        waitFor(
            [&] {
                turn();
                return done_.load();
            },
            10 * Patience);
        join();
        return held;
    }
    void join() {
        if (thread_.joinable()) thread_.join();
        if (d_) XCloseDisplay(d_);
        if (xUserDisplay() == d_) xUserDisplay() = nullptr;
        d_ = nullptr;
    }

    // Runs `look` on the main thread, on its loop's next turn in whichever
    // common mode it turns (a modal panel's too), and waits for it: the
    // program's objects are its main thread's, and a test's look at them
    // from the person's thread races the program's own. False when the loop
    // did not turn in time (`look` then never runs).
    static bool onMainLoop(std::function<void()> look, double seconds = Patience) {
        struct Call {
            std::function<void()> look;
            std::atomic<bool> taken{false}; // by the loop, or by the caller who gave up
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
        };
        auto call = std::make_shared<Call>();
        call->look = std::move(look);
        // The timer holds the call until it goes, whichever side ends first.
        CFRunLoopTimerContext context{0, new std::shared_ptr<Call>(call), nullptr,
                                      [](void const* info) { delete static_cast<std::shared_ptr<Call> const*>(info); },
                                      nullptr};
        CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
            nullptr, CFAbsoluteTimeGetCurrent(), 0, 0, 0,
            [](CFRunLoopTimerRef, void* info) {
                Call& c = **static_cast<std::shared_ptr<Call>*>(info);
                if (c.taken.exchange(true)) return;
                c.look();
                std::lock_guard l(c.m);
                c.done = true;
                c.cv.notify_all();
            },
            &context);
        CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
        std::unique_lock l(call->m);
        bool ran = call->cv.wait_for(l, std::chrono::duration<double>(seconds), [&] { return call->done; });
        if (!ran && call->taken.exchange(true)) {
            // The loop took it as the time ran out: it is running now.
            call->cv.wait(l, [&] { return call->done; });
            ran = true;
        }
        l.unlock();
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
        return ran;
    }

    // The person's own commands, against the display (no environment is
    // changed: the test's threads share it).
    int xdotool(std::vector<std::string> args) const { return xdotoolOn(display_, std::move(args)); }
    // The pointer to (x, y) of the screen, or of the window `xid` (pixels
    // from its top left), then `then` (a click, a press): the person's one
    // way to move it, which waits for the pointer only where it moves.
    int move(int x, int y, std::vector<std::string> const& then = {}, unsigned long xid = 0) const {
        return xdotool(xPointerMove(d_, x, y, xid, then));
    }
    // The same move from a thread that is not the person's (the test's
    // main thread), on a connection of its own.
    static int moveOn(std::string const& display, int x, int y, std::vector<std::string> const& then = {},
                      unsigned long xid = 0) {
        Display* d = pasteboard::x11::openDisplay(display.c_str());
        if (!d) return -1;
        std::vector<std::string> args = xPointerMove(d, x, y, xid, then);
        XCloseDisplay(d);
        return xdotoolOn(display, std::move(args));
    }

    // The top-level windows that show on the screen, bottom first.
    std::vector<unsigned long> windows() const {
        std::vector<unsigned long> out;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &n)) return out;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d_, children[i], &a) && a.map_state == IsViewable && a.width > 1)
                out.push_back(children[i]);
        }
        if (children) XFree(children);
        return out;
    }
    // A window that shows now, is none of `known` and is what `wanted`
    // asks for; 0 when none came in time.
    unsigned long newWindow(std::vector<unsigned long> const& known,
                            std::function<bool(unsigned long)> const& wanted = {}, double seconds = Patience) const {
        unsigned long found = 0;
        waitFor(
            [&] {
                for (unsigned long w : windows())
                    if (std::find(known.begin(), known.end(), w) == known.end() && (!wanted || wanted(w))) found = w;
                return found != 0;
            },
            seconds);
        return found;
    }
    // A new pop-up menu: placed by its program, and taller than a tooltip.
    unsigned long newMenu(std::vector<unsigned long> const& known) const {
        return newWindow(known, [this](unsigned long w) { return overrideRedirect(w) && geometry(w).height > 30; });
    }
    // A new dialog: a window the window manager places.
    unsigned long newDialog(std::vector<unsigned long> const& known) const {
        return newWindow(known, [this](unsigned long w) { return !overrideRedirect(w); });
    }
    // Waits until the window shows painted (nine in ten of its pixels:
    // text may be black); false when it did not.
    bool showsPainted(unsigned long xid) const {
        return xid && waitFor([&] { return painted(xid) > 0.9; });
    }
    // Waits until the window no longer shows.
    bool gone(unsigned long xid) const {
        return waitFor([&] { return !shows(xid); });
    }
    bool shows(unsigned long xid) const {
        auto const all = windows();
        return std::find(all.begin(), all.end(), xid) != all.end();
    }
    // The title its program gave the window; empty once it has gone.
    std::string title(unsigned long xid) const {
        std::string out;
        char* name = nullptr;
        if (XFetchName(d_, Window(xid), &name) && name) out = name;
        if (name) XFree(name);
        return out;
    }
    // Whether the window is an override-redirect one (placed by its program).
    bool overrideRedirect(unsigned long xid) const {
        XWindowAttributes a{};
        return XGetWindowAttributes(d_, Window(xid), &a) && a.override_redirect;
    }
    using Geometry = XGeometry;
    Geometry geometry(unsigned long xid) const { return xRootGeometry(d_, xid); }
    // Where the pointer stands on the screen.
    std::pair<int, int> pointer() const { return xPointer(d_); }
    unsigned long focus() const {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(d_, &w, &revert);
        return w;
    }

    // The window's pixels as the server has them.
    TestImage image(unsigned long xid) const { return xWindowImage(d_, xid); }
    // How much of the window is painted: the share of its pixels that are
    // not the black of an X window nobody drew into.
    double painted(unsigned long xid) const {
        TestImage const shot = image(xid);
        if (shot.pixels.empty()) return 0;
        auto const black = std::count(shot.pixels.begin(), shot.pixels.end(), Rgba{0, 0, 0, 255});
        return 1.0 - double(black) / double(shot.pixels.size());
    }

private:
    static int xdotoolOn(std::string const& display, std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + display, "xdotool"});
        return runCommand(args);
    }

    std::string display_;
    Display* d_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{true};
};

} // namespace qxtest
#endif
