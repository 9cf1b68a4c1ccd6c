/*
 * Finds the mappings in a bank that meet a condition, and builds the undo snapshots for waves,
 * their info and their loops on top of CopyItems. The two iterators store list positions and look
 * them up in the live bank at each step, so a walk copies nothing and the lists must keep their
 * shape until it ends. Snapshots hand CopyItems one handle per saved item, and their checks bring
 * playback in line: changed sample bounds go through do_check, which walks the mappings of that
 * wave, while whole waves have their voices killed.
 */
#include "editor/core/wavesnapshots.h"

#include <mutex>
#include <stdexcept>

namespace QX::Ui {

// Only the address of the bank is kept, so the bank must outlive the collection. Nothing is
// searched here: the condition runs as an iterator advances, and an empty condition lets every
// mapping pass.
CollectedMappings::CollectedMappings(const Bank& bank, MappingCondition condition)
    : bank_(&bank), condition_(std::move(condition)) {}

CollectedMappings::RegionIterator::RegionIterator(const CollectedMappings* owner, bool end) : owner_(owner) {
    if (end) program_ = owner->bank_->programs.size();
    else settle();
}

// Bounds are tested from the outside in, so no inner list is indexed through a bad outer position.
// The condition is not tested again.
bool CollectedMappings::RegionIterator::valid() const {
    const auto& programs = owner_->bank_->programs;
    if (program_ >= programs.size()) return false;
    const auto& groups = programs[program_]->groups;
    return group_ < groups.size() && region_ < groups[group_]->regions.size();
}

// Moves on to the first position from here that holds a region whose
// mapping passes, or to the end.
void CollectedMappings::RegionIterator::settle() {
    const auto& programs = owner_->bank_->programs;
    // With a first program without groups and a second whose only group has two regions, the
    // second passing, the position goes 0,0,0 then 1,0,0 then 1,0,1.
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
    // Stepping an iterator already at the end raises region_ first; the reset puts it back on the
    // one end position.
    group_ = region_ = 0;
}

Region& CollectedMappings::RegionIterator::operator*() const {
    if (!valid()) throw std::out_of_range("past the last region");
    return *owner_->bank_->programs[program_]->groups[group_]->regions[region_];
}

CollectedMappings::RegionIterator& CollectedMappings::RegionIterator::operator++() {
    // The step comes first, since settle would stop again on the current region, which passes.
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
        // An empty grid has a count of 0 and is left here, before the division by its width below.
        if (cell_ >= count) {
            ++matrix_;
            cell_ = 0;
            continue;
        }
        // Cells are numbered row by row: in a grid 12 wide, cell 14 is column 2 of row 1.
        if (!owner_->condition_ || owner_->condition_(grid.at(std::uint8_t(cell_ % width), std::uint8_t(cell_ / width))))
            return;
        ++cell_;
    }
    cell_ = 0;
}

KRLib::point<std::uint8_t> CollectedMappings::CellIterator::position() const {
    const std::size_t width = owner_->bank_->matrices.at(matrix_)->cells().width();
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

// The condition for the next mapping is tested after the function has run on the current one, so
// the function may change mappings but must not add or remove regions, cells or their owners.
void for_each(const CollectedMappings& ranges, const std::function<void(Mapping&)>& function) {
    for (Region& region : ranges.regions()) function(region);
    for (Mapping& cell : ranges.cells()) function(cell);
}

void do_check(Plugin& plugin, const Wave& wave, const ZEZuvu::Wave::DataInfo& saved) {
    const ZEZuvu::Wave::DataInfo& live = wave.info();
    // Only moved bounds matter: a saved range of 0 to 1000 against a live one of 0 to 800 goes on,
    // while equal ranges return without taking the lock.
    if (saved.start == live.start && saved.end == live.end) return;
    const Wave* target = &wave;
    const CollectedMappings playing =
        collect_mappings(plugin, [target](const Mapping& m) { return m.wave().get() == target; });
    // A note start reads the mapping's buffer under the same lock.
    std::lock_guard lock(plugin.processLock);
    // The search itself happens in this call, so the mappings' waves are also compared under the
    // lock.
    for_each(playing, [](Mapping& m) { m.initBuffer(); });
}

namespace {

template <class H>
std::vector<H> info_handles(const std::vector<WaveRef>& waves) {
    std::vector<H> handles;
    handles.reserve(waves.size());
    for (const WaveRef& w : waves) handles.push_back(H{w});
    return handles;
}

// The loop is looked up by index on each call, so no reference is kept that a change to the list
// of loops could leave dangling.
ZEZuvu::Wave::Loop& loop_at(Wave& wave, const std::size_t& index) { return wave.info().loops.at(index); }

std::vector<LoopHandle> loop_handles(const WaveRef& wave, const std::vector<std::size_t>& positions) {
    std::vector<LoopHandle> handles;
    handles.reserve(positions.size());
    for (std::size_t i : positions) handles.push_back(LoopHandle{wave, i, &loop_at});
    return handles;
}

} // namespace

WaveDataSnapshot::WaveDataSnapshot(Editor& editor, const std::vector<WaveRef>& waves)
    : CopyItems(editor, Editor::State::WaveData, info_handles<DataInfoHandle>(waves)) {}

// The casts choose the comparison of the base Info, so a difference only in what DataInfo adds to
// it counts as no change.
bool WaveDataSnapshot::same(const ZEZuvu::Wave::DataInfo& saved, const ZEZuvu::Wave::DataInfo& live) const {
    return static_cast<const ZEZuvu::Wave::Info&>(saved) == static_cast<const ZEZuvu::Wave::Info&>(live);
}

void WaveDataSnapshot::check(bool) {
    for (const Pair& p : pairs_) do_check(plugin_, *p.first.wave, p.second);
}

WaveInfoSnapshot::WaveInfoSnapshot(Editor& editor, const std::vector<WaveRef>& waves)
    : CopyItems(editor, Editor::State::WaveInfo, info_handles<InfoHandle>(waves)) {}

WaveSnapshot::WaveSnapshot(Editor& editor, const std::vector<WaveRef>& waves)
    : CopyItems(editor, Editor::State::Wave, waves) {}

// The waves are gathered first so that one killVoices call covers them all, whether or not their
// contents differ.
void WaveSnapshot::check(bool) {
    std::vector<Plugin::VoiceItem> targets;
    targets.reserve(pairs_.size());
    for (const Pair& p : pairs_) targets.emplace_back(static_cast<const Wave*>(p.first.get()));
    plugin_.killVoices(std::span<const Plugin::VoiceItem>(targets));
}

LoopSnapshot::LoopSnapshot(Editor& editor, const WaveRef& wave, const std::vector<std::size_t>& positions)
    : CopyItems(editor, Editor::State::Loop, loop_handles(wave, positions)) {}

void LoopSnapshot::check(bool) {
    for (const Pair& p : pairs_) (void)p.first.get();
}

// Keeps the order of the positions and repeats duplicates; a position past the end of the list
// throws std::out_of_range.
std::vector<WaveRef> waves_at(const std::vector<WaveRef>& list, const std::vector<std::size_t>& positions) {
    std::vector<WaveRef> waves;
    waves.reserve(positions.size());
    for (std::size_t i : positions) waves.push_back(list.at(i));
    return waves;
}

// The order of the result is that of the unordered set, so callers can't rely on it.
std::vector<WaveRef> waves_of(const std::unordered_set<Wave*>& waves) {
    return std::vector<WaveRef>(waves.begin(), waves.end());
}

} // namespace QX::Ui
