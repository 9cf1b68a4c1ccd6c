#pragma once
// The bass-line filter: a four-pole resonant ladder with a high-passed
// feedback path, run four times per sample. The engine of the "Bassline"
// effect. Runs on the render thread without allocating.
#include "plugin/dsp/filterbase.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZEZuvu::Filters::Bassline {

using Params = ParamsBase;

class Modulator : public ModulatorBase {
public:
    struct Memory {
        float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        float y = 0; // last feedback input
        float h = 0; // last feedback output
    };

    Modulator() noexcept { trigger(); }

    void load(DSPContext const& ctx, Params const& params) noexcept { ModulatorBase::load(ctx, params); }
    void trigger() noexcept;

    using ModulatorBase::process;
    void process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                 std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                 float const* resonanceMod) noexcept override;

    std::array<Memory, 2> memory{};
    float smoothedCutoff = MaxCutoff; // Hz
    float cutoffSmoothing = 0.99f;    // set by the owner
    float smoothedResonance = 0;
    float resonanceSmoothing = 0.99f; // set by the owner
    float lastCutoff = 0, lastResonance = 0;
    float g = 0, K = 0, G = 1;
    float c0 = 0, c1 = 0, c2 = 0;

private:
    void update(DSPContext const& ctx) noexcept;
};

} // namespace ZEZuvu::Filters::Bassline
