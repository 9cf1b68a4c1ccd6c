// The three-band equalizer: its crossovers, its bands, their modulation, and
// its low band against sox's one-pole low-pass.
#include "fx_support.h"
#include "plugin/dsp/equalizer.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace equalizer_test {

// An equalizer with three fixed band gains and its other settings left at their defaults. Made's
// constructor has already built a processor before the gains were set, so a new one replaces it.
struct Bands : fxtest::Made {
    Bands(DSPContext const& context, double low, double mid, double high) : Made(Unit::Equalizer, context) {
        set("Low gain", low);
        set("Mid gain", mid);
        set("High gain", high);
        proc = effect().newProcessor(context); // band gains start at the settings
    }
};

TEST(Equalizer, NewEqualizerIsAThreeFrameDelay) {
    fxtest::Context context;
    fxtest::Made m(Unit::Equalizer, context);
    auto& p = static_cast<Equalizer::Proc&>(*m.proc);
    // Each coefficient is sin(pi f / rate): 880 Hz at 44100 gives 0.06265 and 5000 Hz gives
    // 0.34871.
    EXPECT_NEAR(p.lowCoefficient(), 0.06265f, 1e-5);
    EXPECT_NEAR(p.highCoefficient(), 0.34871f, 1e-5);
    auto in = fxtest::noise(4000, 11, 0.5f);
    auto out = fxtest::run(*m.proc, {in})[0];
    // With the default gains the bands add up to the input three frames late, so the comparison
    // starts at the first frame that has an input to match.
    for (std::size_t i = 3; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i - 3], 1e-6) << i;
    EXPECT_EQ(out[0], 0.0f);
}

TEST(Equalizer, LowBandIsFourSoxOnePoleLowPasses) {
    fxtest::Context context;
    Bands m(context, 1, 0, 0);
    auto in = fxtest::noise(8000, 5, 0.5f);
    auto out = fxtest::run(*m.proc, {in})[0];
    // sox's one-pole low-pass keeps exp(-2 pi f / rate) of its state; ours c = sin(pi f / rate).
    double c = std::sin(M_PI * 880 / 44100);
    // Solves 1 - exp(-2 pi f / rate) = c for the frequency that gives sox the same coefficient: c
    // = 0.06265 needs about 454 Hz, not 880.
    double f = -std::log(1 - c) * 44100 / (2 * M_PI);
    std::string hz = std::to_string(f);
    auto ref = fxtest::sox(in, 44100, {"lowpass", "-1", hz, "lowpass", "-1", hz, "lowpass", "-1", hz, "lowpass", "-1", hz});
    // This has to stop the test, since the loop below indexes ref by the length of in.
    ASSERT_EQ(ref.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], ref[i], 2e-5) << i;
}

TEST(Equalizer, BandsFollowTheirGains) {
    fxtest::Context context;
    auto in = fxtest::noise(6000, 8, 0.5f);
    Bands all(context, 1, 1, 1), noLow(context, 0, 1, 1), low(context, 1, 0, 0);
    auto full = fxtest::run(*all.proc, {in})[0];
    auto withoutLow = fxtest::run(*noLow.proc, {in})[0];
    auto lowOnly = fxtest::run(*low.proc, {in})[0];
    // A gain scales its band linearly, so the low band alone plus the other two must rebuild the
    // full output frame by frame.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(withoutLow[i] + lowOnly[i], full[i], 1e-5) << i;
    EXPECT_LT(fxtest::rms(lowOnly), 0.5 * fxtest::rms(in));
}

TEST(Equalizer, ModulationScalesTheOuterBandsByPowersOfTwo) {
    fxtest::Context context;
    auto in = fxtest::noise(6000, 2, 0.5f);
    struct Case {
        double low, high;
        float mod1, mod2, factor;
    };
    // mod1 drives the low band and mod2 the high one, each as a factor of 2^mod: 1 doubles, -1
    // halves, and -60 leaves about 1e-18, which counts as 0.
    const Case table[] = {{1, 0, 1, 0, 2}, {1, 0, -1, 0, 0.5f}, {0, 1, 0, 1, 2}, {0, 1, 0, -1, 0.5f}, {1, 0, -60, 0, 0}};
    for (Case const& c : table) {
        Bands plain(context, c.low, 0, c.high), modulated(context, c.low, 0, c.high);
        auto a = fxtest::run(*plain.proc, {in})[0];
        auto b = fxtest::run(*modulated.proc, {in}, 512, 32, c.mod1, c.mod2)[0];
        // The first 2000 frames are left out, so the modulated gain has time to reach its factor.
        for (std::size_t i = 2000; i < in.size(); ++i) ASSERT_NEAR(b[i], a[i] * c.factor, 1e-4) << i;
    }
}

TEST(Equalizer, HighCutBelowLowCutFollowsTheLowCrossover) {
    fxtest::Context context;
    fxtest::Made m(Unit::Equalizer, context);
    // Slot 3 holds the low crossover and slot 5 the high one, here the wrong way round. If the
    // high one is lifted to 5000 Hz, the mid band between them is empty, and with both outer gains
    // at 0 nothing should sound.
    m.unit->store(3, 5000);
    m.unit->store(5, 880);
    m.set("Low gain", 0);
    m.set("High gain", 0);
    m.proc = m.effect().newProcessor(context);
    auto out = fxtest::run(*m.proc, {fxtest::noise(8000, 4, 0.5f)})[0];
    EXPECT_LT(fxtest::rms(out, 6000), 1e-5); // no mid band left
}

TEST(Equalizer, DryMixesTheUndelayedInput) {
    fxtest::Context context;
    fxtest::Made m(Unit::Equalizer, context);
    m.set("Wet", 0);
    m.set("Dry", 1);
    auto in = fxtest::noise(1000);
    // The match is exact: the dry path skips the three frames of delay that the wet path has.
    EXPECT_EQ(fxtest::run(*m.proc, {in})[0], in);
}

} // namespace equalizer_test
