// Files dragged from another X program onto the editor window on a private
// X display: a small Xlib client of the test plays the file manager,
// offering its files in the "text/uri-list" flavour of the XDND protocol,
// and the window's X adaptor answers its positions and its drop. A WAV
// file loads into the bank as one undo step; a drag without a file list
// is refused. Skipped without Xvfb.
#include "editor/editorview.h"
#include "editor/window/mainwindow.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
// Xlib's macros come after every other header.
#include "tests/support/xdndsource.h"

#if __has_include(<X11/Xlib.h>)

using qxtest::XdndSource;

namespace {

constexpr double patience = qxtest::Patience;

// The test's own connection goes before the server does. The drop asks
// nothing: a question nobody expects takes its headless answer.
struct X11Connection {
    explicit X11Connection(std::string const& display) : connected(appkit::x11::connect(display)) {}
    ~X11Connection() { appkit::x11::disconnect(); }
    qxpanels::OffScreenScope unasked;
    bool connected;
};

} // namespace

TEST(EditorWindowOnX11, FilesDraggedFromAnotherProgramLoadAsOneUndoStep) {
    qxtest::BundleSkins const skins;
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
