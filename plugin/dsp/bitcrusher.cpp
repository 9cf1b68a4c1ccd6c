/*
 * Truncates samples to a coarser grid and holds them between takes, for at most two channels.
 * process() fixes grid and rate once per chunk, then steps one accumulator shared by the channels,
 * so both take on the same frame. The phase and held samples carry over between calls.
 */
#include "plugin/dsp/bitcrusher.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void Bitcrusher::describe(ParamList& list) {
    list.add(bits, "Bits");
    list.add(rate, "Rate");
}

ProcessorPtr Bitcrusher::newProcessor(DSPContext const&) { return ProcessorPtr(new Proc(*this)); }

namespace {

// trunc(x * s) / s without wrap-around: magnitudes beyond the integer range
// keep their value.
float crushSample(float x, double scale) noexcept {
    double v = double(x) * scale;
    // The negated comparison also catches not-a-number, which becomes 0 before it can reach the
    // integer cast.
    if (!(std::fabs(v) < 9.2e18)) return x == x ? x : 0.0f;
    return float(double(std::int64_t(v)) / scale);
}

} // namespace

void Bitcrusher::Proc::process(float const* const* in, float* const* out, std::uint64_t offset,
                               std::uint64_t frames, std::uint64_t step, std::uint8_t channels, float const* mod1,
                               float const* mod2) noexcept {
    Bitcrusher const& b = fx();
    float const wet = b.wet, dry = b.dry, rate = b.rate;
    int const bits = b.bits;
    unsigned const n = std::min<unsigned>(channels, 2);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float m = mod1[k];
        double depth = std::clamp(double(bits) + std::trunc(std::isfinite(m) ? double(m) : 0.0), 1.0, 32.0);
        // One bit is the sign: 16 bits give a scale of 32768, while 1 bit gives 1, where samples
        // below 1 in magnitude truncate to 0.
        double const scale = std::ldexp(1.0, int(depth) - 1);
        float r = std::clamp(rate + mod2[k], 0.0f, 1.0f);
        if (!(r == r)) r = 0;
        for (std::uint64_t i = first; i < first + count; ++i) {
            phase_ += r;
            // phase_ starts at 1, so the very first frame takes a sample even at rate 0.
            bool const take = phase_ >= 1;
            for (unsigned c = 0; c < n; ++c) {
                float x = in[c][i];
                if (take) held_[c] = crushSample(x, scale);
                out[c][i] = x * dry + held_[c] * wet;
            }
            // Keeping the remainder preserves the average rate: 0.3 takes three samples in ten
            // frames.
            if (take) phase_ -= 1;
        }
    });
}

} // namespace ZEZuvu::FX
