// The wave matrix editor panel as a user meets it: the matrix list, the
// axis menus and which controls are enabled, through the window driver.
#include "editor/matrix/matrixeditor.h"

#include "editor/commands/matrixcommands.h"
#include "editor/transfer/selectionlistflavour.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/widgets/valuemenus.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "tests/editor/matrix/panelfixture.h"
#include "tests/editor/transfer/listfixture.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/scrollpane.h"
#include "ui/textslider.h"

#include <gtest/gtest.h>

namespace {

using namespace panelfixture;
using QX::Ui::MatrixEditor;
using Source = QX::Modulation::Source;

} // namespace

TEST(MatrixEditorPanel, ControlsFollowTheMatrixAndCellSelections) {
    PanelSetup s;
    // The axis controls run source, curve, round robin for X (0 to 2) and then the same for Y (3
    // to 5). The tests below address them by these positions, so a control added or moved in the
    // panel shifts their indexes too.
    ASSERT_EQ(s.panel->axisControls().size(), 6u);
    ASSERT_EQ(s.panel->cellControls().size(), 13u);
    std::vector<bool> const on6(6, true), off6(6, false), on13(13, true), off13(13, false);
    EXPECT_EQ(s.enabled(s.panel->axisControls()), on6);
    EXPECT_EQ(s.enabled(s.panel->cellControls()), on13);
    s.win.shot("matrixeditor-panel");

    struct Case {
        char const* what;
        std::function<void(PanelSetup&)> act;
        bool axes, cells;
    } const cases[] = {
        {"no matrix selected", [](PanelSetup& p) { p.slot.matrices.clear(); }, false, false},
        {"a matrix selected: its first cell too", [](PanelSetup& p) { p.slot.matrices.insert(p.second, true); }, true,
         true},
        {"every cell deselected", [](PanelSetup& p) { p.slot.cells.clear(); }, true, false},
        {"a cell selected again", [](PanelSetup& p) { p.slot.cells.insert_at(Cell(0, 0), true); }, true, true},
    };
    // The cases run in order on one panel, each starting from the selection the last one left. The
    // idle turn lets the panel poll that selection before its controls are read.
    for (auto const& c : cases) {
        c.act(s);
        s.idle(s.win);
        EXPECT_EQ(s.enabled(s.panel->axisControls()), c.axes ? on6 : off6) << c.what;
        EXPECT_EQ(s.enabled(s.panel->cellControls()), c.cells ? on13 : off13) << c.what;
    }
    // With no matrix selected the disabled menus still show a value, no source and the default
    // round robin, and not what the last matrix had.
    s.slot.matrices.clear();
    s.idle(s.win);
    EXPECT_EQ(s.shown(0), "--");
    EXPECT_EQ(s.shown(2), "Default");
    EXPECT_EQ(s.shown(3), "--");
    EXPECT_EQ(s.shown(5), "Default");
    s.win.shot("matrixeditor-nothing-selected");
}

TEST(MatrixEditorPanel, AnAxisChoiceWritesEverySelectedMatrixAsOneUndoStep) {
    PanelSetup s;
    // Just the first matrix gets a Y source. Once the second is added to the selection and becomes
    // the active one, the menu shows "--", so it is not reading the first selected matrix or a mix
    // of the two.
    s.matrix->yaxis.source = Source::Vel;
    s.slot.matrices.insert(s.second, false);
    s.idle(s.win);
    ASSERT_EQ(s.slot.matrix().get(), s.second.get());
    EXPECT_EQ(s.shown(3), "--") << "the menus show the active matrix";
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    // Control 0 is the X source menu and control 5 the Y round robin menu, so both kinds of menu
    // and both axes are tried.
    struct Case {
        std::size_t control;
        std::vector<std::string> path;
        std::function<bool(QX::WaveMatrix const&)> holds;
        char const* shown;
    } const cases[] = {
        {0, {"LFO1"}, [](QX::WaveMatrix const& m) { return m.xaxis.source == Source::LFO1; }, "LFO1"},
        {5, {"MIDI"}, [](QX::WaveMatrix const& m) { return m.yaxis.roundRobinSource == QX::RRSource::MIDI; }, "MIDI"},
    };
    for (auto const& c : cases) {
        s.choose(c.control, c.path);
        EXPECT_TRUE(c.holds(*s.matrix)) << c.shown;
        EXPECT_TRUE(c.holds(*s.second)) << c.shown;
        EXPECT_EQ(s.shown(c.control), c.shown);
    }
    // Two choices written to two matrices make two steps, not four: a step covers all the matrices
    // that its choice changed.
    ASSERT_EQ(s.steps(), steps + 2);
    s.queue().undo();
    // The second undo takes back the first choice, so both matrices are again as pictured, with
    // the Vel source set at the start still in place.
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "") << "undo gives back every matrix the choice wrote";
    s.idle(s.win);
    EXPECT_EQ(s.shown(0), "--");
}

TEST(MatrixEditorPanel, TheSourceMenusLeaveOutTheTempoSource) {
    PanelSetup s;
    // The tempo source is written straight to the matrix, because no menu entry could choose it.
    s.matrix->xaxis.source = Source::BpmR;
    s.slot.matrices.insert(s.second, true);
    s.slot.matrices.insert(s.matrix, true);
    s.idle(s.win);
    for (std::size_t control : {0u, 3u}) {
        EXPECT_EQ(s.menu(control).entry(KRUi::Value(QX::Ui::ModSourceParam(int(Source::BpmR)))), nullptr);
        // The lookup finds Random in the same menu, which shows that the null for the tempo source
        // means a missing entry and not a failed search.
        EXPECT_NE(s.menu(control).entry(KRUi::Value(QX::Ui::ModSourceParam(int(Source::Random)))), nullptr);
    }
    EXPECT_EQ(s.shown(0), "BPM/R") << "a matrix read with the tempo source keeps it";
    // Showing a source that the menu does not list must not write another one back to the matrix.
    EXPECT_EQ(s.matrix->xaxis.source, Source::BpmR);
}

TEST(MatrixEditorPanel, RenamingInTheListIsNoUndoStep) {
    PanelSetup s;
    KRUi::Component& scroller = *s.panel->children().front();
    ASSERT_GE(scroller.minimalSize().y, 6 * s.list().rowRect(0).height()) << "the list shows six rows at least";
    // Clears the modified state of the matrix and of its cells. If it were already set, a rename
    // that marked the matrix as changed would go unnoticed.
    s.matrix->reset();
    for (QX::Mapping& c : s.matrix->cells()) c.reset();
    bool const wasModified = s.matrix->modified();
    std::size_t const steps = s.steps();
    // The empty name is taken as well, and it comes second so that there is a name to erase.
    for (char const* name : {"Pads", ""}) {
        s.win.click(s.row(0), 0, appkit::Driver::Left, 1);
        // A single click and then a double click, as the system reports them, open the row's name
        // for editing. Command-A then selects the old name, so that typing replaces it.
        s.win.click(s.row(0), KRUi::DoubleClick, appkit::Driver::Left, 2);
        s.idle(s.win);
        s.win.driver.keyDown(s.win.window, u"a", u"a", 0, NSEventModifierFlagCommand);
        // Typing an empty string would leave the old name standing, so the selected text is
        // removed with the delete key. Return then commits the edit in both cases.
        if (*name)
            s.win.driver.type(s.win.window, name);
        else
            s.win.key(0x7F, 51);
        s.win.key(13, 36);
        s.idle(s.win);
        EXPECT_EQ(s.matrix->name, name);
    }
    EXPECT_EQ(s.steps(), steps);
    EXPECT_EQ(s.matrix->modified(), wasModified) << "a rename leaves the modification state alone";
}

TEST(MatrixEditorPanel, DraggingARowReordersTheBankAsOneUndoStep) {
    PanelSetup s;
    s.list().dragEnabled(true);
    s.idle(s.win);
    std::vector<QX::WaveMatrix*> const order{s.matrix.get(), s.second.get()};
    // Reads the bank and not the list widget, and compares matrix objects, not names, so it shows
    // the order that is really stored.
    auto listed = [&] {
        std::vector<QX::WaveMatrix*> out;
        for (auto const& m : s.bank().matrices) out.push_back(m.get());
        return out;
    };
    ASSERT_EQ(listed(), order);
    std::size_t const steps = s.steps();
    // Comes before the picture and the real move: a refused drop must return 0, leave the order
    // alone and add no step.
    EXPECT_EQ(transferfixture::dragRow(s.win, s.row(0), s.row(0)), 0u) << "a row dropped on itself is refused";
    EXPECT_EQ(listed(), order);
    EXPECT_EQ(s.steps(), steps);

    Image const before(s.bank());
    Rect const last = s.list().rowRect(1);
    // Four points under the last row means "after the last one". rowRect gives the list's own
    // coordinates, so the point is turned into one of the window, which the driver expects.
    Point const below = s.list().localToFrame(Point(last.left + 20, last.bottom + 4) + s.list().area().topLeft());
    EXPECT_NE(transferfixture::dragRow(s.win, s.row(0), below), 0u);
    EXPECT_EQ(listed(), (std::vector<QX::WaveMatrix*>{s.second.get(), s.matrix.get()}));
    ASSERT_EQ(s.steps(), steps + 1);
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "");
}

TEST(MatrixEditorPanel, CopiedMatricesCarryTheirFilesOnlyWhenSaved) {
    PanelSetup s;
    // The second matrix's one cell is empty: nothing in it counts as changed.
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "second.qxm", "<matrix/>");
    KRLib::FS::Filename const file((dir / "second.qxm").string());
    // Ties the matrix to the file on disk, as if it had been saved there. The reset that follows
    // clears the modified state, and with both done the file may stand in for the matrix.
    static_cast<ZEZuvu::SoundItem&>(*s.second).update(file, std::string(file.name()));
    s.second->reset();
    s.slot.matrices.insert(s.second, true);
    ASSERT_FALSE(s.second->modified());
    struct Case {
        char const* what;
        std::function<void()> before;
        bool files;
    } const cases[] = {
        {"saved and unchanged", [] {}, true},
        {"changed since", [&] { s.second->touch(); }, false},
        {"with a matrix never saved", [&] { s.slot.matrices.insert(s.matrix, false); }, false},
    };
    // The matrix itself is on the clipboard in all the cases. The file list is an extra, offered
    // when the files hold just what was copied: touch() is enough to withdraw it, though the file
    // is still there.
    for (auto const& c : cases) {
        c.before();
        s.list().takeFocus();
        KRUi::TransferHandler::copy_handler(&s.list());
        auto const t = KRUi::Clipboard::get();
        ASSERT_TRUE(t) << c.what;
        EXPECT_TRUE(QX::Ui::matrix_flavour.is_supported(*t)) << c.what;
        EXPECT_EQ(t->supports(KRUi::DataFlavour::file_list()), c.files) << c.what;
    }
}

TEST(MatrixEditorPanel, ClosingThePanelDuringAGestureKeepsItsUndoStep) {
    PanelSetup s;
    // Selects the cell in column 1, whose breakpoint is 40 at first. The panel's first cell
    // control then moves that breakpoint.
    s.slot.cells.insert_at(Cell(1, 0), true);
    s.idle(s.win);
    auto& slider = static_cast<KRUi::TextSlider&>(*s.panel->cellControls().at(0));
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    // The point is worked out while the slider is there; it is used again for the release, after
    // the panel has gone.
    Point const at = s.centre(slider);
    s.win.press(at);
    s.win.drag(Point(at.x, at.y - 20));
    s.idle(s.win);
    ASSERT_NE(s.matrix->xthreshold(1), 40) << "the drag moved the breakpoint";
    // The panel goes while the button is still down, so the slider never sees the release that
    // would end its gesture. The step must be counted at this moment, before the release below;
    // slider is not to be used from here on.
    s.win.frame->removeChild(s.panel);
    s.panel = nullptr;
    EXPECT_EQ(s.steps(), steps + 1);
    // The release now arrives with no slider under it. It must add nothing, so that the single
    // undo after it puts the breakpoint back to 40.
    s.win.release(Point(at.x, at.y - 20));
    s.idle(s.win);
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "");
}

TEST(MatrixEditorPanel, TheCurveButtonsShowTheActiveMatrixsCurves) {
    PanelSetup s;
    using Button = QX::Ui::ModCurveButton<QX::WaveMatrix, ZEZuvu::Modulation::Curve::ModMapping>;
    // Positions 1 and 4 are the curve buttons of X and Y. The casts are unchecked, so the tooltips
    // are compared first to show that the right two controls were found.
    auto& x = static_cast<Button&>(*s.panel->axisControls().at(1));
    auto& y = static_cast<Button&>(*s.panel->axisControls().at(4));
    EXPECT_EQ(x.tooltip(), "X axis modulation curve");
    EXPECT_EQ(y.tooltip(), "Y axis modulation curve");
    auto shapes = [&] { return std::pair(x.shapeModel()->typeValue(), y.shapeModel()->typeValue()); };
    // Kept as a long long so that the pairs compared below have the same type as those that
    // shapes() returns.
    long long const linear = ZEZuvu::Modulation::Curve::Linear;
    ASSERT_EQ(shapes(), std::pair(linear, linear));
    // Different curves on the two axes, 3 and 5, so that buttons wired to each other's axis would
    // show up as a swapped pair.
    s.second->xaxis.curve = ZEZuvu::Modulation::Curve::ModMapping::curve(3);
    s.second->yaxis.curve = ZEZuvu::Modulation::Curve::ModMapping::curve(5);
    s.slot.matrices.insert(s.second, true);
    // The curves were set directly on the matrix, so the editor is told to notify its views before
    // the idle turn.
    s.rig.editor().notify();
    s.idle(s.win);
    EXPECT_EQ(shapes(), std::pair(3LL, 5LL)) << "the curves of the matrix now active";
    s.slot.matrices.clear();
    s.rig.editor().notify();
    s.idle(s.win);
    EXPECT_EQ(shapes(), std::pair(linear, linear)) << "nothing selected: the empty matrix's";
    EXPECT_FALSE(x.enabled());
}

// A bank without matrices still shows the list, as wide as a new matrix's
// name, where a wave matrix file can be dropped or a new one named.
TEST(MatrixEditorPanel, TheListStaysInSightWhenTheBankHasNoMatrices) {
    // Built by hand, because the panel fixture would put matrices in the bank. The window is
    // declared last and so goes first, before the slot and the rig its panel was made from.
    editorfixture::EditorRig rig;
    ASSERT_TRUE(rig.bank().matrices.empty());
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win{Point(panelfixture::PanelWidth, panelfixture::PanelHeight)};
    auto& panel = win.put(KRLib::make_ref<QX::Ui::MatrixEditor>(slot),
                          Rect(0, 0, panelfixture::PanelWidth, panelfixture::PanelHeight));
    win.open();
    win.run();
    KRUi::Component& list = panel.list();
    EXPECT_GT(list.minimalSize().x, 40.0);
    EXPECT_GT(list.minimalSize().y, 40.0);
    // The minimal size is what the list asks for; this checks the width it really got in the laid
    // out panel.
    EXPECT_GT(list.area().width(), 40.0);
    win.shot("matrixeditor-no-matrices");
}

// The list is six rows tall before the bank has a matrix as after, in the
// plain look and under the product's skin: making the first one moves none
// of the controls under it, and the list and the controls need the same
// room in either case.
TEST(MatrixEditorPanel, TheListIsAsTallWithoutMatricesAsWithOne) {
    for (bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "default skin" : "plain");
        editorfixture::EditorRig rig;
        ASSERT_TRUE(rig.bank().matrices.empty());
        QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
        WidgetWindow win{Point(panelfixture::PanelWidth, panelfixture::PanelHeight)};
        // The skin is set before the panel goes into the window, so the first layout, which is the
        // one measured, already uses it.
        if (skinned) ASSERT_TRUE(win.useDefaultSkin());
        auto& panel = win.put(KRLib::make_ref<QX::Ui::MatrixEditor>(slot),
                              Rect(0, 0, panelfixture::PanelWidth, panelfixture::PanelHeight));
        win.open();
        win.run();
        KRUi::Component& scroller = *panel.children().front();
        // Both heights are measured while the bank is still empty, to be held against the same two
        // after the first matrix is made.
        double const emptyList = scroller.minimalSize().y;
        double const emptyPanel = panel.minimalSize().y;

        QX::Ui::newMatrix(slot);
        win.run();
        ASSERT_EQ(rig.bank().matrices.size(), 1u);
        auto const& list = static_cast<KRUi::List&>(panel.list());
        // There is no row to measure until a matrix exists, so the earlier height is checked
        // against the row height found now.
        EXPECT_GE(emptyList, 6 * list.rowRect(0).height()) << "six rows of a list that has none";
        // Compared exactly: even a fraction of a point would move the controls under the list.
        EXPECT_EQ(emptyList, scroller.minimalSize().y);
        EXPECT_EQ(emptyPanel, panel.minimalSize().y);
    }
}

// A cut in the list deletes the matrix as "Delete matrix" does: the region
// that played it plays nothing rather than a matrix the bank no longer
// lists, and one undo step gives both back.
TEST(MatrixEditorPanel, ACutOfAPlayedMatrixLeavesItsRegionPlayingNothingAsOneUndoStep) {
    PanelSetup s;
    // Gives the list its clipboard actions, so that Command-X below goes the way a user's key
    // press does.
    KRUi::TransferHandler::install_actions(s.list());
    ASSERT_EQ(s.player->matrix().get(), s.matrix.get());
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    s.win.click(s.row(0));
    s.idle(s.win);
    ASSERT_EQ(s.slot.matrix().get(), s.matrix.get());
    s.list().takeFocus();
    s.win.key(u'x', 0, NSEventModifierFlagCommand);
    s.idle(s.win);
    ASSERT_EQ(s.bank().matrices.size(), 1u) << "the cut matrix left the bank";
    EXPECT_EQ(s.bank().matrices.front().get(), s.second.get());
    // The region's mapping has gone back from a matrix to a plain wave, and that wave is the
    // inactive one, so nothing in it still refers to the cut matrix.
    EXPECT_EQ(s.player->type(), QX::Mapping::WaveType);
    EXPECT_FALSE(s.player->wave()->active()) << "the region plays nothing";
    ASSERT_EQ(s.steps(), steps + 1);
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "");
    // The region must play the very same matrix object again, not an equal copy of it.
    EXPECT_EQ(s.player->matrix().get(), s.matrix.get());
}
