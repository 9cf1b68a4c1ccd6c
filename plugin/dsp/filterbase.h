#pragma once
// What every filter shares: the cutoff and resonance settings, and the
// running base that the voices and the filter effects drive. A filter runs
// per voice on the render thread: `load` copies the settings before every
// block, `trigger` starts it at note start, `process` filters once per block
// with one modulation value per step. Nothing here allocates or locks.
#include "plugin/param.h"

#include <cstddef>
#include <cstdint>

namespace ZEZuvu {

struct DSPContext;

namespace Filters {

// Cutoff and resonance limits inside every filter, whatever the modulation adds.
inline constexpr float MinCutoff = 20.f;
inline constexpr float MaxCutoff = 20000.f;
// Normalised cutoffs are Hz over this (half the reference rate).
inline constexpr float NormalisingHz = 22050.f;

struct ParamsBase {
    using Cutoff = Param<std::int32_t, freq_type, simple_bounds<std::int32_t, 20, 20000, 20000>>;
    using Resonance = Param<float, level_type, simple_bounds<float, 0.f, 1.f, 0.f>>;

    Cutoff cutoff;
    Resonance resonance;

    bool operator==(ParamsBase const&) const = default;
};

class ModulatorBase {
public:
    // An empty modulation stream: one value 0.
    static const float zero;

    virtual ~ModulatorBase() = default;

    // One step over the whole range, without modulation.
    virtual void process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                         std::size_t frames, std::uint8_t channels) noexcept;
    // Value k of each stream applies to frames offset + k*step .. offset + (k+1)*step.
    virtual void process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                         std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                         float const* resonanceMod) noexcept = 0;

    void load(DSPContext const& ctx, ParamsBase const& params) noexcept;

    // Copies input to output for each channel whose buffers differ.
    static void passthrough(float const* const* in, float* const* out, std::size_t offset, std::size_t frames,
                            std::uint8_t channels) noexcept;

    float cutoffOffset = 0;    // Hz, written after load
    float resonanceOffset = 0; // written after load
    float cutoff = MaxCutoff;  // Hz
    float resonance = 0;

protected:
    // Filters keep memory for this many channels; callers pass no more.
    static constexpr std::uint8_t MaxChannels = 2;
    static std::uint8_t usable(std::uint8_t channels) noexcept { return channels < MaxChannels ? channels : MaxChannels; }
};

// An absent modulation stream: 0 at every position.
struct ZeroStream {
    constexpr float operator[](std::size_t) const noexcept { return 0.f; }
};

// Walks the step chunks of a block: calls f(k, first frame, end frame) for
// each chunk k. A zero step is one chunk over the whole range.
template <typename F>
inline void for_each_step(std::size_t offset, std::size_t frames, std::size_t step, F&& f) {
    if (frames == 0) return;
    if (step == 0) step = frames;
    std::size_t k = 0;
    for (std::size_t begin = 0; begin < frames; begin += step, ++k) {
        std::size_t end = begin + step < frames ? begin + step : frames;
        f(k, offset + begin, offset + end);
    }
}

} // namespace Filters
} // namespace ZEZuvu
