// Pitch and tempo of the active wave, and the root overrides of regions
// and cells baked into their waves or cleared.
#include <algorithm>
#include <mutex>

#include "editor/core/editing.h"
#include "editor/waves/mappingsnapshot.h"
#include "editor/waves/waveactions.h"
#include "plugin/wave/analysis.h"

namespace QX::Ui {

namespace {

using Cell = SlotEditor::Cell;

// Selected cells row by row, each fetched from the active matrix.
std::vector<Cell> selected_cells(const SlotEditor& e) {
    // Positions are copied out and sorted by y, then x, so (3, 0) comes before (0, 1) whatever
    // order the selection keeps them in.
    std::vector<Cell> cells;
    for (const auto& [position, mapping] : e.cells.indexed()) cells.push_back(position);
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return cells;
}

// Selection positions index the active group's region list; at() raises std::out_of_range for a
// position past its end.
std::vector<RegionRef> selected_regions(const SlotEditor& e) {
    std::vector<RegionRef> regions;
    const auto& list = e.group()->regions;
    for (const auto& [position, region] : e.regions.indexed()) regions.push_back(list.at(std::size_t(position)));
    return regions;
}

// Returns nothing for an empty or reversed range, so callers must test the result. Without a range
// the markers decide: start 500 and end 500 give no analysis. The local range serves that test
// alone; the analysis receives the optional as it was passed.
std::optional<ZEZuvu::Wave::Analysis> analysis(const KRLib::Ref<Wave>& wave, std::optional<Range> range) {
    const auto& info = wave->info();
    const Range r = range ? *range : Range(info.start, info.end);
    if (r.end <= r.start) return std::nullopt;
    return ZEZuvu::Wave::Analysis(*wave, info, range);
}

// Drops the overrides that now equal their wave's root.
void settle(const CollectedMappings& users) {
    // Takes no lock itself: bake calls it while holding the process lock.
    for_each(users, [](Mapping& m) { m.root(m.rootInfo()); });
}

// Shared path of both bake commands. The waves given must cover every wave whose root the callback
// changes, and extra the changed mappings that play none of those waves, since only these are
// recorded for undo.
void bake(SlotEditor& e, const std::shared_ptr<WaveSet>& waves, const std::vector<AnyMapping>& extra,
          const std::function<void()>& baking) {
    const CollectedMappings users = users_of(e, std::shared_ptr<const WaveSet>(waves));
    Editing edit(e, Editor::State::Structure);
    // Both snapshots are added before the callback runs, as they must hold the roots and overrides
    // from before the bake.
    e.add(std::make_unique<InfoSnapshot>(e, Editor::State::WaveInfo, waves->waves()));
    e.add(std::make_unique<MappingSnapshot>(e, users, extra));
    // One lock spans baking and settling, so nobody else who takes it meets a baked root beside
    // overrides not yet settled.
    std::lock_guard lock(e.plugin().processLock);
    baking();
    settle(users);
}

} // namespace

// Works on the anchor wave alone, not on the whole selection. The measuring runs before the edit
// opens and before the lock is taken, so the lock is held just for the two assignments.
void detectPitch(SlotEditor& e, std::optional<Range> range) {
    if (!e.canModifySets() || e.waves.empty()) return;
    const KRLib::Ref<Wave> wave = e.bank().waves.at(std::size_t(e.waves.anchor()));
    const auto measure = analysis(wave, range);
    // An empty range has no pitch to measure: the wave keeps its root.
    if (!measure) return;
    const ZEZuvu::Wave::RootInfo root = measure->pitch_detect(0);
    Editing edit(e, Editor::State::WaveInfo);
    std::lock_guard lock(e.plugin().processLock);
    wave->info().root = root.root;
    wave->info().fine = root.fine;
}

void detectTempo(SlotEditor& e, std::optional<Range> range) {
    if (!e.canModifySets() || e.waves.empty()) return;
    const KRLib::Ref<Wave> wave = e.bank().waves.at(std::size_t(e.waves.anchor()));
    const auto measure = analysis(wave, range);
    if (!measure) return;
    const std::vector<float> tempos = measure->detect_tempo(ZEZuvu::Wave::Analysis::OnsetParams());
    // No tempo found leaves the stored one alone, and no edit has been opened yet.
    if (tempos.empty()) return;
    Editing edit(e, Editor::State::WaveInfo);
    std::lock_guard lock(e.plugin().processLock);
    // The first tempo of the list is taken and limited to 0 to 300: a result of 340 is stored as
    // 300.
    wave->info().tempo = std::clamp(tempos.front(), 0.0f, 300.0f);
}

void bakeRoots(SlotEditor& e) {
    if (!e.canModifySets() || e.regions.empty()) return;
    const std::vector<RegionRef> regions = selected_regions(e);
    // The set drops duplicates, so a wave shared by several regions is recorded once.
    auto waves = std::make_shared<WaveSet>();
    std::vector<AnyMapping> extra;
    for (const RegionRef& r : regions) {
        if (r->type() == Mapping::WaveType) {
            waves->insert(r->wave());
        } else {
            // The wave of every cell goes in, with or without an override of its own. The region
            // itself plays a matrix and not a wave, so users_of would not find it; hence the extra
            // list.
            for (const Mapping& cell : r->matrix()->cells()) waves->insert(cell.wave());
            // The bake clears this region's own override: undo gives it back.
            extra.emplace_back(r);
        }
    }
    bake(e, waves, extra, [&] {
        for (const RegionRef& r : regions) r->bakeRootOverride();
    });
}

void bakeCellRoots(SlotEditor& e) {
    if (!e.canModifySets() || e.cells.empty()) return;
    const KRLib::Ref<WaveMatrix> matrix = e.matrix();
    const std::vector<Cell> cells = selected_cells(e);
    auto waves = std::make_shared<WaveSet>();
    for (const Cell& c : cells) {
        const Mapping& m = matrix->cells().at(c);
        // Cells without an override, or that play no wave, add nothing to the set. If no cell
        // qualifies, the function returns before an edit is opened.
        if (m.hasRootOverride() && m.type() == Mapping::WaveType) waves->insert(m.wave());
    }
    if (waves->empty()) return;
    bake(e, waves, {}, [&] {
        for (const Cell& c : cells) matrix->cells().at(c).bakeRootOverride();
    });
}

void clearRootOverrides(SlotEditor& e) {
    if (!e.canModifySets() || e.regions.empty()) return;
    // The edit opens before the first override is cleared. Unlike a bake, this adds no wave-info
    // or mapping snapshot of its own.
    Editing edit(e, Editor::State::Region);
    const std::vector<RegionRef> regions = selected_regions(e);
    std::lock_guard lock(e.plugin().processLock);
    for (const RegionRef& r : regions) r->clearRootOVerride();
}

void clearCellRootOverrides(SlotEditor& e) {
    if (!e.canModifySets() || e.cells.empty()) return;
    Editing edit(e, Editor::State::MatrixCell);
    const KRLib::Ref<WaveMatrix> matrix = e.matrix();
    std::lock_guard lock(e.plugin().processLock);
    for (const Cell& c : selected_cells(e)) matrix->cells().at(c).clearRootOVerride();
}

} // namespace QX::Ui
