// Finished takes become waves of the bank and, with the layout option,
// regions of the slot's program, as one undo step; a take outlives the view
// that recorded it; and whole auto-sampling and resampling runs started from
// the editor play back at the pitches they recorded.
#include "editor/commands/programcommands.h"
#include "tests/editor/sampling/samplingfixture.h"

#include <gtest/gtest.h>

using namespace samplingfixture;
using QX::SamplerPreset;

namespace {

// A plain recording of `blocks` blocks of the input, switched on and off
// with "Begin/end recording".
void recordTake(SamplingRig& rig, int blocks) {
    // The button works as a toggle, so the run starts and ends with the same click and the switch
    // is checked after each. The second click does not bring the wave into the bank: no block is
    // rendered after it here, so callers go on with finish(), which renders while the recorder is
    // registered and then turns the idle tick.
    rig.click(Control::Sample);
    EXPECT_TRUE(rig.sampler().sample());
    rig.play(blocks);
    rig.click(Control::Sample);
    EXPECT_FALSE(rig.sampler().sample());
}

QX::Program& program(SamplingRig const& rig) { return rig.slot->program(); }

// The dominant frequency of a note played on the slot's channel.
double playedHz(SamplingRig& rig, int channel, int key) {
    {
        // Voices left from an earlier note would mix into the measurement. They are killed under
        // the process lock, two blocks are rendered, and only then is the collected output
        // cleared, so the zero crossings counted below come from this note alone. The channel
        // counts from 0: the rig's second slot, on channel 2, is reached with 1.
        std::lock_guard lock(rig.q->processLock);
        rig.q->killAllVoices();
    }
    rig.render(2);
    rig.left.clear();
    rig.send({enginefixture::on(key, 100, 0, channel)});
    rig.renderSeconds(0.15);
    rig.send({enginefixture::off(key, 0, channel)});
    return recorderfixture::zeroCrossingHz(rig.left, rig.q->context().samplerate);
}

// Through the driver: the mode, the keys from 60 to 72, the note times, and
// the layout of the new waves in the slot's program.
void setSequence(SamplingRig& rig, Control mode, char const* step, char const* hold, char const* release) {
    rig.click(mode);
    // One note of the sequence takes hold plus release plus gap. The gap is fixed at 50 ms here,
    // so a test that computes note positions has to add it to the two times it passes in.
    for (auto [control, text] : {std::pair{Control::HighKey, "72"}, std::pair{Control::LowKey, "60"},
                                 std::pair{Control::KeyStep, step}, std::pair{Control::Hold, hold},
                                 std::pair{Control::Release, release}, std::pair{Control::Gap, "50 ms"}})
        rig.type(control, text);
    // This click flips the option, so it switches the layout on only in a rig where it is still
    // off; calling the helper twice on one rig would switch it off again.
    rig.click(Control::Layout);
}

} // namespace

TEST(SamplingTake, CollectionFillsTheWaveListAndTheTargetGroupInOneStep) {
    enum class Target { WavesOnly, NoGroup, EmptyGroup, GroupWithRegions, NoProgram };
    struct Case {
        char const* name;
        Target target;
    };
    for (Case const c : {Case{"layout off", Target::WavesOnly}, Case{"no active group", Target::NoGroup},
                         Case{"an empty active group", Target::EmptyGroup},
                         Case{"an active group with regions", Target::GroupWithRegions},
                         Case{"a slot without program", Target::NoProgram}}) {
        SCOPED_TRACE(c.name);
        // These two cases need a program without groups, which is the empty one on the rig's
        // second slot. The other cases work on the first slot's program.
        SamplingRig rig(c.target == Target::NoGroup || c.target == Target::EmptyGroup);
        QX::Ui::SlotEditor& slot = *rig.slot;
        if (c.target == Target::EmptyGroup) QX::Ui::newGroup(slot, "Empty");
        if (c.target == Target::GroupWithRegions) {
            // The selection matters, not just the regions' presence: the selected regions are
            // noted in `moved` below, and the group made for the take must begin with them.
            slot.regions.insert_at(0, true);
            slot.regions.insert_at(1, false);
        }
        if (c.target == Target::NoProgram) {
            std::lock_guard lock(rig.q->processLock);
            slot.slot()->program = QX::Program::none();
        }
        rig.win.run();
        rig.sampler().NameTemplate = "Take";
        QX::GroupRef const active = slot.group();
        std::vector<QX::RegionRef> const moved = QX::Ui::selected_items(slot.regions);
        std::size_t const groups = program(rig).groups.size();
        std::size_t const waves = rig.bank().waves.size();
        std::size_t const steps = rig.ui.queue().size();
        // The counts and the bank image are taken after the case is prepared, so the steps and
        // changes of the preparation are not blamed on the collection, and the single undo at the
        // end must lead back to exactly this state.
        editorfixture::BankImage const before(rig.bank());

        recordTake(rig, 4);
        // Switched on after the run began: the wave comes without a zone.
        if (c.target != Target::WavesOnly) rig.click(Control::Layout);
        ASSERT_TRUE(rig.finish(waves + 1));
        KRLib::Ref<QX::Wave> const taken = rig.bank().waves.back();
        EXPECT_EQ(taken->name, "Take");
        EXPECT_EQ(rig.ui.queue().size(), steps + 1) << "one step for the whole collection";
        // Looked up only after the collection, because in the case without a program the slot gets
        // another program than the one it had when `groups` was counted.
        QX::Program const& p = program(rig);
        switch (c.target) {
        case Target::WavesOnly:
            EXPECT_EQ(slot.wave().get(), taken.get());
            EXPECT_EQ(p.groups.size(), groups);
            break;
        // An active group that is empty is filled in place: no group is added, and it keeps its
        // own name instead of taking the wave's.
        case Target::EmptyGroup:
            EXPECT_EQ(p.groups.size(), groups);
            EXPECT_EQ(slot.group().get(), active.get());
            EXPECT_EQ(active->name, "Empty");
            break;
        // The new program takes the wave's name and must also pass the checks for a new group,
        // hence the fall through. Its group count is compared with 1, since `groups` was counted
        // on the placeholder program.
        case Target::NoProgram:
            EXPECT_EQ(p.name, "Take");
            [[fallthrough]];
        case Target::NoGroup:
        case Target::GroupWithRegions:
            EXPECT_EQ(p.groups.size(), c.target == Target::NoProgram ? 1u : groups + 1);
            EXPECT_EQ(slot.group()->name, "Take");
            break;
        }
        if (c.target != Target::WavesOnly) {
            QX::Group const& g = *slot.group();
            // Regions that were selected come first and in their old order, and the take's region
            // goes last. Without a selection `moved` is empty and the group holds just the new
            // region.
            ASSERT_EQ(g.regions.size(), moved.size() + 1);
            for (std::size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(g.regions[i].get(), moved[i].get());
            EXPECT_EQ(g.regions.back()->wave().get(), taken.get());
            EXPECT_EQ(slot.region().get(), g.regions.back().get()) << "the new region is selected";
            QX::Region const& r = *g.regions.back();
            EXPECT_EQ(r.bounds, (ZEZuvu::Midi::Bounds{0, 0, 127, 127})) << "a wave without a zone spans every key and velocity";
        }
        // One undo has to take back the wave, the region, any new group or program and the move of
        // the selected regions together; a part recorded as a step of its own would show up as a
        // difference.
        rig.ui.queue().undo();
        EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    }
}

TEST(SamplingTake, TwoRunsBeforeACollectionComeAsOneStepInTheirOrder) {
    SamplingRig rig;
    rig.sampler().NameTemplate = "First";
    rig.click(Control::Sample);
    // Rendering directly instead of with play() keeps the idle tick from running, so the first
    // take is still waiting when the second begins. With play() the takes could be collected one
    // by one, as two steps.
    rig.render(3);
    rig.sampler().sample(false);
    // The switch takes effect in a rendered block. This one ends the first run before the name
    // template changes and the second run starts.
    rig.render(1);
    rig.sampler().NameTemplate = "Second";
    rig.sampler().sample(true);
    rig.render(3);
    rig.sampler().sample(false);
    rig.render(1);
    std::size_t const waves = rig.bank().waves.size();
    std::size_t const steps = rig.ui.queue().size();
    ASSERT_TRUE(rig.finish(waves + 2));
    ASSERT_EQ(rig.bank().waves.size(), waves + 2);
    EXPECT_EQ(rig.bank().waves[waves]->name, "First");
    EXPECT_EQ(rig.bank().waves[waves + 1]->name, "Second");
    EXPECT_EQ(rig.ui.queue().size(), steps + 1);
}

TEST(SamplingTake, ATakeOutlivesTheViewThatRecordedIt) {
    enum class Closing { PanelOnly, PanelAndSlotEditor, DuringTheRun };
    for (Closing const closing : {Closing::PanelOnly, Closing::PanelAndSlotEditor, Closing::DuringTheRun}) {
        SCOPED_TRACE(int(closing));
        // The second slot's program starts out empty, so the one region found at the end can only
        // come from this take.
        SamplingRig rig(true);
        rig.sampler().NameTemplate = "Kept";
        rig.click(Control::Layout);
        std::size_t const waves = rig.bank().waves.size();
        rig.click(Control::Sample);
        rig.play(4);
        if (closing != Closing::DuringTheRun) {
            // The take ends at the next block; no idle tick sees it before the view goes.
            rig.sampler().sample(false);
            rig.render(1);
        }
        // In the last case the recorder is still running here, and closing the panel is what ends
        // the take; no block is rendered afterwards.
        rig.closePanel();
        if (closing == Closing::PanelAndSlotEditor) rig.slot.reset();
        // finish() cannot be used from here on, as it asks the panel for its sampler and the panel
        // is gone. Idle turns alone must bring the wave in.
        ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return rig.bank().waves.size() == waves + 1; }));
        KRLib::Ref<QX::Wave> const kept = rig.bank().waves.back();
        EXPECT_EQ(kept->name, "Kept");
        // The length is 4 * 512 = 2048 frames for each way of closing: the extra block rendered to
        // end the take in the first two cases adds nothing to it.
        EXPECT_EQ(kept->info().frames, 4u * 512u);
        // Laid out in the slot's program as the recorder was asked.
        QX::Program const& p = *rig.bank().current->slots.at(1)->program;
        ASSERT_FALSE(p.groups.empty());
        ASSERT_EQ(p.groups.back()->regions.size(), 1u);
        EXPECT_EQ(p.groups.back()->regions.back()->wave().get(), kept.get());
        EXPECT_TRUE(rig.ui.queue().hasUndo());
    }
}

TEST(SamplingTake, AnAutoSamplingRunFromTheEditorPlaysBackAtTheRecordedPitches) {
    SamplingRig rig(true);
    setSequence(rig, Control::MidiGen, "6", "200 ms", "100 ms");
    rig.type(Control::NamePattern, "Tone {K}");
    QX::Sampler const& s = rig.sampler();
    ASSERT_EQ(s.sequence.axes[0].Lo, 60);
    ASSERT_EQ(s.sequence.axes[0].Hi, 72);
    ASSERT_EQ(s.sequence.axes[0].Step, 6);
    rig.win.shot("sampler-editor-auto-sampling");

    // The outside instrument: one tone per note, where the notes the host
    // hears come back through its input two blocks later.
    double const rate = rig.q->context().samplerate;
    // These are frames at 48 kHz and must match the times typed above: 200 ms are 9600, 100 ms are
    // 4800 and the 50 ms gap is 2400. Notes therefore start 16800 frames apart, and the tones in
    // the file begin at 1024, 17824 and 34624.
    std::uint64_t const hold = 9600, note = 9600 + 4800 + 2400, latency = 2 * 512;
    int const keys[] = {60, 66, 72};
    std::vector<Tone> tones;
    for (int k = 0; k < 3; ++k) tones.push_back({keys[k], latency + std::uint64_t(k) * note, hold});
    std::filesystem::path const wav = rig.temp.dir / "tones.wav";
    // The file lasts one note period longer than the three notes need, so the input does not run
    // out before the last take is complete.
    writeTones(wav, tones, 4 * note + 2 * latency, rate);
    rig.feed(wav);

    std::size_t const waves = rig.bank().waves.size();
    rig.click(Control::Sample);
    ASSERT_TRUE(rig.finish(waves + 3));
    EXPECT_FALSE(rig.sampler().sample()) << "the run ended by itself";

    auto const notes = rig.host.notesOn();
    ASSERT_EQ(notes.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(keys[k]);
        EXPECT_EQ(notes[std::size_t(k)].event.data1, keys[k]);
        // The notes are due at frames 0, 16800 and 33600. The second lies 416 frames into its
        // block (32 * 512 = 16384), so the event's offset inside the block has to be right too.
        EXPECT_EQ(notes[std::size_t(k)].frame, std::uint64_t(k) * note);
    }
    QX::Program const& p = program(rig);
    ASSERT_EQ(p.groups.size(), 1u);
    QX::Group const& g = *p.groups.front();
    EXPECT_EQ(g.name, rig.bank().waves[waves]->name);
    ASSERT_EQ(g.regions.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(keys[k]);
        QX::Region const& r = *g.regions[std::size_t(k)];
        EXPECT_EQ(r.wave().get(), rig.bank().waves[waves + std::size_t(k)].get());
        EXPECT_EQ(r.wave()->info().root, keys[k]);
        EXPECT_LE(r.bounds.lowKey, keys[k]);
        EXPECT_GE(r.bounds.highKey, keys[k]);
        // Neighbouring keys are almost 6 percent apart, so a tolerance of 1 percent still catches
        // a region that plays its wave a semitone off.
        EXPECT_NEAR(playedHz(rig, 1, keys[k]), recorderfixture::keyHz(keys[k]), recorderfixture::keyHz(keys[k]) * 0.01);
    }
}

TEST(SamplingTake, ResamplingTheInstanceFromTheEditorPlaysBackWhatItPlayed) {
    SamplingRig rig(true);
    int const keys[] = {60, 72};
    std::vector<double> live;
    // The reference pitches are measured on the first slot before anything is recorded; the
    // resampled regions on the second slot are compared with them at the end.
    for (int k : keys) live.push_back(playedHz(rig, 0, k));
    {
        std::lock_guard lock(rig.q->processLock);
        rig.q->killAllVoices();
    }
    setSequence(rig, Control::Resample, "12", "150 ms", "50 ms");
    // The instance's own first output.
    auto& bus = dynamic_cast<KRUi::Menu&>(rig.control(Control::Bus));
    // The menu lists the input busses before the outputs, so the number of inputs is the index of
    // the first output: with two inputs, entries 0 and 1 are inputs and entry 2 is the output
    // wanted here.
    int const out1 = rig.q->num_busses(Scope::Input);
    bus.select(bus.entries.at(std::size_t(out1)).get(), true);
    rig.win.run();
    ASSERT_EQ(rig.sampler().Bus.value(), out1);

    std::size_t const waves = rig.bank().waves.size();
    rig.click(Control::Sample);
    ASSERT_TRUE(rig.finish(waves + 2));
    EXPECT_TRUE(rig.host.notesOn().empty()) << "resampling plays into the instance, not the host";
    QX::Program const& p = program(rig);
    ASSERT_EQ(p.groups.size(), 1u);
    ASSERT_EQ(p.groups.front()->regions.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(keys[k]);
        EXPECT_NEAR(playedHz(rig, 1, keys[k]), live[k], live[k] * 0.01);
    }
}
