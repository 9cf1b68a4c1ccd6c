// The distortion, the bit crusher and the three saturators, sample by
// sample at given settings.
#include "fx_support.h"
#include "plugin/dsp/saturation.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace waveshaper_test {

struct Setting {
    const char* name;
    double value;
};

// One run of an effect on a mono signal, starting from a new processor. The expected list has one
// output for each input sample.
struct Case {
    const char* what;
    Unit::Type type;
    // Settings not listed keep the values of a new effect. Saturation starts with Dry at 1, so
    // below the knee 0.2 comes out as 0.2 + 0.2 = 0.4.
    std::vector<Setting> settings;
    // Held constant for the whole run. What they act on depends on the effect: mod1 adds bits to
    // the bit crusher, with 2.7 cut to 2, while mod2 is added to the saturation's gain, so 0.5 - 1
    // falls below 0 and silences the dry part too.
    float mod1, mod2;
    std::vector<float> in, expected;
};

std::vector<Case> cases() {
    return {
        {"distortion folds above 0.2", Unit::Distortion, {{"Threshold", 1}, {"Dry", 0}}, 0, 0,
         {0.1f, 0.3f, -0.3f, 0.5f, -0.5f}, {0.1f, 0.1f, -0.1f, -0.1f, 0.1f}},
        {"distortion's dry path is the input", Unit::Distortion, {{"Threshold", 1}, {"Wet", 0}}, 0, 0,
         {0.1f, 0.3f}, {0.1f, 0.3f}},
        {"distortion threshold below 0.01 acts as 0.01", Unit::Distortion, {{"Threshold", 0}, {"Dry", 0}}, -1, 0,
         {0.001f}, {0.001f * 3.9601f}},
        {"distortion feedback adds the fold to the next input", Unit::Distortion,
         {{"Threshold", 1}, {"Dry", 0}, {"Feedback", 0.5}}, 0, 0, {0.1f, 0.0f}, {0.1f, 0.05f}},
        {"bit crusher at 1 bit zeroes small samples", Unit::Bitcrusher, {{"Bits", 1}, {"Rate", 1}}, 0, 0,
         {0.9f, -0.5f}, {0.0f, 0.0f}},
        {"bit crusher at 16 bits truncates toward zero", Unit::Bitcrusher, {{"Bits", 16}, {"Rate", 1}}, 0, 0,
         {0.10000001f, -0.10000001f}, {3276.0f / 32768, -3276.0f / 32768}},
        {"bit crusher at 32 bits keeps full scale", Unit::Bitcrusher, {{"Bits", 32}, {"Rate", 1}}, 0, 0,
         {1.0f, -1.0f}, {1.0f, -1.0f}},
        {"bit crusher rate 0 holds the first sample", Unit::Bitcrusher, {{"Bits", 3}, {"Rate", 0}}, 0, 0,
         {0.3f, 0.9f, -0.9f}, {0.25f, 0.25f, 0.25f}},
        {"bit crusher rate 0.5 takes every second frame after the first two", Unit::Bitcrusher, {{"Bits", 3}, {"Rate", 0.5}}, 0, 0,
         {0.3f, 0.9f, -0.6f, 0.1f}, {0.25f, 0.75f, 0.75f, 0.0f}},
        {"bit crusher modulation 2.7 adds two bits", Unit::Bitcrusher, {{"Bits", 1}, {"Rate", 1}}, 2.7f, 0,
         {0.3f}, {0.25f}},
        {"bit crusher modulation -2.7 takes two bits", Unit::Bitcrusher, {{"Bits", 4}, {"Rate", 1}}, -2.7f, 0,
         {0.3f}, {0.0f}},
        {"saturation at threshold 0 tops out at 0.5", Unit::Saturation, {{"Threshold", 0}, {"Dry", 0}}, 0, 0,
         {1.0f, -1.0f, 4.0f, 0.5f}, {0.5f, -0.5f, 0.5f, 0.4f}},
        {"saturation passes samples below the knee", Unit::Saturation, {{"Threshold", 1}}, 0, 0,
         {0.2f, -0.1f}, {0.4f, -0.2f}},
        {"saturation gain below 0 silences", Unit::Saturation, {{"Gain", 0.5}}, 0, -1, {0.7f}, {0.0f}},
        {"soft saturation at drive 0 clips at 1", Unit::SoftSaturation, {{"Drive", 0}, {"Dry", 0}}, 0, 0,
         {2.0f, -3.0f, 0.5f}, {1.0f, -1.0f, 0.5f}},
        {"soft saturation at drive 1 peaks at 1", Unit::SoftSaturation, {{"Drive", 1}, {"Dry", 0}}, 0, 0,
         {1.0f / 1.8f}, {1.0f}},
        {"gloubi maps 0 to 0", Unit::Gloubi, {}, 0, 0, {0.0f}, {0.0f}},
        {"gloubi's wet part", Unit::Gloubi, {{"Gain", 1 / 0.686306}}, 0, 0, {1.0f, -1.0f}, {0.80647f, -1.29341f}},
        {"gloubi mixes its dry input", Unit::Gloubi, {{"Wet", 0}, {"Dry", 1}}, 0, 0, {0.25f}, {0.25f}},
    };
}

TEST(Waveshapers, SamplesMapAsSet) {
    fxtest::Context context;
    for (Case const& c : cases()) {
        SCOPED_TRACE(c.what);
        fxtest::Made m(c.type, context);
        // Set after the processor was made, so the settings have to reach a processor that already
        // exists.
        for (Setting const& s : c.settings) m.set(s.name, s.value);
        auto out = fxtest::run(*m.proc, {c.in}, 512, 32, c.mod1, c.mod2)[0];
        // Has to stop the test on a mismatch, since the loop indexes the expected values by output
        // position.
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 2e-4) << i;
    }
}

TEST(Waveshapers, GloubiStaysFiniteForAnyInput) {
    struct Point {
        float x, expected;
    };
    // The curve is not symmetric and not held within 1: it reaches about -2.6 at -7.1.
    const Point table[] = {{1, 0.80647f}, {2, 0.97301f}, {-1, -1.29341f}, {-2, -1.94468f}, {-7.1f, -2.61793f}};
    for (Point const& p : table) EXPECT_NEAR(Gloubi::curve(p.x), p.expected, 1e-4f) << p.x;
    // Far out the curve must settle near 1 or -1. Infinite inputs are included because a quotient
    // of two infinities would be not-a-number, which isfinite() rejects.
    for (float x : {100.0f, -100.0f, 1e6f, -1e6f, 3e38f, -3e38f, INFINITY, -INFINITY}) {
        EXPECT_TRUE(std::isfinite(Gloubi::curve(x))) << x;
        EXPECT_NEAR(Gloubi::curve(x), x > 0 ? 1.0f : -1.0f, 0.2f) << x;
    }
}

TEST(Waveshapers, StepsReadTheirOwnModulationValues) {
    // Steps of 32, 32, 32 and 4 frames read mod1[0..3].
    fxtest::Context context;
    fxtest::Made m(Unit::SoftSaturation, context);
    m.set("Dry", 0);
    std::vector<float> in(100, 0.9f), out(100);
    float const* ins[] = {in.data()};
    float* outs[] = {out.data()};
    // One value for each step. Drive starts at 1, so -1 brings it to 0 and 0 leaves it at 1.
    float mod1[4] = {-1, 0, -1, 0}, mod2[4] = {};
    m.proc->process(ins, outs, 0, 100, 32, 1, mod1, mod2);
    EXPECT_FLOAT_EQ(out[0], 0.9f);  // drive 0: a hard clipper
    // If the processor read only mod1[0], this sample would still be 0.9.
    EXPECT_GT(out[32], 0.95f);      // drive 1
    EXPECT_FLOAT_EQ(out[64], 0.9f);
    // The last frame lies in the short step of 4, which must take mod1[3].
    EXPECT_GT(out[99], 0.95f);
}

} // namespace waveshaper_test
