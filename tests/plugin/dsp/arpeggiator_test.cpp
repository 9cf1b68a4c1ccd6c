// The arpeggiator: held chords become timed note lists at 120 BPM for each
// mode, gate, swing and strum; hold, rests, long steps, stops; and patterns
// read from standard MIDI files play back as the files' notes.
#include "plugin/dsp/arpeggiator.h"
#include "plugin/dsp/arpeggiatorpattern.h"

#include "tests/support/alloc_counter.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace ZEZuvu;
using ZEZuvu::FX::Arpeggiator;

namespace {

// A note-on or note-off at a frame counted from the harness's start, not from the sub-block it
// came out of.
struct Note {
    bool on;
    int key;
    long frame;
    int velocity = -1; // -1: not compared
};

std::ostream& operator<<(std::ostream& out, Note const& n) {
    return out << (n.on ? "on " : "off ") << n.key << " @" << n.frame << " v" << n.velocity;
}

// A slot's arpeggiator driven the way the engine drives it: queued events
// with offset 0 at the start of each sub-block.
class ArpHarness {
public:
    explicit ArpHarness(double tempo = 120) : ctx(0, 0) {
        ctx.tempo = tempo;
        queue.reserve(64);
    }

    // The events wait in the queue for the next render call and take effect at its first frame.
    // The default velocity of 100 is the one monoNotes expects.
    void press(std::initializer_list<int> keys, int velocity = 100) {
        for (int k : keys) queue.emplace_back(Midi::Data(Midi::Msg::NoteOn, 0, k, velocity), 0, 0);
    }
    void release(std::initializer_list<int> keys) {
        for (int k : keys) queue.emplace_back(Midi::Data(Midi::Msg::NoteOff, 0, k, 0), 0, 0);
    }
    // Cuts the time into sub-blocks of at most 256 frames: 7000 frames become 27 full ones and one
    // of 88. Events queued beforehand go into the first sub-block. handleEvents replaces the
    // queue's content with its output, whose times count from the sub-block's start, so the clock
    // is added to get absolute frames.
    void render(long frames, bool hold = false, bool active = true) {
        while (frames > 0) {
            const int n = int(std::min<long>(frames, 256));
            arp.handleEvents(ctx, pattern, queue, n, active, hold);
            for (auto const& e : queue) {
                if (e.msg() == 0x90) out.push_back({true, e.data1, clock + e.time, e.data2});
                else if (e.msg() == 0x80) out.push_back({false, e.data1, clock + e.time});
                else passed.push_back(e);
            }
            // Without this the output just collected would go back in as input of the next
            // sub-block.
            queue.clear();
            clock += n;
            frames -= n;
        }
    }

    DSPContext ctx;
    Arpeggiator arp;
    Arpeggiator::Params pattern;
    std::vector<MidiEvent> queue;
    std::vector<Note> out;
    // Everything that came out and is neither a note-on nor a note-off.
    std::vector<MidiEvent> passed;
    long clock = 0;
};

// A sixteenth at 120 BPM and 44.1 kHz.
constexpr double StepFrames = 5512.5;
// Cuts off the fraction: step 1 is frame 5512 and step 2 is frame 11025. Steps can therefore
// differ by a frame in length, which expectNotes allows for.
long at(double steps) { return long(steps * StepFrames); }

// One note per step: on at the step (plus a delay), off after `gate` steps.
std::vector<Note> monoNotes(std::vector<int> const& keys, double gate = 1, double oddDelay = 0) {
    std::vector<Note> v;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        double start = double(i) + (i % 2 ? oddDelay : 0);
        // A late note still ends by the next whole step: with a gate of 1 and a delay of 0.5, step
        // 1 sounds from 1.5 to 2 and not to 2.5.
        double end = std::min(start + gate, double(i + 1));
        v.push_back({true, keys[i], at(start), 100});
        v.push_back({false, keys[i], at(end)});
    }
    return v;
}

// Compares only as many notes as are wanted. Tests render a few frames past the last step, so the
// start of a further note may follow; a test that needs the exact count checks it itself. Frames
// may differ by one because steps are not whole frames long.
void expectNotes(std::vector<Note> const& got, std::vector<Note> const& want, std::string const& what) {
    SCOPED_TRACE(what);
    // Returns from this helper only, so the calling test goes on after a list that is too short.
    ASSERT_GE(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(got[i].on, want[i].on) << got[i];
        EXPECT_EQ(got[i].key, want[i].key) << got[i];
        EXPECT_LE(std::labs(got[i].frame - want[i].frame), 1) << got[i] << " wanted at " << want[i].frame;
        if (want[i].velocity >= 0) {
            EXPECT_EQ(got[i].velocity, want[i].velocity) << got[i];
        }
    }
}

} // namespace

TEST(Arpeggiator, EachModeOrdersTheHeldChord) {
    const int C = 60, E = 64, G = 67, c = 72, e = 76, g = 79;
    struct Case {
        Arpeggiator::Mode mode;
        std::vector<int> keys;
    };
    // With one octave added, three keys give a cycle of six notes. Down falls within each octave
    // but still goes from the lower octave to the upper. UpDown turns at the top and bottom
    // without repeating them, while UpDown2 plays the chord up and back with its ends doubled
    // before it moves up an octave.
    const Case cases[] = {
        {Arpeggiator::Up, {C, E, G, c, e, g, C, E, G}},
        {Arpeggiator::Down, {G, E, C, g, e, c, G, E, C}},
        {Arpeggiator::UpDown, {C, E, G, c, e, g, e, c, G, E, C, E, G}},
        {Arpeggiator::UpDown2, {C, E, G, G, E, C, c, e, g, g, e, c, C, E, G}},
    };
    for (auto const& k : cases) {
        ArpHarness h;
        h.pattern.mode.value(k.mode);
        h.pattern.octave = 1;
        // Pressed out of order, so the result shows that pitch decides and not the order of
        // pressing.
        h.press({G, C, E});
        h.render(at(double(k.keys.size())) + 10);
        expectNotes(h.out, monoNotes(k.keys), std::string(Arpeggiator::mode_table().name(k.mode)));
    }
}

TEST(Arpeggiator, GateAndSwingSetWhenNotesStartAndEnd) {
    struct Case {
        float gate, shuffle;
        double expectedGate, oddDelay;
    };
    // Full shuffle puts odd steps half a step late and leaves their ends on the grid. In the last
    // case step 1 runs from 1.25 to 1.75: a delay of a quarter step, then a gate of half a step.
    const Case cases[] = {{1, 0, 1, 0}, {0.5f, 0, 0.5, 0}, {0.25f, 0, 0.25, 0}, {1, 1, 1, 0.5}, {0.5f, 0.5f, 0.5, 0.25}};
    for (auto const& c : cases) {
        ArpHarness h;
        h.pattern.length = c.gate;
        h.pattern.shuffle = c.shuffle;
        h.press({60, 64});
        h.render(at(6) + 10);
        expectNotes(h.out, monoNotes({60, 64, 60, 64, 60, 64}, c.expectedGate, c.oddDelay),
                    "gate " + std::to_string(c.gate) + " shuffle " + std::to_string(c.shuffle));
    }
}

TEST(Arpeggiator, PolySpreadsTheChordByTheStrum) {
    for (float strum : {1.f, 0.f}) {
        ArpHarness h;
        h.pattern.mode.value(Arpeggiator::Poly);
        h.pattern.strum = strum;
        h.press({60, 64, 67, 70});
        h.render(at(2) + 10);
        // Four keys, strum 1: d = L / 8, so the chord spreads over 3/8 of a step.
        const double d = strum * 0.5 / 4;
        const int keys[] = {60, 64, 67, 70};
        std::vector<Note> want;
        for (int step = 0; step < 2; ++step) {
            for (int i = 0; i < 4; ++i) want.push_back({true, keys[i], at(step + i * d), 100});
            // The strum moves the starts only; the whole chord ends with the step.
            for (int i = 0; i < 4; ++i) want.push_back({false, keys[i], at(step + 1)});
        }
        expectNotes(h.out, want, "strum " + std::to_string(strum));
    }
}

TEST(Arpeggiator, RestsLongStepsAndStepOffsets) {
    ArpHarness h;
    // Lengths count quarters of a step, so 4 fills one step. A note longer than its step covers
    // the following ones: step 3 does not start after step 2's length of 8, nor step 5 after step
    // 4's length of 5.
    auto& steps = h.pattern.steps;
    steps[1].on = false;
    steps[1].length = 16; // a rest lasts one step whatever its length
    steps[2].length = 8;  // two full steps
    steps[4].length = 5;  // one step and a quarter, occupying two
    // Octave and semitones add up on the held key: 60 + 12 - 2 = 70. The step's own velocity
    // replaces the 100 of the pressed key.
    steps[4].octave = 1;
    steps[4].semi = -2;
    steps[4].velocity = 64;
    steps[6].length = 2;  // half a step
    h.press({60});
    h.render(at(8) + 10);
    const std::vector<Note> want = {
        {true, 60, at(0), 100}, {false, 60, at(1)},   {true, 60, at(2), 100}, {false, 60, at(4)},
        {true, 70, at(4), 64},  {false, 70, at(5.25)}, {true, 60, at(6), 100}, {false, 60, at(6.5)},
        {true, 60, at(7), 100},
    };
    expectNotes(h.out, want, "pattern");
}

TEST(Arpeggiator, PatternLoopsAtItsSize) {
    ArpHarness h;
    h.pattern.size = 3;
    // The loop point is an index from 0, so step 0 plays once and the steps then run 1, 2, 1, 2.
    h.pattern.loop = 1;
    for (int i = 0; i < 3; ++i) h.pattern.steps[std::size_t(i)].semi = std::int8_t(i);
    h.press({60});
    h.render(at(6) + 10);
    expectNotes(h.out, monoNotes({60, 61, 62, 61, 62, 61}), "loop to step 1");
}

TEST(Arpeggiator, ReleasingTheLastKeyStopsAtTheReleaseFrame) {
    ArpHarness h;
    h.press({60, 64});
    h.render(7000);
    // One key is still held, so the arpeggio goes on for these 1000 frames.
    h.release({60});
    h.render(1000);
    h.release({64});
    h.render(100);
    ASSERT_FALSE(h.out.empty());
    EXPECT_EQ(h.out.back().on, false);
    // 7000 + 1000 frames lie before the release. Frame 8000 is inside step 1, which runs from 5512
    // to 11025, so the note ends by the release and not by its gate.
    EXPECT_EQ(h.out.back().frame, 8000);
    EXPECT_EQ(h.arp.state, Arpeggiator::Idle);
    // The step and time counters go back to 0, so the next key pressed starts the pattern from its
    // beginning.
    EXPECT_EQ(h.arp.step, 0);
    EXPECT_EQ(h.arp.now, 0);
    const std::size_t count = h.out.size();
    h.render(at(4));
    EXPECT_EQ(h.out.size(), count);
}

TEST(Arpeggiator, HoldKeepsTheNoteAndStopsTheCursor) {
    ArpHarness h;
    h.press({60, 64});
    h.render(1000);
    const double position = h.arp.position;
    h.render(20000, true);
    EXPECT_EQ(h.out.size(), 1u) << "the first note sounds on";
    // While hold is on, neither the cursor moves nor does the sounding note reach its end.
    EXPECT_EQ(h.arp.position, position);
    h.render(at(1) - 1000 + 10);
    ASSERT_GE(h.out.size(), 3u);
    // 1000 frames of the step had passed before the hold, so the other 4512 follow it: the note
    // ends at 21000 + 4512 = 25512.
    EXPECT_NEAR(double(h.out[1].frame), 21000 + at(1) - 1000, 1) << "the step went on where it stood";
}

TEST(Arpeggiator, WithoutATempoNoNoteStarts) {
    // None of these gives a usable step length. Releasing the keys must still bring the
    // arpeggiator back to idle.
    for (double tempo : {0.0, std::nan(""), std::numeric_limits<double>::infinity(), -120.0}) {
        ArpHarness h(tempo);
        h.press({60, 64});
        h.render(at(4));
        EXPECT_TRUE(h.out.empty()) << tempo;
        h.release({60, 64});
        h.render(256);
        EXPECT_EQ(h.arp.state, Arpeggiator::Idle);
    }
}

// Keys pressed while the clock stands still (no host tempo yet, or the
// hold switch on before any note) are still held when it runs again.
TEST(Arpeggiator, KeysPressedWhileTheClockStandsStillPlayWhenItRuns) {
    struct Case {
        const char* what;
        double tempo;
        bool hold;
    };
    for (Case const& c : {Case{"no tempo", 0.0, false}, Case{"hold", 120.0, true}}) {
        SCOPED_TRACE(c.what);
        ArpHarness h(c.tempo);
        h.press({60, 64});
        // This call takes the key presses out of the queue, so from here on only the arpeggiator
        // knows that the keys are held.
        h.render(at(2), c.hold);
        EXPECT_TRUE(h.out.empty());
        h.ctx.tempo = 120;
        const long from = h.clock;
        h.render(at(2) + 10);
        ASSERT_GE(h.out.size(), 4u);
        EXPECT_TRUE(h.out[0].on);
        EXPECT_EQ(h.out[0].key, 60);
        // The first step starts on the frame where the clock begins to run; the time it stood
        // still is not made up for.
        EXPECT_EQ(h.out[0].frame, from);
        // Entry 1 is the note-off of key 60, so the second note-on is entry 2.
        EXPECT_TRUE(h.out[2].on);
        EXPECT_EQ(h.out[2].key, 64);
        h.release({60, 64});
        h.render(256);
        EXPECT_FALSE(h.out.back().on);
        EXPECT_EQ(h.arp.state, Arpeggiator::Idle);
        EXPECT_TRUE(h.arp.held.none());
    }
}

// However fast the host's tempo, a step lasts at least one frame: a
// sub-block never holds more notes than it has frames.
TEST(Arpeggiator, AnAbsurdHostTempoStartsAtMostOneStepPerFrame) {
    // At 1e8 BPM a sixteenth would last about 0.007 frames. Without a lower limit the steps of one
    // sub-block would run into the tens of thousands.
    for (double tempo : {1e8, 1e15, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(tempo);
        ArpHarness h(tempo);
        h.press({60, 64});
        h.render(256);
        long ons = 0, previous = -1;
        for (auto const& n : h.out) {
            // Notes come out in time order, and several may share a frame; starting from -1 lets
            // the first one be at frame 0.
            EXPECT_GE(n.frame, previous);
            EXPECT_LT(n.frame, 256);
            previous = n.frame;
            ons += n.on;
        }
        EXPECT_GT(ons, 0);
        EXPECT_LE(ons, 256);
        h.release({60, 64});
        h.render(256);
        EXPECT_EQ(h.arp.state, Arpeggiator::Idle);
    }
}

TEST(Arpeggiator, AllNotesOffAndInactiveCallsEndTheSoundingNotes) {
    ArpHarness h;
    h.press({60});
    h.queue.emplace_back(Midi::Data(Midi::Msg::PitchBend, 3, 0, 64), 0, 0);
    h.render(256);
    ASSERT_EQ(h.out.size(), 1u);
    ASSERT_EQ(h.passed.size(), 1u) << "other events pass on";
    // Controller 123 is the MIDI message for all notes off. It ends the note although key 60 was
    // not released, and it is passed on as well.
    h.queue.emplace_back(Midi::Data(Midi::Msg::Controller, 0, 123, 0), 0, 0);
    h.render(256);
    ASSERT_EQ(h.out.size(), 2u);
    EXPECT_FALSE(h.out[1].on);
    EXPECT_EQ(h.passed.size(), 2u);
    EXPECT_EQ(h.arp.state, Arpeggiator::Idle);

    ArpHarness g;
    g.press({60});
    g.render(256);
    g.queue.emplace_back(Midi::Data(Midi::Msg::Controller, 0, 7, 100), 0, 0);
    // Rendered with the arpeggiator inactive: the sounding note ends at the first frame of this
    // sub-block, the held keys are forgotten, and the controller event still goes through.
    g.render(256, false, false);
    ASSERT_EQ(g.out.size(), 2u);
    EXPECT_FALSE(g.out[1].on);
    EXPECT_EQ(g.out[1].frame, 256);
    EXPECT_EQ(g.passed.size(), 1u);
    EXPECT_TRUE(g.arp.held.none());
}

TEST(Arpeggiator, RandomPlaysHeldKeysInBothDirections) {
    ArpHarness h;
    h.pattern.mode.value(Arpeggiator::Random);
    h.press({60, 62, 64, 65, 67});
    h.render(at(200));
    std::set<int> keys;
    int ups = 0, downs = 0, previous = -1;
    for (auto const& n : h.out)
        if (n.on) {
            keys.insert(n.key);
            // A key played twice in a row would count as a step down. About 200 notes are played,
            // so more than 20 moves each way is a loose bound that a run in one direction only,
            // wrapping round once per cycle, cannot reach both ways...
            if (previous >= 0) (n.key > previous ? ups : downs)++;
            previous = n.key;
        }
    EXPECT_EQ(keys, (std::set<int>{60, 62, 64, 65, 67}));
    EXPECT_GT(ups, 20);
    EXPECT_GT(downs, 20);
}

TEST(Arpeggiator, OneKeyInUpDownRepeatsAndKey127WrapsToTheLowest) {
    ArpHarness one;
    one.pattern.mode.value(Arpeggiator::UpDown);
    // A single key has no second note to turn back to, yet it must sound on each step.
    one.press({50});
    one.render(at(5) + 10);
    expectNotes(one.out, monoNotes({50, 50, 50, 50, 50}), "one key");
    ArpHarness top;
    // 127 is the highest MIDI key, so the search for the next key above it has to wrap round to 3
    // and not run past the end.
    top.press({127, 3});
    top.render(at(3) + 10);
    expectNotes(top.out, monoNotes({3, 127, 3}), "127");
}

// The engine's queue starts without room and the arpeggiator's output
// list changes places with it on every call: the first notes played must
// not grow a list on the render thread.
TEST(Arpeggiator, TheFirstNotesAllocateNothingWhenTheCallersListHasNoRoom) {
    ArpHarness h;
    h.pattern.mode.value(Arpeggiator::Poly);
    h.pattern.strum = 0.f;
    // Replaces the harness's list, which has room reserved, by one with none.
    h.queue = std::vector<MidiEvent>();
    // The harness records notes here while allocations are counted, so its own list must not grow.
    h.out.reserve(4096);
    h.press({60, 64, 67});
    // Counting starts after the press, whose own growth of the queue is the caller's.
    qxtest::AllocationScope scope;
    h.render(at(16));
    EXPECT_EQ(scope.count(), 0u);
    // 16 steps of three keys give 96 note-ons and note-offs. The last three note-offs fall on the
    // frame just after the rendered range, so 93 are certain.
    EXPECT_GE(h.out.size(), 16u * 6 - 3);
}

TEST(Arpeggiator, SteadyStateAllocatesNothing) {
    ArpHarness h;
    h.pattern.mode.value(Arpeggiator::Poly);
    h.press({60, 64, 67});
    h.render(at(4));
    qxtest::AllocationScope scope;
    // Called directly and not through render(), whose recording of notes could allocate. The 200
    // calls below cover 51200 frames, a little over nine steps, so notes start and end while
    // allocations are counted.
    h.arp.handleEvents(h.ctx, h.pattern, h.queue, 256, true, false);
    for (int i = 0; i < 200; ++i) {
        h.queue.clear();
        h.arp.handleEvents(h.ctx, h.pattern, h.queue, 256, true, false);
    }
    EXPECT_EQ(scope.count(), 0u);
}

// A host may set long blocks; at a fast rate one sub-block holds more
// steps than the output has room for. The output keeps to its storage,
// and every note it started ends: room is kept for the note-offs.
TEST(Arpeggiator, ALongBlockAtAFastRateAllocatesNothingAndLeavesNoNoteHanging) {
    struct Case {
        Arpeggiator::Mode mode;
        std::initializer_list<int> keys;
        int frames;
    };
    const Case cases[] = {
        {Arpeggiator::Up, {60, 64}, 8192},
        {Arpeggiator::Poly, {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74}, 8192},
        {Arpeggiator::UpDown, {60, 62, 64, 65, 67}, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ArpHarness h(1e9); // a step a frame
        h.pattern.mode.value(c.mode);
        h.pattern.strum = 0.f;
        // The room the output has to keep to; the size check in the loop below uses the same 512.
        h.queue.reserve(512);
        h.press(c.keys);
        // Goes up with a note-on and down with a note-off, so a key whose notes have all ended
        // stands at 0. A note-on with velocity 0 counts as a note-off, as MIDI has it.
        std::vector<int> sounding(128, 0);
        long ons = 0;
        auto collect = [&] {
            for (auto const& e : h.queue) {
                if (e.msg() == 0x90 && e.data2 > 0) ++sounding[std::size_t(e.data1)], ++ons;
                else if (e.msg() == 0x80 || e.msg() == 0x90) --sounding[std::size_t(e.data1)];
            }
            h.queue.clear();
        };
        // Takes in the key presses before the allocations are counted.
        h.arp.handleEvents(h.ctx, h.pattern, h.queue, 64, true, false);
        collect();
        qxtest::AllocationTrace trace;
        qxtest::AllocationScope scope;
        for (int block = 0; block < 3; ++block) {
            h.arp.handleEvents(h.ctx, h.pattern, h.queue, c.frames, true, false);
            EXPECT_LE(h.queue.size(), 512u);
            collect();
        }
        // Read before the checks that follow, so that text built for a failure message is not
        // counted.
        const std::size_t allocations = scope.count();
        EXPECT_EQ(allocations, 0u) << trace.where();
        EXPECT_GT(ons, 100);
        // Shows that the limit was really met: at a step a frame, 8192 frames call for far more
        // notes than 512 entries can hold.
        EXPECT_GT(h.arp.dropped, 0u);
        h.release(c.keys);
        h.arp.handleEvents(h.ctx, h.pattern, h.queue, c.frames, true, false);
        collect();
        for (int key = 0; key < 128; ++key) EXPECT_EQ(sounding[std::size_t(key)], 0) << "key " << key;
        EXPECT_EQ(h.arp.state, Arpeggiator::Idle);
    }
}

namespace {

// Writes the lowest `bytes` bytes of v with the highest first, as MIDI files store numbers:
// be(480, 2) gives 01 E0.
std::string be(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// A MIDI file's variable-length number: seven bits to a byte, highest first, with the top bit set
// on all but the last. 480 becomes 83 60, and 0 is still one byte.
std::string vlq(std::uint32_t v) {
    std::string s(1, char(v & 0x7F));
    while (v >>= 7) s.insert(s.begin(), char(0x80 | (v & 0x7F)));
    return s;
}

// Start and length are in ticks of the file's division.
struct TimedNote {
    std::uint32_t start, length;
    int key, velocity;
};

// A one-track standard MIDI file of the given notes.
MidiFile smf(int division, std::vector<TimedNote> const& notes, std::uint32_t end) {
    struct Ev {
        std::uint32_t t;
        // At the same tick note-offs (0) go before note-ons (1). Otherwise a key repeated without
        // a gap would be cut off by the end of the note before it.
        int order;
        std::string bytes;
    };
    std::vector<Ev> evs;
    for (auto const& n : notes) {
        evs.push_back({n.start, 1, std::string{char(0x90), char(n.key), char(n.velocity)}});
        evs.push_back({n.start + n.length, 0, std::string{char(0x80), char(n.key), char(0)}});
    }
    // Stable, so notes of a chord keep the order in which they were given.
    std::stable_sort(evs.begin(), evs.end(), [](Ev const& a, Ev const& b) {
        return a.t != b.t ? a.t < b.t : a.order < b.order;
    });
    std::string body;
    std::uint32_t t = 0;
    for (auto const& e : evs) {
        // The file stores the ticks since the previous event, not absolute times.
        body += vlq(e.t - t) + e.bytes;
        t = e.t;
    }
    // The later of the two is taken because a note may end after `end`; the unsigned difference
    // would wrap round otherwise. The braces keep the zero byte that a C string would stop at.
    body += vlq(std::max(end, t) - t) + std::string{char(0xFF), char(0x2F), char(0)};
    std::string file = "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(std::uint32_t(division), 2) + "MTrk" +
                       be(std::uint32_t(body.size()), 4) + body;
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    return MidiFile(std::span<const std::uint8_t>(bytes));
}

} // namespace

TEST(ArpeggiatorPattern, TracksBecomePatterns) {
    std::vector<TimedNote> sixteenths;
    // A quarter is 480 ticks, so 120 ticks are a sixteenth. Each note fills its step, hence length
    // 4, and semitones count from the first note's key, 60.
    for (std::uint32_t i = 0; i < 16; ++i) sixteenths.push_back({i * 120, 120, 60 + int(i % 3), 100});
    auto file = smf(480, sixteenths, 1920);
    auto p = FX::arpeggiator_pattern(file, file.tracks[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rate, Beat(1, 16, BeatTraits::Straight));
    EXPECT_EQ(p->size.value(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(p->steps[std::size_t(i)].on) << i;
        EXPECT_EQ(p->steps[std::size_t(i)].semi, i % 3) << i;
        EXPECT_EQ(p->steps[std::size_t(i)].length, 4) << i;
    }

    std::vector<TimedNote> eighths;
    // At 96 ticks a quarter, 48 ticks are an eighth; notes of 24 ticks fill half a step, hence
    // length 2.
    for (std::uint32_t i = 0; i < 12; ++i) eighths.push_back({i * 48, 24, 60, 90});
    file = smf(96, eighths, 576);
    p = FX::arpeggiator_pattern(file, file.tracks[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rate, Beat(1, 8, BeatTraits::Straight));
    EXPECT_EQ(p->size.value(), 16) << "12 raised to a multiple of 8";
    EXPECT_EQ(p->steps[0].length, 2);
    // The four steps added to fill up the size are rests.
    EXPECT_FALSE(p->steps[12].on);

    std::vector<TimedNote> many;
    for (std::uint32_t i = 0; i < 256; ++i) many.push_back({i * 120, 120, 60, 100});
    file = smf(480, many, 256 * 120);
    p = FX::arpeggiator_pattern(file, file.tracks[0]);
    ASSERT_TRUE(p);
    // 256 notes are cut to 32 steps.
    EXPECT_EQ(p->size.value(), 32);

    // The step is 120 ticks. The first note's 100 ticks are 3.33 quarters of a step and give 3.
    // Key 89 is 29 semitones above 60 and is held to 24. The second note would last until tick 620
    // but is cut at 240, and key 55 is 5 below the base.
    file = smf(480, {{0, 100, 60, 100}, {120, 500, 89, 100}, {240, 120, 55, 100}}, 480);
    p = FX::arpeggiator_pattern(file, file.tracks[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->steps[1].octave, 2) << "the interval is limited to two octaves";
    EXPECT_EQ(p->steps[1].semi, 0);
    EXPECT_EQ(p->steps[1].length, 4) << "cut at the next note's start";
    EXPECT_EQ(p->steps[2].octave, 0);
    EXPECT_EQ(p->steps[2].semi, -5);
    EXPECT_EQ(p->steps[0].length, 3);
}

TEST(ArpeggiatorPattern, TracksWithoutLaterNotesAreSkippedAndTripletsRefused) {
    // Both notes start at tick 0, so there is no distance between starts from which to take a step
    // length.
    auto chord = smf(480, {{0, 480, 60, 100}, {0, 480, 64, 100}}, 480);
    EXPECT_FALSE(FX::arpeggiator_pattern(chord, chord.tracks[0]));
    std::vector<TimedNote> triplets;
    // Three notes to a quarter: 480 / 3 = 160 ticks.
    for (std::uint32_t i = 0; i < 6; ++i) triplets.push_back({i * 160, 160, 60, 100});
    auto file = smf(480, triplets, 960);
    try {
        FX::arpeggiator_patterns(file);
        ADD_FAILURE() << "triplets accepted";
    } catch (std::invalid_argument const& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid beat modifiers");
    }
}

TEST(ArpeggiatorPattern, APatternFromAFileWrittenByMidoPlaysTheFilesNotes) {
    qxtest::TempDir dir;
    const auto path = dir / "pattern.mid";
    // Notes as (tick, key, velocity, length) at 480 ticks per quarter; 60 is the base key.
    const std::string script = R"(
import mido
notes = [(0, 60, 100, 120), (120, 64, 90, 60), (360, 67, 110, 240), (600, 55, 80, 120)]
mid = mido.MidiFile(type=0, ticks_per_beat=480)
track = mido.MidiTrack(); mid.tracks.append(track)
events = []
for t, k, v, l in notes:
    events.append((t, 1, mido.Message('note_on', note=k, velocity=v)))
    events.append((t + l, 0, mido.Message('note_off', note=k, velocity=0)))
events.sort(key=lambda e: (e[0], e[1]))
now = 0
for t, _, m in events:
    track.append(m.copy(time=t - now)); now = t
track.append(mido.MetaMessage('end_of_track', time=1920 - now))
mid.save(r')" + path.string() + "')\n";
    std::string output;
    ASSERT_EQ(qxtest::runCommand({"/usr/bin/python3", "-c", script}, &output), 0) << output;
    const std::string data = qxtest::readFile(path);
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    MidiFile file{std::span<const std::uint8_t>(bytes)};
    auto patterns = FX::arpeggiator_patterns(file);
    ASSERT_EQ(patterns.size(), 1u);

    ArpHarness h;
    h.pattern = patterns[0];
    // The file's base key, so the pattern plays untransposed.
    h.press({60});
    // Stops 100 frames short of 16 steps, the file's 1920 ticks, so that the pattern does not
    // begin again and add a note.
    h.render(at(16) - 100);
    // Ticks to frames at 120 BPM: 22050 frames per quarter note.
    auto frame = [](double tick) { return long(tick / 480 * 22050); };
    const std::vector<Note> want = {
        {true, 60, frame(0), 100},  {false, 60, frame(120)}, {true, 64, frame(120), 90}, {false, 64, frame(180)},
        {true, 67, frame(360), 110}, {false, 67, frame(600)}, {true, 55, frame(600), 80}, {false, 55, frame(720)},
    };
    expectNotes(h.out, want, "the file's notes");
    // expectNotes accepts extra notes at the end, so the count is checked here.
    EXPECT_EQ(h.out.size(), want.size());
}
