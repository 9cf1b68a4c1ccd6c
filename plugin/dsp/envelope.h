#pragma once
// Envelopes: a chain of N stages, each moving from the level reached so far
// to its target level over its time along a shaped curve; stage S holds
// until release, stage N is the release. The amplitude envelope has four
// stages, the two modulation envelopes three. Settings are plain records the
// sound parameters hold; the running envelope lives in the voice and is
// ticked once per modulation step on the render thread (no allocation, no
// library call per tick).
#include "plugin/dspcontext.h"
#include "plugin/param.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ZEZuvu {

namespace Modulation {

namespace Curve {

// The stage curve of envelopes: c = 0 straight, c = 1 slow start (t^4),
// c = -1 fast start (1 - (1 - t)^4).
struct Quad {
    static float apply(float c, float t) noexcept {
        if (c >= 0) {
            const float t2 = t * t;
            return (1 - c) * t + c * t2 * t2;
        }
        const float u = 1 - t, u2 = u * u;
        return (1 + c) * t - c * (1 - u2 * u2);
    }
};

template <class Kind>
class TVariable : public Param<float, plain_type, simple_bounds<float, -1.f, 1.f, -1.f>> {
public:
    using Param::Param;
    float apply(float t) const noexcept { return Kind::apply(value(), t); }
};

} // namespace Curve

namespace Env {

using Gain = Param<float, db_type, simple_bounds<float, 0.f, 1.f, 1.f>>;
using Level = Param<float, level_type, simple_bounds<float, -1.f, 1.f, 0.f>>;
using StageTime = Param<float, time_traits, simple_bounds<float, 0.f, 100000.f, 0.f>>;
using Shape = Curve::TVariable<Curve::Quad>;

template <int N, class AmpParam, class LevelParam, int S, class CurveParam = Shape, class TimeParam = StageTime>
struct Params {
    static constexpr int stages = N;
    static constexpr int sustain = S;
    static_assert(S >= 1 && S < N);

    AmpParam amplitude;
    std::array<LevelParam, N + 1> levels; // 0 start, k target of stage k, N after the release
    std::array<TimeParam, N> times;       // ms
    std::array<CurveParam, N> shapes;

    bool operator==(Params const&) const = default;
};

// Attack, decay 1, decay 2 (to the sustain level), release.
using AmpParams = Params<4, Gain, Gain, 3>;
// Attack, decay (to the sustain level), release.
using ModParams = Params<3, Gain, Level, 2>;

// The settings of a new sound: levels 0, 1, 1, 1, 0 over 0, 500, 300 and 50 ms.
AmpParams amplitude_envelope();
// Levels all 0, times 0.
ModParams modulation_envelope();

// The factor by which a time input of x octaves speeds a stage up (2^x,
// quadratic between powers of two), x limited to -4..4.
double time_scale(float x) noexcept;

enum OneShot : std::uint8_t { Normal = 0, NoSustain = 1, NoSustainNoRelease = 2 };

template <class Settings>
class Modulator {
public:
    static constexpr int N = Settings::stages;
    static constexpr int S = Settings::sustain;
    static constexpr int Idle = 0;
    static constexpr int Finished = -1;

    void load(DSPContext const& ctx, Settings const& settings) noexcept;
    // What load does with the settings unchanged since the last load: the
    // amplitude loaded comes back (a finished envelope holds 1), and the
    // running stage takes its pace and distance again from the levels and
    // rates loaded, a held stage starting over from where it stands.
    void reload() noexcept;
    void trigger(bool restart) noexcept;
    // The attack's pace anew from the attack time input, for an input
    // written after the trigger entered the attack and before it moved.
    void paceAttack() noexcept {
        if (stage != 1 || progress != 0) return;
        timeScale = time_scale(attackTimeInput);
        increment = double(rates[0]) * timeScale;
    }
    // In line wherever it runs: a voice ticks its envelopes every sub-block,
    // and a call of its own spills what the voice's loop holds.
    [[gnu::always_inline]] inline float tick(int frames) noexcept;
    void release() noexcept;
    // Whether reload() and the ticks of a pass, the first of `first`
    // frames, leave the envelope as they find it, every tick putting out
    // the output it holds: idle or finished, held at the level reached
    // with a step that spans the first tick, or stopped in a one-shot's
    // last stage. Every such pass after it then does the same, for as long
    // as nothing changes the settings, the inputs or the state.
    // A running stage moves: asked of every envelope that is not at rest
    // on every pass, that much is answered in line.
    [[gnu::always_inline]] bool rests(int first) const noexcept { return same(increment, 0.0) && stands(first); }

    // Modulation inputs, written after load.
    float attackTimeInput = 0; // octaves, fixed when the attack starts
    float timeInput = 0;       // octaves, fixed when each later stage starts
    float amplitudeInput = 0;  // added to the amplitude
    float output = 0;

    std::array<float, N + 1> levels{};
    std::array<float, N> rates{}; // progress per frame of stage k+1 at time scale 1
    std::array<float, N> shapes{};
    float start = 0;
    float delta = 0;
    double progress = 0;
    double increment = 0;
    double timeScale = 1;
    float amplitude = 1;
    std::int32_t stage = Idle; // 1..N running
    std::uint8_t oneShot = Normal;

private:
    // The rest of rests(), with the stage standing still.
    bool stands(int first) const noexcept {
        if (!same(amplitude, loadedAmplitude_)) return false;
        if (stage <= Idle) return same(delta, 0.0f) && same(progress, 0.0) && same(output, gain() * start);
        if (stage == S)
            return oneShot == Normal && same(delta, levels[std::size_t(S)] - start) && delta == 0 && holdsLevel() &&
                   same(progress, 0.0) && same(output, gain() * start) &&
                   double(first) * (double(rates[std::size_t(S - 1)]) * timeScale) >= 1;
        return stage > S && oneShot == NoSustainNoRelease && same(delta, levels[std::size_t(stage)] - start) &&
               same(progress + 0.0, progress) && progress < 1 && same(output, gain() * level(progress));
    }

    // The times and rate ratio the rates were last worked out from: voices
    // load before every block, and the times seldom change.
    std::array<float, N> loadedTimes_{};
    double loadedRatio_ = std::numeric_limits<double>::quiet_NaN();
    float loadedAmplitude_ = 1;

    float level(double t) const noexcept {
        const float c = shapes[std::size_t(stage - 1)];
        const float tc = float(t < 0 ? 0 : t > 1 ? 1 : t);
        return start + delta * Curve::Quad::apply(c, tc);
    }
    float gain() const noexcept { return amplitude + amplitudeInput; }
    // Bit for bit, as a pass leaves them.
    static bool same(float a, float b) noexcept {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    }
    static bool same(double a, double b) noexcept {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }
    // Whether level() gives `start` itself at every progress while delta is
    // 0: a shape within -1..1 keeps the curve finite, so the distance adds
    // a zero, which leaves every start but -0 as it is.
    bool holdsLevel() const noexcept {
        return std::fabs(shapes[std::size_t(S - 1)]) <= 1.0f && std::bit_cast<std::uint32_t>(start) != 0x80000000u;
    }
    void enter(int k) noexcept {
        stage = k;
        timeScale = time_scale(k == 1 ? attackTimeInput : timeInput);
        progress = 0;
        delta = levels[std::size_t(k)] - start;
        increment = double(rates[std::size_t(k - 1)]) * timeScale;
    }
    // The end of a running stage, which a tick reaches once a stage: out of
    // line, so that the loops that tick the envelopes every sub-block hold
    // one call of it rather than a copy of it for every envelope they tick.
    [[gnu::noinline]] float nextStage() noexcept;
    void finish() noexcept {
        delta = 0;
        increment = 0;
        progress = 0;
        stage = Finished;
        amplitude = 1;
        amplitudeInput = 0;
        output = 0;
        attackTimeInput = 0;
        timeInput = 0;
    }
};

using AmpEnvelope = Modulator<AmpParams>;
using ModEnvelope = Modulator<ModParams>;

template <class Settings>
void Modulator<Settings>::load(DSPContext const& ctx, Settings const& settings) noexcept {
    const double ratio = ctx.ratioToRate;
    for (int k = 0; k <= N; ++k) levels[std::size_t(k)] = settings.levels[std::size_t(k)].value();
    bool same = ratio == loadedRatio_;
    for (int k = 0; k < N; ++k) {
        shapes[std::size_t(k)] = settings.shapes[std::size_t(k)].value();
        same = same && settings.times[std::size_t(k)].value() == loadedTimes_[std::size_t(k)];
    }
    if (!same) {
        loadedRatio_ = ratio;
        for (int k = 0; k < N; ++k) {
            const float time = settings.times[std::size_t(k)].value();
            loadedTimes_[std::size_t(k)] = time;
            const double ms = time;
            rates[std::size_t(k)] = float(ms == 0 ? ratio : ratio / (ms / 1000 * 44100));
        }
    }
    loadedAmplitude_ = settings.amplitude.value();
    reload();
}

template <class Settings>
void Modulator<Settings>::reload() noexcept {
    amplitude = loadedAmplitude_;
    if (stage >= 1) {
        delta = levels[std::size_t(stage)] - start;
        // A one-shot's last stage stands still: the increment's bits
        // masked rather than a branch on the stage, which every pass of
        // every voice would take, released or not.
        const double moving = double(rates[std::size_t(stage - 1)]) * timeScale;
        const bool stopped = (stage > S) & (oneShot == NoSustainNoRelease);
        increment = std::bit_cast<double>(std::bit_cast<std::uint64_t>(moving) & (std::uint64_t(stopped) - 1));
    } else {
        delta = 0;
        progress = 0;
        increment = 0;
    }
}

template <class Settings>
void Modulator<Settings>::trigger(bool restart) noexcept {
    if (restart) start = levels[0];
    else if (stage >= 1) start = level(progress);
    else start = levels[N];
    oneShot = Normal;
    enter(1);
    // Stages shorter than a frame pass at once, up to the first real one or the hold.
    while (increment >= 1) tick(1);
    output = gain() * level(progress);
}

template <class Settings>
inline float Modulator<Settings>::tick(int frames) noexcept {
    // Finished, or idle (never triggered: start is 0).
    if (stage <= Idle) {
        output = gain() * start;
        return output;
    }
    // The hold stage at its level takes the curve like any other: the
    // curve gives the level it started from whatever the progress (see
    // holdsLevel()), and the stage's end stops it as nextStage() does. A
    // road of its own around the curve was a branch on the stage and the
    // distance in every tick, which voices in and out of the hold
    // mispredicted.
    progress += frames * increment;
    output = gain() * level(progress);
    if (progress < 1) [[likely]]
        return output;
    return nextStage();
}

template <class Settings>
float Modulator<Settings>::nextStage() noexcept {
    start = level(1.0);
    progress = 0;
    if (stage == S && oneShot == Normal) {
        increment = 0;
        return output;
    }
    if (stage == N) {
        finish();
        return 0;
    }
    enter(stage + 1);
    if (stage == N && oneShot == NoSustainNoRelease) increment = 0;
    return output;
}

template <class Settings>
void Modulator<Settings>::release() noexcept {
    if (oneShot != Normal || stage < 1) return;
    start = level(progress);
    enter(N);
}

} // namespace Env
} // namespace Modulation
} // namespace ZEZuvu
