/*
 * Walks a bank's mappings lazily and turns list positions into the wave references and loop
 * handles that undo snapshots work on. Both iterators keep plain indices into the bank's lists,
 * and settle() moves them on to the next mapping that passes the condition or to the end position.
 * Nothing is gathered in advance, so each walk sees the mappings as they are at that moment.
 * for_each runs over regions and then cells, and do_check uses it to refresh the buffers of a wave
 * whose markers moved.
 */
#include "editor/wavesnapshots.h"

#include <mutex>
#include <stdexcept>

namespace QX::Ui {

// Keeps the bank's address, not a copy, so the bank has to outlive the collection. The iterators
// in turn point at the collection and must not outlive it.
CollectedMappings::CollectedMappings(const Bank& bank, MappingCondition condition)
    : bank_(&bank), condition_(std::move(condition)) {}

// The end is the number of programs with group and region 0, the same triple that settle() leaves
// when nothing more passes; operator== relies on this.
CollectedMappings::RegionIterator::RegionIterator(const CollectedMappings* owner, bool end) : owner_(owner) {
    if (end) program_ = owner->bank_->programs.size();
    else settle();
}

bool CollectedMappings::RegionIterator::valid() const {
    const auto& programs = owner_->bank_->programs;
    if (program_ >= programs.size()) return false;
    const auto& groups = programs[program_]->groups;
    return group_ < groups.size() && region_ < groups[group_]->regions.size();
}

// Moves on to the first position from here that holds a region whose
// mapping passes, or to the end.
void CollectedMappings::RegionIterator::settle() {
    // Each round either stops or moves one index on, so empty groups and programs are stepped
    // over. With two regions in group 0 and none in group 1, the last group, (0, 0, 2) goes to (0,
    // 1, 0), (0, 2, 0) and then (1, 0, 0).
    const auto& programs = owner_->bank_->programs;
    while (program_ < programs.size()) {
        const auto& groups = programs[program_]->groups;
        if (group_ >= groups.size()) {
            ++program_;
            group_ = region_ = 0;
            continue;
        }
        const auto& regions = groups[group_]->regions;
        if (region_ >= regions.size()) {
            ++group_;
            region_ = 0;
            continue;
        }
        if (!owner_->condition_ || owner_->condition_(*regions[region_])) return;
        ++region_;
    }
    // An end iterator that is incremented arrives here with region_ at 1; the reset makes it equal
    // to the end again.
    group_ = region_ = 0;
}

Region& CollectedMappings::RegionIterator::operator*() const {
    // Tests the bounds alone, not the condition, so a region can still be reached after a change
    // that makes it fail the condition.
    if (!valid()) throw std::out_of_range("past the last region");
    return *owner_->bank_->programs[program_]->groups[group_]->regions[region_];
}

CollectedMappings::RegionIterator& CollectedMappings::RegionIterator::operator++() {
    ++region_;
    settle();
    return *this;
}

CollectedMappings::CellIterator::CellIterator(const CollectedMappings* owner, bool end) : owner_(owner) {
    if (end) matrix_ = owner->bank_->matrices.size();
    else settle();
}

bool CollectedMappings::CellIterator::valid() const {
    const auto& matrices = owner_->bank_->matrices;
    if (matrix_ >= matrices.size()) return false;
    const auto& grid = matrices[matrix_]->cells();
    return cell_ < std::size_t(grid.width()) * grid.height();
}

void CollectedMappings::CellIterator::settle() {
    const auto& matrices = owner_->bank_->matrices;
    while (matrix_ < matrices.size()) {
        const auto& grid = matrices[matrix_]->cells();
        const std::size_t width = grid.width(), count = width * grid.height();
        // Tested before the division below: a grid of width 0 has a count of 0 and is passed over
        // here, so nothing is divided by zero.
        if (cell_ >= count) {
            ++matrix_;
            cell_ = 0;
            continue;
        }
        if (!owner_->condition_ || owner_->condition_(grid.at(std::uint8_t(cell_ % width), std::uint8_t(cell_ / width))))
            return;
        ++cell_;
    }
    cell_ = 0;
}

KRLib::point<std::uint8_t> CollectedMappings::CellIterator::position() const {
    const std::size_t width = owner_->bank_->matrices.at(matrix_)->cells().width();
    // Cells are numbered row by row: in a grid 8 wide, cell 19 is column 3, row 2.
    return {std::uint8_t(cell_ % width), std::uint8_t(cell_ / width)};
}

Mapping& CollectedMappings::CellIterator::operator*() const {
    if (!valid()) throw std::out_of_range("past the last cell");
    return owner_->bank_->matrices[matrix_]->cells().at(position());
}

CollectedMappings::CellIterator& CollectedMappings::CellIterator::operator++() {
    ++cell_;
    settle();
    return *this;
}

CollectedMappings collect_mappings(const Bank& bank, MappingCondition condition) {
    return CollectedMappings(bank, std::move(condition));
}

CollectedMappings collect_mappings(const Plugin& plugin, MappingCondition condition) {
    return collect_mappings(plugin.bank(), std::move(condition));
}

void for_each(const CollectedMappings& ranges, const std::function<void(Mapping&)>& function) {
    // The iterator tests a mapping before it hands it out and not again when it moves on, so the
    // function may change the very field that the condition reads.
    for (Region& region : ranges.regions()) function(region);
    for (Mapping& cell : ranges.cells()) function(cell);
}

void do_check(Plugin& plugin, const Wave& wave, const ZEZuvu::Wave::DataInfo& saved) {
    const ZEZuvu::Wave::DataInfo& live = wave.info();
    if (saved.start == live.start && saved.end == live.end) return;
    const Wave* target = &wave;
    const CollectedMappings playing =
        collect_mappings(plugin, [target](const Mapping& m) { return m.wave().get() == target; });
    // A note start reads the mapping's buffer under the same lock.
    std::lock_guard lock(plugin.processLock);
    // The walk and its condition run here, under the lock; making the collection above tested
    // nothing.
    for_each(playing, [](Mapping& m) { m.initBuffer(); });
}

std::vector<WaveRef> waves_at(const std::vector<WaveRef>& list, const std::vector<std::size_t>& positions) {
    std::vector<WaveRef> waves;
    waves.reserve(positions.size());
    for (std::size_t i : positions) waves.push_back(list.at(i));
    return waves;
}

// Positions are not tested here. A handle names a place in the list, not a loop, so LoopKind::live
// tests the index at each use and finds whichever loop stands there then.
std::vector<LoopHandle> loops_at(ZEZuvu::Wave::Info& info, const std::vector<std::size_t>& positions) {
    std::vector<LoopHandle> handles;
    handles.reserve(positions.size());
    for (std::size_t i : positions) handles.push_back({&info.loops, i});
    return handles;
}

// The waves come in the set's unspecified order, so a caller cannot rely on list order.
std::vector<WaveRef> waves_of(const std::unordered_set<Wave*>& waves) {
    return std::vector<WaveRef>(waves.begin(), waves.end());
}

} // namespace QX::Ui
