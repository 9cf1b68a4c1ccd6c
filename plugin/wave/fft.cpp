#include "plugin/wave/fft.h"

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
    for (std::size_t i = 0; i < Half; ++i) z[tables.reversed[i]] = cfloat(in[2 * i], in[2 * i + 1]);
    for (std::size_t size = 2; size <= Half; size *= 2) {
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

} // namespace ZEZuvu::Wave
