#pragma once
// A complex FFT of a size fixed at compile time: mixed radix (4, then 2)
// decimation in time, in place through a scratch copy on the stack. The
// recursion, factors, loop bounds and twiddle strides are all resolved at
// compile time; the twiddles are read from a table filled at load. Safe on
// any thread: only the static tables are shared, and they are read-only.
#include <complex>
#include <cstddef>
#include <cstring>
#include <new>
#include <numbers>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KRLib::Math {

namespace detail {

template <typename T, typename Seq> struct TwiddleTable;

// Entry k is exp(-2 pi i k / N), its angle formed in the scalar type.
template <typename T, std::size_t... I>
struct TwiddleTable<T, std::index_sequence<I...>> {
    static constexpr std::size_t N = sizeof...(I);
    static inline std::complex<T> twiddles[N];
    static inline bool initialized = false;

    static bool fill() noexcept {
        if (!initialized) {
            const T pi = T(std::numbers::pi);
            for (std::size_t k = 0; k < N; ++k) {
                const T theta = pi * T(-2) * T(k) / T(N);
                twiddles[k] = std::exp(std::complex<T>(0, theta));
            }
            initialized = true;
        }
        return true;
    }
    // Filled during static initialisation of every program that uses the size.
    static inline const bool filled = fill();
};

} // namespace detail

template <typename T, std::size_t N>
class KissFFT {
public:
    using Complex = std::complex<T>;
    using Table = detail::TwiddleTable<T, std::make_index_sequence<N>>;
    static_assert(N >= 2 && (N & (N - 1)) == 0, "sizes are powers of two");

    // data[k] = sum x[n] exp(-2 pi i n k / N), unscaled, natural order.
    void fft(Complex* data) const noexcept {
        (void)Table::filled;
        // Raw storage: the copy creates the values, nothing is zeroed first.
        alignas(Complex) unsigned char raw[N * sizeof(Complex)];
        std::memcpy(raw, data, sizeof raw);
        work<N, 1>(data, std::launder(reinterpret_cast<const Complex*>(raw)), 0);
    }

    // data[n] = (1/N) sum X[k] exp(+2 pi i n k / N).
    void ifft(Complex* data) const noexcept {
        for (std::size_t i = 0; i < N; ++i) data[i] = Complex(data[i].real(), -data[i].imag());
        fft(data);
        constexpr T scale = T(1) / T(N);
        for (std::size_t i = 0; i < N; ++i) data[i] = Complex(data[i].real() * scale, data[i].imag() * -scale);
    }

private:
    static Complex mul(Complex x, Complex y) noexcept {
        const T a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
        return Complex(a * c - b * d, a * d + b * c);
    }

    // Output block of length L read from the scratch at b with stride S.
    template <std::size_t L, std::size_t S>
    static void work(Complex* out, const Complex* in, std::size_t b) noexcept {
        constexpr std::size_t p = L % 4 == 0 ? 4 : 2;
        constexpr std::size_t m = L / p;
        if constexpr (m == 1) {
            for (std::size_t j = 0; j < p; ++j) out[j] = in[b + j * S];
        } else {
#if defined(__SSE2__)
            // Children that are leaves: two at a time, gathered straight
            // into registers and combined by their own butterfly there.
            if constexpr (std::is_same_v<T, float> && (m == 2 || m == 4)) {
                for (std::size_t j = 0; j < p; j += 2) leafPair<m, S * p>(out + j * m, in, b + j * S, b + (j + 1) * S);
            } else
#endif
            {
                for (std::size_t j = 0; j < p; ++j) work<m, S * p>(out + j * m, in, b + j * S);
            }
        }
        if constexpr (p == 4) butterfly4<m, N / L>(out);
        else butterfly2<m, N / L>(out);
    }

    template <std::size_t m, std::size_t f>
    static void butterfly4(Complex* F) noexcept {
        std::size_t k = 0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<T, float> && m % 2 == 0) {
            for (; k < m; k += 2) butterfly4Pair<m, f>(F, k);
            return;
        }
#endif
        const Complex* W = Table::twiddles;
        for (; k < m; ++k) {
            const Complex s0 = mul(F[k + m], W[k * f]);
            const Complex s1 = mul(F[k + 2 * m], W[2 * k * f]);
            const Complex s2 = mul(F[k + 3 * m], W[3 * k * f]);
            const Complex s5 = F[k] - s1;
            F[k] += s1;
            const Complex s3 = s0 + s2;
            const Complex s4 = s0 - s2;
            F[k + 2 * m] = F[k] - s3;
            F[k] += s3;
            F[k + m] = Complex(s5.real() + s4.imag(), s5.imag() - s4.real());
            F[k + 3 * m] = Complex(s5.real() - s4.imag(), s5.imag() + s4.real());
        }
    }

    template <std::size_t m, std::size_t f>
    static void butterfly2(Complex* F) noexcept {
        std::size_t k = 0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<T, float> && m % 2 == 0) {
            for (; k < m; k += 2) {
                float* a = reinterpret_cast<float*>(F + k);
                float* b = reinterpret_cast<float*>(F + k + m);
                const __m128 t = mul2(_mm_loadu_ps(b), twiddle2<f>(k * f));
                const __m128 x = _mm_loadu_ps(a);
                _mm_storeu_ps(b, _mm_sub_ps(x, t));
                _mm_storeu_ps(a, _mm_add_ps(x, t));
            }
            return;
        }
#endif
        const Complex* W = Table::twiddles;
        for (; k < m; ++k) {
            const Complex t = mul(F[k + m], W[k * f]);
            F[k + m] = F[k] - t;
            F[k] += t;
        }
    }

#if defined(__SSE2__)
    // Two adjacent values at a time, with the very operations of the scalar
    // loop in the same order: the results are the same to the last bit.

    // Twiddles W[i] and W[i + stride].
    template <std::size_t stride>
    static __m128 twiddle2(std::size_t i) noexcept {
        const float* w = reinterpret_cast<const float*>(Table::twiddles);
        if constexpr (stride == 1) return _mm_loadu_ps(w + 2 * i);
        const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(w + 2 * i)));
        return _mm_castpd_ps(
            _mm_loadh_pd(_mm_castps_pd(lo), reinterpret_cast<const double*>(w + 2 * (i + stride))));
    }

    // (a c - b d, a d + b c) for both pairs; the subtraction is the
    // addition of the negated product, which rounds the same.
    static __m128 mul2(__m128 x, __m128 w) noexcept {
        const __m128 re = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 im = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1));
        const __m128 swapped = _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 negateReal = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
        return _mm_add_ps(_mm_mul_ps(re, w), _mm_xor_ps(_mm_mul_ps(im, swapped), negateReal));
    }

    // One radix-4 butterfly on two values per register: x0 .. x3 in, the
    // new F[k], F[k + m], F[k + 2m], F[k + 3m] out.
    static void bfly4(__m128& x0, __m128& x1, __m128& x2, __m128& x3, __m128 w1, __m128 w2, __m128 w3) noexcept {
        const __m128 s0 = mul2(x1, w1);
        const __m128 s1 = mul2(x2, w2);
        const __m128 s2 = mul2(x3, w3);
        __m128 f0 = x0;
        const __m128 s5 = _mm_sub_ps(f0, s1);
        f0 = _mm_add_ps(f0, s1);
        const __m128 s3 = _mm_add_ps(s0, s2);
        const __m128 s4 = _mm_sub_ps(s0, s2);
        x2 = _mm_sub_ps(f0, s3);
        x0 = _mm_add_ps(f0, s3);
        // (s4.im, s4.re) per value, then (s5.re + s4.im, s5.im - s4.re) and
        // (s5.re - s4.im, s5.im + s4.re).
        const __m128 s4s = _mm_shuffle_ps(s4, s4, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 negateOdd = _mm_castsi128_ps(_mm_set_epi32(int(0x80000000u), 0, int(0x80000000u), 0));
        const __m128 negateEven = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
        x1 = _mm_add_ps(s5, _mm_xor_ps(s4s, negateOdd));
        x3 = _mm_add_ps(s5, _mm_xor_ps(s4s, negateEven));
    }

    template <std::size_t m, std::size_t f>
    static void butterfly4Pair(Complex* F, std::size_t k) noexcept {
        float* p0 = reinterpret_cast<float*>(F + k);
        float* p1 = reinterpret_cast<float*>(F + k + m);
        float* p2 = reinterpret_cast<float*>(F + k + 2 * m);
        float* p3 = reinterpret_cast<float*>(F + k + 3 * m);
        __m128 x0 = _mm_loadu_ps(p0), x1 = _mm_loadu_ps(p1), x2 = _mm_loadu_ps(p2), x3 = _mm_loadu_ps(p3);
        bfly4(x0, x1, x2, x3, twiddle2<f>(k * f), twiddle2<2 * f>(2 * k * f), twiddle2<3 * f>(3 * k * f));
        _mm_storeu_ps(p0, x0);
        _mm_storeu_ps(p1, x1);
        _mm_storeu_ps(p2, x2);
        _mm_storeu_ps(p3, x3);
    }

    // Values a and b side by side in one register.
    static __m128 gather2(const Complex* a, const Complex* b) noexcept {
        const __m128d lo = _mm_load_sd(reinterpret_cast<const double*>(a));
        return _mm_castpd_ps(_mm_loadh_pd(lo, reinterpret_cast<const double*>(b)));
    }

    // Two neighbouring leaves of q values each (read at bases a and b with
    // the leaf stride), with the butterfly of their one-value blocks, whose
    // twiddles are all W[0]: exactly what the leaf copies and the stage of
    // sub-length 1 compute, without the round trip through memory.
    template <std::size_t q, std::size_t stride>
    static void leafPair(Complex* out, const Complex* in, std::size_t a, std::size_t b) noexcept {
        const __m128 w0 = _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(Table::twiddles)));
        float* o = reinterpret_cast<float*>(out);
        if constexpr (q == 2) {
            const __m128 x0 = gather2(in + a, in + b);
            const __m128 t = mul2(gather2(in + a + stride, in + b + stride), w0);
            const __m128 n0 = _mm_add_ps(x0, t), n1 = _mm_sub_ps(x0, t);
            _mm_storeu_ps(o, _mm_movelh_ps(n0, n1));
            _mm_storeu_ps(o + 4, _mm_movehl_ps(n1, n0));
        } else {
            static_assert(q == 4);
            __m128 x0 = gather2(in + a, in + b);
            __m128 x1 = gather2(in + a + stride, in + b + stride);
            __m128 x2 = gather2(in + a + 2 * stride, in + b + 2 * stride);
            __m128 x3 = gather2(in + a + 3 * stride, in + b + 3 * stride);
            bfly4(x0, x1, x2, x3, w0, w0, w0);
            _mm_storeu_ps(o, _mm_movelh_ps(x0, x1));
            _mm_storeu_ps(o + 4, _mm_movelh_ps(x2, x3));
            _mm_storeu_ps(o + 8, _mm_movehl_ps(x1, x0));
            _mm_storeu_ps(o + 12, _mm_movehl_ps(x3, x2));
        }
    }
#endif
};

} // namespace KRLib::Math
