#pragma once
// Undo snapshots of regions, of a whole wave matrix and of single cells of
// a matrix. Restoring a region or a cell whose mapping now holds another
// sample buffer stops the voices of the wave it plays, since they read the
// buffer they started with. Main thread only.
#include <cstdint>
#include <vector>

#include "editor/core/undoactions.h"
#include "foundation/containers.h"
#include "sampler/model.h"

namespace QX::Ui {

using Cell = KRLib::point<std::uint8_t>;

// Stops the voices of the live mapping's wave when its buffer is not the
// saved one's. Mappings of a wave matrix stop nothing here.
void check_buffer(Plugin& plugin, const Mapping& saved, const Mapping& live);

// Regions; a restore that changed a region's buffer stops its wave's voices.
class RegionSnapshot : public CopyItems<Region, KRLib::Ref<Region>> {
public:
    RegionSnapshot(Editor& editor, const std::vector<KRLib::Ref<Region>>& regions);

protected:
    void check(bool ending) override;
};

// A whole wave matrix: axes, thresholds and grid. Stops no voice.
class MatrixSnapshot : public CopyItems<WaveMatrix, KRLib::Ref<WaveMatrix>> {
public:
    MatrixSnapshot(Editor& editor, const KRLib::Ref<WaveMatrix>& matrix);
};

// A cell of a wave matrix, found by its column and row at every use.
using CellHandle = Indirect<WaveMatrix, Cell, Mapping>;

// Cells of a matrix, held row by row. A kept cell touches its own
// mapping's counter, not the matrix's.
class CellSnapshot : public CopyItems<Mapping, CellHandle> {
public:
    CellSnapshot(Editor& editor, const KRLib::Ref<WaveMatrix>& matrix, std::vector<Cell> cells);

protected:
    void touched(const CellHandle& handle) override;
    void check(bool ending) override;
};

// The regions of a group at the given positions, bounds-tested.
std::vector<KRLib::Ref<Region>> regions_at(const std::vector<KRLib::Ref<Region>>& list,
                                           const std::vector<std::size_t>& positions);
// Handles of the cells in row order (a row before the next, then by
// column).
std::vector<CellHandle> cells_of(const KRLib::Ref<WaveMatrix>& matrix, std::vector<Cell> cells);

} // namespace QX::Ui
