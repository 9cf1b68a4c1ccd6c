#pragma once
// One sample through one stage of each voice filter, and the drive that
// shapes a filter's input. Shared by the filters' own loops and by the
// loop that runs filter 1 and filter 2 of a voice side by side, so that
// every path works a sample out the same way. Render thread.
#include <cmath>

namespace ZEZuvu::Filters::Stages {

// The input shaping of a drive d, with da = d and db = 1 - d.
[[gnu::always_inline]] inline float shaped(float x, float da, float db) noexcept {
    const float m = (2 - std::fabs(x)) * da + db;
    return x * (m * m);
}

// A biquad stage: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, the memory moved on.
// The last output is taken away last: each frame then waits on the one
// before for a product and a difference only, where taking it away before
// a2 y2 would add a second difference to the chain that runs through every
// frame of a block.
[[gnu::always_inline]] inline float biquad(float x, float& x1, float& x2, float& y1, float& y2, float b0, float b1,
                                           float b2, float a1, float a2) noexcept {
    const float y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

// A state-variable stage by trapezoidal integration: integrator gains a1..a3,
// output mix m0 x + m1 band + m2 low.
[[gnu::always_inline]] inline float svf(float x, float& ic1, float& ic2, float a1, float a2, float a3, float m0,
                                        float m1, float m2) noexcept {
    const float s1 = ic1, s2 = ic2;
    const float t = x - s2;
    const float band = a1 * s1 + a2 * t;
    const float low = s2 + a2 * s1 + a3 * t;
    ic1 = 2 * band - s1;
    ic2 = 2 * low - s2;
    return m0 * x + m1 * band + m2 * low;
}

} // namespace ZEZuvu::Filters::Stages
