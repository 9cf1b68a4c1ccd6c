// The compressor: its linked detector, attack and release times at the
// sample rate, and a gain that stays within 0 and 1.
#include "fx_support.h"
#include "plugin/dsp/compressor.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace compressor_test {

std::vector<float> square(std::size_t frames, std::size_t period, float level) {
    std::vector<float> s(frames);
    // Each half lasts period / 2 frames and the first is positive, so the period must be at least
    // 2, or this divides by zero. The magnitude never changes, which gives the detector a steady
    // level.
    for (std::size_t i = 0; i < frames; ++i) s[i] = (i / (period / 2)) % 2 ? -level : level;
    return s;
}

// The cast is unchecked, so m must have been made for Unit::Compressor.
float envelopeOf(fxtest::Made const& m) { return static_cast<Compressor::Proc const&>(*m.proc).envelope(); }

TEST(Compressor, SignalsBelowTheThresholdPassWithWetDryAndGain) {
    fxtest::Context context;
    fxtest::Made m(Unit::Compressor, context);
    auto in = fxtest::sine(440, 44100, 5000, 0.5f);
    auto out = fxtest::run(*m.proc, {in})[0];
    // The dry and the processed signal are added at full level each, hence twice the input. The
    // peak of 0.5 gives an envelope of at most 0.707, below the default threshold, so there is no
    // reduction.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(out[i], 2 * in[i]);
    m.set("Gain", 0.5);
    out = fxtest::run(*m.proc, {in})[0];
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(out[i], in[i]);
}

TEST(Compressor, GainStaysWithinZeroAndOne) {
    // A full-scale square wave at threshold 0 and slope 1 would ask for a
    // gain of 1 - 1.4142: the processed signal goes silent instead of
    // changing its sign.
    fxtest::Context context;
    fxtest::Made m(Unit::Compressor, context);
    m.set("Threshold", 0);
    m.set("Dry", 0);
    m.set("Window", 10);
    auto in = square(44100, 100, 1.0f);
    auto out = fxtest::run(*m.proc, {in})[0];
    // The product is negative only where the output has the opposite sign to the input, so this
    // also covers the frames in which the envelope is still rising.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_GE(out[i] * in[i], 0.0f) << i;
    EXPECT_NEAR(envelopeOf(m), 1.4142f, 1e-3);
    EXPECT_LT(fxtest::rms(out, 30000), 1e-6);
}

TEST(Compressor, ReductionGrowsWithTheEnvelopeAboveTheThreshold) {
    fxtest::Context context;
    fxtest::Made m(Unit::Compressor, context);
    m.set("Threshold", 0.5);
    m.set("Slope", 0.5);
    m.set("Dry", 0);
    auto out = fxtest::run(*m.proc, {square(44100, 100, 0.8f)})[0];
    // envelope 0.8 x 1.4142; g = 1 - (envelope - 0.5) x 0.5
    float g = 1 - (0.8f * 1.4142f - 0.5f) * 0.5f;
    EXPECT_NEAR(std::fabs(out.back()), 0.8f * g, 1e-3);
}

TEST(Compressor, AttackAndReleaseAreTimesAtTheSampleRate) {
    struct Case {
        double rate;
        float attack, release;
    };
    const Case table[] = {{44100, 10, 100}, {96000, 10, 100}, {48000, 200, 5}};
    for (Case const& c : table) {
        SCOPED_TRACE(c.rate);
        fxtest::Context context(c.rate);
        fxtest::Made m(Unit::Compressor, context);
        m.set("Window", 0);
        m.set("Attack", c.attack);
        m.set("Release", c.release);
        auto const attackFrames = std::size_t(c.attack / 1000 * c.rate);
        auto const releaseFrames = std::size_t(c.release / 1000 * c.rate);
        float const level = 1.4142f;
        // The processor keeps its envelope from one run to the next, so the three runs are one
        // continuous signal: one attack time, a long hold, one release time.
        fxtest::run(*m.proc, {std::vector<float>(attackFrames, 1.0f)});
        EXPECT_NEAR(envelopeOf(m), level * (1 - std::exp(-1.0f)), 2e-3); // 63 % after one attack time
        // Twenty more attack times bring the envelope up to its full 1.4142, so that the release
        // below starts from a known level.
        fxtest::run(*m.proc, {std::vector<float>(attackFrames * 20, 1.0f)});
        fxtest::run(*m.proc, {std::vector<float>(releaseFrames, 0.0f)});
        EXPECT_NEAR(envelopeOf(m), level * std::exp(-1.0f), 2e-3); // 37 % after one release time
    }
}

TEST(Compressor, ZeroTimesMakeTheEnvelopeTheLevel) {
    fxtest::Context context;
    fxtest::Made m(Unit::Compressor, context);
    m.set("Window", 0);
    m.set("Attack", 0);
    m.set("Release", 0);
    // Three frames are enough: without an attack time the envelope does not have to climb, and
    // stands at 0.7071.
    fxtest::run(*m.proc, {std::vector<float>(3, 0.5f)});
    EXPECT_FLOAT_EQ(envelopeOf(m), 0.5f * 1.4142f);
}

TEST(Compressor, TheDetectorIsLinkedAcrossChannels) {
    fxtest::Context context;
    fxtest::Made m(Unit::Compressor, context);
    m.set("Threshold", 0.1);
    m.set("Dry", 0);
    auto quiet = fxtest::sine(300, 44100, 20000, 0.05f);
    auto out = fxtest::run(*m.proc, {square(20000, 100, 1.0f), quiet});
    // On its own the quiet channel reaches 0.05 x 1.4142 = 0.071, under the threshold of 0.1, and
    // would pass untouched. Only the loud channel's envelope can turn it down.
    EXPECT_LT(fxtest::rms(out[1], 15000), 0.2 * fxtest::rms(quiet, 15000));
}

TEST(Compressor, ThresholdAndSlopeAreModulated) {
    fxtest::Context context;
    fxtest::Made a(Unit::Compressor, context), b(Unit::Compressor, context);
    a.set("Dry", 0);
    b.set("Dry", 0);
    auto in = square(20000, 100, 1.0f);
    auto plain = fxtest::run(*a.proc, {in})[0];
    auto modulated = fxtest::run(*b.proc, {in}, 512, 32, -1, 0)[0]; // threshold 0
    // Unmodulated, the envelope is 0.4142 above the threshold of 1, which leaves a gain of 0.5858.
    // At threshold 0 the same envelope asks for less than 0, so the gain stops at 0 and the output
    // is silent.
    EXPECT_NEAR(plain.back(), in.back() * (1 - (1.4142f - 1)), 1e-5);
    EXPECT_LT(std::fabs(modulated.back()), 1e-6);
}

} // namespace compressor_test
