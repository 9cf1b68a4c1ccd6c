#pragma once
// The biquad filter: nine types, three slopes, resonance and drive, with
// per-step cutoff, resonance and drive modulation. "Filter 1" of every voice
// and the engine of the biquad filter effect. Runs on the render thread:
// process allocates nothing and calls no library function per sample.
#include "plugin/dsp/filterbase.h"
#include "plugin/enumnames.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <cstdint>

namespace ZEZuvu::Filters::Biquad {

enum Type : std::uint8_t { Off, LowPass, HighPass, BandPass, Notch, LowShelf, HighShelf, Peak, AllPass };
enum Poles : std::uint8_t { Poles24dB, Poles12dB, Poles6dB };

EnumTable const& type_table();
EnumTable const& poles_table();

// Low- and high-passes at 12 and 24 dB: their designs give b2 = b0 and
// b1 = passTwice(type) * b0 to the bit, for every cutoff a glide reaches.
constexpr bool passShaped(std::uint8_t type, std::uint8_t poles) noexcept {
    return (type == LowPass || type == HighPass) && poles != Poles6dB;
}
constexpr float passTwice(std::uint8_t type) noexcept { return type == LowPass ? 2.0f : -2.0f; }

// Resonance scale per slope; the 24 dB value is the stored one, not 1/sqrt(2).
inline constexpr std::array<float, 3> res_muls{0.7071136f, 1.0f, 1.0f};

struct Params : ParamsBase {
    using Drive = Param<float, level_type, simple_bounds<float, -1.f, 1.f, 0.f>>;

    Drive drive;
    EnumParam<&type_table> type{Off};
    EnumParam<&poles_table> poles{Poles24dB};

    bool operator==(Params const& o) const {
        return cutoff == o.cutoff && resonance == o.resonance && drive == o.drive && type.value() == o.type.value() &&
               poles.value() == o.poles.value();
    }
};

// Glides stop once within this of their target: relative for the cutoff, so
// that a glide towards 20 Hz does not stall tens of hertz short of it.
inline constexpr float GlideCutoffTolerance = 0.001f;
inline constexpr float GlideLevelTolerance = 0.001f;

// b0, b1, b2, a1, a2 of y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct Coefficients {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool operator==(Coefficients const&) const = default;
};

// The coefficients of a type and slope at normalised cutoff f (Hz / 22050),
// resonance r and drive g, for a rate of 44100 / ratio Hz.
Coefficients coefficients(std::uint8_t type, std::uint8_t poles, float f, float r, float g, double ratio) noexcept;

// The coefficients of each of up to Frames frames of a glide, worked out
// before the recursion runs over them.
struct Plan {
    static constexpr std::size_t Frames = 32;
    float b0[Frames], b1[Frames], b2[Frames], a1[Frames], a2[Frames];
};

// The coefficients of frames 0 .. n - 1 (n <= Plan::Frames) at cutoffs f and
// resonances r, into the plan: for each frame what `coefficients` gives.
void designs(std::uint8_t type, std::uint8_t poles, float const* f, float const* r, float g, double ratio,
             std::size_t n, Plan& p) noexcept;

// The cutoff and resonance glide of a stretch, as the filter's loop carries it.
struct Glide;

// A gain that glides one step per frame, gain = gain * keep + lane[k] *
// weight through step k, by which each input frame is scaled before the
// filter reads it. Run inside the filter's loop, its recursion waits on
// nothing but itself while the filter's own runs beside it; `gain` ends
// where the last frame left it.
struct InputRamp {
    float gain = 0;
    float keep = 1;
    float weight = 0;
    float const* lane = nullptr;
};

// Two gains that glide one step per frame, gain = gain * keep + (lane[k] +
// base) * weight through step k and other = other * keep + otherBase *
// weight, by whose product each output frame is scaled once the filter has
// worked it out (the filter's state keeps the frame unscaled). Run inside
// the filter's loop, their recursions wait on nothing but themselves while
// the filter's own runs beside them; both end where the last frame left
// them.
struct OutputRamp {
    float gain = 0, other = 0;
    float keep = 1, weight = 0;
    float base = 0, otherBase = 0;
    float const* lane = nullptr;
};

class Modulator : public ModulatorBase {
public:
    // Per stage (two stages): last input, the input before it, last output, the output before it.
    struct Buffer {
        std::array<float, 8> s{};
    };

    Modulator() noexcept { trigger(); }

    void load(DSPContext const& ctx, Params const& params) noexcept;
    void trigger() noexcept;

    // The voice's form: in place, with a drive stream, the input scaled
    // first by a ramp when one is given and the output by the gains of
    // `post` when given. A filter of no type (Off or unknown) leaves the
    // frames to the ramps alone and `post` untouched.
    void process(DSPContext const& ctx, float* const* io, std::size_t offset, std::size_t frames, std::size_t step,
                 std::uint8_t channels, float const* cutoffMod, float const* resonanceMod, float const* driveMod,
                 InputRamp* ramp = nullptr, OutputRamp* post = nullptr) noexcept;
    // Whether the type filters: then process applies `post`.
    bool filters() const noexcept { return type != Off && type <= AllPass; }
    using ModulatorBase::process;
    void process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                 std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                 float const* resonanceMod) noexcept override;

    void update_coeffs(DSPContext const& ctx, float f, float r, float g) noexcept;

    // A step's targets from its modulation values: normalised cutoff, resonance, drive.
    void targets(float cutoffMod, float resonanceMod, float driveMod, float& ft, float& rt, float& dt) const noexcept {
        ft = std::clamp(cutoff + cutoffOffset + cutoffMod, MinCutoff, MaxCutoff) / NormalisingHz;
        rt = std::clamp(resonance + resonanceOffset + resonanceMod, 0.f, 1.f);
        dt = std::clamp(drive + driveOffset + driveMod, -1.f, 1.f);
    }
    // Whether a step with these targets glides: a target moved away from
    // the values of the last frame that glided (the drive counts for the
    // types it shapes the response of).
    bool glides(float ft, float rt, float dt) const noexcept {
        const float tol = GlideCutoffTolerance * ft;
        return std::fabs(ft - lastCutoff) > tol || std::fabs(rt - lastResonance) > GlideLevelTolerance ||
               (type >= LowShelf && std::fabs(dt - lastDrive) > GlideLevelTolerance);
    }
    // A note's first block starts the glides at its first targets.
    void begin(float ft, float rt) noexcept;
    // Glides the coefficients over up to n <= Plan::Frames frames towards a
    // step's targets, each frame's into the plan; returns how many frames
    // glided before the coefficients came close enough to stop. With `full`
    // the frames after them get the final coefficients too.
    std::size_t plan(DSPContext const& ctx, float ft, float rt, float dt, std::size_t n, Plan& p, bool full) noexcept;

    // A step of one filter among several that glide over the same frames.
    // Left without initialisers: a render pass keeps an array of them.
    struct Planned {
        Modulator* filter;
        float ft, rt, dt;
        Plan* plan;
        // Set by plans: what plan() returns.
        std::size_t glided;
        // A low- or high-pass at 12 or 24 dB whose reader makes b1 and b2
        // from b0 (b1 = 2 b0, or -2 b0 for the high-pass, and b2 = b0, to
        // the bit for every cutoff a glide reaches): its plan's rows of b1
        // and b2 are left as they were, and their lines out of the cache.
        bool passRows;
    };
    // plan(ctx, ft, rt, dt, n, *plan, false) of each filter, every one of
    // which glides() towards its targets, with the same results (but for
    // the rows that passRows leaves alone): the glides' recursions, each of
    // which waits on its own last value, run side by side, four filters to
    // a register, instead of one after another.
    // Filters that glide exactly alike are planned once.
    static void plans(DSPContext const& ctx, Planned* each, int count, std::size_t n) noexcept;

    std::array<Buffer, 2> state{};
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::uint8_t type = Off;
    std::uint8_t poles = Poles24dB;
    float drive = 0;
    float lastCutoff = 0, lastResonance = 0, lastDrive = 0;
    float smoothedCutoff = 1, smoothedResonance = 0;
    bool first = true;
    float driveOffset = 0; // "Filter 1 Drive"

private:
    // The modulation streams of a call, one value per step; the drive's
    // stride is 0 where a single value stands for every step.
    struct Streams {
        float const* cutoff;
        float const* resonance;
        float const* drive;
        std::size_t driveStride;
    };
    void process0(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                  std::size_t frames, std::size_t step, std::uint8_t channels, Streams const& mod,
                  InputRamp* ramp, OutputRamp* post) noexcept;
    // The stretches of a call through C channels and S stages, the input
    // scaled by the ramp first when Ramped, the output by post's gains when
    // Post.
    template <int C, int S, bool Ramped, bool Post>
    void filter(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                std::size_t frames, std::size_t step, Streams const& mod, InputRamp* ramp, OutputRamp* post) noexcept;
    // The designs of the n frames of a glide into the plan; the last one's
    // coefficients become the current ones. With passRows, of a filter
    // that passRows() allows, the rows of b1 and b2 are left alone.
    void designed(DSPContext const& ctx, std::size_t n, float const* cutoffs, float const* resonances, float dt,
                  Plan& p, bool passRows = false) noexcept;
};

} // namespace ZEZuvu::Filters::Biquad
