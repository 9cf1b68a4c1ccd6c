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

#if defined(__SSE2__)
#include <emmintrin.h>
#define QX_KERNELS_SSE2 1
#endif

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

// Linear and Hermite frames of C channels (1 or 2) from positions
// ps[0 .. count), every tap inside x[c], into o[c][0 .. count): what Split
// with linear or hermite gives frame by frame, four frames to a vector
// where the processor has them (the same operations in the same order on
// each lane), the positions split once for the channels.
#if QX_KERNELS_SSE2
struct Split4 {
    __m128 f;
    std::int32_t k[4];
    explicit Split4(const double* ps) noexcept : Split4(_mm_loadu_pd(ps), _mm_loadu_pd(ps + 2)) {}
    Split4(__m128d p01, __m128d p23) noexcept {
        const __m128i n01 = _mm_cvttpd_epi32(p01), n23 = _mm_cvttpd_epi32(p23);
        f = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(p01, _mm_cvtepi32_pd(n01))),
                          _mm_cvtpd_ps(_mm_sub_pd(p23, _mm_cvtepi32_pd(n23))));
        k[0] = _mm_cvtsi128_si32(n01);
        k[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(n01, 1));
        k[2] = _mm_cvtsi128_si32(n23);
        k[3] = _mm_cvtsi128_si32(_mm_shuffle_epi32(n23, 1));
    }
};

inline __m128 pairAt(const float* x) noexcept {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)));
}

// Four frames of one channel, lane i at frame k[i] and fraction f (g = 1 - f).
[[gnu::always_inline]] inline __m128 linearFour(const float* x, const std::int32_t* k, __m128 f, __m128 g) noexcept {
    // Frames n and n + 1 of each lane as one pair.
    const __m128 q01 = _mm_movelh_ps(pairAt(x + k[0]), pairAt(x + k[1]));
    const __m128 q23 = _mm_movelh_ps(pairAt(x + k[2]), pairAt(x + k[3]));
    const __m128 a = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(_mm_mul_ps(b, f), _mm_mul_ps(a, g));
}

// k holds frame offsets of any integer type.
template <class Index>
[[gnu::always_inline]] inline __m128 hermiteFour(const float* x, const Index* k, __m128 f) noexcept {
    const __m128 half = _mm_set1_ps(0.5f);
    // The frames n - 1 .. n + 2 of each lane, turned into one vector per tap.
    __m128 y0 = _mm_loadu_ps(x + k[0] - 1), y1 = _mm_loadu_ps(x + k[1] - 1);
    __m128 y2 = _mm_loadu_ps(x + k[2] - 1), y3 = _mm_loadu_ps(x + k[3] - 1);
    _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
    const __m128 cc = _mm_mul_ps(_mm_sub_ps(y2, y0), half);
    const __m128 v = _mm_sub_ps(y1, y2);
    const __m128 w = _mm_add_ps(cc, v);
    const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y3, y1), half), _mm_add_ps(v, w));
    const __m128 b = _mm_add_ps(w, a);
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(a, f), b), f), cc), f), y1);
}
#endif

// Where the run's positions come from: a list, or p + j s for frame j
// (formed as the list's writer forms it, so the same doubles).
struct Listed {
    const double* ps;
    double operator[](int j) const noexcept { return ps[j]; }
#if QX_KERNELS_SSE2
    struct Four {
        const double* ps;
        Split4 next(int j) noexcept { return Split4(ps + j); }
    };
    Four four() const noexcept { return {ps}; }
#endif
};

struct Stepped {
    double p, s;
    double operator[](int j) const noexcept { return p + double(j) * s; }
#if QX_KERNELS_SSE2
    // Frames j .. j + 3 of consecutive calls, from j = 0 on.
    struct Four {
        __m128d p, s, k01, k23;
        Split4 next(int) noexcept {
            const Split4 split(_mm_add_pd(p, _mm_mul_pd(k01, s)), _mm_add_pd(p, _mm_mul_pd(k23, s)));
            const __m128d four = _mm_set1_pd(4.0);
            k01 = _mm_add_pd(k01, four);
            k23 = _mm_add_pd(k23, four);
            return split;
        }
    };
    Four four() const noexcept {
        return {_mm_set1_pd(p), _mm_set1_pd(s), _mm_set_pd(1.0, 0.0), _mm_set_pd(3.0, 2.0)};
    }
#endif
};

// Positions p + j s none of whose sums rounds (SteadySteps::exact holds for
// the run): frame j + 4 lies at frame j's position plus 4 s, the very
// double, so a wide run forms each four from the last with one add.
struct Exact : Stepped {};

// The same through a loop's end, passed once: a position at or past `fold`
// lies `back` (the loop's length) before it, p + j s - back, which is the
// position the loop's wrap gives when every value on the way is a multiple
// of one bit below 2^53 of it (so exact); back is no more than fold, so
// positions stay at or above 0 where p is.
struct Folded : Exact {
    double fold = HUGE_VAL, back = 0;
    double operator[](int j) const noexcept {
        const double q = p + double(j) * s;
        return q >= fold ? q - back : q;
    }
#if QX_KERNELS_SSE2
    struct Four {
        Stepped::Four at;
        __m128d fold, back;
        Split4 next(int) noexcept {
            const __m128d p01 = _mm_add_pd(at.p, _mm_mul_pd(at.k01, at.s));
            const __m128d p23 = _mm_add_pd(at.p, _mm_mul_pd(at.k23, at.s));
            const __m128d four = _mm_set1_pd(4.0);
            at.k01 = _mm_add_pd(at.k01, four);
            at.k23 = _mm_add_pd(at.k23, four);
            return Split4(_mm_sub_pd(p01, _mm_and_pd(_mm_cmpge_pd(p01, fold), back)),
                          _mm_sub_pd(p23, _mm_and_pd(_mm_cmpge_pd(p23, fold), back)));
        }
    };
    Four four() const noexcept { return {Stepped::four(), _mm_set1_pd(fold), _mm_set1_pd(back)}; }
#endif
};

// The same through a loop's end passed any number of times: p lies in the
// loop [fold - back, fold) and so does every position, p + j s less as many
// loop lengths as it has passed the end, the position the loop's wraps give
// one by one (every value on the way a multiple of one bit below 2^53 of
// it, so exact, as for Folded). Eight steps are no longer than the loop, so
// a four of the vector forms is one before it (four or eight steps back)
// moved on and folded once at most: no count of turns per frame.
struct Cyclic : Exact {
    double fold = HUGE_VAL, back = 0;
    double operator[](int j) const noexcept {
        const double q = p + double(j) * s;
        if (q < fold) return q;
        // The turns from the quotient (at or above 0, so truncated is
        // floored), which may miss by one: the compares settle it, and
        // every difference is exact.
        const double r = q - (double(std::int64_t((q - fold) / back)) + 1) * back;
        return r >= fold ? r - back : r < fold - back ? r + back : r;
    }
#if QX_KERNELS_SSE2
    struct Four {
        __m128d p01, p23, s4, fold, back;
        [[gnu::always_inline]] __m128d on(__m128d q) const noexcept {
            q = _mm_add_pd(q, s4);
            return _mm_sub_pd(q, _mm_and_pd(_mm_cmpge_pd(q, fold), back));
        }
        Split4 next(int) noexcept {
            const Split4 split(p01, p23);
            p01 = on(p01);
            p23 = on(p23);
            return split;
        }
    };
    Four four() const noexcept {
        const __m128d fd = _mm_set1_pd(fold), bk = _mm_set1_pd(back);
        const Stepped::Four at = Stepped::four();
        auto once = [&](__m128d q) { return _mm_sub_pd(q, _mm_and_pd(_mm_cmpge_pd(q, fd), bk)); };
        return {once(_mm_add_pd(at.p, _mm_mul_pd(at.k01, at.s))), once(_mm_add_pd(at.p, _mm_mul_pd(at.k23, at.s))),
                _mm_set1_pd(4.0 * s), fd, bk};
    }
#endif
};

#if QX_KERNELS_SSE2
// The same runs with the positions four doubles to a vector, on processors
// that have them; chosen when the library loads. Wide = false keeps a run
// to the SSE2 form.
namespace avx2 {
extern const bool available;
template <unsigned C, class Positions>
void linearRun(const float* const* x, Positions ps, int count, float* const* o) noexcept;
template <unsigned C, class Positions>
void hermiteRun(const float* const* x, Positions ps, int count, float* const* o) noexcept;
} // namespace avx2
#endif

// The SSE2 forms (and the frames past the last four), out of the callers'
// loops: what linearRun and hermiteRun run where the wide forms do not.
template <unsigned C, class Positions>
inline void linearRunNarrow(const float* const* x, Positions ps, int count, float* const* o) noexcept {
    int j = 0;
#if QX_KERNELS_SSE2
    const __m128 one = _mm_set1_ps(1.0f);
    auto four = ps.four();
    for (; j + 4 <= count; j += 4) {
        const Split4 s = four.next(j);
        const __m128 g = _mm_sub_ps(one, s.f);
        for (unsigned c = 0; c < C; ++c) _mm_storeu_ps(o[c] + j, linearFour(x[c], s.k, s.f, g));
    }
#endif
    for (; j < count; ++j) {
        const Split s(ps[j]);
        for (unsigned c = 0; c < C; ++c) o[c][j] = linear(x[c][s.n], x[c][s.n + 1], s.f);
    }
}

template <unsigned C, class Positions>
inline void hermiteRunNarrow(const float* const* x, Positions ps, int count, float* const* o) noexcept {
    int j = 0;
#if QX_KERNELS_SSE2
    auto four = ps.four();
    for (; j + 4 <= count; j += 4) {
        const Split4 s = four.next(j);
        for (unsigned c = 0; c < C; ++c) _mm_storeu_ps(o[c] + j, hermiteFour(x[c], s.k, s.f));
    }
#endif
    for (; j < count; ++j) {
        const Split s(ps[j]);
        for (unsigned c = 0; c < C; ++c)
            o[c][j] = hermite(x[c][s.n - 1], x[c][s.n], x[c][s.n + 1], x[c][s.n + 2], s.f);
    }
}

// The choice between the forms sits in the caller: a voice's block pays
// one test and one call for its run, not a call to the choice as well.
template <unsigned C, class Positions = Listed, bool Wide = true>
[[gnu::always_inline]] inline void linearRun(const float* const* x, Positions ps, int count, float* const* o) noexcept {
#if QX_KERNELS_SSE2
    if constexpr (Wide && (C == 1 || C == 2))
        if (count >= 8 && avx2::available) return avx2::linearRun<C>(x, ps, count, o);
#endif
    linearRunNarrow<C>(x, ps, count, o);
}

template <unsigned C, class Positions = Listed, bool Wide = true>
[[gnu::always_inline]] inline void hermiteRun(const float* const* x, Positions ps, int count, float* const* o) noexcept {
#if QX_KERNELS_SSE2
    if constexpr (Wide && (C == 1 || C == 2))
        if (count >= 8 && avx2::available) return avx2::hermiteRun<C>(x, ps, count, o);
#endif
    hermiteRunNarrow<C>(x, ps, count, o);
}

// Frame of the loop [S, S + L) that tap k reads while the position is inside
// the loop: the loop repeated without end in both directions.
[[gnu::always_inline]] inline std::uint32_t wrapTap(std::int64_t k, std::int64_t S, std::int64_t L) noexcept {
    // A kernel's taps lie within a loop length of the loop: a division
    // only for loops shorter than the kernel's reach.
    const std::int64_t d = k - S;
    if (d >= 0 && d < L) [[likely]]
        return std::uint32_t(k);
    if (d >= L && d - L < L) return std::uint32_t(k - L);
    std::int64_t r = d % L;
    if (r < 0) r += L;
    return std::uint32_t(S + r);
}

// The loop frames S and L when p lies in [loopStart, loopEnd); L = 0 otherwise.
struct Wrap {
    std::int64_t S = 0, L = 0;
    [[gnu::always_inline]] Wrap(double p, double loopStart, double loopEnd) noexcept {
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
