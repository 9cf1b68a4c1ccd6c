#pragma once
// The band filter of the delay and the reverbs: per channel a low-pass
// state-variable stage set by the high cut followed by a high-pass stage set
// by the low cut, each run twice per sample, with coefficients that glide
// per frame toward their targets.
#include "plugin/dspcontext.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace ZEZuvu::Filters::Svf {

// sin(x) as the odd polynomial the filters use, in single precision.
constexpr float sinp(float x) noexcept {
    float x2 = x * x;
    return x * (1.0f + x2 * (-0.16666667f + x2 * (0.008333332f + x2 * (-0.000198409f +
                                                                       x2 * (0.0000027526f - 0.0000000239f * x2)))));
}

// One state-variable stage: two passes per sample of the same input.
struct Stage {
    float low = 0, high = 0, band = 0;
    float run(float x, float c) noexcept {
        for (int pass = 0; pass < 2; ++pass) {
            low += c * band;
            high = x - low - band;
            band += c * high;
        }
        // A decaying tail is cut before it turns into denormal numbers.
        if (low < 1e-15f && low > -1e-15f) low = 0;
        if (band < 1e-15f && band > -1e-15f) band = 0;
        return low;
    }
};

// The coefficient of a cut frequency: S(pi x f x 0.5 x T), T the sample
// period in single precision. The frequency is held below the Nyquist rate:
// above it the polynomial leaves the range in which the stage is stable.
inline float coefficient(double hz, DSPContext const& context) noexcept {
    double f = std::clamp(hz, 0.0, 0.49 * context.samplerate);
    return sinp(3.1415927f * float(f) * 0.5f * float(context.period));
}

template <std::size_t N>
class Bandfilter {
public:
    void load(DSPContext const& context, int lowCut, int highCut) noexcept {
        targetHigh_ = coefficient(highCut, context);
        targetLow_ = coefficient(lowCut, context);
        if (first_) {
            high_ = targetHigh_;
            low_ = targetLow_;
            stages_ = {};
            first_ = false;
        }
    }
    // Once per frame, before the channels.
    void glide() noexcept {
        high_ = high_ * 0.99f + targetHigh_ * 0.01f;
        low_ = low_ * 0.99f + targetLow_ * 0.01f;
    }
    float run(std::size_t channel, float x) noexcept {
        auto& s = stages_[channel];
        s[0].run(x, high_);
        s[1].run(s[0].low, low_);
        return s[1].high;
    }

private:
    std::array<std::array<Stage, 2>, N> stages_{};
    float high_ = 0, targetHigh_ = 0;
    float low_ = 0, targetLow_ = 0;
    bool first_ = true;
};

} // namespace ZEZuvu::Filters::Svf
