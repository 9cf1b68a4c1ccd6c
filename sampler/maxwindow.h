#pragma once
// The level meter of one channel: a smoothed peak of every 16th sample of
// each block. Written on the render thread, read by views at idle.
#include "plugin/dspcontext.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu {

class MaxWindow {
public:
    static constexpr int kStride = 16;

    float level() const noexcept { return value_; }
    void reset() noexcept { value_ = 0, peak_ = 0; }
    void add(DSPContext const&, float const* samples, int frames) noexcept { peak_ = std::max(peak_, peakOf(samples, frames)); }
    void process(DSPContext const& ctx, float const* samples, int frames) noexcept {
        add(ctx, samples, frames);
        process(ctx);
    }
    // Closes a block without samples of its own.
    void process(DSPContext const&) noexcept {
        value_ = std::clamp(0.1f * peak_ + 0.9f * value_, 0.f, 2.f);
        peak_ = 0;
    }
    // Takes another meter's reading (the second meter of a bus in mono mode).
    void follow(MaxWindow const& other) noexcept { value_ = other.value_; }

private:
    static float peakOf(float const* s, int frames) noexcept {
        float p = 0;
        for (int i = 0; i < frames; i += kStride) p = std::max(p, std::fabs(s[i]));
        return p;
    }
    float value_ = 0;
    float peak_ = 0;
};

} // namespace ZEZuvu
