// The linear and Hermite runs of kernels.h with their positions in 256-bit
// vectors: per lane the very operations of the SSE2 form (no fused
// multiply-add is available to the target), so every sample is the same.
#include "plugin/synth/kernels.h"

#if QX_KERNELS_SSE2
#include <immintrin.h>

#include <algorithm>
#include <type_traits>

namespace ZEZuvu::Synth::Kernels::avx2 {
namespace {

bool detect() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Positions p + j s of frames j .. j + 3, from j = `from` on; or four of a list.
struct SteppedFour {
    __m256d p, s, k;
    __attribute__((target("avx2"), always_inline)) SteppedFour(Stepped ps, int from) noexcept
        : p(_mm256_set1_pd(ps.p)), s(_mm256_set1_pd(ps.s)),
          k(_mm256_add_pd(_mm256_set1_pd(double(from)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0))) {}
    __attribute__((target("avx2"), always_inline)) __m256d next(int) noexcept {
        const __m256d at = _mm256_add_pd(p, _mm256_mul_pd(k, s));
        k = _mm256_add_pd(k, _mm256_set1_pd(4.0));
        return at;
    }
};

struct ListedFour {
    const double* ps;
    __attribute__((target("avx2"), always_inline)) ListedFour(Listed l, int) noexcept : ps(l.ps) {}
    __attribute__((target("avx2"), always_inline)) __m256d next(int j) const noexcept {
        return _mm256_loadu_pd(ps + j);
    }
};

template <class Positions> struct FourOf;
template <> struct FourOf<Stepped> {
    using type = SteppedFour;
};
template <> struct FourOf<Listed> {
    using type = ListedFour;
};

// Four frames at a time, then the rest frame by frame, as the SSE2 form;
// from frame j on.
template <unsigned C, bool Cubic, class Positions>
__attribute__((target("avx2"))) void run(const float* const* x, Positions ps, int count, float* const* o,
                                         int j = 0) noexcept {
    typename FourOf<Positions>::type four(ps, j);
    const __m128 one = _mm_set1_ps(1.0f);
    for (; j + 4 <= count; j += 4) {
        // What Split4 gives: the integer parts toward zero, the fractions
        // rounded to float.
        const __m256d p = four.next(j);
        const __m128i n = _mm256_cvttpd_epi32(p);
        const __m128 f = _mm256_cvtpd_ps(_mm256_sub_pd(p, _mm256_cvtepi32_pd(n)));
        const std::int32_t k[4] = {_mm_cvtsi128_si32(n), _mm_extract_epi32(n, 1), _mm_extract_epi32(n, 2),
                                   _mm_extract_epi32(n, 3)};
        if constexpr (Cubic) {
            for (unsigned c = 0; c < C; ++c) _mm_storeu_ps(o[c] + j, hermiteFour(x[c], k, f));
        } else {
            const __m128 g = _mm_sub_ps(one, f);
            for (unsigned c = 0; c < C; ++c) _mm_storeu_ps(o[c] + j, linearFour(x[c], k, f, g));
        }
    }
    for (; j < count; ++j) {
        const Split s(ps[j]);
        for (unsigned c = 0; c < C; ++c)
            o[c][j] = Cubic ? hermite(x[c][s.n - 1], x[c][s.n], x[c][s.n + 1], x[c][s.n + 2], s.f)
                            : linear(x[c][s.n], x[c][s.n + 1], s.f);
    }
}

// Eight frames' taps as offsets from the first frame's integer part, and
// their weights: frame i mixes x[a[i]] and x[b[i]] = x[a[i] + 1] by f and g.
struct EightTaps {
    __m256i a, b;
    __m256 f, g;
};

// Eight frames of one channel from frames x[0 .. 7] (Narrow) or x[0 .. 15].
template <bool Narrow>
__attribute__((target("avx2"), always_inline)) inline __m256 linearEight(const float* x, const EightTaps& t) noexcept {
    const __m256 lo = _mm256_loadu_ps(x);
    __m256 a = _mm256_permutevar8x32_ps(lo, t.a), b = _mm256_permutevar8x32_ps(lo, t.b);
    if constexpr (!Narrow) {
        // Offsets past seven come from the second eight.
        const __m256i seven = _mm256_set1_epi32(7);
        const __m256 hi = _mm256_loadu_ps(x + 8);
        const __m256 pastA = _mm256_castsi256_ps(_mm256_cmpgt_epi32(t.a, seven));
        const __m256 pastB = _mm256_castsi256_ps(_mm256_cmpgt_epi32(t.b, seven));
        a = _mm256_blendv_ps(a, _mm256_permutevar8x32_ps(hi, t.a), pastA);
        b = _mm256_blendv_ps(b, _mm256_permutevar8x32_ps(hi, t.b), pastB);
    }
    return _mm256_add_ps(_mm256_mul_ps(b, t.f), _mm256_mul_ps(a, t.g));
}

// Linear frames at evenly stepped positions, eight to a turn, from frame 0
// on; returns the frames done. Moving on by less than two frames a frame,
// eight positions read at most sixteen frames from the first one's (eight
// below 0.85 frames a frame): loads of eight and a permute give every lane
// its pair, where the four-lane form loads each lane's pair alone.
// Positions, fractions and weights are formed as there (the same lanes'
// operations, so the same bits). The loads reach past a turn's last tap,
// never past the run's last one nor the frames the run says may be read.
template <unsigned C, bool Narrow>
__attribute__((target("avx2"), always_inline)) inline int steppedEights(const float* const* x, Stepped ps,
                                                                         int count, float* const* o) noexcept {
    constexpr int Reach = Narrow ? 7 : 15; // the last frame a turn loads, from its first
    const std::int64_t lastTap = std::max<std::int64_t>(Split(ps[count - 1]).n + 1, std::int64_t(ps.readable) - 1);
    const __m256d p = _mm256_set1_pd(ps.p), s = _mm256_set1_pd(ps.s), eight = _mm256_set1_pd(8.0);
    __m256d k0 = _mm256_set_pd(3.0, 2.0, 1.0, 0.0), k1 = _mm256_set_pd(7.0, 6.0, 5.0, 4.0);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i unit = _mm256_set1_epi32(1);
    const float* const x0 = x[0];
    const float* const x1 = C == 2 ? x[1] : nullptr;
    float* const o0 = o[0];
    float* const o1 = C == 2 ? o[1] : nullptr;
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256d pa = _mm256_add_pd(p, _mm256_mul_pd(k0, s));
        const __m256d pb = _mm256_add_pd(p, _mm256_mul_pd(k1, s));
        const __m128i na = _mm256_cvttpd_epi32(pa), nb = _mm256_cvttpd_epi32(pb);
        const std::int32_t base = _mm_cvtsi128_si32(na);
        // The last lane's second tap must be among the frames loaded
        // (below 0.85 frames a frame it always is).
        if (base > lastTap - Reach || (!Narrow && _mm_extract_epi32(nb, 3) - base >= Reach)) break;
        k0 = _mm256_add_pd(k0, eight);
        k1 = _mm256_add_pd(k1, eight);
        const __m128 fa = _mm256_cvtpd_ps(_mm256_sub_pd(pa, _mm256_cvtepi32_pd(na)));
        const __m128 fb = _mm256_cvtpd_ps(_mm256_sub_pd(pb, _mm256_cvtepi32_pd(nb)));
        EightTaps t;
        t.f = _mm256_set_m128(fb, fa);
        t.g = _mm256_sub_ps(one, t.f);
        t.a = _mm256_sub_epi32(_mm256_set_m128i(nb, na), _mm256_set1_epi32(base));
        t.b = _mm256_add_epi32(t.a, unit);
        _mm256_storeu_ps(o0 + j, linearEight<Narrow>(x0 + base, t));
        if constexpr (C == 2) _mm256_storeu_ps(o1 + j, linearEight<Narrow>(x1 + base, t));
    }
    return j;
}

template <unsigned C>
__attribute__((target("avx2"))) void steppedLinear(const float* const* x, Stepped ps, int count,
                                                   float* const* o) noexcept {
    int j = 0;
    if (count >= 8 && ps.s >= 0)
        j = ps.s <= 0.85 ? steppedEights<C, true>(x, ps, count, o) : steppedEights<C, false>(x, ps, count, o);
    run<C, false>(x, ps, count, o, j);
}

} // namespace

const bool available = detect();

template <unsigned C, class Positions>
void linearRun(const float* const* x, Positions ps, int count, float* const* o) noexcept {
    if constexpr (std::is_same_v<Positions, Stepped>) steppedLinear<C>(x, ps, count, o);
    else run<C, false>(x, ps, count, o);
}

template <unsigned C, class Positions>
void hermiteRun(const float* const* x, Positions ps, int count, float* const* o) noexcept {
    run<C, true>(x, ps, count, o);
}

#define QX_RUNS(C, Positions)                                                                                        \
    template void linearRun<C, Positions>(const float* const*, Positions, int, float* const*) noexcept;             \
    template void hermiteRun<C, Positions>(const float* const*, Positions, int, float* const*) noexcept;
QX_RUNS(1, Stepped)
QX_RUNS(2, Stepped)
QX_RUNS(1, Listed)
QX_RUNS(2, Listed)
#undef QX_RUNS

} // namespace ZEZuvu::Synth::Kernels::avx2
#endif
