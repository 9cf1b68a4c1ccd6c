// Loops of the active wave: new, duplicated, deleted, assigned, merged,
// detected, and their points moved within the markers.
#include <algorithm>
#include <mutex>

#include "editor/core/editing.h"
#include "editor/waves/mappingsnapshot.h"
#include "editor/waves/slicer.h"
#include "editor/waves/waveactions.h"
#include "plugin/wave/buildname.h"
#include "plugin/wave/loopdetect.h"

namespace QX::Ui {

using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;

namespace {

bool waveSelected(const SlotEditor& e) { return e.canModifySets() && !e.waves.empty(); }
bool loopSelected(const SlotEditor& e) { return e.canModifySets() && !e.waves.empty() && !e.loops.empty(); }

KRLib::Ref<Wave> activeWave(const SlotEditor& e) { return e.bank().waves.at(std::size_t(e.waves.anchor())); }

} // namespace

void addLoop(SlotEditor& e, Loop loop, std::optional<std::uint64_t> index) {
    if (e.waves.empty()) return;
    const KRLib::Ref<Wave> wave = activeWave(e);
    if (!wave->active()) return;
    Editing edit(e, Editor::State::LoopList);
    std::vector<Loop>& loops = wave->info().loops;
    loop.name = ZEZuvu::BuildName(loop.name, loops);
    const std::size_t at = std::min<std::size_t>(index.value_or(loops.size()), loops.size());
    // A loop inserted before others moves them up the list: their users
    // follow them, or a copy of a loop, or the second half of a split one,
    // would take over the loop after it in every region and cell.
    const bool before = at < loops.size();
    const CollectedMappings users = users_of(e, wave.get());
    if (before) snapshot_users(e, users);
    std::lock_guard lock(e.plugin().processLock);
    loops.insert(loops.begin() + std::ptrdiff_t(at), std::move(loop));
    if (before) {
        auto moved = [at](std::size_t i) { return i != Mapping::npos && i >= at ? i + 1 : i; };
        for_each(users, [&](Mapping& m) {
            m.loop(moved(m.loop()));
            m.release(moved(m.release()));
        });
    }
    e.loops.reset(loops);
    e.loops.insert_at(at, true);
}

namespace {

// The frames a new loop over the range takes: the range within the markers.
Range new_loop_range(const ZEZuvu::Wave::Info& info, std::optional<Range> range) {
    const Range r = range ? *range : Range(info.start, info.end);
    return Range(std::max(r.start, info.start), std::min(r.end, info.end));
}

} // namespace

bool can_new_loop(const SlotEditor& e, std::optional<Range> range) {
    if (!waveSelected(e) || std::size_t(e.waves.anchor()) >= e.bank().waves.size()) return false;
    const KRLib::Ref<Wave> wave = activeWave(e);
    if (!wave->active()) return false;
    // A loop of no frames plays as none, and no file or state keeps it: a
    // save dropped it again without a step, taking later loops' indices
    // along. A range outside the markers, or markers that have met, add none.
    const Range r = new_loop_range(wave->info(), range);
    return r.start < r.end;
}

void newLoop(SlotEditor& e, std::optional<Range> range) {
    if (!can_new_loop(e, range)) return;
    const Range r = new_loop_range(activeWave(e)->info(), range);
    addLoop(e, Loop("New Loop", r.start, r.end, LoopBase::Forward));
}

void duplicateLoop(SlotEditor& e) {
    if (!loopSelected(e)) return;
    const KRLib::Ref<Wave> wave = activeWave(e);
    const std::size_t anchor = std::size_t(e.loops.anchor());
    addLoop(e, wave->info().loops.at(anchor), anchor + 1);
}

void deleteLoop(SlotEditor& e) {
    if (!loopSelected(e)) return;
    const KRLib::Ref<Wave> wave = activeWave(e);
    Editing edit(e, Editor::State::LoopList);
    const std::vector<Loop> old = wave->info().loops;
    const CollectedMappings users = users_of(e, wave.get());
    auto items = e.loops.indexed();
    std::erase_if(items, [](const auto& item) { return item.second.mode == LoopBase::PinnedSlice; });
    snapshot_users(e, users);
    if (items.empty()) return;
    std::lock_guard lock(e.plugin().processLock);
    e.loops.delete_set(std::move(items));
    const LoopRemap remap{wave.get(), &wave->info().loops, old};
    for_each(users, [&](Mapping& m) { remap(m); });
}

void assignLoop(SlotEditor& e) {
    if (!loopSelected(e)) return;
    const KRLib::Ref<Wave> wave = activeWave(e);
    const std::size_t anchor = std::size_t(e.loops.anchor());
    Editing edit(e, Editor::State::Structure);
    const CollectedMappings users = users_of(e, wave.get());
    snapshot_users(e, users);
    std::lock_guard lock(e.plugin().processLock);
    for_each(users, [&](Mapping& m) {
        m.release(anchor);
        m.loop(anchor);
    });
}

void mergeLoops(SlotEditor& e, const Loop& other) {
    if (!loopSelected(e)) return;
    const KRLib::Ref<Wave> wave = activeWave(e);
    std::vector<Loop>& loops = wave->info().loops;
    const std::size_t anchor = std::size_t(e.loops.anchor());
    (void)loops.at(anchor);
    const auto found = std::find(loops.begin(), loops.end(), other);
    // A loop that is not the wave's, or the anchor itself, joins nothing.
    const std::size_t gone = std::size_t(found - loops.begin());
    if (found == loops.end() || gone == anchor) return;
    std::vector<std::size_t> selected;
    for (const auto& [position, item] : e.loops.indexed())
        if (std::size_t(position) != anchor) selected.push_back(std::size_t(position));
    Editing edit(e, Editor::State::LoopList);
    const CollectedMappings users = users_of(e, wave.get());
    snapshot_users(e, users);
    std::lock_guard lock(e.plugin().processLock);
    Loop& kept = loops[anchor];
    kept.start = std::min(kept.start, found->start);
    kept.end = std::max(kept.end, found->end);
    loops.erase(found);
    // The users of the merged loop play the one it joined; those of the
    // loops after it follow them down the list.
    auto moved = [gone, anchor](std::size_t i) {
        if (i == Mapping::npos) return i;
        if (i == gone) i = anchor;
        return i > gone ? i - 1 : i;
    };
    for_each(users, [&](Mapping& m) {
        if (m.type() != Mapping::WaveType || m.wave() != wave) return;
        m.loop(moved(m.loop()));
        m.release(moved(m.release()));
    });
    // So does the selection: with a loop gone before the anchor it named
    // the loop after the joined one, or none past the end of the list.
    e.loops.reset(loops);
    e.loops.clear();
    for (std::size_t i : selected)
        if (moved(i) != moved(anchor)) e.loops.insert_at(moved(i), false);
    e.loops.insert_at(moved(anchor), false);
}

void findLoop(SlotEditor& e, std::optional<Range> range) {
    if (!waveSelected(e)) return;
    const KRLib::Ref<Wave> wave = activeWave(e);
    ZEZuvu::Wave::LoopDetect detect;
    detect.wanted = 1;
    std::vector<Loop> found = detect(*wave, range);
    const std::size_t count = wave->info().loops.size();
    // An empty answer means nothing was found, not that the loops go.
    if (found.size() <= count) return;
    Editing edit(e, Editor::State::LoopList);
    std::lock_guard lock(e.plugin().processLock);
    wave->info().loops = std::move(found);
    e.loops.reset(wave->info().loops);
    e.loops.insert_at(count, true);
}

std::uint32_t update_loop_start(SlotEditor& e, std::uint32_t v) {
    const KRLib::Ref<Wave> wave = activeWave(e);
    auto& info = wave->info();
    std::lock_guard lock(e.plugin().processLock);
    for (const auto& [position, item] : e.loops.indexed()) {
        place_loop_start(info, info.loops.at(std::size_t(position)), v);
    }
    return info.loops.at(std::size_t(e.loops.anchor())).start;
}

std::uint32_t update_loop_end(SlotEditor& e, std::uint32_t v) {
    const KRLib::Ref<Wave> wave = activeWave(e);
    auto& info = wave->info();
    std::lock_guard lock(e.plugin().processLock);
    for (const auto& [position, item] : e.loops.indexed()) {
        place_loop_end(info, info.loops.at(std::size_t(position)), v);
    }
    return info.loops.at(std::size_t(e.loops.anchor())).end;
}

namespace {

// A loop of no frames is dropped when a state is read again, and the loops
// after it move up under the regions that use them: a loop keeps a frame,
// on the side the moved point came from where the markers leave room.
void keepAFrame(ZEZuvu::Wave::DataInfo const& info, ZEZuvu::Wave::Loop& l, bool startMoved) noexcept {
    if (l.start < l.end) return;
    if (startMoved ? l.start > info.start : l.end >= info.end) {
        if (l.start > 0) --l.start;
    } else if (l.end < UINT32_MAX) {
        ++l.end;
    }
}

} // namespace

void place_loop_start(ZEZuvu::Wave::DataInfo const& info, ZEZuvu::Wave::Loop& l, std::uint32_t v) noexcept {
    l.start = v < info.start ? info.start : std::min({v, l.end, info.end});
    // A loop that ended before the start marker is pulled along.
    l.end = std::max(l.end, l.start);
    keepAFrame(info, l, true);
    l.xfade = std::min(l.xfade, l.end - l.start);
}

void place_loop_end(ZEZuvu::Wave::DataInfo const& info, ZEZuvu::Wave::Loop& l, std::uint32_t v) noexcept {
    const std::uint32_t low = std::max(l.start, info.start);
    l.end = v < low ? low : std::min(v, info.end);
    keepAFrame(info, l, false);
    l.xfade = std::min(l.xfade, l.end - l.start);
}

} // namespace QX::Ui
