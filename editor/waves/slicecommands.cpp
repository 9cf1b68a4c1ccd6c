// The slices of the active wave: laid out as a group, deleted, turned into
// waves and freed of overlaps.
#include <algorithm>
#include <mutex>

#include "editor/core/editing.h"
#include "editor/core/replaceactions.h"
#include "editor/waves/mappingsnapshot.h"
#include "editor/waves/slicer.h"
#include "editor/waves/waveactions.h"

namespace QX::Ui {

using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;

namespace {

bool sliced(const SlotEditor& e) {
    return e.canModifySets() && !e.waves.empty() && e.bank().waves.at(std::size_t(e.waves.anchor()))->info().hasSlices();
}

// A program for a slot that has none, named after the wave.
void ensureProgram(SlotEditor& e, const std::string& name) {
    if (e.program().active()) return;
    Editing slot(e, Editor::State::Slot);
    Editing list(e, Editor::State::ProgramList);
    auto program = KRLib::make_ref<Program>();
    program->name = name;
    {
        std::lock_guard lock(e.plugin().processLock);
        e.bank().add(program);
    }
    e.programs.reset(e.bank().programs);
    e.programs.insert(program, true);
}

// A new group of the slot's program, named after the wave, that becomes the
// active group; it plays the program's first sound, or a new one.
GroupRef newGroup(SlotEditor& e, const std::string& name) {
    Program& program = e.program();
    if (program.sounds.empty()) {
        Editing edit(e, Editor::State::SoundList);
        std::lock_guard lock(e.plugin().processLock);
        program.sounds.push_back(KRLib::make_ref<SoundParams>(name));
    }
    Editing edit(e, Editor::State::GroupList);
    auto group = KRLib::make_ref<Group>(program.sounds.front());
    group->name = name;
    {
        std::lock_guard lock(e.plugin().processLock);
        program.groups.push_back(group);
    }
    e.groups.reset(program.groups);
    e.groups.insert(group, true);
    return group;
}

} // namespace

void layoutSlices(SlotEditor& e) {
    if (!sliced(e)) return;
    const KRLib::Ref<Wave> wave = e.wave();
    std::vector<RegionRef> regions =
        Slicer::layout(wave, wave->info().loops, std::nullopt, e.settings().fixedKeyRange.value());
    Editing edit(e, Editor::State::Structure);
    ensureProgram(e, wave->name);
    const GroupRef target = newGroup(e, wave->name);
    Plugin* plugin = &e.plugin();
    e.run(std::make_unique<LambdaAction>(
        "slice", Editor::State::RegionList, true,
        [plugin, target, regions] {
            std::lock_guard lock(plugin->processLock);
            target->regions = regions;
        },
        LambdaAction::Function()));
}

void deleteAllSlices(SlotEditor& e) {
    if (!sliced(e)) return;
    e.loops.clear();
    e.loops.insert_if([](const Loop& l) { return l.slice(); });
    deleteLoop(e);
}

void slicesToWaves(SlotEditor& e) {
    if (!sliced(e)) return;
    const std::vector<Loop> loops = e.wave()->info().loops;
    Editing edit(e, Editor::State::Structure);
    for (const Loop& l : loops)
        if (l.slice()) duplicateWaveRange(e, Range(l.start, l.end));
}

void removeSliceOverlap(SlotEditor& e) {
    if (!sliced(e)) return;
    const KRLib::Ref<Wave> wave = e.wave();
    std::vector<Loop> loops = wave->info().loops;
    const std::uint32_t marker = wave->info().end;
    // A slice ends at the latest where the slice after it in the wave
    // starts, whatever their order in the list: a slice made from a loop
    // added at the end of the list, or one lying past the end marker, was
    // cut to end before its own start. A slice that starts where another
    // does has no frames that are its alone to give up.
    for (Loop& l : loops) {
        if (l.mode != LoopBase::Slice) continue;
        std::uint32_t limit = marker > l.start ? marker : l.end;
        for (const Loop& o : wave->info().loops)
            if (o.slice() && o.start > l.start) limit = std::min(limit, o.start);
        l.end = std::min(l.end, limit);
    }
    Editing edit(e, Editor::State::LoopList);
    std::lock_guard lock(e.plugin().processLock);
    wave->info().loops = std::move(loops);
}

} // namespace QX::Ui
