#pragma once
// The state-variable filter: trapezoidal integration, ten types, one or two
// stages, and a drive that shapes the input or, for the bell and shelves,
// sets the gain. "Filter 2" of every voice and the engine of the SVF filter
// effect. Runs on the render thread without allocating.
#include "plugin/dsp/filterbase.h"
#include "plugin/enumnames.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZEZuvu::Filters::SvfLTP {

enum Type : std::uint8_t { Off, LowPass, HighPass, BandPass, AllPass, Notch, Peak, Bell, LoShelf, HiShelf };
enum Slope : std::uint8_t { Slope6dB, Slope12dB, Slope24dB };

EnumTable const& type_table();
EnumTable const& slope_table();

struct Params : ParamsBase {
    using Drive = Param<float, level_type, simple_bounds<float, -1.f, 1.f, 0.f>>;

    Drive drive;
    EnumParam<&type_table> type{Off};
    EnumParam<&slope_table> slope{Slope12dB};

    bool operator==(Params const& o) const {
        return cutoff == o.cutoff && resonance == o.resonance && drive == o.drive && type.value() == o.type.value() &&
               slope.value() == o.slope.value();
    }
};

// Output mix y = m0 x + m1 band + m2 low and the integrator gains.
struct Coefficients {
    float m0 = 1, m1 = 0, m2 = 0;
    float a1 = 0, a2 = 0, a3 = 0;
};

// Normalised cutoff f (Hz / 22050), resonance r and drive d at a sample
// rate; a type outside 1..9 gives nothing (the caller keeps its values).
bool coefficients(std::uint8_t type, float f, float r, float d, double sampleRate, Coefficients& out) noexcept;

// Per-frame values of up to Frames frames of one step, worked out before
// the recursion runs over them: the smoothed cutoff, resonance and drive,
// whether the frame designs, and the coefficients of every frame.
struct Plan {
    static constexpr std::size_t Frames = 32;
    float cut[Frames], res[Frames], drv[Frames];
    float a1[Frames], a2[Frames], a3[Frames], m0[Frames], m1[Frames], m2[Frames];
    bool moved[Frames];
};

class Modulator : public ModulatorBase {
public:
    struct Memory {
        float ic1 = 0, ic2 = 0;
    };

    Modulator() noexcept { trigger(); }

    void load(DSPContext const& ctx, Params const& params) noexcept;
    void trigger() noexcept;

    void process(DSPContext const& ctx, float* const* io, std::size_t offset, std::size_t frames, std::size_t step,
                 std::uint8_t channels, float const* cutoffMod, float const* resonanceMod,
                 float const* driveMod) noexcept;
    using ModulatorBase::process;
    void process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                 std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                 float const* resonanceMod) noexcept override;

    void update(DSPContext const& ctx, float f, float r, float d) noexcept;

    // A step's targets from its modulation values: normalised cutoff, resonance, drive.
    void targets(float cutoffMod, float resonanceMod, float driveMod, float& ft, float& rt, float& dt) const noexcept;
    // A note's first block starts the glides at its first targets.
    void begin(DSPContext const& ctx, float ft, float rt, float dt) noexcept;
    // Moves the glides over n <= Plan::Frames frames towards a step's
    // targets and plans them. Returns whether the plan holds coefficients:
    // with any frame designing, or with `full`; otherwise every frame keeps
    // the filter's coefficients.
    bool plan(DSPContext const& ctx, float ft, float rt, float dt, std::size_t n, Plan& p, bool full) noexcept;

    float driveOffset = 0; // "Filter 2 Drive"; load leaves it alone
    float m0 = 1, m1 = 0, m2 = 0;
    float a1 = 0, a2 = 0, a3 = 0;
    std::array<std::array<Memory, 2>, 2> memory{}; // [channel][stage]
    float smoothedCutoff = 1, smoothedResonance = 0, smoothedDrive = 0;
    bool first = true;
    std::uint8_t slope = Slope12dB;
    float drive = 0;
    std::uint8_t type = Off;

private:
    template <typename ResIt, typename DriveIt>
    void process0(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                  std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod, ResIt res,
                  DriveIt drv) noexcept;
};

} // namespace ZEZuvu::Filters::SvfLTP
