/*
 * Mixes the input with a copy read from a circular line at a swept, fractional delay. Both effects
 * run the same Proc template, which picks its feedback or amount modulation at compile time. Each
 * process() call reloads the settings, then handles every frame in a fixed order: step the LFO,
 * read the line, write the outputs, store the new input. The line, its write position and the LFO
 * persist between calls.
 */
#include "plugin/dsp/chorus.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void Chorus::describe(ParamList& list) {
    list.add(rate, "Rate");
    list.add(width, "Width");
    list.add(delay, "Delay");
}

void Flanger::describe(ParamList& list) {
    list.add(rate, "Rate");
    list.add(feedback, "Feedback");
    list.add(width, "Width");
    list.add(delay, "Delay");
}

ProcessorPtr Chorus::newProcessor(DSPContext const& context) {
    return ProcessorPtr(new Proc<Chorus>(*this, context));
}

ProcessorPtr Flanger::newProcessor(DSPContext const& context) {
    return ProcessorPtr(new Chorus::Proc<Flanger>(*this, context));
}

// 8192 frames at 44.1 kHz, about 186 ms at any rate.
template <class E>
Chorus::Proc<E>::Proc(E const& effect, DSPContext const& context)
    : ProcessorImpl<E>(effect), lfo_(context, 0.0f), context_(context),
      size_(std::max<std::uint64_t>(2, std::uint64_t(8192 * context.ratioFromRate))),
      line_(std::make_unique<float[]>(size_)) {}

template <class E>
void Chorus::Proc<E>::load(float rate, float width, float delay) noexcept {
    lfo_.load(context_, rate, 1.0f);
    double const sr = context_.samplerate;
    // Full width sweeps 50 ms; the base delay grows exponentially from 1 ms at 0 through 10 ms at
    // 0.5 to 100 ms at 1. Both are kept in frames.
    sweep_ = float(0.05 * sr * width);
    base_ = float(double(std::pow(10.0f, 2 * delay)) * sr / 1000);
}

template <class E>
void Chorus::Proc<E>::process(float const* const* in, float* const* out, std::uint64_t offset,
                              std::uint64_t frames, std::uint64_t step, std::uint8_t channels, float const* mod1,
                              float const* mod2) noexcept {
    E const& e = this->fx();
    float const wet = e.wet, dry = e.dry;
    float feedback = 0;
    if constexpr (flanger) feedback = e.feedback;
    // Must come before sweep_ and base_ are used below, since it sets them.
    load(e.rate, e.width, e.delay);
    unsigned const n = std::min<unsigned>(channels, 2);
    // Without channels the weight below would divide by zero.
    if (n == 0) return;
    float const half = sweep_ * 0.5f, weight = 1.0f / float(n);
    double const size = double(size_);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const rateOffset = EffectLFO::rateOffset(mod1[k]);
        float amountOffset = 0, fb = 0;
        if constexpr (flanger) {
            fb = std::clamp(feedback + mod2[k], 0.0f, 1.0f);
            if (!(fb == fb)) fb = feedback;
        } else {
            amountOffset = EffectLFO::amountOffset(mod2[k]);
        }
        for (std::uint64_t i = first; i < first + count; ++i) {
            float const v = lfo_.step(rateOffset, amountOffset);
            // Held inside the line: a negative delay reads its oldest part.
            double const d = std::clamp(double((v + 1) * half + base_), 1 - size, size - 1);
            // Adding size keeps the position positive for the unsigned cast. With size 8192,
            // write_ 0 and d 100.25, r is 8091.75: a quarter of the frame 101 back plus three
            // quarters of the one 100 back.
            double const r = size - d + double(write_);
            auto const m = std::uint64_t(r);
            float const q = float(r - double(m));
            float const y = line_[m % size_] * (1 - q) + line_[(m + 1) % size_] * q;
            float mean = 0;
            // The inputs are averaged before any output is written, so a buffer used for both in
            // and out still feeds the line correctly.
            for (unsigned c = 0; c < n; ++c) mean += in[c][i];
            mean *= weight;
            // The second channel gets the delayed signal inverted, which widens the stereo image;
            // it cancels if the two are summed.
            for (unsigned c = 0; c < n; ++c) out[c][i] = dry * in[c][i] + (c ? -wet : wet) * y;
            line_[write_] = flanger ? flush(mean - fb * y) : mean;
            if (++write_ == size_) write_ = 0;
        }
    });
}

// The member templates are defined only in this source, so these lines give other sources
// something to link against.
template class Chorus::Proc<Chorus>;
template class Chorus::Proc<Flanger>;

} // namespace ZEZuvu::FX
