// The wave matrix panel as a user drives it: its buttons and menu follow
// the matrix and cell selections, run the slot editor's matrix commands as
// one undo step each, its menu opens on a secondary press anywhere but on
// the toolbar, and its view state survives saving and restoring.
#include "editor/slots/matrixpanel.h"

#include "editor/commands/matrixcommands.h"
#include "editor/matrix/matrixeditor.h"
#include "editor/matrix/matrixview.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/arpeggiator/paneldriver.h"
#include "tests/editor/matrix/matrixfixture.h"
#include "tests/editor/slots/wavepanelfixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace matrixfixture;
using paneldriver::middle;
using QX::Ui::MatrixPanel;
using wavepanelfixture::MenuStates;

namespace {

// Puts the matrix rig's slot behind a real panel in an open window. A test changes the slot or
// clicks, calls settle, then reads buttons, menu or bank. Both bases take part in idling, so
// settle names the base for each call.
struct MatrixPanelRig : MatrixRig, paneldriver::PanelDriver {
    static constexpr double Width = 1200, Height = 640;
    WidgetWindow win{Point(Width, Height)};
    // Does not own the panel. The constructor's own reference ends with the constructor, so this
    // pointer is good only while the window keeps the panel it was given.
    MatrixPanel* panel = nullptr;

    MatrixPanelRig() {
        auto p = KRLib::make_ref<MatrixPanel>(slot);
        panel = p.get();
        win.put(p, Rect(0, 0, Width, Height));
        win.open();
        drive(win, *panel, queue());
        settle();
    }
    // The scripted menu answers are shared by the whole process, so one left over from a test that
    // ended early must not answer a menu in the next test.
    ~MatrixPanelRig() { qxpanels::clearScript(); }

    // Runs the slot side's idle work for this window first, then the driver's. Tests change the
    // slot directly, so a button is read only after this has run.
    void settle() {
        MatrixRig::idle(win);
        PanelDriver::idle();
    }
    std::size_t steps() const { return PanelDriver::steps(); }
    // Replaces the cell selection through the slot and not by clicks. A cell is given as column,
    // then row: Cell{1, 0} is the second column of the first row. An empty list leaves nothing
    // selected.
    void select(std::vector<Cell> const& cells) {
        slot.cells.clear();
        for (Cell const& c : cells) slot.cells.insert_at(c, false);
        settle();
    }
    bool enabled(char const* id) const { return control(id).enabled(); }
    // Whether a secondary press at the point opens the matrix menu there,
    // and what the menu then shows.
    bool opensMenu(Point at, MenuStates* states = nullptr) {
        bool opened = false;
        // The answer names no entry, so the menu is only looked at and nothing is run. The
        // callback runs only when a menu pops up, which is how a press that opens none leaves the
        // result false.
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) {
                                                  opened = true;
                                                  // The menu reports its place in screen coordinates
                                                  // while the press is given in the window's, so the
                                                  // point is converted before comparing.
                                                  NSPoint const onScreen =
                                                      appkit::Driver::toScreen(win.window, NSMakePoint(at.x, at.y));
                                                  EXPECT_EQ(m.location.x, onScreen.x);
                                                  EXPECT_EQ(m.location.y, onScreen.y);
                                                  if (states) wavepanelfixture::collect(m, "", *states);
                                              }});
        win.click(at, 0, appkit::Driver::Right);
        win.run();
        // Needed when no menu opened: the answer would still be waiting, holding references to
        // locals of this call, and the next menu would run it.
        qxpanels::clearScript();
        return opened;
    }
    // Opens the menu over the middle of the grid. If it does not open, the failure is reported
    // here and the states come back empty.
    MenuStates menu() {
        MenuStates states;
        EXPECT_TRUE(opensMenu(middle(panel->matrixView()), &states));
        return states;
    }
};

// The swap buttons are left out of both lists because they also depend on how the selected cells
// lie to each other.
constexpr char const* RowButtons[] = {"delete-rows", "reverse-rows", "rotate-rows", "distribute-rows"};
constexpr char const* ColumnButtons[] = {"delete-columns", "reverse-columns", "rotate-columns", "distribute-columns"};

} // namespace

TEST(MatrixPanel, WithoutAMatrixOnlyCreatingAndLoadingStayEnabled) {
    MatrixPanelRig r;
    r.slot.matrices.clear();
    r.settle();
    for (char const* id : {"new", "load", "action-menu"}) EXPECT_TRUE(r.enabled(id)) << id;
    for (char const* id : {"save-as", "duplicate", "delete", "delete-rows", "delete-columns", "reverse-rows",
                           "reverse-columns", "rotate-rows", "rotate-columns", "swap-rows", "swap-columns",
                           "distribute-rows", "distribute-columns"})
        EXPECT_FALSE(r.enabled(id)) << id;
    MenuStates const m = r.menu();
    // Submenu entries are named by path with a slash. Deleting unused matrices stays on too, as it
    // does not need a chosen matrix. Entries not listed here are not checked.
    for (auto const& [path, on] : MenuStates{{"New matrix", true},
                                              {"Load matrix", true},
                                              {"Save matrix", false},
                                              {"Save matrix as", false},
                                              {"Duplicate matrix", false},
                                              {"Delete matrix", false},
                                              {"Delete unused matrices", true},
                                              {"Rows/Delete", false},
                                              {"Columns/Swap", false},
                                              {"Clear root override(s)", false}})
        EXPECT_EQ(m.at(path), on) << path;
}

TEST(MatrixPanel, RowAndColumnCommandsFollowTheMatrixSizeAndTheSelectedCells) {
    MatrixPanelRig r;
    // Three columns, two rows; two cells of the first row.
    r.select({Cell{0, 0}, Cell{1, 0}});
    for (char const* id : RowButtons) EXPECT_TRUE(r.enabled(id)) << id;
    for (char const* id : ColumnButtons) EXPECT_TRUE(r.enabled(id)) << id;
    // Both cells lie in row 0, so there is no second row to swap with, but they span columns 0 and
    // 1.
    EXPECT_FALSE(r.enabled("swap-rows"));
    EXPECT_TRUE(r.enabled("swap-columns"));
    MenuStates m = r.menu();
    EXPECT_FALSE(m.at("Rows/Swap"));
    EXPECT_TRUE(m.at("Rows/Distribute"));
    EXPECT_TRUE(m.at("Load wave"));

    // Now column 0 with rows 0 and 1, so the two swaps change places.
    r.select({Cell{0, 0}, Cell{0, 1}});
    EXPECT_TRUE(r.enabled("swap-rows"));
    EXPECT_FALSE(r.enabled("swap-columns"));

    // A new matrix has one cell: nothing of its rows or columns can change.
    QX::Ui::newMatrix(r.slot);
    r.select({Cell{0, 0}});
    ASSERT_EQ(r.slot.matrix()->rows(), 1);
    for (char const* id : {"delete-rows", "delete-columns", "reverse-rows", "reverse-columns", "rotate-rows",
                           "rotate-columns", "swap-rows", "swap-columns", "distribute-rows", "distribute-columns"})
        EXPECT_FALSE(r.enabled(id)) << id;
    m = r.menu();
    EXPECT_FALSE(m.at("Rows/Delete"));
    EXPECT_FALSE(m.at("Columns/Distribute"));
}

TEST(MatrixPanel, ButtonsAndMenuRearrangeTheGridAsOneUndoStepEach) {
    MatrixPanelRig r;
    Image const before(r.bank());
    r.select({Cell{0, 0}, Cell{0, 1}});
    // Copies of the names, taken before the swap, so that they can be compared crosswise after it.
    std::string const top = r.waveAt(0, 0), bottom = r.waveAt(0, 1);

    r.click(r.control("swap-rows"));
    r.settle();
    EXPECT_EQ(r.waveAt(0, 0), bottom);
    EXPECT_EQ(r.waveAt(0, 1), top);
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_TRUE(r.enabled("save")) << "the edit modified the active matrix";
    EXPECT_TRUE(r.menu().at("Save matrix"));

    Image const swapped(r.bank());
    r.choose(r.panel->matrixMenu(), {"Columns", "Reverse"});
    r.settle();
    EXPECT_EQ(r.steps(), 2u);
    // An empty difference means equal images, so this shows that the reversal changed the bank,
    // not which order it gave.
    EXPECT_NE(Image(r.bank()).difference(swapped), "");

    r.choose(r.panel->matrixMenu(), {"Duplicate matrix"});
    r.settle();
    EXPECT_EQ(r.bank().matrices.size(), 2u);
    EXPECT_EQ(r.steps(), 3u);

    // One undo for each step counted above: the duplicate, the reversal, then the swap.
    for (int i = 0; i < 3; ++i) r.queue().undo();
    r.settle();
    EXPECT_EQ(Image(r.bank()).difference(before), "");
}

TEST(MatrixPanel, RootOverrideEntriesNeedASelectedCellWithAnOverride) {
    MatrixPanelRig r;
    r.select({Cell{0, 0}, Cell{1, 0}});
    EXPECT_FALSE(r.menu().at("Clear root override(s)"));
    {
        // Set directly on the cell, under the lock the processing uses, and not through a command.
        // It makes no undo step, so the single step counted at the end is the clearing alone.
        std::lock_guard lock(r.rig.q->processLock);
        r.matrix->cell(1, 0).root(72);
    }
    ASSERT_TRUE(r.matrix->cell(1, 0).hasRootOverride());
    // One overridden cell among the two selected is enough to turn the entries on.
    MenuStates const m = r.menu();
    EXPECT_TRUE(m.at("Clear root override(s)"));
    EXPECT_TRUE(m.at("Bake root override(s)"));
    r.choose(r.panel->matrixMenu(), {"Clear root override(s)"});
    r.settle();
    EXPECT_FALSE(r.matrix->cell(1, 0).hasRootOverride());
    EXPECT_EQ(r.steps(), 1u);
}

TEST(MatrixPanel, ASecondaryPressOpensTheMenuEverywhereButOnTheToolbar) {
    MatrixPanelRig r;
    KRUi::Component& inner = *r.panel->childTagged(KRUi::Tag(KRLib::make_fourcc("MAED")));
    // The areas are local to their components, and presses are given in window coordinates, so
    // each one is converted first.
    Rect const panel = r.panel->localToFrame(r.panel->area());
    Rect const editor = r.panel->matrixEditor().localToFrame(r.panel->matrixEditor().area());
    Rect const bar = r.panel->toolbar().localToFrame(r.panel->toolbar().area());
    EXPECT_TRUE(r.opensMenu(middle(r.panel->matrixView()))) << "grid";
    // This and the next points lie one to three units inside an edge, to hit the component itself
    // and not a child within it.
    EXPECT_TRUE(r.opensMenu(Point(editor.left + 2, editor.bottom - 2))) << "matrix editor";
    EXPECT_TRUE(r.opensMenu(Point(panel.right - 3, panel.bottom - 2))) << "panel background";
    Rect const in = inner.localToFrame(inner.area());
    EXPECT_TRUE(r.opensMenu(Point(in.left + 1, in.top + 1))) << "inner panel";
    EXPECT_FALSE(r.opensMenu(Point(bar.right - 20, (bar.top + bar.bottom) / 2))) << "toolbar";
    // The dismissed pop-ups left the toolbar's menu closed: one click opens it.
    bool opened = false;
    qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu&) { opened = true; }});
    r.click(r.panel->matrixMenu());
    EXPECT_TRUE(opened);
    // Opening and dismissing menus must leave nothing to undo.
    EXPECT_EQ(r.steps(), 0u);
}

TEST(MatrixPanel, ViewStateSurvivesSavingAndRestoring) {
    // Outlives the first rig, so the state passes to a second panel as bytes alone.
    std::vector<std::uint8_t> saved;
    {
        MatrixPanelRig r;
        r.panel->tag(KRUi::Tag(KRLib::make_fourcc("MATX")));
        r.panel->saveable(true);
        // Moves the view away from its starting state. Otherwise a restore that did nothing could
        // pass, since a fresh panel might save the same bytes.
        r.win.wheel(middle(r.panel->matrixView()), 3, NSEventModifierFlagCommand);
        r.settle();
        saved = r.panel->saveBlob();
        EXPECT_FALSE(saved.empty());
    }
    MatrixPanelRig r;
    r.panel->tag(KRUi::Tag(KRLib::make_fourcc("MATX")));
    r.panel->saveable(true);
    r.panel->restoreBlob(saved);
    r.settle();
    EXPECT_EQ(r.panel->saveBlob(), saved);
}

TEST(MatrixPanel, PictureShowsTheToolbarTheEditorAndTheGrid) {
    MatrixPanelRig r;
    r.select({Cell{1, 0}});
    TestImage const img = r.win.shot("matrix-panel");
    Rect const grid = r.panel->matrixView().localToFrame(r.panel->matrixView().area());
    // A loose lower bound, not a comparison with a stored picture.
    EXPECT_GT(countPixels(img, grid, isInk), 100) << "the grid draws its cells and their names";
    Rect const editor = r.panel->matrixEditor().localToFrame(r.panel->matrixEditor().area());
    EXPECT_GT(countPixels(img, editor, isInk), 100);
    // The one unit of slack lets the edges touch: with the grid at 400, an editor ending at 400
    // passes and one ending at 401 fails.
    EXPECT_LT(editor.right, grid.left + 1) << "the editor sits left of the grid";
}

// The save button follows the matrix chosen: a changed matrix can be saved
// as soon as it shows, and with no matrix the button goes off.
TEST(MatrixPanel, SaveFollowsTheMatrixChosen) {
    MatrixPanelRig r;
    // The rig's matrix counts as modified before any edit here. The checks below rest on that.
    ASSERT_TRUE(r.matrix->modified());
    EXPECT_TRUE(r.enabled("save"));
    r.slot.matrices.clear();
    r.settle();
    EXPECT_FALSE(r.enabled("save"));
    // The same matrix, unedited in between, is chosen again, so the button must take its state
    // from the matrix and not from a new edit.
    r.slot.matrices.insert(r.matrix, true);
    r.settle();
    EXPECT_TRUE(r.enabled("save"));
}
