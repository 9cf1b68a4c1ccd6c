#include "plugin/synth/pitchstep.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZEZuvu::Synth {

#if defined(__SSE2__)
namespace {

// pitchStep's power of two of two offsets at once, operation for operation.
inline __m128d power(__m128d d) noexcept {
    using namespace pitchstep_detail;
    const __m128d shifter = _mm_set1_pd(Shifter);
    const __m128d shifted = _mm_add_pd(d, shifter);
    const __m128d f = _mm_sub_pd(d, _mm_sub_pd(shifted, shifter));
    __m128d p = _mm_set1_pd(Series[Terms - 1]);
    for (int k = Terms - 2; k >= 0; --k) p = _mm_add_pd(_mm_mul_pd(p, f), _mm_set1_pd(Series[k]));
    const __m128i n = _mm_slli_epi64(_mm_castpd_si128(shifted), 52);
    return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(p), n));
}

} // namespace
#endif

void pitchSteps(const float* pitch, float reference, float rate, float* steps, int n) noexcept {
    int k = 0;
#if defined(__SSE2__)
    // The clamp keeps an offset that is not a number as it is, as the
    // comparisons of pitchStep do: the minimum and maximum give their second
    // operand then.
    const __m128 lowest = _mm_set1_ps(pitchstep_detail::Lowest), highest = _mm_set1_ps(pitchstep_detail::Highest);
    const __m128 ref = _mm_set1_ps(reference), r = _mm_set1_ps(rate);
    for (; k + 4 <= n; k += 4) {
        __m128 x = _mm_sub_ps(_mm_loadu_ps(pitch + k), ref);
        x = _mm_min_ps(highest, _mm_max_ps(lowest, x));
        const __m128 low = _mm_cvtpd_ps(power(_mm_cvtps_pd(x)));
        const __m128 high = _mm_cvtpd_ps(power(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
        _mm_storeu_ps(steps + k, _mm_mul_ps(_mm_movelh_ps(low, high), r));
    }
#endif
    for (; k < n; ++k) steps[k] = pitchStep(pitch[k] - reference, rate);
}

} // namespace ZEZuvu::Synth
