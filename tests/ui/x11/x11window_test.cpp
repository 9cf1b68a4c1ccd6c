// The same test frame headless and on a private Xvfb: the X window's pixels
// (read back through Xlib, independently of the code under test) equal the
// headless PNG, also after repaints and exposures that copy only their
// rectangles; input that xdotool sends to the X server reaches the
// component under the pointer as native events, and keys the window that
// holds the X keyboard focus, which the key window follows.
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"
#include "tests/ui/x11/displaysuite.h"
#include "tests/support/imagefiles.h"
#include "ui/frame.h"
#include "ui/graphics.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/pasteboard/pasteboardx11.h"
#include "platform/imageio/ImageIO.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xuser.h"
#undef None

using namespace KRUi;

namespace {

constexpr double x11Patience = qxtest::Patience;

// The window's pixels as the X server has them, read on a connection of
// the test's own.
TestImage x11Screenshot(std::string const& display, unsigned long xid) {
    Display* d = pasteboard::x11::openDisplay(display.c_str());
    TestImage const out = qxtest::xWindowImage(d, xid);
    if (d) XCloseDisplay(d);
    return out;
}

void x11WriteWindowPng(id window, std::string const& path) {
    CGImageRef image = appkit::copyWindowImage(window);
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                           CFIndex(path.size()), false);
    CGImageDestinationRef dest = CGImageDestinationCreateWithURL(url, kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(dest, image, nullptr);
    EXPECT_TRUE(CGImageDestinationFinalize(dest));
    CFRelease(dest);
    CFRelease(url);
    CGImageRelease(image);
}

std::vector<std::string>& x11Log() {
    static std::vector<std::string> log;
    return log;
}

// A coloured area that notes the events it receives.
class X11Swatch : public Component {
public:
    X11Swatch(std::string name, Color c) : name_(std::move(name)), color_(c) {
        mouseEnabled(true);
        wheelEnabled(true);
        keyEnabled(true);
    }
    void paintComponent(Graphics& g) override {
        g.fillColor(color_);
        g.drawRect(Rect(Point(), area().size()), Filled);
    }
    // A new colour, repainted over this component's area only.
    void recolour(Color c) {
        color_ = c;
        invalidRect(area());
    }
    void mousePressed(MouseEvent& e) override { note(e.code); }
    void mouseReleased(MouseEvent& e) override { note(e.code); }
    void mouseClicked(MouseEvent& e) override { note(e.code); }
    void wheel(MouseWheelEvent& e) override { note(e.code); }
    void keyDown(KeyEvent& e) override {
        x11Log().push_back(name_ + " " + Event::name(e.code) + " " + char(e.key.character));
    }

private:
    void note(Event::Code code) { x11Log().push_back(name_ + " " + Event::name(code)); }
    std::string name_;
    Color color_;
};

// A connection of the test's own, for what another program does to the
// windows: reading them, drawing over them, asking where the focus is.
class X11Client {
public:
    explicit X11Client(std::string const& display) : d_(pasteboard::x11::openDisplay(display.c_str())) {}
    ~X11Client() {
        if (d_) XCloseDisplay(d_);
    }
    X11Client(X11Client const&) = delete;
    X11Client& operator=(X11Client const&) = delete;
    explicit operator bool() const { return d_ != nullptr; }

    // Paints over a rectangle of the window, as a stale picture would.
    void scribble(unsigned long xid, int x, int y, int w, int h) {
        GC gc = XCreateGC(d_, Window(xid), 0, nullptr);
        XSetForeground(d_, gc, 0xFF00FF);
        XFillRectangle(d_, Window(xid), gc, x, y, unsigned(w), unsigned(h));
        XFreeGC(d_, gc);
        XSync(d_, False);
    }
    // Clears a rectangle of the window and has the server ask its owner to
    // draw it again.
    void expose(unsigned long xid, int x, int y, int w, int h) {
        XClearArea(d_, Window(xid), x, y, unsigned(w), unsigned(h), True);
        XSync(d_, False);
    }
    unsigned long focus() {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(d_, &w, &revert);
        return w;
    }

private:
    Display* d_;
};

class X11Window : public x11suite::OnPrivateDisplay {
protected:
    void SetUp() override {
        if (!server->running()) GTEST_SKIP() << server->problem();
        x11Log().clear();
        left = KRLib::make_ref<X11Swatch>("left", Color(200, 40, 40));
        right = KRLib::make_ref<X11Swatch>("right", Color(40, 60, 200));
        inner = KRLib::make_ref<X11Swatch>("inner", Color(250, 200, 30));
        frame->addChild(left);
        frame->addChild(right);
        right->addChild(inner);
        left->area(Rect(10, 10, 110, 140), true, true);
        right->area(Rect(130, 10, 230, 140), true, true);
        inner->area(Rect(20, 80, 80, 120), true, true); // in right's content
        frame->open(Rect(Point(300, 200), Point(240, 150)), nullptr, OpenMode::Titled, CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
    }
    void TearDown() override {
        if (second && second->isOpen()) second->close();
        if (frame->isOpen()) frame->close();
    }

    // A second window beside the first, opened after it (so key), with
    // `other` focused in it; both shown on the display.
    void openSecond() {
        second = KRLib::make_ref<Frame>();
        other = KRLib::make_ref<X11Swatch>("other", Color(30, 160, 160));
        second->addChild(other);
        other->area(Rect(10, 10, 150, 110), true, true);
        second->open(Rect(Point(700, 200), Point(160, 120)), nullptr, OpenMode::Titled, CenterRelative::None);
        secondWindow = objc::msg<id>(static_cast<id>(second->windowHandle()), "window");
        frame->focus(right.get());
        second->focus(other.get());
        show();
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(secondWindow); }, x11Patience));
    }

    // The window on the display, drawn.
    void show() {
        ASSERT_TRUE(appkit::x11::connect(server->name()));
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, x11Patience)) << "the X window did not map";
    }

    // Runs xdotool against the private display.
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        std::string output;
        return server->run(args, &output);
    }

    TestImage screenshot() { return x11Screenshot(server->name(), appkit::x11::windowId(window)); }

    // The window as drawn headless, through a PNG file.
    TestImage headlessPng() {
        qxtest::TempDir dir;
        std::string const png = (dir / "headless.png").string();
        x11WriteWindowPng(window, png);
        return readPng(png);
    }

    appkit::Driver loop;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    KRLib::Ref<X11Swatch> left, right, inner;
    id window = nullptr;
    KRLib::Ref<Frame> second;
    KRLib::Ref<X11Swatch> other;
    id secondWindow = nullptr;
};

TEST_F(X11Window, ScreenshotEqualsTheHeadlessPng) {
    loop.flush();
    TestImage const headless = headlessPng();
    ASSERT_EQ(headless.width, 240);
    ASSERT_EQ(headless.height, 150);

    show();
    unsigned long const xid = appkit::x11::windowId(window);
    ASSERT_NE(xid, 0u);
    TestImage const shot = screenshot();
    ASSERT_EQ(shot.width, 240);
    ASSERT_EQ(shot.height, 150);
    EXPECT_EQ(differingPixels(shot, headless, 0), 0);
    EXPECT_EQ(shot.at(50, 50), (Rgba{200, 40, 40, 255}));
    EXPECT_EQ(shot.at(170, 120), (Rgba{250, 200, 30, 255}));

    // A repaint reaches the X window too.
    inner->area(Rect(20, 20, 80, 60), true, true);
    ASSERT_TRUE(loop.runUntil(
        [&] { return appkit::x11::shown(window) && screenshot().at(170, 40) == Rgba{250, 200, 30, 255}; }, x11Patience));
    EXPECT_EQ(differingPixels(screenshot(), headlessPng(), 0), 0);
}

// A repaint of one component copies its area alone: a scribble elsewhere
// on the X window survives it, and everything else equals the headless
// drawing. Once the server asks for the scribbled part again (an
// exposure), the whole window equals the headless PNG again.
TEST_F(X11Window, PartialRepaintsAndExposuresCopyTheirRectanglesOnly) {
    show();
    X11Client client(server->name());
    ASSERT_TRUE(client);
    unsigned long const xid = appkit::x11::windowId(window);
    struct Case {
        X11Swatch* component;
        Color colour;
        int x, y;           // a point of the component in the window
        int sx, sy, sw, sh; // the scribble, outside the component
    };
    std::vector<Case> const cases{
        {inner.get(), Color(20, 200, 90), 170, 120, 20, 20, 40, 40},   // nested in `right`
        {left.get(), Color(90, 10, 160), 50, 50, 160, 20, 50, 30},     // beside the scribble
        {right.get(), Color(230, 230, 230), 150, 20, 0, 0, 240, 8},    // repaints its child too
        {inner.get(), Color(250, 200, 30), 170, 120, 0, 145, 240, 5},  // the very last rows stay
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "repaint at " << c.x << "," << c.y);
        client.scribble(xid, c.sx, c.sy, c.sw, c.sh);
        c.component->recolour(c.colour);
        Rgba const want{c.colour.r, c.colour.g, c.colour.b, 255};
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window) && screenshot().at(c.x, c.y) == want; },
                                  x11Patience));
        TestImage const headless = headlessPng();
        TestImage expected = headless;
        for (int y = c.sy; y < c.sy + c.sh; ++y)
            for (int x = c.sx; x < c.sx + c.sw; ++x) expected.set(x, y, Rgba{255, 0, 255, 255});
        EXPECT_EQ(differingPixels(screenshot(), expected, 0), 0)
            << "the repaint copied more or less than its component's area";

        client.expose(xid, c.sx, c.sy, c.sw, c.sh);
        EXPECT_TRUE(loop.runUntil([&] { return differingPixels(screenshot(), headless, 0) == 0; }, x11Patience))
            << "the exposed rectangle was not copied";
    }
}

TEST_F(X11Window, InputFromTheServerReachesTheComponentUnderThePointer) {
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    show();
    unsigned long const xid = appkit::x11::windowId(window);
    struct Case {
        std::vector<std::string> action; // after moving the pointer to (x, y) in the window
        int x, y;
        std::vector<std::string> expected;
    };
    std::vector<Case> const cases{
        {{"click", "1"}, 60, 60, {"left MOUSPRES", "left MOUSRELE", "left MOUSCLCK"}},
        {{"click", "1"}, 150, 40, {"right MOUSPRES", "right MOUSRELE", "right MOUSCLCK"}},
        {{"click", "1"}, 170, 110, {"inner MOUSPRES", "inner MOUSRELE", "inner MOUSCLCK"}},
        {{"click", "5"}, 60, 60, {"left MWHLSCRY"}},
        {{"key", "q"}, 150, 40, {"right KEY DOWN Q"}},
    };
    for (auto const& c : cases) {
        x11Log().clear();
        if (c.action[0] == "key") frame->focus(right.get());
        ASSERT_EQ(qxtest::XUser::moveOn(server->name(), c.x, c.y, c.action, xid), 0);
        EXPECT_TRUE(loop.runUntil([&] { return x11Log().size() >= c.expected.size(); }, x11Patience)) << c.action[0];
        loop.flush();
        EXPECT_EQ(x11Log(), c.expected) << c.action[0] << " " << c.action[1] << " at " << c.x << "," << c.y;
    }
}

// Two windows: keys go to the one holding the X keyboard focus, wherever
// the pointer is and whichever window a synthetic key event names, and the
// toolkit's key window follows the focus both ways.
TEST_F(X11Window, KeysGoToTheWindowWithTheKeyboardFocus) {
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    openSecond();
    X11Client client(server->name());
    ASSERT_TRUE(client);
    std::string const first = std::to_string(appkit::x11::windowId(window));
    std::string const next = std::to_string(appkit::x11::windowId(secondWindow));
    // The window opened last is key, and the X focus went to it.
    EXPECT_TRUE(loop.runUntil([&] { return client.focus() == appkit::x11::windowId(secondWindow); }, x11Patience));
    EXPECT_TRUE(objc::msg<BOOL>(secondWindow, "isKeyWindow"));

    struct Case {
        std::string focused, pointer; // X windows
        std::vector<std::string> keys; // xdotool's key command
        std::string expected;
    };
    std::vector<Case> const cases{
        {first, next, {"key", "a"}, "right KEY DOWN A"},
        {next, first, {"key", "b"}, "other KEY DOWN B"},
        {first, first, {"key", "c"}, "right KEY DOWN C"},
        {first, next, {"key", "--window", next, "d"}, "right KEY DOWN D"}, // aimed at the other window
        {next, next, {"key", "--window", first, "e"}, "other KEY DOWN E"},
    };
    // Each move a little beside the last, so that the window sees the
    // pointer come.
    int step = 0;
    auto pointTo = [&](std::string const& xid) {
        ++step;
        return qxtest::XUser::moveOn(server->name(), 5 + 3 * step, 20, {}, std::stoul(xid));
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        x11Log().clear();
        ASSERT_EQ(xdotool({"windowfocus", "--sync", c.focused}), 0);
        ASSERT_EQ(pointTo(c.pointer), 0);
        id const key = c.focused == first ? window : secondWindow;
        EXPECT_TRUE(loop.runUntil([&] { return objc::msg<BOOL>(key, "isKeyWindow"); }, x11Patience))
            << "the key window did not follow the X focus";
        EXPECT_TRUE((key == window ? frame : second)->isActive());
        EXPECT_FALSE((key == window ? second : frame)->isActive());
        ASSERT_EQ(xdotool(c.keys), 0);
        EXPECT_TRUE(loop.runUntil([&] { return !x11Log().empty(); }, x11Patience));
        loop.flush();
        EXPECT_EQ(x11Log(), std::vector<std::string>{c.expected});
    }

    // The toolkit making a window key moves the X focus there.
    objc::msg<void>(window, "makeKeyWindow");
    EXPECT_TRUE(loop.runUntil([&] { return client.focus() == appkit::x11::windowId(window); }, x11Patience));
    x11Log().clear();
    ASSERT_EQ(pointTo(next), 0);
    ASSERT_EQ(xdotool({"key", "f"}), 0);
    EXPECT_TRUE(loop.runUntil([&] { return !x11Log().empty(); }, x11Patience));
    loop.flush();
    EXPECT_EQ(x11Log(), std::vector<std::string>{"right KEY DOWN F"});
}

// While a window runs a modal session, focusing a window it locks out
// sends the X focus back to it: it stays key and gets the keys.
TEST_F(X11Window, AModalWindowKeepsTheKeyboardFocus) {
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    openSecond();
    X11Client client(server->name());
    ASSERT_TRUE(client);
    unsigned long const modalX = appkit::x11::windowId(secondWindow);
    NSModalSession session = objc::msg<NSModalSession>(NSApp, "beginModalSessionForWindow:", secondWindow);
    ASSERT_TRUE(loop.runUntil([&] { return client.focus() == modalX; }, x11Patience));

    x11Log().clear();
    ASSERT_EQ(xdotool({"windowfocus", std::to_string(appkit::x11::windowId(window))}), 0);
    EXPECT_TRUE(loop.runUntil([&] { return client.focus() == modalX; }, x11Patience)) << "the focus stayed away";
    EXPECT_TRUE(objc::msg<BOOL>(secondWindow, "isKeyWindow"));
    EXPECT_TRUE(second->isActive());
    ASSERT_EQ(xdotool({"key", "m"}), 0);
    EXPECT_TRUE(loop.runUntil([&] { return !x11Log().empty(); }, x11Patience));
    loop.flush();
    EXPECT_EQ(x11Log(), std::vector<std::string>{"other KEY DOWN M"});
    objc::msg<void>(NSApp, "endModalSession:", session);

    // Without the session the same focus change makes the first window key.
    ASSERT_EQ(xdotool({"windowfocus", "--sync", std::to_string(appkit::x11::windowId(window))}), 0);
    EXPECT_TRUE(loop.runUntil([&] { return objc::msg<BOOL>(window, "isKeyWindow"); }, x11Patience));
}

TEST_F(X11Window, QxHostViewOnTheDisplayWritesTheHeadlessImage) {
    std::string const host = std::string(QX_BIN_DIR) + "/qxhost";
    qxtest::TempDir dir;
    std::string const headless = (dir / "headless.png").string(), shown = (dir / "shown.png").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "view", QX_BUNDLE_DIR, "-o", headless}, &out), 0) << out;
    // The pointer the tests before left on the display would light the
    // control under it; the headless window has none.
    if (qxtest::onPath("xdotool")) qxtest::XUser::moveOn(server->name(), 1919, 1079);
    ASSERT_EQ(server->run({host, "view", QX_BUNDLE_DIR, "-o", shown, "--x11", "--seconds", "1"}, &out), 0) << out;
    EXPECT_EQ(differingPixels(readPng(shown), readPng(headless), 0), 0);
}

// The bundle's editor as qxhost writes it: the editor object's window at
// its medium size, its head bar drawn at the top over the window's ground.
TEST(QxHostView, TheEditorWindowShowsItsHeadBar) {
    std::string const host = std::string(QX_BIN_DIR) + "/qxhost";
    std::string const png = testing::TempDir() + "qxhost_view.png";
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "view", QX_BUNDLE_DIR, "-o", png}, &out), 0) << out;
    TestImage const view = readPng(png);
    ASSERT_EQ(view.width, 1280);
    ASSERT_EQ(view.height, 1024);
    Rgba const ground = view.at(640, 700);
    int ink = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < view.width; ++x) ink += view.at(x, y) != ground;
    EXPECT_GT(ink, 1000) << "the head bar is missing";
}

// On a display smaller than the stand-in's default screen the window still
// opens on it, whole, and what the X server shows of it (read by
// ImageMagick's import) is the window's own image.
TEST(QxHostView, OnTheDisplayTheWindowFitsAndTheServerShowsItsImage) {
    if (!qxtest::onPath("import")) GTEST_SKIP() << "ImageMagick's import is not installed";
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    qxtest::PrivateXServer server("1400x1060x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string const host = std::string(QX_BIN_DIR) + "/qxhost";
    qxtest::TempDir dir;
    std::string const headless = (dir / "headless.png").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "view", QX_BUNDLE_DIR, "-o", headless}, &out), 0) << out;
    TestImage const expected = readPng(headless);

    std::string const log = (dir / "qxhost.log").string();
    auto const shown = server.start({host, "view", QX_BUNDLE_DIR, "-o", (dir / "shown.png").string(), "--x11", "--seconds", "600"}, log);
    std::string const xid = server.waitForWindow("Quillo", *shown);
    ASSERT_FALSE(xid.empty()) << "qxhost's window did not appear: qxhost " << shown->state() << "\n" << qxtest::readFile(log);

    std::string geometry;
    ASSERT_EQ(server.run({"xdotool", "getwindowgeometry", "--shell", xid}, &geometry), 0);
    auto field = [&](std::string const& name) {
        auto at = geometry.find(name + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + name.size() + 1));
    };
    int const x = field("X"), y = field("Y"), w = field("WIDTH"), h = field("HEIGHT");
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1024);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 1400) << geometry;
    EXPECT_LE(y + h, 1060) << geometry;

    std::string const shot = testing::TempDir() + "qxhost_view_x11_import.png";
    TestImage imported;
    bool const same = qxtest::waitFor([&] {
        if (server.run({"import", "-window", xid, shot}) != 0) return false;
        imported = readPng(shot);
        return imported.width == expected.width && imported.height == expected.height &&
               differingPixels(imported, expected, 0) == 0;
    }, x11Patience);
    EXPECT_TRUE(same) << differingPixels(imported, expected, 0) << " pixels differ; see " << shot;
    shown->stop();
}

} // namespace
