#include "plugin/dsp/biquad.h"

#include "plugin/dsp/dspenum.h"
#include "plugin/dsp/filterstages.h"
#include "plugin/dspcontext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_BIQUAD_X86 1
#endif

// The wider designs keep every product and sum apart, as the scalar design
// computes them. GCC fuses under a target with FMA unless told not to;
// clang is built with fusing off.
#if defined(__clang__)
#define QX_BIQUAD_UNFUSED
#else
#define QX_BIQUAD_UNFUSED __attribute__((optimize("fp-contract=off")))
#endif

namespace ZEZuvu::Filters::Biquad {

QX_DSP_ENUM_TABLE(type_table, "Off", "LowPass", "HighPass", "BandPass", "Notch", "LowShelf", "HighShelf", "Peak",
                  "AllPass")
QX_DSP_ENUM_TABLE(poles_table, "24dB", "12dB", "6dB")

namespace biquad_detail {

constexpr float Pi = std::numbers::pi_v<float>;
// The highest angle the reference rate reaches (20 kHz at 44.1 kHz). Higher
// angles (a low host rate) would put the poles past Nyquist, so they stop here.
constexpr float MaxAngle = Pi * MaxCutoff / NormalisingHz;
constexpr float CutoffTolerance = GlideCutoffTolerance;
constexpr float LevelTolerance = GlideLevelTolerance;

float poly_sin(float w) {
    float x = w * w;
    return w * (1 + x * (-0.16666667f + x * (0.008333332f + x * (-0.000198409f + x * (0.0000027526f + x * (-0.0000000239f))))));
}

float poly_cos(float w) {
    float x = w * w;
    return 1 + x * (-0.5f + x * (0.04166664f + x * (-0.0013888397f + x * (0.0000247609f + x * (-0.0000002605f)))));
}

// e^y to the y^8 term.
float poly_exp(float y) {
    return ((((((((y + 8) * y + 56) * y + 336) * y + 1680) * y + 6720) * y + 20160) * y + 40320) * y + 40320) / 40320;
}

Coefficients shelf(bool low, float A, float S, float C, float r) {
    float m = r < 0.0001f ? 9999.f : 1.f / std::min(r, 1.f) - 1.f;
    float D = 2 * std::sqrt(A) * (S / 2) * std::sqrt(m * (A + 1 / A) + 2);
    Coefficients c;
    if (low) {
        float a0 = (A + 1) + (A - 1) * C + D;
        c.b0 = A * ((A + 1) - (A - 1) * C + D) / a0;
        c.b1 = 2 * A * ((A - 1) - (A + 1) * C) / a0;
        c.b2 = A * ((A + 1) - (A - 1) * C - D) / a0;
        c.a1 = -2 * ((A - 1) + (A + 1) * C) / a0;
        c.a2 = ((A + 1) + (A - 1) * C - D) / a0;
    } else {
        float a0 = (A + 1) - (A - 1) * C + D;
        c.b0 = A * ((A + 1) + (A - 1) * C + D) / a0;
        c.b1 = -2 * A * ((A - 1) + (A + 1) * C) / a0;
        c.b2 = A * ((A + 1) + (A - 1) * C - D) / a0;
        c.a1 = 2 * ((A - 1) - (A + 1) * C) / a0;
        c.a2 = ((A + 1) - (A - 1) * C - D) / a0;
    }
    return c;
}

constexpr Coefficients Unity{1, 0, 0, 0, 0};
constexpr Coefficients Silence{0, 0, 0, 0, 0};
constexpr Coefficients gain(float g) { return {g, 0, 0, 0, 0}; }

} // namespace biquad_detail

namespace biquad_detail {

// What `coefficients` gives, inlined where the coefficients glide per frame.
[[gnu::always_inline]] inline Coefficients design(std::uint8_t type, std::uint8_t poles, float f, float r, float g,
                                                  double ratio) noexcept {
    const float q = res_muls[poles < res_muls.size() ? poles : 0];
    const float w = std::min(float(Pi * f * ratio), MaxAngle);
    const float S = poly_sin(w);
    const float C = poly_cos(w);

    switch (type) {
    case LowPass:
    case HighPass: {
        const bool low = type == LowPass;
        if (poles == Poles6dB) {
            // One pole at e^-w; the high-pass has its zero at DC.
            const float e = poly_exp(-w);
            if (low) return {1 - e, 0, 0, -e, 0};
            const float h = (1 + e) / 2;
            return {h, -h, 0, -e, 0};
        }
        if (f == 1) return low ? Unity : Silence;
        if (f <= 0) return low ? Silence : Unity;
        const float k = S * (1.4142135f - 1.0808802f * std::sqrt(q * r)) / 2;
        const float beta = 0.5f * (1 - k) / (1 + k);
        const float gamma = (0.5f + beta) * C;
        if (low) {
            const float t = (0.5f + beta - gamma) / 4;
            return {2 * t, 4 * t, 2 * t, -2 * gamma, 2 * beta};
        }
        const float t = (0.5f + beta + gamma) / 4;
        return {2 * t, -4 * t, 2 * t, -2 * gamma, 2 * beta};
    }
    case BandPass:
    case Notch: {
        const bool band = type == BandPass;
        if (f == 1) return band ? Silence : Unity;
        if (r == 0) return band ? Unity : Silence;
        const float alpha = S / (2 * r * q);
        const float n = 1 / (1 + alpha);
        if (band) return {alpha * n, 0, -alpha * n, -2 * C * n, (1 - alpha) * n};
        return {n, -2 * C * n, n, -2 * C * n, (1 - alpha) * n};
    }
    case LowShelf:
    case HighShelf: {
        const bool low = type == LowShelf;
        const float A = std::pow(10.f, 0.3f * g);
        if (f == 1) return low ? gain(A * A) : Unity;
        if (f <= 0) return low ? Unity : gain(A * A);
        return shelf(low, A, S, C, r);
    }
    case Peak: {
        const float A = std::pow(10.f, g);
        if (f <= 0 || f >= 1) return Unity;
        if (r <= 0) return gain(A * A);
        const float alpha = S / (2 * r * q);
        const float n = 1 / (1 + alpha / A);
        return {(1 + alpha * A) * n, -2 * C * n, (1 - alpha * A) * n, -2 * C * n, (1 - alpha / A) * n};
    }
    case AllPass: {
        if (f <= 0 || f >= 1) return Unity;
        if (r <= 0) return gain(-1);
        const float alpha = S / (2 * r);
        const float n = 1 / (1 + alpha);
        return {(1 - alpha) * n, -2 * C * n, 1, -2 * C * n, (1 - alpha) * n};
    }
    default:
        return Unity;
    }
}

} // namespace biquad_detail

Coefficients coefficients(std::uint8_t type, std::uint8_t poles, float f, float r, float g, double ratio) noexcept {
    return biquad_detail::design(type, poles, f, r, g, ratio);
}

namespace biquad_detail {

#if defined(__SSE2__)
// design() of a low- or high-pass at 12 or 24 dB for four frames at once:
// the same operations in the same order on each lane, so every coefficient
// is the very number the scalar form gives (SSE has no fused operations).
struct PassDesign4 {
    __m128 q, maxAngle, pi;
    __m128d ratio;
    bool low;
    // Whether the rows of b1 and b2 are written.
    bool rows;

    static __m128 splat(float v) noexcept { return _mm_set1_ps(v); }
    static __m128 select(__m128 mask, __m128 a, __m128 b) noexcept {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }

    PassDesign4(bool low, std::uint8_t poles, double ratio, bool rows) noexcept
        : q(splat(res_muls[poles < res_muls.size() ? poles : 0])), maxAngle(splat(MaxAngle)), pi(splat(Pi)),
          ratio(_mm_set1_pd(ratio)), low(low), rows(rows) {}

    void operator()(float const* f, float const* r, Plan& p, std::size_t j) const noexcept {
        const __m128 F = _mm_loadu_ps(f + j), R = _mm_loadu_ps(r + j);
        // float(Pi * f * ratio): the product with the ratio in double.
        const __m128 pf = _mm_mul_ps(pi, F);
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(pf), ratio);
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(pf, pf)), ratio);
        const __m128 w = _mm_min_ps(_mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)), maxAngle);
        const __m128 x = _mm_mul_ps(w, w);
        auto step = [&](__m128 acc, float c) { return _mm_add_ps(splat(c), _mm_mul_ps(x, acc)); };
        const __m128 S = _mm_mul_ps(
            w, step(step(step(step(step(splat(-0.0000000239f), 0.0000027526f), -0.000198409f), 0.008333332f),
                             -0.16666667f),
                        1.0f));
        const __m128 C =
            step(step(step(step(step(splat(-0.0000002605f), 0.0000247609f), -0.0013888397f), 0.04166664f), -0.5f),
                 1.0f);
        const __m128 root = _mm_sqrt_ps(_mm_mul_ps(q, R));
        const __m128 k =
            _mm_div_ps(_mm_mul_ps(S, _mm_sub_ps(splat(1.4142135f), _mm_mul_ps(splat(1.0808802f), root))), splat(2));
        const __m128 beta =
            _mm_div_ps(_mm_mul_ps(splat(0.5f), _mm_sub_ps(splat(1), k)), _mm_add_ps(splat(1), k));
        const __m128 half = _mm_add_ps(splat(0.5f), beta);
        const __m128 gamma = _mm_mul_ps(half, C);
        const __m128 t = _mm_div_ps(low ? _mm_sub_ps(half, gamma) : _mm_add_ps(half, gamma), splat(4));
        __m128 b0 = _mm_mul_ps(splat(2), t), b1 = _mm_mul_ps(splat(low ? 4.f : -4.f), t), b2 = b0;
        __m128 a1 = _mm_mul_ps(splat(-2), gamma), a2 = _mm_mul_ps(splat(2), beta);
        // Cutoffs at the top or at 0 or below give unity or silence.
        const __m128 top = _mm_cmpeq_ps(F, splat(1)), bottom = _mm_cmple_ps(F, _mm_setzero_ps());
        const __m128 edge = _mm_or_ps(top, bottom);
        if (_mm_movemask_ps(edge)) {
            const __m128 unity = low ? top : _mm_andnot_ps(top, bottom);
            b0 = select(edge, _mm_and_ps(unity, splat(1)), b0);
            b1 = _mm_andnot_ps(edge, b1);
            b2 = _mm_andnot_ps(edge, b2);
            a1 = _mm_andnot_ps(edge, a1);
            a2 = _mm_andnot_ps(edge, a2);
        }
        _mm_storeu_ps(p.b0 + j, b0);
        if (rows) {
            _mm_storeu_ps(p.b1 + j, b1);
            _mm_storeu_ps(p.b2 + j, b2);
        }
        _mm_storeu_ps(p.a1 + j, a1);
        _mm_storeu_ps(p.a2 + j, a2);
    }
};
#endif

#if defined(QX_BIQUAD_X86)
// PassDesign4 eight frames at a time, lane for lane the same operations, G
// groups of eight side by side: each group's design is one long chain of
// operations that wait on each other, and the chains of the groups, woven
// together, wait on their latency at once.
struct PassDesign8 {
    bool low;
    float q;
    double ratio;
    // Whether the rows of b1 and b2 are written.
    bool rows;

    // The factor of the sine at resonances R.
    __attribute__((target("avx2"), always_inline)) QX_BIQUAD_UNFUSED inline __m256 resonant(__m256 R) const noexcept {
        const __m256 root = _mm256_sqrt_ps(_mm256_mul_ps(_mm256_set1_ps(q), R));
        return _mm256_sub_ps(_mm256_set1_ps(1.4142135f), _mm256_mul_ps(_mm256_set1_ps(1.0808802f), root));
    }

    // Frames j .. j + 8 G - 1. With Unit the ratio is 1: the product in
    // double then gives back the float product itself.
    template <bool Unit, int G>
    __attribute__((target("avx2"), always_inline)) QX_BIQUAD_UNFUSED inline void operator()(
        float const* f, float const* r, Plan& p, std::size_t j) const noexcept {
        // The cutoffs are read again for the edges at the end: held apart
        // from the chains, they would take registers the chains want.
        __m256 w[G];
        for (int g = 0; g < G; ++g) {
            const __m256 pf = _mm256_mul_ps(_mm256_set1_ps(Pi), _mm256_loadu_ps(f + j + std::size_t(8 * g)));
            if constexpr (Unit) {
                w[g] = _mm256_min_ps(pf, _mm256_set1_ps(MaxAngle));
            } else {
                const __m256d rd = _mm256_set1_pd(ratio);
                const __m256d lo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(pf)), rd);
                const __m256d hi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(pf, 1)), rd);
                w[g] = _mm256_min_ps(
                    _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1),
                    _mm256_set1_ps(MaxAngle));
            }
        }
        // The sine's and the cosine's polynomials, term by term.
        static constexpr float Sine[] = {0.0000027526f, -0.000198409f, 0.008333332f, -0.16666667f, 1.0f};
        static constexpr float Cosine[] = {0.0000247609f, -0.0013888397f, 0.04166664f, -0.5f, 1.0f};
        __m256 x[G], s[G], C[G];
        for (int g = 0; g < G; ++g) {
            x[g] = _mm256_mul_ps(w[g], w[g]);
            s[g] = _mm256_set1_ps(-0.0000000239f);
            C[g] = _mm256_set1_ps(-0.0000002605f);
        }
        for (int t = 0; t < 5; ++t) {
            for (int g = 0; g < G; ++g) s[g] = _mm256_add_ps(_mm256_set1_ps(Sine[t]), _mm256_mul_ps(x[g], s[g]));
            for (int g = 0; g < G; ++g) C[g] = _mm256_add_ps(_mm256_set1_ps(Cosine[t]), _mm256_mul_ps(x[g], C[g]));
        }
        const __m256 one = _mm256_set1_ps(1);
        __m256 beta[G];
        for (int g = 0; g < G; ++g) {
            const __m256 S = _mm256_mul_ps(w[g], s[g]);
            const __m256 factor = resonant(_mm256_loadu_ps(r + j + std::size_t(8 * g)));
            const __m256 k = _mm256_div_ps(_mm256_mul_ps(S, factor), _mm256_set1_ps(2));
            beta[g] = _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), _mm256_sub_ps(one, k)), _mm256_add_ps(one, k));
        }
        for (int g = 0; g < G; ++g) {
            const std::size_t at = j + std::size_t(8 * g);
            const __m256 half = _mm256_add_ps(_mm256_set1_ps(0.5f), beta[g]);
            const __m256 gamma = _mm256_mul_ps(half, C[g]);
            const __m256 t =
                _mm256_div_ps(low ? _mm256_sub_ps(half, gamma) : _mm256_add_ps(half, gamma), _mm256_set1_ps(4));
            __m256 b0 = _mm256_mul_ps(_mm256_set1_ps(2), t), b1 = _mm256_mul_ps(_mm256_set1_ps(low ? 4.f : -4.f), t);
            __m256 b2 = b0;
            __m256 a1 = _mm256_mul_ps(_mm256_set1_ps(-2), gamma), a2 = _mm256_mul_ps(_mm256_set1_ps(2), beta[g]);
            const __m256 F = _mm256_loadu_ps(f + at);
            const __m256 top = _mm256_cmp_ps(F, one, _CMP_EQ_OQ);
            const __m256 bottom = _mm256_cmp_ps(F, _mm256_setzero_ps(), _CMP_LE_OS);
            const __m256 edge = _mm256_or_ps(top, bottom);
            if (_mm256_movemask_ps(edge)) {
                const __m256 unity = low ? top : _mm256_andnot_ps(top, bottom);
                b0 = _mm256_blendv_ps(b0, _mm256_and_ps(unity, one), edge);
                b1 = _mm256_andnot_ps(edge, b1);
                b2 = _mm256_andnot_ps(edge, b2);
                a1 = _mm256_andnot_ps(edge, a1);
                a2 = _mm256_andnot_ps(edge, a2);
            }
            _mm256_storeu_ps(p.b0 + at, b0);
            if (rows) {
                _mm256_storeu_ps(p.b1 + at, b1);
                _mm256_storeu_ps(p.b2 + at, b2);
            }
            _mm256_storeu_ps(p.a1 + at, a1);
            _mm256_storeu_ps(p.a2 + at, a2);
        }
    }
};

// The groups of eight of frames 0 .. n - 1, four or two side by side where
// they can; returns the frames done.
template <bool Unit>
__attribute__((target("avx2"), always_inline)) QX_BIQUAD_UNFUSED inline std::size_t passGroups(
    PassDesign8 const& eight, float const* f, float const* r, std::size_t n, Plan& p) noexcept {
    std::size_t j = 0;
    if (j + 32 <= n) eight.operator()<Unit, 4>(f, r, p, j), j += 32;
    for (; j + 16 <= n; j += 16) eight.operator()<Unit, 2>(f, r, p, j);
    if (j + 8 <= n) eight.operator()<Unit, 1>(f, r, p, j), j += 8;
    return j;
}

__attribute__((target("avx2"))) QX_BIQUAD_UNFUSED std::size_t passDesigns8(bool low, std::uint8_t poles, float const* f,
                                                                          float const* r, double ratio, std::size_t n,
                                                                          Plan& p, bool rows) noexcept {
    const PassDesign8 eight{low, res_muls[poles < res_muls.size() ? poles : 0], ratio, rows};
    return ratio == 1.0 ? passGroups<true>(eight, f, r, n, p) : passGroups<false>(eight, f, r, n, p);
}

bool hasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Chosen during static initialisation, so that the render thread reads a
// plain flag and never waits on a first-use guard.
const bool useAvx2 = hasAvx2();
#endif

} // namespace biquad_detail

namespace biquad_detail {

// The frames in whole groups of four take the vector forms, the rest design();
// without `rows` a pass design leaves the rows of b1 and b2 alone. Returns
// whether it left them.
bool designRows(std::uint8_t type, std::uint8_t poles, float const* f, float const* r, float g, double ratio,
                std::size_t n, Plan& p, bool rows) noexcept {
    std::size_t j = 0;
    const bool pass = passShaped(type, poles);
    rows = rows || !pass;
    if (pass) {
#if defined(QX_BIQUAD_X86)
        if (useAvx2) j = passDesigns8(type == LowPass, poles, f, r, ratio, n, p, rows);
#endif
#if defined(__SSE2__)
        const PassDesign4 four(type == LowPass, poles, ratio, rows);
        for (; j + 4 <= n; j += 4) four(f, r, p, j);
#endif
    }
    for (; j < n; ++j) {
        const Coefficients c = design(type, poles, f[j], r[j], g, ratio);
        p.b0[j] = c.b0, p.a1[j] = c.a1, p.a2[j] = c.a2;
        if (rows) p.b1[j] = c.b1, p.b2[j] = c.b2;
    }
    return !rows;
}

} // namespace biquad_detail

void designs(std::uint8_t type, std::uint8_t poles, float const* f, float const* r, float g, double ratio,
             std::size_t n, Plan& p) noexcept {
    biquad_detail::designRows(type, poles, f, r, g, ratio, n, p, true);
}

// The cutoff and resonance glide of one stretch of up to n frames, one frame
// at a time: sc = 0.99 sc + 0.01 ft (and the same for the resonance) until
// both are within tolerance, where they land on the targets. Each frame's
// values go to cutoffs and resonances for the designs. It depends on nothing
// the filter computes, so the filter's loop carries the glide of the next
// stretch while its own recursion waits on itself. Its fields are only ever
// read and written one by one, so that it lives in registers.
struct Glide {
    float sc = 0, sr = 0;
    float ft = 0, rt = 0, tol = 0;
    // How far the resonance stands from its target, while it holds.
    float dr = 0;
    float* cutoffs;
    float* resonances;
    std::size_t j = 0, n = 0;
    bool active = false;
    // A resonance that one step of its glide gives back to the bit gives
    // itself back at every frame: the glide then steps the cutoff alone.
    // Most glides move the cutoff under a resonance that came to rest.
    bool settled = false;

    Glide(float* cutoffs, float* resonances) noexcept : cutoffs(cutoffs), resonances(resonances) {}

    // The stretch of a step with targets ft, rt, dt, from where the
    // modulator's glide stands. It glides only when a target moved away from
    // the values of the last frame that glided.
    [[gnu::always_inline]] void start(Modulator const& m, float ft_, float rt_, float dt, std::size_t n_) noexcept {
        sc = m.smoothedCutoff, sr = m.smoothedResonance;
        ft = ft_, rt = rt_, tol = biquad_detail::CutoffTolerance * ft_;
        j = 0, n = n_;
        active = n_ > 0 && m.glides(ft_, rt_, dt);
        if (active) {
            settled = std::bit_cast<std::uint32_t>(0.99f * sr + 0.01f * rt) == std::bit_cast<std::uint32_t>(sr);
            dr = std::fabs(rt - sr);
        }
    }

    // One frame; only while active. The next frame compares the targets
    // with this one's values; this frame's drive is the target itself, so
    // only cutoff and resonance can keep the glide going.
    template <bool Settled>
    [[gnu::always_inline]] void step() noexcept {
        using biquad_detail::LevelTolerance;
        sc = 0.99f * sc + 0.01f * ft;
        if constexpr (!Settled) {
            sr = 0.99f * sr + 0.01f * rt;
            dr = std::fabs(rt - sr);
        }
        const float dc = std::fabs(ft - sc);
        if (dc > tol || dr > LevelTolerance) [[likely]] {
            active = j + 1 < n;
        } else {
            // Within tolerance: on the targets, where the next comparison stops.
            if (dc <= tol && dr <= LevelTolerance) sc = ft, sr = rt;
            active = false;
        }
        cutoffs[j] = sc;
        resonances[j] = sr;
        ++j;
    }
    [[gnu::always_inline]] void frame() noexcept {
        if (settled) step<true>();
        else step<false>();
    }
    // The frames left, one after another.
    [[gnu::always_inline]] void run() noexcept {
        if (!active) return;
        if (settled) return runSettled();
        while (active) step<false>();
    }

    // The frames left under a settled resonance: the cutoff's recursion
    // through all of them first, then the first frame that lands, found
    // four frames at a time; the frames after it are worked out for nothing
    // and dropped. Each frame keeps the value, and the glide stops where,
    // step<true> would give.
    void runSettled() noexcept {
        using biquad_detail::LevelTolerance;
        const float pull = 0.01f * ft;
        float c = sc;
#pragma GCC unroll 4
        for (std::size_t i = j; i < n; ++i) {
            c = 0.99f * c + pull;
            cutoffs[i] = c;
        }
        // Within tolerance a frame stays within: each step takes 1% of the
        // distance off, while its roundings add a few ulps of the target,
        // far less than 1% of the tolerance. So a last frame outside it
        // means that no frame landed, and the search is only for the others.
        std::size_t stop = n;
        if (!(dr > LevelTolerance) && !(std::fabs(ft - c) > tol)) stop = landing();
        std::fill(resonances + j, resonances + stop, sr);
        // Only a last frame that landed can be within tolerance of both.
        const std::size_t last = stop - 1;
        if (std::fabs(ft - cutoffs[last]) <= tol && dr <= LevelTolerance) {
            cutoffs[last] = ft;
            resonances[last] = sr = rt;
        }
        sc = cutoffs[last];
        j = stop;
        active = false;
    }

    // One past the first of frames j .. n - 1 whose cutoff is within
    // tolerance of its target, or n.
    std::size_t landing() const noexcept {
        std::size_t i = j;
#if defined(__SSE2__)
        const __m128 target = _mm_set1_ps(ft), within = _mm_set1_ps(tol), sign = _mm_set1_ps(-0.0f);
        for (; i + 4 <= n; i += 4) {
            const __m128 dc = _mm_andnot_ps(sign, _mm_sub_ps(target, _mm_loadu_ps(cutoffs + i)));
            const int away = _mm_movemask_ps(_mm_cmpgt_ps(dc, within));
            if (away != 0xf) return i + std::size_t(std::countr_one(unsigned(away))) + 1;
        }
#endif
        for (; i < n; ++i)
            if (!(std::fabs(ft - cutoffs[i]) > tol)) return i + 1;
        return n;
    }

    // Hands the glide back to the modulator; returns the frames that glided.
    [[gnu::always_inline]] std::size_t finish(Modulator& m, float dt) const noexcept {
        m.smoothedCutoff = sc, m.smoothedResonance = sr;
        if (j > 0) m.lastCutoff = sc, m.lastResonance = sr, m.lastDrive = dt;
        return j;
    }
};

void Modulator::load(DSPContext const& ctx, Params const& params) noexcept {
    ModulatorBase::load(ctx, params);
    drive = params.drive.value();
    const auto newPoles = std::uint8_t(params.poles.value()), newType = std::uint8_t(params.type.value());
    // Coefficients are worked out only while a glide moves: a type or slope
    // chosen at rest would keep the old design until the cutoff moved, so
    // the next frame designs anew from where the glides stand.
    if (newPoles != poles || newType != type)
        lastCutoff = lastResonance = lastDrive = std::numeric_limits<float>::max();
    poles = newPoles;
    type = newType;
    driveOffset = 0;
}

void Modulator::trigger() noexcept {
    state = {};
    lastCutoff = lastResonance = lastDrive = std::numeric_limits<float>::max();
    first = true;
}

void Modulator::update_coeffs(DSPContext const& ctx, float f, float r, float g) noexcept {
    if (type == Off || type > AllPass) return;
    Coefficients c = biquad_detail::design(type, poles, f, r, g, ctx.ratioToRate);
    b0 = c.b0;
    b1 = c.b1;
    b2 = c.b2;
    a1 = c.a1;
    a2 = c.a2;
}

void Modulator::process(DSPContext const& ctx, float* const* io, std::size_t offset, std::size_t frames,
                        std::size_t step, std::uint8_t channels, float const* cutoffMod, float const* resonanceMod,
                        float const* driveMod, InputRamp* ramp, OutputRamp* post) noexcept {
    process0(ctx, io, io, offset, frames, step, channels, {cutoffMod, resonanceMod, driveMod, 1}, ramp, post);
}

void Modulator::process(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                        std::size_t frames, std::size_t step, std::uint8_t channels, float const* cutoffMod,
                        float const* resonanceMod) noexcept {
    process0(ctx, in, out, offset, frames, step, channels, {cutoffMod, resonanceMod, &zero, 0}, nullptr, nullptr);
}

namespace biquad_detail {

// Frames begin..end of C channels through S stages, the input scaled by the
// ramp's gain first when Ramped, then shaped by the drive when Shaped, with
// the coefficients k throughout, or with those of each frame from a plan
// that starts at begin; the glide of the next stretch goes on beside them,
// as far as the frames take it. Every frame goes through both stages before
// the next, and both channels side by side: the recursions of stages,
// channels, ramp and glide do not wait on each other, while each value is
// worked out exactly as a pass of the ramp and then a stage-by-stage pass
// would; when Post, each output frame is then scaled by the product of
// the two gains of the output ramp (`post`), stepped as OutputRamp steps
// them, and the state keeps it unscaled.
struct PostGains {
    float gain, other, keep, add, otherAdd;
};
template <int C, int S, bool Shaped, bool Ramped, bool Post>
[[gnu::always_inline]] inline void runStages(float const* const* in, float* const* out, std::size_t begin,
                                             std::size_t end, std::array<Modulator::Buffer, 2>& state,
                                             Coefficients const& k, float d, Plan const* plan, float& gain,
                                             float keep, float add, PostGains& post, Glide& next) noexcept {
    const float da = d, db = 1 - d;
    float b0 = k.b0, b1 = k.b1, b2 = k.b2, a1 = k.a1, a2 = k.a2;
    float x1[C][S], x2[C][S], y1[C][S], y2[C][S];
    float const* src[C];
    float* dst[C];
    for (int ch = 0; ch < C; ++ch) {
        src[ch] = in[ch];
        dst[ch] = out[ch];
        auto const& s = state[std::size_t(ch)].s;
        for (int st = 0; st < S; ++st) {
            x1[ch][st] = s[std::size_t(4 * st)];
            x2[ch][st] = s[std::size_t(4 * st + 1)];
            y1[ch][st] = s[std::size_t(4 * st + 2)];
            y2[ch][st] = s[std::size_t(4 * st + 3)];
        }
    }
    float pg = post.gain, po = post.other;
    [[maybe_unused]] const float pkeep = post.keep, padd = post.add, poadd = post.otherAdd;
    auto frame = [&](std::size_t i, auto gliding) __attribute__((always_inline)) {
        if constexpr (Ramped) gain = gain * keep + add;
        [[maybe_unused]] float scale = 1;
        if constexpr (Post) {
            pg = pg * pkeep + padd;
            po = po * pkeep + poadd;
            scale = pg * po;
        }
        for (int ch = 0; ch < C; ++ch) {
            float x = src[ch][i];
            if constexpr (Ramped) x = x * gain;
            if constexpr (Shaped) x = Stages::shaped(x, da, db);
            for (int st = 0; st < S; ++st)
                x = Stages::biquad(x, x1[ch][st], x2[ch][st], y1[ch][st], y2[ch][st], b0, b1, b2, a1, a2);
            if constexpr (Post) dst[ch][i] = x * scale;
            else dst[ch][i] = x;
        }
        if constexpr (decltype(gliding)::value)
            if (next.active) next.frame();
    };
    // A glide that is not running when the frames begin does not start
    // among them: without one the loop asks nothing of it on every frame.
    auto frames = [&](auto gliding) __attribute__((always_inline)) {
        if (plan) {
            for (std::size_t i = begin, j = 0; i < end; ++i, ++j) {
                b0 = plan->b0[j], b1 = plan->b1[j], b2 = plan->b2[j], a1 = plan->a1[j], a2 = plan->a2[j];
                frame(i, gliding);
            }
        } else {
            for (std::size_t i = begin; i < end; ++i) frame(i, gliding);
        }
    };
    if (next.active) frames(std::true_type{});
    else frames(std::false_type{});
    post.gain = pg;
    post.other = po;
    for (int ch = 0; ch < C; ++ch) {
        auto& s = state[std::size_t(ch)].s;
        for (int st = 0; st < S; ++st) {
            s[std::size_t(4 * st)] = x1[ch][st];
            s[std::size_t(4 * st + 1)] = x2[ch][st];
            s[std::size_t(4 * st + 2)] = y1[ch][st];
            s[std::size_t(4 * st + 3)] = y2[ch][st];
        }
    }
}

// The ramp alone over frames begin..end: what runStages scales the input by.
void rampOnly(float const* const* in, float* const* out, std::size_t begin, std::size_t end, std::uint8_t channels,
              InputRamp& ramp, float add) noexcept {
    float gain = ramp.gain;
    const float keep = ramp.keep;
    for (std::size_t i = begin; i < end; ++i) {
        gain = gain * keep + add;
        for (std::uint8_t ch = 0; ch < channels; ++ch) out[ch][i] = in[ch][i] * gain;
    }
    ramp.gain = gain;
}

} // namespace biquad_detail

void Modulator::begin(float ft, float rt) noexcept {
    if (!first) return;
    smoothedCutoff = ft;
    smoothedResonance = rt;
    first = false;
}

std::size_t Modulator::plan(DSPContext const& ctx, float ft, float rt, float dt, std::size_t n, Plan& p,
                            bool full) noexcept {
    n = std::min(n, Plan::Frames);
    // The glide itself is a short recursion; the designs of its frames,
    // which depend on nothing but their own cutoff and resonance, are
    // worked out after it, several frames at a time.
    float cutoffs[Plan::Frames], resonances[Plan::Frames];
    Glide glide(cutoffs, resonances);
    glide.start(*this, ft, rt, dt, n);
    glide.run();
    const std::size_t glided = glide.finish(*this, dt);
    if (glided > 0) designed(ctx, glided, cutoffs, resonances, dt, p);
    if (full)
        for (std::size_t j = glided; j < n; ++j) p.b0[j] = b0, p.b1[j] = b1, p.b2[j] = b2, p.a1[j] = a1, p.a2[j] = a2;
    return glided;
}

#if defined(__SSE2__)
namespace biquad_detail {

// One filter's glide in a lane of Modulator::plans: where it stands, where
// it heads, and the rows its frames go to.
struct GlideLane {
    float sc, sr, ft, rt, tol;
    float* cutoffs;
    float* resonances;
};

// Four frames of four lanes, frame k's in f[k], into the lanes' rows at
// frames j .. j + 3.
[[gnu::always_inline]] inline void storeFour(__m128 (&f)[4], float* const* rows, std::size_t j) noexcept {
    _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
    for (int l = 0; l < 4; ++l) _mm_storeu_ps(rows[l] + j, f[l]);
}
// One frame of four lanes into the lanes' rows at frame j.
[[gnu::always_inline]] inline void storeOne(__m128 f, float* const* rows, std::size_t j) noexcept {
    alignas(16) float t[4];
    _mm_store_ps(t, f);
    for (int l = 0; l < 4; ++l) rows[l][j] = t[l];
}

// The cutoff recursions of 4 V lanes (and their resonances' when Moving;
// else each lane's resonance holds) through frames 0 .. n - 1, each frame
// worked out as a step of Glide works it out, without stopping, into the
// lanes' rows, four frames at a time turned from frames into lanes in
// registers. When Moving, bit k of away[l] is set where frame k of lane
// l stands outside tolerance of its targets. The lanes' recursions wait on
// their latency together.
template <int V, bool Moving>
void glideLanes(GlideLane const* lanes, std::size_t n, std::uint32_t* away) noexcept {
    constexpr int W = 4 * V;
    alignas(16) float at[7][W];
    for (int l = 0; l < W; ++l) {
        GlideLane const& g = lanes[l];
        at[0][l] = g.sc, at[1][l] = g.sr, at[2][l] = 0.01f * g.ft, at[3][l] = 0.01f * g.rt;
        at[4][l] = g.ft, at[5][l] = g.rt, at[6][l] = g.tol;
    }
    const __m128 keep = _mm_set1_ps(0.99f);
    __m128 c[V], r[V], pullC[V], pullR[V];
    float* cutoffRows[V][4];
    [[maybe_unused]] float* resonanceRows[V][4];
    for (int v = 0; v < V; ++v) {
        c[v] = _mm_load_ps(at[0] + 4 * v), r[v] = _mm_load_ps(at[1] + 4 * v);
        pullC[v] = _mm_load_ps(at[2] + 4 * v), pullR[v] = _mm_load_ps(at[3] + 4 * v);
        for (int l = 0; l < 4; ++l)
            cutoffRows[v][l] = lanes[4 * v + l].cutoffs, resonanceRows[v][l] = lanes[4 * v + l].resonances;
    }
    std::size_t j = 0;
    if constexpr (!Moving) {
        for (; j + 4 <= n; j += 4)
            for (int v = 0; v < V; ++v) {
                __m128 f[4];
                for (int k = 0; k < 4; ++k) f[k] = c[v] = _mm_add_ps(_mm_mul_ps(keep, c[v]), pullC[v]);
                storeFour(f, cutoffRows[v], j);
            }
        for (; j < n; ++j)
            for (int v = 0; v < V; ++v) {
                c[v] = _mm_add_ps(_mm_mul_ps(keep, c[v]), pullC[v]);
                storeOne(c[v], cutoffRows[v], j);
            }
    } else {
        const __m128 sign = _mm_set1_ps(-0.0f), level = _mm_set1_ps(LevelTolerance);
        __m128 ft[V], rt[V], tol[V];
        __m128i bits[V];
        for (int v = 0; v < V; ++v) {
            ft[v] = _mm_load_ps(at[4] + 4 * v), rt[v] = _mm_load_ps(at[5] + 4 * v), tol[v] = _mm_load_ps(at[6] + 4 * v);
            bits[v] = _mm_setzero_si128();
        }
        // Frame j of lane group v, its bit in `bit`.
        auto frame = [&](int v, __m128i bit) {
            c[v] = _mm_add_ps(_mm_mul_ps(keep, c[v]), pullC[v]);
            r[v] = _mm_add_ps(_mm_mul_ps(keep, r[v]), pullR[v]);
            const __m128 out = _mm_or_ps(_mm_cmpgt_ps(_mm_andnot_ps(sign, _mm_sub_ps(ft[v], c[v])), tol[v]),
                                         _mm_cmpgt_ps(_mm_andnot_ps(sign, _mm_sub_ps(rt[v], r[v])), level));
            bits[v] = _mm_or_si128(bits[v], _mm_and_si128(_mm_castps_si128(out), bit));
        };
        __m128i bit = _mm_set1_epi32(1);
        for (; j + 4 <= n; j += 4) {
            for (int v = 0; v < V; ++v) {
                __m128 fc[4], fr[4];
                __m128i b = bit;
                for (int k = 0; k < 4; ++k, b = _mm_add_epi32(b, b)) frame(v, b), fc[k] = c[v], fr[k] = r[v];
                storeFour(fc, cutoffRows[v], j);
                storeFour(fr, resonanceRows[v], j);
            }
            bit = _mm_slli_epi32(bit, 4);
        }
        for (; j < n; ++j, bit = _mm_add_epi32(bit, bit))
            for (int v = 0; v < V; ++v) {
                frame(v, bit);
                storeOne(c[v], cutoffRows[v], j), storeOne(r[v], resonanceRows[v], j);
            }
        for (int v = 0; v < V; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(away + 4 * v), bits[v]);
    }
}

} // namespace biquad_detail
#endif

void Modulator::plans(DSPContext const& ctx, Planned* each, int count, std::size_t n) noexcept {
    if (count <= 0) return;
    n = std::min(n, Plan::Frames);
#if defined(__SSE2__)
    using namespace biquad_detail;
    constexpr int Most = 8;
    static_assert(Plan::Frames % 4 == 0);
    if (n == 0) {
        for (int i = 0; i < count; ++i) each[i].glided = 0;
        return;
    }
    for (; count > Most; count -= Most, each += Most) plans(ctx, each, Most, n);
    float rows[2][Most][Plan::Frames];
    float spare[Plan::Frames];
    GlideLane lanes[Most];
    // The lane of each filter, or, for one that glides exactly as an
    // earlier one, Most + that one's index.
    int laneOf[Most];
    bool settled[Most];
    int used = 0;
    bool moving = false;
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    for (int i = 0; i < count; ++i) {
        Planned const& e = each[i];
        Modulator const& m = *e.filter;
        laneOf[i] = -1;
        // The cutoff first: the filters of a run mostly share their type
        // and slope, and seldom where their glides stand.
        for (int o = 0; o < i && laneOf[i] < 0; ++o) {
            Modulator const& q = *each[o].filter;
            if (same(q.smoothedCutoff, m.smoothedCutoff) && laneOf[o] < Most && q.type == m.type &&
                q.poles == m.poles && same(q.smoothedResonance, m.smoothedResonance) && same(each[o].ft, e.ft) &&
                same(each[o].rt, e.rt) && same(each[o].dt, e.dt) && each[o].passRows == e.passRows)
                laneOf[i] = Most + o;
        }
        if (laneOf[i] >= 0) continue;
        const int l = laneOf[i] = used++;
        lanes[l] = {m.smoothedCutoff, m.smoothedResonance, e.ft, e.rt, CutoffTolerance * e.ft, rows[0][l], rows[1][l]};
        // As Glide::start tells a resonance that holds.
        settled[l] = same(0.99f * m.smoothedResonance + 0.01f * e.rt, m.smoothedResonance);
        moving = moving || !settled[l];
    }
    const int width = used <= 4 ? 4 : 8;
    for (int l = used; l < width; ++l) lanes[l] = {lanes[0].sc, lanes[0].sr, lanes[0].ft, lanes[0].rt, lanes[0].tol, spare, spare};
    std::uint32_t away[Most];
    if (width == 4) moving ? glideLanes<1, true>(lanes, n, away) : glideLanes<1, false>(lanes, n, away);
    else moving ? glideLanes<2, true>(lanes, n, away) : glideLanes<2, false>(lanes, n, away);

    const std::uint32_t frames = n >= 32 ? ~0u : (1u << n) - 1u;
    for (int i = 0; i < count; ++i) {
        if (laneOf[i] >= Most) continue;
        const int l = laneOf[i];
        GlideLane const& g = lanes[l];
        float* cutoffs = g.cutoffs;
        float* resonances = g.resonances;
        // The glide stops at its first frame within tolerance; one under a
        // resonance that holds looks for it only when its last frame is
        // within (see Glide::runSettled).
        std::size_t stop = n;
        if (moving) {
            const std::uint32_t within = ~away[l] & frames;
            if (within != 0 && (!settled[l] || (within >> (n - 1)) != 0))
                stop = std::size_t(std::countr_zero(within)) + 1;
        } else {
            if (!(std::fabs(g.rt - g.sr) > LevelTolerance) && !(std::fabs(g.ft - cutoffs[n - 1]) > g.tol)) {
                Glide glide(cutoffs, resonances);
                glide.ft = g.ft, glide.tol = g.tol, glide.n = n;
                stop = glide.landing();
            }
            // The whole row, four at a time: the designs read no further.
            const __m128 sr = _mm_set1_ps(g.sr);
            for (std::size_t j = 0; j < Plan::Frames; j += 4) _mm_storeu_ps(resonances + j, sr);
        }
        const std::size_t last = stop - 1;
        if (std::fabs(g.ft - cutoffs[last]) <= g.tol && std::fabs(g.rt - resonances[last]) <= LevelTolerance)
            cutoffs[last] = g.ft, resonances[last] = g.rt;
        Planned& e = each[i];
        Modulator& m = *e.filter;
        m.smoothedCutoff = m.lastCutoff = cutoffs[last];
        m.smoothedResonance = m.lastResonance = resonances[last];
        m.lastDrive = e.dt;
        e.glided = stop;
        m.designed(ctx, stop, cutoffs, resonances, e.dt, *e.plan, e.passRows);
    }
    for (int i = 0; i < count; ++i) {
        if (laneOf[i] < Most) continue;
        Planned const& from = each[laneOf[i] - Most];
        Planned& e = each[i];
        Modulator const& q = *from.filter;
        Modulator& m = *e.filter;
        m.smoothedCutoff = q.smoothedCutoff, m.smoothedResonance = q.smoothedResonance;
        m.lastCutoff = q.lastCutoff, m.lastResonance = q.lastResonance, m.lastDrive = q.lastDrive;
        m.b0 = q.b0, m.b1 = q.b1, m.b2 = q.b2, m.a1 = q.a1, m.a2 = q.a2;
        e.glided = from.glided;
        Plan const& a = *from.plan;
        Plan& b = *e.plan;
        std::copy_n(a.b0, e.glided, b.b0), std::copy_n(a.a1, e.glided, b.a1), std::copy_n(a.a2, e.glided, b.a2);
        if (!e.passRows) std::copy_n(a.b1, e.glided, b.b1), std::copy_n(a.b2, e.glided, b.b2);
    }
#else
    for (int i = 0; i < count; ++i) {
        Planned& e = each[i];
        e.glided = e.filter->plan(ctx, e.ft, e.rt, e.dt, n, *e.plan, false);
    }
#endif
}

void Modulator::designed(DSPContext const& ctx, std::size_t n, float const* cutoffs, float const* resonances, float dt,
                         Plan& p, bool passRows) noexcept {
    const bool left = biquad_detail::designRows(type, poles, cutoffs, resonances, dt, ctx.ratioToRate, n, p, !passRows);
    const std::size_t last = n - 1;
    b0 = p.b0[last], a1 = p.a1[last], a2 = p.a2[last];
    if (left) b1 = passTwice(type) * b0, b2 = b0;
    else b1 = p.b1[last], b2 = p.b2[last];
}

void Modulator::process0(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                         std::size_t frames, std::size_t step, std::uint8_t channels, Streams const& mod,
                         InputRamp* ramp, OutputRamp* post) noexcept {
    if (type == Off || type > AllPass) {
        if (!ramp) return passthrough(in, out, offset, frames, channels);
        channels = usable(channels);
        for_each_step(offset, frames, step, [&](std::size_t k, std::size_t begin, std::size_t end) {
            biquad_detail::rampOnly(in, out, begin, end, channels, *ramp, ramp->lane[k] * ramp->weight);
        });
        return;
    }
    if (frames == 0) return;
    channels = usable(channels);
    float ft, rt, dt;
    targets(mod.cutoff[0], mod.resonance[0], mod.drive[0], ft, rt, dt);
    begin(ft, rt);
    if (step == 0) step = frames;
    const bool two = poles == Poles24dB;
    // The slopes and ramps of the channels, as templates.
    auto run = [&]<int C>() {
        auto ramps = [&]<int S>() {
            if (ramp && post) filter<C, S, true, true>(ctx, in, out, offset, frames, step, mod, ramp, post);
            else if (ramp) filter<C, S, true, false>(ctx, in, out, offset, frames, step, mod, ramp, post);
            else if (post) filter<C, S, false, true>(ctx, in, out, offset, frames, step, mod, ramp, post);
            else filter<C, S, false, false>(ctx, in, out, offset, frames, step, mod, ramp, post);
        };
        if (two) ramps.template operator()<2>();
        else ramps.template operator()<1>();
    };
    if (channels == 2) {
        run.template operator()<2>();
    } else if (channels == 1) {
        run.template operator()<1>();
    } else {
        // Nothing to filter: the glide goes on all the same.
        for_each_step(offset, frames, step, [&](std::size_t k, std::size_t begin, std::size_t end) {
            targets(mod.cutoff[k], mod.resonance[k], mod.drive[k * mod.driveStride], ft, rt, dt);
            Plan p;
            for (std::size_t i = begin; i < end;) {
                const std::size_t glided = plan(ctx, ft, rt, dt, std::min(end - i, Plan::Frames), p, false);
                if (glided == 0) break;
                i += glided;
            }
        });
    }
}

// A stretch: up to Plan::Frames frames of step k (which ends at `end`) that
// one glide covers. While a glide runs the coefficients change every frame:
// a stretch of them is worked out first, then filtered, and the filter
// carries the glide of the stretch after it. A stretch whose glide stops
// early leaves the rest of its step to the last coefficients; one that
// glides to its end goes on in the next stretch of its step.
template <int C, int S, bool Ramped, bool Post>
void Modulator::filter(DSPContext const& ctx, float const* const* in, float* const* out, std::size_t offset,
                       std::size_t frames, std::size_t step, Streams const& mod, InputRamp* ramp,
                       OutputRamp* post) noexcept {
    using namespace biquad_detail;
    struct Stretch {
        std::size_t at, n, end, k;
        float ft, rt, dt;
    };
    const std::size_t stop = offset + frames;
    auto firstOf = [&](std::size_t k, std::size_t at) {
        Stretch s{at, 0, std::min(stop - at, step) + at, k, 0, 0, 0};
        s.n = std::min(s.end - at, Plan::Frames);
        targets(mod.cutoff[k], mod.resonance[k], mod.drive[k * mod.driveStride], s.ft, s.rt, s.dt);
        return s;
    };
    float gain = 0, keep = 1;
    if constexpr (Ramped) gain = ramp->gain, keep = ramp->keep;
    PostGains gains{0, 0, 1, 0, 0};
    if constexpr (Post) gains = {post->gain, post->other, post->keep, 0, post->otherBase * post->weight};
    // A drive of 0 shapes every finite sample into itself: (2 - |x|) * 0 + 1
    // is exactly 1.
    const bool shapes = type >= LowPass && type <= Notch;
    Plan p;
    float cutoffs[Plan::Frames], resonances[Plan::Frames];
    Glide glide(cutoffs, resonances);
    Stretch s = firstOf(0, offset);
    glide.start(*this, s.ft, s.rt, s.dt, s.n);
    glide.run();
    std::size_t glided = glide.finish(*this, s.dt);
    if (glided > 0) designed(ctx, glided, cutoffs, resonances, s.dt, p);
    for (;;) {
        Stretch next = s;
        bool more = true;
        if (glided == s.n && s.at + s.n < s.end) {
            next.at = s.at + s.n;
            next.n = std::min(s.end - next.at, Plan::Frames);
        } else if (s.end < stop) {
            next = firstOf(s.k + 1, s.end);
        } else {
            more = false;
        }
        if (more) glide.start(*this, next.ft, next.rt, next.dt, next.n);
        float add = 0;
        if constexpr (Ramped) add = ramp->lane[s.k] * ramp->weight;
        if constexpr (Post) gains.add = (post->lane[s.k] + post->base) * post->weight;
        const bool shaped = shapes && s.dt != 0.0f;
        auto stages = [&](std::size_t begin, std::size_t end, Plan const* plan) __attribute__((always_inline)) {
            const Coefficients k{b0, b1, b2, a1, a2};
            if (shaped)
                runStages<C, S, true, Ramped, Post>(in, out, begin, end, state, k, s.dt, plan, gain, keep, add, gains,
                                                    glide);
            else
                runStages<C, S, false, Ramped, Post>(in, out, begin, end, state, k, s.dt, plan, gain, keep, add, gains,
                                                     glide);
        };
        if (glided > 0) stages(s.at, s.at + glided, &p);
        if (glided < s.n) stages(s.at + glided, s.end, nullptr);
        if (!more) break;
        glide.run();
        s = next;
        glided = glide.finish(*this, s.dt);
        if (glided > 0) designed(ctx, glided, cutoffs, resonances, s.dt, p);
    }
    if constexpr (Ramped) ramp->gain = gain;
    if constexpr (Post) post->gain = gains.gain, post->other = gains.other;
}

} // namespace ZEZuvu::Filters::Biquad
