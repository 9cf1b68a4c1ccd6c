// The editor's menus, alerts and modal dialog on a private X display, used
// by the person at it through the X server alone (xdotool), never by the
// panels' script: the head bar's action menu maps its window and an entry
// clicked there runs its command as one undo step; "Clear" asks first,
// Escape keeps the bank and Return clears it; files another program drops
// on the slot column open the automatic-mapping dialog, which is painted
// and takes Return, and the window goes on answering afterwards. Each
// panel leaves its picture. Skipped without Xvfb, xdotool or sox.
#include "editor/editorview.h"
#include "editor/mapping/automapdialog.h"
#include "editor/widgets/valuemenus.h"
#include "editor/window/headpanel.h"
#include "editor/window/mainwindow.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/appkitpanels/menulayout.h"
#include "sampler/settings.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Xlib's macros come after every other header.
#include "tests/editor/window/editorx11fixture.h"
#include "tests/support/xdndsource.h"

#if __has_include(<X11/Xlib.h>)

namespace {

using editorx11fixture::patience;
using M = qxpanels::MenuMetrics;

// The middle of the entry `row` of a menu window on the screen, whose rows
// before it are entries except the separators listed.
std::pair<int, int> pxRow(qxtest::XUser::Geometry const& g, int row, std::vector<int> const& separators) {
    double y = M::border + M::padding;
    for (int i = 0; i < row; ++i)
        y += std::find(separators.begin(), separators.end(), i) != separators.end() ? M::separatorHeight : M::rowHeight;
    return {g.x + g.width / 2, g.y + int(y + M::rowHeight / 2)};
}

class EditorPanelsOnX11 : public editorx11fixture::EditorOnX11 {};

} // namespace

TEST_F(EditorPanelsOnX11, AnEntryOfTheActionMenuRunsItsCommandAsOneStep) {
    editorfixture::BankImage const before(rig.bank());
    std::size_t const performances = rig.bank().performances.size();
    unsigned long menu = 0;
    bool closed = false;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const shown = u.windows();
        click(u, frame().head().actions());
        menu = u.newMenu(shown);
        if (!u.showsPainted(menu)) return;
        picture(u, menu, "editor-x11-action-menu");
        // Undo, Redo; Load, Save, Save as; then "New performance".
        auto const at = pxRow(u.geometry(menu), 7, {2, 6});
        u.move(at.first, at.second, {"click", "1"});
        closed = u.gone(menu);
    });
    ASSERT_NE(menu, 0u) << "no menu window was mapped";
    EXPECT_TRUE(closed);
    EXPECT_EQ(rig.bank().performances.size(), performances + 1);
    ASSERT_TRUE(ui.queue().hasUndo());
    ui.queue().undo();
    win.run();
    EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    EXPECT_FALSE(ui.queue().hasUndo()) << "the command was more than one step";
}

TEST_F(EditorPanelsOnX11, ClearAsksFirstEscapeKeepsTheBankAndReturnClearsIt) {
    editorfixture::BankImage const before(rig.bank());
    struct Case {
        char const* key;
        bool clears;
    } const cases[] = {{"Escape", false}, {"Return", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        unsigned long alert = 0;
        bool focused = false, closed = false;
        act([&](qxtest::XUser& u) {
            std::vector<unsigned long> const shown = u.windows();
            click(u, frame().head().button("clear", "bank"));
            alert = u.newDialog(shown);
            if (!u.showsPainted(alert)) return;
            picture(u, alert, "editor-x11-clear-alert");
            focused = qxtest::waitFor([&] { return u.focus() == alert; });
            u.xdotool({"key", c.key});
            closed = u.gone(alert);
        });
        ASSERT_NE(alert, 0u) << "no alert window was mapped";
        EXPECT_TRUE(focused) << "the alert did not take the keyboard focus";
        EXPECT_TRUE(closed);
        std::string const difference = before.difference(editorfixture::BankImage(rig.bank()));
        if (c.clears) EXPECT_NE(difference, "") << "the bank was kept";
        else EXPECT_EQ(difference, "") << "the bank changed";
    }
}

TEST_F(EditorPanelsOnX11, FilesDroppedOnTheSlotColumnOpenTheMappingDialogWhichTakesReturn) {
    if (!qxtest::onPath("sox")) GTEST_SKIP() << "sox is not installed";
    ui.settings().autoRemapOnDrop = true;
    qxtest::TempDir dir;
    std::string const low = transferfixture::soxWave(dir, "Piano_C3.wav", 131),
                      high = transferfixture::soxWave(dir, "Piano_C4.wav", 262);
    std::size_t const waves = rig.bank().waves.size();
    qxtest::XdndSource source(server->name(), {"text/uri-list"}, "file://" + low + "\r\nfile://" + high + "\r\n");
    ASSERT_TRUE(source.ok());
    Window const target = Window(windowX);
    source.enter(target);
    source.position(target);
    ASSERT_TRUE(qxtest::waitFor([&] {
        win.driver.run(0.01);
        source.pump();
        return source.status().has_value();
    }, patience));
    ASSERT_TRUE(*source.status()) << "the slot column refused the files";

    unsigned long dialog = 0;
    bool focused = false, closed = false;
    source.drop(target);
    act(
        [&](qxtest::XUser& u) {
            dialog = u.newDialog({windowX});
            if (!u.showsPainted(dialog)) return;
            picture(u, dialog, "editor-x11-automap-dialog");
            focused = qxtest::waitFor([&] { return u.focus() == dialog; });
            u.xdotool({"key", "Return"});
            closed = u.gone(dialog);
        },
        [&] { source.pump(); });
    ASSERT_NE(dialog, 0u) << "no dialog window was mapped";
    EXPECT_TRUE(focused) << "the dialog did not take the keyboard focus";
    EXPECT_TRUE(closed) << "Return did not close the dialog";
    ASSERT_TRUE(qxtest::waitFor([&] {
        win.driver.run(0.01);
        source.pump();
        return source.finished().has_value();
    }, patience));
    EXPECT_TRUE(*source.finished());
    EXPECT_EQ(rig.bank().waves.size(), waves + 2);
    EXPECT_EQ(QX::Ui::AutoMapDialog::current(), nullptr);

    // The window goes on answering: the quality menu opens and closes.
    unsigned long menu = 0;
    bool gone = false;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const shown = u.windows();
        click(u, frame().head().quality());
        menu = u.newMenu(shown);
        if (!u.showsPainted(menu)) return;
        u.xdotool({"key", "Escape"});
        gone = u.gone(menu);
    });
    EXPECT_NE(menu, 0u) << "the window stopped answering";
    EXPECT_TRUE(gone);
}

#endif
