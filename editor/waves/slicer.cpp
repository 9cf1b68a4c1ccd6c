#include "editor/waves/slicer.h"

#include <algorithm>
#include <mutex>

#include "editor/waves/mappingsnapshot.h"
#include "sampler/droplayout.h"
#include "sampler/settings.h"

namespace QX::Ui {

using ZEZuvu::Wave::Loop;
using ZEZuvu::Midi::Bounds;

namespace {

// The loop and release index of a mapping of the wave through f; those of
// other mappings stay.
template <class F>
void remap_loops(Mapping& m, const Wave* wave, F f) {
    if (m.type() != Mapping::WaveType || m.wave().get() != wave) return;
    m.loop(f(m.loop()));
    m.release(f(m.release()));
}

// The place of the first item equal to the value, or none.
template <class List, class T>
std::size_t place(const List& list, const T& value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? Mapping::npos : std::size_t(found - list.begin());
}

} // namespace

void LoopRemap::operator()(Mapping& m) const {
    remap_loops(m, wave, [this](std::size_t i) { return i < old.size() ? place(*loops, old[i]) : i; });
}

void KeptLoopRemap::operator()(Mapping& m) const {
    remap_loops(m, wave, [this](std::size_t i) { return i < count ? place(kept, i) : i; });
}

HeldLoops HeldLoops::of(const SlotEditor& e, const Wave* wave) {
    HeldLoops held;
    if (e.waves.empty() || e.wave().get() != wave || e.loops.empty()) return held;
    held.wave = wave;
    const std::size_t anchor = std::size_t(e.loops.anchor());
    for (const auto& p : e.loops.set().selection())
        if (std::size_t(p) != anchor) held.positions.push_back(std::size_t(p));
    held.positions.push_back(anchor);
    return held;
}

void HeldLoops::follow(SlotEditor& e, const std::function<std::size_t(std::size_t)>& to) const {
    if (!wave || e.waves.empty() || e.wave().get() != wave) return;
    std::vector<Loop>& loops = e.wave()->info().loops;
    e.loops.reset(loops);
    e.loops.clear();
    for (const std::size_t p : positions)
        if (const std::size_t q = to(p); q < loops.size()) e.loops.insert_at(q, false);
}

namespace {

bool candidate(const Region& r, const Wave* wave) {
    if (r.mode() != Mapping::Mode::Slice || r.type() != Mapping::WaveType || r.wave().get() != wave) return false;
    return wave->info().loop(r.loop()).slice();
}

bool byBounds(const RegionRef& a, const RegionRef& b) { return a->bounds < b->bounds; }

// A region list of the bank's group, as the region-list snapshot keeps it.
std::vector<RegionRef>* region_list(const GroupRef& group) { return &group->regions; }

// The slice after the loop at the index, past the wave's other loops, or none.
std::size_t next_slice(const std::vector<Loop>& loops, std::size_t after) {
    for (std::size_t i = after + 1; i < loops.size(); ++i)
        if (loops[i].slice()) return i;
    return Mapping::npos;
}

} // namespace

std::vector<RegionRef> Slicer::find_layout(const KRLib::Ref<Wave>& wave, const GroupRef& group) {
    std::vector<RegionRef> layout;
    int previousKey = 0;
    std::size_t previousLoop = Mapping::npos;
    const std::vector<Loop>& loops = wave->info().loops;
    for (const RegionRef& r : group->regions) {
        if (!candidate(*r, wave.get())) continue;
        // Consecutive keys play consecutive slices; a loop of another mode
        // between two slices does not break the layout.
        if (previousLoop != Mapping::npos &&
            (r->bounds.lowKey != previousKey + 1 || r->loop() != next_slice(loops, previousLoop)))
            break;
        layout.push_back(r);
        previousKey = r->bounds.highKey;
        previousLoop = r->loop();
    }
    return layout;
}

Slicer::Layouts Slicer::find_mappings(const SlotEditor& editor, const KRLib::Ref<Wave>& wave) {
    Layouts layouts;
    for (const ProgramRef& p : editor.bank().programs)
        for (const GroupRef& g : p->groups) {
            std::vector<RegionRef> layout = find_layout(wave, g);
            if (!layout.empty()) layouts.emplace(g, std::move(layout));
        }
    return layouts;
}

std::vector<RegionRef> Slicer::layout(const KRLib::Ref<Wave>& wave, const std::vector<Loop>& loops,
                                      std::optional<Bounds> bounds, std::int8_t keys) {
    const std::size_t n = std::size_t(std::count_if(loops.begin(), loops.end(), [](const Loop& l) { return l.slice(); }));
    Bounds start;
    if (bounds) {
        start = *bounds;
    } else {
        int k = 60;
        while (127 - k < int(n)) {
            if (k - 12 <= 0) {
                k = 0;
                break;
            }
            k -= 12;
        }
        start = Bounds{std::int8_t(k), 0, 127, 127};
    }
    MapSources sources;
    // Each region plays its slice by the slice's place in the whole list:
    // a sustain loop before or between the slices would otherwise put every
    // later key on the loop before its own slice.
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < loops.size(); ++i)
        if (loops[i].slice()) numbers.push_back(i);
    if (numbers.empty()) numbers.push_back(0);
    // The keyboard ends at key 127: slices past it get no region, or they
    // piled up on the last key, all sounding at once, and no longer read
    // as the layout that the next gesture replaces.
    const int width = std::max<int>(keys, 1);
    const std::size_t room = std::size_t(std::max(0, 127 - int(start.lowKey)) / width + 1);
    if (numbers.size() > room) numbers.resize(room);
    for (std::size_t s = 0; s < numbers.size(); ++s) sources.emplace_back(std::uint64_t(s), Bounds{0, 0, 127, 127});
    const MapSources placed = fixed(sources, start, keys);
    std::vector<RegionRef> regions;
    for (std::size_t i = 0; i < placed.size(); ++i)
        regions.push_back(KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<Mapping::WaveType>, wave),
                                                  Mapping::Mode::Slice, std::nullopt, placed[i].bounds, numbers[i]));
    return regions;
}

Slicer::Slicer(SlotEditor& editor, Scheme scheme)
    : editor_(editor), wave_(editor.waves.empty() ? Wave::none() : editor.wave()), scheme_(scheme) {
    // Without a wave there is no loop list to record, and nothing to slice.
    if (!wave_->active()) return;
    layouts_ = find_mappings(editor_, wave_);
    edit_.emplace(editor_, Editor::State::LoopList);
}

Slicer::~Slicer() = default;

void Slicer::update(const SliceParams& params) { run(params); }

void Slicer::run(const SliceParams& params) {
    if (!wave_->active()) return;
    // Between the markers: beat detection places a slice at the start marker
    // plus the onset's offset into the analysed range, so a range from frame
    // 0 put every slice of a wave with a moved start marker that much late.
    const ZEZuvu::Wave::Analysis analysis(*wave_, wave_->info(),
                                          ZEZuvu::Wave::Range(wave_->info().start, wave_->info().end));
    std::vector<Loop> loops;
    if (scheme_ == Scheme::Even) {
        loops = analysis.slice(params.count);
    } else {
        if (!onsets_ || onsets_->onsets.empty()) onsets_.emplace(analysis, params);
        else onsets_->recalculate(analysis, params);
        loops = analysis.beat_detect(*onsets_);
    }
    const std::int8_t keys = editor_.settings().fixedKeyRange.value();
    for (auto& [group, lists] : layouts_) {
        std::vector<RegionRef> old = find_layout(wave_, group);
        // No slices leave the one region laid out on a loop that is no
        // slice, which no longer reads as a layout: the rest of the gesture
        // would leave the group on it. What this slicer laid out, and is
        // still in the group, is the layout.
        if (old.empty()) {
            if (const auto laid = laid_.find(group.get()); laid != laid_.end())
                for (const RegionRef& r : laid->second)
                    if (std::any_of(group->regions.begin(), group->regions.end(),
                                    [&r](const RegionRef& g) { return g.get() == r.get(); }))
                        old.push_back(r);
        }
        if (old.empty()) continue;
        // The group's regions outside the old layout, by identity, in bounds
        // order: a difference by bounds took a region of another wave with a
        // slice's bounds out of the group in place of that slice.
        std::vector<RegionRef> rest;
        for (const RegionRef& r : group->regions)
            if (std::none_of(old.begin(), old.end(), [&r](const RegionRef& o) { return o.get() == r.get(); }))
                rest.push_back(r);
        std::stable_sort(rest.begin(), rest.end(), byBounds);
        std::stable_sort(old.begin(), old.end(), byBounds);
        Bounds start;
        if (rest.empty()) {
            start = old.front()->bounds;
        } else {
            const int key = rest.back()->bounds.highKey + 1;
            start = Bounds{std::int8_t(key > 127 ? 0 : key), 0, 127, 127};
        }
        std::vector<RegionRef> laid = layout(wave_, loops, start, keys);
        rest.insert(rest.end(), laid.begin(), laid.end());
        laid_[group.get()] = std::move(laid);
        lists = std::move(rest);
    }
    const CollectedMappings users = users_of(editor_, wave_.get());
    if (first_) {
        first_ = false;
        editor_.add(std::make_unique<MappingSnapshot>(editor_, users));
    }
    // Every group's list is recorded before its first re-layout, also that
    // of a group that came to play the slices only through this gesture's
    // remapping: undo gave the wave its loops back and left that group laid
    // out on them.
    std::vector<std::vector<RegionRef>*> lists;
    for (auto& [group, list] : layouts_)
        if (recorded_.insert(group.get()).second) lists.push_back(region_list(group));
    if (!lists.empty())
        editor_.add(std::make_unique<CopyItems<std::vector<RegionRef>, std::vector<RegionRef>*>>(
            editor_, Editor::State::RegionList, "Edit Regions", lists.begin(), lists.end()));
    const HeldLoops held = HeldLoops::of(editor_, wave_.get());
    const LoopRemap remap{wave_.get(), &wave_->info().loops, wave_->info().loops};
    {
        std::lock_guard lock(editor_.plugin().processLock);
        const LoopRemap toNew{wave_.get(), &loops, remap.old};
        for_each(users, [&](Mapping& m) { toNew(m); });
        wave_->info().loops = loops;
        for (auto& [group, list] : layouts_) group->regions = list;
    }
    held.follow(editor_, [&remap](std::size_t i) {
        return i < remap.old.size() ? place(*remap.loops, remap.old[i]) : Mapping::npos;
    });
    if (layouts_.empty()) {
        layouts_ = find_mappings(editor_, wave_);
        if (!layouts_.empty()) {
            run(params);
            return;
        }
    }
    editor_.notify(Editor::State::RegionList, Editor::EditChange);
    editor_.notify(Editor::State::LoopList, Editor::EditChange);
}

} // namespace QX::Ui
