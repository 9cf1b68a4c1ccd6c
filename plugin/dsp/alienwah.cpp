/*
 * Runs each channel through a ring of complex samples: a cell is read, turned and shrunk, joined
 * by the new input and written back in place, so it returns one cycle later. Each processor owns
 * its rings, index and LFO, while the parameters are read from the effect again at every process
 * call. Both channels share one index and one LFO step per frame, so they turn together.
 */
#include "plugin/dsp/alienwah.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void AlienWah::describe(ParamList& list) {
    list.add(phase, "Phase");
    list.add(delay, "Delay");
    list.add(feedback, "Feedback");
    list.add(rate, "Rate");
}

ProcessorPtr AlienWah::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

// 50 ms of line per channel.
AlienWah::Proc::Proc(AlienWah const& effect, DSPContext const& context)
    : ProcessorImpl(effect), context_(context), lfo_(context, effect.phase),
      size_(std::max<std::uint64_t>(1, std::uint64_t(std::llround(0.05 * context.samplerate)))),
      lines_{std::make_unique<std::complex<float>[]>(size_), std::make_unique<std::complex<float>[]>(size_)} {}

void AlienWah::Proc::process(float const* const* in, float* const* out, std::uint64_t offset,
                             std::uint64_t frames, std::uint64_t step, std::uint8_t channels, float const* mod1,
                             float const* mod2) noexcept {
    AlienWah const& a = fx();
    lfo_.load(context_, a.rate, 1.0f);
    float const base = 0.75f + float(a.feedback.value()) / 400;
    // The line holds 50 ms; a delay lowered while running restarts the cycle
    // rather than letting the index run past the shorter one.
    auto const length = std::min(std::uint64_t(a.delay * context_.samplerate / 1000), size_);
    float const wet = a.wet, dry = a.dry;
    unsigned const n = std::min<unsigned>(channels, 2);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const rateOffset = EffectLFO::rateOffset(mod1[k]);
        float const x = base + mod2[k];
        // The factor 0.99 keeps the loop gain below one, so the ring decays. A NaN from mod2 fails
        // both comparisons and falls back to base. Feedback 50 without modulation gives base 0.875
        // and g about 0.866, hence inGain about 0.134 and outGain about 12.8.
        float const g = x < 0 ? 0.0f : (x == x ? std::min(x, 1.0f) : base) * 0.99f;
        float const inGain = 1 - g, outGain = 13 * g * g + 3;
        for (std::uint64_t i = first; i < first + count; ++i) {
            float const t = lfo_.step(rateOffset, 0) + 1;
            std::complex<float> const c(g * std::sin(t), g * std::cos(t));
            if (index_ >= size_) index_ = 0;
            for (unsigned ch = 0; ch < n; ++ch) {
                float const input = in[ch][i];
                std::complex<float>& cell = lines_[ch][index_];
                std::complex<float> w = c * cell;
                w = {flush(w.real() + inGain * input), flush(w.imag())};
                cell = w;
                out[ch][i] = dry * input + wet * outGain * w.real();
            }
            // A delay under one frame truncates length to 0; the index then stays at cell 0, a
            // loop of one frame.
            if (++index_ >= length) index_ = 0;
        }
    });
}

} // namespace ZEZuvu::FX
