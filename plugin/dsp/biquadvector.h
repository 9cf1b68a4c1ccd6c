#pragma once
// What the designs of one filter's frames and those of several voices'
// lanes share: the glide's tolerances, and design() of a low- or high-pass
// at 12 or 24 dB for four values at once, the same operations in the same
// order on each lane, so that every coefficient is the very number the
// scalar form gives (SSE has no fused operations). Internal to the biquad
// filter.
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/filterbase.h"

#include <cmath>
#include <numbers>

namespace ZEZuvu::Filters::Biquad::biquad_detail {

// Glides stop once within this of their target: relative for the cutoff, so
// that a glide towards 20 Hz does not stall tens of hertz short of it.
inline constexpr float CutoffTolerance = 0.001f;
inline constexpr float LevelTolerance = 0.001f;

// The highest angle the reference rate reaches (20 kHz at 44.1 kHz). Higher
// angles (a low host rate) would put the poles past Nyquist, so they stop here.
inline constexpr float MaxAngle = std::numbers::pi_v<float> * MaxCutoff / NormalisingHz;

// Whether a step's targets set the glide going: one of them moved away from
// the values of the last frame that glided (tol is the cutoff's tolerance at
// ft). The drive moves only the shelves' and the peak's coefficients.
[[gnu::always_inline]] inline bool moved(Modulator const& m, float ft, float rt, float dt, float tol) noexcept {
    return std::fabs(ft - m.lastCutoff) > tol || std::fabs(rt - m.lastResonance) > LevelTolerance ||
           (m.type >= LowShelf && std::fabs(dt - m.lastDrive) > LevelTolerance);
}

} // namespace ZEZuvu::Filters::Biquad::biquad_detail

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_BIQUAD_X86 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// The wider designs keep every product and sum apart, as the scalar design
// computes them. GCC fuses under a target with FMA unless told not to;
// clang is built with fusing off.
#if defined(__clang__)
#define QX_BIQUAD_UNFUSED
#else
#define QX_BIQUAD_UNFUSED __attribute__((optimize("fp-contract=off")))
#endif

#if defined(__SSE2__)

namespace ZEZuvu::Filters::Biquad::biquad_detail {

[[gnu::always_inline]] inline __m128 select4(__m128 mask, __m128 a, __m128 b) noexcept {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The coefficients at cutoffs F and resonances R, lane by lane: a low-pass
// where `low` is set, else a high-pass, with resonance scale q.
struct PassDesign4 {
    __m128 low, q;
    __m128d ratio;

    [[gnu::always_inline]] void operator()(__m128 F, __m128 R, __m128 (&c)[5]) const noexcept {
        auto splat = [](float v) { return _mm_set1_ps(v); };
        // float(Pi * f * ratio): the product with the ratio in double.
        const __m128 pf = _mm_mul_ps(splat(std::numbers::pi_v<float>), F);
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(pf), ratio);
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(pf, pf)), ratio);
        const __m128 w = _mm_min_ps(_mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)), splat(MaxAngle));
        const __m128 x = _mm_mul_ps(w, w);
        auto step = [&](__m128 acc, float k) { return _mm_add_ps(splat(k), _mm_mul_ps(x, acc)); };
        const __m128 S = _mm_mul_ps(
            w, step(step(step(step(step(splat(-0.0000000239f), 0.0000027526f), -0.000198409f), 0.008333332f),
                             -0.16666667f),
                        1.0f));
        const __m128 C =
            step(step(step(step(step(splat(-0.0000002605f), 0.0000247609f), -0.0013888397f), 0.04166664f), -0.5f),
                 1.0f);
        const __m128 root = _mm_sqrt_ps(_mm_mul_ps(q, R));
        // Halving and quartering by a product: the same real number as the
        // quotient, so the same rounding.
        const __m128 k =
            _mm_mul_ps(_mm_mul_ps(S, _mm_sub_ps(splat(1.4142135f), _mm_mul_ps(splat(1.0808802f), root))), splat(0.5f));
        const __m128 beta = _mm_div_ps(_mm_mul_ps(splat(0.5f), _mm_sub_ps(splat(1), k)), _mm_add_ps(splat(1), k));
        const __m128 half = _mm_add_ps(splat(0.5f), beta);
        const __m128 gamma = _mm_mul_ps(half, C);
        const __m128 t = _mm_mul_ps(select4(low, _mm_sub_ps(half, gamma), _mm_add_ps(half, gamma)), splat(0.25f));
        c[0] = _mm_mul_ps(splat(2), t);
        c[1] = _mm_mul_ps(select4(low, splat(4), splat(-4)), t);
        c[2] = c[0];
        c[3] = _mm_mul_ps(splat(-2), gamma);
        c[4] = _mm_mul_ps(splat(2), beta);
        // Cutoffs at the top or at 0 or below give unity or silence.
        const __m128 top = _mm_cmpeq_ps(F, splat(1)), bottom = _mm_cmple_ps(F, _mm_setzero_ps());
        const __m128 edge = _mm_or_ps(top, bottom);
        if (_mm_movemask_ps(edge)) {
            const __m128 unity = select4(low, top, _mm_andnot_ps(top, bottom));
            c[0] = select4(edge, _mm_and_ps(unity, splat(1)), c[0]);
            for (int i = 1; i < 5; ++i) c[i] = _mm_andnot_ps(edge, c[i]);
        }
    }
};

#if defined(QX_BIQUAD_X86)
// PassDesign4 eight lanes at a time, lane for lane the same operations.
struct PassDesign8 {
    __m256 low, q;
    __m256d ratio;

    __attribute__((target("avx2"), always_inline)) static __m256 splat(float v) noexcept { return _mm256_set1_ps(v); }
    __attribute__((target("avx2"), always_inline)) static __m256 select(__m256 mask, __m256 a, __m256 b) noexcept {
        return _mm256_blendv_ps(b, a, mask);
    }

    __attribute__((target("avx2"), always_inline)) QX_BIQUAD_UNFUSED inline void operator()(
        __m256 F, __m256 R, __m256 (&c)[5]) const noexcept {
        const __m256 pf = _mm256_mul_ps(splat(std::numbers::pi_v<float>), F);
        const __m256d lo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(pf)), ratio);
        const __m256d hi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(pf, 1)), ratio);
        const __m256 w = _mm256_min_ps(
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1),
            splat(MaxAngle));
        const __m256 x = _mm256_mul_ps(w, w);
        auto step = [&](__m256 acc, float k) __attribute__((target("avx2"), always_inline)) {
            return _mm256_add_ps(splat(k), _mm256_mul_ps(x, acc));
        };
        const __m256 S = _mm256_mul_ps(
            w, step(step(step(step(step(splat(-0.0000000239f), 0.0000027526f), -0.000198409f), 0.008333332f),
                             -0.16666667f),
                        1.0f));
        const __m256 C =
            step(step(step(step(step(splat(-0.0000002605f), 0.0000247609f), -0.0013888397f), 0.04166664f), -0.5f),
                 1.0f);
        const __m256 root = _mm256_sqrt_ps(_mm256_mul_ps(q, R));
        const __m256 k = _mm256_mul_ps(
            _mm256_mul_ps(S, _mm256_sub_ps(splat(1.4142135f), _mm256_mul_ps(splat(1.0808802f), root))), splat(0.5f));
        const __m256 one = splat(1);
        const __m256 beta = _mm256_div_ps(_mm256_mul_ps(splat(0.5f), _mm256_sub_ps(one, k)), _mm256_add_ps(one, k));
        const __m256 half = _mm256_add_ps(splat(0.5f), beta);
        const __m256 gamma = _mm256_mul_ps(half, C);
        const __m256 t =
            _mm256_mul_ps(select(low, _mm256_sub_ps(half, gamma), _mm256_add_ps(half, gamma)), splat(0.25f));
        c[0] = _mm256_mul_ps(splat(2), t);
        c[1] = _mm256_mul_ps(select(low, splat(4), splat(-4)), t);
        c[2] = c[0];
        c[3] = _mm256_mul_ps(splat(-2), gamma);
        c[4] = _mm256_mul_ps(splat(2), beta);
        const __m256 top = _mm256_cmp_ps(F, one, _CMP_EQ_OQ), bottom = _mm256_cmp_ps(F, _mm256_setzero_ps(), _CMP_LE_OS);
        const __m256 edge = _mm256_or_ps(top, bottom);
        if (_mm256_movemask_ps(edge)) {
            const __m256 unity = select(low, top, _mm256_andnot_ps(top, bottom));
            c[0] = select(edge, _mm256_and_ps(unity, one), c[0]);
            for (int i = 1; i < 5; ++i) c[i] = _mm256_andnot_ps(edge, c[i]);
        }
    }
};

// Whether the processor runs the eight-lane forms; set before any render.
extern const bool useAvx2;
#endif

// Whether design() of the type and slope is PassDesign4's.
[[gnu::always_inline]] inline bool passDesigned(std::uint8_t type, std::uint8_t poles) noexcept {
    return (type == LowPass || type == HighPass) && (poles == Poles12dB || poles == Poles24dB);
}

} // namespace ZEZuvu::Filters::Biquad::biquad_detail

#endif
