/*
 * Rearranges the slot editor's current matrix: whole rows and columns, the breakpoints between
 * them, or just the selected cells. Apart from spreading breakpoints, each command hands its work
 * to change_cells, which checks the matrix, copies the selection and holds the edit and the lock
 * around the call. One selected cell stands for its whole row or column, except when shifting.
 * Moves are built from pairwise swaps, so they lose no cell's content.
 */
#include "editor/commands/matrixcells.h"

#include "editor/core/editing.h"
#include "editor/core/replaceactions.h"
#include "sampler/quillo.h"

#include <cmath>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace QX::Ui {

using State = Editor::State;
using Cell = SlotEditor::Cell;

namespace {

// The order is the one indexed() yields; shiftMatrixCells builds its processing order on it.
std::vector<Cell> selected_cells(SlotEditor const& editor) {
    std::vector<Cell> cells;
    for (auto const& [position, mapping] : editor.cells.indexed()) cells.push_back(position);
    return cells;
}

void exchange(QX::WaveMatrix& m, int x0, int y0, int x1, int y1) {
    using std::swap;
    swap(m.cell(x0, y0), m.cell(x1, y1));
}

// Runs a change of the active matrix's cells as one edit under the
// plug-in's lock, when a matrix and at least one cell are selected. The
// shared empty matrix is never changed.
template <class F>
void change_cells(SlotEditor& editor, F work, bool sets = false) {
    if (sets && !editor.canModifySets()) return;
    QX::WaveMatrix& matrix = *editor.matrix();
    if (!matrix.active()) return;
    std::vector<Cell> const cells = selected_cells(editor);
    if (cells.empty()) return;
    Editing edit(editor, State::Matrix);
    std::lock_guard lock(editor.plugin().processLock);
    work(matrix, cells);
}

// Callers count on each row appearing once, in rising order: a row listed twice would be reversed
// twice and end unchanged.
MatrixOffsets rows_of(std::vector<Cell> const& cells) { return {cells.begin(), cells.end(), &Cell::y}; }
MatrixOffsets columns_of(std::vector<Cell> const& cells) { return {cells.begin(), cells.end(), &Cell::x}; }

// Breakpoint k of n at round(k * 127 / n), summed up step by step. The
// model keeps breakpoints rising, clamping each write between its
// neighbours: every breakpoint is first moved as high as it can go (from
// the last down), then set to its new value from the first up, so that no
// write is held back by a former neighbour.
void distribute(SlotEditor& editor, bool columns) {
    QX::WaveMatrix& matrix = *editor.matrix();
    if (!matrix.active()) return;
    int const n = columns ? matrix.columns() : matrix.rows();
    if (n < 2) return;
    Editing edit(editor, State::Matrix);
    // Row breakpoints are numbered on from the columns: with 4 columns, row 2 has index 6.
    std::size_t const base = columns ? 0 : std::size_t(matrix.columns());
    auto update = [&](int k, int v) {
        if (columns) {
            matrix.xupdate(std::size_t(k), v);
        } else {
            matrix.yupdate(base + std::size_t(k), v);
        }
    };
    // With n = 4 this pass writes the maximum, then one and two less, to breakpoints 3, 2 and 1;
    // the second pass sets 1, 2 and 3 to 32, 64 and 95.
    for (int k = n - 1; k >= 1; --k) update(k, QX::WaveMatrix::MaxThreshold - (n - 1 - k));
    double const step = 127.0 / n;
    double at = step;
    for (int k = 1; k < n; ++k, at += step) update(k, int(std::round(at)));
}

} // namespace

void deleteMatrixRows(SlotEditor& editor) {
    change_cells(
        editor,
        [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
            MatrixOffsets const rows = rows_of(cells);
            // Going from the last row back keeps the offsets still to come valid. The count is
            // checked before each erase, so one row remains: with all of 3 rows selected, 2 and 1
            // go and 0 stays.
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                if (m.rows() >= 2) m.yerase(std::size_t(m.columns()) + *it);
        },
        true);
}

void deleteMatrixColumns(SlotEditor& editor) {
    change_cells(
        editor,
        [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
            MatrixOffsets const columns = columns_of(cells);
            for (auto it = columns.rbegin(); it != columns.rend(); ++it)
                if (m.columns() >= 2) m.xerase(*it);
        },
        true);
}

void reverseMatrixRows(SlotEditor& editor) {
    change_cells(editor, [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
        for (int y : rows_of(cells))
            for (int a = 0, b = m.columns() - 1; a < b; ++a, --b) exchange(m, a, y, b, y);
    });
}

void reverseMatrixColumns(SlotEditor& editor) {
    change_cells(editor, [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
        for (int x : columns_of(cells))
            for (int a = 0, b = m.rows() - 1; a < b; ++a, --b) exchange(m, x, a, x, b);
    });
}

void swapMatrixRows(SlotEditor& editor) {
    change_cells(editor, [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
        MatrixOffsets const rows = rows_of(cells);
        std::vector<int> const r(rows.begin(), rows.end());
        // Two rows trade places, but rows 1, 3 and 4 holding A, B and C end as B, C and A.
        for (std::size_t i = 0; i + 1 < r.size(); ++i)
            for (int x = 0; x < m.columns(); ++x) exchange(m, x, r[i], x, r[i + 1]);
    });
}

void swapMatrixColumns(SlotEditor& editor) {
    change_cells(editor, [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
        MatrixOffsets const columns = columns_of(cells);
        std::vector<int> const c(columns.begin(), columns.end());
        for (std::size_t i = 0; i + 1 < c.size(); ++i)
            for (int y = 0; y < m.rows(); ++y) exchange(m, c[i], y, c[i + 1], y);
    });
}

void rotateMatrixRows(SlotEditor& editor) {
    change_cells(editor, [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
        // The first cell is carried to the end by neighbour swaps: A B C D becomes B C D A.
        for (int y : rows_of(cells))
            for (int x = 0; x + 1 < m.columns(); ++x) exchange(m, x, y, x + 1, y);
    });
}

void rotateMatrixColumns(SlotEditor& editor) {
    change_cells(editor, [](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
        for (int x : columns_of(cells))
            for (int y = 0; y + 1 < m.rows(); ++y) exchange(m, x, y, x, y + 1);
    });
}

void distributeMatrixRows(SlotEditor& editor) { distribute(editor, false); }
void distributeMatrixColumns(SlotEditor& editor) { distribute(editor, true); }

void shiftMatrixCells(SlotEditor& editor, Cell step) {
    std::vector<Cell> moved;
    change_cells(editor, [&](QX::WaveMatrix& m, std::vector<Cell> const& cells) {
        int const xs = m.columns(), ys = m.rows();
        // Coordinates are unsigned, so 255 stands for a step of -1.
        auto delta = [](std::uint8_t d) { return d == 1 ? 1 : d == 255 ? -1 : 0; };
        int const dx = delta(step.x), dy = delta(step.y);
        // -1 matches no coordinate, so an axis without movement has no edge.
        int const edgeX = dx == 1 ? xs - 1 : dx == -1 ? 0 : -1;
        int const edgeY = dy == 1 ? ys - 1 : dy == -1 ? 0 : -1;
        std::set<Cell> const before(cells.begin(), cells.end());
        std::vector<Cell> order = cells;
        // The cells nearest to the side they move towards go first.
        if (dx == 1 || dy == 1) std::reverse(order.begin(), order.end());
        for (Cell const& c : order) {
            int const x = c.x, y = c.y;
            // The second remainder wraps negative results: from column 0 of 4, a step of -1 gives
            // -1, then 3.
            int const nx = ((x + dx) % xs + xs) % xs, ny = ((y + dy) % ys + ys) % ys;
            Cell const target{std::uint8_t(nx), std::uint8_t(ny)};
            moved.push_back(target);
            bool const leaving = x == edgeX || y == edgeY;
            // With a whole row A B C D moving right, the three inner swaps already give D A B C;
            // swapping the last cell with the first as well would end in A D B C.
            if (before.contains(target) && leaving) continue;
            exchange(m, x, y, nx, ny);
        }
    });
    // Nothing moved when change_cells returned early, and the selection then stays as it was.
    if (moved.empty()) return;
    // The selection follows the moved cells, after the edit and the lock have ended.
    editor.cells.insert_at(moved.front(), true);
    for (std::size_t i = 1; i < moved.size(); ++i) editor.cells.insert_at(moved[i]);
}

} // namespace QX::Ui
