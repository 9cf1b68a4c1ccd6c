/*
 * Scales audio by a gain that follows a sine LFO, either against each other on the left and right
 * or equally on both. Each process call reads the settings once and loads them into the
 * processor's own LFO. It then walks the frames in chunks, holding one pair of modulation values
 * per chunk and stepping the LFO once per frame.
 */
#include "plugin/dsp/tremolo.h"

#include <algorithm>

namespace ZEZuvu::FX {

// The names are also the keys under which presets store the values, so renaming one drops its
// value from existing presets.
void AutoPan::describe(ParamList& list) {
    list.add(rate, "Rate");
    list.add(width, "Width");
}

ProcessorPtr AutoPan::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

void AutoPan::Proc::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                            std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept {
    if (channels == 0) return;
    AutoPan const& a = fx();
    float const wet = a.wet, dry = a.dry;
    lfo_.load(context_, a.rate, a.width);
    // A single channel has no right output to pan to: it gets the left side.
    float const* right = channels >= 2 ? in[1] : in[0];
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const rateOffset = EffectLFO::rateOffset(mod1[k]);
        float const amountOffset = EffectLFO::amountOffset(mod2[k]);
        for (std::uint64_t i = first; i < first + count; ++i) {
            float const v = lfo_.step(rateOffset, amountOffset);
            float const l = in[0][i], r = right[i];
            // The clamp lets panning only attenuate: with wet 1 and dry 0, v = 0.5 gives 0.5 on
            // the left and 1, not 1.5, on the right.
            out[0][i] = l * (std::clamp(1 - v, 0.0f, 1.0f) * wet + dry);
            if (channels >= 2) out[1][i] = r * (std::clamp(1 + v, 0.0f, 1.0f) * wet + dry);
        }
    });
}

void Tremolo::describe(ParamList& list) {
    list.add(rate, "Rate");
    list.add(depth, "Depth");
}

ProcessorPtr Tremolo::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

void Tremolo::Proc::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                            std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept {
    if (channels == 0) return;
    Tremolo const& t = fx();
    float const wet = t.wet, dry = t.dry;
    // Half the swing, used as the LFO amount: depth 0.5 gives d = 0.25, so the gain moves around
    // 0.75 between 0.5 and 1.
    float const d = std::clamp((1 - t.depth) * 0.5f, 0.0f, 1.0f);
    lfo_.load(context_, t.rate, d);
    unsigned const n = std::min<unsigned>(channels, 2);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const rateOffset = EffectLFO::rateOffset(mod1[k]);
        float const amountOffset = EffectLFO::amountOffset(mod2[k]);
        for (std::uint64_t i = first; i < first + count; ++i) {
            float const gain = ((1 - d) + lfo_.step(rateOffset, amountOffset)) * wet + dry;
            // Both channels share the gain of one LFO step; stepping inside this loop would double
            // the rate for stereo.
            for (unsigned c = 0; c < n; ++c) out[c][i] = in[c][i] * gain;
        }
    });
}

} // namespace ZEZuvu::FX
