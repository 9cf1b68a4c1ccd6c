// Shine's tilt of the high band and its soft clipper, and the stereo
// enhancer's delay and blend.
#include "fx_support.h"
#include "plugin/dsp/shine.h"
#include "plugin/dsp/stereoenhancer.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace shine_test {

// At level 0 the gain g is 1, so the high band is left as it is and the wet part equals the input.
// Wet and Dry both start at 1, which makes the output twice the input. The noise is kept at 0.1 so
// that the clipper has nothing to do.
TEST(Shine, LevelZeroGivesTheInputTimesWetPlusDry) {
    fxtest::Context context;
    fxtest::Made m(Unit::Shine, context);
    EXPECT_FLOAT_EQ(static_cast<Shine::Proc&>(*m.proc).gain(), 1.0f);
    auto in = fxtest::noise(4000, 3, 0.1f);
    auto out = fxtest::run(*m.proc, {in})[0];
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], 2 * in[i], 1e-6) << i;
}

// The wet part for small signals is about x - A (1 - 1/g): the level scales
// the high band A by 1/g.
TEST(Shine, LevelTiltsTheHighBand) {
    fxtest::Context context;
    auto in = fxtest::sine(15000, 44100, 20000, 0.05f);
    auto low = fxtest::sine(100, 44100, 20000, 0.05f);
    struct Case {
        float level;
        double highFactor;
    };
    // A level of 6 gives g = 10^(6/20), about 2, so a tone that is nearly all high band comes out
    // at 1/g, about 0.5. A level of -6 gives about 2.0. The 100 Hz tone has almost no high band
    // and must keep its strength at both levels.
    for (Case c : {Case{6, 0.5}, Case{-6, 2.0}}) {
        fxtest::Made m(Unit::Shine, context), n(Unit::Shine, context);
        // One processor per tone, so that what the filter holds from one run cannot leak into the
        // other.
        for (auto* x : {&m, &n}) {
            x->set("Dry", 0);
            x->set("Level", c.level);
        }
        auto high = fxtest::run(*m.proc, {in})[0];
        auto bass = fxtest::run(*n.proc, {low})[0];
        // Well above 6 kHz nearly all of the signal is the high band.
        EXPECT_NEAR(fxtest::rms(high, 10000) / fxtest::rms(in, 10000), c.highFactor, 0.15 * c.highFactor);
        EXPECT_NEAR(fxtest::rms(bass, 10000) / fxtest::rms(low, 10000), 1.0, 0.02);
    }
}

TEST(Shine, LoudLowSignalsAreClipped) {
    fxtest::Context context;
    fxtest::Made m(Unit::Shine, context);
    m.set("Dry", 0);
    m.set("Level", 6);
    // Made again after the settings, so this processor starts with the level already at 6.
    m.proc = m.effect().newProcessor(context);
    auto in = fxtest::sine(50, 44100, 20000, 0.8f);
    auto out = fxtest::run(*m.proc, {in})[0];
    float peak = 0;
    for (std::size_t i = 10000; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    // With g about 1.995 the 0.8 sine would reach 1.6 inside the clipper. Held at 1 and divided by
    // g it peaks near 0.501, where an unclipped sine would still show 0.8.
    EXPECT_NEAR(peak, 1 / std::pow(10.0f, 0.3f), 0.02); // the rest held at 1, divided by g
}

TEST(Shine, ModulationAddsDecibels) {
    fxtest::Context context;
    fxtest::Made a(Unit::Shine, context), b(Unit::Shine, context);
    a.set("Level", 6);
    auto in = fxtest::noise(8000, 1, 0.05f);
    auto plain = fxtest::run(*a.proc, {in})[0];
    // The first modulation value of 6 on a level of 0 must match a set level of 6 with no
    // modulation.
    auto modulated = fxtest::run(*b.proc, {in}, 512, 32, 6, 0)[0];
    for (std::size_t i = 2000; i < in.size(); ++i) ASSERT_NEAR(plain[i], modulated[i], 1e-5) << i;
}

TEST(StereoEnhancer, ANewOneDelaysTheRightChannelBy440Frames) {
    fxtest::Context context;
    fxtest::Made m(Unit::StereoEnhancer, context);
    EXPECT_EQ(m.effect().min_output_channels(), 2u);
    EXPECT_EQ(m.proc->min_output_channels(), 2u);
    // One slot more than the 440 frames of delay.
    EXPECT_EQ(static_cast<StereoEnhancer::Proc&>(*m.proc).length(), 441u);
    auto l = fxtest::noise(2000, 1), r = fxtest::noise(2000, 2);
    auto out = fxtest::run(*m.proc, {l, r});
    for (std::size_t i = 0; i < 2000; ++i) {
        // The delay line starts silent, so the right channel contributes nothing for its first 440
        // frames. Width 0 makes the wet part 0.5 l + 0.5 rd on both sides. The dry part then adds
        // l on the left and the delayed rd, not r, on the right, which gives the factors 1.5 and
        // 0.5.
        float rd = i >= 440 ? r[i - 440] : 0.0f;
        ASSERT_NEAR(out[0][i], 1.5f * l[i] + 0.5f * rd, 1e-6) << i;
        ASSERT_NEAR(out[1][i], 0.5f * l[i] + 1.5f * rd, 1e-6) << i;
    }
}

TEST(StereoEnhancer, WidthBlendsBetweenMonoAndSeparation) {
    fxtest::Context context(48000);
    auto l = fxtest::noise(1000, 1), r = fxtest::noise(1000, 2);
    struct Case {
        double width, delay;
        float mod1;
        bool mono;
    };
    // Width 2 keeps the channels apart and width 0 averages them. A modulation of 1 on width 0
    // separates them just as width 2 does. Delay 0 lets the outputs be compared with the inputs at
    // the same index.
    for (Case c : {Case{2, 0, 0, false}, Case{0, 0, 0, true}, Case{0, 0, 1, false}}) {
        fxtest::Made m(Unit::StereoEnhancer, context);
        m.set("Dry", 0);
        m.set("Width", c.width);
        m.set("Delay", c.delay);
        auto out = fxtest::run(*m.proc, {l, r}, 512, 32, c.mod1, 0);
        for (std::size_t i = 0; i < 1000; ++i) {
            if (c.mono) {
                ASSERT_FLOAT_EQ(out[0][i], (l[i] + r[i]) * 0.5f);
                ASSERT_FLOAT_EQ(out[1][i], out[0][i]);
            } else {
                ASSERT_NEAR(out[0][i], l[i], 1e-6);
                ASSERT_NEAR(out[1][i], r[i], 1e-6);
            }
        }
    }
}

TEST(StereoEnhancer, AWidenedMonoVoiceComesOutDelayedOnTheRight) {
    fxtest::Context context;
    fxtest::Made m(Unit::StereoEnhancer, context);
    m.set("Dry", 0);
    m.set("Width", 2);
    auto s = fxtest::noise(1500);
    auto out = fxtest::run(*m.proc, {s, s});
    // Starts at 440 because earlier right samples have no left sample to match.
    for (std::size_t i = 440; i < 1500; ++i) ASSERT_FLOAT_EQ(out[1][i], out[0][i - 440]);
}

} // namespace shine_test
