#pragma once
// The interpolation kernels: one output frame of every channel from the
// frames around a fractional position. Generic over the sample fetch
// fetch(c, k) -> float (channel c, frame k), so the memory loop (through its
// crossfading fetch) and the stream loop (over its ring) share the
// arithmetic. Render thread: no state, no allocation.
#include <cmath>
#include <cstdint>

#include "plugin/synth/interpolation.h"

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

// Windowed-sinc weights of one output frame, shared by all channels.
// Taps run from first to first + count - 1; count may be 0 or less.
template <InterpolationMode M>
struct SincWeights {
    using T = SincTable<M>;
    static constexpr int MaxTaps = 2 * T::H - 1;
    double w[MaxTaps];
    std::int32_t first;
    int count;
    double g;

    SincWeights(double p, double step) noexcept {
        const std::int32_t n = std::int32_t(p);
        first = n - (T::H - 1);
        if (first < 0) first = 0;
        const std::int32_t last = n + (T::H - 1);
        count = last - first + 1;
        g = 1.0 / std::fmax(1.0, std::fabs(step));
        const double* table = T::table();
        if (g == 1.0 && p >= 2 * T::H) {
            // Without scaling, and with p at least as large as any distance to a
            // tap, the distances are exact: every tap at or before n
            // shares the fraction of frac * R, every tap after it that of
            // (1 - frac) * R, so only the table offsets differ per tap. This
            // gives the very weights of the general loop below.
            const double frac = p - double(n);
            const double ta = frac * T::R, tb = (1 - frac) * T::R;
            const int ka = int(ta), kb = int(tb);
            const double fa = ta - ka, fb = tb - kb;
            const int left = n - first + 1; // taps first .. n
            for (int i = 0; i < left; ++i) {
                const double* e = table + (n - first - i) * T::R + ka;
                w[i] = (1 - fa) * e[0] + fa * e[1];
            }
            for (int i = left; i < count; ++i) {
                const double* e = table + (i - left) * T::R + kb;
                w[i] = (1 - fb) * e[0] + fb * e[1];
            }
            return;
        }
        for (int i = 0; i < count; ++i) {
            const double t = std::fabs((p - double(first + i)) * g) * double(T::R);
            const int k = int(t);
            const double f = t - k;
            w[i] = (1 - f) * table[k] + f * table[k + 1];
        }
    }

    // Sum over the taps for one channel, reading sample i of the run through get(i).
    template <class Get>
    double sum(Get&& get) const noexcept {
        double acc = 0.0;
        for (int i = 0; i < count; ++i) acc += w[i] * (double(get(i)) * g);
        return acc;
    }
    // Two channels at once: two independent chains, each in tap order.
    template <class Get0, class Get1>
    void sum2(Get0&& get0, Get1&& get1, double& a0, double& a1) const noexcept {
        double acc0 = 0.0, acc1 = 0.0;
        for (int i = 0; i < count; ++i) {
            acc0 += w[i] * (double(get0(i)) * g);
            acc1 += w[i] * (double(get1(i)) * g);
        }
        a0 = acc0;
        a1 = acc1;
    }
};

// Writes the sinc frame of every channel; frame(c, i) gives tap i of channel c.
template <InterpolationMode M, class Frame>
inline void sincOut(const SincWeights<M>& sw, float* const* out, int index, unsigned channels,
                    Frame&& frame) noexcept {
    unsigned c = 0;
    for (; c + 1 < channels; c += 2) {
        double a0, a1;
        sw.sum2([&](int i) { return frame(c, i); }, [&](int i) { return frame(c + 1, i); }, a0, a1);
        out[c][index] = float(a0);
        out[c + 1][index] = float(a1);
    }
    if (c < channels) out[c][index] = float(sw.sum([&](int i) { return frame(c, i); }));
}

} // namespace ZEZuvu::Synth::Kernels
