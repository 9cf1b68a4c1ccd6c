/*
 * Checks the in-place transform at 1024 and 2048 points from several independent sides. One helper
 * uses signals whose spectrum is known in closed form, another measures the error against FFTW,
 * and a third demands equal results from a plain recursive transform. The last two share a table
 * of input signals and give each transform its own copy, since both directions overwrite their
 * argument. The recursion reads its twiddles from the table under test, so a wrong table would not
 * show there; separate tests pin the table values.
 */
#include "plugin/synth/kissfft.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/support/alloc_counter.h"

using KRLib::Math::KissFFT;

namespace {

// N must be a multiple of 4, for the quarter and half twiddles, and above 37, the bin used for the
// tone.
template <std::size_t N>
void checkSize() {
    using C = std::complex<float>;
    using Table = typename KissFFT<float, N>::Table;
    EXPECT_EQ(Table::twiddles[0], C(1, 0));
    // The float nearest to pi is slightly too large, so the cosine at a quarter turn is about
    // -4.4e-8, not 0. The table is expected to keep that residue.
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
    // Every bin is the single 1 plus zeros, so exact equality holds without a tolerance.
    for (std::size_t k = 0; k < N; ++k) ASSERT_EQ(x[k], C(1, 0)) << k;
    EXPECT_EQ(buf[0], C(7, 7));
    EXPECT_EQ(buf[N + 1], C(7, 7));

    for (std::size_t i = 0; i < N; ++i) x[i] = C(0.5f, 0);
    fft.fft(x);
    // The forward transform is unscaled: 1024 samples of 0.5 add up to 512 in bin 0.
    EXPECT_NEAR(x[0].real(), 0.5 * N, 1e-3);
    for (std::size_t k = 1; k < N; ++k) ASSERT_LT(std::abs(x[k]), 1e-3) << k;

    // exp(+2 pi i n k0 / N) lands in bin k0: the sign convention.
    const std::size_t k0 = 37;
    for (std::size_t n = 0; n < N; ++n) {
        // Reducing n * k0 modulo N in integers keeps the angle within one turn, so large n costs
        // no precision.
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
    // x still holds the forward result. Getting the input back without a division here shows that
    // ifft applies the 1/N itself.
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

// Against FFTW (single precision), the reference transform: forward and
// inverse of 1024 and 2048 points, on inputs that exercise every bin.
namespace {

using C = std::complex<float>;

struct Input {
    const char* name;
    std::function<C(std::size_t n, std::size_t size)> value;
};

// A fixed pseudo-random sequence in [-1, 1).
float noise(std::uint32_t i) {
    std::uint32_t x = i * 2654435761u + 0x9e3779b9u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    // The 24 bits left by the shift fit a float exactly. 0 maps to -1, and 16777215 / 8388608 - 1
    // gives just under 1.
    return float(x >> 8) / float(1u << 23) - 1.0f;
}

const Input inputs[] = {
    {"impulse at 3", [](std::size_t n, std::size_t) { return C(n == 3 ? 1.0f : 0.0f, 0.0f); }},
    {"real noise", [](std::size_t n, std::size_t) { return C(noise(std::uint32_t(n)), 0.0f); }},
    {"complex noise",
     [](std::size_t n, std::size_t) { return C(noise(std::uint32_t(2 * n)), noise(std::uint32_t(2 * n + 1))); }},
    {"windowed sines", [](std::size_t n, std::size_t size) {
         const double t = double(n) / double(size);
         // The window rises from 0 at the first sample to 1 in the middle. The sines make 10.3 and
         // 301.7 cycles, so neither falls on a single bin.
         const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t);
         return C(float(w * (std::sin(2 * std::numbers::pi * 10.3 * t) + 0.25 * std::cos(2 * std::numbers::pi * 301.7 * t))),
                  0.0f);
     }},
};

// Owns two buffers and two plans bound to them. Members initialise in declaration order, so the
// buffers must stay declared ahead of the plans that take their addresses.
struct FftwPlans {
    fftwf_complex* in;
    fftwf_complex* out;
    fftwf_plan forward, inverse;
    explicit FftwPlans(int n)
        : in(fftwf_alloc_complex(std::size_t(n))), out(fftwf_alloc_complex(std::size_t(n))),
          forward(fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE)),
          inverse(fftwf_plan_dft_1d(n, in, out, FFTW_BACKWARD, FFTW_ESTIMATE)) {}
    ~FftwPlans() {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(in);
        fftwf_free(out);
    }
    // FFTW's backward transform is unscaled; ours carries 1/N.
    std::vector<C> run(const std::vector<C>& x, bool inverseTransform) {
        // x must have the length given to the constructor, because the plans and buffers are fixed
        // to it.
        const std::size_t n = x.size();
        for (std::size_t i = 0; i < n; ++i) {
            in[i][0] = x[i].real();
            in[i][1] = x[i].imag();
        }
        fftwf_execute(inverseTransform ? inverse : forward);
        std::vector<C> y(n);
        const float scale = inverseTransform ? 1.0f / float(n) : 1.0f;
        for (std::size_t i = 0; i < n; ++i) y[i] = C(out[i][0] * scale, out[i][1] * scale);
        return y;
    }
};

// Largest difference relative to the largest reference magnitude: a few
// units of single-precision rounding per stage.
double relativeError(const std::vector<C>& got, const std::vector<C>& want) {
    double diff = 0, peak = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        diff = std::max(diff, double(std::abs(got[i] - want[i])));
        peak = std::max(peak, double(std::abs(want[i])));
    }
    // An all-zero reference would give 0 / 0, a NaN, which fails the less-than check in the
    // caller.
    return diff / peak;
}

template <std::size_t N>
void compareWithFftw() {
    FftwPlans fftw{int(N)};
    KissFFT<float, N> fft;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        std::vector<C> x(N);
        for (std::size_t n = 0; n < N; ++n) x[n] = input.value(n, N);
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(inverse ? "inverse" : "forward");
            std::vector<C> y = x;
            {
                // The scope covers the transform alone: the copy into y is made before it opens,
                // and the FFTW run, which allocates its result, comes after it closes.
                qxtest::AllocationScope scope;
                if (inverse) fft.ifft(y.data());
                else fft.fft(y.data());
                EXPECT_EQ(scope.count(), 0u);
            }
            EXPECT_LT(relativeError(y, fftw.run(x, inverse)), 1.5e-6);
        }
    }
}

} // namespace

TEST(KissFFT, Size1024EqualsFftwForwardAndInverse) { compareWithFftw<1024>(); }
TEST(KissFFT, Size2048EqualsFftwForwardAndInverse) { compareWithFftw<2048>(); }

// Every twiddle is the single-precision exponential of an angle formed in
// single precision: (pi as float) x -2 x k / N.
TEST(KissFFT, TwiddlesArePinnedToSinglePrecisionAngles) {
    auto check = [](const auto* twiddles, std::size_t size) {
        for (std::size_t k = 0; k < size; ++k) {
            // Doubling and dividing by a power of two are exact, so only the product with k
            // rounds. Another order of operations could round differently and break the exact
            // comparison.
            const float theta = float(std::numbers::pi) * -2.0f * float(k) / float(size);
            ASSERT_EQ(twiddles[k].real(), std::cos(theta)) << k;
            ASSERT_EQ(twiddles[k].imag(), std::sin(theta)) << k;
        }
    };
    check(KissFFT<float, 1024>::Table::twiddles, 1024);
    check(KissFFT<float, 2048>::Table::twiddles, 2048);
}

// The transform keeps the arithmetic of the plain mixed-radix recursion
// (radix 4, then 2; the complex product as (ac - bd, ad + bc)) to the last
// bit, however it is arranged for speed.
namespace {

template <std::size_t N>
struct PlainRecursion {
    const C* W = KissFFT<float, N>::Table::twiddles;
    std::vector<C> scratch;

    static C mul(C x, C y) {
        const float a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
        return C(a * c - b * d, a * d + b * c);
    }
    // Writes the L-point transform of scratch[b], scratch[b + s], ... to out. L * s stays equal to
    // N, so the twiddle step f equals s. 1024 splits by 4 all the way down; 2048 goes 512, 128,
    // 32, 8, 2 and ends in radix 2.
    void work(C* out, std::size_t L, std::size_t b, std::size_t s) const {
        const std::size_t p = L % 4 == 0 ? 4 : 2, m = L / p, f = N / L;
        // Part j takes every p-th sample from offset j and fills its own block of m outputs. All
        // parts must be finished before the loop below combines them.
        for (std::size_t j = 0; j < p; ++j)
            if (m == 1) out[j] = scratch[b + j * s];
            else work(out + j * m, m, b + j * s, s * p);
        for (std::size_t k = 0; k < m; ++k) {
            if (p == 2) {
                const C t = mul(out[k + m], W[k * f]);
                out[k + m] = out[k] - t;
                out[k] += t;
                continue;
            }
            // The largest index, 3 * (m - 1) * f, stays below 3N / 4, so no wrap is needed: at the
            // top level of 1024 it is 765.
            const C s0 = mul(out[k + m], W[k * f]), s1 = mul(out[k + 2 * m], W[2 * k * f]),
                    s2 = mul(out[k + 3 * m], W[3 * k * f]);
            // Needs out[k] before the next line adds s1 to it.
            const C s5 = out[k] - s1;
            out[k] += s1;
            const C s3 = s0 + s2, s4 = s0 - s2;
            out[k + 2 * m] = out[k] - s3;
            out[k] += s3;
            // This is s5 - i * s4, done by swapping parts. Multiplying by the table's quarter-turn
            // entry, whose real part is not quite 0, would change the low bits.
            out[k + m] = C(s5.real() + s4.imag(), s5.imag() - s4.real());
            out[k + 3 * m] = C(s5.real() - s4.imag(), s5.imag() + s4.real());
        }
    }
    void fft(C* data) {
        // The recursion reads samples in scattered order while overwriting data, so it works from
        // a copy.
        scratch.assign(data, data + N);
        work(data, N, 0, 1);
    }
};

template <std::size_t N>
void compareWithPlainRecursion() {
    PlainRecursion<N> plain;
    KissFFT<float, N> fft;
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        std::vector<C> x(N);
        for (std::size_t n = 0; n < N; ++n) x[n] = input.value(n, N);
        std::vector<C> want = x, got = x;
        plain.fft(want.data());
        fft.fft(got.data());
        for (std::size_t k = 0; k < N; ++k) {
            // Compared with ==, so there is no tolerance, though +0 and -0 count as equal.
            ASSERT_EQ(got[k].real(), want[k].real()) << k;
            ASSERT_EQ(got[k].imag(), want[k].imag()) << k;
        }
    }
}

} // namespace

TEST(KissFFT, KeepsTheArithmeticOfThePlainRecursion) {
    compareWithPlainRecursion<1024>();
    compareWithPlainRecursion<2048>();
}
