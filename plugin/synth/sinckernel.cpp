/*
 * Resamples audio at fractional positions: an output sample is the sum of the input frames around
 * a position, weighted by a symmetric kernel read from a table with linear interpolation, times a
 * factor. A run walks its frames, finds the taps around each position, then weighs and sums them.
 * The reference and plain kernels write the weights to a buffer and hand it to a dot product; the
 * AVX2 and AVX-512 ones do both in one pass, with fixed-size forms for four half widths. One
 * shared pointer names the kernel in use; static initialisation sets it from the CPU's features
 * and use() changes it.
 */
#include "plugin/synth/sinckernel.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Stays undefined on other processors, where the #if tests below read it as 0 and leave just the
// reference and plain kernels.
#define QX_SINC_X86 1
#endif

// The vector kernels keep every product and sum apart, as the scalar path
// computes them, so all paths give the same samples. GCC fuses under a
// target with FMA unless told not to; clang is built with fusing off.
#if defined(__clang__)
#define QX_UNFUSED
#else
// The attribute must also sit on functions that the weight code is inlined into, since inlined
// code is compiled under its caller's settings: Weights4::at asks for no FMA itself, but
// frameAvx2, which inlines it, does.
#define QX_UNFUSED __attribute__((optimize("fp-contract=off")))
#endif

namespace ZEZuvu::Synth::Sinc {

namespace sinckernel_detail {

// The weight of one tap: distance, scale, two table reads, interpolation.
inline double weightAt(const double* table, double R, double p, double g, std::int32_t k) noexcept {
    // Example with R = 4, g = 1, p = 10.375, k = 8: the distance 2.375 gives t = 9.5, so e = 9, f
    // = 0.5 and the weight is the mean of entries 9 and 10. With g = 0.5 the same tap reads at t =
    // 4.75: a smaller g stretches the kernel over more input.
    const double t = std::fabs((p - double(k)) * g) * R;
    // t is not negative, so truncation rounds down. Entry e + 1 is read even when f is 0, so the
    // table needs one entry beyond the furthest e.
    const int e = int(t);
    const double f = t - e;
    return (1 - f) * table[e] + f * table[e + 1];
}

// The unnamed argument is the reach, which the vector forms need to keep surplus lanes inside the
// table. Here no weight past count is computed, so nothing is clamped and the taps asked for must
// lie within the table.
void weightsPlain(const double* table, int resolution, int, double p, double g, std::int32_t first, int count,
                  double* w) noexcept {
    const double R = double(resolution);
    for (int i = 0; i < count; ++i) w[i] = weightAt(table, R, p, g, first + i);
    // The vector dot products load weights in whole blocks, so the slots up to padded(count) must
    // hold zeros and not leftovers.
    for (int i = count; i < padded(count); ++i) w[i] = 0.0;
}

// One chain per channel in tap order with the gain on every tap: the
// arithmetic the faster kernels are measured against.
void dotReference(const double* w, int count, double g, const float* const* x, unsigned channels,
                  double* sums) noexcept {
    // Channels after the second are ignored, as runFrame provides room for two sums.
    for (unsigned c = 0; c < channels && c < 2; ++c) {
        double acc = 0.0;
        for (int i = 0; i < count; ++i) acc += w[i] * (double(x[c][i]) * g);
        sums[c] = acc;
    }
}

// Four independent chains per channel, so the additions do not wait on
// one another, and the gain once at the end.
void dotPlain(const double* w, int count, double g, const float* const* x, unsigned channels,
              double* sums) noexcept {
    for (unsigned c = 0; c < channels && c < 2; ++c) {
        const float* s = x[c];
        double a[4] = {0, 0, 0, 0};
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int l = 0; l < 4; ++l) a[l] += w[i + l] * double(s[i + l]);
        // i is a multiple of 4 here, so i & 3 carries on through the chains in order: with count =
        // 31, taps 28, 29 and 30 go to chains 0, 1 and 2.
        for (; i < count; ++i) a[i & 3] += w[i] * double(s[i]);
        // The gain is common to the frame's taps, so it can be taken out of the sum. The last bits
        // may differ from dotReference, which rounds in another order.
        sums[c] = ((a[0] + a[1]) + (a[2] + a[3])) * g;
    }
}

// One frame of a run where SincWeights places it: taps from
// max(n - (half - 1), 0) to n + half - 1 around n = trunc(p).
template <auto Frame>
inline void runFrame(const double* table, int resolution, int reach, int half, double p, double g,
                     const float* const* x, unsigned channels, float* o0, float* o1) noexcept {
    // Example with half = 16: p = 100.3 gives n = 100, first = 85 and count = 31, which is 2 *
    // half - 1. Near the start, p = 4.5 gives n = 4, first cut from -11 to 0, and count = 20.
    const std::int32_t n = std::int32_t(p);
    std::int32_t first = n - (half - 1);
    if (first < 0) first = 0;
    const int count = n + (half - 1) - first + 1;
    // With first at 0 the count is n + half, so a position at or before -half has no taps at all
    // and gives silence without touching the input.
    if (count <= 0) {
        *o0 = 0.0f;
        if (channels >= 2) *o1 = 0.0f;
        return;
    }
    // Moves the channel pointers so that index 0 is the first tap, as the dot products count from
    // 0. The input must be readable up to frame n + half - 1, since only the start is cut off
    // here.
    const float* t[2] = {x[0] + first, channels >= 2 ? x[1] + first : nullptr};
    double sums[2];
    Frame(table, resolution, reach, p, g, first, count, t, channels, sums);
    *o0 = float(sums[0]);
    // In mono the frame functions leave sums[1] unset, so it must not be read.
    if (channels >= 2) *o1 = float(sums[1]);
}

// Makes a run out of a one-frame function. The phase table is accepted, to match the signature of
// the other runs, but not used: this path reads its weights from the main table whatever the
// factor.
template <auto Frame>
void runOf(const double* table, const double*, int resolution, int reach, int half, const double* p, const double* g,
           int frames, const float* const* x, unsigned channels, float* const* out) noexcept {
    // In mono o1 merely needs to be a valid address to step along; runFrame writes through it from
    // two channels on.
    float* o1 = channels >= 2 ? out[1] : out[0];
    for (int j = 0; j < frames; ++j)
        runFrame<Frame>(table, resolution, reach, half, p[j], g[j], x, channels, out[0] + j, o1 + j);
}

#if QX_SINC_X86

// The weights of four taps from k on. Nothing may fuse its multiplications
// and additions: the weights are the very numbers of the plain form.
struct Weights4 {
    // P, G, R and Last are the frame's position, factor, resolution and reach copied to each lane.
    // Sign holds just the sign bit, so the andnot in at() clears it and acts as fabs.
    __m256d P, G, R, Last, One, Sign;
    const double* table;

    __attribute__((target("avx2"))) Weights4(const double* table, int resolution, int reach, double p,
                                             double g) noexcept
        : P(_mm256_set1_pd(p)), G(_mm256_set1_pd(g)), R(_mm256_set1_pd(double(resolution))),
          // Lanes past the last tap read the zeros after the kernel's reach.
          Last(_mm256_set1_pd(double(reach))), One(_mm256_set1_pd(1.0)), Sign(_mm256_set1_pd(-0.0)),
          table(table) {}

    __attribute__((target("avx2"), always_inline)) inline __m256d at(__m256d k) const noexcept {
        const __m256d d = _mm256_mul_pd(_mm256_sub_pd(P, k), G);
        // The clamp comes before the conversion to an index, so a lane far past the kernel reads
        // entries reach and reach + 1, which the table must therefore have. It also keeps such a
        // weight finite, so that multiplying it by a masked zero sample gives zero.
        const __m256d t = _mm256_min_pd(_mm256_mul_pd(_mm256_andnot_pd(Sign, d), R), Last);
        const __m128i e = _mm256_cvttpd_epi32(t);
        const __m256d f = _mm256_sub_pd(t, _mm256_cvtepi32_pd(e));
        // Entries e and e + 1 lie side by side: one pair load per lane
        // costs less than two gathers.
        alignas(16) std::int32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), e);
        // Each load brings entries e and e + 1 of one lane. a takes lanes 0 and 2, b lanes 1 and
        // 3, because the unpacks work within 128-bit halves: this split makes y0 hold the e
        // entries and y1 the e + 1 entries in lane order 0, 1, 2, 3.
        const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + i[0])),
                                               _mm_loadu_pd(table + i[2]), 1);
        const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(table + i[1])),
                                               _mm_loadu_pd(table + i[3]), 1);
        const __m256d y0 = _mm256_unpacklo_pd(a, b);
        const __m256d y1 = _mm256_unpackhi_pd(a, b);
        return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(One, f), y0), _mm256_mul_pd(f, y1));
    }
};

// The target leaves out FMA on purpose of exactness: without the instruction the compiler has
// nothing to fuse the weight arithmetic into. The buffer w must be aligned to 32 bytes for the
// aligned store.
__attribute__((target("avx2"))) void weightsAvx2(const double* table, int resolution, int reach, double p,
                                                 double g, std::int32_t first, int count, double* w) noexcept {
    const Weights4 weights(table, resolution, reach, p, g);
    // Tap numbers are kept as doubles. They are whole numbers of 32-bit size, so adding 4 over and
    // over loses nothing.
    __m256d k = _mm256_add_pd(_mm256_set1_pd(double(first)), _mm256_setr_pd(0, 1, 2, 3));
    const __m256d Four = _mm256_set1_pd(4.0);
    // Lanes past the last tap get no weight.
    const __m256d Last = _mm256_set1_pd(double(first) + double(count - 1));
    const int n = padded(count);
    for (int i = 0; i < n; i += 4) {
        // Example with first = 85 and count = 6: Last is 90, so the second block, taps 89 to 92,
        // keeps its first two lanes and zeroes the others. Blocks wholly past the last tap become
        // zeros too.
        const __m256d inside = _mm256_cmp_pd(k, Last, _CMP_LE_OQ);
        _mm256_store_pd(w + i, _mm256_and_pd(weights.at(k), inside));
        k = _mm256_add_pd(k, Four);
    }
}

__attribute__((target("avx2,fma"))) inline __m256d taps4(const float* s, int i) noexcept {
    return _mm256_cvtps_pd(_mm_loadu_ps(s + i));
}

// The last count % 4 taps, without reading past them.
__attribute__((target("avx2,fma"))) inline __m256d tail4(const float* s, int i, int left) noexcept {
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    // With left = 3 the comparison 3 > 0, 1, 2, 3 sets lanes 0 to 2, and lane 3 comes back as 0.
    // Masked-off lanes are not accessed, so the tail may end right at the end of the input.
    const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(left), lanes);
    return _mm256_cvtps_pd(_mm_maskload_ps(s + i, mask));
}

// Adds the lanes as (a0 + a2) + (a1 + a3). The order decides the rounding, so the AVX2 paths share
// this helper in order to agree with one another.
__attribute__((target("avx2,fma"))) inline double total(__m256d a) noexcept {
    const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
}

__attribute__((target("avx2,fma"))) void dotAvx2(const double* w, int count, double g, const float* const* x,
                                                 unsigned channels, double* sums) noexcept {
    // For count = 31, whole is 28 and left is 3: three passes of eight cover taps 0 to 23, the
    // single block of four takes 24 to 27, and the tail 28 to 30. The weights must be aligned to
    // 32 bytes and readable to the end of the last block of four.
    const int whole = count & ~3;
    const int left = count - whole;
    if (channels >= 2) {
        const float* s0 = x[0];
        const float* s1 = x[1];
        // Two accumulators per channel let successive FMAs overlap instead of each waiting for the
        // one before.
        __m256d a0 = _mm256_setzero_pd(), b0 = a0, a1 = a0, b1 = a0;
        int i = 0;
        for (; i + 8 <= whole; i += 8) {
            const __m256d w0 = _mm256_load_pd(w + i), w1 = _mm256_load_pd(w + i + 4);
            a0 = _mm256_fmadd_pd(w0, taps4(s0, i), a0);
            a1 = _mm256_fmadd_pd(w0, taps4(s1, i), a1);
            b0 = _mm256_fmadd_pd(w1, taps4(s0, i + 4), b0);
            b1 = _mm256_fmadd_pd(w1, taps4(s1, i + 4), b1);
        }
        if (i < whole) {
            const __m256d w0 = _mm256_load_pd(w + i);
            a0 = _mm256_fmadd_pd(w0, taps4(s0, i), a0);
            a1 = _mm256_fmadd_pd(w0, taps4(s1, i), a1);
            i += 4;
        }
        if (left) {
            const __m256d w0 = _mm256_load_pd(w + i);
            // The tail goes to the b chain whether or not the single block before it ran.
            // frameAvx2 and frameFixed4 do the same; moving it in one of them would change that
            // one's rounding.
            b0 = _mm256_fmadd_pd(w0, tail4(s0, i, left), b0);
            b1 = _mm256_fmadd_pd(w0, tail4(s1, i, left), b1);
        }
        sums[0] = total(_mm256_add_pd(a0, b0)) * g;
        sums[1] = total(_mm256_add_pd(a1, b1)) * g;
        return;
    }
    if (channels == 0) return;
    const float* s0 = x[0];
    __m256d a0 = _mm256_setzero_pd(), b0 = a0;
    int i = 0;
    for (; i + 8 <= whole; i += 8) {
        a0 = _mm256_fmadd_pd(_mm256_load_pd(w + i), taps4(s0, i), a0);
        b0 = _mm256_fmadd_pd(_mm256_load_pd(w + i + 4), taps4(s0, i + 4), b0);
    }
    if (i < whole) {
        a0 = _mm256_fmadd_pd(_mm256_load_pd(w + i), taps4(s0, i), a0);
        i += 4;
    }
    if (left) b0 = _mm256_fmadd_pd(_mm256_load_pd(w + i), tail4(s0, i, left), b0);
    sums[0] = total(_mm256_add_pd(a0, b0)) * g;
}

// Weights and dot product in one pass, the weights kept in registers.
// The explicit FMAs of the sums are the only fused operations.
__attribute__((target("avx2,fma"))) QX_UNFUSED void frameAvx2(
    const double* table, int resolution, int reach, double p, double g, std::int32_t first, int count,
    const float* const* x, unsigned channels, double* sums) noexcept {
    const Weights4 weights(table, resolution, reach, p, g);
    __m256d k = _mm256_add_pd(_mm256_set1_pd(double(first)), _mm256_setr_pd(0, 1, 2, 3));
    const __m256d Four = _mm256_set1_pd(4.0);
    const int whole = count & ~3;
    const int left = count - whole;
    const float* s0 = x[0];
    // In mono the second channel repeats the first, so the loop needs no branch and x[1] is never
    // read; the repeated sum is then dropped.
    const float* s1 = channels >= 2 ? x[1] : x[0];
    __m256d a0 = _mm256_setzero_pd(), b0 = a0, a1 = a0, b1 = a0;
    int i = 0;
    for (; i + 8 <= whole; i += 8) {
        // Both weight blocks are formed once and serve both channels. The order of blocks and
        // chains matches dotAvx2, so the sums round alike.
        const __m256d w0 = weights.at(k);
        k = _mm256_add_pd(k, Four);
        const __m256d w1 = weights.at(k);
        k = _mm256_add_pd(k, Four);
        a0 = _mm256_fmadd_pd(w0, taps4(s0, i), a0);
        a1 = _mm256_fmadd_pd(w0, taps4(s1, i), a1);
        b0 = _mm256_fmadd_pd(w1, taps4(s0, i + 4), b0);
        b1 = _mm256_fmadd_pd(w1, taps4(s1, i + 4), b1);
    }
    if (i < whole) {
        const __m256d w0 = weights.at(k);
        k = _mm256_add_pd(k, Four);
        a0 = _mm256_fmadd_pd(w0, taps4(s0, i), a0);
        a1 = _mm256_fmadd_pd(w0, taps4(s1, i), a1);
        i += 4;
    }
    if (left) {
        // Unlike weightsAvx2, this does not zero the weights past the last tap: tail4 supplies
        // zero samples there, and the clamp in at() keeps those weights finite.
        const __m256d w0 = weights.at(k);
        b0 = _mm256_fmadd_pd(w0, tail4(s0, i, left), b0);
        b1 = _mm256_fmadd_pd(w0, tail4(s1, i, left), b1);
    }
    sums[0] = total(_mm256_add_pd(a0, b0)) * g;
    if (channels >= 2) sums[1] = total(_mm256_add_pd(a1, b1)) * g;
}

// The AVX2 run: frameAvx2 with the tap count known, its operations in its
// order, two frames side by side, and at the cut-off factor 1 the weights
// from the table by phase (see PhaseWeights8 below for why they are the
// same numbers).
#define QX_AVX2 "avx2,fma"

// Weights for F frames read from the main table, for any factor. It offers the same at(f, i) as
// PhaseWeights4, so frameFixed4 can take either: frame f, four taps from tap i on.
template <int F>
struct TableWeights4 {
    Weights4 w[2];
    __m256d k[F];

    __attribute__((target(QX_AVX2))) TableWeights4(const double* table, int resolution, int reach, const double* p,
                                                   const double* g, const std::int32_t* first) noexcept
        : w{Weights4(table, resolution, reach, p[0], g[0]), Weights4(table, resolution, reach, p[F - 1], g[F - 1])} {
        for (int f = 0; f < F; ++f) k[f] = _mm256_add_pd(_mm256_set1_pd(double(first[f])), _mm256_setr_pd(0, 1, 2, 3));
    }
    __attribute__((target(QX_AVX2), always_inline)) QX_UNFUSED inline __m256d at(
        int f, int i) const noexcept {
        return w[f].at(_mm256_add_pd(k[f], _mm256_set1_pd(double(i))));
    }
};

// Weights for F frames at factor 1, read from rows instead of one table pair per tap. The left
// block has resolution + 1 rows for the taps up to the frame's own, the right block follows with
// the taps after it, and each row is half entries wide. Four neighbouring taps thus come from one
// plain load.
template <int F>
struct PhaseWeights4 {
    const double* left0[F];
    const double* left1[F];
    const double* right0[F];
    const double* right1[F];
    __m256d fl[F], fr[F];
    __m256d One;
    int half;

    __attribute__((target(QX_AVX2))) PhaseWeights4(const double* phases, int resolution, int half,
                                                   const double* p) noexcept
        : One(_mm256_set1_pd(1.0)), half(half) {
        const double* right = phases + std::ptrdiff_t(resolution + 1) * half;
        for (int f = 0; f < F; ++f) {
            const double frac = p[f] - double(std::int32_t(p[f]));
            // Example with resolution 4 and frac = 0.375: t = 1.5, so e = 1 and l = 0.5. The left
            // taps blend rows 1 and 2. The next tap to the right lies 0.625 away, at t = 2.5, so
            // it needs entries 2 and 3 with fraction 0.5, which are right rows 3 and 2.
            const double t = frac * double(resolution);
            const int e = int(t);
            const double l = t - double(e);
            left0[f] = phases + std::ptrdiff_t(e) * half;
            left1[f] = left0[f] + half;
            // Right distances run against the phase, so the lower entry is in the higher row. When
            // l is 0 the distance falls exactly on an entry, one row earlier, and the fraction
            // must be 0, not 1, to repeat the table path's arithmetic. As e is at most resolution
            // - 1, the right block is read up to row resolution + 1.
            if (l > 0) {
                right0[f] = right + std::ptrdiff_t(e + 2) * half;
                right1[f] = right + std::ptrdiff_t(e + 1) * half;
                fr[f] = _mm256_set1_pd(1.0 - l);
            } else {
                right0[f] = right + std::ptrdiff_t(e + 1) * half;
                right1[f] = right + std::ptrdiff_t(e) * half;
                fr[f] = _mm256_setzero_pd();
            }
            fl[f] = _mm256_set1_pd(l);
        }
    }
    __attribute__((target(QX_AVX2), always_inline)) QX_UNFUSED inline __m256d at(
        int f, int i) const noexcept {
        // One test decides for all four lanes, so half must be a multiple of 4, or a block would
        // straddle the two sides. The block sizes used here, 16 to 128, meet this.
        const bool left = i < half;
        const double* y0 = left ? left0[f] + i : right0[f] + (i - half);
        // The last block also loads column half - 1, one past the last tap. It is still inside the
        // row, and its weight meets a zero sample from tail4.
        const double* y1 = left ? left1[f] + i : right1[f] + (i - half);
        const __m256d ff = left ? fl[f] : fr[f];
        return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(One, ff), _mm256_loadu_pd(y0)),
                             _mm256_mul_pd(ff, _mm256_loadu_pd(y1)));
    }
};

// The fixed-size frame loop. Count, the channel number and F are compile-time constants, so the
// loops can be unrolled and the mono form has no second-channel work. first[f] must not be
// negative, as it is added to the sample pointers unchecked.
template <int Count, bool Stereo, int F, class W>
__attribute__((target(QX_AVX2), always_inline)) QX_UNFUSED inline void frameFixed4(
    const W& weights, const double* g, const std::int32_t* first, const float* s0, const float* s1, float* o0,
    float* o1) noexcept {
    // Count is 2 * Half - 1, so for Half = 16 it is 31, with Whole = 28 and Left = 3.
    constexpr int Whole = Count & ~3, Left = Count - Whole;
    __m256d a0[F], b0[F], a1[F], b1[F];
    for (int f = 0; f < F; ++f) a0[f] = b0[f] = a1[f] = b1[f] = _mm256_setzero_pd();
    int i = 0;
    for (; i + 8 <= Whole; i += 8)
        for (int f = 0; f < F; ++f) {
            const __m256d w0 = weights.at(f, i), w1 = weights.at(f, i + 4);
            const float* x0 = s0 + first[f];
            a0[f] = _mm256_fmadd_pd(w0, taps4(x0, i), a0[f]);
            b0[f] = _mm256_fmadd_pd(w1, taps4(x0, i + 4), b0[f]);
            if constexpr (Stereo) {
                const float* x1 = s1 + first[f];
                a1[f] = _mm256_fmadd_pd(w0, taps4(x1, i), a1[f]);
                b1[f] = _mm256_fmadd_pd(w1, taps4(x1, i + 4), b1[f]);
            }
        }
    if (i < Whole) {
        for (int f = 0; f < F; ++f) {
            const __m256d w0 = weights.at(f, i);
            a0[f] = _mm256_fmadd_pd(w0, taps4(s0 + first[f], i), a0[f]);
            if constexpr (Stereo) a1[f] = _mm256_fmadd_pd(w0, taps4(s1 + first[f], i), a1[f]);
        }
        i += 4;
    }
    if constexpr (Left > 0)
        for (int f = 0; f < F; ++f) {
            const __m256d w0 = weights.at(f, i);
            b0[f] = _mm256_fmadd_pd(w0, tail4(s0 + first[f], i, Left), b0[f]);
            if constexpr (Stereo) b1[f] = _mm256_fmadd_pd(w0, tail4(s1 + first[f], i, Left), b1[f]);
        }
    for (int f = 0; f < F; ++f) {
        o0[f] = float(total(_mm256_add_pd(a0[f], b0[f])) * g[f]);
        if constexpr (Stereo) o1[f] = float(total(_mm256_add_pd(a1[f], b1[f])) * g[f]);
    }
}

template <int Half, bool Stereo, int F>
__attribute__((target(QX_AVX2))) QX_UNFUSED inline void framesFixed4(
    const double* table, const double* phases, int resolution, int reach, const double* p, const double* g,
    const float* s0, const float* s1, float* o0, float* o1) noexcept {
    constexpr int Count = 2 * Half - 1;
    std::int32_t first[F];
    // The phase rows hold weights for factor 1, so a group takes them only if the table was given
    // and g is exactly 1.0 for each frame in it. One frame with another factor sends both frames
    // of a pair to the main table, with the same weights as a result.
    bool unit = phases != nullptr;
    for (int f = 0; f < F; ++f) {
        // No cut at 0 here, unlike runFrame: the caller must have passed over positions whose
        // whole part is below Half - 1.
        first[f] = std::int32_t(p[f]) - (Half - 1);
        unit = unit && g[f] == 1.0;
    }
    if (unit) {
        const PhaseWeights4<F> w(phases, resolution, Half, p);
        frameFixed4<Count, Stereo, F>(w, g, first, s0, s1, o0, o1);
    } else {
        const TableWeights4<F> w(table, resolution, reach, p, g, first);
        frameFixed4<Count, Stereo, F>(w, g, first, s0, s1, o0, o1);
    }
}

template <int Half, bool Stereo>
__attribute__((target(QX_AVX2))) QX_UNFUSED void runFixed4(
    const double* table, const double* phases, int resolution, int reach, const double* p, const double* g,
    int frames, const float* const* x, float* const* out) noexcept {
    const float* s0 = x[0];
    const float* s1 = Stereo ? x[1] : x[0];
    float* o0 = out[0];
    float* o1 = Stereo ? out[1] : out[0];
    int j = 0;
    // Frames too near the start have fewer than 2 * Half - 1 taps and need runFrame's cut. The
    // test stops at the first position that is far enough in, so the positions after it must not
    // drop below Half - 1 again, or first would become negative.
    for (; j < frames && std::int32_t(p[j]) < Half - 1; ++j)
        runFrame<frameAvx2>(table, resolution, reach, Half, p[j], g[j], x, Stereo ? 2 : 1, o0 + j, o1 + j);
    // Example with 7 frames of which 2 are near the start: pairs begin at frames 2 and 4, and
    // frame 6 is done alone below.
    for (; j + 2 <= frames; j += 2)
        framesFixed4<Half, Stereo, 2>(table, phases, resolution, reach, p + j, g + j, s0, s1, o0 + j, o1 + j);
    if (j < frames)
        framesFixed4<Half, Stereo, 1>(table, phases, resolution, reach, p + j, g + j, s0, s1, o0 + j, o1 + j);
}

// Turns the half width into a template argument for the four sizes that have fixed forms. Another
// width still works through frameAvx2, but without the phase table. A new case must be a multiple
// of 4 for PhaseWeights4.
template <bool Stereo>
void runAvx2Of(const double* table, const double* phases, int resolution, int reach, int half, const double* p,
               const double* g, int frames, const float* const* x, float* const* out) noexcept {
    switch (half) {
    case 16: return runFixed4<16, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    case 32: return runFixed4<32, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    case 64: return runFixed4<64, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    case 128: return runFixed4<128, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    default: return runOf<frameAvx2>(table, phases, resolution, reach, half, p, g, frames, x, Stereo ? 2 : 1, out);
    }
}

void runAvx2(const double* table, const double* phases, int resolution, int reach, int half, const double* p,
             const double* g, int frames, const float* const* x, unsigned channels, float* const* out) noexcept {
    // More than two channels are rendered as the first two. With no channels nothing is read or
    // written.
    if (channels >= 2) runAvx2Of<true>(table, phases, resolution, reach, half, p, g, frames, x, out);
    else if (channels == 1) runAvx2Of<false>(table, phases, resolution, reach, half, p, g, frames, x, out);
}

#undef QX_AVX2

#define QX_AVX512 "avx512f,avx512dq,avx512vl,avx2,fma"

// The compiler's own AVX-512 helpers start from undefined registers, which
// its flow analysis takes for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The zero-masked form with a full mask converts all eight lanes and starts from a zeroed
// register, not an undefined one.
__attribute__((target(QX_AVX512))) inline __m512d cvt8(__m256 x) noexcept {
    return _mm512_maskz_cvtps_pd(__mmask8(0xFF), x);
}

// Folds the upper four lanes onto the lower four, then adds as total() does. The AVX-512 paths
// share this order and thus their rounding.
__attribute__((target(QX_AVX512))) inline double total8(__m512d a) noexcept {
    return total(_mm256_add_pd(_mm512_castpd512_pd256(a), _mm512_maskz_extractf64x4_pd(__mmask8(0xF), a, 1)));
}

// Eight taps at a time; the same weights, lane for lane.
struct Weights8 {
    __m512d P, G, R, Last, One;
    const double* table;

    __attribute__((target(QX_AVX512))) Weights8(const double* table, int resolution, int reach, double p,
                                                double g) noexcept
        : P(_mm512_set1_pd(p)), G(_mm512_set1_pd(g)), R(_mm512_set1_pd(double(resolution))),
          Last(_mm512_set1_pd(double(reach))), One(_mm512_set1_pd(1.0)), table(table) {}

    __attribute__((target(QX_AVX512), always_inline)) QX_UNFUSED inline __m512d at(
        __m512d k) const noexcept {
        const __m512d d = _mm512_mul_pd(_mm512_sub_pd(P, k), G);
        // As in Weights4, the clamp must come before the conversion, so that surplus lanes read
        // entries reach and reach + 1 and stay inside the table.
        const __m512d t = _mm512_min_pd(_mm512_mul_pd(_mm512_abs_pd(d), R), Last);
        // Entry numbers in 64-bit lanes: they reach the loads' addresses
        // without a sign extension each.
        const __m512i e = _mm512_cvttpd_epi64(t);
        const __m512d f = _mm512_sub_pd(t, _mm512_cvtepi64_pd(e));
        alignas(64) std::int64_t i[8];
        _mm512_store_si512(reinterpret_cast<__m512i*>(i), e);
        // a collects the entry pairs of the even lanes and b those of the odd ones; the unpacks
        // within 128-bit parts then give lanes 0 to 7 in order, entries e in y0 and e + 1 in y1.
        __m512d a = _mm512_castpd128_pd512(_mm_loadu_pd(table + i[0]));
        a = _mm512_insertf64x2(a, _mm_loadu_pd(table + i[2]), 1);
        a = _mm512_insertf64x2(a, _mm_loadu_pd(table + i[4]), 2);
        a = _mm512_insertf64x2(a, _mm_loadu_pd(table + i[6]), 3);
        __m512d b = _mm512_castpd128_pd512(_mm_loadu_pd(table + i[1]));
        b = _mm512_insertf64x2(b, _mm_loadu_pd(table + i[3]), 1);
        b = _mm512_insertf64x2(b, _mm_loadu_pd(table + i[5]), 2);
        b = _mm512_insertf64x2(b, _mm_loadu_pd(table + i[7]), 3);
        const __m512d y0 = _mm512_unpacklo_pd(a, b);
        const __m512d y1 = _mm512_unpackhi_pd(a, b);
        return _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(One, f), y0), _mm512_mul_pd(f, y1));
    }
};

__attribute__((target(QX_AVX512))) void weightsAvx512(const double* table, int resolution, int reach, double p,
                                                      double g, std::int32_t first, int count, double* w) noexcept {
    const Weights8 weights(table, resolution, reach, p, g);
    __m512d k = _mm512_add_pd(_mm512_set1_pd(double(first)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    const __m512d Eight = _mm512_set1_pd(8.0);
    const __m512d Last = _mm512_set1_pd(double(first) + double(count - 1));
    // Each pass writes eight doubles, so w needs room for whole blocks of eight. The store is an
    // unaligned one and asks for no 64-byte alignment.
    for (int i = 0; i < padded(count); i += 8) {
        const __mmask8 inside = _mm512_cmp_pd_mask(k, Last, _CMP_LE_OQ);
        _mm512_storeu_pd(w + i, _mm512_maskz_mov_pd(inside, weights.at(k)));
        k = _mm512_add_pd(k, Eight);
    }
}

__attribute__((target(QX_AVX512))) void dotAvx512(const double* w, int count, double g, const float* const* x,
                                                  unsigned channels, double* sums) noexcept {
    for (unsigned c = 0; c < channels && c < 2; ++c) {
        __m512d a = _mm512_setzero_pd(), b = a;
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            a = _mm512_fmadd_pd(_mm512_loadu_pd(w + i), cvt8(_mm256_loadu_ps(x[c] + i)), a);
            b = _mm512_fmadd_pd(_mm512_loadu_pd(w + i + 8), cvt8(_mm256_loadu_ps(x[c] + i + 8)), b);
        }
        for (; i < count; i += 8) {
            // For count = 31 the paired loop does taps 0 to 15, then i = 16 gets the full mask and
            // i = 24, with 7 taps left, gets 0x7F. The mask covers the samples only: eight weights
            // are loaded regardless, hence the padding in w.
            const __mmask8 m = count - i >= 8 ? __mmask8(0xFF) : __mmask8((1u << (count - i)) - 1);
            // Both leftover blocks go to chain a. frameAvx512 and frameFixed512 do likewise, which
            // keeps their rounding in step with this one.
            a = _mm512_fmadd_pd(_mm512_loadu_pd(w + i), cvt8(_mm256_maskz_loadu_ps(m, x[c] + i)), a);
        }
        sums[c] = total8(_mm512_add_pd(a, b)) * g;
    }
}

__attribute__((target(QX_AVX512))) QX_UNFUSED void frameAvx512(
    const double* table, int resolution, int reach, double p, double g, std::int32_t first, int count,
    const float* const* x, unsigned channels, double* sums) noexcept {
    const Weights8 weights(table, resolution, reach, p, g);
    __m512d k = _mm512_add_pd(_mm512_set1_pd(double(first)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    const __m512d Eight = _mm512_set1_pd(8.0);
    const float* s0 = x[0];
    // Repeats the first channel in mono, so x[1] is not read; the second sum is discarded at the
    // end.
    const float* s1 = channels >= 2 ? x[1] : x[0];
    __m512d a0 = _mm512_setzero_pd(), b0 = a0, a1 = a0, b1 = a0;
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512d w0 = weights.at(k);
        k = _mm512_add_pd(k, Eight);
        const __m512d w1 = weights.at(k);
        k = _mm512_add_pd(k, Eight);
        a0 = _mm512_fmadd_pd(w0, cvt8(_mm256_loadu_ps(s0 + i)), a0);
        a1 = _mm512_fmadd_pd(w0, cvt8(_mm256_loadu_ps(s1 + i)), a1);
        b0 = _mm512_fmadd_pd(w1, cvt8(_mm256_loadu_ps(s0 + i + 8)), b0);
        b1 = _mm512_fmadd_pd(w1, cvt8(_mm256_loadu_ps(s1 + i + 8)), b1);
    }
    for (; i < count; i += 8) {
        // The taps past the last read as silence, whatever their weight.
        const __mmask8 m = count - i >= 8 ? __mmask8(0xFF) : __mmask8((1u << (count - i)) - 1);
        const __m512d w0 = weights.at(k);
        k = _mm512_add_pd(k, Eight);
        a0 = _mm512_fmadd_pd(w0, cvt8(_mm256_maskz_loadu_ps(m, s0 + i)), a0);
        a1 = _mm512_fmadd_pd(w0, cvt8(_mm256_maskz_loadu_ps(m, s1 + i)), a1);
    }
    sums[0] = total8(_mm512_add_pd(a0, b0)) * g;
    if (channels >= 2) sums[1] = total8(_mm512_add_pd(a1, b1)) * g;
}


// The weights of F frames, eight taps at a time from tap i on, as
// Weights8 gives them.
template <int F>
struct TableWeights8 {
    // Two entries even for F = 1, both then built from p[0]; frameFixed512 asserts that F is 1 or
    // 2.
    Weights8 w[2];
    __m512d k[F];

    __attribute__((target(QX_AVX512))) TableWeights8(const double* table, int resolution, int reach,
                                                     const double* p, const double* g,
                                                     const std::int32_t* first) noexcept
        : w{Weights8(table, resolution, reach, p[0], g[0]), Weights8(table, resolution, reach, p[F - 1], g[F - 1])} {
        for (int f = 0; f < F; ++f)
            k[f] = _mm512_add_pd(_mm512_set1_pd(double(first[f])), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    }
    // Tap numbers first + i + lane are whole numbers, exact however formed.
    __attribute__((target(QX_AVX512), always_inline)) QX_UNFUSED inline __m512d at(int f,
                                                                                           int i) const noexcept {
        return w[f].at(_mm512_add_pd(k[f], _mm512_set1_pd(double(i))));
    }
};

// The same weights at the cut-off factor 1 from the rows of the phase
// table. There, for a frame at p >= half - 1 (so that p - k is exact), the
// distance of a tap up to the frame's own is frac + m and of one after it
// m - frac (whole m): times R, a power of two, they are exact too, so every
// tap before (after) reads its entries at the same phase with the same
// fraction f (1 - f, or 0 when f is 0), entries one row of the phase table
// apart. The rows give the very entries, and the same operations on them
// the very weights.
template <int F>
struct PhaseWeights8 {
    const double* left0[F];
    const double* left1[F];
    const double* right0[F];
    const double* right1[F];
    __m512d fl[F], fr[F];
    __m512d One;
    int half;

    __attribute__((target(QX_AVX512))) PhaseWeights8(const double* phases, int resolution, int half,
                                                     const double* p) noexcept
        : One(_mm512_set1_pd(1.0)), half(half) {
        const double* right = phases + std::ptrdiff_t(resolution + 1) * half;
        for (int f = 0; f < F; ++f) {
            // Truncation equals rounding down here because p is at least half - 1. A negative p
            // would give a negative fraction and a row before the table.
            const double frac = p[f] - double(std::int32_t(p[f]));
            const double t = frac * double(resolution);
            const int e = int(t);
            const double l = t - double(e);
            left0[f] = phases + std::ptrdiff_t(e) * half;
            left1[f] = left0[f] + half;
            // The rows are chosen as in PhaseWeights4: with l above 0, right rows e + 2 and e + 1
            // and fraction 1 - l; with l equal to 0, rows e + 1 and e and fraction 0.
            if (l > 0) {
                right0[f] = right + std::ptrdiff_t(e + 2) * half;
                right1[f] = right + std::ptrdiff_t(e + 1) * half;
                fr[f] = _mm512_set1_pd(1.0 - l);
            } else {
                right0[f] = right + std::ptrdiff_t(e + 1) * half;
                right1[f] = right + std::ptrdiff_t(e) * half;
                fr[f] = _mm512_setzero_pd();
            }
            fl[f] = _mm512_set1_pd(l);
        }
    }
    __attribute__((target(QX_AVX512), always_inline)) QX_UNFUSED inline __m512d at(int f,
                                                                                           int i) const noexcept {
        // The whole block of eight falls on one side, so half must be a multiple of 8 here, a
        // stricter rule than in the four-lane form.
        const bool left = i < half;
        const double* y0 = left ? left0[f] + i : right0[f] + (i - half);
        const double* y1 = left ? left1[f] + i : right1[f] + (i - half);
        const __m512d ff = left ? fl[f] : fr[f];
        return _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(One, ff), _mm512_loadu_pd(y0)),
                             _mm512_mul_pd(ff, _mm512_loadu_pd(y1)));
    }
};

// frameAvx512 with the tap count known: the same operations in the same
// order, so the same sums, without the per-frame setup, call and tail
// bookkeeping. F frames at a time, their instructions side by side, so that
// one frame's table reads and sums overlap the other's.
template <int Count, bool Stereo, int F, class W>
__attribute__((target(QX_AVX512), always_inline)) QX_UNFUSED inline void frameFixed512(
    const W& weights, const double* g, const std::int32_t* first, const float* s0, const float* s1, float* o0,
    float* o1) noexcept {
    static_assert(F == 1 || F == 2);
    __m512d a0[F], b0[F], a1[F], b1[F];
    for (int f = 0; f < F; ++f) a0[f] = b0[f] = a1[f] = b1[f] = _mm512_setzero_pd();
    int i = 0;
    for (; i + 16 <= Count; i += 16)
        for (int f = 0; f < F; ++f) {
            const __m512d w0 = weights.at(f, i);
            const __m512d w1 = weights.at(f, i + 8);
            const float* x0 = s0 + first[f];
            a0[f] = _mm512_fmadd_pd(w0, cvt8(_mm256_loadu_ps(x0 + i)), a0[f]);
            b0[f] = _mm512_fmadd_pd(w1, cvt8(_mm256_loadu_ps(x0 + i + 8)), b0[f]);
            if constexpr (Stereo) {
                const float* x1 = s1 + first[f];
                a1[f] = _mm512_fmadd_pd(w0, cvt8(_mm256_loadu_ps(x1 + i)), a1[f]);
                b1[f] = _mm512_fmadd_pd(w1, cvt8(_mm256_loadu_ps(x1 + i + 8)), b1[f]);
            }
        }
    for (; i < Count; i += 8)
        for (int f = 0; f < F; ++f) {
            // Count and the block size are constants, so the mask can be worked out at compile
            // time once the loop is unrolled: for Count = 31 it is 0xFF at i = 16 and 0x7F at i =
            // 24.
            const __mmask8 m = Count - i >= 8 ? __mmask8(0xFF) : __mmask8((1u << (Count - i)) - 1);
            const __m512d w0 = weights.at(f, i);
            a0[f] = _mm512_fmadd_pd(w0, cvt8(_mm256_maskz_loadu_ps(m, s0 + first[f] + i)), a0[f]);
            if constexpr (Stereo)
                a1[f] = _mm512_fmadd_pd(w0, cvt8(_mm256_maskz_loadu_ps(m, s1 + first[f] + i)), a1[f]);
        }
    for (int f = 0; f < F; ++f) {
        o0[f] = float(total8(_mm512_add_pd(a0[f], b0[f])) * g[f]);
        if constexpr (Stereo) o1[f] = float(total8(_mm512_add_pd(a1[f], b1[f])) * g[f]);
    }
}

template <int Half, bool Stereo, int F>
__attribute__((target(QX_AVX512))) QX_UNFUSED inline void framesFixed512(
    const double* table, const double* phases, int resolution, int reach, const double* p, const double* g,
    const float* s0, const float* s1, float* o0, float* o1) noexcept {
    constexpr int Count = 2 * Half - 1;
    std::int32_t first[F];
    bool unit = phases != nullptr;
    for (int f = 0; f < F; ++f) {
        // Not cut at 0, so the whole part of p[f] must be at least Half - 1; runFixed512 sees to
        // that before it calls.
        first[f] = std::int32_t(p[f]) - (Half - 1);
        // Exact equality is meant: the rows carry no scaling, so even a factor very close to 1 has
        // to use the main table.
        unit = unit && g[f] == 1.0;
    }
    if (unit) {
        const PhaseWeights8<F> w(phases, resolution, Half, p);
        frameFixed512<Count, Stereo, F>(w, g, first, s0, s1, o0, o1);
    } else {
        const TableWeights8<F> w(table, resolution, reach, p, g, first);
        frameFixed512<Count, Stereo, F>(w, g, first, s0, s1, o0, o1);
    }
}

// Frames whose taps would start before frame 0 take the general form.
template <int Half, bool Stereo>
__attribute__((target(QX_AVX512))) QX_UNFUSED void runFixed512(
    const double* table, const double* phases, int resolution, int reach, const double* p, const double* g,
    int frames, const float* const* x, float* const* out) noexcept {
    const float* s0 = x[0];
    const float* s1 = Stereo ? x[1] : x[0];
    float* o0 = out[0];
    float* o1 = Stereo ? out[1] : out[0];
    int j = 0;
    // Positions only grow: such frames come first, if at all.
    for (; j < frames && std::int32_t(p[j]) < Half - 1; ++j)
        runFrame<frameAvx512>(table, resolution, reach, Half, p[j], g[j], x, Stereo ? 2 : 1, o0 + j, o1 + j);
    for (; j + 2 <= frames; j += 2)
        framesFixed512<Half, Stereo, 2>(table, phases, resolution, reach, p + j, g + j, s0, s1, o0 + j, o1 + j);
    if (j < frames)
        framesFixed512<Half, Stereo, 1>(table, phases, resolution, reach, p + j, g + j, s0, s1, o0 + j, o1 + j);
}

template <bool Stereo>
void runAvx512Of(const double* table, const double* phases, int resolution, int reach, int half, const double* p,
                 const double* g, int frames, const float* const* x, float* const* out) noexcept {
    // A width added here must be a multiple of 8 for PhaseWeights8. Widths without a case run
    // through frameAvx512 one frame at a time and leave the phase table unused.
    switch (half) {
    case 16: return runFixed512<16, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    case 32: return runFixed512<32, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    case 64: return runFixed512<64, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    case 128: return runFixed512<128, Stereo>(table, phases, resolution, reach, p, g, frames, x, out);
    default:
        return runOf<frameAvx512>(table, phases, resolution, reach, half, p, g, frames, x, Stereo ? 2 : 1, out);
    }
}

void runAvx512(const double* table, const double* phases, int resolution, int reach, int half, const double* p,
               const double* g, int frames, const float* const* x, unsigned channels, float* const* out) noexcept {
    if (channels >= 2) runAvx512Of<true>(table, phases, resolution, reach, half, p, g, frames, x, out);
    else if (channels == 1) runAvx512Of<false>(table, phases, resolution, reach, half, p, g, frames, x, out);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Tests each extension named in QX_AVX512; adding one there calls for a test here, or the kernel
// could meet an illegal instruction. The init call comes first because this runs during static
// initialisation, when the CPU data may not be set up yet.
bool hasAvx512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// FMA is tested separately because AVX2 does not imply it, and the dot products use both.
bool hasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#endif

// Joins weightsPlain and a dot product into the one-frame form that runOf expects. The buffer is
// on the stack, so padded(count) must not exceed MaxPadded; that is not checked here.
template <auto Dot>
void frameOf(const double* table, int resolution, int reach, double p, double g, std::int32_t first, int count,
             const float* const* x, unsigned channels, double* sums) noexcept {
    alignas(32) double w[MaxPadded];
    weightsPlain(table, resolution, reach, p, g, first, count, w);
    Dot(w, count, g, x, channels, sums);
}

// Differs from plainKernel only in the dot product and what is built on it; the weights come from
// the same function.
constexpr Kernel referenceKernel{weightsPlain, dotReference, frameOf<dotReference>, runOf<frameOf<dotReference>>,
                                 "reference"};
constexpr Kernel plainKernel{weightsPlain, dotPlain, frameOf<dotPlain>, runOf<frameOf<dotPlain>>, "SSE2"};
#if QX_SINC_X86
constexpr Kernel avx2Kernel{weightsAvx2, dotAvx2, frameAvx2, runAvx2, "AVX2+FMA"};
constexpr Kernel avx512Kernel{weightsAvx512, dotAvx512, frameAvx512, runAvx512, "AVX-512"};
#endif

// The kernels this CPU can run, in the order reference, plain, AVX2, AVX-512. Entries from count
// on are null and must not be followed.
struct Choice {
    const Kernel* all[4];
    int count;
};

Choice choose() noexcept {
#if QX_SINC_X86
    // The widest set is tested first. hasAvx512 also requires AVX2 and FMA, so the AVX2 kernel can
    // be listed along with it unasked.
    if (hasAvx512()) return {{&referenceKernel, &plainKernel, &avx2Kernel, &avx512Kernel}, 4};
    if (hasAvx2()) return {{&referenceKernel, &plainKernel, &avx2Kernel, nullptr}, 3};
#endif
    return {{&referenceKernel, &plainKernel, nullptr, nullptr}, 2};
}

const Choice& chosen() noexcept {
    // A local static is built on first use, so the list is ready even for a caller that runs in
    // another static initialiser, and the CPU is asked only once.
    static const Choice c = choose();
    return c;
}

// Chosen during static initialisation; a render before it (there is none)
// would take the plain kernel.
const Kernel* active = &plainKernel;
// The variable exists for the side effect of its initialiser, which puts the last supported kernel
// in place. active itself starts from a constant address, so it is valid before any such code runs
// and is never null.
const bool activeChosen = [] {
    active = chosen().all[chosen().count - 1];
    return true;
}();

} // namespace sinckernel_detail

const Kernel& kernel() noexcept { return *sinckernel_detail::active; }

int kernelCount() noexcept { return sinckernel_detail::chosen().count; }

// Out-of-range numbers are pulled to the nearest end: -1 gives the reference kernel, and a number
// past the list gives the last one the CPU supports.
const Kernel& kernelAt(int index) noexcept {
    const auto& c = sinckernel_detail::chosen();
    return *c.all[std::clamp(index, 0, c.count - 1)];
}

// Stores the address and no copy, so k must outlive its use, and it must be a kernel this CPU can
// run, such as one from kernelAt. The former kernel is returned so that a caller can put it back
// with a second call. The pointer is a plain one without locking, so switch while no other thread
// is reading it.
const Kernel& use(const Kernel& k) noexcept {
    const Kernel& before = *sinckernel_detail::active;
    sinckernel_detail::active = &k;
    return before;
}

} // namespace ZEZuvu::Synth::Sinc

#undef QX_AVX512
#undef QX_SINC_X86
