#include "plugin/synth/kissfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using KRLib::Math::KissFFT;

namespace {

template <std::size_t N>
void checkSize() {
    using C = std::complex<float>;
    using Table = typename KissFFT<float, N>::Table;
    EXPECT_EQ(Table::twiddles[0], C(1, 0));
    EXPECT_FLOAT_EQ(Table::twiddles[N / 4].real(), -4.371139e-8f);
    EXPECT_EQ(Table::twiddles[N / 4].imag(), -1.0f);
    EXPECT_EQ(Table::twiddles[N / 2].real(), -1.0f);
    EXPECT_FLOAT_EQ(Table::twiddles[N / 2].imag(), 8.742278e-8f);

    KissFFT<float, N> fft;
    // Guard elements around the array must stay untouched.
    std::vector<C> buf(N + 2, C(7, 7));
    C* x = buf.data() + 1;
    for (std::size_t i = 0; i < N; ++i) x[i] = C(0, 0);
    x[0] = C(1, 0);
    fft.fft(x);
    for (std::size_t k = 0; k < N; ++k) ASSERT_EQ(x[k], C(1, 0)) << k;
    EXPECT_EQ(buf[0], C(7, 7));
    EXPECT_EQ(buf[N + 1], C(7, 7));

    for (std::size_t i = 0; i < N; ++i) x[i] = C(0.5f, 0);
    fft.fft(x);
    EXPECT_NEAR(x[0].real(), 0.5 * N, 1e-3);
    for (std::size_t k = 1; k < N; ++k) ASSERT_LT(std::abs(x[k]), 1e-3) << k;

    // exp(+2 pi i n k0 / N) lands in bin k0: the sign convention.
    const std::size_t k0 = 37;
    for (std::size_t n = 0; n < N; ++n) {
        const double a = 2 * std::numbers::pi * double(n * k0 % N) / double(N);
        x[n] = C(float(std::cos(a)), float(std::sin(a)));
    }
    fft.fft(x);
    EXPECT_NEAR(x[k0].real(), double(N), 1e-2 * N);
    for (std::size_t k = 0; k < N; ++k)
        if (k != k0) {
            ASSERT_LT(std::abs(x[k]), 1e-2) << k;
        }

    // Against a direct transform, and back again.
    std::vector<C> in(N);
    for (std::size_t n = 0; n < N; ++n) in[n] = C(float(std::sin(0.3 * n) + 0.2 * (n % 5)), 0);
    for (std::size_t n = 0; n < N; ++n) x[n] = in[n];
    fft.fft(x);
    for (std::size_t k : {std::size_t(1), std::size_t(5), N / 3, N - 1}) {
        std::complex<double> s = 0;
        for (std::size_t n = 0; n < N; ++n)
            s += std::complex<double>(in[n]) * std::polar(1.0, -2 * std::numbers::pi * double(n * k % N) / double(N));
        EXPECT_NEAR(x[k].real(), s.real(), 2e-3 * std::sqrt(double(N))) << k;
        EXPECT_NEAR(x[k].imag(), s.imag(), 2e-3 * std::sqrt(double(N))) << k;
    }
    fft.ifft(x);
    for (std::size_t n = 0; n < N; ++n) {
        ASSERT_NEAR(x[n].real(), in[n].real(), 1e-5) << n;
        ASSERT_NEAR(x[n].imag(), 0.0f, 1e-5) << n;
    }
}

} // namespace

TEST(KissFFT, Size1024TransformsAndInverts) { checkSize<1024>(); }
TEST(KissFFT, Size2048TransformsAndInverts) { checkSize<2048>(); }
TEST(KissFFT, TwiddleAngleInSinglePrecision) {
    using Table = KissFFT<float, 1024>::Table;
    EXPECT_FLOAT_EQ(std::arg(Table::twiddles[1]), -0.0061359233f);
}
