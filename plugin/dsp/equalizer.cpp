/*
 * Splits each channel into low, mid and high bands and mixes them again with separate gains. Two
 * chains of four one-pole low-passes track the input: the first yields the low band, the second is
 * subtracted from a delayed input to leave the high band, and the mid band is the remainder. Outer
 * gains and crossover coefficients glide frame by frame towards targets taken from the settings
 * and modulation inputs.
 */
#include "plugin/dsp/equalizer.h"

#include "plugin/dsp/bandfilter.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void Equalizer::describe(ParamList& list) {
    list.add(lowGain, "Low gain");
    list.freq(lowCut, "Low cut", "Low frequency cutoff");
    list.add(midGain, "Mid gain");
    list.freq(highCut, "High cut", "High frequency cutoff");
    list.add(highGain, "High gain");
}

ProcessorPtr Equalizer::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

// The glided values start at the settings, so a new processor does not sweep up from zero.
// crossover() reads context_, which therefore has to be initialised before c1_ and c2_.
Equalizer::Proc::Proc(Equalizer const& effect, DSPContext const& context)
    : ProcessorImpl(effect), context_(context), c1_(crossover(effect.lowCut)), c2_(crossover(effect.highCut)),
      lowBand_(effect.lowGain), highBand_(effect.highGain) {}

// The one-pole coefficient sin(pi f / rate); held at the Nyquist rate, where it reaches 1.
float Equalizer::Proc::crossover(int hz) const noexcept {
    double x = std::min(3.14159265358979 * hz * context_.period, 3.14159265358979 / 2);
    return Filters::Svf::sinp(float(x));
}

namespace {

// m as a power of two, 0 far below; held below the float range.
float eqPowerOfTwo(float m) noexcept {
    // The negated test also catches not-a-number, which yields 0. An input of 1 doubles the band's
    // gain and -1 halves it.
    if (!(m >= -50)) return 0;
    return std::exp2(std::min(m, 64.0f));
}

} // namespace

void Equalizer::Proc::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                              std::uint64_t step, std::uint8_t channels, float const* mod1,
                              float const* mod2) noexcept {
    Equalizer const& e = fx();
    float const wet = e.wet, dry = e.dry, lowGain = e.lowGain, midGain = e.midGain, highGain = e.highGain;
    // Keeps the upper crossover from falling below the lower: with cuts of 5000 and 300 Hz, both
    // chains aim for 5000 Hz.
    float const t1 = crossover(e.lowCut), t2 = std::max(t1, crossover(e.highCut));
    unsigned const n = std::min<unsigned>(channels, 2);
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        float const lowTarget = lowGain * eqPowerOfTwo(mod1[k]);
        float const highTarget = highGain * eqPowerOfTwo(mod2[k]);
        for (std::uint64_t i = first; i < first + count; ++i) {
            // Glides run once per frame, outside the channel loop, so both channels share the same
            // gains and coefficients.
            lowBand_ = glide(lowBand_, lowTarget);
            highBand_ = glide(highBand_, highTarget);
            c1_ = glide(c1_, t1);
            c2_ = glide(c2_, t2);
            for (unsigned c = 0; c < n; ++c) {
                Channel& s = channels_[c];
                float x = in[c][i];
                float* p = s.low;
                p[0] = flush(p[0] + c1_ * (x - p[0]));
                p[1] = flush(p[1] + c1_ * (p[0] - p[1]));
                p[2] = flush(p[2] + c1_ * (p[1] - p[2]));
                p[3] = flush(p[3] + c1_ * (p[2] - p[3]));
                float* q = s.high;
                q[0] = flush(q[0] + c2_ * (x - q[0]));
                q[1] = flush(q[1] + c2_ * (q[0] - q[1]));
                q[2] = flush(q[2] + c2_ * (q[1] - q[2]));
                q[3] = flush(q[3] + c2_ * (q[2] - q[3]));
                float const l = p[3];
                float const h = s.history[2] - q[3];
                // The three bands add up to the input of three frames ago, so m equals q[3] - p[3]
                // and fades out when both chains agree.
                float const m = s.history[2] - (l + h);
                // Shifted oldest first, and only after the bands have used history[2]; another
                // order would overwrite samples still needed.
                s.history[2] = s.history[1];
                s.history[1] = s.history[0];
                s.history[0] = x;
                out[c][i] = dry * x + wet * (lowBand_ * l + midGain * m + highBand_ * h);
            }
        }
    });
}

} // namespace ZEZuvu::FX
