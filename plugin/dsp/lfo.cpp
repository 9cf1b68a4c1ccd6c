/*
 * Builds the shared wave tables and sets up the phase arithmetic that ticks run on. A load whose
 * inputs changed calls derive, which turns rate or beat length into a phase step; trigger then
 * picks the starting phase and fade. Phases are unsigned 32-bit values, so a full cycle wraps by
 * itself.
 */
#include "plugin/dsp/lfo.h"

#include "plugin/dsp/dspenum.h"
#include "plugin/dsp/tempo.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace ZEZuvu::Modulation {

namespace LFO {
QX_DSP_ENUM_TABLE(type_table, "Sinus", "Triangle", "Sawtooth", "Square", "Exponent")
QX_DSP_ENUM_TABLE(mode_table, "Normal", "Tempo")
} // namespace LFO

Waves::Waves() {
    const float eMinus1 = 1.7182817f;
    for (int k = 0; k < 256; ++k) {
        tables_[LFO::Sinus][k] = std::sin(float(k) * 0.00390625f * 6.2831855f);
        float tri;
        if (k < 64) tri = float(k) / 64;
        else if (k < 128) tri = float(128 - k) / 64;
        else if (k < 192) tri = -float(k - 128) / 64;
        else tri = -float(256 - k) / 64;
        tables_[LFO::Triangle][k] = tri;
        // Dividing by 255 makes the last point exactly 1; interpolation then falls to -1 at point
        // 0.
        tables_[LFO::Sawtooth][k] = 2 * (float(k) / 255) - 1;
        tables_[LFO::Square][k] = k < 128 ? 1.f : -1.f;
        // The curve rises from -1 at point 0 to 1 at point 128, where e is exp(1), and mirrors
        // back down.
        const float e = k < 128 ? std::exp(float(k) / 128) : std::exp(float(256 - k) / 128);
        tables_[LFO::Exponent][k] = 2 * (e - 1) / eMinus1 - 1;
    }
}

Waves const& waves() {
    static const Waves w;
    return w;
}

namespace lfo_detail {
// Built with the program, before any instance renders.
[[maybe_unused]] const Waves& wavesAtLoad = waves();
} // namespace lfo_detail

namespace LFO {

void ModulatorBase::derive(DSPContext const& ctx, ParamsBase const& params, float factor) noexcept {
    // These copies are what load compares against, so any new input to the phase step must be
    // stored here too.
    loadedPeriod_ = ctx.period;
    loadedTempo_ = ctx.tempo;
    loadedFactor_ = factor;
    loadedRate_ = params.rate.value();
    loadedMode_ = std::int8_t(params.mode.value());
    loadedBeat_ = params.beat.length();
    scale = ctx.period * PhaseUnits * double(factor);
    const double rate = params.mode.value() == Tempo ? params.beat.hz(usable_tempo(ctx)) : double(params.rate.value());
    // With a period of 1/44100 and factor 1, a rate of 1 Hz gives about 97391.5 units per frame
    // before conversion.
    increment = saturate_int32(scale * rate);
}

void ModulatorBase::trigger(DSPContext const& ctx, ParamsBase const& params,
                            std::optional<ModulatorBase const*> other) noexcept {
    mode = std::uint8_t(params.mode.value());
    const std::uint32_t start = wrap_phase(double(params.pos.value()) * PhaseUnits);
    phase = start;
    const float fadeMs = params.fadeIn.value();
    if (fadeMs <= 0) {
        fade = 1;
        fadeIncrement = 0;
    } else {
        fade = 0;
        // A fade of 100 ms at ratioToRate 1 adds 1/4410 per frame.
        fadeIncrement = float(ctx.ratioToRate / (fadeMs / 1000 * 44100));
    }
    if (!other) return;
    if (*other) {
        // The other modulator's phase replaces the start phase rather than adding to it.
        phase = (*other)->phase;
        return;
    }
    if (mode == Tempo && ctx.playing && usable_tempo(ctx) > 0) {
        // Recovers the factor given to the last load from scale, so load must run before trigger.
        const double factor = scale / (ctx.period * PhaseUnits);
        const double cycles = factor * params.beat.cpq() * ctx.hostBeatPosition;
        // Using floor keeps positions before the song start in range: -0.25 cycles becomes 0.75.
        const double fraction = std::isfinite(cycles) ? cycles - std::floor(cycles) : 0;
        phase = start + wrap_phase(fraction * PhaseUnits);
    } else {
        phase = start + wrap_phase(std::fmod(double(increment) * ctx.framePosition, PhaseUnits));
    }
}

float ModulatorBase::position() const noexcept {
    return float((double(phase & 0xFFFFFFu) / 16777216.0 + double(phase >> 24)) / 256);
}

} // namespace LFO

void relative_db::write(std::ostream& out, float v) { db_type::write(out, 1 + v); }

void relative_db::read(std::istream& in, float& v) {
    float gain = 0;
    db_type::read(in, gain);
    // A failed read leaves the caller's value as it was.
    if (!in.fail()) v = gain - 1;
}

} // namespace ZEZuvu::Modulation
