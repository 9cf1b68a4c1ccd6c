// The arpeggiator through the engine: held keys come back as the notes of
// the slot's current pattern, each at its own frame.
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <set>

using namespace enginefixture;
using namespace QX;

TEST(SlotArpeggiator, HeldKeysPlayThePatternsStepsAtTheirFrames) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    auto& arps = s.slot->arps;
    arps.on = true;
    // Pattern 3: up over the held keys in eighth notes; the other patterns
    // would play sixteenths.
    arps.pattern = 3;
    auto& p = arps.patterns[3];
    p.rate = ZEZuvu::Beat{1, 8, ZEZuvu::BeatTraits::Straight};
    p.size = std::uint8_t(4);
    constexpr int Block = 64;
    Rig rig(Block, 48000);
    rig.install(s);
    // At 120 beats a minute an eighth is 12000 frames.
    rig.send({on(60, 100, 10), on(64, 100, 10)});
    struct Start {
        int frame, key;
    };
    std::vector<Start> starts;
    std::set<std::uint64_t> seen;
    for (int b = 0; b < 60000 / Block; ++b) {
        rig.render();
        for (auto const& v : rig.q->voices)
            if (v.active() && seen.insert(v.age()).second) starts.push_back({b * Block, v.playing().key});
    }
    const std::vector<Start> expected{{0, 60}, {12000, 64}, {24000, 60}, {36000, 64}, {48000, 60}};
    ASSERT_EQ(starts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(starts[i].key, expected[i].key);
        EXPECT_NEAR(starts[i].frame, expected[i].frame + 10, Block);
    }
    // The notes end with their steps: the last one and at most the fade of
    // the one before.
    EXPECT_LE(rig.sounding(), 2);
}

// The arpeggiator switched off while it plays a key an octave up: that
// note ends, although the key the user lets go is the one below it, and
// switched on again the arpeggiator holds no key.
TEST(SlotArpeggiator, SwitchedOffWhileItPlaysItEndsItsNotesAndHoldsNoKey) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 4));
    auto& arps = s.slot->arps;
    arps.on = true;
    auto& p = arps.patterns[std::size_t(arps.pattern)];
    for (auto& step : p.steps) step.octave = 1;
    Rig rig(64, 48000);
    rig.install(s);
    rig.send({on(60, 100)});
    rig.renderSeconds(0.05);
    ASSERT_EQ(rig.sounding(), 1);
    ASSERT_EQ(rig.q->voices[0].playing().key, 72);

    arps.on = false;
    rig.render();
    rig.send({off(60)});
    rig.renderSeconds(0.5);
    EXPECT_EQ(rig.sounding(), 0) << "the note an octave up plays on";
    arps.on = true;
    rig.renderSeconds(0.5);
    EXPECT_EQ(rig.sounding(), 0) << "a key let go while it was off still plays";
    EXPECT_TRUE(s.slot->arpRuntime->arpeggiator.held.none());
}

// A key held before the arpeggiator comes on is the player's note: its
// note-off ends it, and leaves the arpeggiator's notes of the keys pressed
// since alone.
TEST(SlotArpeggiator, AKeyHeldBeforeItCameOnEndsWithItsNoteOff) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 8));
    auto& arps = s.slot->arps;
    arps.pattern = 3;
    arps.patterns[3].rate = ZEZuvu::Beat{1, 4, ZEZuvu::BeatTraits::Straight};
    Rig rig(64, 48000);
    rig.install(s);
    auto held = [&rig](int key) {
        int n = 0;
        for (auto const& v : rig.q->voices) n += v.active() && !v.released() && v.playing().key == key;
        return n;
    };
    rig.send({on(60, 100)});
    rig.render(4);
    ASSERT_EQ(held(60), 1);
    arps.on = true;
    rig.send({on(64, 100)});
    rig.render(4);
    ASSERT_EQ(held(64), 1);
    rig.send({off(60)});
    rig.render(4);
    EXPECT_EQ(held(60), 0) << "the key let go plays on";
    EXPECT_EQ(held(64), 1) << "the arpeggiator's note ended with another key";
    rig.send({off(64)});
    rig.renderSeconds(0.5);
    EXPECT_EQ(rig.sounding(), 0);
}

// All notes off and all sound off stop the arpeggiator of the channel with
// the keys it holds, also a key whose press came at the same frame: the
// press waits in the arpeggiator's queue, and a key it took up afterwards
// would play on for ever.
TEST(SlotArpeggiator, AllNotesOffAndAllSoundOffStopItsKeys) {
    struct Case {
        int controller, pressFrame;
    } const cases[] = {{123, 10}, {123, 0}, {120, 10}, {120, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.controller) + " after a press at frame " + std::to_string(c.pressFrame));
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave(48000 * 8));
        s.slot->arps.on = true;
        Rig rig(64, 48000);
        rig.install(s);
        rig.send({on(60, 100, c.pressFrame), cc(c.controller, 0, 10)});
        rig.renderSeconds(0.5);
        EXPECT_EQ(rig.sounding(), 0);
        EXPECT_TRUE(s.slot->arpRuntime->arpeggiator.held.none());
    }
}

// More keys at one frame than the slot's queue holds: the render thread
// queues them without growing the queue, and the releases that follow still
// reach the arpeggiator, which holds no key afterwards.
TEST(SlotArpeggiator, AFloodOfKeysAtOneFrameAllocatesNothingAndLeavesNoKeyHeld) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 8));
    s.slot->arps.on = true;
    Rig rig(512, 48000);
    rig.install(s);
    rig.render();
    std::vector<MidiEvent> flood;
    for (int i = 0; i < 600; ++i) flood.push_back(on(i % 128, 100, 5));
    for (int key = 0; key < 128; ++key) flood.push_back(off(key, 5));
    ASSERT_GT(flood.size(), SlotArpRuntime::QueueCapacity);
    rig.q->processMidiEvents(flood.data(), flood.size());
    std::size_t allocations = 0;
    {
        qxtest::AllocationTrace trace;
        qxtest::AllocationScope scope;
        {
            std::lock_guard lock(rig.q->processLock);
            rig.q->doProcess(rig.block, false);
        }
        allocations = scope.count();
        EXPECT_EQ(allocations, 0u) << trace.where();
    }
    EXPECT_TRUE(s.slot->arpRuntime->arpeggiator.held.none());
    rig.renderSeconds(0.5);
    EXPECT_EQ(rig.sounding(), 0);
}

// Arpeggiators of several slots at a fast rate fill the engine's list of
// slot notes of one long sub-block. A note-off that comes when the list is
// full still ends its note: here the third slot's note, started in a short
// sub-block, ends in the long one the first two slots fill.
TEST(SlotArpeggiator, ANoteOffStillEndsItsNoteWhenTheSlotsFillTheBlock) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 8));
    // The first two slots play a program of nothing: their notes start no
    // voice, so none is taken from the third.
    auto silent = KRLib::make_ref<Program>();
    s.bank.add(silent);
    auto& slots = s.bank.current->slots;
    for (int i = 0; i < 2; ++i)
        slots.insert(slots.begin(), KRLib::make_ref<ProgramSlot>(ZEZuvu::Midi::Channel(0), silent, 0));
    for (auto const& slot : slots) slot->arps.on = true;
    Rig rig(8192, 48000);
    rig.install(s);
    rig.q->context().tempo = 1e9; // a step a frame
    rig.send({on(60, 100, 0)});
    rig.render();
    // Short sub-blocks first: the third slot's notes get in there.
    rig.send({cc(1, 0, 1), cc(1, 0, 2)});
    rig.render();
    rig.send({off(60, 0)});
    rig.renderSeconds(0.5);
    EXPECT_EQ(rig.sounding(), 0);
}
