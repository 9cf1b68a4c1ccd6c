// The LFO effects: chorus, flanger, phaser, alien wah, auto-pan and tremolo.
// Their LFOs run at rates in hertz from a start phase, whatever the host
// tempo says.
#include "fx_support.h"
#include "plugin/dsp/alienwah.h"
#include "plugin/dsp/chorus.h"
#include "plugin/dsp/phaser.h"
#include "plugin/dsp/tremolo.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace modulation_test {

// The phase step per frame when 2^32 is one full cycle, cut to a whole number: 4 Hz at 44100 gives
// 389566.
std::int32_t incrementAt(double hz, double rate) { return std::int32_t(hz * 4294967296.0 / rate); }

TEST(Chorus, LineAndSweepFollowTheRate) {
    struct Case {
        double rate;
        std::uint64_t size;
    };
    // The line holds 8192 frames at 44100 and grows with the rate, rounded down: 8192 * 48000 /
    // 44100 = 8916.5 becomes 8916.
    for (Case c : {Case{44100, 8192}, Case{48000, 8916}, Case{96000, 17832}}) {
        fxtest::Context context(c.rate);
        fxtest::Made m(Unit::Chorus, context);
        auto& p = static_cast<Chorus::Proc<Chorus>&>(*m.proc);
        EXPECT_EQ(p.size(), c.size);
        // One frame is processed before the sweep and the base delay are read. At 44100 they
        // should then be 1102.5 frames (25 ms) and about 69.9 frames (1.58 ms).
        fxtest::run(p, {std::vector<float>(1)});
        EXPECT_NEAR(p.sweep(), 0.025 * c.rate, 1e-2);
        EXPECT_NEAR(p.baseDelay(), std::pow(10.0, 0.2) * c.rate / 1000, 1e-2);
    }
}

TEST(Chorus, WidthZeroIsAFixedEchoInOppositePolarities) {
    fxtest::Context context;
    fxtest::Made m(Unit::Chorus, context);
    m.set("Width", 0);
    m.set("Delay", 0.5); // 10 ms: 441 frames
    m.set("Dry", 0);
    auto in = fxtest::noise(3000);
    auto out = fxtest::run(*m.proc, {in, in});
    // Before frame 441 the delay line has no input to give back yet.
    for (std::size_t i = 441; i < 3000; ++i) {
        ASSERT_NEAR(out[0][i], in[i - 441], 1e-5) << i;
        ASSERT_FLOAT_EQ(out[1][i], -out[0][i]);
    }
}

TEST(Chorus, FlangerWithoutFeedbackIsTheChorus) {
    fxtest::Context context;
    fxtest::Made c(Unit::Chorus, context), f(Unit::Flanger, context);
    // Feedback is what sets the two apart here: with it at 0 and equal rates, the outputs must
    // match bit for bit.
    f.set("Feedback", 0);
    for (auto* m : {&c, &f}) m->set("Rate", 3);
    auto in = fxtest::noise(20000);
    EXPECT_EQ(fxtest::run(*c.proc, {in}), fxtest::run(*f.proc, {in}));
}

TEST(ModulationEffects, LfosRunAtTheirRatesWhateverTheHostTempo) {
    fxtest::Context slow, fast, none;
    slow.tempo = 60;
    fast.tempo = 180;
    fast.playing = true;
    fast.beatPosition = fast.hostBeatPosition = 13.5;
    fast.framePosition = 123456;
    // A tempo that is not a number would spread through any calculation that used it, and since
    // NaN never equals itself the comparison below would fail.
    none.tempo = std::nan("");
    auto in = fxtest::noise(10000);
    for (auto type : {Unit::Chorus, Unit::Flanger, Unit::Phaser, Unit::AlienWah, Unit::AutoPan, Unit::Tremolo}) {
        // The contexts must be filled in before this line, because each processor is made from its
        // context here.
        fxtest::Made a(type, slow), b(type, fast), c(type, none);
        auto expected = fxtest::run(*a.proc, {in, in});
        EXPECT_EQ(fxtest::run(*b.proc, {in, in}), expected) << Unit::type_name(type);
        EXPECT_EQ(fxtest::run(*c.proc, {in, in}), expected) << Unit::type_name(type);
    }
}

TEST(Phaser, LfosStartInPhaseAtRatesSpreadAroundTheSetting) {
    fxtest::Context context;
    fxtest::Made m(Unit::Phaser, context);
    auto& p = static_cast<Phaser::Proc&>(*m.proc);
    fxtest::run(p, {std::vector<float>(100), std::vector<float>(100)});
    // The two rates lie a quarter below and a quarter above 0.5 Hz.
    EXPECT_EQ(p.lfo(0).increment(), incrementAt(0.375, 44100));
    EXPECT_EQ(p.lfo(1).increment(), incrementAt(0.625, 44100));
    // The phase starts at 0 and moves by one whole increment per frame, so 100 frames give exactly
    // 100 increments.
    EXPECT_EQ(p.lfo(0).phase(), std::uint32_t(100 * incrementAt(0.375, 44100)));
}

TEST(Phaser, WithoutFeedbackTheChainPassesEveryFrequency) {
    fxtest::Context context;
    fxtest::Made m(Unit::Phaser, context);
    m.set("Rate", 0);
    m.set("Feedback", 0);
    // The dry signal has to go: added to a phase-shifted copy of itself it would cancel at some
    // frequencies.
    m.set("Dry", 0);
    for (double hz : {100.0, 1000.0, 8000.0}) {
        auto in = fxtest::sine(hz, 44100, 20000);
        auto out = fxtest::run(*m.proc, {in})[0];
        // An all-pass chain shifts the phase but keeps the level, so levels are compared and not
        // samples, once the first 10000 frames have settled.
        EXPECT_NEAR(fxtest::rms(out, 10000), fxtest::rms(in, 10000), 0.01) << hz;
    }
}

TEST(Phaser, FullFeedbackStaysBounded) {
    fxtest::Context context;
    fxtest::Made m(Unit::Phaser, context);
    m.set("Feedback", 1);
    auto out = fxtest::run(*m.proc, {fxtest::noise(44100 * 5, 3, 0.5f)}, 512, 32, 0, 2)[0];
    // Looks at the last of five seconds, where a loop that gains on each pass would have grown far
    // beyond the input's level of about 0.29.
    EXPECT_LT(fxtest::rms(out, 44100 * 4), 20.0);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
}

TEST(AlienWah, NoFeedbackTriplesTheInput) {
    fxtest::Context context;
    fxtest::Made m(Unit::AlienWah, context);
    m.set("Dry", 0);
    auto in = fxtest::noise(1000);
    // The mod2 offset of -2 pulls the feedback down to nothing. With g = 0 the formula of the next
    // test, (13 g g + 3)(1 - g), leaves the factor 3.
    auto out = fxtest::run(*m.proc, {in}, 512, 32, 0, -2)[0];
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], 3 * in[i], 1e-5) << i;
}

TEST(AlienWah, FirstFrameTurnsByOneRadian) {
    fxtest::Context context;
    fxtest::Made m(Unit::AlienWah, context);
    m.set("Dry", 0);
    m.set("Delay", 0);
    // A one-frame resonator: w1 = c w0 + a x1 with c = g (sin 1 + i cos 1).
    auto out = fxtest::run(*m.proc, {{1.0f}})[0];
    float const g = 0.86625f;
    // With this g the expected value is 12.755 * 0.13375, about 1.706.
    EXPECT_NEAR(out[0], (13 * g * g + 3) * (1 - g), 1e-4);
}

TEST(AlienWah, LoweringTheDelayKeepsTheIndexInsideTheLine) {
    fxtest::Context context(48000);
    fxtest::Made m(Unit::AlienWah, context);
    auto& p = static_cast<AlienWah::Proc&>(*m.proc);
    // 2400 frames are 50 ms at 48000, the delay that is set next.
    EXPECT_EQ(p.size(), 2400u);
    m.set("Delay", 50);
    fxtest::run(p, {fxtest::noise(2000)});
    EXPECT_EQ(p.index(), 2000u);
    // 5 ms are 240 frames, but the write index stands at 2000. The next run has to bring it back
    // below 240 and not wait for it to wrap at the old length.
    m.set("Delay", 5);
    auto out = fxtest::run(p, {fxtest::noise(1000)})[0];
    EXPECT_LT(p.index(), 240u);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
}

TEST(AutoPan, PansAtItsRateFromTheCentre) {
    fxtest::Context context;
    fxtest::Made m(Unit::AutoPan, context);
    EXPECT_EQ(m.proc->min_output_channels(), 2u);
    auto& p = static_cast<AutoPan::Proc&>(*m.proc);
    std::vector<float> ones(44100, 1.0f);
    auto out = fxtest::run(p, {ones, ones});
    EXPECT_EQ(p.lfo().increment(), incrementAt(4, 44100));
    EXPECT_FLOAT_EQ(out[0][0], 2.0f); // v = 0: both sides at wet + dry
    EXPECT_FLOAT_EQ(out[1][0], 2.0f);
    // A quarter cycle on (v = 1) the left wet part is silent, the right full.
    std::size_t quarter = 44100 / 16;
    // A cycle at 4 Hz lasts 11025 frames, so a quarter is 2756.25, cut to 2756. The tolerance
    // covers the lost fraction; the 1.0 left over on the left is the dry part.
    EXPECT_NEAR(out[0][quarter], 1.0f, 1e-3);
    EXPECT_NEAR(out[1][quarter], 2.0f, 1e-3);
}

TEST(AutoPan, WidthZeroOrNoChannelsLeaveTheSignalAlone) {
    fxtest::Context context;
    fxtest::Made m(Unit::AutoPan, context);
    m.set("Width", 0);
    auto in = fxtest::noise(5000);
    auto out = fxtest::run(*m.proc, {in, in});
    // Without width both sides stay at full wet plus full dry, which is twice the input.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(out[0][i], 2 * in[i]);
    auto& p = static_cast<AutoPan::Proc&>(*m.proc);
    std::uint32_t phase = p.lfo().phase();
    float mod = 0;
    // With no channels the call must return early: the buffers are null, there is one modulation
    // value where 512 frames in steps of 32 would read sixteen, and the LFO must not advance.
    p.process(nullptr, nullptr, 0, 512, 32, 0, &mod, &mod);
    EXPECT_EQ(p.lfo().phase(), phase);
}

TEST(Tremolo, SwingsBetweenTheDepthAndFullGainFromThePeak) {
    fxtest::Context context;
    fxtest::Made m(Unit::Tremolo, context);
    m.set("Dry", 0);
    m.set("Depth", 0);
    m.set("Rate", 1);
    std::vector<float> ones(44100, 1.0f);
    auto out = fxtest::run(*m.proc, {ones})[0];
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    // At 1 Hz, frame 22050 is half a cycle after the peak. Depth is the lowest gain of the swing,
    // so at 0 the trough is silent.
    EXPECT_NEAR(out[22050], 0.0f, 1e-3);
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), 0.0f, 1e-3);
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1.0f, 1e-6);
}

TEST(Tremolo, LeavesAThirdChannelUntouched) {
    fxtest::Context context;
    fxtest::Made m(Unit::Tremolo, context);
    auto in = fxtest::noise(3000);
    auto out = fxtest::run(*m.proc, {in, in, in});
    EXPECT_EQ(out[2], in);
    // Shows that the effect was at work, without which the untouched third channel would prove
    // nothing.
    EXPECT_NE(out[0], in);
}

TEST(Tremolo, ANegativeRateOffsetFreezesTheLfo) {
    fxtest::Context context;
    fxtest::Made m(Unit::Tremolo, context);
    auto& p = static_cast<Tremolo::Proc&>(*m.proc);
    fxtest::run(p, {std::vector<float>(1000)}, 512, 32, -10, 0);
    // 2^30 is a quarter of the 2^32 cycle, the sine's peak where the LFO starts. The offset of -10
    // takes the rate below zero, and the LFO must then stand still and not run backwards.
    EXPECT_EQ(p.lfo().phase(), 1u << 30);
}

} // namespace modulation_test
