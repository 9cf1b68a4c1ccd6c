// The bundle's editor window on a private X display, as a user meets it:
// qxhost shows it, what the X server shows (read by ImageMagick's import)
// is the window's own image, and clicks and keys sent by xdotool reach the
// head bar: a click on the quality menu opens its pop-up window, Escape
// closes it; the wheel over the menu and a click on an entry of its pop-up
// change the picture, command Z takes it back and command shift Z brings it
// again. Skipped without Xvfb, xdotool or import.
#include "editor/editorview.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/mainwindow.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/imagefiles.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"

#include "platform/appkitpanels/menulayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Xlib's macros come after every other header.
#include "tests/support/xuser.h"

namespace {

constexpr double patience = qxtest::Patience;

// Where the head bar's quality menu stands in the editor window.
KRUi::Rect qualitySwitch() {
    editorfixture::EditorRig rig;
    QX::Ui::Ui& ui = rig.editor();
    WidgetWindow win{ui.view().implSize()};
    win.frame = std::exchange(ui.view().frame, {});
    win.open();
    // Laid out as qxhost shows it: in the product's default skin.
    EXPECT_TRUE(win.useDefaultSkin());
    auto* frame = dynamic_cast<QX::Ui::QXFrame*>(win.frame.get());
    KRUi::Component& b = frame->head().quality();
    // Inside the edge, which shows the keyboard focus.
    KRUi::Rect const r = b.localToFrame(b.area());
    return KRUi::Rect(r.left + 3, r.top + 3, r.right - 3, r.bottom - 3);
}

// The pixels of a rectangle that differ between two images of one size.
int differingIn(TestImage const& a, TestImage const& b, KRUi::Rect const& r) {
    int n = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) n += !(a.at(x, y) == b.at(x, y));
    return n;
}

} // namespace

TEST(EditorWindowOnX11, ClicksAndKeysReachTheHeadBar) {
    for (char const* tool : {"xdotool", "import"})
        if (!qxtest::onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    qxtest::PrivateXServer server("1400x1060x24");
    if (!server.running()) GTEST_SKIP() << server.problem();
    std::string const host = std::string(QX_BIN_DIR) + "/qxhost";
    qxtest::TempDir dir;
    std::string const headless = (dir / "headless.png").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "view", QX_BUNDLE_DIR, "-o", headless}, &out), 0) << out;
    TestImage const expected = readPng(headless);
    KRUi::Rect const quality = qualitySwitch();

    std::string const log = (dir / "qxhost.log").string();
    auto const shown = server.start({host, "view", QX_BUNDLE_DIR, "-o", (dir / "shown.png").string(), "--x11", "--seconds", "600"}, log);
    std::string const xid = server.waitForWindow("Quillo", *shown);
    ASSERT_FALSE(xid.empty()) << "qxhost's window did not appear: qxhost " << shown->state() << "\n" << qxtest::readFile(log);

    std::string const shot = (dir / "import.png").string();
    TestImage imported;
    auto take = [&] {
        if (server.run({"import", "-window", xid, shot}) != 0) return false;
        imported = readPng(shot);
        return imported.width == expected.width && imported.height == expected.height;
    };
    // Whether the quality switch shows as in the fresh window.
    auto showsFirstQuality = [&](bool same) {
        return qxtest::waitFor([&] { return take() && (differingIn(imported, expected, quality) == 0) == same; },
                               patience);
    };
    ASSERT_TRUE(qxtest::waitFor([&] { return take() && differingPixels(imported, expected, 0) == 0; }, patience)) << differingPixels(imported, expected, 0) << " pixels differ; see " << shot;
    writeFile(WidgetWindow::pictureFolder() + "/editor-window-x11.png", writePng(imported));

    ASSERT_EQ(server.run({"xdotool", "windowfocus", "--sync", xid}), 0);
    int const qx = int((quality.left + quality.right) / 2), qy = int((quality.top + quality.bottom) / 2);
    unsigned long const window = std::stoul(xid);
    ASSERT_EQ(qxtest::XUser::moveOn(server.name(), qx, qy, {}, window), 0);
    // A click takes the keyboard focus into the menu and opens its pop-up,
    // a window of its own over the editor's; Escape closes it unchanged.
    qxtest::XUser user(server.name());
    unsigned long popup = 0;
    ASSERT_TRUE(user.start([&](qxtest::XUser& u) {
        std::vector<unsigned long> const before = u.windows();
        u.xdotool({"click", "1"});
        popup = u.newWindow(before);
        if (popup && !qxtest::waitFor([&] { return u.painted(popup) == 1.0; })) popup = 0;
        if (popup) writeFile(WidgetWindow::pictureFolder() + "/editor-window-x11-quality-menu.png", writePng(u.image(popup)));
        u.xdotool({"key", "Escape"});
        if (popup && !qxtest::waitFor([&] { return !u.shows(popup); })) popup = 0;
    }));
    user.join();
    EXPECT_NE(popup, 0u) << "no painted pop-up window came and went";
    EXPECT_TRUE(showsFirstQuality(true)) << "Escape changed the quality";
    // A turn of the wheel towards the user steps to the next quality.
    ASSERT_EQ(server.run({"xdotool", "click", "5"}), 0);
    // The pointer leaves the menu, so it is drawn as when not hovered.
    ASSERT_EQ(qxtest::XUser::moveOn(server.name(), 640, 700, {}, window), 0);
    EXPECT_TRUE(showsFirstQuality(false)) << "the quality switch did not change";
    writeFile(WidgetWindow::pictureFolder() + "/editor-window-x11-quality.png", writePng(imported));
    ASSERT_EQ(server.run({"xdotool", "key", "ctrl+z"}), 0);
    EXPECT_TRUE(showsFirstQuality(true)) << "command Z did not undo";
    ASSERT_EQ(server.run({"xdotool", "key", "ctrl+shift+z"}), 0);
    EXPECT_TRUE(showsFirstQuality(false)) << "command shift Z did not redo";
    ASSERT_EQ(server.run({"xdotool", "key", "ctrl+z"}), 0);
    EXPECT_TRUE(showsFirstQuality(true)) << "command Z did not undo";

    // A click on an entry of the pop-up picks it.
    ASSERT_EQ(qxtest::XUser::moveOn(server.name(), qx, qy, {}, window), 0);
    ASSERT_TRUE(user.start([&](qxtest::XUser& u) {
        std::vector<unsigned long> const before = u.windows();
        u.xdotool({"click", "1"});
        popup = u.newWindow(before);
        if (!popup) return;
        auto const g = u.geometry(popup);
        // The third entry's middle.
        int const row = int(qxpanels::MenuMetrics::border + qxpanels::MenuMetrics::padding +
                            2.5 * qxpanels::MenuMetrics::rowHeight);
        u.move(g.x + g.width / 2, g.y + row, {"click", "1"});
        if (!qxtest::waitFor([&] { return !u.shows(popup); })) popup = 0;
    }));
    user.join();
    EXPECT_NE(popup, 0u) << "the pop-up did not go with the click on its entry";
    EXPECT_TRUE(showsFirstQuality(false)) << "the entry picked did not change the quality";
    shown->stop();
}
