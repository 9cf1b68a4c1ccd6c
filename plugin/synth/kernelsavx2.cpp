// The linear and Hermite runs of kernels.h with their positions in 256-bit
// vectors: per lane the very operations of the SSE2 form (no fused
// multiply-add is available to the target), so every sample is the same.
#include "plugin/synth/kernels.h"

#if QX_KERNELS_SSE2
#include <immintrin.h>

namespace ZEZuvu::Synth::Kernels::avx2 {
namespace {

bool detect() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Positions p + j s of frames j .. j + 3, from j = 0 on; or four of a list.
struct SteppedFour {
    __m256d p, s, k;
    __attribute__((target("avx2"), always_inline)) explicit SteppedFour(Stepped ps) noexcept
        : p(_mm256_set1_pd(ps.p)), s(_mm256_set1_pd(ps.s)), k(_mm256_set_pd(3.0, 2.0, 1.0, 0.0)) {}
    __attribute__((target("avx2"), always_inline)) __m256d next(int) noexcept {
        const __m256d at = _mm256_add_pd(p, _mm256_mul_pd(k, s));
        k = _mm256_add_pd(k, _mm256_set1_pd(4.0));
        return at;
    }
};

struct ListedFour {
    const double* ps;
    __attribute__((target("avx2"), always_inline)) explicit ListedFour(Listed l) noexcept : ps(l.ps) {}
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

// Four frames at a time, then the rest frame by frame, as the SSE2 form.
template <unsigned C, bool Cubic, class Positions>
__attribute__((target("avx2"))) void run(const float* const* x, Positions ps, int count, float* const* o) noexcept {
    typename FourOf<Positions>::type four(ps);
    const __m128 one = _mm_set1_ps(1.0f);
    int j = 0;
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

} // namespace

const bool available = detect();

template <unsigned C, class Positions>
void linearRun(const float* const* x, Positions ps, int count, float* const* o) noexcept {
    run<C, false>(x, ps, count, o);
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
