#pragma once
// The editor's window on a private X display, used by the person at it
// through the X server alone (xdotool), never by the panels' script: the
// rig's editor in a window of the built-in look, connected for the test
// alone, with the person's steps run while the editor's loop turns (and
// sits in whatever loops the steps open). Include after every other
// header: Xlib's macros come with it. Skipped without Xvfb or xdotool.
#include "editor/editorview.h"
#include "editor/window/mainwindow.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/xuser.h"

#if __has_include(<X11/Xlib.h>)

namespace editorx11fixture {

inline constexpr double patience = qxtest::Patience;

class EditorOnX11 : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new qxtest::PrivateXServer("1400x1060x24"); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        if (!server->running()) GTEST_SKIP() << server->problem();
        ASSERT_TRUE(appkit::x11::connect(server->name()));
        win.frame = std::exchange(ui.view().frame, {});
        win.open();
        ASSERT_TRUE(win.driver.runUntil([&] { return appkit::x11::shown(win.window); }, patience));
        windowX = appkit::x11::windowId(win.window);
    }
    // Connected for the test alone: the next rig's editor opens headless,
    // where what it warns of (this test program is no bundle) asks nobody.
    void TearDown() override {
        user.join();
        qxpanels::clearScript();
        appkit::x11::disconnect();
    }

    QX::Ui::QXFrame& frame() const { return *dynamic_cast<QX::Ui::QXFrame*>(win.frame.get()); }

    // The person's steps while the editor's loop turns (and sits in the
    // loops the steps open); `turn` runs on each pass of the loop.
    void act(std::function<void(qxtest::XUser&)> steps, std::function<void()> const& turn = {}) {
        ASSERT_TRUE(user.start(std::move(steps)));
        EXPECT_TRUE(qxtest::waitFor([&] {
            win.driver.run(0.01);
            if (turn) turn();
            return user.done();
        }, 2 * patience));
        user.join();
        win.run();
    }
    // The pointer to the middle of a component, a pixel or two beside the
    // last move's point, so that the component sees the pointer move.
    int moveTo(qxtest::XUser& u, KRUi::Component const& c) {
        KRUi::Rect const r = c.localToFrame(c.area());
        ++moves;
        return u.move(int(r.left + r.width() / 2) + moves % 3, int(r.top + r.height() / 2), {}, windowX);
    }
    int click(qxtest::XUser& u, KRUi::Component const& c) {
        moveTo(u, c);
        return u.xdotool({"click", "1"});
    }
    // A click at a point of a window of the screen (X pixels from its top
    // left).
    static int clickAt(qxtest::XUser& u, unsigned long xid, double x, double y, int clicks = 1) {
        qxtest::XUser::Geometry const g = u.geometry(xid);
        return u.move(g.x + int(x), g.y + int(y), {"click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    }
    static void picture(qxtest::XUser& u, unsigned long xid, std::string const& name) {
        writeFile(WidgetWindow::pictureFolder() + "/" + name + ".png", writePng(u.image(xid)));
    }

    static inline qxtest::PrivateXServer* server = nullptr;
    editorfixture::EditorRig rig;
    QX::Ui::Ui& ui = rig.editor();
    WidgetWindow win{ui.view().implSize()};
    unsigned long windowX = 0;
    qxtest::XUser user{server ? server->name() : std::string()};
    int moves = 0;
};

} // namespace editorx11fixture

#endif
