/*
 * Folds each sample, together with a share of the previous folded one, back into a narrow range
 * around zero. The modulation inputs are read once per chunk, while the fold memory is kept per
 * channel and carries on across blocks.
 */
#include "plugin/dsp/distortion.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void Distortion::describe(ParamList& list) {
    list.add(threshold, "Threshold");
    list.add(feedback, "Feedback");
}

ProcessorPtr Distortion::newProcessor(DSPContext const&) { return ProcessorPtr(new Proc(*this)); }

void Distortion::Proc::process(float const* const* in, float* const* out, std::uint64_t offset,
                               std::uint64_t frames, std::uint64_t step, std::uint8_t channels, float const* mod1,
                               float const* mod2) noexcept {
    Distortion const& d = fx();
    float const wet = d.wet, dry = d.dry, threshold = d.threshold, feedback = d.feedback;
    unsigned const n = std::min<unsigned>(channels, 2);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float t = std::clamp(threshold + mod1[k], 0.01f, 1.0f);
        float fb = std::clamp(feedback + mod2[k], 0.0f, 1.0f);
        // The clamp lets not-a-number through, so a bad modulation value falls back to the highest
        // threshold and no feedback.
        if (!(t == t)) t = 1;
        if (!(fb == fb)) fb = 0;
        float const o = 0.2f * t, period = 4 * o, half = 2 * o, gain = (2 - t) * (2 - t);
        for (std::uint64_t i = first; i < first + count; ++i)
            for (unsigned c = 0; c < n; ++c) {
                float v = memory_[c] * fb + in[c][i];
                // With t = 0.5, o is 0.1 and the period 0.4: an input of 0.15 folds to 0.05, 0.3
                // to -0.1, and -0.15 to -0.05.
                float w = std::fabs(v) > o ? std::fabs(std::fabs(std::fmod(v - o, period)) - half) - o : v;
                // An infinite input would fold to not-a-number and stay in the memory.
                if (!std::isfinite(w)) w = 0;
                // Stored before the gain, so what feeds back stays within o, at most 0.2.
                memory_[c] = w;
                out[c][i] = v * dry + w * wet * gain;
            }
    });
}

} // namespace ZEZuvu::FX
