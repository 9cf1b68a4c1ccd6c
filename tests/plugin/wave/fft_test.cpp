// The fixed-length real FFT against numpy's rfft on random input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "plugin/wave/fft.h"
#include "tests/support/testenv.h"

using ZEZuvu::Wave::RealFFT;

// The seeds are fixed, so a failure repeats with the same samples on the next run.
TEST(RealFFT, EqualsNumpyRfftOnRandomInput) {
    qxtest::TempDir dir;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    constexpr int Blocks = 8;
    std::vector<RealFFT::Buffer> inputs(Blocks);
    std::string bytes;
    for (auto& in : inputs) {
        // Each block is 256 floats, so the eight blocks make 8192 bytes, written in the machine's
        // byte order and read by the script as little-endian.
        for (float& x : in) x = uniform(random);
        bytes.append(reinterpret_cast<const char*>(in.data()), sizeof(in));
    }
    qxtest::writeFile(dir / "in.f32", bytes);
    // For 256 real samples rfft gives bins 0 to 128. The script packs the 129 real parts first and
    // then the imaginary parts of bins 1 to 127, 129 + 127 = 256 values. The imaginary parts of
    // bins 0 and 128 are zero for real input and are left out.
    const std::string script =
        "import numpy as np, sys\n"
        "x = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 256).astype(np.float64)\n"
        "X = np.fft.rfft(x, axis=1)\n"
        "out = np.concatenate([X.real, X.imag[:, 1:128]], axis=1).astype('<f4')\n"
        "out.tofile(sys.argv[2])\n";
    qxtest::writeFile(dir / "ref.py", script);
    ASSERT_EQ(qxtest::runCommand({"/usr/bin/python3", (dir / "ref.py").string(), (dir / "in.f32").string(),
                                  (dir / "out.f32").string()}),
              0);
    const std::string ref = qxtest::readFile(dir / "out.f32");
    // Packed spectra take as many bytes as their input. Checking this first keeps the memcpy calls
    // below inside ref.
    ASSERT_EQ(ref.size(), bytes.size());
    for (int b = 0; b < Blocks; ++b) {
        RealFFT::Buffer expected, out;
        std::memcpy(expected.data(), ref.data() + b * sizeof(expected), sizeof(expected));
        RealFFT::forward(inputs[b], out);
        // The tolerance is 0.00512, scaled by the length because a bin sums 256 samples.
        for (std::size_t i = 0; i < RealFFT::Length; ++i)
            ASSERT_NEAR(out[i], expected[i], 2e-5f * 256) << "block " << b << " index " << i;
    }
}

TEST(RealFFT, ImpulseAndConstantGiveFlatAndDcSpectra) {
    RealFFT::Buffer in{}, out;
    in[0] = 1;
    RealFFT::forward(in, out);
    // An impulse at index 0 has real part 1 in bins 0 to 128 and no imaginary part, so the output
    // splits at index 129.
    for (std::size_t i = 0; i <= 128; ++i) EXPECT_NEAR(out[i], 1.0f, 1e-6f) << i;
    for (std::size_t i = 129; i < 256; ++i) EXPECT_NEAR(out[i], 0.0f, 1e-6f) << i;
    // A constant 1 sums to 256 in bin 0 and cancels elsewhere. Using one buffer for both arguments
    // requires forward to tolerate aliasing.
    in.fill(1.0f);
    RealFFT::forward(in, in); // in place
    EXPECT_NEAR(in[0], 256.0f, 1e-3f);
    for (std::size_t i = 1; i < 256; ++i) EXPECT_NEAR(in[i], 0.0f, 1e-4f) << i;
}

TEST(LaggedProducts, EqualTheDirectSums) {
    std::mt19937 random(99);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::size_t n : {1u, 2u, 3u, 7u, 64u, 1000u}) {
        // The largest index read is (n - 1) + (n - 1), so 2n - 1 values are enough. Even n gives
        // one spare value and odd n two: n = 3 makes 7 values.
        std::vector<double> x(2 * n + (n % 2));
        for (double& v : x) v = uniform(random);
        const std::vector<double> r = ZEZuvu::Wave::lagged_products(x, n);
        ASSERT_EQ(r.size(), n);
        for (std::size_t j = 0; j < n; ++j) {
            double direct = 0;
            for (std::size_t m = 0; m < n; ++m) direct += x[m] * x[m + j];
            EXPECT_NEAR(r[j], direct, 1e-9 * double(n)) << n << " " << j;
        }
    }
}
