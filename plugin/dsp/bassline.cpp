#include "plugin/dsp/bassline.h"

#include "plugin/dspcontext.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::Filters::Bassline {

namespace bassline_detail {
constexpr float Tolerance = 0.001f;  // Hz for the cutoff
constexpr int Oversampling = 4;

// One frame of a glide. Rounding can stop it a few thousandths of a hertz
// short of its target, beyond the tolerance, where the coefficients would
// be worked out again at every frame for ever: a step that brings it no
// closer lands on the target.
inline float glide(float smoothed, float target, float keep) noexcept {
    const float next = keep * smoothed + (1 - keep) * target;
    return std::fabs(target - next) < std::fabs(target - smoothed) ? next : target;
}
} // namespace bassline_detail

void Modulator::trigger() noexcept {
    memory = {};
    smoothedCutoff = cutoff;
    smoothedResonance = resonance;
    lastCutoff = lastResonance = 0;
    // A fixed one-pole high-pass in the feedback path.
    c0 = 0.9970634f;
    c1 = -0.9970634f;
    c2 = 0.99412686f;
}

void Modulator::update(DSPContext const& ctx) noexcept {
    const float x = float(smoothedCutoff * ctx.ratioToRate / 22050 * 0.70710677 * 0.25);
    const float q = (1 - std::exp(-3 * smoothedResonance)) / 0.95021296f;
    g = (6.192219f * x + 0.00045522346f) / (4.4156346f * x * x + 12.358354f * x + 1);
    const float P = ((((((x + 7198.6997f) * x - 5837.7915f) * x - 476.47308f) * x + 614.9561f) * x + 213.87126f) * x +
                     16.998793f);
    K = P * q;
    const float p1 = 1 + q;
    G = ((P * 0.05882353f - 1) * q + 1) * (p1 * p1 * p1);
    lastCutoff = smoothedCutoff;
    lastResonance = smoothedResonance;
}

void Modulator::process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                        std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                        float const* resonanceMod) noexcept {
    using namespace bassline_detail;
    channels = usable(channels);
    for_each_step(offset, frames, step, [&](std::size_t k, std::size_t begin, std::size_t end) {
        const float ft = std::clamp(cutoff + cutoffOffset + cutoffMod[k], MinCutoff, MaxCutoff);
        const float rt = std::clamp(resonance + resonanceOffset + resonanceMod[k], 0.f, 1.f);
        for (std::size_t i = begin; i < end; ++i) {
            if (std::fabs(lastResonance - rt) > Tolerance || std::fabs(lastCutoff - ft) > Tolerance) {
                smoothedCutoff = glide(smoothedCutoff, ft, cutoffSmoothing);
                smoothedResonance = glide(smoothedResonance, rt, resonanceSmoothing);
                update(ctx);
            }
            const float g2 = 2 * g;
            for (std::uint8_t ch = 0; ch < channels; ++ch) {
                Memory& m = memory[ch];
                const float x = in[ch][i];
                for (int n = 0; n < Oversampling; ++n) {
                    const float y = K * m.s3;
                    const float h = c0 * y + c1 * m.y + c2 * m.h;
                    m.y = y;
                    m.h = h;
                    m.s0 = m.s0 + g2 * (x - h - m.s0 + m.s1);
                    m.s1 = m.s1 + g * (m.s0 - 2 * m.s1 + m.s2);
                    m.s2 = m.s2 + g * (m.s1 - 2 * m.s2 + m.s3);
                    m.s3 = m.s3 + g * (m.s2 - 2 * m.s3);
                }
                out[ch][i] = 2 * G * m.s3;
            }
        }
    });
}

} // namespace ZEZuvu::Filters::Bassline
