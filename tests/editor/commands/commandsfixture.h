/*
 * Gives each test an editor, a bank with one extra matrix and an open slot editor, so that a test
 * only states a selection and compares plain vectors. The selection helpers empty one of the slot
 * editor's selections and refill it by position. The readers turn matrix cells, thresholds, group
 * names and selections back into vectors. All of them work on the same bank and slot editor, so a
 * test selects first, runs its command and then reads.
 */
#pragma once
// An editor over the two-program bank of the editor rig, with a 3 x 3 wave
// matrix "Grid" whose cells carry their position in their transposition
// (10 * row + column), and the slot editor of the first slot.
#include "editor/core/sloteditor.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/snapshotfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace commandsfixture {

using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using State = Editor::State;
using Cell = SlotEditor::Cell;

struct Commands : ::testing::Test {
    editorfixture::EditorRig rig;
    KRLib::Ref<QX::WaveMatrix> grid = KRLib::make_ref<QX::WaveMatrix>();
    std::unique_ptr<SlotEditor> se;

    Commands() {
        grid->name = "Grid";
        matrix(*grid, 3, 3);
        rig.bank().add(grid);
        se = std::make_unique<SlotEditor>(rig.editor(), rig.sines.slot);
    }
    // Members are destroyed in reverse order of declaration, so se would go before rig anyway; the
    // reset spells out that the slot editor ends while the rig's editor still exists.
    ~Commands() override { se.reset(); }

    // The tag is kept in an int8, so 10 * y + x must not pass 127, which rules out a row index of
    // 13. Tags are distinct only up to ten columns: column 10 of row 0 would equal column 0 of row
    // 1.
    static void matrix(QX::WaveMatrix& m, int columns, int rows) {
        m.xensure(columns);
        m.yensure(rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) m.cell(x, y).shift = std::int8_t(10 * y + x);
    }
    // The cells' tags, row by row.
    static std::vector<std::vector<int>> tags(QX::WaveMatrix const& m) {
        std::vector<std::vector<int>> out(std::size_t(m.rows()));
        for (int y = 0; y < m.rows(); ++y)
            for (int x = 0; x < m.columns(); ++x) out[std::size_t(y)].push_back(m.cell(x, y).shift);
        return out;
    }
    static std::vector<int> breakpoints(QX::WaveMatrix const& m, bool columns) {
        std::vector<int> out;
        for (int i = 0; i < (columns ? m.columns() : m.rows()); ++i)
            out.push_back(columns ? m.xthreshold(i) : m.ythreshold(i));
        return out;
    }

    QX::Bank& bank() const { return rig.bank(); }
    QX::Program& program() const { return se->program(); }
    QX::Group& group(std::size_t i) const { return *program().groups.at(i); }
    QX::Region& region(std::size_t g, std::size_t i) const { return *group(g).regions.at(i); }

    void groups(std::initializer_list<std::size_t> positions) const {
        se->groups.clear();
        for (std::size_t p : positions) se->groups.insert_at(p);
    }
    void regions(std::initializer_list<std::size_t> positions) const {
        se->regions.clear();
        for (std::size_t p : positions) se->regions.insert_at(p);
    }
    void cells(std::initializer_list<Cell> positions) const {
        se->matrices.insert(grid, true);
        se->cells.clear();
        for (Cell p : positions) se->cells.insert_at(p);
    }
    std::vector<std::string> groupNames() const {
        std::vector<std::string> out;
        for (auto const& g : program().groups) out.push_back(g->name);
        return out;
    }
    // For a cell selection this plain overload wins over the template below, so positions stay
    // Cells instead of being converted to size_t.
    static std::vector<Cell> positions(SlotEditor::CellSelection const& selection) {
        std::vector<Cell> out;
        for (auto const& [p, item] : selection.indexed()) out.push_back(p);
        return out;
    }
    template <class S>
    static std::vector<std::size_t> positions(S const& selection) {
        std::vector<std::size_t> out;
        for (auto const& [p, item] : selection.indexed()) out.push_back(std::size_t(p));
        return out;
    }
};

} // namespace commandsfixture
