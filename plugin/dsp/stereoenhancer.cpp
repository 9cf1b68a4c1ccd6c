/*
 * Writes the right channel into a ring buffer ahead of the read point, then mixes mid and side
 * signals to set the stereo width. The ring and its position carry over between process calls, so
 * blocks must arrive in order. The dry right output is delayed as well.
 */
#include "plugin/dsp/stereoenhancer.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void StereoEnhancer::describe(ParamList& list) {
    list.add(width, "Width");
    list.add(delay, "Delay");
}

ProcessorPtr StereoEnhancer::newProcessor(DSPContext const& context) {
    return ProcessorPtr(new Proc(*this, context));
}

// 10 ms, at least one frame even at rates too low for that.
StereoEnhancer::Proc::Proc(StereoEnhancer const& effect, DSPContext const& context)
    : ProcessorImpl(effect),
      length_(std::max<std::uint64_t>(1, std::uint64_t(context.samplerate * 10 / 1000 + 0.5))),
      line_(std::make_unique<float[]>(length_)) {}

void StereoEnhancer::Proc::process(float const* const* in, float* const* out, std::uint64_t offset,
                                   std::uint64_t frames, std::uint64_t step, std::uint8_t channels,
                                   float const* mod1, float const* mod2) noexcept {
    if (channels < 2) return;
    StereoEnhancer const& e = fx();
    float const width = e.width, delay = e.delay, wet = e.wet, dry = e.dry;
    std::uint64_t const n = length_;
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float fraction = std::clamp(delay + mod2[k], 0.0f, 1.0f);
        if (!(fraction == fraction)) fraction = delay;
        // At 48000 Hz the ring holds 480 frames: a fraction of 0.5 gives 239, and 1 gives 479, the
        // furthest write that does not wrap onto the read slot.
        auto const d = std::uint64_t(fraction * float(n - 1));
        float w = std::clamp(width * 0.5f + mod1[k], 0.0f, 1.0f);
        if (!(w == w)) w = width * 0.5f;
        for (std::uint64_t i = first; i < first + count; ++i) {
            float const l = in[0][i], r = in[1][i];
            // Writing before reading lets a delay of 0 return this very frame.
            line_[(position_ + d) % n] = r;
            float const rd = line_[position_ % n];
            // At w = 1, m - s is l and m + s is rd.
            float const m = (l + rd) * 0.5f, s = (rd - l) * w * 0.5f;
            out[0][i] = l * dry + (m - s) * wet;
            out[1][i] = (m + s) * wet + rd * dry;
            ++position_;
        }
    });
}

} // namespace ZEZuvu::FX
