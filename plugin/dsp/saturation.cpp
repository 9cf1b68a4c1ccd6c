/*
 * Shapes each sample on its own, with no state carried between samples. The three process methods
 * work alike: for each chunk they add the modulation to the setting, replace a non-finite sum by
 * 0, limit it and derive the curve's constants, then mix curve and dry signal per sample.
 * Saturation and SoftSaturation share one knee function.
 */
#include "plugin/dsp/saturation.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

namespace {

float saturationSign(float t) noexcept { return std::signbit(t) ? -1.0f : 1.0f; }

// Linear up to the knee l, bending with slope 1 there and slope 0 at |t| = 1,
// where it reaches the ceiling.
float saturationKnee(float t, float l, float o, float ceiling) noexcept {
    float const u = std::fabs(t);
    if (u > 1) return saturationSign(t) * ceiling;
    if (u > l) {
        // o is 1 - l, so at u = 1 the result is (1 + l) / 2, the ceiling passed in. With l = 0.1,
        // an input of 0.5 gives about 0.434 under a ceiling of 0.55. With l = 1, o is 0, but the
        // earlier return has already taken every u above 1.
        float w = (u - l) / o;
        return ((u - l) / (w * w + 1) + l) * saturationSign(t);
    }
    return t;
}

// Clamping alone would let NaN through.
float saturationFinite(float x, float otherwise) noexcept { return std::isfinite(x) ? x : otherwise; }

} // namespace

void Saturation::describe(ParamList& list) {
    list.add(threshold, "Threshold");
    list.add(gain, "Gain");
}

void Saturation::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                         std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept {
    float const wet = this->wet, dry = this->dry;
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const x = saturationFinite(threshold + mod1[k], 0.0f);
        // The knee lies between 0 and 0.2: threshold 0.5 gives l = 0.1.
        float const l = x < 0 ? 0.0f : std::min(x, 1.0f) * 0.2f;
        float const g = std::clamp(saturationFinite(gain + mod2[k], 0.0f), 0.0f, 3.0f);
        float const m = (l + 1) * 0.5f, o = 1 - l;
        for (std::uint64_t i = first; i < first + count; ++i)
            for (unsigned c = 0; c < channels; ++c) {
                float const t = in[c][i] * g;
                // The dry part also carries the input gain.
                out[c][i] = saturationKnee(t, l, o, m) * wet + t * dry;
            }
    });
}

void SoftSaturation::describe(ParamList& list) { list.add(drive, "Drive"); }

void SoftSaturation::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                             std::uint64_t step, std::uint8_t channels, float const* mod1, float const*) noexcept {
    float const wet = this->wet, dry = this->dry;
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const d = std::clamp(saturationFinite(drive + mod1[k], 0.0f), 0.0f, 1.0f);
        // n lifts the ceiling m / 2 to 1. Drive 0 gives l = 1 and g = 1, a straight line clipped
        // at 1; drive 0.5 gives l = 0.5, g = 1.2 and n = 1.33.
        float const l = 1 - d, g = (d * 0.8f) * d + 1, m = l + 1, n = 1 / (m * 0.5f), o = 1 - l;
        for (std::uint64_t i = first; i < first + count; ++i)
            for (unsigned c = 0; c < channels; ++c) {
                float const t = in[c][i] * g;
                out[c][i] = saturationKnee(t, l, o, m * 0.5f) * n * wet + t * dry;
            }
    });
}

void Gloubi::describe(ParamList& list) { list.add(gain, "Gain"); }

float Gloubi::curve(float x) noexcept {
    // Beyond this the exponentials overflow single precision (|x| near 88);
    // the curve has long settled there.
    constexpr float limit = 80.0f;
    x = std::clamp(x, -limit, limit);
    // std::clamp passes NaN on, so it is caught here.
    if (!(x == x)) x = 0;
    // q falls from 1 at zero towards 0, which makes the curve lopsided: 1 gives about 0.81, but -1
    // gives about -1.29.
    float const q = std::exp(-0.75f * std::sqrt(std::fabs(x)));
    return (std::exp(x) - std::exp(-x * (q + 1))) / (std::exp(-x) + std::exp(x));
}

void Gloubi::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                     std::uint64_t step, std::uint8_t channels, float const* mod1, float const*) noexcept {
    float const wet = this->wet, dry = this->dry;
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const e = std::clamp(saturationFinite(gain + mod1[k], 0.0f), 0.0f, 3.0f);
        for (std::uint64_t i = first; i < first + count; ++i)
            for (unsigned c = 0; c < channels; ++c) {
                float const x = in[c][i];
                // Unlike in the other two shapers, the dry part is the input without gain.
                out[c][i] = curve((x * e) * 0.686306f) * wet + x * dry;
            }
    });
}

} // namespace ZEZuvu::FX
