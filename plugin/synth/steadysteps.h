#pragma once
// Positions moved by one steady step: p, p + s, p + 2s, ... as the render
// loops form them, one double add per frame, each add waiting on the one
// before. When none of those adds rounds, the k-th sum is p + k s exactly,
// which needs no chain: the loops then form the positions side by side and
// find where a bound stops them without walking there. Render thread: no
// state, no allocation.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZEZuvu::Synth::SteadySteps {

// Exponents of the highest and the lowest set bit of a finite double other
// than 0: x lies in [2^high, 2^(high + 1)) and is a multiple of 2^low.
struct Bits {
    int high, low;
};

[[gnu::always_inline]] inline bool bitsOf(double x, Bits& b) noexcept {
    const std::uint64_t u = std::bit_cast<std::uint64_t>(x);
    const int e = int((u >> 52) & 0x7ff);
    std::uint64_t m = u & ((std::uint64_t(1) << 52) - 1);
    if (e == 0x7ff || (e == 0 && m == 0)) return false;
    if (e == 0) {
        b.high = 63 - std::countl_zero(m) - 1074;
        b.low = std::countr_zero(m) - 1074;
    } else {
        m |= std::uint64_t(1) << 52;
        b.high = e - 1023;
        b.low = std::countr_zero(m) + e - 1075;
    }
    return true;
}

// Most steps one check covers: n s stays exact for a step with the 24
// significant bits of a float.
constexpr int MaxSteps = 1 << 20;

// Whether adding the step s (a float's value, above 0) to p one frame
// after the other, n times (0 < n <= MaxSteps), rounds none of the sums, so
// that the k-th sum is p + k s and is formed exactly as such. Every sum is a
// multiple of g, the lowest set bit of p and s, and a multiple of g below
// 2^53 g in magnitude is a double. The sums lie between p and p + n s;
// rounding p + n s reaches 2^53 g exactly when the sum itself does, so the
// rounded end decides (at worst refusing a sum that ends on 2^53 g).
[[gnu::always_inline]] inline bool exact(double p, double s, int n) noexcept {
    Bits bs, bp, be;
    if (!(s > 0) || n <= 0 || n > MaxSteps || !bitsOf(s, bs)) return false;
    int low = bs.low, high = -1075;
    if (p != 0) {
        if (!bitsOf(p, bp)) return false;
        low = bp.low < low ? bp.low : low;
        high = bp.high;
    }
    const double end = p + double(n) * s;
    if (end != 0) {
        if (!bitsOf(end, be)) return false;
        high = be.high > high ? be.high : high;
    }
    return high < low + 53;
}

// exact() for one step asked of many positions: what depends on the step
// alone is found once. With g a bit at or below the lowest set bit of s, a
// p >= 0 that is a multiple of g makes every sum one, and the sums stay
// exact while p + n s lies below 2^53 g. A p that is not such a multiple is
// refused here though exact() may take it, so a refusal says only "not
// known"; whatever is taken, exact() takes too.
struct Grid {
    // p + carry - carry gives p back exactly when p (>= 0, below 2^52 g) is
    // a multiple of g, and a p at or above 2^52 g only when it is a multiple
    // of a bit above g. A step refused (not above 0, not finite) takes no p.
    double carry = 0, limit = 0;

    Grid() = default;
    explicit Grid(float s) noexcept {
        Bits b;
        const double d = double(s);
        if (!(d > 0) || !bitsOf(d, b)) return;
        // A step of few significant bits (1, 2, 0.5) gets the grid of a
        // float of all 24 at its exponent: positions left by an earlier
        // step of that binade lie on it too. Any bit at or below the step's
        // lowest one is a bit every sum is a multiple of.
        const int low = std::min(b.low, b.high - 23);
        carry = std::ldexp(1.0, low + 52);
        limit = std::ldexp(1.0, low + 53);
    }
    // Whether exact(p, s, n) holds by the test above, s the step the grid
    // was made for; `last` is then p + n s as the loops form it.
    [[gnu::always_inline]] inline bool exact(double p, double s, int n, double& last) const noexcept {
        if (!(p >= 0) || unsigned(n - 1) >= unsigned(MaxSteps) || !((p + carry) - carry == p)) return false;
        last = p + double(n) * s;
        return last < limit;
    }
};

// How many of p + k s, k = 0 .. n - 1, lie below `bound` before the first
// that does not (as the loops' `p < bound` sees it: a bound that is not a
// number stops at once). Every one of p + k s for k <= n must be exact (see
// exact()), which keeps them rising; the quotient only guesses where the
// crossing lies and the compares settle it, so the answer is exact.
inline int below(double p, double s, double bound, int n) noexcept {
    const double e = (bound - p) / s;
    int k = 0;
    // p + int(e) s lies below the bound unless the quotient rounded up
    // onto a whole number: the guess one past it is the answer nearly
    // always, and each loop below then makes just its one compare.
    if (e >= double(n)) k = n;
    else if (e > 0) k = int(e) + 1;
    while (k > 0 && !(p + double(k - 1) * s < bound)) --k;
    while (k < n && p + double(k) * s < bound) ++k;
    return k;
}

// ps[k] = p + k s - base for k = 0 .. n - 1: what the serial sums give once
// exact() has said they round nowhere (the subtraction rounds as it rounds
// there, on the same values).
inline void fill(double p, double s, double base, int n, double* ps) noexcept {
    for (int k = 0; k < n; ++k) ps[k] = (p + double(k) * s) - base;
}

// The positions a serial loop forms from p by the steps s[0 .. n) (floats,
// 0 < n): ps[k] = p + s[0] + ... + s[k - 1] for k < n, and the one after
// the last into `end`, when none of the serial sums rounds; false, with ps
// and end unspecified, when that is not known. Every step a positive
// normal float is a multiple of 2^(e - 23), e the exponent of the least of
// them, and p >= 0 of its lowest set bit: every sum, in any order of the
// adds, is then a multiple of g, the lower of the two, no greater than the
// last sum; below 2^53 g all of them are doubles, so exact. A last sum that
// rounds reaches 2^53 g when the exact one does, so the rounded last sum
// decides. The adds then need no chain: two frames a turn.
inline bool sums(double p, const float* s, int n, double* ps, double& end) noexcept {
    if (!(p >= 0) || std::signbit(p)) return false;
#if defined(__SSE2__)
    // Positive normal floats are those whose bits, as signed integers, lie
    // in [2^23, 255 << 23).
    const __m128i below = _mm_set1_epi32(0x00800000), above = _mm_set1_epi32(0x7f7fffff);
    __m128d carry = _mm_set1_pd(p);
    __m128 least = _mm_set1_ps(s[0]);
    __m128i bad = _mm_setzero_si128();
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 v = _mm_loadu_ps(s + k);
        const __m128i bits = _mm_castps_si128(v);
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmplt_epi32(bits, below), _mm_cmpgt_epi32(bits, above)));
        least = _mm_min_ps(least, v);
        // Steps [s0, s1] and [s2, s3]; sa = [0, s0] and sb = [0, s2]: the
        // positions of frames k .. k + 3 are the carry plus sa, and the carry
        // plus s0 + s1 plus sb.
        const __m128d a = _mm_cvtps_pd(v), b = _mm_cvtps_pd(_mm_movehl_ps(v, v));
        const __m128d sa = _mm_unpacklo_pd(_mm_setzero_pd(), a), sb = _mm_unpacklo_pd(_mm_setzero_pd(), b);
        const __m128d pa = _mm_add_pd(a, sa), pb = _mm_add_pd(b, sb);
        const __m128d half = _mm_add_pd(carry, _mm_unpackhi_pd(pa, pa));
        _mm_storeu_pd(ps + k, _mm_add_pd(carry, sa));
        _mm_storeu_pd(ps + k + 2, _mm_add_pd(half, sb));
        carry = _mm_add_pd(half, _mm_unpackhi_pd(pb, pb));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    float low4[4];
    _mm_storeu_ps(low4, least);
    float minimum = std::min(std::min(low4[0], low4[1]), std::min(low4[2], low4[3]));
    double q = _mm_cvtsd_f64(carry);
#else
    float minimum = s[0];
    double q = p;
    int k = 0;
#endif
    for (; k < n; ++k) {
        const float v = s[k];
        const std::uint32_t u = std::bit_cast<std::uint32_t>(v);
        if (u < 0x00800000u || u >= 0x7f800000u) return false;
        minimum = std::min(minimum, v);
        ps[k] = q;
        q += double(v);
    }
    int low = int((std::bit_cast<std::uint32_t>(minimum) >> 23) & 0xff) - 127 - 23;
    Bits b;
    if (p != 0) {
        if (!bitsOf(p, b)) return false;
        low = b.low < low ? b.low : low;
    }
    if (!bitsOf(q, b) || !(b.high < low + 53)) return false;
    end = q;
    return true;
}

// Whether x[0 .. n) all compare equal to x[0] (a value that is not a
// number equals nothing, so a pitch buffer holding one is never steady); n > 0.
inline bool allEqual(const float* x, int n) noexcept {
    const float v = x[0];
    int k = 0;
    bool same = true;
#if defined(__SSE2__)
    const __m128 vv = _mm_set1_ps(v);
    __m128 eq = _mm_cmpeq_ps(vv, vv);
    for (; k + 4 <= n; k += 4) eq = _mm_and_ps(eq, _mm_cmpeq_ps(_mm_loadu_ps(x + k), vv));
    same = _mm_movemask_ps(eq) == 0xf;
#endif
    for (; k < n; ++k) same = same && x[k] == v;
    return same;
}

} // namespace ZEZuvu::Synth::SteadySteps
