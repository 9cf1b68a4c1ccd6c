// Envelopes: stage times and levels at step resolution, shapes, time
// modulation, release, retrigger and the one-shot modes.
#include "plugin/dsp/envelope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Modulation;
using namespace ZEZuvu::Modulation::Env;

namespace {

// The ratios compare the rate with 44100: at 96000 ratioToRate is 0.459375 and ratioFromRate is
// about 2.177. All four fields are set together, since a context whose fields disagree would give
// the tests stage lengths for no real rate.
DSPContext envContext(double rate) {
    DSPContext ctx(0, 0);
    ctx.samplerate = rate;
    ctx.period = 1 / rate;
    ctx.ratioToRate = 44100 / rate;
    ctx.ratioFromRate = rate / 44100;
    return ctx;
}

// Ticks of 32 frames until the stage changes; the count of ticks it took.
template <class E>
int ticksInStage(E& env, int limit = 100000) {
    const int stage = env.stage;
    // The tick that changes the stage is counted too, so a stage of 441 frames gives 14 ticks: 13
    // leave it running at frame 416 and the 14th passes its end.
    for (int n = 1; n <= limit; ++n) {
        env.tick(32);
        if (env.stage != stage) return n;
    }
    // A stage that does not change within the limit gives -1, which matches no expected count, so
    // a stuck envelope fails its test instead of hanging it.
    return -1;
}

// Shape 0 makes each stage a straight line, so levels and times can be worked out by hand. The
// levels are the corners between the stages: from 0 up to 1 in a ms, to sustain in d ms, and to
// end in r ms after the release.
ModParams linearModEnvelope(float a, float d, float r, float sustain, float end = 0) {
    ModParams p = modulation_envelope();
    p.levels = {0.f, 1.f, sustain, end};
    p.times = {a, d, r};
    for (auto& s : p.shapes) s = 0.f;
    return p;
}

} // namespace

TEST(Envelope, DefaultAmplitudeEnvelopeHoldsFullLevelAndReleasesInFiftyMilliseconds) {
    auto ctx = envContext(44100);
    AmpEnvelope env;
    env.load(ctx, amplitude_envelope());
    env.trigger(true);
    EXPECT_EQ(env.output, 1.f);
    // Loading the same settings before each tick, as a voice does per block, must not disturb the
    // held level; the comparison is exact, so even a rounding drift would show.
    for (int i = 0; i < 100; ++i) {
        env.load(ctx, amplitude_envelope());
        ASSERT_EQ(env.tick(32), 1.f);
    }
    env.release();
    EXPECT_EQ(env.stage, 4);
    // 50 ms is 2205 frames: the 69th tick of 32 frames ends the release.
    EXPECT_EQ(ticksInStage(env), 69);
    EXPECT_EQ(env.stage, AmpEnvelope::Finished);
    EXPECT_EQ(env.output, 0.f);
    EXPECT_EQ(env.tick(32), 0.f) << "level 4 of the default envelope is 0";
}

TEST(Envelope, AtHigherRatesTheZeroAttackEndsAtTheFirstTick) {
    auto ctx = envContext(96000);
    AmpEnvelope env;
    env.load(ctx, amplitude_envelope());
    env.trigger(true);
    // At this rate the trigger leaves the output at the start level and the first tick brings it
    // to 1, whereas at 44100 Hz the level is already full at the trigger.
    EXPECT_EQ(env.output, 0.f);
    EXPECT_EQ(env.tick(32), 1.f);
}

TEST(Envelope, StageTimesAtStepResolution) {
    struct Case {
        double rate;
        float ms;
        int ticks; // ceil(ms * rate / 1000 / 32)
    };
    // A stage ends on the first tick that reaches its length. 96000 Hz and 250.5 ms are 24048
    // frames, or 751.5 ticks, so 752. 48000 Hz and 10 ms are exactly 480 frames and must take 15
    // ticks, not 16, so this row catches an end that is missed by rounding. 1 ms at 44100 Hz is
    // 44.1 frames and needs 2.
    const Case cases[] = {{44100, 10, 14}, {44100, 100, 138}, {48000, 10, 15}, {96000, 250.5f, 752}, {44100, 1, 2}};
    for (auto const& c : cases) {
        auto ctx = envContext(c.rate);
        ModEnvelope env;
        env.load(ctx, linearModEnvelope(c.ms, 100, 100, 0.5f));
        env.trigger(true);
        EXPECT_EQ(ticksInStage(env), c.ticks) << c.rate << " Hz, " << c.ms << " ms";
        EXPECT_EQ(env.stage, 2);
    }
}

TEST(Envelope, LevelsFollowTheShapedCurveBetweenStages) {
    auto ctx = envContext(44100);
    ModEnvelope env;
    // 32 ms attack: 1411.2 frames.
    ModParams p = linearModEnvelope(32, 32, 32, 0.25f);
    env.load(ctx, p);
    env.trigger(true);
    env.tick(32);
    // The attack runs in a straight line from 0 to 1, so the output equals the progress: 32 of
    // 1411.2 frames, about 0.0227.
    EXPECT_NEAR(env.output, 32 / 1411.2, 1e-5);
    // Shape 1 turns the line into the fourth power of the progress. After one tick that is about
    // 2.6e-7, far below the 0.0227 of the straight attack, hence the much tighter tolerance.
    p.shapes[0] = 1.f;
    ModEnvelope slow;
    slow.load(ctx, p);
    slow.trigger(true);
    slow.tick(32);
    EXPECT_NEAR(slow.output, std::pow(32 / 1411.2, 4), 1e-7);
    // Half the delta at t = 0.5^(1/4) for shape 1, at 1 - 0.5^(1/4) for shape -1.
    EXPECT_NEAR(Curve::Quad::apply(1, 0.8408964f), 0.5f, 1e-6);
    EXPECT_NEAR(Curve::Quad::apply(-1, 1 - 0.8408964f), 0.5f, 1e-6);
    // Both ends are met exactly for shapes in between as well, so a stage starts and ends on its
    // levels without a jump to the next one.
    EXPECT_EQ(Curve::Quad::apply(0.3f, 1), 1.f);
    EXPECT_EQ(Curve::Quad::apply(-0.3f, 0), 0.f);
}

TEST(Envelope, AllTimesZeroHoldAtTheSustainLevelAtOnce) {
    auto ctx = envContext(44100);
    AmpParams p = amplitude_envelope();
    p.times = {0.f, 0.f, 0.f, 0.f};
    p.levels = {0.f, 1.f, 0.7f, 0.4f, 0.f};
    AmpEnvelope env;
    env.load(ctx, p);
    env.trigger(true);
    // The trigger passes through every stage of no length at once and stops at stage 3, whose
    // level is levels[3]. The 1 and the 0.7 on the way are never heard, and no tick is needed to
    // reach 0.4.
    EXPECT_EQ(env.stage, 3);
    EXPECT_FLOAT_EQ(env.output, 0.4f);
    env.release();
    env.tick(32);
    EXPECT_EQ(env.stage, AmpEnvelope::Finished) << "a release of 0 ends at the next tick";
}

TEST(Envelope, TimeInputScalesTheStagesThatStartAfterIt) {
    struct Case {
        float octaves;
        double factor;
    };
    // One octave up doubles the pace and four down give a sixteenth. Nine octaves give the same 16
    // as four would, so the input is limited there. The half octave gives 1.4150575, not the exact
    // power 1.4142136: the expected value is that of the approximation, and an exact power would
    // fail at this tolerance.
    const Case cases[] = {{0, 1}, {1, 2}, {-4, 1.0 / 16}, {2, 4}, {0.5f, 1 + 0.33011502 + 0.0849425}, {9, 16}};
    for (auto const& c : cases) EXPECT_NEAR(time_scale(c.octaves), c.factor, 1e-7) << c.octaves;

    auto ctx = envContext(44100);
    ModEnvelope env;
    env.load(ctx, linearModEnvelope(100, 100, 100, 0.5f));
    // This has to be set before the trigger, because the attack takes its factor when it starts.
    // One octave doubles the pace, so 4410 frames become 2205.
    env.attackTimeInput = 1;
    env.trigger(true);
    // The attack is already running and keeps its pace; the decay starts later and takes this up,
    // at half the pace. That is 8820 frames, or 275.6 ticks.
    env.timeInput = -1;
    EXPECT_EQ(ticksInStage(env), 69) << "half of 4410 frames: the attack's factor was fixed at its start";
    EXPECT_EQ(env.stage, 2);
    // Stage 2 is where this envelope holds, so its end shows as an increment of 0 and not as a new
    // stage. The tick that ends the loop does not reach the ++, so the count starts at 1 to
    // include it.
    int ticks = 1;
    while (env.tick(32), env.increment != 0) ++ticks;
    EXPECT_EQ(ticks, 276) << "twice 4410 frames";
}

TEST(Envelope, ReleaseIsIgnoredWhileIdleFinishedOrOneShot) {
    auto ctx = envContext(44100);
    ModEnvelope idle;
    idle.load(ctx, linearModEnvelope(10, 10, 10, 0.5f));
    idle.release();
    EXPECT_EQ(idle.stage, ModEnvelope::Idle);

    // With no sustain and no release, the envelope runs through its decays and then stands still
    // at the level where the release would start.
    AmpEnvelope oneshot;
    AmpParams p = amplitude_envelope();
    p.levels = {0.f, 1.f, 1.f, 0.6f, 0.f};
    p.times = {1.f, 1.f, 1.f, 1.f};
    oneshot.load(ctx, p);
    oneshot.trigger(true);
    oneshot.oneShot = NoSustainNoRelease;
    // Each stage lasts 1 ms, 44.1 frames, so 20 ticks or 640 frames would be ample to finish all
    // four. Loading before every tick checks that a load does not set the halted last stage moving
    // again.
    for (int i = 0; i < 20; ++i) {
        oneshot.load(ctx, p);
        oneshot.tick(32);
    }
    // A release that was taken up here would send the level from 0.6 towards 0.
    oneshot.release();
    EXPECT_EQ(oneshot.stage, 4) << "past the sustain into a release that does not move";
    EXPECT_FLOAT_EQ(oneshot.output, 0.6f);

    ModEnvelope free;
    free.load(ctx, linearModEnvelope(1, 1, 1, 0.5f, 0.3f));
    free.trigger(true);
    // Without a sustain alone, the envelope goes on from the decay into the release by itself.
    // Three stages of 1 ms fit well into 10 ticks, so it has finished with no call to release.
    free.oneShot = NoSustain;
    for (int i = 0; i < 10; ++i) free.tick(32);
    EXPECT_EQ(free.stage, ModEnvelope::Finished);
    free.release();
    EXPECT_EQ(free.stage, ModEnvelope::Finished);
}

TEST(Envelope, AfterTheFinishItReadsTheFinalLevel) {
    auto ctx = envContext(44100);
    ModEnvelope env;
    env.load(ctx, linearModEnvelope(0, 0, 0, 0.5f, 0.3f));
    env.amplitudeInput = 0.5f;
    env.trigger(true);
    // The input is added to the amplitude before the level is multiplied: (1 + 0.5) x 0.5 = 0.75.
    EXPECT_FLOAT_EQ(env.output, 1.5f * 0.5f);
    env.release();
    // The tick that finishes the release gives 0, although the final level is 0.3; only the ticks
    // after it read that level.
    EXPECT_EQ(env.tick(32), 0.f);
    EXPECT_EQ(env.stage, ModEnvelope::Finished);
    // Had the amplitude input been kept past the finish, this would read 1.5 x 0.3 = 0.45.
    EXPECT_FLOAT_EQ(env.tick(32), 0.3f) << "amplitude 1 and its input cleared";
}

TEST(Envelope, RetriggerContinuesFromTheCurrentLevel) {
    auto ctx = envContext(44100);
    ModParams p = linearModEnvelope(100, 100, 10, 0.5f, 0.2f);
    ModEnvelope env;
    env.load(ctx, p);
    env.trigger(true);
    // 69 ticks are 2208 of the attack's 4410 frames, so the retrigger comes at about half the
    // level, where a restart from 0 would be plain to see.
    for (int i = 0; i < 69; ++i) env.tick(32);
    const float reached = env.output;
    env.trigger(false);
    EXPECT_EQ(env.stage, 1);
    EXPECT_FLOAT_EQ(env.output, reached);
    // Here the release is taken in the middle of the attack, and the envelope then runs to its
    // finish without passing through the sustain.
    env.release();
    while (env.stage != ModEnvelope::Finished) env.tick(32);
    env.trigger(false);
    EXPECT_FLOAT_EQ(env.start, 0.2f) << "a finished envelope starts again from its final level";
}

TEST(Envelope, AChangedSustainLevelIsApproachedOverTheSustainStage) {
    auto ctx = envContext(44100);
    ModParams p = linearModEnvelope(0, 10, 10, 0.5f);
    ModEnvelope env;
    env.load(ctx, p);
    env.trigger(true);
    while (env.increment != 0) env.tick(32);
    EXPECT_FLOAT_EQ(env.output, 0.5f);
    // Index 2 is the level this envelope holds at. The hold has been reached by now, so only the
    // next load can set the level moving again.
    p.levels[2] = 0.9f;
    int ticks = 0;
    // The increment is still 0 before the first load, so the condition must be tested after the
    // tick. The load in each turn must carry the approach on rather than begin it again: 10 ms are
    // 441 frames, so the new level is reached in 14 ticks in spite of 14 loads.
    do {
        env.load(ctx, p);
        env.tick(32);
        ++ticks;
    } while (env.increment != 0);
    EXPECT_EQ(ticks, 14);
    EXPECT_FLOAT_EQ(env.output, 0.9f);
}

namespace {

// The running state of an envelope without what its loads keep from the
// last one: a twin that derives everything afresh at its next load.
template <class E>
E withoutLoadHistory(E const& e) {
    // Whatever is not copied below stays as a new envelope has it, and that is the point. A field
    // added to the running state must be copied here as well, or the twin differs for a reason
    // that has nothing to do with loading.
    E cold;
    cold.attackTimeInput = e.attackTimeInput, cold.timeInput = e.timeInput;
    cold.amplitudeInput = e.amplitudeInput, cold.output = e.output;
    cold.levels = e.levels, cold.rates = e.rates, cold.shapes = e.shapes;
    cold.start = e.start, cold.delta = e.delta, cold.progress = e.progress;
    cold.increment = e.increment, cold.timeScale = e.timeScale, cold.amplitude = e.amplitude;
    cold.stage = e.stage, cold.oneShot = e.oneShot;
    return cold;
}

template <class E>
void expectSameEnvelope(E const& a, E const& b) {
    // Comparing bit patterns is stricter than ==: 0 and -0 count as different, and equal NaNs as
    // the same. The size picks the integer type because bit_cast needs both sides to be equally
    // wide.
    auto bits = [](auto v) {
        if constexpr (sizeof(v) == 8) return std::bit_cast<std::uint64_t>(v);
        else return std::uint64_t(std::bit_cast<std::uint32_t>(v));
    };
    for (std::size_t k = 0; k < a.rates.size(); ++k) {
        EXPECT_EQ(bits(a.rates[k]), bits(b.rates[k])) << "rate " << k;
        EXPECT_EQ(bits(a.shapes[k]), bits(b.shapes[k])) << "shape " << k;
    }
    for (std::size_t k = 0; k < a.levels.size(); ++k) EXPECT_EQ(bits(a.levels[k]), bits(b.levels[k])) << "level " << k;
    EXPECT_EQ(bits(a.amplitude), bits(b.amplitude));
    EXPECT_EQ(bits(a.delta), bits(b.delta));
    EXPECT_EQ(bits(a.increment), bits(b.increment));
    EXPECT_EQ(bits(a.output), bits(b.output));
    EXPECT_EQ(a.stage, b.stage);
}

} // namespace

// Voices load their envelopes before every block and keep the stage rates
// while the times and the sample rate hold; whatever moves between two
// loads, a running envelope must go on exactly as one that derived it all
// at that load.
TEST(Envelope, EveryMovedSettingIsTakenUpByTheNextLoad) {
    struct Edit {
        const char* what;
        std::function<void(AmpParams&, DSPContext&)> apply;
    };
    // The edits add up: each one changes the same settings and context, so the order matters. The
    // first checks a load with nothing moved, and the way back to a ratio of 1 checks that a value
    // seen before is still noticed as a change.
    const std::vector<Edit> edits = {
        {"nothing", [](AmpParams&, DSPContext&) {}},
        {"attack time", [](AmpParams& p, DSPContext&) { p.times[0] = 3; }},
        {"decay 1 time", [](AmpParams& p, DSPContext&) { p.times[1] = 7; }},
        {"decay 2 time", [](AmpParams& p, DSPContext&) { p.times[2] = 0; }},
        {"release time", [](AmpParams& p, DSPContext&) { p.times[3] = 900; }},
        {"sample rate", [](AmpParams&, DSPContext& c) { c.ratioToRate = 44100 / 96000.0; }},
        {"sustain level", [](AmpParams& p, DSPContext&) { p.levels[3] = 0.25f; }},
        {"decay 2 shape", [](AmpParams& p, DSPContext&) { p.shapes[2] = -0.5f; }},
        {"amplitude", [](AmpParams& p, DSPContext&) { p.amplitude = 0.5f; }},
        {"every time at once", [](AmpParams& p, DSPContext&) { p.times = {1.f, 2.f, 3.f, 4.f}; }},
        {"sample rate back", [](AmpParams&, DSPContext& c) { c.ratioToRate = 1; }},
        {"release time again", [](AmpParams& p, DSPContext&) { p.times[3] = 20; }},
    };
    for (bool released : {false, true}) {
        SCOPED_TRACE(released ? "in the release" : "before the release");
        auto ctx = envContext(44100);
        AmpParams p = amplitude_envelope();
        p.times = {2.f, 5.f, 5.f, 30.f};
        p.levels = {0.f, 1.f, 0.5f, 0.75f, 0.f};
        AmpEnvelope env;
        env.load(ctx, p);
        env.trigger(true);
        // A factor other than 1, here about 1.415, for the stages that start from now on makes the
        // comparison cover the time scale in the increment and not just the rates.
        env.timeInput = 0.5f;
        if (released) {
            // The three stages before the release last at most 12 ms, about 529 frames. 40 ticks
            // are 1280, so the release starts from the held level.
            for (int i = 0; i < 40; ++i) env.tick(32);
            env.release();
        }
        for (std::size_t k = 0; k < edits.size(); ++k) {
            SCOPED_TRACE(edits[k].what);
            edits[k].apply(p, ctx);
            // The twin is taken after the edit but before the load. Taken after it, the twin would
            // copy rates that are already up to date, and a stale one in env could go unseen.
            AmpEnvelope cold = withoutLoadHistory(env);
            env.load(ctx, p);
            cold.load(ctx, p);
            expectSameEnvelope(env, cold);
            // Both go on alike through the next stage changes.
            for (int i = 0; i < 3; ++i) {
                env.tick(16), cold.tick(16);
                expectSameEnvelope(env, cold);
            }
        }
    }
}

namespace {

// The hold stage's tick worked out the long way, along the stage's curve
// from where it started: what every tick of the stage has to give.
template <class E>
float holdTickAlongTheCurve(E& e, int frames) {
    auto level = [&e](double t) {
        // Progress may pass 1 on the last tick of the stage; the clamp keeps the curve at its end
        // instead of beyond the target.
        const float tc = float(t < 0 ? 0 : t > 1 ? 1 : t);
        return e.start + e.delta * Curve::Quad::apply(e.shapes[std::size_t(E::S - 1)], tc);
    };
    e.progress += frames * e.increment;
    // The output is taken before start moves. With start 0.5 and delta 0.4 the last tick gives
    // 0.9; worked out after the move to 0.9, it would add the delta again and give 1.3.
    e.output = (e.amplitude + e.amplitudeInput) * level(e.progress);
    if (e.progress < 1) return e.output;
    e.start = level(1.0);
    e.progress = 0;
    e.increment = 0;
    return e.output;
}

template <class E>
void expectSameRun(E const& a, E const& b) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.output), std::bit_cast<std::uint32_t>(b.output));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a.start), std::bit_cast<std::uint32_t>(b.start));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.progress), std::bit_cast<std::uint64_t>(b.progress));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.increment), std::bit_cast<std::uint64_t>(b.increment));
    EXPECT_EQ(a.stage, b.stage);
}

} // namespace

// Every tick of a held level gives, to the bit, what the stage's curve
// from where it started gives, and stops where the stage stops: across
// the passes that load the settings again (each arms the stage anew), when
// a held level or the amplitude is edited between two passes, and when the
// release comes.
TEST(Envelope, TheHeldLevelTicksAsTheHoldStagesCurveWould) {
    struct Case {
        const char* what;
        float sustain;
        float shape;
        float edited; // the sustain level from pass 20, NaN: unchanged
        float amplitude;
    };
    // Every number is a possible level, 0 included, so NaN stands for no edit. It never equals
    // itself, which is why the tests below ask isnan.
    const float same = std::nanf("");
    const Case cases[] = {
        {"straight", 0.5f, 0.0f, same, 1.0f},
        {"slow start", 0.3f, 0.3f, same, 0.8f},
        {"fast start", 0.7f, -0.7f, same, 1.0f},
        {"steepest shapes", 0.25f, 1.0f, same, 1.0f},
        {"steepest fast start", 0.25f, -1.0f, same, 0.5f},
        {"held at zero", 0.0f, 0.45f, same, 1.0f},
        {"level raised while held", 0.4f, 0.45f, 0.9f, 1.0f},
        {"level lowered while held", 0.8f, -0.2f, 0.1f, 1.0f},
        {"amplitude edited while held", 0.6f, 0.1f, 0.6f, 0.25f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto ctx = envContext(44100);
        AmpParams p = amplitude_envelope();
        // The hold stage lasts 4 ms, 176.4 frames or 6 ticks. At two ticks per pass, an edited
        // level is approached over three passes, so loads also fall in the middle of the approach.
        p.times = {1.f, 3.f, 4.f, 20.f};
        p.levels = {0.f, 1.f, 0.9f, c.sustain, 0.f};
        p.shapes = {0.2f, -0.4f, c.shape, 0.3f};
        AmpEnvelope env;
        env.load(ctx, p);
        env.trigger(true);
        while (env.stage != 3 || env.increment != 0) env.tick(32);
        // The twin can only be split off once the envelope is in stage 3, since
        // holdTickAlongTheCurve reads that stage's shape and handles no stage change.
        AmpEnvelope twin = env;
        float before = env.output;
        for (int pass = 0; pass < 40; ++pass) {
            SCOPED_TRACE(pass);
            // The level and the amplitude are taken up together. The amplitude row repeats its
            // level of 0.6, so that only the amplitude moves there.
            if (pass == 20 && !std::isnan(c.edited)) {
                p.levels[3] = c.edited;
                p.amplitude = c.amplitude;
            }
            // Both go through the real load, so any difference found below comes from the tick
            // alone.
            env.load(ctx, p);
            twin.load(ctx, p);
            for (int t = 0; t < 2; ++t) {
                env.tick(32);
                holdTickAlongTheCurve(twin, 32);
                expectSameRun(env, twin);
            }
            if (pass == 20 && !std::isnan(c.edited))
                EXPECT_NE(env.output, before) << "the edit is heard at the first pass after it";
            before = env.output;
        }
        EXPECT_EQ(env.delta, 0.f) << "the level is held";
        // The release leaves the held level at its first tick.
        const float held = env.output;
        env.release();
        env.tick(32);
        EXPECT_EQ(env.stage, 4);
        // A level held at 0 has nowhere to fall, so that row checks the stage only.
        if (held != 0) EXPECT_LT(env.output, held);
    }
}

// A reload takes each running stage's pace from its rate and time scale,
// but for the last stages of a one-shot without sustain and release, which
// stand still: for every stage of both kinds of envelope and every kind of
// one-shot, the increment to the bit.
TEST(Envelope, AReloadPacesEveryRunningStageButAOneShotsLast) {
    auto check = [](auto env) {
        using E = decltype(env);
        for (std::uint8_t oneShot : {std::uint8_t(Normal), std::uint8_t(NoSustain), std::uint8_t(NoSustainNoRelease)})
            for (int stage = 1; stage <= E::N; ++stage) {
                SCOPED_TRACE(testing::Message() << E::N << " stages, one-shot " << int(oneShot) << ", stage " << stage);
                // The rates 0.003, 0.004 and so on all differ, so a pace taken from a neighbouring
                // stage would be noticed.
                for (int k = 0; k < E::N; ++k) env.rates[std::size_t(k)] = 0.001f * float(k + 3);
                env.timeScale = 1.7;
                env.stage = stage;
                env.oneShot = oneShot;
                // No stage has this pace. If reload left the increment alone for some stage, the
                // value would still be here.
                env.increment = 12345;
                env.reload();
                // Only stages after the hold stand still, and only in this one mode; NoSustain
                // keeps its release moving. The product is formed in double from the widened float
                // rate, as rounding it to float would change its bits.
                const double want = stage > E::S && oneShot == NoSustainNoRelease
                                        ? 0.0
                                        : double(env.rates[std::size_t(stage - 1)]) * 1.7;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(env.increment), std::bit_cast<std::uint64_t>(want));
            }
    };
    check(AmpEnvelope{});
    check(ModEnvelope{});
}
