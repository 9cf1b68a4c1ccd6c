// Loops nested in the handlers of the display's own events keep the display
// answered: a window that the X server asks to close (its window manager's
// close message) opens a modal dialog before it answers, and the dialog is
// painted, takes the keyboard focus and a key typed by the person at the
// display, all while the close message is still being handled. Afterwards
// the window goes on answering. Skipped without Xvfb or xdotool.
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/modalsession.h"
#include "ui/timer.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xuser.h"
#undef None

#if __has_include(<X11/Xlib.h>)

using namespace KRUi;

namespace {

constexpr double patience = qxtest::Patience;

// A coloured area that takes the keyboard and the mouse.
class NlSwatch : public Component {
public:
    NlSwatch(Color c, std::function<void(KRUi::KeyCode const&)> typed) : color_(c), typed_(std::move(typed)) {
        mouseEnabled(true);
        keyEnabled(true);
    }
    void paintComponent(Graphics& g) override {
        g.fillColor(color_);
        g.drawRect(Rect(Point(), area().size()), Filled);
    }
    void keyDown(KeyEvent& e) override { typed_(e.key); }
    void mousePressed(MouseEvent&) override { ++presses; }
    int presses = 0;

private:
    Color color_;
    std::function<void(KRUi::KeyCode const&)> typed_;
};

// A window that asks before it closes.
class NlAskingFrame : public Frame {
public:
    std::function<bool()> ask;
    bool acceptClose() override { return ask ? ask() : true; }
};

struct NlConnection {
    explicit NlConnection(std::string const& display) : connected(appkit::x11::connect(display)) {}
    ~NlConnection() { appkit::x11::disconnect(); }
    bool connected;
};

} // namespace

TEST(X11NestedLoops, ADialogOpenedWhileTheDisplayAsksAWindowToCloseIsPaintedAndTakesKeys) {
    if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    qxtest::PrivateXServer server;
    if (!server.running()) GTEST_SKIP() << server.problem();
    NlConnection x11(server.name());
    ASSERT_TRUE(x11.connected);
    appkit::Driver loop;

    auto frame = KRLib::make_ref<NlAskingFrame>();
    auto swatch = KRLib::make_ref<NlSwatch>(Color(200, 40, 40), [](KRUi::KeyCode const&) {});
    frame->addChild(swatch);
    swatch->area(Rect(10, 10, 230, 140), true, true);
    frame->open(Rect(Point(300, 200), Point(240, 150)), nullptr, OpenMode::Titled | OpenMode::Closable,
                CenterRelative::None);
    id const window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
    ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, patience));
    unsigned long const windowX = appkit::x11::windowId(window);

    std::vector<std::uint32_t> typed;
    bool asked = false;
    frame->ask = [&] {
        auto dialog = KRLib::make_ref<Frame>();
        auto field = KRLib::make_ref<NlSwatch>(Color(40, 60, 200), [&](KRUi::KeyCode const& k) {
            typed.push_back(k.key);
            if (k.key == VKReturn) dialog->close();
        });
        dialog->addChild(field);
        field->area(Rect(0, 0, 200, 120), true, true);
        dialog->focus(field.get());
        // However the test goes, the dialog goes in the end: a failure does
        // not leave the test in its loop.
        Timer guard([&] { dialog->close(); }, std::int64_t(patience * 1000));
        guard.start();
        dialog->open(Rect(Point(0, 0), Point(200, 120)), nullptr, OpenMode::Dialog | OpenMode::Modal,
                     CenterRelative::Screen);
        asked = true;
        return false; // the window stays
    };

    // The person waits for the dialog to show, painted and holding the
    // keyboard focus, and answers it with Return.
    unsigned long dialogX = 0;
    double painted = 0;
    bool focused = false;
    qxtest::XUser user(server.name());
    ASSERT_TRUE(user.start([&](qxtest::XUser& u) {
        dialogX = u.newWindow({windowX});
        if (dialogX) {
            qxtest::waitFor([&] { return (painted = u.painted(dialogX)) == 1.0; });
            focused = qxtest::waitFor([&] { return u.focus() == dialogX; });
        }
        u.xdotool({"key", "Return"});
    }));
    qxtest::closeLikeAWindowManager(server.name(), windowX);
    EXPECT_TRUE(loop.runUntil([&] { return asked && user.done(); }, patience));
    user.join();
    ASSERT_NE(dialogX, 0u) << "no dialog window showed";
    EXPECT_EQ(painted, 1.0) << "the dialog window was not painted";
    EXPECT_TRUE(focused) << "the dialog did not take the keyboard focus";
    EXPECT_EQ(typed, std::vector<std::uint32_t>{VKReturn});
    EXPECT_TRUE(frame->isOpen());

    // The window goes on answering the display.
    ASSERT_EQ(qxtest::XUser::moveOn(server.name(), 50, 50, {"click", "1"}, windowX), 0);
    EXPECT_TRUE(loop.runUntil([&] { return swatch->presses == 1; }, patience));
    frame->close();
}

// A load that works on the main thread turns the progress window's
// session between its items, never waiting: the display's answers to the
// window's mapping must be handled in those rounds, or the window stays
// black for the whole load.
TEST(X11NestedLoops, AWindowWhoseSessionNeverWaitsIsPainted) {
    qxtest::PrivateXServer server;
    if (!server.running()) GTEST_SKIP() << server.problem();
    NlConnection x11(server.name());
    ASSERT_TRUE(x11.connected);
    appkit::Driver loop;

    auto frame = KRLib::make_ref<Frame>();
    auto swatch = KRLib::make_ref<NlSwatch>(Color(40, 160, 60), [](KRUi::KeyCode const&) {});
    frame->addChild(swatch);
    swatch->area(Rect(0, 0, 220, 90), true, true);
    frame->open(Rect(Point(0, 0), Point(220, 90)), nullptr, OpenMode::Dialog, CenterRelative::None);
    id const window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
    ModalSession session(*frame);

    double painted = 0;
    qxtest::XUser user(server.name());
    ASSERT_TRUE(user.start([&](qxtest::XUser& u) {
        unsigned long const shown = u.newWindow({});
        if (shown) qxtest::waitFor([&] { return (painted = u.painted(shown)) == 1.0; });
    }));
    // The work between the rounds is nothing here; the rounds are all.
    while (!user.done()) ASSERT_EQ(session.processMessages(ModalSession::NoWait), ModalSession::Running);
    user.join();
    EXPECT_TRUE(appkit::x11::shown(window));
    EXPECT_EQ(painted, 1.0) << "the window was not painted";
    session = ModalSession();
    frame->close();
}

#endif
