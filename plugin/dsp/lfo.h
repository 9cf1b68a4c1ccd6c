#pragma once
// LFOs: a 32-bit phase accumulator reading one of five fixed wave tables,
// free-running in hertz or following the host tempo, with a fade-in, a start
// phase, and alignment to the song position or to another voice. Each voice
// runs two; the auto-pan and tremolo effects run their own. A tick is one
// interpolated table read and integer phase arithmetic, on the render thread.
#include "plugin/beat.h"
#include "plugin/dsp/tempo.h"
#include "plugin/dspcontext.h"
#include "plugin/enumnames.h"
#include "plugin/param.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>

namespace ZEZuvu::Modulation {

namespace LFO {
enum Type : std::uint8_t { Sinus, Triangle, Sawtooth, Square, Exponent };
enum Mode : std::uint8_t { Normal, Tempo };
inline constexpr std::size_t TypeCount = 5;
inline constexpr std::size_t TablePoints = 256;
EnumTable const& type_table();
EnumTable const& mode_table();
} // namespace LFO

// The five periodic wave tables, built when the program loads.
class Waves {
public:
    using Table = std::array<float, LFO::TablePoints>;
    Waves();
    Table const& operator[](std::size_t type) const { return tables_[type < LFO::TypeCount ? type : 0]; }

private:
    std::array<Table, LFO::TypeCount> tables_;
};

Waves const& waves();

namespace LFO {

struct ParamsBase {
    using Rate = Param<float, freq_type, simple_bounds<float, 0.f, 500.f, 500.f>>;
    using FadeTime = Param<float, time_traits, simple_bounds<float, 0.f, 100000.f, 0.f>>;
    using Position = Param<float, level_type, simple_bounds<float, 0.f, 1.f, 1.f>>;

    // The length every modulator starts with, looked up in the table once:
    // a document makes thousands of sounds, each with five modulators.
    static Beat sixteenth() {
        static const Beat b{1, 16, BeatTraits::Straight};
        return b;
    }

    EnumParam<&mode_table> mode{Normal};
    Rate rate{0.5f};
    Beat beat = sixteenth();
    FadeTime fadeIn{0.f}; // ms
    Position pos{0.f};    // start phase as a fraction of a cycle

    bool operator==(ParamsBase const& o) const {
        return mode.value() == o.mode.value() && rate == o.rate && beat == o.beat && fadeIn == o.fadeIn && pos == o.pos;
    }
};

template <class Amp>
struct Params : ParamsBase {
    EnumParam<&type_table> type{Sinus};
    Amp amp{1.f};

    bool operator==(Params const& o) const {
        return ParamsBase::operator==(o) && type.value() == o.type.value() && amp == o.amp;
    }
};

using VoiceAmp = Param<float, level_type, simple_bounds<float, -1.f, 1.f, 0.f>>;
using EffectAmp = Param<float, level_type, simple_bounds<float, 0.f, 1.f, 1.f>>;
using VoiceParams = Params<VoiceAmp>;
using EffectParams = Params<EffectAmp>;

class ModulatorBase {
public:
    // Phase units per cycle: the top 8 bits pick the table point.
    static constexpr double PhaseUnits = 4294967296.0;

    static float const* table(int type) noexcept { return waves()[std::size_t(type)].data(); }

    // Voices load before every block and the settings seldom move: the
    // phase step is worked out again only when an input it comes from
    // differs from the last load's (a host may write any of them at any
    // time, so they are compared, never assumed).
    void load(DSPContext const& ctx, ParamsBase const& params, float factor) noexcept {
        const int m = params.mode.value();
        bool same = ctx.period == loadedPeriod_ && factor == loadedFactor_ && m == loadedMode_;
        if (m == Tempo) same = same && params.beat.length() == loadedBeat_ && ctx.tempo == loadedTempo_;
        else same = same && params.rate.value() == loadedRate_;
        if (!same) derive(ctx, params, factor);
    }
    // `other` holds no value: restart at the start phase; a modulator: take
    // its phase; a null pointer: follow the global clock.
    void trigger(DSPContext const& ctx, ParamsBase const& params, std::optional<ModulatorBase const*> other) noexcept;
    // The phase as a fraction of a cycle.
    float position() const noexcept;

    // Table value at the current phase, interpolated; T[256] is T[0].
    template <typename T>
    float read(T const* points, float unit) const noexcept {
        const std::uint32_t i = phase >> 24;
        const float f = float(phase & 0xFFFFFFu) * (1.f / 16777216.f);
        return ((1 - f) * float(points[i]) + f * float(points[(i + 1) & 0xFFu])) * unit;
    }
    // The second half of a tick: phase and fade move on by n frames. In
    // line: every voice ticks five modulators each sub-block.
    void advance(int n) noexcept {
        // A rate input of 0 adds nothing: no conversion to work out.
        std::int64_t stepIncrement =
            std::int64_t(rateInput == 0 ? 0 : saturate_int32(double(rateInput) * scale)) + increment;
        if (stepIncrement < 0) stepIncrement = 0; // never backwards
        phase += std::uint32_t(std::uint64_t(stepIncrement) * std::uint64_t(n < 0 ? 0 : n));
        if (fadeIncrement > 0) {
            fade += float(n) * fadeIncrement;
            if (fade >= 1) {
                fade = 1;
                fadeIncrement = 0;
            }
        }
    }

    float rateInput = 0; // Hz, added to the rate
    std::uint32_t phase = 0;
    std::int32_t increment = 255;
    float fadeIncrement = 0;
    float fade = 0;
    std::uint8_t mode = Normal;

private:
    // The inputs scale and increment were last worked out from, packed
    // beside them (voices tick from the same lines): no mode and NaN until
    // the first load, so that it always derives.
    std::int8_t loadedMode_ = -1;
    Beat::Length loadedBeat_ = 0;

public:
    double scale = 1.0;

private:
    void derive(DSPContext const& ctx, ParamsBase const& params, float factor) noexcept;

    float loadedFactor_ = std::numeric_limits<float>::quiet_NaN();
    float loadedRate_ = std::numeric_limits<float>::quiet_NaN();
    double loadedPeriod_ = std::numeric_limits<double>::quiet_NaN();
    double loadedTempo_ = std::numeric_limits<double>::quiet_NaN();
};

template <class Settings>
class Modulator : public ModulatorBase {
public:
    void load(DSPContext const& ctx, Settings const& settings) noexcept {
        loadSettings(ctx, settings);
        reload();
    }
    // load() but for the output, for an owner that works the output out
    // before reading it (a tick does) or asks value() instead.
    void loadSettings(DSPContext const& ctx, Settings const& settings) noexcept {
        ModulatorBase::load(ctx, settings, 1.f);
        amp = settings.amp.value();
        // The table's address without a call for the type of the last load.
        const int type = int(settings.type.value());
        if (type != loadedType_) {
            points = table(type);
            loadedType_ = type;
        }
    }
    // What load does with the settings unchanged since the last load: the
    // output at the phase reached.
    void reload() noexcept { output = current(); }
    // The output at the phase reached, as reload() would set it.
    float value() const noexcept { return current(); }
    void trigger(DSPContext const& ctx, Settings const& settings, std::optional<ModulatorBase const*> other) noexcept {
        ModulatorBase::trigger(ctx, settings, other);
        output = current();
    }
    // The output belongs to the start of the step of n frames.
    float tick(int n) noexcept {
        output = current();
        advance(n);
        return output;
    }

    float amplitudeInput = 0; // added to amp
    float output = 0;
    float amp = 1;
    float const* points = table(Sinus);

private:
    int loadedType_ = Sinus;
    float current() const noexcept { return read(points, 1.f) * fade * fade * (amp + amplitudeInput); }
};

} // namespace LFO

// Gain offsets of the modulation matrix: x is shown as the gain 1 + x.
struct relative_db {
    static void write(std::ostream& out, float v);
    static void read(std::istream& in, float& v);
};

} // namespace ZEZuvu::Modulation
