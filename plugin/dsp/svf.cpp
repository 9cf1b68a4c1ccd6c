#include "plugin/dsp/svf.h"

#include "plugin/dsp/dspenum.h"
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
        g = g / std::sqrt(A);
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


// The per-frame loop over one step, for a channel count, a number of stages
// and whether the drive sets the gain (bell and shelves) or shapes the input
// (the others). Smoothed values, coefficients and integrator memory live in
// locals for the whole block and go back into the filter at its end.
template <int C, int S, bool DrivesGain>
struct Loop {
    Coefficients c;
    float ic1[2][2], ic2[2][2];
    float sc, sr, sd;
    std::uint8_t type;
    double inverseRate;

    Loop(Modulator const& m, double inverseRate) noexcept
        : c{m.m0, m.m1, m.m2, m.a1, m.a2, m.a3}, sc(m.smoothedCutoff), sr(m.smoothedResonance),
          sd(m.smoothedDrive), type(m.type), inverseRate(inverseRate) {
        for (int ch = 0; ch < 2; ++ch)
            for (int st = 0; st < 2; ++st) {
                ic1[ch][st] = m.memory[std::size_t(ch)][std::size_t(st)].ic1;
                ic2[ch][st] = m.memory[std::size_t(ch)][std::size_t(st)].ic2;
            }
    }
    void store(Modulator& m) const noexcept {
        m.m0 = c.m0, m.m1 = c.m1, m.m2 = c.m2;
        m.a1 = c.a1, m.a2 = c.a2, m.a3 = c.a3;
        m.smoothedCutoff = sc, m.smoothedResonance = sr, m.smoothedDrive = sd;
        for (int ch = 0; ch < C; ++ch)
            for (int st = 0; st < S; ++st) {
                m.memory[std::size_t(ch)][std::size_t(st)].ic1 = ic1[ch][st];
                m.memory[std::size_t(ch)][std::size_t(st)].ic2 = ic2[ch][st];
            }
    }
    [[gnu::always_inline]] inline void run(float const* const* in, float* const* out, std::size_t begin,
                                           std::size_t end, float ft, float rt, float dt) noexcept {
        const float fw = 0.01f * ft, rw = 0.01f * rt, dw = 0.01f * dt;
        // Copies in plain locals for the frames of the step: they stay in
        // registers, which members and arrays reached through `this` do not
        // once the compiler must assume the output stores may hit them.
        Coefficients k = c;
        float cut = sc, res = sr, drv = sd;
        float s1[C > 0 ? C : 1][S], s2[C > 0 ? C : 1][S];
        for (int ch = 0; ch < C; ++ch)
            for (int st = 0; st < S; ++st) s1[ch][st] = ic1[ch][st], s2[ch][st] = ic2[ch][st];
        float const* src[C > 0 ? C : 1];
        float* dst[C > 0 ? C : 1];
        for (int ch = 0; ch < C; ++ch) src[ch] = in[ch], dst[ch] = out[ch];
        for (std::size_t i = begin; i < end; ++i) {
            cut = 0.99f * cut + fw;
            res = 0.99f * res + rw;
            drv = 0.99f * drv + dw;
            if (std::fabs(cut - ft) > Tolerance || std::fabs(res - rt) > Tolerance ||
                (DrivesGain && std::fabs(drv - dt) > Tolerance))
                design(type, cut, res, drv, inverseRate, k);
            const float da = drv, db = 1 - drv;
            for (int ch = 0; ch < C; ++ch) {
                float x = src[ch][i];
                if constexpr (!DrivesGain) {
                    float m = (2 - std::fabs(x)) * da + db;
                    x *= m * m;
                }
                for (int st = 0; st < S; ++st) {
                    const float m1 = s1[ch][st], m2 = s2[ch][st];
                    float t = x - m2;
                    float band = k.a1 * m1 + k.a2 * t;
                    float low = m2 + k.a2 * m1 + k.a3 * t;
                    s1[ch][st] = 2 * band - m1;
                    s2[ch][st] = 2 * low - m2;
                    x = k.m0 * x + k.m1 * band + k.m2 * low;
                }
                dst[ch][i] = x;
            }
        }
        c = k;
        sc = cut, sr = res, sd = drv;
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
    type = std::uint8_t(params.type.value());
    slope = std::uint8_t(params.slope.value());
    drive = params.drive.value();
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
    using svf_detail::Tolerance;
    if (type == Off || type > HiShelf) {
        passthrough(in, out, offset, frames, channels);
        return;
    }
    if (frames == 0) return;
    channels = usable(channels);
    const float baseCutoff = cutoff + cutoffOffset;
    const float baseResonance = resonance + resonanceOffset;
    const float baseDrive = drive + driveOffset;
    auto cutoffAt = [&](std::size_t k) { return std::clamp(baseCutoff + cutoffMod[k], MinCutoff, MaxCutoff) / NormalisingHz; };
    auto resonanceAt = [&](std::size_t k) { return std::clamp(baseResonance + float(res[k]), 0.f, 1.f); };
    auto driveAt = [&](std::size_t k) { return std::clamp(baseDrive + float(drv[k]), -1.f, 1.f); };
    if (first) {
        smoothedCutoff = cutoffAt(0);
        smoothedResonance = resonanceAt(0);
        smoothedDrive = driveAt(0);
        update(ctx, smoothedCutoff, smoothedResonance, smoothedDrive);
        first = false;
    }
    const bool gainFromDrive = type >= Bell;
    const int stages = slope == Slope24dB ? 2 : 1;
    auto run = [&](auto channelCount, auto stageCount, auto drivesGain) {
        constexpr int C = decltype(channelCount)::value;
        constexpr int S = decltype(stageCount)::value;
        constexpr bool G = decltype(drivesGain)::value;
        svf_detail::Loop<C, S, G> loop(*this, 1 / ctx.samplerate);
        for_each_step(offset, frames, step, [&](std::size_t k, std::size_t begin, std::size_t end) {
            loop.run(in, out, begin, end, cutoffAt(k), resonanceAt(k), driveAt(k));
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
