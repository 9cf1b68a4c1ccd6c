// Duplication, deletion and replacement of whole waves.
#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "editor/commands/programcommands.h"
#include "editor/core/editing.h"
#include "editor/core/wavebuffercache.h"
#include "editor/waves/mappingsnapshot.h"
#include "editor/waves/waveactions.h"
#include "foundation/file.h"
#include "plugin/wave/buildname.h"
#include "plugin/wave/wav.h"
#include "sampler/quillo.h"
#include "sampler/recorderjob.h"

namespace QX::Ui {

using ZEZuvu::Wave::DataInfo;
using ZEZuvu::Wave::Source;

// The returned pointer shares ownership of a heap-held Ref but points at the wave itself, so the
// wave stays alive until the last copy of the pointer goes.
std::shared_ptr<Source> wave_source(const KRLib::Ref<Wave>& wave) {
    auto owner = std::make_shared<KRLib::Ref<Wave>>(wave);
    return std::shared_ptr<Source>(owner, static_cast<Source*>(wave.get()));
}

TmpWaveTransform::TmpWaveTransform(std::shared_ptr<Source> source) : TransformImpl(std::move(source)) {}

std::shared_ptr<Source> TmpWaveTransform::transform(const DataInfo& info, const ZEZuvu::Wave::BlockFunction& block,
                                                    const std::vector<Range>& ranges) {
    // Removed when the call ends, whether it succeeds or not.
    KRLib::FS::TempFile temp(recorder_job::temp_pattern("qxwave.tmp"));
    const KRLib::FS::Filename file(temp.path());
    {
        // This scope ends the writing objects, the stream last of all, before the same file is
        // opened below for reading.
        KRLib::IO::FileOutStream out(file);
        KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
        ZEZuvu::Wave::WavSink sink(writer);
        ZEZuvu::Wave::SinkTransform render(source_, sink);
        render.transform(info, block, ranges);
        out.flush();
    }
    KRLib::IO::FileInStream in(file);
    KRLib::IO::Reader reader(in);
    // Read into memory: the file goes away at the end of the call.
    const ZEZuvu::Wave::File::file_source_type where(&file, [](const DataInfo&) { return false; });
    return ZEZuvu::Wave::File::Parser::source(reader, where);
}

std::string new_wave_name(const Bank& bank, const std::string& base) {
    // The predicate answers true for a name that some wave of the bank already bears. A caller
    // that makes several waves has to add each one before it names the next, or two of them could
    // get the same name.
    return ZEZuvu::BuildName(base, [&bank](const std::string& name) {
        for (const auto& w : bank.waves)
            if (w->name == name) return true;
        return false;
    });
}

namespace {

bool runnable(const SlotEditor& e) { return e.canModifySets() && !e.waves.empty(); }

// Holds the lock for the add alone, so the render thread does not wait while a caller builds or
// renders a copy.
void append(SlotEditor& e, const KRLib::Ref<Wave>& wave) {
    std::lock_guard lock(e.plugin().processLock);
    e.bank().add(wave);
}

} // namespace

void duplicateWave(SlotEditor& e) {
    if (!runnable(e)) return;
    Editing edit(e, Editor::State::WaveList);
    for (const auto& [position, item] : e.waves.indexed()) {
        // A Ref of its own rather than a reference into the list, because append changes that list
        // before the loop body ends.
        const KRLib::Ref<Wave> w = e.bank().waves.at(std::size_t(position));
        auto copy = KRLib::make_ref<Wave>(KRLib::URL(), w->waveFile(), e.waveContext());
        copy->name = new_wave_name(e.bank(), w->name);
        append(e, copy);
    }
}

void duplicateWaveRange(SlotEditor& e, std::optional<Range> range) {
    if (!runnable(e)) return;
    Editing edit(e, Editor::State::WaveList);
    for (const KRLib::Ref<Wave>& w : selected_waves(e)) {
        const std::string name = new_wave_name(e.bank(), w->name);
        TmpWaveTransform transform(wave_source(w));
        const DataInfo& current = w->info();
        Range r = range ? *range : Range(current.start, current.end);
        // The end is held to the frames first and the start then to that end, so the start cannot
        // pass the end. With 1000 frames, 900 to 1200 becomes 900 to 1000, and 1500 to 2000
        // becomes the empty range 1000 to 1000.
        r.end = std::min(r.end, current.frames);
        r.start = std::min(r.start, r.end);
        const DataInfo info = current.extract(r);
        auto source = transform.transform(info, ZEZuvu::Wave::BlockFunction(), std::vector<Range>{r});
        auto copy = KRLib::make_ref<Wave>(KRLib::URL(), info, ZEZuvu::Wave::File(std::move(source)), e.waveContext());
        copy->name = name;
        append(e, copy);
    }
}

void deleteWave(SlotEditor& e) {
    if (!runnable(e)) return;
    Editing edit(e, Editor::State::WaveList);
    // The collection holds a condition, not a list, and tests it again on each walk. The snapshot
    // therefore has to come before the mappings are cleared: afterwards they no longer play the
    // waves and a walk would miss them.
    const CollectedMappings users = users_of_selection(e);
    snapshot_users(e, users);
    std::lock_guard lock(e.plugin().processLock);
    for_each(users, [](Mapping& m) { m.wave(Wave::none()); });
    e.waves.delete_selected();
}

void deleteMatrix(SlotEditor& e) {
    Editing edit(e, Editor::State::MatrixList);
    if (e.matrices.empty()) return;
    // A region left on a matrix the bank no longer lists would be written
    // into no document, and a restored state would lose what it played.
    std::unordered_set<const WaveMatrix*> going;
    for (const KRLib::Ref<WaveMatrix>& m : selected_items(e.matrices)) going.insert(m.get());
    // The set is captured by value, so the condition carries its own copy for every later walk.
    // The type is tested first, so matrix() is asked only of mappings that play a matrix.
    const CollectedMappings users = collect_mappings(e.bank(), [going](const Mapping& m) {
        return m.type() == Mapping::MatrixType && going.count(m.matrix().get()) != 0;
    });
    snapshot_users(e, users);
    std::lock_guard lock(e.plugin().processLock);
    // Played by nothing, as a document gives back a region whose item went.
    for_each(users, [](Mapping& m) { m.wave(Wave::none()); });
    e.matrices.delete_selected();
}

void deleteUnusedWaves(SlotEditor& e) {
    if (!e.canModifySets()) return;
    Editing structure(e, Editor::State::Structure);
    Editing edit(e, Editor::State::WaveList);
    std::unordered_set<const Wave*> used;
    // An empty condition passes every mapping, regions and matrix cells alike. A wave that sits in
    // a cell thus counts as used even when no region plays that matrix.
    for_each(collect_mappings(e.bank(), {}), [&](Mapping& m) {
        if (m.type() == Mapping::WaveType) used.insert(m.wave().get());
    });
    // The waves after an unused one move up the list: the selection follows
    // its waves there, or the next command would work on the wave that took
    // a selected one's place.
    const std::vector<KRLib::Ref<Wave>> selected = selected_waves(e);
    // Anchor and place are read before the erase, when the selection's positions still fit the
    // list. The Refs keep the selected waves alive, so their addresses can still be compared
    // afterwards.
    const KRLib::Ref<Wave> anchor = e.waves.empty() ? KRLib::Ref<Wave>() : e.wave();
    const std::size_t anchorAt = e.waves.empty() ? 0 : std::size_t(e.waves.anchor());
    std::lock_guard lock(e.plugin().processLock);
    auto& waves = e.bank().waves;
    if (std::erase_if(waves, [&](const KRLib::Ref<Wave>& w) { return !used.count(w.get()); }) == 0) return;
    e.waves.reset(waves);
    if (selected.empty()) return;
    // Gives the wave's new position, or the size of the list when the wave was erased.
    auto at = [&waves](const Wave* w) {
        for (std::size_t i = 0; i < waves.size(); ++i)
            if (waves[i].get() == w) return i;
        return waves.size();
    };
    e.waves.clear();
    for (const KRLib::Ref<Wave>& w : selected)
        if (w.get() != anchor.get() && at(w.get()) < waves.size()) e.waves.insert_at(at(w.get()), false);
    // The anchor goes in after the others. If it was erased and no other selected wave is left,
    // the selection falls on the place it had, held to the last wave: an anchor at 4 with three
    // waves left gives min(4, 2) = 2.
    if (at(anchor.get()) < waves.size()) e.waves.insert_at(at(anchor.get()), false);
    else if (e.waves.empty() && !waves.empty()) e.waves.insert_at(std::min(anchorAt, waves.size() - 1), true);
}

void replaceWaves(SlotEditor& e) {
    // Takes the anchor and at least one other wave. The others lose their mappings but stay in the
    // bank, which is why loadReplacementWave deletes the old wave itself.
    if (!e.canModifySets() || e.waves.size() < 2) return;
    const KRLib::Ref<Wave> anchor = e.bank().waves.at(std::size_t(e.waves.anchor()));
    auto others = std::make_shared<WaveSet>();
    for (const KRLib::Ref<Wave>& w : selected_waves(e))
        if (w.get() != anchor.get()) others->insert(w);
    Editing edit(e, Editor::State::Structure);
    const CollectedMappings users = users_of(e, std::shared_ptr<const WaveSet>(others));
    snapshot_users(e, users);
    std::lock_guard lock(e.plugin().processLock);
    for_each(users, [&](Mapping& m) { m.wave(anchor); });
}

} // namespace QX::Ui

namespace QX::Ui {

void loadReplacementWave(SlotEditor& e, const std::function<void()>& load) {
    if (!runnable(e)) return;
    const KRLib::Ref<Wave> old = e.bank().waves.at(std::size_t(e.waves.anchor()));
    // Hears only the loads made while this command runs.
    const KRLib::notification_registration registration =
        e.qx().bankListeners.add([&e, old](const Bank& now, const Bank& previous) {
            // Only a list that has grown counts as a load; replaceWaves leaves the number of waves
            // as it is and deleteWave lowers it.
            if (now.waves.size() <= previous.waves.size()) return;
            const KRLib::Ref<Wave> loaded = now.waves.back();
            e.waves.reset(e.bank().waves);
            // The loaded wave is inserted last to be the anchor, which replaceWaves gives to the
            // users of the old one. Then the old wave is selected for deleteWave. The replacement
            // has to run first, since deleteWave sets whatever still plays the wave to none.
            e.waves.insert(old, true);
            e.waves.insert(loaded, false);
            replaceWaves(e);
            e.waves.insert(old, true);
            deleteWave(e);
        });
    // Opened before the load and closed after it, so the edits that replaceWaves and deleteWave
    // open from the listener run inside this one.
    Editing edit(e, Editor::State::Structure);
    load();
}

} // namespace QX::Ui
