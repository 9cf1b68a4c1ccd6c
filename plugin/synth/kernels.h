#pragma once
// The interpolation kernels: one output frame of every channel from the
// frames around a fractional position. Generic over the sample fetch
// fetch(c, k) -> float (channel c, frame k), so the memory loop (through its
// crossfading fetch) and the stream loop (over its ring) share the
// arithmetic. Render thread: no state, no allocation.
#include <cmath>
#include <cstdint>

#include "plugin/synth/interpolation.h"
#include "plugin/synth/sinckernel.h"

namespace ZEZuvu::Synth::Kernels {

// Integer part toward zero and fraction rounded to float.
struct Split {
    std::int32_t n;
    float f;
    explicit Split(double p) noexcept : n(std::int32_t(p)), f(float(p - double(n))) {}
};

inline float linear(float a, float b, float f) noexcept { return b * f + a * (1 - f); }

// Four-point Catmull-Rom cubic, evaluated in this exact order.
inline float hermite(float y0, float y1, float y2, float y3, float f) noexcept {
    const float c = (y2 - y0) * 0.5f;
    const float v = y1 - y2;
    const float w = c + v;
    const float a = (y3 - y1) * 0.5f + (v + w);
    const float b = w + a;
    return ((a * f - b) * f + c) * f + y1;
}

// Frame of the loop [S, S + L) that tap k reads while the position is inside
// the loop: the loop repeated without end in both directions.
inline std::uint32_t wrapTap(std::int64_t k, std::int64_t S, std::int64_t L) noexcept {
    std::int64_t r = (k - S) % L;
    if (r < 0) r += L;
    return std::uint32_t(S + r);
}

// The loop frames S and L when p lies in [loopStart, loopEnd); L = 0 otherwise.
struct Wrap {
    std::int64_t S = 0, L = 0;
    Wrap(double p, double loopStart, double loopEnd) noexcept {
        if (loopStart <= p && p < loopEnd) {
            S = std::uint32_t(loopStart);
            L = std::int64_t(std::uint32_t(loopEnd)) - S;
        }
    }
    bool active() const noexcept { return L > 0; }
};

// The cut-off's gain at a step: below 1 for steps that skip frames.
inline double sincGain(double step) noexcept { return 1.0 / std::fmax(1.0, std::fabs(step)); }

// Windowed-sinc weights of one output frame, shared by all channels; the
// cut-off's gain g is applied to each channel's sum. Taps run from first to first + count - 1;
// count may be 0 or less, which writes silence.
template <InterpolationMode M>
struct SincWeights {
    using T = SincTable<M>;
    static constexpr int MaxTaps = 2 * T::H - 1;
    static constexpr int Padded = Sinc::padded(MaxTaps);
    double p;
    std::int32_t first;
    int count;
    double g;

    SincWeights(double p, double step) noexcept : p(p) {
        const std::int32_t n = std::int32_t(p);
        first = n - (T::H - 1);
        if (first < 0) first = 0;
        const std::int32_t last = n + (T::H - 1);
        count = last - first + 1;
        g = sincGain(step);
    }
    // The weights of the taps, zeros up to Padded.
    void weights(double* w) const noexcept {
        if (count > 0) Sinc::kernel().weights(T::table(), T::R, T::H * T::R, p, g, first, count, w);
    }
    // g times the sums of weight times tap of one or two channels.
    void sums(const float* const* x, unsigned channels, double* out) const noexcept {
        Sinc::kernel().frame(T::table(), T::R, T::H * T::R, p, g, first, count, x, channels, out);
    }
};

// Writes the sinc frame of every channel from taps that lie one after the
// other: run(c) points at tap `first` of channel c.
template <InterpolationMode M, class Run>
inline void sincOutRun(const SincWeights<M>& sw, float* const* out, int index, unsigned channels,
                       Run&& run) noexcept {
    if (sw.count <= 0) {
        for (unsigned c = 0; c < channels; ++c) out[c][index] = 0.0f;
        return;
    }
    for (unsigned c = 0; c < channels; c += 2) {
        const unsigned pair = channels - c >= 2 ? 2 : 1;
        const float* x[2] = {run(c), pair == 2 ? run(c + 1) : nullptr};
        double sums[2];
        sw.sums(x, pair, sums);
        out[c][index] = float(sums[0]);
        if (pair == 2) out[c + 1][index] = float(sums[1]);
    }
}

// The same from taps gathered one by one; frame(c, i) gives tap i of channel c.
template <InterpolationMode M, class Frame>
inline void sincOut(const SincWeights<M>& sw, float* const* out, int index, unsigned channels,
                    Frame&& frame) noexcept {
    constexpr int N = SincWeights<M>::Padded;
    float taps[2][N];
    for (unsigned c = 0; c < channels; c += 2) {
        const unsigned pair = channels - c >= 2 ? 2 : 1;
        for (unsigned j = 0; j < pair; ++j)
            for (int i = 0; i < sw.count; ++i) taps[j][i] = frame(c + j, i);
        float* o[2] = {out[c], pair == 2 ? out[c + 1] : out[c]};
        sincOutRun(sw, o, index, pair, [&](unsigned j) -> const float* { return taps[j]; });
    }
}

} // namespace ZEZuvu::Synth::Kernels
