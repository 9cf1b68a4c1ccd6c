// The linear and Hermite runs of kernels.h with their positions in 256-bit
// vectors: per lane the very arithmetic of the SSE2 form (no fused
// multiply-add is available to the target), so every sample is the same;
// only the integer parts may be found another way, to the same bits.
#include "plugin/synth/kernels.h"

#if QX_KERNELS_SSE2
#include <immintrin.h>

#include <cstddef>
#include <type_traits>

namespace ZEZuvu::Synth::Kernels::avx2 {
namespace {

bool detect() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Where the lanes of a four fold (see Folded): the other kinds of
// positions do not.
struct NoFold {
    __attribute__((target("avx2"), always_inline)) __m256d position(__m256d p) const noexcept { return p; }
    __attribute__((target("avx2"), always_inline)) __m256d bias(__m256d, __m256d c) const noexcept { return c; }
};

// Positions p + j s of frames j .. j + 3, from j = 0 on; or four of a list.
struct SteppedFour : NoFold {
    __m256d p, s, k;
    __attribute__((target("avx2"), always_inline)) explicit SteppedFour(Stepped ps) noexcept
        : p(_mm256_set1_pd(ps.p)), s(_mm256_set1_pd(ps.s)), k(_mm256_set_pd(3.0, 2.0, 1.0, 0.0)) {}
    __attribute__((target("avx2"), always_inline)) __m256d next(int) noexcept {
        const __m256d at = _mm256_add_pd(p, _mm256_mul_pd(k, s));
        k = _mm256_add_pd(k, _mm256_set1_pd(4.0));
        return at;
    }
};

// The same when no sum rounds: each four is the last plus 4 s.
struct ExactFour : NoFold {
    __m256d at, s4;
    __attribute__((target("avx2"), always_inline)) explicit ExactFour(Exact ps) noexcept
        : at(_mm256_add_pd(_mm256_set1_pd(ps.p), _mm256_mul_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(ps.s)))),
          s4(_mm256_set1_pd(4.0 * ps.s)) {}
    __attribute__((target("avx2"), always_inline)) __m256d next(int) noexcept {
        const __m256d here = at;
        at = _mm256_add_pd(at, s4);
        return here;
    }
};

// And through a loop's end: a four folds apart from that chain of adds.
struct FoldedFour : ExactFour {
    __m256d fold, back;
    __attribute__((target("avx2"), always_inline)) explicit FoldedFour(Folded ps) noexcept
        : ExactFour(ps), fold(_mm256_set1_pd(ps.fold)), back(_mm256_set1_pd(ps.back)) {}
    // The folded positions; or, for the integer parts t of the positions
    // before the fold, what to add to t for t - back where they fold and c
    // elsewhere (c - back is exact: a large power of two less a loop's
    // length).
    __attribute__((target("avx2"), always_inline)) __m256d position(__m256d p) const noexcept {
        return _mm256_sub_pd(p, _mm256_and_pd(_mm256_cmp_pd(p, fold, _CMP_GE_OQ), back));
    }
    __attribute__((target("avx2"), always_inline)) __m256d bias(__m256d p, __m256d c) const noexcept {
        return _mm256_blendv_pd(c, _mm256_sub_pd(c, back), _mm256_cmp_pd(p, fold, _CMP_GE_OQ));
    }
};

// Around a loop any number of times (see Cyclic): two chains of fours,
// each four the one two before it eight steps on, folded once at most;
// the positions are folded when they come, so the split takes them as any.
struct CyclicFour : NoFold {
    __m256d here, then, s8, s8back, fold;
    __attribute__((target("avx2"), always_inline)) explicit CyclicFour(Cyclic ps) noexcept
        : s8(_mm256_set1_pd(8.0 * ps.s)), s8back(_mm256_set1_pd(8.0 * ps.s - ps.back)), fold(_mm256_set1_pd(ps.fold)) {
        const __m256d p = _mm256_set1_pd(ps.p), s = _mm256_set1_pd(ps.s), back = _mm256_set1_pd(ps.back);
        const __m256d k = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
        auto once = [&](__m256d q) __attribute__((target("avx2"), always_inline)) {
            return _mm256_sub_pd(q, _mm256_and_pd(_mm256_cmp_pd(q, fold, _CMP_GE_OQ), back));
        };
        here = once(_mm256_add_pd(p, _mm256_mul_pd(k, s)));
        then = once(_mm256_add_pd(p, _mm256_mul_pd(_mm256_add_pd(k, _mm256_set1_pd(4.0)), s)));
    }
    // 8 s - back is exact (both multiples of the bit, the difference no
    // larger than either), and so is the four it gives: the very doubles of
    // the four less the loop's length.
    __attribute__((target("avx2"), always_inline)) __m256d next(int) noexcept {
        const __m256d at = here;
        const __m256d on = _mm256_add_pd(at, s8);
        here = then;
        then = _mm256_blendv_pd(on, _mm256_add_pd(at, s8back), _mm256_cmp_pd(on, fold, _CMP_GE_OQ));
        return at;
    }
};

struct ListedFour : NoFold {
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
template <> struct FourOf<Exact> {
    using type = ExactFour;
};
template <> struct FourOf<Folded> {
    using type = FoldedFour;
};
template <> struct FourOf<Cyclic> {
    using type = CyclicFour;
};
template <> struct FourOf<Listed> {
    using type = ListedFour;
};

// Lane i of n.
template <int I>
__attribute__((target("avx2"), always_inline)) inline int lane(__m128i n) noexcept {
    return I == 0 ? _mm_cvtsi128_si32(n) : _mm_extract_epi32(n, I);
}

// The frame offsets and fractions of four positions. Where every position
// of the run is at or above 0 (Unsigned), the integer part is the position
// rounded toward zero, exact in a double, and subtracting it gives the very
// fraction the conversion to integers and back gives, without that second
// conversion. The linear frames (Direct) take the offsets from it as well:
// 2^52 added leaves it in the low word of the lane's bits, where an
// extract of that word reaches it, which spares the first conversion too;
// the cubic ones, whose loads are heavier on the shuffles, keep that
// conversion. Positions below 0 (a list's) keep both: there -0 rounded
// stays -0 and would turn the fraction's sign. Positions that fold (see
// Folded) fold before the split; the linear frames split first and take
// the fold into the offsets alone, where the folded positions differ: a
// position a whole number of frames away has the same fraction.
template <bool Unsigned, bool Direct, class Folds>
__attribute__((target("avx2"), always_inline)) inline __m128 split(__m256d p, std::ptrdiff_t* k,
                                                                   const Folds& folds) noexcept {
    if constexpr (!(Unsigned && Direct)) p = folds.position(p);
    if constexpr (Unsigned) {
        const __m256d t = _mm256_round_pd(p, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        if constexpr (Direct) {
            const __m256i bits = _mm256_castpd_si256(_mm256_add_pd(t, folds.bias(p, _mm256_set1_pd(0x1p52))));
            const __m128i lo = _mm256_castsi256_si128(bits), hi = _mm256_extracti128_si256(bits, 1);
            k[0] = std::ptrdiff_t(std::uint32_t(_mm_cvtsi128_si32(lo)));
            k[1] = std::ptrdiff_t(std::uint32_t(_mm_extract_epi32(lo, 2)));
            k[2] = std::ptrdiff_t(std::uint32_t(_mm_cvtsi128_si32(hi)));
            k[3] = std::ptrdiff_t(std::uint32_t(_mm_extract_epi32(hi, 2)));
        } else {
            const __m128i n = _mm256_cvttpd_epi32(p);
            k[0] = std::ptrdiff_t(std::uint32_t(lane<0>(n))), k[1] = std::ptrdiff_t(std::uint32_t(lane<1>(n)));
            k[2] = std::ptrdiff_t(std::uint32_t(lane<2>(n))), k[3] = std::ptrdiff_t(std::uint32_t(lane<3>(n)));
        }
        return _mm256_cvtpd_ps(_mm256_sub_pd(p, t));
    } else {
        const __m128i n = _mm256_cvttpd_epi32(p);
        k[0] = lane<0>(n), k[1] = lane<1>(n), k[2] = lane<2>(n), k[3] = lane<3>(n);
        return _mm256_cvtpd_ps(_mm256_sub_pd(p, _mm256_cvtepi32_pd(n)));
    }
}

// Frames n and n + 1 of four lanes as a and b, from pairs that each lane
// reads at its own offset: two pairs to a vector, then split.
__attribute__((target("avx2"), always_inline)) inline void pairs(const float* x, const std::ptrdiff_t* k, __m128& a,
                                                                 __m128& b) noexcept {
    auto two = [x](std::ptrdiff_t lo, std::ptrdiff_t hi) {
        return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + lo))),
                            reinterpret_cast<const __m64*>(x + hi));
    };
    const __m128 q01 = two(k[0], k[1]), q23 = two(k[2], k[3]);
    a = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
}

// Four frames of every channel from positions p (lanes j .. j + 3): the
// integer parts toward zero and the fractions rounded to float, as Split4
// gives them, then linearFour's or hermiteFour's arithmetic.
template <unsigned C, bool Cubic, bool Unsigned, class Folds>
__attribute__((target("avx2"), always_inline)) inline void four(const float* const* x, float* const* o, int j,
                                                                __m256d p, const Folds& folds) noexcept {
    std::ptrdiff_t k[4];
    const __m128 f = split<Unsigned, !Cubic>(p, k, folds);
    if constexpr (Cubic) {
        for (unsigned c = 0; c < C; ++c) _mm_storeu_ps(o[c] + j, hermiteFour(x[c], k, f));
    } else {
        const __m128 g = _mm_sub_ps(_mm_set1_ps(1.0f), f);
        for (unsigned c = 0; c < C; ++c) {
            __m128 a, b;
            pairs(x[c], k, a, b);
            _mm_storeu_ps(o[c] + j, _mm_add_ps(_mm_mul_ps(b, f), _mm_mul_ps(a, g)));
        }
    }
}

// Four frames at a time (two fours to a turn), then the rest frame by
// frame, as the SSE2 form. The channels' pointers are copied first: the
// stores could alias the arrays that hold them, which would reload them
// every frame.
template <unsigned C, bool Cubic, bool Unsigned, class Positions>
__attribute__((target("avx2"))) void runOf(const float* const* xs, Positions ps, int count,
                                           float* const* os) noexcept {
    const float* x[C];
    float* o[C];
    for (unsigned c = 0; c < C; ++c) x[c] = xs[c], o[c] = os[c];
    typename FourOf<Positions>::type positions(ps);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256d p0 = positions.next(j), p1 = positions.next(j + 4);
        four<C, Cubic, Unsigned>(x, o, j, p0, positions);
        four<C, Cubic, Unsigned>(x, o, j + 4, p1, positions);
    }
    if (j + 4 <= count) {
        four<C, Cubic, Unsigned>(x, o, j, positions.next(j), positions);
        j += 4;
    }
    for (; j < count; ++j) {
        const Split s(ps[j]);
        for (unsigned c = 0; c < C; ++c)
            o[c][j] = Cubic ? hermite(x[c][s.n - 1], x[c][s.n], x[c][s.n + 1], x[c][s.n + 2], s.f)
                            : linear(x[c][s.n], x[c][s.n + 1], s.f);
    }
}

// Positions p + j s with p and s at or above 0 are all at or above 0; a
// list is taken as it comes.
template <unsigned C, bool Cubic, class Positions>
__attribute__((target("avx2"))) void run(const float* const* x, Positions ps, int count, float* const* o) noexcept {
    if constexpr (std::is_base_of_v<Stepped, Positions>)
        if (ps.p >= 0 && ps.s >= 0) return runOf<C, Cubic, true>(x, ps, count, o);
    runOf<C, Cubic, false>(x, ps, count, o);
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
QX_RUNS(1, Exact)
QX_RUNS(2, Exact)
QX_RUNS(1, Folded)
QX_RUNS(2, Folded)
QX_RUNS(1, Cyclic)
QX_RUNS(2, Cyclic)
QX_RUNS(1, Listed)
QX_RUNS(2, Listed)
#undef QX_RUNS

} // namespace ZEZuvu::Synth::Kernels::avx2
#endif
