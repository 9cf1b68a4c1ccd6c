#include "plugin/dsp/svf.h"

#include "plugin/dsp/dspenum.h"
#include "plugin/dspcontext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZEZuvu::Filters::SvfLTP {

QX_DSP_ENUM_TABLE(type_table, "Off", "LowPass", "HighPass", "BandPass", "AllPass", "Notch", "Peak", "Bell",
                  "LoShelf", "HiShelf")
QX_DSP_ENUM_TABLE(slope_table, "6dB", "12dB", "24dB")

namespace svf_detail {
// Coefficients follow the smoothed values until they are this close.
constexpr float Tolerance = 0.00001f;
} // namespace svf_detail

bool coefficients(std::uint8_t type, float f, float r, float d, double sampleRate, Coefficients& c) noexcept {
    const float A = 0.25f + 3.75f * std::min(1.f, std::max(0.f, (d + 1) / 2));
    if (type < LowPass || type > HiShelf) return false;
    const float w = float(f * 22050 * (1 / sampleRate) * std::numbers::pi);
    float g = w * (1 + w * w * (0.31755f + 0.2033f * w * w));
    const float k = 2 - 1.99f * r;
    if (type >= Bell) g = g / std::sqrt(A);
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
    const bool shaped = type <= Peak;
    const bool gainFromDrive = type >= Bell;
    const int stages = slope == Slope24dB ? 2 : 1;
    for_each_step(offset, frames, step, [&](std::size_t k, std::size_t begin, std::size_t end) {
        const float ft = cutoffAt(k), rt = resonanceAt(k), dt = driveAt(k);
        for (std::size_t i = begin; i < end; ++i) {
            smoothedCutoff = 0.99f * smoothedCutoff + 0.01f * ft;
            smoothedResonance = 0.99f * smoothedResonance + 0.01f * rt;
            smoothedDrive = 0.99f * smoothedDrive + 0.01f * dt;
            if (std::fabs(smoothedCutoff - ft) > Tolerance || std::fabs(smoothedResonance - rt) > Tolerance ||
                (gainFromDrive && std::fabs(smoothedDrive - dt) > Tolerance))
                update(ctx, smoothedCutoff, smoothedResonance, smoothedDrive);
            const float da = smoothedDrive, db = 1 - smoothedDrive;
            for (std::uint8_t ch = 0; ch < channels; ++ch) {
                float x = in[ch][i];
                if (shaped) {
                    float m = (2 - std::fabs(x)) * da + db;
                    x *= m * m;
                }
                for (int st = 0; st < stages; ++st) {
                    Memory& mem = memory[ch][st];
                    float t = x - mem.ic2;
                    float band = a1 * mem.ic1 + a2 * t;
                    float low = mem.ic2 + a2 * mem.ic1 + a3 * t;
                    mem.ic1 = 2 * band - mem.ic1;
                    mem.ic2 = 2 * low - mem.ic2;
                    x = m0 * x + m1 * band + m2 * low;
                }
                out[ch][i] = x;
            }
        }
    });
}

} // namespace ZEZuvu::Filters::SvfLTP
