/*
 * Decides when a restored mapping must silence its wave, and turns positions and cells into the
 * handles that snapshots are taken of.
 */
#include "editor/regionsnapshots.h"

#include <algorithm>

namespace QX::Ui {

void check_buffer(Plugin& plugin, const Mapping& saved, const Mapping& live) {
    const KRLib::Ref<Wave>& wave = live.wave();
    if (!wave->active()) return;
    if (saved.buffer() == live.buffer()) return;
    plugin.killVoices(*wave);
}

Mapping& CellKind::live(const Handle& h) { return h.matrix->cells().at(h.cell); }

std::vector<KRLib::Ref<Region>> regions_at(const std::vector<KRLib::Ref<Region>>& list,
                                           const std::vector<std::size_t>& positions) {
    std::vector<KRLib::Ref<Region>> regions;
    regions.reserve(positions.size());
    // at() throws std::out_of_range for a stale position, so no caller gets a partial list.
    for (std::size_t i : positions) regions.push_back(list.at(i));
    return regions;
}

std::vector<CellHandle> cells_of(WaveMatrix& matrix, std::vector<Cell> cells) {
    // unique() drops only neighbouring duplicates, so the sort has to come first; a cell given
    // twice yields one handle.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::vector<CellHandle> handles;
    handles.reserve(cells.size());
    for (const Cell& c : cells) handles.push_back({&matrix, c});
    return handles;
}

} // namespace QX::Ui
