#pragma once
// A person's hand on a private X display: xdotool moves the pointer,
// presses and lets go of the button and types keys, and the test turns the
// loop of its own windows until their side has seen each step. No step
// goes through the driver: what the windows hear comes from the X server.
#include "platform/appkit/application.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/event.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/pasteboard/dragging.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace handfixture {

using KRUi::Point;

// The test's own connection goes before the server does. The drags
// expect no question: one nobody expects takes its headless answer.
struct X11Connection {
    explicit X11Connection(std::string const& display) : connected(appkit::x11::connect(display)) {}
    ~X11Connection() { appkit::x11::disconnect(); }
    X11Connection(X11Connection const&) = delete;
    X11Connection& operator=(X11Connection const&) = delete;
    qxpanels::OffScreenScope unasked;
    bool connected;
};

// Why the display cannot be had, or empty.
inline std::string missing(qxtest::PrivateXServer& server) {
    if (!qxtest::onPath("xdotool")) return "xdotool is not installed";
    if (!server.running()) return server.problem();
    return {};
}

class Hand {
public:
    explicit Hand(qxtest::PrivateXServer const& server) : server_(server) {}

    // More to do on each turn (another X client of the test).
    std::function<void()> also;

    void turn() {
        loop_.run(0.01);
        if (also) also();
    }
    bool until(std::function<bool()> const& condition) {
        return qxtest::waitFor([&] { return turn(), condition(); });
    }
    bool shown(id window) {
        return until([&] { return appkit::x11::shown(window); });
    }

    // The pointer to a point of a window's content; true once the pointer
    // is seen there on our side (a drag in hand tracks it too).
    bool moveTo(id window, Point p) {
        const unsigned long xid = appkit::x11::windowId(window);
        NSPoint const screen = appkit::Driver::toScreen(window, NSMakePoint(std::floor(p.x), std::floor(p.y)));
        std::pair<int, int> const to{int(screen.x), int(appkit::screenFrame().size.height - screen.y)};
        if (!xid || !xdotool(qxtest::pointerMove(server_.pointer(), to,
                                                 {"--window", std::to_string(xid), std::to_string(int(p.x)),
                                                  std::to_string(int(p.y))})))
            return false;
        return seenAt(screen);
    }
    // To a point of the screen (from its top-left corner).
    bool moveToScreen(int x, int y, double screenHeight) {
        if (!xdotool(qxtest::pointerMove(server_.pointer(), {x, y}, {std::to_string(x), std::to_string(y)})))
            return false;
        return seenAt(NSMakePoint(x, screenHeight - y));
    }
    bool press() { return xdotool({"mousedown", "1"}) && until([] { return appkit::inputState().pressedMouseButtons & 1; }); }
    bool release() { return xdotool({"mouseup", "1"}); }
    bool key(std::string const& name) { return xdotool({"key", name}); }
    // A modifier held down (xdotool's names: "ctrl", "alt", "shift"), and let go.
    bool hold(std::string const& name) {
        return xdotool({"keydown", name}) && until([] { return appkit::inputState().modifierFlags != 0; });
    }
    bool letGo(std::string const& name) { return xdotool({"keyup", name}); }
    bool click(id window, Point at) {
        return moveTo(window, at) && press() && release() &&
               until([] { return (appkit::inputState().pressedMouseButtons & 1) == 0; });
    }

    // Presses at a point and moves on until a drag session runs; false when
    // none began.
    bool grab(id window, Point at) {
        if (!moveTo(window, at) || !press()) return false;
        for (double dy : {4.0, 8.0, 12.0, 16.0})
            if (!moveTo(window, Point(at.x, at.y + dy))) return false;
        return until([] { return dragging::DraggingSession::current() != nullptr; });
    }
    bool dragging() const { return dragging::DraggingSession::current() != nullptr; }
    // Waits for the running session to end.
    bool ended() {
        return until([] { return dragging::DraggingSession::current() == nullptr; });
    }

private:
    bool xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return server_.run(args) == 0;
    }
    bool seenAt(NSPoint screen) {
        return until([&] {
            NSPoint const m = appkit::inputState().mouseLocation;
            return m.x == screen.x && m.y == screen.y;
        });
    }

    qxtest::PrivateXServer const& server_;
    appkit::Driver loop_; // turns the loop only: every window's events come from the X server
};

} // namespace handfixture
