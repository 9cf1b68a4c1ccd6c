#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "plugin/synth/pitchstep.h"

namespace {

using ZEZuvu::Synth::pitchStep;
using ZEZuvu::Synth::pitchSteps;

// The float nearest 2^x.
float nearestPower(float x) { return float(std::exp2l((long double)x)); }

TEST(PitchStep, IsTheNearestFloatToThePowerAlmostEverywhere) {
    long offsets = 0, off = 0;
    auto check = [&](float x) {
        ++offsets;
        const float ours = pitchStep(x, 1.0f), nearest = nearestPower(x);
        if (ours == nearest) return;
        ++off;
        EXPECT_EQ(std::abs(std::bit_cast<std::int32_t>(ours) - std::bit_cast<std::int32_t>(nearest)), 1) << x;
    };
    // A million offsets over a dozen octaves either way, and the small ones
    // of a vibrato near the note.
    constexpr int N = 1 << 20;
    for (int i = 0; i < N; ++i) check(-12.0f + 24.0f * float(i) / float(N));
    for (int i = 1; i < N / 4; ++i) check(float(i) * 0x1p-24f), check(-float(i) * 0x1p-24f);
    EXPECT_LT(double(off) / double(offsets), 2e-5) << off << " of " << offsets;
}

TEST(PitchStep, WholeOctavesAndTheEndsOfTheRangeAreExact) {
    for (int octave = -40; octave <= 40; ++octave)
        EXPECT_EQ(pitchStep(float(octave), 1.0f), std::ldexp(1.0f, octave)) << octave;
    EXPECT_EQ(pitchStep(1.0f, 0.75f), 1.5f) << "the rate scales the power";
    EXPECT_EQ(pitchStep(-149.0f, 1.0f), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(pitchStep(127.5f, 1.0f), nearestPower(127.5f));
    // Where the float power overflows or underflows, as the library's does.
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (float x : {128.0f, 1000.0f, 1e30f, inf}) EXPECT_EQ(pitchStep(x, 1.0f), inf) << x;
    for (float x : {-151.0f, -1000.0f, -1e30f, -inf}) EXPECT_EQ(pitchStep(x, 1.0f), 0.0f) << x;
    EXPECT_TRUE(std::isnan(pitchStep(std::numeric_limits<float>::quiet_NaN(), 1.0f)));
}

// The steps of a buffer, several at a time, are the steps one at a time,
// whatever the count (the tail after the last whole group included).
TEST(PitchStep, TheStepsOfABufferAreTheStepsOneByOne) {
    std::vector<float> pitch;
    for (int k = 0; k < 23; ++k) pitch.push_back(0.37f * float(k) - 3.1f + 1e-4f * float(k * k));
    for (int k : {1, 5}) pitch[std::size_t(k)] = 1e9f;
    for (int k : {2, 6}) pitch[std::size_t(k)] = -1e9f;
    for (int k : {3, 7}) pitch[std::size_t(k)] = std::numeric_limits<float>::quiet_NaN();
    const float reference = 0.25f, rate = 0.9f;
    for (int n = 0; n <= int(pitch.size()); ++n) {
        std::vector<float> steps(pitch.size(), -1.0f);
        pitchSteps(pitch.data(), reference, rate, steps.data(), n);
        for (int k = 0; k < int(pitch.size()); ++k) {
            const float one = k < n ? pitchStep(pitch[std::size_t(k)] - reference, rate) : -1.0f;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(steps[std::size_t(k)]), std::bit_cast<std::uint32_t>(one))
                << "frame " << k << " of " << n;
        }
    }
}

} // namespace
