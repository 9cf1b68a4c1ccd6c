#include "plugin/dsp/svf.h"

#include "plugin/dsp/dspenum.h"
#include "plugin/dsp/filterstages.h"
#include "plugin/dspcontext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace ZEZuvu::Filters::SvfLTP {

QX_DSP_ENUM_TABLE(type_table, "Off", "LowPass", "HighPass", "BandPass", "AllPass", "Notch", "Peak", "Bell",
                  "LoShelf", "HiShelf")
QX_DSP_ENUM_TABLE(slope_table, "6dB", "12dB", "24dB")

namespace svf_detail {
// Coefficients follow the smoothed values until they are this close.
constexpr float Tolerance = 0.00001f;

// The integrator gains and output mix of a type in 1..9, in the order of
// operations `coefficients` documents; `inverseRate` is 1 / sample rate.
[[gnu::always_inline]] inline void design(std::uint8_t type, float f, float r, float d, double inverseRate,
                                          Coefficients& c) noexcept {
    const float w = float(f * 22050 * inverseRate * std::numbers::pi);
    float g = w * (1 + w * w * (0.31755f + 0.2033f * w * w));
    const float k = 2 - 1.99f * r;
    float A = 0;
    if (type >= Bell) {
        A = 0.25f + 3.75f * std::min(1.f, std::max(0.f, (d + 1) / 2));
        // Each design keeps its peak or shelf centred on the cutoff whatever
        // the gain: the low shelf's integrators run at g / sqrt(A), the high
        // shelf's at g x sqrt(A), the bell's at g itself.
        if (type == LoShelf) g = g / std::sqrt(A);
        else if (type == HiShelf) g = g * std::sqrt(A);
    }
    c.a1 = 1 / (1 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    switch (type) {
    case LowPass: c.m0 = 0, c.m1 = 0, c.m2 = 1; break;
    case HighPass: c.m0 = 1, c.m1 = -k, c.m2 = -1; break;
    case BandPass: c.m0 = 0, c.m1 = 1, c.m2 = 0; break;
    // x - 2k band: unit gain at every frequency, the phase turning through the cutoff.
    case AllPass: c.m0 = 1, c.m1 = -2 * k, c.m2 = 0; break;
    case Notch: c.m0 = 1, c.m1 = -k, c.m2 = 0; break;
    case Peak: c.m0 = 1, c.m1 = -k, c.m2 = -2; break;
    case Bell: c.m0 = 1, c.m1 = k * (A * A - 1), c.m2 = 0; break;
    case LoShelf: c.m0 = 1, c.m1 = k * (A - 1), c.m2 = A * A - 1; break;
    case HiShelf: c.m0 = A * A, c.m1 = k * (1 - A) * A, c.m2 = 1 - A * A; break;
    default: break;
    }
}


// The coefficients of frames 0..n of a plan, every one designed.
template <std::uint8_t T>
void designAll(Plan& p, std::size_t n, double inverseRate) noexcept {
    for (std::size_t j = 0; j < n; ++j) {
        Coefficients c;
        design(T, p.cut[j], p.res[j], p.drv[j], inverseRate, c);
        p.a1[j] = c.a1, p.a2[j] = c.a2, p.a3[j] = c.a3;
        p.m0[j] = c.m0, p.m1[j] = c.m1, p.m2[j] = c.m2;
    }
}

void designAll(std::uint8_t type, Plan& p, std::size_t n, double inverseRate) noexcept {
    switch (type) {
    case LowPass: designAll<LowPass>(p, n, inverseRate); break;
    case HighPass: designAll<HighPass>(p, n, inverseRate); break;
    case BandPass: designAll<BandPass>(p, n, inverseRate); break;
    case AllPass: designAll<AllPass>(p, n, inverseRate); break;
    case Notch: designAll<Notch>(p, n, inverseRate); break;
    case Peak: designAll<Peak>(p, n, inverseRate); break;
    case Bell: designAll<Bell>(p, n, inverseRate); break;
    case LoShelf: designAll<LoShelf>(p, n, inverseRate); break;
    case HiShelf: designAll<HiShelf>(p, n, inverseRate); break;
    default: break;
    }
}

// The recursion for a channel count, a number of stages and whether the
// drive sets the gain (bell and shelves) or shapes the input (the others).
// The integrator memory lives in locals for the whole block and goes back
// into the filter at its end.
template <int C, int S, bool DrivesGain>
struct Loop {
    static constexpr int N = C > 0 ? C : 1;
    float ic1[N][S], ic2[N][S];

    explicit Loop(Modulator const& m) noexcept {
        for (int ch = 0; ch < C; ++ch)
            for (int st = 0; st < S; ++st) {
                ic1[ch][st] = m.memory[std::size_t(ch)][std::size_t(st)].ic1;
                ic2[ch][st] = m.memory[std::size_t(ch)][std::size_t(st)].ic2;
            }
    }
    void store(Modulator& m) const noexcept {
        for (int ch = 0; ch < C; ++ch)
            for (int st = 0; st < S; ++st) {
                m.memory[std::size_t(ch)][std::size_t(st)].ic1 = ic1[ch][st];
                m.memory[std::size_t(ch)][std::size_t(st)].ic2 = ic2[ch][st];
            }
    }
    // n frames from begin: with the coefficients of each frame from the
    // plan when Planned, with `k` throughout otherwise; the drive of each
    // frame from the plan.
    template <bool Planned>
    [[gnu::always_inline]] inline void frames(float const* const* in, float* const* out, std::size_t begin,
                                              std::size_t n, Plan const& p, Coefficients k) noexcept {
        // Copies in plain locals for the frames of the step: they stay in
        // registers, which members and arrays reached through `this` do not
        // once the compiler must assume the output stores may hit them.
        float s1[N][S], s2[N][S];
        for (int ch = 0; ch < C; ++ch)
            for (int st = 0; st < S; ++st) s1[ch][st] = ic1[ch][st], s2[ch][st] = ic2[ch][st];
        float const* src[N];
        float* dst[N];
        for (int ch = 0; ch < C; ++ch) src[ch] = in[ch] + begin, dst[ch] = out[ch] + begin;
        for (std::size_t j = 0; j < n; ++j) {
            if constexpr (Planned) k = Coefficients{p.m0[j], p.m1[j], p.m2[j], p.a1[j], p.a2[j], p.a3[j]};
            const float da = p.drv[j], db = 1 - da;
            for (int ch = 0; ch < C; ++ch) {
                float x = src[ch][j];
                if constexpr (!DrivesGain) x = Stages::shaped(x, da, db);
                for (int st = 0; st < S; ++st)
                    x = Stages::svf(x, s1[ch][st], s2[ch][st], k.a1, k.a2, k.a3, k.m0, k.m1, k.m2);
                dst[ch][j] = x;
            }
        }
        for (int ch = 0; ch < C; ++ch)
            for (int st = 0; st < S; ++st) ic1[ch][st] = s1[ch][st], ic2[ch][st] = s2[ch][st];
    }
};

} // namespace svf_detail

bool coefficients(std::uint8_t type, float f, float r, float d, double sampleRate, Coefficients& c) noexcept {
    if (type < LowPass || type > HiShelf) return false;
    svf_detail::design(type, f, r, d, 1 / sampleRate, c);
    return true;
}

void Modulator::load(DSPContext const& ctx, Params const& params) noexcept {
    ModulatorBase::load(ctx, params);
    const auto newType = std::uint8_t(params.type.value());
    slope = std::uint8_t(params.slope.value());
    drive = params.drive.value();
    // Coefficients are worked out only while a glide moves: a type chosen at
    // rest takes its design from where the glides stand. Before the first
    // process the glides start at their targets anyway.
    if (newType != type) {
        type = newType;
        if (!first) update(ctx, smoothedCutoff, smoothedResonance, smoothedDrive);
    }
}

void Modulator::trigger() noexcept {
    first = true;
    memory = {};
}

void Modulator::update(DSPContext const& ctx, float f, float r, float d) noexcept {
    Coefficients c{m0, m1, m2, a1, a2, a3};
    if (!coefficients(type, f, r, d, ctx.samplerate, c)) return;
    m0 = c.m0, m1 = c.m1, m2 = c.m2;
    a1 = c.a1, a2 = c.a2, a3 = c.a3;
}

void Modulator::targets(float cutoffMod, float resonanceMod, float driveMod, float& ft, float& rt,
                        float& dt) const noexcept {
    ft = std::clamp(cutoff + cutoffOffset + cutoffMod, MinCutoff, MaxCutoff) / NormalisingHz;
    rt = std::clamp(resonance + resonanceOffset + resonanceMod, 0.f, 1.f);
    dt = std::clamp(drive + driveOffset + driveMod, -1.f, 1.f);
}

void Modulator::begin(DSPContext const& ctx, float ft, float rt, float dt) noexcept {
    if (!first) return;
    smoothedCutoff = ft;
    smoothedResonance = rt;
    smoothedDrive = dt;
    update(ctx, smoothedCutoff, smoothedResonance, smoothedDrive);
    first = false;
}

bool Modulator::plan(DSPContext const& ctx, float ft, float rt, float dt, std::size_t n, Plan& p,
                     bool full) noexcept {
    using svf_detail::Tolerance;
    const bool drivesGain = type >= Bell;
    const float fw = 0.01f * ft, rw = 0.01f * rt, dw = 0.01f * dt;
    std::size_t designs = 0;
    float cut = smoothedCutoff, res = smoothedResonance, drv = smoothedDrive;
    for (std::size_t j = 0; j < n; ++j) {
        cut = 0.99f * cut + fw;
        res = 0.99f * res + rw;
        drv = 0.99f * drv + dw;
        const bool moved = std::fabs(cut - ft) > Tolerance || std::fabs(res - rt) > Tolerance ||
                           (drivesGain && std::fabs(drv - dt) > Tolerance);
        p.cut[j] = cut, p.res[j] = res, p.drv[j] = drv, p.moved[j] = moved;
        designs += moved;
    }
    smoothedCutoff = cut, smoothedResonance = res, smoothedDrive = drv;
    if (designs == 0) {
        if (!full) return false;
        for (std::size_t j = 0; j < n; ++j) {
            p.a1[j] = a1, p.a2[j] = a2, p.a3[j] = a3;
            p.m0[j] = m0, p.m1[j] = m1, p.m2[j] = m2;
        }
        return true;
    }
    svf_detail::designAll(type, p, n, 1 / ctx.samplerate);
    if (designs < n) {
        // A frame that does not design keeps the coefficients before it.
        Coefficients k{m0, m1, m2, a1, a2, a3};
        for (std::size_t j = 0; j < n; ++j) {
            if (p.moved[j]) {
                k = Coefficients{p.m0[j], p.m1[j], p.m2[j], p.a1[j], p.a2[j], p.a3[j]};
            } else {
                p.a1[j] = k.a1, p.a2[j] = k.a2, p.a3[j] = k.a3;
                p.m0[j] = k.m0, p.m1[j] = k.m1, p.m2[j] = k.m2;
            }
        }
    }
    const std::size_t last = n - 1;
    m0 = p.m0[last], m1 = p.m1[last], m2 = p.m2[last];
    a1 = p.a1[last], a2 = p.a2[last], a3 = p.a3[last];
    return true;
}

void Modulator::process(DSPContext const& ctx, float* const* io, std::size_t offset, std::size_t frames,
                        std::size_t step, std::uint8_t channels, float const* cutoffMod, float const* resonanceMod,
                        float const* driveMod) noexcept {
    process0(ctx, io, io, offset, frames, step, channels, cutoffMod, resonanceMod, driveMod);
}

void Modulator::process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                        std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                        float const* resonanceMod) noexcept {
    process0(ctx, in, out, offset, frames, step, channels, cutoffMod, resonanceMod, ZeroStream{});
}

template <typename ResIt, typename DriveIt>
void Modulator::process0(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                         std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                         ResIt res, DriveIt drv) noexcept {
    if (type == Off || type > HiShelf) {
        passthrough(in, out, offset, frames, channels);
        return;
    }
    if (frames == 0) return;
    channels = usable(channels);
    float ft, rt, dt;
    targets(cutoffMod[0], float(res[0]), float(drv[0]), ft, rt, dt);
    begin(ctx, ft, rt, dt);
    const bool gainFromDrive = type >= Bell;
    const int stages = slope == Slope24dB ? 2 : 1;
    auto run = [&](auto channelCount, auto stageCount, auto drivesGain) {
        constexpr int C = decltype(channelCount)::value;
        constexpr int S = decltype(stageCount)::value;
        constexpr bool G = decltype(drivesGain)::value;
        svf_detail::Loop<C, S, G> loop(*this);
        Plan p;
        for_each_step(offset, frames, step, [&](std::size_t k, std::size_t begin, std::size_t end) {
            targets(cutoffMod[k], float(res[k]), float(drv[k]), ft, rt, dt);
            // While the smoothed values glide, each frame has its own
            // coefficients: they are worked out for a stretch of frames
            // first, apart from the recursion, so that the two do not hold
            // each other up.
            for (std::size_t at = begin; at < end; at += Plan::Frames) {
                const std::size_t n = std::min(end - at, Plan::Frames);
                const Coefficients before{m0, m1, m2, a1, a2, a3};
                if (plan(ctx, ft, rt, dt, n, p, false)) loop.template frames<true>(in, out, at, n, p, before);
                else loop.template frames<false>(in, out, at, n, p, before);
            }
        });
        loop.store(*this);
    };
    using One = std::integral_constant<int, 1>;
    using Two = std::integral_constant<int, 2>;
    auto byStages = [&](auto channelCount, auto drivesGain) {
        if (stages == 2) run(channelCount, Two{}, drivesGain);
        else run(channelCount, One{}, drivesGain);
    };
    auto byChannels = [&](auto drivesGain) {
        if (channels == 2) byStages(Two{}, drivesGain);
        else if (channels == 1) byStages(One{}, drivesGain);
        else byStages(std::integral_constant<int, 0>{}, drivesGain);
    };
    if (gainFromDrive) byChannels(std::true_type{});
    else byChannels(std::false_type{});
}

} // namespace ZEZuvu::Filters::SvfLTP
