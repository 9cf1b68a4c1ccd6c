#pragma once
// The filter effects "Bassline", "Biquad" and "SVF": the voice filters as
// effects. mod1 adds hertz to the cutoff, mod2 adds to the resonance. The
// filtered signal is mixed with the input by the Wet and Dry levels; a new
// filter effect is fully wet.
#include "plugin/dsp/bassline.h"
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/svf.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

template <class P>
class FilterT : public Effect, public P {
public:
    FilterT() { dry = 0.0f; }
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);
};

using BasslineFilter = FilterT<Filters::ParamsBase>;
using BiquadFilter = FilterT<Filters::Biquad::Params>;
using SvfFilter = FilterT<Filters::SvfLTP::Params>;

namespace detail {
template <class P>
struct FilterModulator;
template <>
struct FilterModulator<Filters::ParamsBase> {
    using type = Filters::Bassline::Modulator;
};
template <>
struct FilterModulator<Filters::Biquad::Params> {
    using type = Filters::Biquad::Modulator;
};
template <>
struct FilterModulator<Filters::SvfLTP::Params> {
    using type = Filters::SvfLTP::Modulator;
};
} // namespace detail

template <class E, class P>
class FilterProc : public ProcessorImpl<E> {
public:
    using Modulator = typename detail::FilterModulator<P>::type;
    // The input is kept this many frames at a time for the dry mix.
    static constexpr std::uint64_t piece = 256;

    FilterProc(E const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;

private:
    DSPContext const* context_;
    Modulator modulator_;
    float input_[2][piece];
};

} // namespace ZEZuvu::FX
