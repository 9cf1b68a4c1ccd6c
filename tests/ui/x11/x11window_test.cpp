// The same test frame headless and on a private Xvfb: the X window's pixels
// (read back through Xlib, independently of the code under test) equal the
// headless PNG, and input that xdotool sends to the X server reaches the
// component under the pointer, or the focused one, as native events.
#include "tests/support/testenv.h"
#include "tests/ui/imagefiles.h"
#include "ui/frame.h"
#include "ui/graphics.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/imageio/ImageIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros would rename the toolkit's words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None

extern char** environ;

using namespace KRUi;

namespace {

constexpr double x11Patience = 20; // seconds; every wait ends as soon as its condition holds

template <class F>
bool x11WaitFor(F condition) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(x11Patience);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// A private X server, stopped by its process id when the object goes.
class PrivateXServer {
public:
    PrivateXServer() {
        for (int n = 41; n < 72 && name_.empty(); ++n) {
            std::string const socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            std::string const name = ":" + std::to_string(n);
            if (!spawn({"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1920x1080x24"})) return;
            if (x11WaitFor([&] { return exited() || std::filesystem::exists(socket); }) && !exited()) name_ = name;
            else stop();
        }
    }
    ~PrivateXServer() { stop(); }
    PrivateXServer(PrivateXServer const&) = delete;
    PrivateXServer& operator=(PrivateXServer const&) = delete;
    std::string const& name() const { return name_; }

private:
    bool spawn(std::vector<std::string> const& argv) {
        std::vector<char*> args;
        for (auto const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool ok = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!ok) pid_ = -1;
        done_ = !ok;
        return ok;
    }
    bool exited() {
        if (pid_ <= 0 || done_) return true;
        int status = 0;
        done_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
        return done_;
    }
    void stop() {
        if (pid_ > 0 && !exited()) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        done_ = true;
    }
    pid_t pid_ = -1;
    bool done_ = true;
    std::string name_;
};

// The window's pixels as the X server has them, read on a connection of
// the test's own.
TestImage x11Screenshot(std::string const& display, unsigned long xid) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return {};
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, Window(xid), &attributes);
    TestImage out;
    if (XImage* image = XGetImage(d, Window(xid), 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                                  ZPixmap)) {
        out = TestImage(attributes.width, attributes.height);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                unsigned long const p = XGetPixel(image, x, y);
                out.set(x, y, Rgba{std::uint8_t((p & image->red_mask) >> 16), std::uint8_t((p & image->green_mask) >> 8),
                                   std::uint8_t(p & image->blue_mask), 255});
            }
        XDestroyImage(image);
    }
    XCloseDisplay(d);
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

class X11Window : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!qxtest::onPath("Xvfb")) return;
        server = new PrivateXServer;
    }
    static void TearDownTestSuite() {
        appkit::x11::disconnect();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) GTEST_SKIP() << "Xvfb is not installed";
        if (server->name().empty()) GTEST_SKIP() << "no private X server could be started";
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
        if (frame->isOpen()) frame->close();
    }

    // The window on the display, drawn.
    void show() {
        ASSERT_TRUE(appkit::x11::connect(server->name()));
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, x11Patience)) << "the X window did not map";
    }

    // Runs xdotool against the private display.
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ::setenv("DISPLAY", server->name().c_str(), 1);
        std::string output;
        int const rc = qxtest::runCommand(args, &output);
        ::unsetenv("DISPLAY");
        return rc;
    }

    static PrivateXServer* server;
    appkit::Driver loop;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    KRLib::Ref<X11Swatch> left, right, inner;
    id window = nullptr;
};

PrivateXServer* X11Window::server = nullptr;

TEST_F(X11Window, ScreenshotEqualsTheHeadlessPng) {
    loop.flush();
    qxtest::TempDir dir;
    std::string const png = (dir / "headless.png").string();
    x11WriteWindowPng(window, png);
    TestImage const headless = readPng(png);
    ASSERT_EQ(headless.width, 240);
    ASSERT_EQ(headless.height, 150);

    show();
    unsigned long const xid = appkit::x11::windowId(window);
    ASSERT_NE(xid, 0u);
    TestImage const shot = x11Screenshot(server->name(), xid);
    ASSERT_EQ(shot.width, 240);
    ASSERT_EQ(shot.height, 150);
    EXPECT_EQ(differingPixels(shot, headless, 0), 0);
    EXPECT_EQ(shot.at(50, 50), (Rgba{200, 40, 40, 255}));
    EXPECT_EQ(shot.at(170, 120), (Rgba{250, 200, 30, 255}));

    // A repaint reaches the X window too.
    inner->area(Rect(20, 20, 80, 60), true, true);
    ASSERT_TRUE(loop.runUntil(
        [&] { return appkit::x11::shown(window) && x11Screenshot(server->name(), xid).at(170, 40) == Rgba{250, 200, 30, 255}; },
        x11Patience));
    CGImageRef now = appkit::copyWindowImage(window);
    EXPECT_EQ(differingPixels(x11Screenshot(server->name(), xid), pixelsOf(now), 0), 0);
    CGImageRelease(now);
}

TEST_F(X11Window, InputFromTheServerReachesTheComponentUnderThePointer) {
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    show();
    std::string const xid = std::to_string(appkit::x11::windowId(window));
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
        std::vector<std::string> args{"mousemove", "--sync", "--window", xid, std::to_string(c.x), std::to_string(c.y)};
        args.insert(args.end(), c.action.begin(), c.action.end());
        ASSERT_EQ(xdotool(args), 0);
        EXPECT_TRUE(loop.runUntil([&] { return x11Log().size() >= c.expected.size(); }, x11Patience)) << c.action[0];
        loop.flush();
        EXPECT_EQ(x11Log(), c.expected) << c.action[0] << " " << c.action[1] << " at " << c.x << "," << c.y;
    }
}

TEST_F(X11Window, QxHostViewOnTheDisplayWritesTheHeadlessImage) {
    std::string const host = std::string(QX_BIN_DIR) + "/qxhost";
    qxtest::TempDir dir;
    std::string const headless = (dir / "headless.png").string(), shown = (dir / "shown.png").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "view", QX_BUNDLE_DIR, "-o", headless}, &out), 0) << out;
    ::setenv("DISPLAY", server->name().c_str(), 1);
    int const rc = qxtest::runCommand({host, "view", QX_BUNDLE_DIR, "-o", shown, "--x11"}, &out);
    ::unsetenv("DISPLAY");
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(differingPixels(readPng(shown), readPng(headless), 0), 0);
}

} // namespace
