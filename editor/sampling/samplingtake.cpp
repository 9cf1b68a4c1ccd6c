/*
 * Turns the waves of finished recording runs into bank entries and, on request, regions of the
 * slot's program. collect_take does the adding and answers Deferred before touching anything when
 * the lists are locked, so a caller can simply try again. keep_takes wraps leftover waves and
 * results in a KeptTakes task, whose poll waits for the results, empties them through take_waves
 * and then calls collect_take until it answers Collected.
 */
#include "editor/sampling/samplingtake.h"

#include "editor/commands/programcommands.h"
#include "editor/core/editing.h"
#include "plugin/uikit/asynctasks.h"
#include "sampler/droplayout.h"
#include "sampler/quillo.h"
#include "sampler/region.h"

#include <chrono>
#include <mutex>

namespace QX::Ui {

namespace {

using State = Editor::State;

// An invalid result counts as ready, since waiting on one is undefined and take_waves gives no
// waves for it. The zero timeout asks without blocking the main thread.
bool ready(Sampler::Result const& r) {
    return !r.valid() || r.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Needs at least one wave, as it reads the front of both lists; collect_take returns early on an
// empty take.
void add_regions(SlotEditor& editor, Sampler::Waves const& waves) {
    GroupRef target = editor.group();
    if (!target->active() || !target->empty()) {
        newGroup(editor, waves.front()->name);
        target = editor.group();
    }
    if (!target->active()) return;
    std::vector<RegionRef> regions;
    regions.reserve(waves.size());
    // The regions are built before the process lock is taken, so the lock covers only the
    // insertion.
    for (auto const& w : waves) regions.push_back(KRLib::make_ref<QX::Region>(MapSource(w.get()), Mapping::Mode::Auto));
    {
        Editing edit(editor, State::RegionList);
        std::lock_guard lock(editor.plugin().processLock);
        target->regions.insert(target->regions.end(), regions.begin(), regions.end());
    }
    editor.regions.reset(target->regions);
    editor.regions.insert(regions.front(), true);
}

// Waits in the editor object's task list until its results are ready and
// collected.
class KeptTakes final : public ZEZuvu::Uix::AsyncTasks::Task {
public:
    KeptTakes(Editor& editor, ProgramSlotRef slot, Sampler::Waves waves, std::vector<Sampler::Result> results,
              bool layout)
        : editor_(editor), slot_(std::move(slot)), waves_(std::move(waves)), results_(std::move(results)),
          layout_(layout), closing_(editor.qx().closing.add([this] { closed_ = true; })) {}

    bool poll() override {
        if (closed_) return true;
        // One unfinished result holds back all of them, so the get() calls below never block and
        // the waves keep their order: 1 wave kept, then results of 3 and 2, give 6 in that
        // sequence.
        for (auto const& r : results_)
            if (!ready(r)) return false;
        for (auto& r : results_) {
            Sampler::Waves more = take_waves(editor_, r);
            waves_.insert(waves_.end(), more.begin(), more.end());
        }
        // From here waves_ alone holds the take, so a poll that is deferred below retries with the
        // same waves.
        results_.clear();
        if (!editor_.canModifySets()) return false;
        return collect() == TakeCollection::Collected;
    }

private:
    TakeCollection collect() {
        SlotEditor* active = editor_.slotEditor();
        if (active && active->slot() == slot_) return collect_take(*active, waves_, layout_);
        TakeCollection done = TakeCollection::Deferred;
        {
            // The inner scope destroys this temporary editor before the previously active one is
            // activated again.
            SlotEditor made(editor_, slot_);
            done = collect_take(made, waves_, layout_);
        }
        if (active) active->activate();
        return done;
    }

    Editor& editor_;
    ProgramSlotRef slot_;
    Sampler::Waves waves_;
    std::vector<Sampler::Result> results_;
    bool layout_;
    bool closed_ = false;
    KRLib::notification_registration closing_;
};

} // namespace

TakeCollection collect_take(SlotEditor& editor, Sampler::Waves const& waves, bool layout) {
    if (waves.empty()) return TakeCollection::Collected;
    if (!editor.canModifySets()) return TakeCollection::Deferred;
    try {
        Editing list(editor, State::WaveList);
        {
            std::lock_guard lock(editor.plugin().processLock);
            for (auto const& w : waves) editor.bank().add(w);
        }
        if (layout) add_regions(editor, waves);
        else editor.waves.insert(waves.front(), true);
    } catch (std::exception const& e) {
        // What was added before the failure stays, inside the one step.
        editor.logger().error("Could not add the sampled waves: {}", e.what());
    }
    // A failure also counts as collected: a retry would add the waves already in the bank a second
    // time.
    return TakeCollection::Collected;
}

Sampler::Waves take_waves(Editor& editor, Sampler::Result& result) {
    if (!result.valid()) return {};
    try {
        return result.get();
    } catch (std::exception const& e) {
        editor.logger().error("Sampling failed: {}", e.what());
    } catch (...) {
        editor.logger().error("Sampling failed");
    }
    return {};
}

void keep_takes(SlotEditor& editor, Sampler::Waves waves, std::vector<Sampler::Result> results, bool layout) {
    std::erase_if(results, [](Sampler::Result const& r) { return !r.valid(); });
    if (waves.empty() && results.empty()) return;
    Editor& owner = editor.parent();
    owner.tasks().add(std::make_unique<KeptTakes>(owner, editor.slot(), std::move(waves), std::move(results), layout));
}

} // namespace QX::Ui
