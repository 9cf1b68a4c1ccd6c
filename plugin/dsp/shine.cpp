/*
 * Splits each channel into a high band and a remainder, drives only the remainder, then divides
 * the sum by the gain, so a higher level lowers the band and pushes the remainder towards
 * clipping. Filter stages, input history and the smoothed gain persist between process calls, so
 * blocks must arrive in order. One gain serves both channels and advances once a frame.
 */
#include "plugin/dsp/shine.h"

#include "plugin/dsp/bandfilter.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void Shine::describe(ParamList& list) { list.add(level, "Level"); }

ProcessorPtr Shine::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

// The gain starts at the level itself, so the first block has no ramp. smoothing_ is a one-pole
// factor with a 1 kHz corner, about 0.877 at 48000 Hz.
Shine::Proc::Proc(Shine const& effect, DSPContext const& context)
    : ProcessorImpl(effect), context_(context), gain_(std::pow(10.0f, effect.level / 20.0f)),
      smoothing_(float(std::exp(-2 * 3.14159265358979 / (0.001 * context.samplerate)))) {}

namespace {

// The driven rest, clipped softly to a magnitude of at most 1.
float shineClip(float b) noexcept {
    float const c = (std::fabs(b) - 0.5f) / 0.75f;
    // At |b| = 0.5, q is 0 and the result 0.5; from |b| = 1.25 up the result stays at 1.
    float const q = std::fabs(c) < 1 ? 1.5f * c - 0.5f * c * c * c : (c < 0 ? -1.0f : 1.0f);
    return (std::signbit(b) ? -1.0f : 1.0f) * (0.5f + 0.5f * q);
}

} // namespace

void Shine::Proc::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                          std::uint64_t step, std::uint8_t channels, float const* mod1, float const*) noexcept {
    Shine const& s = fx();
    float const level = s.level, wet = s.wet, dry = s.dry;
    // 2 pi x 6000 Hz; held below the Nyquist rate, where the polynomial stays a sine.
    float const w = std::min(float(context_.period) * 37699.113f, 1.5707964f);
    float const c = Filters::Svf::sinp(w);
    unsigned const n = std::min<unsigned>(channels, 2);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        // The -120 dB floor keeps the gain above zero for the division below.
        float const db = std::clamp(mod1[k] + level, -120.0f, 120.0f);
        // NaN passes through the clamp and would stay in gain_ for good, so the level alone
        // replaces it.
        float const target = std::pow(10.0f, (db == db ? db : level) / 20.0f);
        for (std::uint64_t i = first; i < first + count; ++i) {
            gain_ = smoothing_ * gain_ + (1 - smoothing_) * target;
            float const inverse = 1 / gain_;
            for (unsigned ch = 0; ch < n; ++ch) {
                Channel& m = channels_[ch];
                float const x = in[ch][i];
                m.stage[0] = flush(m.stage[0] + c * (x - m.stage[0]));
                m.stage[1] = flush(m.stage[1] + c * (m.stage[0] - m.stage[1]));
                m.stage[2] = flush(m.stage[2] + c * (m.stage[1] - m.stage[2]));
                m.stage[3] = flush(m.stage[3] + c * (m.stage[2] - m.stage[3]));
                float const a = m.history[2] - m.stage[3];
                m.history[2] = m.history[1];
                m.history[1] = m.history[0];
                m.history[0] = x;
                float const b = (x - a) * gain_;
                float const y = std::fabs(a + b) < 0.5f ? a + b : a + shineClip(b);
                out[ch][i] = x * dry + y * inverse * wet;
            }
        }
    });
}

} // namespace ZEZuvu::FX
