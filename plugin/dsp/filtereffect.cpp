/*
 * Runs the voice filters as effects and lists their settings for each parameter type. A processor
 * loads and triggers its filter once when built, then loads again at each process call, so changed
 * settings take hold while the filter's memory runs on. Each chunk is cut into pieces that are
 * filtered, mixed with the saved input and flushed.
 */
#include "plugin/dsp/filtereffect.h"

#include <algorithm>

namespace ZEZuvu::FX {

template <>
void FilterT<Filters::ParamsBase>::describe(ParamList& list) {
    list.freq(cutoff, "Cutoff", "Cutoff Frequency");
    list.add(resonance, "Resonance", "Resonance");
}

template <>
void FilterT<Filters::Biquad::Params>::describe(ParamList& list) {
    list.add(type, "Type", "Filter type");
    list.freq(cutoff, "Cutoff", "Cutoff Frequency");
    list.add(resonance, "Resonance", "Resonance");
    list.add(drive, "Drive");
    list.add(poles, "Slope", "Filter slope");
}

template <>
void FilterT<Filters::SvfLTP::Params>::describe(ParamList& list) {
    list.add(type, "Type", "Filter type");
    list.freq(cutoff, "Cutoff", "Cutoff Frequency");
    list.add(resonance, "Resonance", "Resonance");
    list.add(drive, "Drive");
    list.add(slope, "Slope", "Filter slope");
}

template <class P>
ProcessorPtr FilterT<P>::newProcessor(DSPContext const& context) {
    return ProcessorPtr(new FilterProc<FilterT<P>, P>(*this, context));
}

template <class E, class P>
FilterProc<E, P>::FilterProc(E const& effect, DSPContext const& context) : ProcessorImpl<E>(effect), context_(&context) {
    // The cast picks the settings base of the effect. Loading comes first, so the filter is
    // triggered with its settings in place.
    modulator_.load(context, static_cast<P const&>(effect));
    modulator_.trigger();
}

template <class E, class P>
void FilterProc<E, P>::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                               std::uint64_t step, std::uint8_t channels, float const* mod1,
                               float const* mod2) noexcept {
    E const& e = this->fx();
    modulator_.load(*context_, static_cast<P const&>(e));
    float const wet = e.wet, dry = e.dry;
    // The kept input has two rows, so further channels are left unwritten.
    unsigned const n = std::min<unsigned>(channels, 2);
    // At wet 1 and dry 0 the output is the filter's alone, and the input copy is skipped.
    bool const mix = !(wet == 1 && dry == 0);
    // One call per chunk, in pieces no longer than the kept input: the filter
    // takes each piece as one step with the chunk's modulation values.
    for_each_chunk(offset, frames, step, [&](std::uint64_t k, std::uint64_t first, std::uint64_t count) {
        // A chunk of 600 frames runs as pieces of 256, 256 and 88, with the same k for all three.
        for (std::uint64_t done = 0; done < count; done += piece) {
            std::uint64_t const at = first + done, len = std::min(piece, count - done);
            // The copy must come before filtering, because in and out may be the same arrays.
            if (mix)
                for (unsigned c = 0; c < n; ++c) std::copy(in[c] + at, in[c] + at + len, input_[c]);
            modulator_.process(*context_, in, out, at, len, len, std::uint8_t(n), mod1 + k, mod2 + k);
            // The filters' decaying tails are cut before they turn denormal.
            for (unsigned c = 0; c < n; ++c)
                for (std::uint64_t i = 0; i < len; ++i) {
                    float& y = out[c][at + i];
                    y = flush(mix ? wet * y + dry * input_[c][i] : y);
                }
        }
    });
}

// The member templates are defined in this source file, so each settings type needs its
// instantiation here, after its describe specialization.
template class FilterT<Filters::ParamsBase>;
template class FilterT<Filters::Biquad::Params>;
template class FilterT<Filters::SvfLTP::Params>;

} // namespace ZEZuvu::FX
