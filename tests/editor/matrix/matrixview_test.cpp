// The wave matrix grid as the user works it through the window driver:
// painting with a selection and the cells the instance sounds, choosing
// cells with the mouse and the arrow keys, boundaries dragged and split as
// one undo step each, auditions rendered through the instance, and zoom.
#include "tests/editor/matrix/gridfixture.h"

#include "editor/ui.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "sampler/voice.h"
#include "tests/editor/transfer/transferfixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace gridfixture;
using QX::Ui::Preview;


// Pairs the character AppKit puts in the event of an arrow key with the key's virtual key code,
// since `s.arrow` has to be given both.
struct Arrow {
    char16_t key;
    unsigned short code;
};
constexpr Arrow Left{0xF702, 123}, Right{0xF703, 124}, Down{0xF701, 125}, Up{0xF700, 126};

// The cells the instance's voices of the slot play in the grid's matrix.
std::set<Cell> engineCells(MatrixRig const& r) {
    // A set, so that several voices on one cell count once. Voices that play another matrix, or
    // none, are passed over by the comparison of the matrix pointers.
    std::set<Cell> out;
    auto const& q = *r.rig.q;
    for (std::size_t i = 0; i < q.highWater; ++i) {
        QX::Voice const& v = q.voices[i];
        // The voice packs its cell into one number, the column in the low byte and the row in the
        // byte above: 0x0102 gives Cell(2, 1).
        if (v.active() && v.matrix() == r.matrix.get())
            out.insert(Cell(std::uint8_t(v.cell() & 0xFF), std::uint8_t(v.cell() >> 8)));
    }
    return out;
}

} // namespace

TEST(MatrixGrid, PaintsTheSelectionAndTheCellsTheInstanceSounds) {
    GridSetup s;
    // With true `insert_at` starts the selection afresh, with false it adds to it, so two of the
    // six cells are selected here.
    s.slot.cells.insert_at(Cell(1, 0), true);
    s.slot.cells.insert_at(Cell(2, 1), false);
    // Each note is rendered before the next is sent. The one tick at the end is where the grid
    // picks up the cells that sound by then.
    auto play = [&](int notes, int from) {
        for (int k = 0; k < notes; ++k) {
            s.rig.send({enginefixture::on(from + k, 100)});
            s.rig.render(1);
        }
        s.tick();
    };
    // Both axes count notes: the first two play two cells.
    play(2, 40);
    std::set<Cell> const sounding = engineCells(s);
    ASSERT_EQ(sounding.size(), 2u);
    // Copying the grid's list into a set drops its order and would also hide a cell listed twice,
    // which is why its plain size is checked further down.
    EXPECT_EQ(std::set<Cell>(s.grid->sounding().begin(), s.grid->sounding().end()), sounding);
    TestImage const img = s.win.shot("matrixgrid-selection-sounding");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
            Cell const c{std::uint8_t(x), std::uint8_t(y)};
            bool const selected = s.slot.cells.set().selection().contains(c);
            bool const sounds = sounding.contains(c);
            Rect const r = s.cell(x, y);
            // Four states share three colours: sounding and selected gives CellOver, either one
            // alone CellActive, neither CellNormal. The picture alone therefore cannot tell a
            // selected cell from a sounding one.
            Rgba const mark = sounds ? (selected ? CellOver : CellActive) : (selected ? CellActive : CellNormal);
            EXPECT_TRUE(nearColor(markOf(img, r), mark, 6));
        }
    EXPECT_GT(countPixels(img, s.cell(0, 0), isInk), 10) << "the cell shows its wave's name";
    // Five more notes: seven voices over the six cells, each cell marked once.
    play(5, 50);
    EXPECT_EQ(engineCells(s).size(), 6u);
    // Taken from the grid's own list and not from a set: with seven voices on six cells it would
    // be 7 if the shared cell were listed twice.
    EXPECT_EQ(s.grid->sounding().size(), 6u);
    for (int k = 0; k < 2; ++k) s.rig.send({enginefixture::off(40 + k)});
    for (int k = 0; k < 5; ++k) s.rig.send({enginefixture::off(50 + k)});
    // The voices need time to fade after the notes end. The bound of 400 keeps a voice that never
    // ends from hanging the test; the check after the tick then fails instead.
    for (int b = 0; b < 400 && !engineCells(s).empty(); ++b) s.rig.render(1);
    s.tick();
    EXPECT_TRUE(s.grid->sounding().empty());
    TestImage const silent = s.win.shot("matrixgrid-silent");
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            bool const selected = s.slot.cells.set().selection().contains(Cell{std::uint8_t(x), std::uint8_t(y)});
            EXPECT_TRUE(nearColor(markOf(silent, s.cell(x, y)), selected ? CellActive : CellNormal, 6)) << x << "," << y;
        }
}

// Sixteen slots have a grid each, most of them hidden: a hidden grid leaves
// the idle ticks when the voices move, and reads them as it shows again.
TEST(MatrixGrid, AHiddenGridLeavesTheIdleTicksAndShowsTheVoicesAsItComesBack) {
    GridSetup s;
    EXPECT_TRUE(s.grid->idleEnabled());
    // The pane is hidden and not the grid itself, so the grid has to find out that something above
    // it is out of sight.
    s.pane->visible(false);
    s.tick();
    s.rig.send({enginefixture::on(40, 100)});
    s.rig.render(1);
    s.tick();
    EXPECT_FALSE(s.grid->idleEnabled()) << "hidden while a note started";
    EXPECT_TRUE(s.grid->sounding().empty()) << "nothing read while hidden";
    s.pane->visible(true);
    s.tick();
    EXPECT_TRUE(s.grid->idleEnabled());
    EXPECT_EQ(std::set<Cell>(s.grid->sounding().begin(), s.grid->sounding().end()), engineCells(s));
    // Without this the comparison above would also pass with both sets empty.
    EXPECT_EQ(engineCells(s).size(), 1u);
}

TEST(MatrixGrid, WithoutAMatrixTheAxesLabelsAndAHintShow) {
    GridSetup s;
    s.slot.matrices.clear();
    s.tick();
    EXPECT_STREQ(s.grid->hint(), Grid::NoMatrixChosenHint) << "the bank holds matrices, none chosen";
    {
        // Both changes are made under one hold of `processLock`, so that processing under the same
        // lock never meets one without the other.
        std::lock_guard lock(s.rig.q->processLock);
        s.player->wave(QX::Wave::none());
        s.bank().matrices.clear();
    }
    s.grid->invalid();
    s.tick();
    EXPECT_STREQ(s.grid->hint(), Grid::NoMatrixHint);
    TestImage const img = s.win.shot("matrixgrid-no-matrix");
    Rect const g = s.grid->gridRect();
    EXPECT_TRUE(isInk(img.at(int(g.left), int(g.center().y) + 10))) << "the left axis";
    EXPECT_TRUE(isInk(img.at(int(g.center().x) + 10, int(g.bottom)))) << "the bottom axis";
    // The wide tolerance makes the check stricter than elsewhere: the pixel has to be clearly
    // different from a cell's colour, not just 6 away from it.
    EXPECT_FALSE(nearColor(img.at(int(g.left) + 20, int(g.top) + 20), CellNormal, 40)) << "no cells";
    double const quarter = g.top + g.height() / 4;
    // The hint is looked for in a band 12 pixels high around a quarter of the grid's height. The
    // band keeps 4 pixels off both sides, so that the axis line is not counted as ink.
    EXPECT_GT(countPixels(img, Rect(g.left + 4, quarter - 6, g.right - 4, quarter + 6), isInk), 20)
        << "the empty grid says how to make a matrix";
    EXPECT_GT(countPixels(img, Rect(0, g.top, g.left - 1, g.top + 14), isInk), 5) << "127 at the top";
    EXPECT_GT(countPixels(img, Rect(g.right - 30, g.bottom + 1, g.right - 1, g.bottom + 14), isInk), 5)
        << "127 at the right";
    std::size_t const steps = s.steps();
    s.click(s.at(20, 20));
    EXPECT_EQ(s.steps(), steps) << "presses do nothing";
}

TEST(MatrixGrid, ClicksChooseCells) {
    GridSetup s;
    // The cases run in order on one grid, each from the selection and anchor the one before left.
    // The points are note values on the two axes: columns start at 0, 40 and 80, rows at 0 and 64,
    // so (20, 100) lies in Cell(0, 1). Shift then spans from that anchor to Cell(2, 0), which
    // takes in all six cells.
    struct Case {
        char const* what;
        int x, y;
        NSUInteger mods;
        std::vector<Cell> selected;
        Cell anchor;
    } const cases[] = {
        {"a click chooses one cell", 20, 100, 0, {Cell(0, 1)}, Cell(0, 1)},
        {"Shift spans a block", 100, 10, Shift, {Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(0, 1), Cell(1, 1), Cell(2, 1)}, Cell(2, 0)},
        {"Command takes one out, the anchor stays", 50, 10, Command, {Cell(0, 0), Cell(2, 0), Cell(0, 1), Cell(1, 1), Cell(2, 1)}, Cell(2, 0)},
        {"Command puts it back", 50, 10, Command, {Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(0, 1), Cell(1, 1), Cell(2, 1)}, Cell(1, 0)},
        {"a plain click on a selected cell keeps it alone", 100, 100, 0, {Cell(2, 1)}, Cell(2, 1)},
    };
    std::size_t const steps = s.steps();
    for (auto const& c : cases) {
        s.click(s.at(c.x, c.y), c.mods);
        // The selection is listed row by row from the bottom, and the expected lists depend on
        // that order.
        EXPECT_EQ(s.selected(), c.selected) << c.what;
        EXPECT_EQ(s.slot.cells.anchor(), c.anchor) << c.what;
    }
    EXPECT_EQ(s.steps(), steps) << "choosing cells changes nothing to undo";
    // Until the release a press on a selected cell keeps the others, so
    // that they can be dragged together.
    s.slot.cells.insert_at(Cell(0, 0), false);
    s.press(s.at(100, 100));
    EXPECT_EQ(s.selected().size(), 2u);
    // The press moves the anchor at once; the selection shrinks to that cell at the release.
    EXPECT_EQ(s.slot.cells.anchor(), Cell(2, 1));
    s.release(s.at(100, 100));
    EXPECT_EQ(s.selected(), std::vector<Cell>{Cell(2, 1)});
}

TEST(MatrixGrid, ArrowKeysWalkTheCellsAndWrapAtTheEdges) {
    GridSetup s;
    // The click gives the grid the keyboard focus the arrow keys need. The cell it chooses does
    // not matter, as each case sets its own.
    s.click(s.at(20, 20));
    struct Case {
        char const* what;
        Cell from;
        Arrow key;
        NSUInteger mods;
        std::vector<Cell> selected;
    } const cases[] = {
        {"right", Cell(0, 0), Right, 0, {Cell(1, 0)}},
        {"up", Cell(1, 0), Up, 0, {Cell(1, 1)}},
        {"left from the first column to the last", Cell(0, 1), Left, 0, {Cell(2, 1)}},
        {"right from the last column to the first", Cell(2, 1), Right, 0, {Cell(0, 1)}},
        {"down from the bottom row to the top", Cell(1, 0), Down, 0, {Cell(1, 1)}},
        {"up from the top row to the bottom", Cell(1, 1), Up, 0, {Cell(1, 0)}},
        {"Shift extends", Cell(0, 0), Right, Shift, {Cell(0, 0), Cell(1, 0)}},
        {"Command adds one", Cell(0, 0), Up, Command, {Cell(0, 0), Cell(0, 1)}},
    };
    for (auto const& c : cases) {
        // True replaces what the case before left selected, so the cases do not depend on their
        // order.
        s.slot.cells.insert_at(c.from, true);
        s.arrow(c.key.key, c.key.code, c.mods);
        EXPECT_EQ(s.selected(), c.selected) << c.what;
    }
    // A single cell has nowhere to go.
    auto single = KRLib::make_ref<QX::WaveMatrix>();
    single->name = "Single";
    {
        std::lock_guard lock(s.rig.q->processLock);
        s.bank().add(single);
    }
    // The slot's matrix selection is set up again over the bank's matrices, because `single` was
    // not among them when it was last built.
    s.slot.matrices.reset(s.bank().matrices);
    s.slot.matrices.insert(single, true);
    s.tick();
    for (Arrow a : {Left, Right, Up, Down}) {
        s.arrow(a.key, a.code);
        EXPECT_EQ(s.selected(), std::vector<Cell>{Cell(0, 0)});
    }
    EXPECT_FALSE(s.grid->hitAt(s.grid->gridRect().center()).hasXLine) << "a single column has no boundary";
}

TEST(MatrixGrid, OptionArrowShiftsTheSelectedCellsAsOneUndoStep) {
    GridSetup s;
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    s.click(s.at(20, 20));
    s.arrow(Right.key, Right.code, Option);
    // The two cells trade places: Alpha goes one column to the right and Beta takes the column it
    // left.
    EXPECT_EQ(s.waveAt(1, 0), "Alpha");
    EXPECT_EQ(s.waveAt(0, 0), "Beta");
    EXPECT_EQ(s.selected(), std::vector<Cell>{Cell(1, 0)}) << "the selection moves with the cell";
    // An assertion that ends the test, since with another number of steps the undo below would
    // take back something else.
    ASSERT_EQ(s.steps(), steps + 1);
    s.queue().undo();
    // `difference` gives an empty text when the bank equals the image taken before.
    EXPECT_EQ(Image(s.bank()).difference(before), "");
}

TEST(MatrixGrid, BoundariesAreGrabbedFromTheColumnOrRowTheyStart) {
    GridSetup s;
    // Boundaries lie at 40 and 80 on the horizontal axis and at 64 on the vertical. A column or
    // row can be grabbed by its own start, up to 2 above it: 41 and 82 reach 40 and 80, 43 reaches
    // nothing, and 39 belongs to the first column, whose start at 0 stays put.
    struct Case {
        char const* what;
        int x, y;
        bool xline, yline;
        std::uint8_t xindex, yindex;
    } const cases[] = {
        {"inside the second column, 1 above its boundary", 41, 20, true, false, 1, 0},
        {"2 above the third column's", 82, 20, true, false, 2, 0},
        {"3 above is too far", 43, 20, false, false, 0, 0},
        {"the first column cannot reach the second's boundary", 39, 20, false, false, 0, 0},
        {"the row boundary from the upper row", 30, 65, false, true, 0, 1},
        {"both boundaries at the crossing", 41, 66, true, true, 1, 1},
        {"the first boundary never", 0, 0, false, false, 0, 0},
    };
    for (auto const& c : cases) {
        // `click` is asked with note values and no mouse event, so the reach is tested apart from
        // window pixels.
        auto const hit = s.grid->click(std::uint8_t(c.x), std::uint8_t(c.y));
        EXPECT_EQ(bool(hit.hasXLine), c.xline) << c.what;
        EXPECT_EQ(bool(hit.hasYLine), c.yline) << c.what;
        // The index is compared just where a line is expected; the zeros in the other cases are
        // fillers.
        if (c.xline) {
            EXPECT_EQ(hit.xline, c.xindex) << c.what;
        }
        if (c.yline) {
            EXPECT_EQ(hit.yline, c.yindex) << c.what;
        }
    }
    auto const outside = s.grid->hitAt(s.grid->gridRect().bottomLeft() + Point(-2, 2));
    EXPECT_EQ(outside.x, Grid::Outside);
    EXPECT_EQ(outside.y, Grid::Outside);
    // Although the point lies to the left of the grid, its column is 3, the number of columns,
    // which cannot be mistaken for one of the columns 0 to 2.
    EXPECT_EQ(outside.column, 3) << "beside the grid lies past the last column";
}

TEST(MatrixGrid, DraggingABoundaryIsOneUndoStepThatStopsNoVoice) {
    struct Case {
        char const* what;
        Point from, to;
        std::vector<std::int8_t> thresholds;
    };
    // `probe` turns note values into window points and is not edited. The points hold for the
    // fresh setup of each case too, as it has the same default size.
    GridSetup probe;
    // The expected lists hold the three column starts, then the two row starts. Dragged up, a
    // boundary stops at the value of the next, 80; dragged down, it stops one above the previous,
    // at 41 over 40 or at 1 over 0.
    Case const cases[] = {
        {"a column boundary", probe.at(41, 20), probe.at(60, 20), {0, 60, 80, 0, 64}},
        {"it stops below the next", probe.at(41, 20), probe.at(120, 20), {0, 80, 80, 0, 64}},
        {"and above the previous", probe.at(81, 20), probe.at(10, 20), {0, 40, 41, 0, 64}},
        {"a row boundary", probe.at(30, 65), probe.at(30, 100), {0, 40, 80, 0, 100}},
        {"beside the grid as low as it goes", probe.at(41, 20), probe.at(Grid::Outside, 20), {0, 1, 80, 0, 64}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        GridSetup s;
        // The note is held through the whole drag. Its voices are counted before and again after
        // one more render, so a voice that the edit stopped would be missing.
        s.rig.send({enginefixture::on(60, 100)});
        s.rig.render(1);
        int const voices = s.rig.sounding();
        Image const before(s.bank());
        std::size_t const steps = s.steps();
        s.press(c.from);
        EXPECT_TRUE(s.grid->lineEditing());
        // A stop halfway gives the drag two changes, so that the single undo step below proves
        // they were merged.
        s.drag(Point((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2));
        s.drag(c.to);
        // Just the first case ends at this x, so the picture is taken once.
        if (c.to.x == probe.at(60, 20).x) s.win.shot("matrixgrid-boundary-dragged");
        s.release(c.to);
        EXPECT_EQ(s.matrix->thresholds(), c.thresholds);
        EXPECT_FALSE(s.grid->lineEditing());
        ASSERT_EQ(s.steps(), steps + 1);
        s.rig.render(1);
        EXPECT_EQ(s.rig.sounding(), voices);
        s.queue().undo();
        EXPECT_EQ(Image(s.bank()).difference(before), "");
    }
}

TEST(MatrixGrid, OptionPressSplitsAndDragsTheNewBoundaries) {
    // Option at (20, 30) puts a new start at each value: columns at 0, 20, 40, 80 and rows at 0,
    // 30, 64, hence 4 and 3. A value that is a boundary already adds none, so (40, 64) leaves 3
    // and 2.
    struct Case {
        char const* what;
        int x, y;
        int columns, rows;
    } const cases[] = {
        {"a column and a row", 20, 30, 4, 3},
        {"on an existing column boundary only the row", 40, 30, 3, 3},
        {"on both boundaries nothing", 40, 64, 3, 2},
        {"beside the grid there is no column to split", Grid::Outside, 30, 3, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        GridSetup s;
        Image const before(s.bank());
        std::size_t const steps = s.steps();
        s.press(s.at(c.x, c.y), Option);
        EXPECT_EQ(s.matrix->columns(), c.columns);
        EXPECT_EQ(s.matrix->rows(), c.rows);
        if (c.columns == 4) {
            for (int y = 0; y < 3; ++y) EXPECT_EQ(s.waveAt(1, y), s.waveAt(0, y)) << "the new column copies its left";
            for (int x = 0; x < 4; ++x) EXPECT_EQ(s.waveAt(x, 1), s.waveAt(x, 0)) << "the new row copies the one below";
        }
        // `Outside` marks a place beside the grid and is no note value, so it is not moved by 5.
        int const toX = c.x == Grid::Outside ? c.x : c.x + 5;
        s.drag(s.at(toX, c.y + 5), Option);
        s.release(s.at(toX, c.y + 5), Option);
        if (c.columns == 4) {
            EXPECT_EQ(s.matrix->xthreshold(1), c.x + 5) << "the drag moved the new boundary";
            EXPECT_EQ(s.matrix->ythreshold(1), c.y + 5);
            s.win.shot("matrixgrid-split");
        }
        if (c.columns == 3 && c.rows == 2) {
            // With nothing to split, the press takes hold of the boundaries that are there: 40
            // goes to 45 and 64 to 69.
            EXPECT_EQ(s.matrix->xthreshold(1), c.x + 5) << "the existing boundaries are dragged";
            EXPECT_EQ(s.matrix->ythreshold(1), c.y + 5);
        }
        // Splitting and the drag that follows in the same press count as one step.
        ASSERT_EQ(s.steps(), steps + 1);
        s.queue().undo();
        EXPECT_EQ(Image(s.bank()).difference(before), "");
    }
}

TEST(MatrixGrid, AFullMatrixIsNotSplitFurther) {
    GridSetup s;
    {
        std::lock_guard lock(s.rig.q->processLock);
        s.matrix->xensure(QX::WaveMatrix::MaxColumns);
    }
    s.tick();
    // Counted after the columns were added straight to the matrix, so the one step expected below
    // is the split's.
    std::size_t const steps = s.steps();
    s.press(s.at(30, 30), Option);
    s.release(s.at(30, 30), Option);
    EXPECT_EQ(s.matrix->columns(), QX::WaveMatrix::MaxColumns);
    EXPECT_EQ(s.matrix->rows(), 3) << "the row still splits";
    EXPECT_EQ(s.steps(), steps + 1);
}

TEST(MatrixGrid, APressAuditionsTheCellsWaveThroughTheInstance) {
    GridSetup s;
    s.press(s.at(60, 20));
    ASSERT_EQ(s.grid->previewCell(), Cell(1, 0));
    // Samples rendered so far end here; the peak is measured from this index on, so that earlier
    // sound does not count.
    std::size_t const from = s.rig.left.size();
    s.rig.render(8);
    EXPECT_GT(enginefixture::peak(s.rig.left, from), 0.05f) << "the cell's wave sounds";
    EXPECT_EQ(s.slot.preview_wave().get(), s.matrix->cell(1, 0).wave().get());
    s.win.shot("matrixgrid-audition");
    s.release(s.at(60, 20));
    s.tick();
    EXPECT_FALSE(s.grid->previewCell());
    // The first four renders let the released sound fade, and just the four after them have to be
    // silent. The limit is a very small level and not exact zero.
    s.rig.render(4);
    std::size_t const after = s.rig.left.size();
    s.rig.render(4);
    EXPECT_LT(enginefixture::peak(s.rig.left, after), 1e-4f) << "the release stops it";
    // An empty cell plays nothing.
    s.matrix->cell(2, 1).wave(QX::Wave::none());
    s.press(s.at(100, 100));
    EXPECT_FALSE(s.grid->previewCell());
    s.release(s.at(100, 100));
}

TEST(MatrixGrid, APressBesideTheGridChangesOnlyTheFocusAndThePreviewTarget) {
    GridSetup s(Point(420, 300), true);
    Preview& p = s.rig.editor().preview();
    p.preload(true);
    p.reset(Preview::Target::Cells);
    s.slot.activate();
    s.click(s.at(20, 20));
    s.tick();
    // The rest of the test is about losing the target and the focus, which proves nothing unless
    // both are held first, so these two end the test if they fail.
    ASSERT_EQ(p.target(), Preview::Target::Cells);
    ASSERT_TRUE(s.grid->hasFocus());
    TestImage const outlined = s.win.shot("matrixgrid-preview-target");
    auto lime = [](Rgba p) { return p.g > 200 && p.r < 90 && p.b < 90; };
    EXPECT_GT(countPixels(outlined, s.cell(0, 0), lime), 20) << "the current cell is outlined";
    EXPECT_EQ(countPixels(outlined, s.cell(1, 0), lime), 0);
    Image const before(s.bank());
    std::vector<Cell> const chosen = s.selected();
    s.click(s.at(Grid::Outside, Grid::Outside));
    EXPECT_EQ(p.target(), Preview::Target::None);
    EXPECT_EQ(s.selected(), chosen);
    EXPECT_FALSE(s.grid->hasFocus());
    EXPECT_EQ(Image(s.bank()).difference(before), "");
    auto lime2 = [](Rgba q) { return q.g > 200 && q.r < 90 && q.b < 90; };
    EXPECT_EQ(countPixels(s.win.shot("matrixgrid-preview-ended"), s.cell(0, 0), lime2), 0) << "no outline after";
    p.preload(false);
}

TEST(MatrixGrid, ADoubleClickLoadsAFileIntoTheSelectedCellsEvenOnABoundary) {
    GridSetup s;
    qxtest::TempDir dir;
    std::string const file = transferfixture::soxWave(dir, "Delta.wav");
    s.rig.editor().settings().useLoadStoreProgress = false;
    s.rig.editor().settings().loadExistingWaves.value(0);
    // A double click begins with a plain click, which also selects the cell to load into. The
    // image and the step count are taken after it, so that they measure the second press alone. At
    // 41 that press is within reach of the boundary at 40.
    s.click(s.at(41, 20));
    Image const before(s.bank());
    std::size_t const steps = s.steps();
    // Scripted before the press, because the panel asks for its answer while the press is handled.
    // An empty queue afterwards shows that the answer was used.
    qxpanels::script(qxpanels::FileAnswer{{file}, true, {}});
    s.press(s.at(41, 20), 0, 2);
    s.release(s.at(41, 20), 0, 2);
    s.tick();
    EXPECT_EQ(qxpanels::pending(), 0u) << "the file chooser was shown";
    EXPECT_FALSE(s.grid->lineEditing()) << "no boundary is dragged";
    EXPECT_EQ(s.matrix->xthreshold(1), 40);
    EXPECT_EQ(s.waveAt(1, 0), "Delta.wav");
    ASSERT_EQ(s.steps(), steps + 1);
    s.queue().undo();
    EXPECT_EQ(Image(s.bank()).difference(before), "");
    // The script outlives this test, and an answer left in it could reach a panel of the next.
    qxpanels::clearScript();
}

TEST(MatrixGrid, HoveringABoundaryHighlightsIt) {
    GridSetup s;
    Rect const g = s.grid->gridRect();
    // The pixel compared lies on the boundary line itself, at 40, while the mouse goes to 41,
    // which is beside the line but within its reach.
    double const x = s.grid->localToFrame(Point(s.grid->xAt(40), 0) + s.grid->area().topLeft()).x;
    Point const probe(x, s.at(20, 20).y);
    Rgba const plain = s.win.shot("matrixgrid-no-hover").at(int(x), int(probe.y));
    s.win.move(s.at(41, 20));
    s.win.run();
    ASSERT_TRUE(s.grid->hovered());
    EXPECT_TRUE(s.grid->hovered()->hasXLine);
    TestImage const over = s.win.shot("matrixgrid-hover-boundary");
    EXPECT_FALSE(nearColor(over.at(int(x), int(probe.y)), plain, 10)) << "the hovered boundary is drawn anew";
    s.win.move(s.at(20, 20));
    s.win.run();
    EXPECT_FALSE(s.grid->hovered()->hasXLine);
    (void)g;
}

TEST(MatrixGrid, ZoomingInStepsUntilTheGridOutgrowsThePane) {
    GridSetup s(Point(900, 700));
    auto zoom = [&](bool in, bool horizontal) {
        KRUi::Button* b = in ? s.pane->zoomIn(horizontal) : s.pane->zoomOut(horizontal);
        ASSERT_NE(b, nullptr);
        s.win.click(b->localToFrame(b->area().center()));
        s.tick();
    };
    auto levels = [&] {
        // One number holds the levels of both directions, taken apart by `levelX` and `levelY`.
        std::int64_t const z = s.grid->zoom();
        return std::pair(Grid::levelX(z), Grid::levelY(z));
    };
    // Levels that still fit are skipped: three make 768 pixels, less than 900, and four make 1024.
    zoom(true, true);
    EXPECT_EQ(levels().first, 4) << "at 256 pixels a level, the fourth outgrows 900";
    EXPECT_EQ(levels().second, 0);
    zoom(true, true);
    EXPECT_EQ(levels().first, 5);
    zoom(true, true);
    EXPECT_EQ(levels().first, 5) << "five is the last level";
    zoom(true, false);
    // The height is 700, so here three levels of 256, which make 768, are enough to outgrow it.
    EXPECT_EQ(levels().second, 3);
    // Level five makes 1280 pixels.
    EXPECT_GT(s.grid->area().width(), 1200) << "the grid grows with its level";
    zoom(false, true);
    EXPECT_EQ(levels().first, 4) << "out one level while the grid does not fit";
    s.win.shot("matrixgrid-zoomed");
    zoom(false, true);
    // One level out from 4 would be 3, whose 768 pixels fit into 900, so the zoom drops to 0 at
    // once.
    EXPECT_EQ(levels().first, 0) << "once it fits, straight back to the first level";
}
