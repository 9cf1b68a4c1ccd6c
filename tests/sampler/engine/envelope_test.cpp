// The voice's envelopes as the engine drives them: stage values at given
// times, zero-length stages, the sustain hold, release, the run modes and
// the time inputs.
#include "plugin/dsp/envelope.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::Modulation::Env;

namespace {

DSPContext envContext(double rate) {
    DSPContext ctx(0, 0);
    ctx.samplerate = rate;
    ctx.ratioToRate = 44100 / rate;
    ctx.ratioFromRate = rate / 44100;
    return ctx;
}

// Attack 10 ms to 1, decay 1 20 ms to 0.5, decay 2 0 ms to the sustain
// 0.25, release 10 ms to 0; straight stages.
AmpParams straightAmp(float attackMs = 10) {
    AmpParams p = amplitude_envelope();
    p.amplitude = 1;
    p.levels = {0.f, 1.f, 0.5f, 0.25f, 0.f};
    p.times = {attackMs, 20.f, 0.f, 10.f};
    for (auto& s : p.shapes) s = 0.f;
    return p;
}

} // namespace

TEST(Envelope, StraightStagesPassTheirLevelsAtTheirTimes) {
    const DSPContext ctx = envContext(44100);
    AmpEnvelope env;
    env.load(ctx, straightAmp());
    env.trigger(true);
    EXPECT_EQ(env.stage, 1);
    struct Step {
        int frames;
        float output;
        int stage;
    } steps[] = {
        {32, 32.f / 441, 1},   {32, 64.f / 441, 1}, {377, 1.0f, 2}, // 441 frames end the attack at L1
        {441, 0.75f, 2},       {441, 0.5f, 3},                     // decay 1 reaches L2
        {32, 0.25f, 3},                                            // decay 2 of 0 ms: one tick to the sustain
        {32, 0.25f, 3},                                            // held
    };
    for (auto const& s : steps) {
        const float out = env.tick(s.frames);
        EXPECT_NEAR(out, s.output, 1e-4) << s.frames;
        EXPECT_EQ(env.stage, s.stage) << s.frames;
    }
    env.release();
    EXPECT_EQ(env.stage, 4);
    EXPECT_NEAR(env.tick(441 / 2), 0.125f, 1e-3);
    EXPECT_EQ(env.tick(441), 0.0f);
    EXPECT_LT(env.stage, 1); // idle
    EXPECT_EQ(env.amplitude, 1.0f);
    EXPECT_EQ(env.timeInput, 0.0f);
}

TEST(Envelope, AZeroAttackPassesAtTheTriggerUpTo44100Hz) {
    AmpEnvelope a;
    a.load(envContext(44100), straightAmp(0));
    a.trigger(true);
    EXPECT_EQ(a.stage, 2);
    EXPECT_FLOAT_EQ(a.output, 1.0f);

    AmpEnvelope b;
    b.load(envContext(96000), straightAmp(0));
    EXPECT_FLOAT_EQ(b.rates[0], 0.459375f);
    b.trigger(true);
    EXPECT_EQ(b.stage, 1);
    EXPECT_FLOAT_EQ(b.tick(32), 1.0f);
    EXPECT_EQ(b.stage, 2);
}

TEST(Envelope, ATickEndsAtMostOneStage) {
    AmpParams p = straightAmp();
    p.times = {0.5f, 0.5f, 0.5f, 10.f}; // 22 frames each
    AmpEnvelope env;
    env.load(envContext(44100), p);
    env.trigger(true);
    env.tick(32);
    EXPECT_EQ(env.stage, 2);
    env.tick(32);
    EXPECT_EQ(env.stage, 3);
}

TEST(Envelope, SoftTriggersStartWhereTheEnvelopeIs) {
    const DSPContext ctx = envContext(44100);
    AmpParams p = straightAmp();
    p.levels[4] = 0.125f; // where the envelope rests after its release
    AmpEnvelope env;
    env.load(ctx, p);
    env.trigger(true);
    env.release();
    env.tick(441);
    env.load(ctx, p);
    env.trigger(false);
    EXPECT_NEAR(env.output, 0.125f, 1e-6);
    env.tick(441 / 2);
    env.trigger(false); // halfway up the attack
    EXPECT_NEAR(env.output, 0.125f + 0.875f * 220 / 441, 1e-4);
}

TEST(Envelope, TheSustainHoldFollowsItsLevel) {
    const DSPContext ctx = envContext(44100);
    AmpParams p = straightAmp();
    AmpEnvelope env;
    env.load(ctx, p);
    env.trigger(true);
    for (int i = 0; i < 4; ++i) env.tick(441);
    ASSERT_EQ(env.stage, 3);
    const float held = env.tick(32);
    env.load(ctx, p);
    EXPECT_EQ(env.tick(32), held);
    p.levels[3] = 0.5f;
    env.load(ctx, p);
    env.tick(32); // decay 2 lasts one frame
    EXPECT_NEAR(env.tick(32), 0.5f, 1e-6);
}

TEST(Envelope, OneShotModesIgnoreRelease) {
    const DSPContext ctx = envContext(44100);
    for (auto mode : {NoSustain, NoSustainNoRelease}) {
        AmpEnvelope env;
        env.load(ctx, straightAmp());
        env.trigger(true);
        env.oneShot = mode;
        env.tick(441);
        env.release();
        EXPECT_EQ(env.stage, 2);
        for (int i = 0; i < 3; ++i) env.tick(441);
        if (mode == NoSustain) {
            EXPECT_EQ(env.stage, 4);
            env.tick(441);
            EXPECT_LT(env.stage, 1);
        } else {
            EXPECT_EQ(env.stage, 4);
            for (int i = 0; i < 10; ++i) env.tick(441);
            EXPECT_EQ(env.stage, 4); // stays at the start of the release
        }
    }
    AmpEnvelope idle;
    idle.release();
    EXPECT_LT(idle.stage, 1);
}

TEST(Envelope, TimeInputBHalvesTheNextStageOnly) {
    AmpEnvelope env;
    env.load(envContext(44100), straightAmp());
    env.trigger(true);
    env.timeInput = 1;
    env.tick(441); // decay 1 starts with the input at +1: 441 frames instead of 882
    env.timeInput = 0;
    env.tick(441);
    EXPECT_EQ(env.stage, 3);
}
