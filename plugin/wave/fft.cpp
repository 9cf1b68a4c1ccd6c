/*
 * Provides a fixed-size float transform for real input and a self-correlation built on a separate
 * double transform of any power-of-two length. Both put their input in bit-reversed order and then
 * combine it in stages of doubling size. RealFFT::forward takes its twiddles and index order from
 * tables that are filled at load time and stay constant, and its work arrays live on the stack.
 * lagged_products runs transform forward twice and backward once, and does the scaling itself.
 */
#include "plugin/wave/fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace ZEZuvu::Wave {

namespace {

constexpr std::size_t N = RealFFT::Length;
constexpr std::size_t Half = N / 2; // length of the complex transform

using cfloat = std::complex<float>;

// Twiddle factors, built when the program is loaded: exp(-2 pi i k / N).
struct Tables {
    std::array<cfloat, N / 2> twiddle{};
    std::array<unsigned, Half> reversed{};
    Tables() {
        for (std::size_t k = 0; k < N / 2; ++k) {
            const double a = -2.0 * std::numbers::pi * double(k) / double(N);
            twiddle[k] = cfloat(float(std::cos(a)), float(std::sin(a)));
        }
        // Half is 128, so 7 bits are mirrored: index 1 goes to 64 and index 3 to 96.
        unsigned bits = 0;
        while ((std::size_t(1) << bits) < Half) ++bits;
        for (unsigned i = 0; i < Half; ++i) {
            unsigned r = 0;
            for (unsigned b = 0; b < bits; ++b)
                if (i & (1u << b)) r |= 1u << (bits - 1 - b);
            reversed[i] = r;
        }
    }
};

const Tables tables;

} // namespace

void RealFFT::forward(const Buffer& in, Buffer& out) noexcept {
    // Pack even samples as real and odd samples as imaginary parts, run a
    // complex transform of half the length, then split the two spectra.
    std::array<cfloat, Half> z;
    // All of in is copied here before out is written, which is what lets both be the same buffer.
    for (std::size_t i = 0; i < Half; ++i) z[tables.reversed[i]] = cfloat(in[2 * i], in[2 * i + 1]);
    for (std::size_t size = 2; size <= Half; size *= 2) {
        // The table covers length N, so a smaller stage skips through it: size 4 has stride 64,
        // and k = 1 reads twiddle[64], which is -i.
        const std::size_t step = N / size; // twiddle index stride for this stage
        for (std::size_t base = 0; base < Half; base += size) {
            for (std::size_t k = 0; k < size / 2; ++k) {
                const cfloat w = tables.twiddle[k * step];
                const cfloat a = z[base + k];
                const cfloat b = z[base + k + size / 2] * w;
                z[base + k] = a + b;
                z[base + k + size / 2] = a - b;
            }
        }
    }
    std::array<float, Half + 1> re;
    std::array<float, Half + 1> im;
    for (std::size_t k = 0; k <= Half; ++k) {
        // The modulo folds k = 0 and k = Half onto z[0]. With z[0] = p + qi those two bins come
        // out as p + q and p - q.
        const cfloat zk = z[k % Half];
        const cfloat zn = std::conj(z[(Half - k) % Half]);
        const cfloat even = (zk + zn) * 0.5f;
        const cfloat odd = (zk - zn) * cfloat(0.0f, -0.5f);
        const cfloat w = k < N / 2 ? tables.twiddle[k] : cfloat(-1.0f, 0.0f);
        const cfloat x = even + w * odd;
        re[k] = x.real();
        im[k] = x.imag();
    }
    for (std::size_t k = 0; k <= Half; ++k) out[k] = re[k];
    for (std::size_t k = 1; k < Half; ++k) out[Half + k] = im[k];
}

namespace {

// In place, unscaled; the inverse conjugates the twiddles.
void transform(std::vector<std::complex<double>>& a, bool inverse) {
    // The size must be a power of two, since both the index reversal and the stages halve or
    // double their way through it.
    const std::size_t size = a.size();
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        // j counts in bit-reversed order, so its carry runs from the top bit down. The test i < j
        // swaps each pair once; a second swap would undo the first.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const double angle = (inverse ? 2 : -2) * std::numbers::pi / double(length);
        for (std::size_t k = 0; k < length / 2; ++k) {
            const std::complex<double> w = std::polar(1.0, angle * double(k));
            for (std::size_t base = 0; base < size; base += length) {
                const std::complex<double> u = a[base + k];
                const std::complex<double> v = a[base + k + length / 2] * w;
                a[base + k] = u + v;
                a[base + k + length / 2] = u - v;
            }
        }
    }
}

} // namespace

std::vector<double> lagged_products(const std::vector<double>& x, std::size_t n) {
    std::vector<double> r(n, 0.0);
    if (n == 0) return r;
    // Values missing from a shorter x count as zero.
    const std::size_t span = std::min(x.size(), 2 * n - 1);
    // No product wraps around: m + j stays below 2n - 1.
    std::size_t size = 1;
    while (size < 2 * n) size <<= 1;
    std::vector<std::complex<double>> head(size), whole(size);
    for (std::size_t m = 0; m < n && m < span; ++m) head[m] = x[m];
    for (std::size_t m = 0; m < span; ++m) whole[m] = x[m];
    transform(head, false);
    transform(whole, false);
    // Multiplying by the conjugate of head gives a correlation instead of a convolution.
    for (std::size_t k = 0; k < size; ++k) whole[k] *= std::conj(head[k]);
    transform(whole, true);
    // A forward and an inverse pass together multiply by size, hence the division. For n = 3 and x
    // = 1, 2, 3, 4, 5 the size is 8 and r is 14, 20, 26.
    for (std::size_t j = 0; j < n; ++j) r[j] = whole[j].real() / double(size);
    return r;
}

} // namespace ZEZuvu::Wave
