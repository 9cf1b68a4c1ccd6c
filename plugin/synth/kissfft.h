#pragma once
// A complex FFT of a size fixed at compile time: mixed radix (4, then 2)
// decimation in time, in place through a scratch copy on the stack. The
// recursion, factors, loop bounds and twiddle strides are all resolved at
// compile time; the twiddles are read from a table filled at load. Safe on
// any thread: only the static tables are shared, and they are read-only.
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>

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
        Complex scratch[N];
        for (std::size_t i = 0; i < N; ++i) scratch[i] = data[i];
        work<N, 1>(data, scratch, 0);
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
            for (std::size_t j = 0; j < p; ++j) work<m, S * p>(out + j * m, in, b + j * S);
        }
        if constexpr (p == 4) butterfly4<m, N / L>(out);
        else butterfly2<m, N / L>(out);
    }

    template <std::size_t m, std::size_t f>
    static void butterfly4(Complex* F) noexcept {
        const Complex* W = Table::twiddles;
        for (std::size_t k = 0; k < m; ++k) {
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
        const Complex* W = Table::twiddles;
        for (std::size_t k = 0; k < m; ++k) {
            const Complex t = mul(F[k + m], W[k * f]);
            F[k + m] = F[k] - t;
            F[k] += t;
        }
    }
};

} // namespace KRLib::Math
