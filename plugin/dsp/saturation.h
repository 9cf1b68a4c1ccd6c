#pragma once
// Three waveshapers without memory, each its own processor for any number of
// signal paths: "Saturation" bends the signal above a knee into a smooth
// ceiling, "SoftSaturation" sets knee and input gain from one drive control
// and normalizes the ceiling to full scale, "Gloubi" drives the signal
// through an asymmetric exponential curve.
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

using DriveGainParam = Param<float, db_type, simple_bounds<float, 0.0f, 3.0f, 1.0f>>;

// mod1 adds to the threshold, mod2 to the gain.
class Saturation : public SimpleEffect<1> {
public:
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    using Processor::process;
    void describe(ParamList& list);

    LevelParam threshold{0.5f};
    DriveGainParam gain{1.0f};
};

// mod1 adds to the drive.
class SoftSaturation : public SimpleEffect<1> {
public:
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    using Processor::process;
    void describe(ParamList& list);

    LevelParam drive{1.0f};
};

// mod1 adds to the gain. A new Gloubi is fully wet: its output is the curve
// alone, as it was before it mixed its Wet and Dry levels.
class Gloubi : public SimpleEffect<1> {
public:
    Gloubi() { dry = 0.0f; }
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    using Processor::process;
    void describe(ParamList& list);
    // The curve; finite for every finite input.
    static float curve(float x) noexcept;

    DriveGainParam gain{1.0f};
};

} // namespace ZEZuvu::FX
