// Drag and drop and the clipboard of the wave matrix grid, through the
// window driver: waves from a wave list beside the grid, audio files from
// another program, cells dragged within the grid, pastes, and what a drag
// out of the grid offers. Every drop is one undo step that gives back the
// bank it found.
#include "tests/editor/matrix/gridfixture.h"

#include "editor/core/regionsnapshots.h"
#include "editor/matrix/matrixtransfer.h"
#include "tests/editor/transfer/listfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace gridfixture;

// The grid takes up the left 420 points of the window. DropSetup makes the window 200 wider, 620
// in all, and puts the wave list at 430 to 610, so a 10 point margin lies on either side of it.
constexpr double GridWidth = 420, GridHeight = 300;

// Joins the grid's setup with a wave list in the same window, so that a drag can start in one
// widget and end in the other. The helpers return the drag operation that came of the drop, where
// 0 means it was refused, and they run a tick first so that the matrix can be read straight away.
struct DropSetup : GridSetup {
    qxtest::TempDir dir;
    transferfixture::ItemList<QX::Wave> list{rig.editor(), rig.bank().waves};

    DropSetup() : GridSetup(Point(GridWidth + 200, GridHeight), false, false) {
        QX::Settings& s = rig.editor().settings();
        s.useLoadStoreProgress = false;
        s.loadExistingWaves.value(0);
        // A fourth wave with a name of its own lets a drop of four waves show its order in the
        // row, and makes a two-column matrix grow to four.
        auto fourth = modelfixture::memoryWave(*rig.sines.context, modelfixture::Note{22050, 1, 48}, "mem:///delta.wav");
        fourth->name = "Delta";
        {
            // The bank is changed under the process lock, as the matrix fixture does when it adds
            // its matrix.
            std::lock_guard lock(rig.q->processLock);
            bank().add(fourth);
        }
        // Three lists have to follow the bank now that it holds Delta: the slot's wave selection,
        // the fixture's own waves (filled with three by the base class) and the list widget's
        // items. After this, index 3 means Delta in waves and in list.set alike.
        slot.waves.reset(bank().waves);
        waves.clear();
        for (auto const& w : bank().waves) waves.push_back(w);
        list.set.reset(bank().waves);
        win.put(list.list, Rect(GridWidth + 10, 0, GridWidth + 190, 200));
        win.open();
        tick();
    }
    // Drags the selected waves of the list onto a window point.
    NSUInteger dragWaves(std::vector<std::size_t> const& rows, Point to, NSUInteger mods = 0) {
        // The selection is emptied first because insert_at with false adds to what is selected.
        // The drag starts on the row of rows.front(), so rows must not be empty.
        list.set.clear();
        for (std::size_t r : rows) list.set.insert_at(r, false);
        tick();
        NSUInteger const op = transferfixture::dragRow(win, list.row(KRUi::Row(rows.front())), to, mods);
        tick();
        return op;
    }
    // Drags the grid's selected cells from a press on one of them.
    NSUInteger dragCells(Point from, Point to, NSUInteger mods = 0) {
        // The press is followed by moves of 6 and 12 points to the right, which turn it into a
        // drag. The modifiers go down after that, so the press itself is a plain one, and they are
        // let go once the drop has read them. The mouse button is released last, at the target.
        win.press(from);
        win.drag(Point(from.x + 6, from.y));
        win.drag(Point(from.x + 12, from.y));
        win.driver.flush();
        hold(mods);
        win.driver.dragOver(win.window, NSMakePoint(to.x, to.y));
        NSUInteger const op = win.driver.dragDrop();
        hold(0);
        win.release(to);
        tick();
        return op;
    }
    NSUInteger dropFiles(std::vector<std::string> const& paths, Point where) {
        // These files come from no widget of the window, so the driver begins the drag itself and
        // offers copying. The pointer enters one point to the right of the target and then moves
        // onto it, so the drop follows a move within the grid.
        win.driver.beginDrag(transferfixture::filesDrag(paths), NSDragOperationCopy);
        win.driver.dragOver(win.window, NSMakePoint(where.x + 1, where.y));
        win.driver.dragOver(win.window, NSMakePoint(where.x, where.y));
        NSUInteger const op = win.driver.dragDrop();
        tick();
        return op;
    }
    // Reads as many cells as the matrix has columns now, so comparing the result with an expected
    // list checks the row's length as well as its waves.
    std::vector<std::string> row(int y) const {
        std::vector<std::string> out;
        for (int x = 0; x < matrix->columns(); ++x) out.push_back(waveAt(x, y));
        return out;
    }
    // Index 0 is the row with the lowest breakpoint, which the grid draws at the bottom, so the
    // names run from the bottom up.
    std::vector<std::string> column(int x) const {
        std::vector<std::string> out;
        for (int y = 0; y < matrix->rows(); ++y) out.push_back(waveAt(x, y));
        return out;
    }
    // Drops what a transfer carries left of the grid's first row, straight
    // into the grid's handler, which fills the row.
    KRUi::Transfer dropBesideFirstRow(KRUi::Transferable const& dragged) {
        // The support object keeps a pointer to dragged, which need only live until import
        // returns.
        KRUi::TransferSupport d;
        d.component = grid;
        d.actions = {KRUi::Transfer::Copy};
        d.transferable = &dragged;
        // Three points left of the grid is beside it, and 10 points above its bottom edge is level
        // with row 0, so the drop means the whole first row and no single cell.
        Rect const g = grid->gridRect();
        d.location = KRUi::DropLocation{Point(g.left - 3, g.bottom - 10), {}};
        return handler().import(d);
    }
    Grid::MatrixTransferHandler const& handler() const {
        // The cast is not checked at run time: the grid must have a transfer handler, and it must
        // be a MatrixTransferHandler.
        return static_cast<Grid::MatrixTransferHandler const&>(*grid->transferHandler());
    }
};

// The window point beside the second row, below the third column, on a cell.
struct Where {
    // Values on the matrix's axes, not window points; at() turns them into a point. Grid::Outside
    // in one of them puts the drop beside the grid on that axis: {Outside, 100} lies beside the
    // row that holds 100, which is row 1 when the rows start at 0 and 64.
    int x, y;
};

} // namespace

TEST(MatrixGridDrop, WavesFillARowColumnOrCellByWhereTheyFall) {
    struct Case {
        char const* what;
        bool files; // dropped as audio files from another program, else dragged from the wave list
        int rows;   // of the matrix before the drop (columns: 2)
        Where where;
        std::vector<std::string> expected; // the row or column that fills, or the cell
        int columns, finalRows;
    } const cases[] = {
        {"four waves beside the second row grow it to four columns", false, 2, {Grid::Outside, 100},
         {"Alpha", "Beta", "Gamma", "Delta"}, 4, 2},
        {"as files too", true, 2, {Grid::Outside, 100}, {"w0.wav", "w1.wav", "w2.wav", "w3.wav"}, 4, 2},
        {"three waves below a column of five rows fill its bottom three", false, 5, {100, Grid::Outside},
         {"Alpha", "Beta", "Gamma", "Beta", "Alpha"}, 2, 5},
        {"three waves on a cell: the first only", false, 2, {100, 100}, {"Alpha"}, 2, 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        DropSetup s;
        {
            std::lock_guard lock(s.rig.q->processLock);
            // Leaves the columns at 0 and 40. With five rows the loop adds breakpoints 74, 84 and
            // 94 to the 0 and 64 already there.
            s.matrix->xerase(2);
            for (int y = 2; y < c.rows; ++y) s.matrix->yinsert(64 + 10 * (y - 1));
        }
        // Lays Beta and Alpha out as a chessboard with Beta at (0, 0). Column 1 then reads Alpha,
        // Beta, Alpha, Beta, Alpha from the bottom, so the three waves dropped below it change
        // just row 2, to Gamma, and rows 3 and 4 show that the fill stopped there.
        for (int y = 0; y < s.matrix->rows(); ++y)
            for (int x = 0; x < 2; ++x) s.matrix->cell(x, y).wave(s.waves[std::size_t(1 - ((x + y) % 2))]);
        // The selection was made for the matrix's old shape, so it is set again from the cells it
        // has now.
        s.slot.cells.reset(s.matrix->cells());
        s.tick();
        // Taken after the reshaping, which goes past the undo queue: the one step counted below is
        // the drop's alone.
        Image const before(s.bank());
        std::size_t const steps = s.steps();
        Point const to = s.at(c.where.x, c.where.y);
        // The number of waves to drop follows from the expected list: one name stands for the
        // single cell and five for the column, and both cases drop three waves; the row cases drop
        // four.
        std::size_t const items = c.expected.size() == 1 ? 3 : c.expected.size() == 5 ? 3 : 4;
        NSUInteger op = 0;
        if (c.files) {
            std::vector<std::string> paths;
            for (std::size_t i = 0; i < items; ++i)
                paths.push_back(transferfixture::soxWave(s.dir, "w" + std::to_string(i) + ".wav", 300 + 100 * int(i)));
            op = s.dropFiles(paths, to);
        } else {
            std::vector<std::size_t> rows;
            for (std::size_t i = 0; i < items; ++i) rows.push_back(i);
            op = s.dragWaves(rows, to);
        }
        EXPECT_NE(op, 0u);
        EXPECT_EQ(s.matrix->columns(), c.columns);
        EXPECT_EQ(s.matrix->rows(), c.finalRows);
        if (c.where.x == Grid::Outside) {
            EXPECT_EQ(s.row(1), c.expected);
            EXPECT_EQ(s.row(0)[0], "Beta") << "the other row keeps its cells";
        } else if (c.where.y == Grid::Outside) {
            EXPECT_EQ(s.column(1), c.expected);
        } else {
            EXPECT_EQ(s.waveAt(1, 1), "Alpha");
            // Both neighbours held Alpha before the drop, so a second or third wave spilling over
            // from the cell would show here as Beta or Gamma.
            EXPECT_EQ(s.waveAt(0, 1), "Alpha") << "the neighbour keeps its wave";
            EXPECT_EQ(s.waveAt(1, 0), "Alpha");
        }
        if (c.files) {
            for (std::string const& name : c.expected) {
                int held = 0;
                for (auto const& w : s.bank().waves) held += w->name == name;
                EXPECT_EQ(held, 1) << name << " joined the bank once";
            }
        }
        // An assertion, because the undo below would take back something else if the drop had not
        // added exactly one step.
        ASSERT_EQ(s.steps(), steps + 1);
        s.queue().undo();
        EXPECT_EQ(Image(s.bank()).difference(before), "");
    }
}

TEST(MatrixGridDrop, ShiftDraggingACellSwapsItOtherwiseItIsCopied) {
    struct Case {
        char const* what;
        NSUInteger mods;
        char const *source, *target;
    } const cases[] = {
        {"Shift swaps", Shift, "Gamma", "Alpha"},
        {"Option copies", Option, "Alpha", "Alpha"},
        {"Shift and Option copy", Shift | Option, "Alpha", "Alpha"},
        {"no modifier copies", 0, "Alpha", "Alpha"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        DropSetup s;
        // The tuning marks the dragged mapping: a drop that carried over just the wave would leave
        // cell (1, 1) without the 7. It is set before the picture is taken, so undo has to keep it
        // in the source cell.
        s.matrix->cell(0, 0).tune = 7;
        s.click(s.at(20, 20));
        Image const before(s.bank());
        std::size_t const steps = s.steps();
        // The fixture gives cell (x, y) wave (x + y) % 3, so (1, 1) starts with number 2, Gamma,
        // and (0, 0) with Alpha. A swap therefore leaves Gamma in the source, a copy leaves Alpha
        // in both.
        ASSERT_EQ(s.waveAt(1, 1), "Gamma");
        EXPECT_NE(s.dragCells(s.at(20, 20), s.at(60, 100), c.mods), 0u);
        EXPECT_EQ(s.waveAt(0, 0), c.source);
        EXPECT_EQ(s.waveAt(1, 1), c.target);
        EXPECT_EQ(s.matrix->cell(1, 1).tune, 7) << "the whole mapping goes";
        ASSERT_EQ(s.steps(), steps + 1);
        s.queue().undo();
        EXPECT_EQ(Image(s.bank()).difference(before), "");
    }
}

TEST(MatrixGridDrop, SelectedCellsDroppedOnOneOfThemAreRefused) {
    DropSetup s;
    s.click(s.at(20, 20));
    // Command adds the second cell to the selection, so the drag carries (0, 0) and (1, 0), and
    // the point at 60, 20 lies on a cell that is itself being dragged.
    s.click(s.at(60, 20), NSEventModifierFlagCommand);
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    s.win.press(s.at(20, 20));
    s.win.drag(s.at(22, 20));
    s.win.drag(s.at(24, 20));
    s.win.driver.flush();
    EXPECT_EQ(s.win.driver.dragOver(s.win.window, NSMakePoint(s.at(60, 20).x, s.at(60, 20).y)), 0u);
    EXPECT_FALSE(s.grid->dropHit()) << "the highlight does not move onto a dragged cell";
    // The same drag is taken over (2, 1), which is not among the dragged cells. This shows that
    // the refusal belongs to the cell under the pointer and not to the drag.
    EXPECT_NE(s.win.driver.dragOver(s.win.window, NSMakePoint(s.at(100, 100).x, s.at(100, 100).y)), 0u);
    ASSERT_TRUE(s.grid->dropHit());
    EXPECT_EQ(s.grid->dropHit()->cell(), Cell(2, 1));
    s.win.shot("matrixgrid-drop-highlight");
    // Moving back after an accepted cell must be refused again; the answer is worked out anew at
    // each move.
    EXPECT_EQ(s.win.driver.dragOver(s.win.window, NSMakePoint(s.at(60, 20).x, s.at(60, 20).y)), 0u);
    s.win.driver.dragLeave();
    s.win.release(s.at(60, 20));
    s.tick();
    EXPECT_FALSE(s.grid->dropHit()) << "the highlight goes with the drag";
    EXPECT_EQ(s.steps(), steps);
    EXPECT_EQ(Image(s.bank()).difference(before), "");
}

TEST(MatrixGridDrop, PastedWavesGoIntoTheCurrentCell) {
    DropSetup s;
    // Delta is selected before Beta, yet Beta comes first in the list and is the wave that lands
    // in the cell.
    s.list.set.insert_at(3, true);
    s.list.set.insert_at(1, false);
    KRUi::TransferHandler::copy_handler(s.list.list.get());
    s.slot.cells.clear();
    s.tick();
    // One picture serves both pastes, since the refused one must leave the bank just as it was.
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    KRUi::TransferHandler::paste_handler(s.grid);
    EXPECT_EQ(s.steps(), steps) << "with no cell selected the paste is refused";
    EXPECT_EQ(Image(s.bank()).difference(before), "");
    // The point lies past breakpoints 80 and 64, in cell (2, 1), which held Alpha, so finding Beta
    // there proves the paste.
    s.click(s.at(100, 100));
    KRUi::TransferHandler::paste_handler(s.grid);
    EXPECT_EQ(s.waveAt(2, 1), "Beta") << "the first pasted wave";
    EXPECT_EQ(s.waveAt(1, 1), "Gamma") << "the other cells keep theirs";
    ASSERT_EQ(s.steps(), steps + 1);
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "");
}

TEST(MatrixGridDrop, ADragOutOffersTheCellsTheCurrentWaveAndTheMatrix) {
    DropSetup s;
    struct Case {
        char const* what;
        std::function<void(DropSetup&)> set;
        bool cells, wave;
    } const cases[] = {
        {"a cell with a wave", [](DropSetup& d) { d.click(d.at(20, 20)); }, true, true},
        {"a cell with the none wave",
         [](DropSetup& d) {
             d.matrix->cell(0, 0).wave(QX::Wave::none());
             d.click(d.at(20, 20));
         },
         true, false},
        {"no cell selected", [](DropSetup& d) { d.slot.cells.clear(); }, false, false},
    };
    // The cases share one setup and run in order. The matrix is offered in all of them, even with
    // no cell selected, while the wave goes missing as soon as the cell plays the none wave.
    for (auto const& c : cases) {
        c.set(s);
        auto const t = s.handler().create(s.grid);
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->supports(QX::Ui::cell_flavour), c.cells) << c.what;
        EXPECT_EQ(t->supports(QX::Ui::wave_flavour), c.wave) << c.what;
        ASSERT_TRUE(t->supports(QX::Ui::matrix_flavour)) << c.what;
        EXPECT_EQ(QX::Ui::matrix_flavour.get(*t), std::vector<QX::WaveMatrix*>{s.matrix.get()});
        if (c.cells) {
            EXPECT_EQ(QX::Ui::cell_flavour.get(*t), std::vector<QX::Mapping*>{&s.matrix->cell(0, 0)});
        }
        // Asking for a flavour that the transfer does not offer throws; it does not return an
        // empty value.
        EXPECT_THROW((void)t->data(QX::Ui::region_flavour), std::invalid_argument) << c.what;
    }
    // While a boundary is held nothing leaves the grid.
    s.press(s.at(41, 20));
    ASSERT_TRUE(s.grid->lineEditing());
    EXPECT_FALSE(s.handler().create(s.grid));
    s.release(s.at(41, 20));
}

TEST(MatrixGridDrop, ADropBesideAndBelowTheGridIsRefused) {
    DropSetup s;
    qxtest::TempDir dir;
    std::string const file = transferfixture::soxWave(dir, "corner.wav");
    Image const before(s.bank());
    // A point outside on both axes picks out neither a row nor a column, so there is nothing to
    // fill.
    EXPECT_EQ(s.dropFiles({file}, s.at(Grid::Outside, Grid::Outside)), 0u);
    EXPECT_EQ(s.dropFiles({(dir / "notes.txt").string()}, s.at(20, 20)), 0u) << "only audio files";
    EXPECT_EQ(Image(s.bank()).difference(before), "");
}

TEST(MatrixGridDrop, MoreWavesThanARowHoldsFillTheLargestRow) {
    DropSetup s;
    std::vector<KRLib::Ref<QX::Wave>> many;
    // 130 waves are more than a row can take. They repeat the four of the bank in turn, so column
    // 127 must get number 127 % 4 = 3, Delta.
    for (int i = 0; i < 130; ++i) many.push_back(s.waves[std::size_t(i) % s.waves.size()]);
    KRUi::SimpleSelection<std::vector<KRLib::Ref<QX::Wave>>> const dragged(QX::Ui::wave_flavour, many);
    std::size_t const steps = s.steps();
    EXPECT_EQ(s.dropBesideFirstRow(dragged), KRUi::Transfer::Copy);
    EXPECT_EQ(s.matrix->columns(), QX::WaveMatrix::MaxColumns);
    EXPECT_EQ(s.waveAt(127, 0), s.waves[127 % s.waves.size()]->name);
    EXPECT_EQ(s.steps(), steps + 1);
}

// Cells of another instance that play one wave bring one copy of it, as
// regions and groups of another instance do; waves of this bank stay its own.
TEST(MatrixGridDrop, CellsFromAnotherInstanceThatShareAWaveBringOneCopyOfIt) {
    DropSetup s;
    MatrixRig there;
    // Cells (0, 0) and (2, 1) both hold wave number 0, since (2 + 1) % 3 is 0. The test rests on
    // this sharing, so it is asserted first.
    ASSERT_EQ(there.matrix->cell(0, 0).wave().get(), there.matrix->cell(2, 1).wave().get());
    QX::Ui::CellFlavour::Source const cells = QX::Ui::cells_of(there.matrix, {QX::Ui::Cell(0, 0), QX::Ui::Cell(2, 1)});
    KRUi::SimpleSelection<QX::Ui::CellFlavour::Source> const dragged(QX::Ui::cell_flavour, cells);
    std::size_t const waves = s.bank().waves.size();
    EXPECT_EQ(s.dropBesideFirstRow(dragged), KRUi::Transfer::Copy);
    // Two cells dropped beside the row land in columns 0 and 1. They must point to the same wave
    // object, and that object must be this bank's own copy, not the other instance's.
    QX::Wave const* const first = s.matrix->cell(0, 0).wave().get();
    EXPECT_EQ(s.matrix->cell(1, 0).wave().get(), first) << "the cells play two copies";
    EXPECT_NE(first, there.matrix->cell(0, 0).wave().get());
    // One wave more, not two: the bank's size would give away a second copy that no cell plays.
    EXPECT_EQ(s.bank().waves.size(), waves + 1);
}
