// Files dragged from another X program onto the editor window on a private
// X display: a small Xlib client of the test plays the file manager,
// offering its files in the "text/uri-list" flavour of the XDND protocol,
// and the window's X adaptor answers its positions and its drop. A WAV
// file loads into the bank as one undo step; a drag without a file list
// is refused. Skipped without Xvfb.
#include "editor/editorview.h"
#include "editor/window/mainwindow.h"
#include "platform/appkit/x11.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double patience = 20; // seconds; each wait ends as soon as its condition holds

// The other program: a window of its own that owns the drag's selection
// and answers the requests for its data.
class XdndSource {
public:
    XdndSource(std::string const& display, std::vector<std::string> const& types, std::string data)
        : display_(XOpenDisplay(display.c_str())), data_(std::move(data)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        for (auto const& t : types) types_.push_back(atom(t.c_str()));
        XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
        XFlush(display_);
    }
    ~XdndSource() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    XdndSource(XdndSource const&) = delete;
    XdndSource& operator=(XdndSource const&) = delete;
    bool ok() const { return display_ != nullptr; }

    void enter(Window target) {
        std::vector<long> l{long(window_), 5L << 24, 0, 0, 0};
        for (std::size_t i = 0; i < types_.size() && i < 3; ++i) l[2 + i] = long(types_[i]);
        send(target, "XdndEnter", l);
    }
    // At the middle of the target window.
    void position(Window target) {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, target, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, target, DefaultRootWindow(display_), a.width / 2, a.height / 2, &x, &y, &child);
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
        if (std::find(types_.begin(), types_.end(), r.target) != types_.end()) {
            XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<unsigned char const*>(data_.data()), int(data_.size()));
            reply.xselection.property = r.property;
        }
        XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::vector<Atom> types_;
    std::string data_;
    std::optional<bool> status_, finished_;
};

// The test's own connection goes before the server does.
struct X11Connection {
    explicit X11Connection(std::string const& display) : connected(appkit::x11::connect(display)) {}
    ~X11Connection() { appkit::x11::disconnect(); }
    bool connected;
};

} // namespace

TEST(EditorWindowOnX11, FilesDraggedFromAnotherProgramLoadAsOneUndoStep) {
    qxtest::PrivateXServer server("1400x1060x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    X11Connection x11(server.name());
    ASSERT_TRUE(x11.connected);
    qxtest::TempDir dir;
    std::string const path = transferfixture::soxWave(dir, "dragged.wav");

    struct Case {
        char const* what;
        std::vector<std::string> types;
        std::string data;
        bool taken;
        bool leaves = false; // the pointer goes elsewhere instead of dropping
    } const cases[] = {
        {"a file manager's file list", {"text/uri-list", "text/plain"}, "file://" + path + "\r\n", true},
        {"text alone", {"text/plain"}, path, false},
        {"a file list taken to another window", {"text/uri-list"}, "file://" + path + "\r\n", true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        editorfixture::EditorRig rig;
        QX::Ui::Ui& ui = rig.editor();
        // On the slot column the files also make a slot; no token dialog asks.
        ui.settings().autoRemapOnDrop = false;
        WidgetWindow win{ui.view().implSize()};
        win.frame = std::exchange(ui.view().frame, {});
        win.open();
        auto turn = [&win](XdndSource& s) {
            win.driver.run(0.01);
            s.pump();
        };
        XdndSource source(server.name(), c.types, c.data);
        ASSERT_TRUE(source.ok());
        ASSERT_TRUE(qxtest::waitFor([&] { return turn(source), appkit::x11::shown(win.window); }, patience));
        Window const target = appkit::x11::windowId(win.window);
        editorfixture::BankImage const before(rig.bank());
        std::size_t const waves = rig.bank().waves.size();

        source.enter(target);
        source.position(target);
        ASSERT_TRUE(qxtest::waitFor([&] { return turn(source), source.status().has_value(); }, patience))
            << "no status for the position";
        EXPECT_EQ(*source.status(), c.taken);
        if (c.leaves) {
            source.leave(target);
            for (int i = 0; i < 20; ++i) turn(source);
            win.run();
            EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
            EXPECT_FALSE(ui.queue().hasUndo());
            continue;
        }
        source.drop(target);
        ASSERT_TRUE(qxtest::waitFor([&] { return turn(source), source.finished().has_value(); }, patience))
            << "the drop was never finished";
        EXPECT_EQ(*source.finished(), c.taken);
        win.run();
        if (!c.taken) {
            EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
            EXPECT_FALSE(ui.queue().hasUndo());
            continue;
        }
        ASSERT_EQ(rig.bank().waves.size(), waves + 1);
        EXPECT_EQ(std::string(rig.bank().waves.back()->url.path()), path);
        win.shot("editor-window-x11-dropped");
        ui.queue().undo();
        EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
        EXPECT_FALSE(ui.queue().hasUndo()) << "the drop was more than one step";
    }
}

#endif
