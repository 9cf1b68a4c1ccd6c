#pragma once
// Undo snapshots of regions, of a whole wave matrix and of single cells of
// a matrix. Restoring a region or a cell whose mapping now holds another
// sample buffer stops the voices of the wave it plays, since they read the
// buffer they started with. Main thread only.
#include <cstdint>
#include <vector>

#include "editor/itempairs.h"
#include "foundation/containers.h"
#include "sampler/model.h"

namespace QX::Ui {

using Cell = KRLib::point<std::uint8_t>;

// Stops the voices of the live mapping's wave when its buffer is not the
// saved one's. Mappings of a wave matrix stop nothing here.
void check_buffer(Plugin& plugin, const Mapping& saved, const Mapping& live);

struct RegionKind {
    using Handle = KRLib::Ref<Region>;
    using Item = Region;
    static Item& live(const Handle& region) { return *region; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { move_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item& live) { live.touch(); }
    template <class Pairs>
    static void check(Plugin& plugin, const Pairs& pairs) {
        for (const auto& [region, saved] : pairs) check_buffer(plugin, saved, *region);
    }
};

struct MatrixKind : NoCheck {
    using Handle = KRLib::Ref<WaveMatrix>;
    using Item = WaveMatrix;
    static Item& live(const Handle& matrix) { return *matrix; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { copy_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item& live) { live.touch(); }
};

// A cell of a wave matrix, found by its column and row at every use. The
// matrix is kept alive by the matrix-list snapshots of the undo history.
struct CellHandle {
    WaveMatrix* matrix = nullptr;
    Cell cell;
};

struct CellKind {
    using Handle = CellHandle;
    using Item = Mapping;
    // std::out_of_range past the grid.
    static Item& live(const Handle& h);
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { move_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    // The cell's own counter; the matrix stays as it is.
    static void touch(Item& live) { live.touch(); }
    template <class Pairs>
    static void check(Plugin& plugin, const Pairs& pairs) {
        for (const auto& [cell, saved] : pairs) check_buffer(plugin, saved, live(cell));
    }
};

// The regions of a group at the given positions, bounds-tested.
std::vector<KRLib::Ref<Region>> regions_at(const std::vector<KRLib::Ref<Region>>& list,
                                           const std::vector<std::size_t>& positions);
// Handles of the cells in row order (a row before the next, then by
// column), each looked up once so that a cell past the grid fails here.
std::vector<CellHandle> cells_of(WaveMatrix& matrix, std::vector<Cell> cells);

} // namespace QX::Ui
