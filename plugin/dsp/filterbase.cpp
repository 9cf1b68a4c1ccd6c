/*
 * Loads a filter's settings into its running state and supplies the unmodulated and copy-through
 * paths.
 */
#include "plugin/dsp/filterbase.h"

#include <cstring>

namespace ZEZuvu::Filters {

const float ModulatorBase::zero = 0.f;

void ModulatorBase::process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                            std::size_t frames, std::uint8_t channels) noexcept {
    // With the step equal to the range there is one step, so a single float serves as each stream.
    process(ctx, in, out, offset, frames, frames, channels, &zero, &zero);
}

void ModulatorBase::load(DSPContext const&, ParamsBase const& params) noexcept {
    cutoff = float(params.cutoff.value());
    resonance = params.resonance.value();
    cutoffOffset = 0;
    resonanceOffset = 0;
}

void ModulatorBase::passthrough(float const* const* in, float* const* out, std::size_t offset, std::size_t frames,
                                std::uint8_t channels) noexcept {
    if (frames == 0) return;
    // Channels processed in place need no copy; memmove lets the others overlap.
    for (std::uint8_t ch = 0; ch < channels; ++ch)
        if (in[ch] != out[ch]) std::memmove(out[ch] + offset, in[ch] + offset, frames * sizeof(float));
}

} // namespace ZEZuvu::Filters
