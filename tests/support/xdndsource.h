#pragma once
// Another X program dragging data onto a window of the test: a small Xlib
// client that owns the drag's selection and speaks the source's side of
// the XDND protocol (version 5), as a file manager does. Header only: the
// units that include it keep Xlib's macros to themselves (they are left
// out of the unity build) and include it after every other header, since
// those macros break GoogleTest's. Only where Xlib's headers are.
#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/pasteboard/pasteboardx11.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace qxtest {

// The other program: a window of its own that owns the drag's selection
// and answers the requests for its data.
class XdndSource {
public:
    XdndSource(std::string const& display, std::vector<std::string> const& types, std::string data)
        : display_(pasteboard::x11::openDisplay(display.c_str())), data_(std::move(data)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        for (auto const& t : types) types_.push_back(atom(t.c_str()));
        XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
        XFlush(display_);
    }
    ~XdndSource() {
        if (!display_) return;
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    XdndSource(XdndSource const&) = delete;
    XdndSource& operator=(XdndSource const&) = delete;
    bool ok() const { return display_ != nullptr; }

    // Data larger than `piece` bytes goes in pieces (INCR), as a program
    // sends what one request cannot hold; after `stopAfter` pieces the
    // program sends no more, as one that hangs.
    void inPieces(std::size_t piece, std::size_t stopAfter = std::size_t(-1)) {
        piece_ = piece;
        stopAfter_ = stopAfter;
    }
    // Pieces written so far, the empty last one aside.
    std::size_t piecesSent() const { return piecesSent_; }

    // With `listed`, the types are in the window's XdndTypeList, as a
    // source with more than three of them gives them.
    void enter(Window target, bool listed = false) {
        std::vector<long> l{long(window_), 5L << 24, 0, 0, 0};
        if (listed) {
            l[1] |= 1;
            XChangeProperty(display_, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(types_.data()), int(types_.size()));
        }
        for (std::size_t i = 0; i < types_.size() && i < 3; ++i) l[2 + i] = long(types_[i]);
        send(target, "XdndEnter", l);
    }
    // The program closes its window in the middle of the drag, without a
    // word to the target.
    void vanish() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        window_ = 0;
    }
    // At the middle of the target window.
    void position(Window target) {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, target, &a);
        position(target, a.width / 2, a.height / 2);
    }
    // At a point of the target window, from its top-left corner.
    void position(Window target, int windowX, int windowY) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, target, DefaultRootWindow(display_), windowX, windowY, &x, &y, &child);
        status_.reset();
        send(target, "XdndPosition", {long(window_), 0, long(x) << 16 | long(y), CurrentTime, long(atom("XdndActionCopy"))});
    }
    void drop(Window target) { send(target, "XdndDrop", {long(window_), 0, CurrentTime, 0, 0}); }
    void leave(Window target) { send(target, "XdndLeave", {long(window_), 0, 0, 0, 0}); }

    // Answers requests for the data and takes the target's replies.
    void pump() {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == SelectionRequest) answer(e.xselectionrequest);
            else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) nextPiece(e.xproperty);
            else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus"))
                status_ = (e.xclient.data.l[1] & 1) != 0;
            else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished"))
                finished_ = (e.xclient.data.l[1] & 1) != 0;
        }
    }
    // Whether the target took the drag at the last position, once it said.
    std::optional<bool> const& status() const { return status_; }
    std::optional<bool> const& finished() const { return finished_; }

private:
    Atom atom(char const* name) const { return XInternAtom(display_, name, False); }
    void send(Window target, char const* type, std::vector<long> const& l) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display_;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (std::size_t i = 0; i < l.size() && i < 5; ++i) e.xclient.data.l[i] = l[i];
        XSendEvent(display_, target, False, NoEventMask, &e);
        XFlush(display_);
    }
    void answer(XSelectionRequestEvent const& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display_;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = 0;
        if (std::find(types_.begin(), types_.end(), r.target) != types_.end() && data_.size() > piece_) {
            // Watched before the announcement, so no deletion is missed.
            XSelectInput(display_, r.requestor, PropertyChangeMask);
            long const size = long(data_.size());
            XChangeProperty(display_, r.requestor, r.property, atom("INCR"), 32, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(&size), 1);
            sending_ = {r.requestor, r.property, r.target, 0};
            reply.xselection.property = r.property;
        } else if (std::find(types_.begin(), types_.end(), r.target) != types_.end()) {
            XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(data_.data()), int(data_.size()));
            reply.xselection.property = r.property;
        }
        XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    // The requestor deleted the property: the next piece, or the empty end.
    void nextPiece(XPropertyEvent const& p) {
        if (!sending_ || p.window != sending_->requestor || p.atom != sending_->property) return;
        if (piecesSent_ >= stopAfter_) return;
        std::size_t const n = std::min(piece_, data_.size() - sending_->sent);
        XChangeProperty(display_, sending_->requestor, sending_->property, sending_->type, 8, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(data_.data() + sending_->sent), int(n));
        XFlush(display_);
        sending_->sent += n;
        if (n == 0) {
            XSelectInput(display_, sending_->requestor, NoEventMask);
            sending_.reset();
        } else {
            ++piecesSent_;
        }
    }

    struct Sending {
        Window requestor;
        Atom property, type;
        std::size_t sent;
    };

    Display* display_ = nullptr;
    Window window_ = 0;
    std::vector<Atom> types_;
    std::string data_;
    std::optional<bool> status_, finished_;
    std::size_t piece_ = std::size_t(-1), stopAfter_ = std::size_t(-1), piecesSent_ = 0;
    std::optional<Sending> sending_;
};

} // namespace qxtest

#endif
