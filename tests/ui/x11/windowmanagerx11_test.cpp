// Our windows as an X client among others, bare and under a window manager
// (openbox) that frames them: after the window is moved by someone else, a
// menu still opens under its field and a drop from another program lands
// at the point under its pointer; the window manager is told what each
// window is (its program, its icon, its kind, the window it belongs to,
// a modal dialog's state). Skipped without Xvfb, openbox or xdotool.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/application.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFString.h"
#include "platform/pasteboard/dragging.h"
#include "platform/pasteboard/pasteboard.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"
#include "ui/frame.h"
#include "ui/menu.h"
#include "ui/skin/lookandfeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xdndsource.h"
#include "tests/support/xuser.h"
#include "tests/ui/x11/desks.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>
#undef None

#if __has_include(<X11/Xlib.h>)

using namespace KRUi;

namespace {

constexpr double patience = qxtest::Patience;

template <class Desk>
class OnDesk : public qxtest::OnDeskServer<Desk> {
protected:
    void SetUp() override {
        if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        qxtest::OnDeskServer<Desk>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        look = pasteboard::x11::openDisplay(this->server->name().c_str());
        ASSERT_NE(look, nullptr);
    }
    void TearDown() override {
        if (look) XCloseDisplay(look);
    }

    // Moves the window as a person moving it would: through the window
    // manager when there is one. Waits until it stands elsewhere.
    qxtest::XGeometry moveAway(unsigned long xid, int x, int y) {
        auto const before = qxtest::xRootGeometry(look, xid);
        this->server->run({"xdotool", "windowmove", std::to_string(xid), std::to_string(x), std::to_string(y)});
        qxtest::XGeometry now;
        EXPECT_TRUE(qxtest::waitFor([&] {
            now = qxtest::xRootGeometry(look, xid);
            return now.x != before.x || now.y != before.y;
        })) << "the window did not move";
        return now;
    }
    std::vector<unsigned long> atoms(unsigned long xid, char const* property, Atom type = XA_ATOM) {
        std::vector<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(look, Window(xid), XInternAtom(look, property, False), 0, 1 << 16, False, type, &actual,
                               &format, &count, &after, &data) == Success && data) {
            if (format == 32) out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return out;
    }
    Atom atom(char const* name) { return XInternAtom(look, name, False); }
    // The person's steps while the loop turns (and, with `alongside`, the
    // other program's), until they are over and `done` holds.
    bool act(qxtest::XUser& user, std::function<void(qxtest::XUser&)> steps, std::function<bool()> const& done = {},
             std::function<void()> const& alongside = {}) {
        return user.act(
            std::move(steps),
            [&] {
                loop.run(0.01);
                if (alongside) alongside();
            },
            done);
    }

    Display* look = nullptr; // the test's own connection, for looking
    appkit::Driver loop;
};

using qxtest::DeskName;
using qxtest::Desks;

// ---- a menu field in a titled window

template <class Desk>
class MovedWindow : public OnDesk<Desk> {
protected:
    void SetUp() override {
        OnDesk<Desk>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        auto menu = KRLib::make_ref<Menu>();
        menu->add("Copy", [] {});
        menu->add("Cut", [] {});
        frame->addChild(menu);
        menu->area(Rect(10, 10, 130, 34), true, true);
        LookAndFeel::apply(*frame);
        frame->open(Rect(Point(300, 200), Point(260, 160)), nullptr, OpenMode::Titled, CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        ASSERT_TRUE(this->loop.runUntil([&] { return appkit::x11::shown(window); }, patience));
        windowX = appkit::x11::windowId(window);
    }
    void TearDown() override {
        user.join();
        if (frame->isOpen()) frame->close();
        OnDesk<Desk>::TearDown();
    }

    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    id window = nullptr;
    unsigned long windowX = 0;
    qxtest::XUser user{OnDesk<Desk>::server ? OnDesk<Desk>::server->name() : std::string()};
};

TYPED_TEST_SUITE(MovedWindow, Desks, DeskName);

// Each move is taken from the display: the window's frame says where it
// really stands, and the menu opens below its field's bottom-left corner.
TYPED_TEST(MovedWindow, AMenuOpensUnderItsFieldAfterTheWindowMoved) {
    for (auto [x, y] : {std::pair{620, 380}, std::pair{90, 510}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        auto const w = this->moveAway(this->windowX, x, y);
        unsigned long menu = 0;
        qxtest::XGeometry g;
        std::vector<unsigned long> menuType;
        this->act(this->user, [&](qxtest::XUser& u) {
            std::vector<unsigned long> const before = u.windows();
            u.move(w.x + 40, w.y + 22, {"click", "1"});
            menu = u.newMenu(before);
            if (!u.showsPainted(menu)) return;
            g = u.geometry(menu);
            menuType = this->atoms(menu, "_NET_WM_WINDOW_TYPE");
            u.xdotool({"key", "Escape"});
            u.gone(menu);
        });
        this->loop.flush();
        ASSERT_NE(menu, 0u) << "no menu window was mapped";
        EXPECT_EQ(g.x, w.x + 10);
        EXPECT_EQ(g.y, w.y + 34);
        EXPECT_EQ(menuType, std::vector<unsigned long>{this->atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")});
        // The window's own idea of its place is the display's.
        NSRect const c = objc::msg<NSRect>(this->window, "contentRectForFrameRect:",
                                           objc::msg<NSRect>(this->window, "frame"));
        EXPECT_EQ(c.origin.x, w.x);
        EXPECT_EQ(appkit::screenFrame().size.height - (c.origin.y + c.size.height), w.y);
    }
}

// A size given by someone else (the window manager, a person dragging the
// frame's edge) is asked back: the window keeps the size its content is
// laid out for, and every pixel of it stays painted.
TYPED_TEST(MovedWindow, ASizeGivenFromOutsideIsRefusedAndNothingShowsUnpainted) {
    auto const before = qxtest::xRootGeometry(this->look, this->windowX);
    this->server->run({"xdotool", "windowsize", std::to_string(this->windowX), "520", "400"});
    qxtest::XGeometry now;
    bool back = false;
    this->act(this->user, [&](qxtest::XUser& u) {
        // It may take the other size for a moment before it is asked back.
        back = qxtest::waitFor([&] {
            now = u.geometry(this->windowX);
            return now.width == before.width && now.height == before.height && u.painted(this->windowX) == 1.0;
        });
    });
    EXPECT_TRUE(back) << "the window shows " << now.width << " x " << now.height << " with unpainted pixels";
    NSRect const c = objc::msg<NSRect>(this->window, "contentRectForFrameRect:", objc::msg<NSRect>(this->window, "frame"));
    EXPECT_EQ(c.size.width, before.width);
    EXPECT_EQ(c.size.height, before.height);
}

// ---- what the window manager is told

std::string textProperty(Display* d, unsigned long xid, char const* name) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, Window(xid), XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType, &actual,
                           &format, &count, &after, &data) == Success && data) {
        if (format == 8) out.assign(reinterpret_cast<char const*>(data), count);
        XFree(data);
    }
    return out;
}

template <class Desk>
class Told : public OnDesk<Desk> {
protected:
    id titled(NSRect content) {
        id w = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                             content, NSUInteger(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable),
                             NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        objc::msg<void>(w, "setReleasedWhenClosed:", BOOL(NO));
        return w;
    }
    bool shown(id w) {
        return this->loop.runUntil([&] { return appkit::x11::shown(w); }, patience);
    }
    std::vector<unsigned long> states(unsigned long xid) { return this->atoms(xid, "_NET_WM_STATE"); }
    bool hasState(unsigned long xid, char const* state) {
        auto const all = states(xid);
        return std::find(all.begin(), all.end(), this->atom(state)) != all.end();
    }
};

TYPED_TEST_SUITE(Told, Desks, DeskName);

// The main window and a dialog over it: their program, icon and kind, the
// dialog's owner, and its modal state while its session runs.
TYPED_TEST(Told, WhatEachWindowIsAndWhoseItIs) {
    id main = this->titled(NSMakeRect(200, 200, 400, 300));
    objc::msg<void>(main, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    ASSERT_TRUE(this->shown(main));
    id dialog = this->titled(NSMakeRect(260, 260, 200, 120));
    objc::msg<void>(main, "addChildWindow:ordered:", dialog, NSInteger(NSWindowAbove));
    ASSERT_TRUE(this->shown(dialog));
    auto const mainX = appkit::x11::windowId(main), dialogX = appkit::x11::windowId(dialog);
    for (auto const [xid, type] : {std::pair{mainX, "_NET_WM_WINDOW_TYPE_NORMAL"}, {dialogX, "_NET_WM_WINDOW_TYPE_DIALOG"}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(textProperty(this->look, xid, "WM_CLASS"), std::string("quillo\0Quillo\0", 14));
        EXPECT_EQ(this->atoms(xid, "_NET_WM_PID", XA_CARDINAL), std::vector<unsigned long>{static_cast<unsigned long>(getpid())});
        EXPECT_EQ(this->atoms(xid, "_NET_WM_WINDOW_TYPE"), std::vector<unsigned long>{this->atom(type)});
        XWMHints* hints = XGetWMHints(this->look, Window(xid));
        ASSERT_NE(hints, nullptr);
        EXPECT_TRUE((hints->flags & InputHint) && hints->input) << "the window takes no keys";
        XFree(hints);
        // The icon's sizes one after the other, the first 16 pixels square
        // and drawn.
        auto const icon = this->atoms(xid, "_NET_WM_ICON", XA_CARDINAL);
        ASSERT_GE(icon.size(), 2u + 16 * 16);
        EXPECT_EQ(icon[0], 16u);
        EXPECT_EQ(icon[1], 16u);
        EXPECT_EQ((icon[2 + 8 * 16 + 8] & 0xFFFFFFFFu) >> 24, 0xFFu) << "the icon's middle is not opaque";
    }
    // A window of a fixed size says so, also after the program chose
    // another one.
    for (auto [width, height] : {std::pair{400, 300}, std::pair{460, 330}}) {
        if (width != 400) {
            objc::msg<void>(main, "setContentSize:", NSSize{CGFloat(width), CGFloat(height)});
            this->loop.run(0.05);
        }
        XSizeHints sizes{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(this->look, Window(mainX), &sizes, &supplied));
        EXPECT_TRUE((sizes.flags & PMinSize) && (sizes.flags & PMaxSize));
        EXPECT_EQ(sizes.min_width, width);
        EXPECT_EQ(sizes.max_width, width);
        EXPECT_EQ(sizes.min_height, height);
        EXPECT_EQ(sizes.max_height, height);
    }
    // Windows fit in the part of the screen the desktop leaves them, with
    // room for the frame a window manager puts around them beyond the
    // title bar a window's frame counts.
    auto const area = this->atoms(DefaultRootWindow(this->look), "_NET_WORKAREA", XA_CARDINAL);
    auto const visible = [] { return objc::msg<NSRect>(objc::msg<id>(NSScreenClass(), "mainScreen"), "visibleFrame"); };
    if (area.size() >= 4) {
        EXPECT_TRUE(qxtest::waitFor([&] {
            this->loop.run(0.01);
            auto edges = this->atoms(mainX, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            edges.resize(4, 0);
            double const left = double(edges[0]), right = double(edges[1]), bottom = double(edges[3]);
            double const top = std::max(0.0, double(edges[2]) - kQXTitleBarHeight);
            return visible().origin.x == double(area[0]) + left &&
                   visible().size.width == double(area[2]) - left - right &&
                   visible().size.height == double(area[3]) - top - bottom;
        })) << "the visible frame is " << visible().origin.x << "," << visible().origin.y << " "
            << visible().size.width << "x" << visible().size.height;
    } else {
        EXPECT_TRUE(NSEqualRects(visible(), appkit::screenFrame()));
    }
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(this->look, Window(dialogX), &owner));
    EXPECT_EQ(owner, Window(mainX));
    EXPECT_FALSE(XGetTransientForHint(this->look, Window(mainX), &owner));

    id app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
    auto const session = objc::msg<NSModalSession>(app, "beginModalSessionForWindow:", dialog);
    EXPECT_TRUE(qxtest::waitFor([&] {
        this->loop.run(0.01);
        return this->hasState(dialogX, "_NET_WM_STATE_MODAL");
    })) << "the dialog is not modal";
    objc::msg<void>(app, "endModalSession:", session);
    EXPECT_TRUE(qxtest::waitFor([&] {
        this->loop.run(0.01);
        return !this->hasState(dialogX, "_NET_WM_STATE_MODAL");
    })) << "the dialog stays modal";
    objc::msg<void>(dialog, "close");
    objc::msg<void>(main, "close");
    objc_release(dialog);
    objc_release(main);
}

// Asked for twice the resolution (GDK_SCALE), the screen is half as many
// points across and each point of a window two pixels of its X window,
// wherever the window manager puts it.
TYPED_TEST(Told, AtTwiceTheResolutionEachPointIsTwoPixels) {
    appkit::x11::disconnect();
    {
        qxtest::EnvironmentVariable twice("GDK_SCALE", "2");
        ASSERT_TRUE(appkit::x11::connect(this->server->name()));
    }
    EXPECT_EQ(appkit::screenScale(), 2);
    int const screen = DefaultScreen(this->look);
    EXPECT_EQ(appkit::screenFrame().size.width, DisplayWidth(this->look, screen) / 2.0);
    EXPECT_EQ(appkit::screenFrame().size.height, DisplayHeight(this->look, screen) / 2.0);
    id main = this->titled(NSMakeRect(200, 200, 400, 300));
    objc::msg<void>(main, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    ASSERT_TRUE(this->shown(main));
    auto const xid = appkit::x11::windowId(main);
    qxtest::XGeometry g;
    NSRect c{};
    EXPECT_TRUE(qxtest::waitFor([&] {
        this->loop.run(0.01);
        g = qxtest::xRootGeometry(this->look, xid);
        c = objc::msg<NSRect>(main, "contentRectForFrameRect:", objc::msg<NSRect>(main, "frame"));
        return g.x == std::lround(c.origin.x * 2) &&
               g.y == std::lround((appkit::screenFrame().size.height - c.origin.y - c.size.height) * 2);
    })) << "the window stands at " << g.x << "," << g.y << ", its frame at " << c.origin.x << "," << c.origin.y;
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    CGImageRef image = appkit::copyWindowImage(main);
    EXPECT_EQ(CGImageGetWidth(image), 800u);
    EXPECT_EQ(CGImageGetHeight(image), 600u);
    CGImageRelease(image);
    objc::msg<void>(main, "close");
    objc_release(main);
    appkit::x11::disconnect();
    EXPECT_EQ(appkit::screenScale(), 1);
}

// Minimising a modal dialog (its frame's button asks the window manager
// to, as here) would hide the window it belongs to with it: both come back
// while the session runs.
TYPED_TEST(Told, AModalDialogAndItsOwnerStayUpWhenTheDialogIsMinimised) {
    if (!TypeParam::managed) GTEST_SKIP() << "nothing minimises windows without a window manager";
    id main = this->titled(NSMakeRect(200, 200, 400, 300));
    objc::msg<void>(main, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    ASSERT_TRUE(this->shown(main));
    id dialog = this->titled(NSMakeRect(260, 260, 200, 120));
    objc::msg<void>(main, "addChildWindow:ordered:", dialog, NSInteger(NSWindowAbove));
    id app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
    auto const session = objc::msg<NSModalSession>(app, "beginModalSessionForWindow:", dialog);
    ASSERT_TRUE(this->shown(dialog));
    auto const mainX = appkit::x11::windowId(main), dialogX = appkit::x11::windowId(dialog);
    Atom const wmState = this->atom("WM_STATE");
    XSelectInput(this->look, Window(dialogX), PropertyChangeMask);
    XEvent minimise{};
    minimise.xclient.type = ClientMessage;
    minimise.xclient.window = Window(dialogX);
    minimise.xclient.message_type = this->atom("WM_CHANGE_STATE");
    minimise.xclient.format = 32;
    minimise.xclient.data.l[0] = IconicState;
    XSendEvent(this->look, DefaultRootWindow(this->look), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &minimise);
    XSync(this->look, False);
    int changes = 0;
    auto viewable = [&](unsigned long xid) {
        XWindowAttributes a{};
        return XGetWindowAttributes(this->look, Window(xid), &a) && a.map_state == IsViewable;
    };
    EXPECT_TRUE(qxtest::waitFor([&] {
        this->loop.run(0.01);
        while (XPending(this->look)) {
            XEvent e;
            XNextEvent(this->look, &e);
            if (e.type == PropertyNotify && e.xproperty.atom == wmState) ++changes;
        }
        auto const state = this->atoms(dialogX, "WM_STATE", wmState);
        return changes >= 2 && !state.empty() && state[0] == NormalState && viewable(dialogX) && viewable(mainX);
    })) << "minimised: " << changes << " changes of its state, the dialog " << (viewable(dialogX) ? "shows" : "is hidden")
        << ", its owner " << (viewable(mainX) ? "shows" : "is hidden");
    objc::msg<void>(app, "endModalSession:", session);
    objc::msg<void>(dialog, "close");
    objc::msg<void>(main, "close");
    objc_release(dialog);
    objc_release(main);
}

// ---- drops at the point under the other program's pointer

std::optional<NSPoint>& droppedAt() {
    static std::optional<NSPoint> at;
    return at;
}
// What the drop does beyond noting its place (a question it asks).
std::function<void()>& whileDropping() {
    static std::function<void()> f;
    return f;
}

// A view that takes files and keeps where the drop came.
Class dropViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestWMDropView", 0);
        appkit::addMethod(c, "draggingEntered:", +[](id, SEL, id) -> NSUInteger { return NSDragOperationCopy; });
        appkit::addMethod(c, "performDragOperation:", +[](id, SEL, id info) -> BOOL {
            droppedAt() = objc::msg<NSPoint>(info, "draggingLocation");
            if (whileDropping()) whileDropping()();
            return YES;
        });
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

template <class Desk>
class DropTarget : public OnDesk<Desk> {
protected:
    void SetUp() override {
        OnDesk<Desk>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                               NSMakeRect(200, 300, 320, 240), NSUInteger(NSWindowStyleMaskTitled),
                               NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
        id view = objc::msg<id>(class_createInstance(dropViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 320, 240));
        void const* types[] = {CFSTR("NSFilenamesPboardType")};
        CFArrayRef list = CFArrayCreate(nullptr, types, 1, &kCFTypeArrayCallBacks);
        objc::msg<void>(view, "registerForDraggedTypes:", list);
        CFRelease(list);
        objc::msg<void>(window, "setContentView:", view);
        objc_release(view);
        objc::msg<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        ASSERT_TRUE(this->loop.runUntil([&] { return appkit::x11::shown(window); }, patience));
        windowX = appkit::x11::windowId(window);
        droppedAt().reset();
        whileDropping() = nullptr;
    }
    void TearDown() override {
        whileDropping() = nullptr;
        if (window) {
            objc::msg<void>(window, "close");
            objc_release(window);
        }
        OnDesk<Desk>::TearDown();
    }
    // Our loop and the other program's turn until `done` holds.
    bool turn(qxtest::XdndSource& source, std::function<bool()> const& done) {
        return qxtest::waitFor(
            [&] {
                this->loop.run(0.01);
                source.pump();
                return done();
            },
            patience);
    }

    id window = nullptr;
    unsigned long windowX = 0;
};

TYPED_TEST_SUITE(DropTarget, Desks, DeskName);

TYPED_TEST(DropTarget, AFileDroppedAfterAMoveLandsUnderThePointer) {
    this->moveAway(this->windowX, 700, 420);
    qxtest::XdndSource source(this->server->name(), {"text/uri-list"}, "file:///tmp/dropped.wav\r\n");
    ASSERT_TRUE(source.ok());
    source.enter(Window(this->windowX));
    source.position(Window(this->windowX), 40, 30);
    ASSERT_TRUE(this->turn(source, [&] { return source.status().has_value(); })) << "no status came";
    EXPECT_TRUE(*source.status());
    source.drop(Window(this->windowX));
    ASSERT_TRUE(this->turn(source, [&] { return source.finished().has_value(); })) << "the drop was not finished";
    ASSERT_TRUE(droppedAt().has_value()) << "the view saw no drop";
    // Window base coordinates: from the bottom-left corner.
    EXPECT_EQ(droppedAt()->x, 40);
    EXPECT_EQ(droppedAt()->y, 240 - 30);
}

// The other program learns that its drop was taken before what the drop
// does asks its question (here: turns a loop of its own until the finish
// has reached the other program).
TYPED_TEST(DropTarget, TheFinishGoesOutBeforeTheDropAsksAQuestion) {
    qxtest::XdndSource source(this->server->name(), {"text/uri-list"}, "file:///tmp/dropped.wav\r\n");
    ASSERT_TRUE(source.ok());
    bool finishedFirst = false;
    whileDropping() = [&] {
        finishedFirst = qxtest::waitFor([&] {
            this->loop.run(0.01);
            source.pump();
            return source.finished().has_value();
        });
    };
    source.enter(Window(this->windowX));
    source.position(Window(this->windowX), 50, 50);
    ASSERT_TRUE(this->turn(source, [&] { return source.status().has_value(); })) << "no status came";
    source.drop(Window(this->windowX));
    ASSERT_TRUE(this->turn(source, [&] { return droppedAt().has_value(); })) << "the view saw no drop";
    EXPECT_TRUE(finishedFirst) << "the finish waited for the drop's question";
    EXPECT_TRUE(source.finished().value_or(false));
}

// While a dialog's modal session runs, the window it locks out refuses a
// drop of another program at once, and takes the next one once it ends.
TYPED_TEST(DropTarget, ADropDuringAModalSessionIsRefused) {
    id dialog = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                              NSMakeRect(900, 300, 200, 100), NSUInteger(NSWindowStyleMaskTitled),
                              NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    objc::msg<void>(dialog, "setReleasedWhenClosed:", BOOL(NO));
    id app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
    auto const session = objc::msg<NSModalSession>(app, "beginModalSessionForWindow:", dialog);
    {
        qxtest::XdndSource source(this->server->name(), {"text/uri-list"}, "file:///tmp/dropped.wav\r\n");
        ASSERT_TRUE(source.ok());
        source.enter(Window(this->windowX));
        source.position(Window(this->windowX), 50, 50);
        ASSERT_TRUE(this->turn(source, [&] { return source.status().has_value(); })) << "no status came";
        EXPECT_FALSE(*source.status()) << "the locked-out window took the drag";
        source.drop(Window(this->windowX));
        ASSERT_TRUE(this->turn(source, [&] { return source.finished().has_value(); })) << "the drop was not finished";
        EXPECT_FALSE(*source.finished());
        this->loop.run(0.05);
        EXPECT_FALSE(droppedAt().has_value()) << "the view saw the drop";
    }
    objc::msg<void>(app, "endModalSession:", session);
    objc::msg<void>(dialog, "close");
    objc_release(dialog);
    qxtest::XdndSource next(this->server->name(), {"text/uri-list"}, "file:///tmp/dropped.wav\r\n");
    next.enter(Window(this->windowX));
    next.position(Window(this->windowX), 50, 50);
    ASSERT_TRUE(this->turn(next, [&] { return next.status().has_value(); })) << "no status came";
    EXPECT_TRUE(*next.status());
    next.drop(Window(this->windowX));
    EXPECT_TRUE(this->turn(next, [&] { return droppedAt().has_value(); })) << "the view saw no drop";
}

// ---- drags out to another program's window beside ours

// Another program's window that takes drops (XDND version 5): it notes the
// messages that reach it, each kind once in a row, accepts or refuses
// every position, and, having accepted, asks for the file list of a drop
// before it says it has finished.
class Peer {
public:
    Peer(std::string const& display, int x, int y, bool accepts)
        : d_(pasteboard::x11::openDisplay(display.c_str())), accepts_(accepts) {
        if (!d_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True; // where the test puts it
        a.background_pixel = WhitePixel(d_, DefaultScreen(d_));
        window_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, Width, Height, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        long const version = 5;
        XChangeProperty(d_, window_, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char const*>(&version), 1);
        XMapRaised(d_, window_);
        XSync(d_, False);
    }
    ~Peer() {
        if (!d_) return;
        XDestroyWindow(d_, window_);
        XCloseDisplay(d_);
    }
    Peer(Peer const&) = delete;
    Peer& operator=(Peer const&) = delete;
    static constexpr int Width = 200, Height = 150;

    void pump() {
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == ClientMessage) message(e.xclient);
            else if (e.type == SelectionNotify) arrived(e.xselection);
        }
    }
    std::vector<std::string> heard; // "enter", "position", "leave", "drop", each once in a row
    std::optional<std::string> uris;

private:
    Atom atom(char const* name) const { return XInternAtom(d_, name, False); }
    void note(std::string what) {
        if (heard.empty() || heard.back() != what) heard.push_back(std::move(what));
    }
    void send(char const* type, std::vector<long> const& l) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = source_;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(window_);
        for (std::size_t i = 0; i < l.size() && i < 4; ++i) e.xclient.data.l[i + 1] = l[i];
        XSendEvent(d_, source_, False, NoEventMask, &e);
        XFlush(d_);
    }
    void message(XClientMessageEvent const& m) {
        source_ = Window(m.data.l[0]);
        if (m.message_type == atom("XdndEnter")) {
            note("enter");
        } else if (m.message_type == atom("XdndPosition")) {
            note("position");
            send("XdndStatus", {accepts_ ? 1L : 0L, 0, 0, accepts_ ? long(atom("XdndActionCopy")) : 0L});
        } else if (m.message_type == atom("XdndLeave")) {
            note("leave");
        } else if (m.message_type == atom("XdndDrop")) {
            note("drop");
            XConvertSelection(d_, atom("XdndSelection"), atom("text/uri-list"), atom("QX_PEER"), window_,
                              Time(m.data.l[2]));
            XFlush(d_);
        }
    }
    void arrived(XSelectionEvent const& e) {
        if (e.property != 0) {
            Atom t = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, window_, e.property, 0, 1 << 16, True, AnyPropertyType, &t, &format, &count, &after,
                                   &data) == Success && data) {
                uris = std::string(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
        }
        send("XdndFinished", {uris ? 1L : 0L, long(atom("XdndActionCopy"))});
    }

    Display* d_ = nullptr;
    Window window_ = 0;
    Window source_ = 0;
    bool accepts_;
};

// A view whose press-and-move drags a file out, and its source, which
// keeps how the drag ended.
std::string& draggedFile() {
    static std::string path;
    return path;
}
std::optional<NSUInteger>& dragEnded() {
    static std::optional<NSUInteger> op;
    return op;
}
Class dragSourceClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSObjectClass(), "QXTestWMDragSource", 0);
        appkit::addMethod(c, "draggingSession:sourceOperationMaskForDraggingContext:",
                          +[](id, SEL, id, NSInteger) -> NSUInteger { return NSDragOperationCopy; });
        appkit::addMethod(c, "draggingSession:endedAtPoint:operation:",
                          +[](id, SEL, id, NSPoint, NSUInteger op) { dragEnded() = op; });
        class_addProtocol(c, NSDraggingSourceProtocol());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}
Class dragViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestWMDragView", 0);
        appkit::addMethod(c, "mouseDragged:", +[](id self, SEL, id) {
            if (dragging::DraggingSession::current()) return;
            objc::AutoreleasePool pool;
            auto const bytes = pasteboard::x11::fileListOfPaths({draggedFile()});
            CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
            id item = objc::msg<id>(class_createInstance(NSPasteboardItemClass(), 0), "init");
            objc::msg<BOOL>(item, "setData:forType:", CFBridgingId(data), CFBridgingId(NSFilenamesPboardType));
            CFRelease(data);
            id dragItem = objc::msg<id>(class_createInstance(NSDraggingItemClass(), 0), "initWithPasteboardWriter:", item);
            objc_release(item);
            void const* one[] = {dragItem};
            CFArrayRef items = CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
            objc_release(dragItem);
            id source = objc_autorelease(class_createInstance(dragSourceClass(), 0));
            dragging::DraggingSession::begin(self, CFBridgingId(items), *dragging::currentEvent(), source);
            CFRelease(items);
        });
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// The pointer to a root point, once the drag has taken it in: the
// platform's pointer is where the drag last looked.
// False when it did not in time.
bool dragTo(qxtest::XUser& u, int x, int y) {
    u.move(x, y);
    double const height = appkit::screenFrame().size.height;
    return qxtest::waitFor([&] {
        NSPoint p{};
        return qxtest::XUser::onMainLoop([&] { p = objc::msg<NSPoint>(NSEventClass(), "mouseLocation"); }) &&
               p.x == x && p.y == height - y;
    });
}

template <class Desk>
class DragOut : public OnDesk<Desk> {
protected:
    void SetUp() override {
        OnDesk<Desk>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                               NSMakeRect(100, 500, 300, 200), NSUInteger(NSWindowStyleMaskTitled),
                               NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
        id view = objc::msg<id>(class_createInstance(dragViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 300, 200));
        objc::msg<void>(window, "setContentView:", view);
        objc_release(view);
        objc::msg<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        ASSERT_TRUE(this->loop.runUntil([&] { return appkit::x11::shown(window); }, patience));
        windowX = appkit::x11::windowId(window);
        draggedFile() = (temp / "dragged.wav").string();
        qxtest::writeFile(draggedFile(), "RIFF");
    }
    void TearDown() override {
        user.join();
        if (window) {
            objc::msg<void>(window, "close");
            objc_release(window);
        }
        OnDesk<Desk>::TearDown();
    }
    qxtest::TempDir temp;
    id window = nullptr;
    unsigned long windowX = 0;
    qxtest::XUser user{OnDesk<Desk>::server ? OnDesk<Desk>::server->name() : std::string()};
};

TYPED_TEST_SUITE(DragOut, Desks, DeskName);

// The peer stands beside our window, never over it. On the way the pointer
// crosses the bare desktop, or a window that takes no drops, or nothing;
// each way the peer hears the whole exchange and gets the file.
TYPED_TEST(DragOut, TheXdndExchangeWithAWindowBesideOurs) {
    struct Case {
        char const* what;
        bool desktop, plain; // crossed on the way
        bool accepts;
        std::vector<std::string> heard;
        NSUInteger ended;
    } const cases[] = {
        {"straight into the peer", false, false, true, {"enter", "position", "drop"}, NSDragOperationCopy},
        {"across the bare desktop first", true, false, true, {"enter", "position", "drop"}, NSDragOperationCopy},
        {"across a window without drops first", false, true, true, {"enter", "position", "drop"}, NSDragOperationCopy},
        {"into a peer that refuses", true, false, false, {"enter", "position", "leave"}, NSDragOperationNone},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        dragEnded().reset();
        auto const ours = qxtest::xRootGeometry(this->look, this->windowX);
        int const peerX = ours.x + ours.width + 120, peerY = ours.y;
        Peer peer(this->server->name(), peerX, peerY, c.accepts);
        // A window of a program that takes no drops, between ours and the peer.
        Window const plain = XCreateSimpleWindow(this->look, DefaultRootWindow(this->look), ours.x + ours.width + 20,
                                                 ours.y, 80, 80, 0, 0, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(this->look, plain, CWOverrideRedirect, &a);
        XMapRaised(this->look, plain);
        XSync(this->look, False);
        bool followed = true; // the drag took in each place the pointer went to
        bool const ended = this->act(
            this->user,
            [&](qxtest::XUser& u) {
                u.move(ours.x + 50, ours.y + 50, {"mousedown", "1"});
                followed = dragTo(u, ours.x + 70, ours.y + 60) &&
                           (!c.desktop || dragTo(u, ours.x + ours.width + 60, ours.y + 120)) &&
                           (!c.plain || dragTo(u, ours.x + ours.width + 60, ours.y + 40)) &&
                           dragTo(u, peerX + 50, peerY + 50) && dragTo(u, peerX + 60, peerY + 50);
                u.xdotool({"mouseup", "1"});
            },
            [] { return dragEnded().has_value(); }, [&] { peer.pump(); });
        EXPECT_TRUE(followed) << "the drag lost the pointer";
        EXPECT_TRUE(ended) << "the drag did not end";
        XDestroyWindow(this->look, plain);
        XSync(this->look, False);
        EXPECT_EQ(peer.heard, c.heard);
        EXPECT_EQ(dragEnded(), c.ended);
        if (c.accepts) {
            ASSERT_TRUE(peer.uris.has_value()) << "the peer got no file list";
            EXPECT_EQ(pasteboard::x11::pathsOfUriList(pasteboard::x11::Bytes(peer.uris->begin(), peer.uris->end())),
                      std::vector<std::string>{draggedFile()});
        } else {
            EXPECT_FALSE(peer.uris.has_value());
        }
    }
}

} // namespace

#endif
