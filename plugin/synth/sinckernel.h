#pragma once
// The arithmetic of one windowed-sinc output frame, in the widest vector form
// the processor offers: the tap weights of the frame, computed once for all
// channels with the gain folded in, and their dot product with each
// channel's taps over several accumulators. The instruction set is chosen
// once at load (AVX2 with FMA where present, SSE2 otherwise); nothing is
// assumed at build time. Render thread: no state, no allocation.
#include <cstdint>

namespace ZEZuvu::Synth::Sinc {

// Weights and taps are handled in groups of 8; arrays hold a whole number of them.
constexpr int padded(int taps) noexcept { return (taps + 7) & ~7; }
// The most taps of any kernel (128 frames on either side), padded.
constexpr int MaxPadded = padded(2 * 128 - 1);

struct Kernel {
    // The weights of taps first .. first + count - 1 (count >= 1) around
    // position p at the cut-off factor g, and zeros up to padded(count).
    // `table` holds one side of the kernel at `resolution` entries per
    // frame, `reach` entries long and followed by zeros. Every kernel gives
    // the same weights.
    void (*weights)(const double* table, int resolution, int reach, double p, double g, std::int32_t first,
                    int count, double* w) noexcept;
    // sums[c] = g times the sum over the count taps of w[i] * x[c][i], for
    // one or two channels (x[1] is read only when channels is 2).
    void (*dot)(const double* w, int count, double g, const float* const* x, unsigned channels,
                double* sums) noexcept;
    // Both at once: the sums of the frame at p.
    void (*frame)(const double* table, int resolution, int reach, double p, double g, std::int32_t first,
                  int count, const float* const* x, unsigned channels, double* sums) noexcept;
    // A run of frames that read their taps straight from x: frame j lies at
    // p[j] >= 0 (never below the frame before) with the cut-off factor g[j]
    // and reads the taps that the kernel of half-width `half` reaches there,
    // and out[c][j] gets the float of its sum, the very number `frame`
    // gives; out[1] is written only for two channels. One call for the run
    // keeps the per-frame work to the frame's own arithmetic. `phases`, when
    // not null, is the table by phase (see interpolation.h) that frames at
    // the cut-off factor 1 may read instead of `table`, for the same numbers.
    void (*run)(const double* table, const double* phases, int resolution, int reach, int half, const double* p,
                const double* g, int frames, const float* const* x, unsigned channels, float* const* out) noexcept;
    const char* name;
};

// The kernel of this processor.
const Kernel& kernel() noexcept;

// Every kernel this processor can run: 0 is the reference (one chain per
// channel in tap order, the gain on every tap), the last the fastest.
// Tests and benchmarks compare them.
int kernelCount() noexcept;
const Kernel& kernelAt(int index) noexcept;

// Makes `k` the kernel of every render until the returned kernel is put
// back; for tests and benchmarks, while nothing renders.
const Kernel& use(const Kernel& k) noexcept;

} // namespace ZEZuvu::Synth::Sinc
