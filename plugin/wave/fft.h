#pragma once
// Fixed-length real FFT used by onset detection: 256 real inputs, unscaled
// forward transform, packed into 256 floats.
#include <array>
#include <cstddef>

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

} // namespace ZEZuvu::Wave
