// LFOs, step sequencers and the noise generator: wave tables, phases, fades,
// tempo synchronisation, step tables and their editing.
#include "plugin/dsp/lfo.h"
#include "plugin/dsp/noise.h"
#include "plugin/dsp/stepsequencer.h"

#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Modulation;

namespace {

// Calls the modulators' load, trigger and tick directly, on a DSPContext built by hand. load turns
// settings and context into an increment and a wave or step table, trigger sets the starting phase
// and fade, and tick returns a value and moves on by a number of frames. Phase is a 32-bit
// fraction of a cycle that wraps by itself, so tests write and read it directly. The last argument
// of trigger picks the start: std::nullopt takes the set position, nullptr the shared clock,
// another modulator that one's phase. The load tests hold a reused modulator against a fresh one.
DSPContext lfoContext(double rate = 44100, double tempo = 120) {
    DSPContext ctx(0, 0);
    ctx.samplerate = rate;
    ctx.period = 1 / rate;
    ctx.ratioToRate = 44100 / rate;
    ctx.ratioFromRate = rate / 44100;
    ctx.tempo = tempo;
    return ctx;
}

LFO::VoiceParams lfoParams(int type, float rateHz, float pos = 0) {
    LFO::VoiceParams p;
    p.type.value(type);
    p.rate = rateHz;
    p.pos = pos;
    return p;
}

// One table point in phase units. A cycle is 2^32 units over 256 points, so the top 8 bits of a
// phase select the point and the low 24 the fraction towards the next.
constexpr std::uint32_t PointUnits = 1u << 24;

} // namespace

TEST(LfoWaves, TablesHaveTheirShapes) {
    struct Case {
        int type;
        int point;
        float want;
    };
    // The triangle climbs 1/64 a point, so point 255, one short of the wrap, is -1/64 and not 0.
    // The sawtooth runs from -1 to 1 across the whole table, which puts its jump between point 255
    // and point 0.
    const Case cases[] = {
        {LFO::Sinus, 0, 0},         {LFO::Sinus, 64, 1},         {LFO::Sinus, 192, -1},
        {LFO::Triangle, 0, 0},      {LFO::Triangle, 64, 1},      {LFO::Triangle, 192, -1},
        {LFO::Triangle, 255, -1.f / 64}, {LFO::Sawtooth, 0, -1}, {LFO::Sawtooth, 255, 1},
        {LFO::Square, 127, 1},      {LFO::Square, 128, -1},      {LFO::Exponent, 0, -1},
        {LFO::Exponent, 128, 1},
    };
    for (auto const& c : cases) EXPECT_NEAR(waves()[std::size_t(c.type)][std::size_t(c.point)], c.want, 1e-6)
        << c.type << " point " << c.point;
}

TEST(LfoTick, ReadsTheTableBetweenPointsAndWrapsAtTheEnd) {
    auto ctx = lfoContext();
    LFO::Modulator<LFO::VoiceParams> lfo;
    auto p = lfoParams(LFO::Sawtooth, 1);
    lfo.load(ctx, p);
    lfo.trigger(ctx, p, std::nullopt);
    // tick returns the value at the phase it finds and moves on afterwards, so the first call
    // after trigger gives point 0 itself.
    EXPECT_FLOAT_EQ(lfo.tick(1), -1);
    lfo.phase = 255 * PointUnits;
    EXPECT_FLOAT_EQ(lfo.tick(1), 1);
    lfo.phase = 255 * PointUnits + PointUnits / 2;
    EXPECT_NEAR(lfo.tick(1), 0, 1e-6) << "halfway from 1 back to -1";

    auto t = lfoParams(LFO::Triangle, 1);
    lfo.load(ctx, t);
    lfo.phase = 255 * PointUnits + PointUnits / 2;
    EXPECT_NEAR(lfo.tick(1), -1.f / 128, 1e-7);
}

TEST(LfoTick, PhaseAdvancesByTheIncrementAndNeverRunsBackwards) {
    auto ctx = lfoContext();
    LFO::Modulator<LFO::VoiceParams> lfo;
    auto p = lfoParams(LFO::Sinus, 10);
    lfo.load(ctx, p);
    lfo.trigger(ctx, p, std::nullopt);
    // 10 Hz at 44100 frames a second is 973915.49 units a frame, cut to 973915. The exact phase
    // comparison below rests on this truncation.
    EXPECT_EQ(lfo.increment, std::int32_t(10 * 4294967296.0 / 44100));
    lfo.tick(32);
    EXPECT_EQ(lfo.phase, std::uint32_t(32 * lfo.increment));
    lfo.rateInput = -100;
    const auto frozen = lfo.phase;
    lfo.tick(32);
    EXPECT_EQ(lfo.phase, frozen);
    // Converting an infinite float to an integer is undefined in C++, so the rate has to be
    // limited before it becomes an increment.
    lfo.rateInput = std::numeric_limits<float>::infinity();
    lfo.tick(32);
    EXPECT_GT(lfo.phase, frozen) << "an endless rate input saturates";
}

TEST(LfoTrigger, StartPhaseAndFadeIn) {
    auto ctx = lfoContext();
    LFO::Modulator<LFO::VoiceParams> lfo;
    auto p = lfoParams(LFO::Sinus, 1, 0.75f);
    lfo.load(ctx, p);
    lfo.trigger(ctx, p, std::nullopt);
    EXPECT_EQ(lfo.phase, 0xC0000000u);
    EXPECT_FLOAT_EQ(lfo.output, -1);
    EXPECT_FLOAT_EQ(lfo.position(), 0.75f);
    // A position of 1 is a whole turn, 2^32 units, one more than 32 bits can hold; it has to come
    // out as phase 0.
    p.pos = 1;
    lfo.trigger(ctx, p, std::nullopt);
    EXPECT_EQ(lfo.phase, 0u);

    // At 0.001 Hz the square stays on its first half, at 1, for the whole test, so the output
    // shows the fade alone. A fadeIn of 100 lasts 4410 frames here, or 100 ms. Each tick uses the
    // fade as it stands before advancing: 0 at first, 0.5 squared after 2205 frames, 1 after 4410.
    auto square = lfoParams(LFO::Square, 0.001f);
    square.fadeIn = 100.f;
    lfo.load(ctx, square);
    lfo.trigger(ctx, square, std::nullopt);
    EXPECT_EQ(lfo.tick(2205), 0.f);
    EXPECT_FLOAT_EQ(lfo.tick(2205), 0.25f) << "half the fade, squared";
    EXPECT_FLOAT_EQ(lfo.tick(1), 1.f);
    EXPECT_EQ(lfo.fadeIncrement, 0.f);
}

TEST(LfoTrigger, FollowsAnotherVoiceOrTheGlobalClock) {
    auto ctx = lfoContext();
    ctx.framePosition = 44100;
    LFO::Modulator<LFO::VoiceParams> a, b;
    auto p = lfoParams(LFO::Sinus, 1.5f, 0.25f);
    a.load(ctx, p);
    a.trigger(ctx, p, nullptr);
    // One second at 1.5 Hz adds about half a cycle to the start phase. The product, 146087 * 44100
    // = 6442436700, does not fit 32 bits, hence the 64-bit arithmetic before the remainder.
    EXPECT_EQ(a.phase, 0x40000000u + std::uint32_t(std::int64_t(a.increment) * 44100 % 4294967296));
    // These 100 frames put a ahead of what framePosition gives, so b can match it just by taking
    // over its phase.
    a.tick(100);
    b.load(ctx, p);
    b.trigger(ctx, p, &a);
    EXPECT_EQ(b.phase, a.phase);

    auto synced = p;
    synced.mode.value(LFO::Tempo);
    synced.beat = Beat(1, 4, BeatTraits::Straight);
    ctx.playing = true;
    // framePosition still stands at one second, two whole beats at 120 BPM, which would add
    // nothing to the start phase. The quarter cycle expected below therefore has to come from the
    // host's 2.25 beats.
    ctx.hostBeatPosition = 2.25;
    a.load(ctx, synced);
    a.trigger(ctx, synced, nullptr);
    // A quarter of a cycle into the beat, plus the start phase (the beat table holds its rates as floats).
    EXPECT_NEAR(double(a.phase), double(0x40000000u + 0x40000000u), 4096);
}

TEST(LfoTempo, MissingTempoStopsTheSynchronisedOscillator) {
    for (double tempo : {0.0, std::nan(""), std::numeric_limits<double>::infinity(), -5.0}) {
        auto ctx = lfoContext(44100, tempo);
        ctx.playing = true;
        ctx.hostBeatPosition = 3.3;
        ctx.framePosition = 1e6;
        LFO::Modulator<LFO::VoiceParams> lfo;
        auto p = lfoParams(LFO::Sinus, 2);
        p.mode.value(LFO::Tempo);
        lfo.load(ctx, p);
        lfo.trigger(ctx, p, nullptr);
        EXPECT_EQ(lfo.increment, 0) << tempo;
        EXPECT_EQ(lfo.phase, 0u) << tempo;
    }
}

TEST(StepSequencer, TempoStepModeAdvancesOneStepPerBeat) {
    auto ctx = lfoContext(44100, 120);
    Seq::Params p;
    p.mode.value(LFO::Tempo);
    p.beat = Beat(1, 16, BeatTraits::Straight);
    p.syncMode.value(Seq::Step);
    for (int s = 0; s < 16; ++s) p.steps.push_back(std::int8_t(s * 8));
    Seq::Modulator seq;
    seq.load(ctx, p);
    seq.trigger(ctx, p, std::nullopt);
    // A sixteenth at 120 BPM is 5512.5 frames.
    seq.tick(5512);
    // With 16 steps the top 4 bits of the phase are the step index. The sequence lasts 88200
    // frames, 48695 units a frame, so the phase is still below 2^28 after 5512 frames and past it
    // after 5513.
    EXPECT_EQ(seq.phase >> 28, 0u);
    seq.tick(1);
    EXPECT_EQ(seq.phase >> 28, 1u);
    EXPECT_FLOAT_EQ(seq.tick(1), 8.f / 127);

    p.syncMode.value(Seq::Cycle);
    seq.load(ctx, p);
    seq.trigger(ctx, p, std::nullopt);
    seq.tick(5513);
    // In Cycle mode the beat is the length of all steps together. 5513 frames overshoot 5512.5 by
    // half a frame, so the phase has just wrapped and is still within the first table point.
    EXPECT_LT(seq.phase, 0x01000000u) << "the whole sequence lasted one sixteenth";
}

TEST(StepSequencer, StepTablesAreSteppedOrGliding) {
    auto ctx = lfoContext();
    Seq::Params p;
    p.steps = {0, 64, -64, 127, 0, 0, 0, 100};
    Seq::Modulator seq;
    seq.load(ctx, p);
    EXPECT_EQ(seq.table[0], 0);
    EXPECT_EQ(seq.table[32], 64);
    EXPECT_EQ(seq.table[63], 64);
    p.interpolation.value(Seq::Smooth);
    seq.load(ctx, p);
    // Each of the eight steps covers 32 points and glides in a line to the next: point 16 is
    // midway from 0 to 64, point 48 midway from 64 to -64. Point 255 is 31/32 of the way from 100
    // to 0, 3.125, stored as 3.
    EXPECT_EQ(seq.table[16], 32);
    EXPECT_EQ(seq.table[48], 0);
    EXPECT_EQ(seq.table[240], 50) << "the last step glides into the first";
    EXPECT_EQ(seq.table[255], 3);
    Seq::Params none;
    seq.load(ctx, none);
    seq.trigger(ctx, none, std::nullopt);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(seq.tick(32), 0.f);
}

TEST(StepSequencer, EveryLoadReadsTheStepsAsTheyAreNow) {
    auto ctx = lfoContext();
    Seq::Params p;
    p.steps = {0, 64, -64, 127, 0, 0, 0, 100};
    Seq::Modulator seq;
    struct Edit {
        const char* what;
        std::function<void(Seq::Params&)> apply;
        std::size_t at;
        std::int8_t want;
    };
    // The edits add up, so their order matters: gliding gives -5 at point 16 because step 1 has
    // just become -10. 300 steps exceed the 256 points of the table, which then starts with 0 and
    // not with a 9.
    const std::vector<Edit> edits = {
        {"unchanged", [](Seq::Params&) {}, 32, 64},
        {"one step edited in place", [](Seq::Params& q) { q.steps[1] = -10; }, 32, -10},
        {"gliding", [](Seq::Params& q) { q.interpolation.value(Seq::Smooth); }, 16, -5},
        {"stepped again", [](Seq::Params& q) { q.interpolation.value(Seq::Stepped); }, 16, 0},
        {"more steps", [](Seq::Params& q) { q.steps.assign(16, 7); }, 255, 7},
        {"no steps", [](Seq::Params& q) { q.steps.clear(); }, 255, 0},
        {"too many to fit", [](Seq::Params& q) { q.steps.assign(300, 9); }, 0, 0},
        {"steps back", [](Seq::Params& q) { q.steps.assign(8, 5); }, 100, 5},
    };
    for (auto const& e : edits) {
        SCOPED_TRACE(e.what);
        e.apply(p);
        seq.load(ctx, p);
        EXPECT_EQ(seq.table[e.at], e.want);
        Seq::Modulator fresh;
        fresh.load(ctx, p);
        EXPECT_EQ(seq.table, fresh.table);
    }
}

// Voices load their modulators before every block and keep what the last
// load derived while its inputs hold; whatever input moves between two
// loads, the second must leave exactly what a first load would.
TEST(ModulatorLoad, EveryMovedInputIsTakenUpByTheNextLoad) {
    struct Case {
        const char* what;
        std::function<void(Seq::Params&, DSPContext&)> edit;
    };
    // These edits add up as well. Host tempo changes while tempo mode is on, and the step count
    // once step sync makes the rate depend on it. A beat moved while free running and a rate moved
    // while synchronised belong to the other mode; the switch that follows has to pick them up.
    const std::vector<Case> cases = {
        {"nothing moved", [](Seq::Params&, DSPContext&) {}},
        {"rate", [](Seq::Params& p, DSPContext&) { p.rate = 3.25f; }},
        {"rate to zero", [](Seq::Params& p, DSPContext&) { p.rate = 0.f; }},
        {"tempo mode", [](Seq::Params& p, DSPContext&) { p.mode.value(LFO::Tempo); }},
        {"beat", [](Seq::Params& p, DSPContext&) { p.beat = Beat(1, 4, BeatTraits::Triplet); }},
        {"host tempo", [](Seq::Params&, DSPContext& c) { c.tempo = 97.5; }},
        {"host tempo lost", [](Seq::Params&, DSPContext& c) { c.tempo = std::nan(""); }},
        {"host tempo back", [](Seq::Params&, DSPContext& c) { c.tempo = 140; }},
        {"step sync", [](Seq::Params& p, DSPContext&) { p.syncMode.value(Seq::Step); }},
        {"step count", [](Seq::Params& p, DSPContext&) { p.steps.assign(32, 3); }},
        {"no steps", [](Seq::Params& p, DSPContext&) { p.steps.clear(); }},
        {"steps back", [](Seq::Params& p, DSPContext&) { p.steps.assign(8, -20); }},
        {"sample rate", [](Seq::Params&, DSPContext& c) { c.period = 1 / 96000.0; }},
        {"beat while free running",
         [](Seq::Params& p, DSPContext&) {
             p.mode.value(LFO::Normal);
             p.beat = Beat(1, 8, BeatTraits::Dotted);
         }},
        {"tempo mode again", [](Seq::Params& p, DSPContext&) { p.mode.value(LFO::Tempo); }},
        {"rate while synchronised", [](Seq::Params& p, DSPContext&) { p.rate = 11.f; }},
        {"free running again", [](Seq::Params& p, DSPContext&) { p.mode.value(LFO::Normal); }},
        {"rate not a number", [](Seq::Params& p, DSPContext&) { p.rate = std::nanf(""); }},
        {"rate at the top", [](Seq::Params& p, DSPContext&) { p.rate = 500.f; }},
    };
    auto ctx = lfoContext(44100, 120);
    Seq::Params seqParams;
    seqParams.steps.assign(16, 10);
    seqParams.rate = 1.5f;
    auto lfoParamsNow = [](Seq::Params const& q, int type) {
        LFO::VoiceParams l;
        static_cast<LFO::ParamsBase&>(l) = q;
        l.type.value(type);
        l.amp = 0.75f;
        return l;
    };
    // These three live through all the cases and carry over what earlier loads derived. rateOnly
    // goes through loadRate alone, so just its rate values are compared.
    Seq::Modulator seq, rateOnly;
    LFO::Modulator<LFO::VoiceParams> lfo;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        cases[k].edit(seqParams, ctx);
        // The LFO's wave moves along with the other inputs.
        const auto lfoParams = lfoParamsNow(seqParams, int(k % LFO::TypeCount));
        seq.load(ctx, seqParams);
        rateOnly.loadRate(ctx, seqParams);
        lfo.load(ctx, lfoParams);
        Seq::Modulator freshSeq, freshRate;
        LFO::Modulator<LFO::VoiceParams> freshLfo;
        freshSeq.load(ctx, seqParams);
        freshRate.loadRate(ctx, seqParams);
        freshLfo.load(ctx, lfoParams);
        EXPECT_EQ(seq.increment, freshSeq.increment);
        // Compared as bits, because a NaN differs from itself under == while 0 and -0 would pass
        // as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(seq.scale), std::bit_cast<std::uint64_t>(freshSeq.scale));
        EXPECT_EQ(rateOnly.increment, freshRate.increment);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(rateOnly.scale), std::bit_cast<std::uint64_t>(freshRate.scale));
        EXPECT_EQ(lfo.increment, freshLfo.increment);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(lfo.scale), std::bit_cast<std::uint64_t>(freshLfo.scale));
        EXPECT_EQ(lfo.points, freshLfo.points);
        // What the derived values make of a rate input and a phase.
        for (auto* m : {static_cast<LFO::ModulatorBase*>(&seq), static_cast<LFO::ModulatorBase*>(&freshSeq),
                        static_cast<LFO::ModulatorBase*>(&lfo), static_cast<LFO::ModulatorBase*>(&freshLfo)}) {
            // No trigger runs in this test, so phase and fade are set by hand. 0x12345678 lies
            // between points 18 and 19, which brings in the interpolation, and a rate input other
            // than zero brings in scale.
            m->phase = 0x12345678u;
            m->fade = 1;
            m->rateInput = 0.5f;
        }
        seq.tick(32), freshSeq.tick(32), lfo.tick(32), freshLfo.tick(32);
        EXPECT_EQ(seq.phase, freshSeq.phase);
        EXPECT_EQ(lfo.phase, freshLfo.phase);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(lfo.tick(1)), std::bit_cast<std::uint32_t>(freshLfo.tick(1)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(seq.tick(1)), std::bit_cast<std::uint32_t>(freshSeq.tick(1)));
        for (auto* m : {static_cast<LFO::ModulatorBase*>(&seq), static_cast<LFO::ModulatorBase*>(&lfo)})
            m->rateInput = 0;
    }
}

TEST(StepSequencer, ResizingRepeatsOrThinsTheSteps) {
    Seq::ParamsBase p;
    p.size(Seq::Steps8);
    EXPECT_EQ(p.steps, std::vector<std::int8_t>(8, 0));
    for (int i = 0; i < 8; ++i) p.steps[std::size_t(i)] = std::int8_t(i + 1);
    p.size(Seq::Steps32);
    ASSERT_EQ(p.steps.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(p.steps[i], std::int8_t(i / 4 + 1));
    // Now all 32 values differ, so the result shows which ones survive: the first of each group of
    // four, not an average.
    for (std::size_t i = 0; i < 32; ++i) p.steps[i] = std::int8_t(i);
    p.size(Seq::Steps8);
    EXPECT_EQ(p.steps, (std::vector<std::int8_t>{0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(p.size(), Seq::Steps8);
    p.size(Seq::NoSteps);
    EXPECT_TRUE(p.steps.empty());
    // Counts the list lacks read as the next larger one, or the largest.
    for (auto [count, read] : {std::pair{3, Seq::Steps8}, {12, Seq::Steps16}, {300, Seq::Steps256}}) {
        p.steps.assign(std::size_t(count), 1);
        EXPECT_EQ(p.size(), read) << count;
    }
}

TEST(StepSequencer, FillingWithAWaveOrRandomValues) {
    Seq::ParamsBase p;
    p.type(LFO::Sinus);
    EXPECT_TRUE(p.steps.empty());
    p.size(Seq::Steps8);
    p.type(LFO::Sinus);
    // Eight steps read the sine every 45 degrees. 127 * sin 45 is 89.8, stored as 89, and its
    // negative as -89: the fraction is dropped towards zero on both sides.
    EXPECT_EQ(p.steps, (std::vector<std::int8_t>{0, 89, 127, 89, 0, -89, -127, -89}));
    p.size(Seq::Steps256);
    p.type(Seq::RandomFill);
    std::set<int> values(p.steps.begin(), p.steps.end());
    EXPECT_GT(values.size(), 50u);
    EXPECT_GE(*values.begin(), -114);
    EXPECT_LE(*values.rbegin(), 114);
    Seq::RandomSteps a, b;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(a.draw(), b.draw());
}

TEST(NoiseGenerator, NeverSticksAtZero) {
    // The generator multiplies its state, so a state of zero would stay zero for ever; a seed of 0
    // has to be replaced by something else.
    Modulation::Noise::Generator zero(0);
    std::set<float> seen;
    for (int i = 0; i < 1000; ++i) {
        float v = zero();
        ASSERT_GE(v, -1.f);
        ASSERT_LE(v, 1.f);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 1000u);
    Modulation::Noise::Generator one(1);
    EXPECT_FLOAT_EQ(one(), 16807.f / 2147483648.f);
    Modulation::Noise::Generator seeded;
    EXPECT_NE(seeded.state, 0);
}

TEST(Modulators, TicksAllocateNothing) {
    auto ctx = lfoContext();
    Seq::Params sp;
    sp.steps.assign(16, 10);
    auto lp = lfoParams(LFO::Exponent, 3);
    Seq::Modulator seq;
    LFO::Modulator<LFO::VoiceParams> lfo;
    // Counting starts once the step list and the modulators exist, so building them stays out;
    // load and trigger are counted along with the ticks.
    qxtest::AllocationScope scope;
    seq.load(ctx, sp);
    seq.trigger(ctx, sp, nullptr);
    lfo.load(ctx, lp);
    lfo.trigger(ctx, lp, nullptr);
    for (int i = 0; i < 100; ++i) {
        seq.tick(32);
        lfo.tick(32);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(RelativeDb, GainOffsetsReadAndWriteAsDecibels) {
    for (float x : {0.f, -0.5f, 1.f}) {
        std::ostringstream out;
        relative_db::write(out, x);
        std::istringstream in(out.str());
        // Starts far from the expected values, so a read that leaves it untouched fails.
        float back = 99;
        relative_db::read(in, back);
        EXPECT_NEAR(back, x, 0.02f) << out.str();
    }
    std::ostringstream out;
    relative_db::write(out, -1);
    EXPECT_EQ(out.str(), "-inf dB");
}
