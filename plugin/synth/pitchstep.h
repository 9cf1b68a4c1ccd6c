#pragma once
// The step in wave frames per output frame of a pitch `x` octaves from the
// wave's own, at `rate` wave frames per output frame for no offset: one
// formula for every playback path, so that a note moves by the same steps
// whether its pitch holds or moves, from memory or streamed. Render thread.
#include <bit>
#include <cstdint>

namespace ZEZuvu::Synth {

namespace pitchstep_detail {
// Within these the power is a double of normal range; as a float it is
// already infinity or zero there, as for any offset beyond.
constexpr float Lowest = -1000.0f, Highest = 1000.0f;
// 2^f = sum of (f ln 2)^k / k!, its terms to the ninth: for |f| <= 1/2 the
// rest is below 7e-12 of the sum.
constexpr double Series[] = {1.0,
                             0.6931471805599453,
                             0.2402265069591007,
                             0.055504108664821576,
                             0.009618129107628477,
                             0.0013333558146428441,
                             0.00015403530393381606,
                             1.5252733804059838e-05,
                             1.3215486790144305e-06,
                             1.0178086009239696e-07};
constexpr int Terms = int(sizeof Series / sizeof Series[0]);
// Adding 1.5 * 2^52 to a double rounds it to a whole number, which the low
// bits of the sum then hold.
constexpr double Shifter = 0x1.8p52;
} // namespace pitchstep_detail

// 2^x in double (x = n + f, |f| <= 1/2, 2^f by its series, 2^n put into the
// exponent), rounded to a float and scaled by the rate. The rounded power is
// the float nearest to 2^x but for a few offsets in a million, where it is
// its neighbour. Only basic operations, none fused, so that the vector form
// gives the very same numbers.
[[gnu::always_inline]] inline float pitchStep(float x, float rate) noexcept {
    using namespace pitchstep_detail;
    const double d = double(x < Lowest ? Lowest : x > Highest ? Highest : x);
    const double shifted = d + Shifter;
    const double f = d - (shifted - Shifter);
    double p = Series[Terms - 1];
    for (int k = Terms - 2; k >= 0; --k) p = p * f + Series[k];
    const std::int64_t n = std::bit_cast<std::int64_t>(shifted);
    p = std::bit_cast<double>(std::bit_cast<std::int64_t>(p) + (n << 52));
    return float(p) * rate;
}

// A frame's step follows its pitch offset `d` (octaves from the
// reference); the power is taken only when the offset moved from `last`.
[[gnu::always_inline]] inline void followPitch(float d, float& last, float& step, float rate) noexcept {
    if (d != last) {
        last = d;
        step = pitchStep(d, rate);
    }
}

// steps[k] = pitchStep(pitch[k] - reference, rate) for k < n, several frames
// at a time.
void pitchSteps(const float* pitch, float reference, float rate, float* steps, int n) noexcept;

} // namespace ZEZuvu::Synth
