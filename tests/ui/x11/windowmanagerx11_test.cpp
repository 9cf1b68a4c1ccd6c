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
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"
#include "ui/frame.h"
#include "ui/menu.h"
#include "ui/skin/lookandfeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xdndsource.h"
#include "tests/support/xuser.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>
#undef None

#if __has_include(<X11/Xlib.h>)

using namespace KRUi;

namespace {

constexpr double patience = qxtest::Patience;

// The desks the suites run on.
struct Bare {
    static constexpr bool managed = false;
};
struct UnderOpenbox {
    static constexpr bool managed = true;
};

template <class Desk>
class OnDesk : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new qxtest::PrivateXServer;
        if (Desk::managed && server->running()) manager = new qxtest::WindowManager(*server);
    }
    static void TearDownTestSuite() {
        appkit::x11::disconnect();
        delete manager;
        manager = nullptr;
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        if (!server->running()) GTEST_SKIP() << server->problem();
        if (Desk::managed && !manager->ready()) GTEST_SKIP() << manager->problem();
        ASSERT_TRUE(appkit::x11::connect(server->name()));
        look = pasteboard::x11::openDisplay(server->name().c_str());
        ASSERT_NE(look, nullptr);
    }
    void TearDown() override {
        if (look) XCloseDisplay(look);
    }

    // Moves the window as a person moving it would: through the window
    // manager when there is one. Waits until it stands elsewhere.
    qxtest::XGeometry moveAway(unsigned long xid, int x, int y) {
        auto const before = qxtest::xRootGeometry(look, xid);
        server->run({"xdotool", "windowmove", std::to_string(xid), std::to_string(x), std::to_string(y)});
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

    static inline qxtest::PrivateXServer* server = nullptr;
    static inline qxtest::WindowManager* manager = nullptr;
    Display* look = nullptr; // the test's own connection, for looking
    appkit::Driver loop;
};

using Desks = testing::Types<Bare, UnderOpenbox>;
struct DeskName {
    template <class T>
    static std::string GetName(int) {
        return T::managed ? "UnderOpenbox" : "Bare";
    }
};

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
        ASSERT_TRUE(this->user.start([&](qxtest::XUser& u) {
            std::vector<unsigned long> const before = u.windows();
            u.xdotool({"mousemove", "--sync", std::to_string(w.x + 40), std::to_string(w.y + 22), "click", "1"});
            menu = u.newMenu(before);
            if (!u.showsPainted(menu)) return;
            g = u.geometry(menu);
            menuType = this->atoms(menu, "_NET_WM_WINDOW_TYPE");
            u.xdotool({"key", "Escape"});
            u.gone(menu);
        }));
        EXPECT_TRUE(this->loop.runUntil([&] { return this->user.done(); }, 2 * patience));
        this->user.join();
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

// ---- drops at the point under the other program's pointer

std::optional<NSPoint>& droppedAt() {
    static std::optional<NSPoint> at;
    return at;
}

// A view that takes files and keeps where the drop came.
Class dropViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSViewClass(), "QXTestWMDropView", 0);
        appkit::addMethod(c, "draggingEntered:", +[](id, SEL, id) -> NSUInteger { return NSDragOperationCopy; });
        appkit::addMethod(c, "performDragOperation:", +[](id, SEL, id info) -> BOOL {
            droppedAt() = objc::msg<NSPoint>(info, "draggingLocation");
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
    }
    void TearDown() override {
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

} // namespace

#endif
