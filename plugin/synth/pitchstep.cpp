#include "plugin/synth/pitchstep.h"

// Kernels: QX_KERNELS_SSE2, and whether the processor has AVX2.
#include "plugin/synth/kernels.h"

#if QX_KERNELS_SSE2
#include <immintrin.h>
#endif

namespace ZEZuvu::Synth {

#if QX_KERNELS_SSE2
namespace {

// pitchStep's power of two of offsets already clamped, operation for
// operation, two or four at once. The targets hold no fused multiply-add,
// so none is made of the series.
__m128d power(__m128d d) noexcept {
    using namespace pitchstep_detail;
    const __m128d shifted = _mm_add_pd(d, _mm_set1_pd(Shifter));
    const __m128d f = _mm_sub_pd(d, _mm_sub_pd(shifted, _mm_set1_pd(Shifter)));
    __m128d p = _mm_set1_pd(Series[Terms - 1]);
    for (int k = Terms - 2; k >= 0; --k) p = _mm_add_pd(_mm_mul_pd(p, f), _mm_set1_pd(Series[k]));
    return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(p), _mm_slli_epi64(_mm_castpd_si128(shifted), 52)));
}
__attribute__((target("avx2"))) __m256d power(__m256d d) noexcept {
    using namespace pitchstep_detail;
    const __m256d shifted = _mm256_add_pd(d, _mm256_set1_pd(Shifter));
    const __m256d f = _mm256_sub_pd(d, _mm256_sub_pd(shifted, _mm256_set1_pd(Shifter)));
    __m256d p = _mm256_set1_pd(Series[Terms - 1]);
    for (int k = Terms - 2; k >= 0; --k) p = _mm256_add_pd(_mm256_mul_pd(p, f), _mm256_set1_pd(Series[k]));
    return _mm256_castsi256_pd(
        _mm256_add_epi64(_mm256_castpd_si256(p), _mm256_slli_epi64(_mm256_castpd_si256(shifted), 52)));
}

// The clamp keeps an offset that is not a number as it is, as the
// comparisons of pitchStep do: the minimum and maximum give their second
// operand then.
__m128 clamped(__m128 x) noexcept {
    return _mm_min_ps(_mm_set1_ps(pitchstep_detail::Highest), _mm_max_ps(_mm_set1_ps(pitchstep_detail::Lowest), x));
}
__attribute__((target("avx2"))) __m256 clamped(__m256 x) noexcept {
    return _mm256_min_ps(_mm256_set1_ps(pitchstep_detail::Highest),
                         _mm256_max_ps(_mm256_set1_ps(pitchstep_detail::Lowest), x));
}

// Four frames to a pass in 128-bit vectors; the frames it leaves are fewer than four.
int stepsSse2(const float* pitch, float reference, float rate, float* steps, int n) noexcept {
    const __m128 ref = _mm_set1_ps(reference), r = _mm_set1_ps(rate);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 x = clamped(_mm_sub_ps(_mm_loadu_ps(pitch + k), ref));
        const __m128 low = _mm_cvtpd_ps(power(_mm_cvtps_pd(x)));
        const __m128 high = _mm_cvtpd_ps(power(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
        _mm_storeu_ps(steps + k, _mm_mul_ps(_mm_movelh_ps(low, high), r));
    }
    return k;
}

// Eight to a pass in 256-bit vectors.
__attribute__((target("avx2"))) int stepsAvx2(const float* pitch, float reference, float rate, float* steps,
                                              int n) noexcept {
    const __m256 ref = _mm256_set1_ps(reference), r = _mm256_set1_ps(rate);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 x = clamped(_mm256_sub_ps(_mm256_loadu_ps(pitch + k), ref));
        const __m128 low = _mm256_cvtpd_ps(power(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
        const __m128 high = _mm256_cvtpd_ps(power(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
        _mm256_storeu_ps(steps + k, _mm256_mul_ps(_mm256_set_m128(high, low), r));
    }
    return k;
}

} // namespace
#endif

void pitchSteps(const float* pitch, float reference, float rate, float* steps, int n) noexcept {
    int k = 0;
#if QX_KERNELS_SSE2
    if (Kernels::avx2::available) k = stepsAvx2(pitch, reference, rate, steps, n);
    k += stepsSse2(pitch + k, reference, rate, steps + k, n - k);
#endif
    for (; k < n; ++k) steps[k] = pitchStep(pitch[k] - reference, rate);
}

} // namespace ZEZuvu::Synth
