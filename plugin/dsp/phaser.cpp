/*
 * Sweeps a chain of all-pass stages with one LFO per channel and mixes the result with the input.
 * The LFOs are reloaded from the settings at each call, while stage memories and the last chain
 * output carry over between calls. Modulation is taken once per chunk, the sweep once per sample.
 */
#include "plugin/dsp/phaser.h"

#include <algorithm>

namespace ZEZuvu::FX {

void Phaser::describe(ParamList& list) {
    list.add(rate, "Rate");
    list.add(spread, "Spread");
    list.add(feedback, "Feedback");
}

ProcessorPtr Phaser::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

Phaser::Proc::Proc(Phaser const& effect, DSPContext const& context)
    : ProcessorImpl(effect), context_(context), lfos_{EffectLFO(context, 0), EffectLFO(context, 0)},
      low_(float(2 * 880 / context.samplerate)), high_(float(2 * 4400 / context.samplerate)) {}

void Phaser::Proc::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                           std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept {
    Phaser const& p = fx();
    float const rate = p.rate, feedback = p.feedback, spread = p.spread, wet = p.wet, dry = p.dry;
    // Rate 0.5 and spread 0.5 give 0.375 Hz here and 0.625 Hz for the second channel.
    lfos_[0].load(context_, rate * (1 - spread * 0.5f), 1.0f);
    lfos_[1].load(context_, rate * (1 + spread * 0.5f), 1.0f);
    unsigned const n = std::min<unsigned>(channels, 2);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float fb = std::clamp(feedback + mod2[k], 0.0f, max_feedback);
        // A NaN modulation value passes through clamp, and only NaN differs from itself; the
        // setting alone is used then, keeping NaN out of the stage memories.
        if (!(fb == fb)) fb = std::min(feedback, max_feedback);
        float const rateOffset = EffectLFO::rateOffset(mod1[k]);
        for (std::uint64_t i = first; i < first + count; ++i)
            for (unsigned c = 0; c < n; ++c) {
                float const v = lfos_[c].step(rateOffset, 0);
                // An LFO value of -1 gives low_, 1 gives high_.
                float const w = low_ + (v + 1) * (high_ - low_) * 0.5f;
                float const g = (1 - w) / (1 + w);
                // Read before out is written, since both may be the same buffer.
                float const x = in[c][i];
                float u = x + fb * last_[c];
                for (float& s : stages_[c]) {
                    float const y = s - g * u;
                    s = flush(u + g * y);
                    u = y;
                }
                last_[c] = flush(u);
                out[c][i] = wet * u + dry * x;
            }
    });
}

} // namespace ZEZuvu::FX
