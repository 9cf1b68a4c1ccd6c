/*
 * Turns the input's power into a smoothed level and lowers the gain as that level rises above the
 * threshold. Smoothing coefficients are computed once per call and modulation is read once per
 * chunk. Each frame then passes through mean square, envelope and gain in that order, before its
 * outputs are written. The two detector values persist between calls.
 */
#include "plugin/dsp/compressor.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void Compressor::describe(ParamList& list) {
    list.add(threshold, "Threshold");
    list.add(slope, "Slope");
    list.add(attack, "Attack");
    list.add(release, "Release");
    list.add(window, "Window", "Window size");
    list.add(gain, "Gain", "Output gain");
}

ProcessorPtr Compressor::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

// After the given time 1/e, about 37 %, of the old value remains: 1 ms at 44.1 kHz is 44.1 frames,
// giving about 0.978. The early return avoids dividing by zero and also covers not-a-number.
float Compressor::Proc::coefficient(float ms, double rate) noexcept {
    if (!(ms > 0)) return 0;
    float frames = float(double(ms) / 1000.0 * rate);
    return std::exp(-1.0f / frames);
}

void Compressor::Proc::process(float const* const* in, float* const* out, std::uint64_t offset,
                               std::uint64_t frames, std::uint64_t step, std::uint8_t channels, float const* mod1,
                               float const* mod2) noexcept {
    Compressor const& c = fx();
    float const wet = c.wet, dry = c.dry, gain = c.gain;
    double const rate = context_.samplerate;
    float const h = coefficient(std::max(float(c.window), 0.001f), rate);
    float const attack = coefficient(c.attack, rate), release = coefficient(c.release, rate);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float t = std::clamp(c.threshold + mod1[k], 0.0f, 1.0f);
        float s = std::clamp(c.slope + mod2[k], 0.0f, 1.0f);
        // std::clamp lets not-a-number through; threshold 1 and slope 0 are the neutral
        // replacements.
        if (!(t == t)) t = 1;
        if (!(s == s)) s = 0;
        for (std::uint64_t i = first; i < first + count; ++i) {
            float p = 0;
            for (unsigned ch = 0; ch < channels; ++ch) p += in[ch][i] * in[ch][i];
            // An infinite input would leave the detector at not-a-number for good.
            if (!(p <= 3e38f)) p = 3e38f;
            meanSquare_ = flush(h * meanSquare_ + (1 - h) * p);
            // The factor, about the square root of 2, makes a steady mono sine read as its peak.
            // Channels add up, so the same sine in two channels reads about 1.41 times higher.
            float const level = std::sqrt(meanSquare_) * 1.4142f;
            float const a = envelope_ < level ? attack : release;
            envelope_ = flush(a * envelope_ + (1 - a) * level);
            // The reduction is linear in amplitude, not in decibels: envelope 0.8, threshold 0.5
            // and slope 1 give 0.7.
            float g = envelope_ > t ? std::clamp(1 - (envelope_ - t) * s, 0.0f, 1.0f) : 1.0f;
            float const f = (g * wet + dry) * gain;
            for (unsigned ch = 0; ch < channels; ++ch) out[ch][i] = in[ch][i] * f;
        }
    });
}

} // namespace ZEZuvu::FX
