// Grid rearranging on matrices shaped by each case: cells carry a tag
// (10 * row + column) so that every move can be read back.
#include "editor/commands/matrixcells.h"
#include "tests/editor/commands/commandsfixture.h"

using namespace commandsfixture;
using namespace QX::Ui;

namespace {

using Tags = std::vector<std::vector<int>>;

struct Grids : Commands {
    KRLib::Ref<QX::WaveMatrix> m = KRLib::make_ref<QX::WaveMatrix>();
    // Each call adds a fresh matrix and makes it the selected one, so a test can loop over many
    // shapes without seeing the edits of an earlier case.
    void shape(int columns, int rows, std::vector<Cell> selected) {
        m = KRLib::make_ref<QX::WaveMatrix>();
        matrix(*m, columns, rows);
        bank().add(m);
        // Reset only after m was added, so that the list given to the selection already contains
        // it.
        se->matrices.reset(bank().matrices);
        se->matrices.insert(m, true);
        se->cells.clear();
        for (Cell c : selected) se->cells.insert_at(c);
    }
    std::vector<Cell> selected() const { return positions(se->cells); }
};

TEST_F(Grids, ShiftingMovesTheSelectedCellsOneStepAndKeepsThemSelected) {
    // One row A..E (0..4).
    struct Case {
        std::vector<Cell> cells;
        // A step of 255 means one cell back: in the second case columns 1 and 2 end at 0 and 1.
        Cell step;
        std::vector<int> row;
        std::vector<Cell> after;
    };
    // Unselected cells fill the places left behind. In the first case tags 1 and 2 move right and
    // 3 drops into column 1. In the last, 4 wraps to column 0, 3 takes column 4, and the displaced
    // 0 lands in column 3.
    std::vector<Case> const cases = {
        {{{1, 0}, {2, 0}}, {1, 0}, {0, 3, 1, 2, 4}, {{2, 0}, {3, 0}}},
        {{{1, 0}, {2, 0}}, {255, 0}, {1, 2, 0, 3, 4}, {{0, 0}, {1, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {1, 0}, {4, 0, 1, 2, 3}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {255, 0}, {1, 2, 3, 4, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {{{3, 0}, {4, 0}}, {1, 0}, {4, 1, 2, 0, 3}, {{0, 0}, {4, 0}}},
    };
    for (Case const& c : cases) {
        shape(5, 1, c.cells);
        shiftMatrixCells(*se, c.step);
        EXPECT_EQ(tags(*m), (Tags{c.row}));
        EXPECT_EQ(selected(), c.after);
    }
}

TEST_F(Grids, ShiftingDownAColumnWrapsToTheTop) {
    shape(1, 3, {{0, 2}});
    shiftMatrixCells(*se, Cell{0, 1});
    EXPECT_EQ(tags(*m), (Tags{{20}, {10}, {0}}));
    EXPECT_EQ(selected(), (std::vector<Cell>{{0, 0}}));
}

TEST_F(Grids, SwappingRotatesTheSelectedRowsThroughEachOther) {
    // Only the rows of the selected cells matter, here 1, 2 and 4. Each takes the content of the
    // next selected row and the last takes that of the first: row 1 gets 20, row 2 gets 40, row 4
    // gets 10.
    shape(2, 5, {{0, 1}, {1, 2}, {0, 4}});
    swapMatrixRows(*se);
    EXPECT_EQ(tags(*m), (Tags{{0, 1}, {20, 21}, {40, 41}, {30, 31}, {10, 11}}));
}

TEST_F(Grids, RowsAndColumnsThatCannotChangeStayAsTheyAre) {
    struct Case {
        char const* what;
        int columns, rows;
        void (*command)(SlotEditor&);
    };
    std::vector<Case> const cases = {
        {"deleting the only column", 1, 3, &deleteMatrixColumns},
        {"deleting the only row", 3, 1, &deleteMatrixRows},
        {"rotating a single column's row", 1, 3, &rotateMatrixRows},
        {"reversing a single cell", 1, 1, &reverseMatrixRows},
        {"spreading one column", 1, 3, &distributeMatrixColumns},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        shape(c.columns, c.rows, {{0, 0}});
        Tags const before = tags(*m);
        // The rig is shared by all cases, so the count is compared with the one just before the
        // command.
        std::size_t const steps = rig.editor().queue().size();
        c.command(*se);
        EXPECT_EQ(tags(*m), before);
        EXPECT_EQ(rig.editor().queue().size(), steps);
    }
}

TEST_F(Grids, DeletingEveryRowKeepsTheFirst) {
    // The three cells cover all three rows, yet a matrix keeps at least one.
    shape(2, 3, {{0, 0}, {0, 1}, {1, 2}});
    deleteMatrixRows(*se);
    EXPECT_EQ(tags(*m), (Tags{{0, 1}}));
    EXPECT_EQ(m->ythreshold(0), 0);
}

TEST_F(Grids, SpreadingBreakpointsDividesTheAxisEvenly) {
    struct Case {
        int columns;
        std::vector<int> breakpoints;
    };
    // The expected values are 127 * k / columns, rounded: for four columns 31.75, 63.5 and 95.25
    // give 32, 64 and 95.
    for (Case const& c : std::vector<Case>{{2, {0, 64}}, {3, {0, 42, 85}}, {4, {0, 32, 64, 95}}}) {
        // No cell is selected, as spreading works on the whole axis.
        shape(c.columns, 1, {});
        // Start from breakpoints crowded at the top, so no write can be
        // held back by a former neighbour.
        for (int k = c.columns - 1; k >= 1; --k) m->xupdate(std::size_t(k), 127 - (c.columns - 1 - k));
        distributeMatrixColumns(*se);
        EXPECT_EQ(breakpoints(*m, true), c.breakpoints);
    }
}

TEST_F(Grids, NothingChangesTheSharedEmptyMatrix) {
    se->matrices.clear();
    // A cell is selected all the same, so an empty cell selection cannot be the reason why nothing
    // changes.
    se->cells.insert_at(Cell{0, 0}, true);
    // A copy by value, since a reference would change along with the shared matrix and the
    // comparison would prove nothing.
    QX::WaveMatrix const before = *QX::WaveMatrix::none();
    for (auto command : {&deleteMatrixRows, &deleteMatrixColumns, &reverseMatrixRows, &swapMatrixColumns,
                         &rotateMatrixRows, &distributeMatrixRows})
        command(*se);
    shiftMatrixCells(*se, Cell{1, 0});
    EXPECT_TRUE(before == *QX::WaveMatrix::none());
    EXPECT_EQ(rig.editor().queue().size(), 0u);
}

} // namespace
