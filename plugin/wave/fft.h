#pragma once
// Fixed-length real FFT used by onset detection: 256 real inputs, unscaled
// forward transform, packed into 256 floats. And the lagged products of a
// signal with itself, for pitch detection.
#include <array>
#include <cstddef>
#include <vector>

namespace ZEZuvu::Wave {

// Number of bins of the real FFT below the Nyquist bin (half its length).
constexpr unsigned fft_window_size = 128;

class RealFFT {
public:
    static constexpr std::size_t Length = 2 * fft_window_size;
    using Buffer = std::array<float, Length>;

    // out[0..128] hold the real parts of bins 0..128 and out[129..255] the
    // imaginary parts of bins 1..127 (bins 0 and 128 of a real signal have
    // none). in and out may be the same buffer. Allocates nothing.
    static void forward(const Buffer& in, Buffer& out) noexcept;
};

// r[j] = sum over m < n of x[m] * x[m + j], for j < n, with x holding at
// least 2n - 1 values: through transforms of a power-of-two length, in a
// time that grows with n log n rather than n squared.
std::vector<double> lagged_products(const std::vector<double>& x, std::size_t n);

} // namespace ZEZuvu::Wave
