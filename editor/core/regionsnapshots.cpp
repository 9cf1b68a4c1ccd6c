/*
 * Picks the regions, matrix or cells that a snapshot copies, and after a restore compares each
 * saved mapping with the live one. The pairs of CopyItems hold the live object, or a handle to it,
 * beside its saved copy, and check() walks them through check_buffer.
 */
#include "editor/core/regionsnapshots.h"

#include <algorithm>

namespace QX::Ui {

void check_buffer(Plugin& plugin, const Mapping& saved, const Mapping& live) {
    const KRLib::Ref<Wave>& wave = live.wave();
    if (!wave->active()) return;
    // With the buffer unchanged, sounding voices play on through an undo.
    if (saved.buffer() == live.buffer()) return;
    plugin.killVoices(*wave);
}

namespace {

Mapping& cell_at(WaveMatrix& matrix, const Cell& cell) { return matrix.cells().at(cell); }

} // namespace

RegionSnapshot::RegionSnapshot(Editor& editor, const std::vector<KRLib::Ref<Region>>& regions)
    : CopyItems(editor, Editor::State::Region, regions) {}

void RegionSnapshot::check(bool) {
    for (const Pair& p : pairs_) check_buffer(plugin_, p.second, *p.first);
}

// The single reference is passed as a range of one: &matrix begins it and &matrix + 1 ends it.
MatrixSnapshot::MatrixSnapshot(Editor& editor, const KRLib::Ref<WaveMatrix>& matrix)
    : CopyItems(editor, Editor::State::Matrix, &matrix, &matrix + 1) {}

CellSnapshot::CellSnapshot(Editor& editor, const KRLib::Ref<WaveMatrix>& matrix, std::vector<Cell> cells)
    : CopyItems(editor, Editor::State::MatrixCell, cells_of(matrix, std::move(cells))) {}

void CellSnapshot::touched(const CellHandle& handle) { handle.get().touch(); }

void CellSnapshot::check(bool) {
    for (const Pair& p : pairs_) check_buffer(plugin_, p.second, p.first.get());
}

std::vector<KRLib::Ref<Region>> regions_at(const std::vector<KRLib::Ref<Region>>& list,
                                           const std::vector<std::size_t>& positions) {
    std::vector<KRLib::Ref<Region>> regions;
    regions.reserve(positions.size());
    for (std::size_t i : positions) regions.push_back(list.at(i));
    return regions;
}

std::vector<CellHandle> cells_of(const KRLib::Ref<WaveMatrix>& matrix, std::vector<Cell> cells) {
    // unique drops only neighbours, so the sort comes first: (2,0), (1,0), (2,0) becomes (1,0),
    // (2,0), and a cell is saved once.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::vector<CellHandle> handles;
    handles.reserve(cells.size());
    for (const Cell& c : cells) handles.push_back(CellHandle{matrix, c, &cell_at});
    return handles;
}

} // namespace QX::Ui
