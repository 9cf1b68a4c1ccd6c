#pragma once
// Interpolation modes of sample playback, the windowed-sinc tables that the
// four sinc modes read, and the peak meter of a channel. The tables are
// filled during static initialisation and read without locks afterwards.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ZEZuvu {

struct DSPContext;

// The same numbers as the sampler's quality setting.
enum class InterpolationMode : std::uint8_t {
    Default = 0, // the sample at the integer position
    Linear = 1,
    Hermite = 2,
    Sinc16 = 3,
    Sinc32 = 4,
    Sinc64 = 5,
    Sinc128 = 6,
};
constexpr int InterpolationModeCount = 7;
extern const char* const InterpolationModeNames[InterpolationModeCount];

// Frames each mode reads on either side of the position.
inline constexpr unsigned _interpolationPadding[InterpolationModeCount] = {0, 1, 2, 16, 32, 64, 128};

// Hann-windowed sinc, one side of a symmetric kernel: entry i is the value at
// a distance of i / R frames; the window closes at Z frames, followed by R
// zero entries so that entry k + 1 of the farthest k stays inside.
constexpr std::size_t Sinc16Size = 16 * 128 + 128;
constexpr std::size_t Sinc32Size = 32 * 64 + 64;
constexpr std::size_t Sinc64Size = 64 * 32 + 32;
constexpr std::size_t Sinc128Size = 128 * 32 + 32;
extern double sinc16[Sinc16Size];
extern double sinc32[Sinc32Size];
extern double sinc64[Sinc64Size];
extern double sinc128[Sinc128Size];

// The entries of a table by phase, for frames at the cut-off factor 1,
// where the taps' table entries lie a whole R apart: row q of the first
// (R + 1) rows holds, for the H taps up to the position's frame (farthest
// first), entry q + R * (H - 1 - i); row r of the next R + 2 rows holds,
// for the H taps after it, entry R * (j + 1) - (r - 1). A frame's weights
// then read whole rows instead of one entry pair per tap.
constexpr std::size_t sincPhasesSize(int H, int R) noexcept { return std::size_t(2 * R + 3) * std::size_t(H); }
extern double sinc16Phases[sincPhasesSize(16, 128)];
extern double sinc32Phases[sincPhasesSize(32, 64)];
extern double sinc64Phases[sincPhasesSize(64, 32)];
extern double sinc128Phases[sincPhasesSize(128, 32)];

// Half-width H (= Z) and resolution R of the table of a sinc mode.
template <InterpolationMode M> struct SincTable;
template <> struct SincTable<InterpolationMode::Sinc16> {
    static constexpr int H = 16, R = 128;
    static const double* table() noexcept { return sinc16; }
    static const double* phases() noexcept { return sinc16Phases; }
};
template <> struct SincTable<InterpolationMode::Sinc32> {
    static constexpr int H = 32, R = 64;
    static const double* table() noexcept { return sinc32; }
    static const double* phases() noexcept { return sinc32Phases; }
};
template <> struct SincTable<InterpolationMode::Sinc64> {
    static constexpr int H = 64, R = 32;
    static const double* table() noexcept { return sinc64; }
    static const double* phases() noexcept { return sinc64Phases; }
};
template <> struct SincTable<InterpolationMode::Sinc128> {
    static constexpr int H = 128, R = 32;
    static const double* table() noexcept { return sinc128; }
    static const double* phases() noexcept { return sinc128Phases; }
};

// Level meter of one channel: the peak of the blocks it is shown, smoothed
// into a level of 0 to 2 (linear amplitude). Render thread only; readers on
// other threads may see a value one block old.
class MaxWindow {
public:
    float level = 0;
    float average = 0;
    float peak = 0;

    // The samples a meter examines: every Stride-th only, from the first.
    static constexpr int Stride = 16;

    // In line, as add(): every voice pass meters its slot.
    static float blockPeak(const float* samples, int count) noexcept {
        float m = 0;
        if (!samples) return m;
        for (int i = 0; i < count; i += Stride) {
            const float v = std::fabs(samples[i]);
            if (v > m) m = v; // a NaN never wins the comparison
        }
        return m;
    }

    void add(const DSPContext&, const float* samples, int count) noexcept {
        peak = std::max(peak, blockPeak(samples, count));
    }
    // Once a block for each pin of the plug-in's buses: in line too.
    void process(const DSPContext&, const float* samples, int count) noexcept {
        const float m = std::max(peak, blockPeak(samples, count));
        peak = 0;
        average = average * 0.9f + m * 0.1f;
        level = std::clamp(average, 0.0f, 2.0f);
    }
    // A block of silence; a meter at rest stays so, and the buses that
    // nothing plays into are most of them.
    void process(const DSPContext& ctx) noexcept {
        if (level == 0 && average == 0 && peak == 0) return;
        process(ctx, nullptr, 0);
    }
    void reset() noexcept;
};

} // namespace ZEZuvu
