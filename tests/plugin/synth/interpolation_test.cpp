#include "plugin/synth/interpolation.h"
#include "plugin/synth/kernels.h"
#include "plugin/synth/steadysteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

namespace {

struct TableCase {
    const double* table;
    std::size_t size;
    int Z, R;
    int probe;
    double expected;
};

const TableCase tableCases[] = {
    {sinc16, Sinc16Size, 16, 128, 64, 0.635087},
    {sinc32, Sinc32Size, 32, 64, 32, 0.636236},
    {sinc64, Sinc64Size, 64, 32, 16, 0.636524},
    {sinc128, Sinc128Size, 128, 32, 16, 0.636596},
};

// Samples outside the vector read as silence, like the sample fetch.
struct VecFetch {
    const std::vector<std::vector<float>>& ch;
    float operator()(unsigned c, std::int64_t k) const {
        return k >= 0 && k < std::int64_t(ch[c].size()) ? ch[c][std::size_t(k)] : 0.0f;
    }
};

template <InterpolationMode M>
std::vector<double> weightsOf(const Kernels::SincWeights<M>& sw) {
    alignas(32) double w[Kernels::SincWeights<M>::Padded];
    sw.weights(w);
    return std::vector<double>(w, w + Sinc::padded(std::max(sw.count, 1)));
}

template <InterpolationMode M>
float sincAt(const std::vector<float>& x, double p, double step) {
    Kernels::SincWeights<M> sw(p, step);
    std::vector<std::vector<float>> ch{x};
    VecFetch fetch{ch};
    float out = -1;
    float* outs[] = {&out};
    Kernels::sincOut(sw, outs, 0, 1, [&](unsigned c, int i) { return fetch(c, sw.first + i); });
    return out;
}

} // namespace

TEST(SincTables, HoldTheHannWindowedSincWithZeroTail) {
    for (const auto& tc : tableCases) {
        EXPECT_EQ(tc.table[0], 1.0);
        EXPECT_NEAR(tc.table[tc.probe], tc.expected, 1e-6);
        EXPECT_EQ(tc.size, std::size_t(tc.Z * tc.R + tc.R));
        for (std::size_t i = std::size_t(tc.Z * tc.R); i < tc.size; ++i) ASSERT_EQ(tc.table[i], 0.0) << i;
        // Whole frames of distance keep what sin gives there, which is tiny.
        for (int f = 1; f < tc.Z; ++f) EXPECT_LT(std::fabs(tc.table[f * tc.R]), 1e-15);
        for (int i = 1; i < tc.Z * tc.R; i += 97) {
            const double x = i * std::numbers::pi / tc.R;
            EXPECT_DOUBLE_EQ(tc.table[i], std::sin(x) / x * (0.5 * std::cos(x / tc.Z) + 0.5)) << i;
        }
    }
}

TEST(SincTables, WeightsOfAPositionSumToAboutOne) {
    // The kernel is symmetric and normalised: the weights of one position
    // add up to nearly 1 at any fraction.
    for (double frac : {0.0, 0.125, 0.5, 0.9}) {
        Kernels::SincWeights<InterpolationMode::Sinc16> w16(100 + frac, 1.0);
        Kernels::SincWeights<InterpolationMode::Sinc128> w128(300 + frac, 1.0);
        const auto v16 = weightsOf(w16), v128 = weightsOf(w128);
        double s16 = 0, s128 = 0;
        for (int i = 0; i < w16.count; ++i) s16 += v16[i];
        for (int i = 0; i < w128.count; ++i) s128 += v128[i];
        EXPECT_NEAR(s16, 1.0, 2e-4) << frac;
        EXPECT_NEAR(s128, 1.0, 2e-5) << frac;
    }
    // Mirror positions around a frame get mirrored weights.
    Kernels::SincWeights<InterpolationMode::Sinc32> a(50.25, 1.0), b(50.75, 1.0);
    ASSERT_EQ(a.count, b.count);
    const auto va = weightsOf(a), vb = weightsOf(b);
    for (int i = 1; i < a.count; ++i) EXPECT_DOUBLE_EQ(va[i], vb[a.count - i]) << i;
}

TEST(Padding, IsTheReachOfEachMode) {
    const unsigned expected[] = {0, 1, 2, 16, 32, 64, 128};
    for (int m = 0; m < InterpolationModeCount; ++m) EXPECT_EQ(_interpolationPadding[m], expected[m]);
}

TEST(LinearHermite, PinnedValues) {
    EXPECT_EQ(Kernels::linear(5.0f, 6.0f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(Kernels::linear(2.0f, 10.0f, 0.75f), 0.25f * 2 + 0.75f * 10);
    EXPECT_EQ(Kernels::hermite(1.0f, 5.0f, -3.0f, 8.0f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(Kernels::hermite(1.0f, 5.0f, -3.0f, 8.0f, 1.0f), -3.0f);
    // The polynomial form: y1 + c1 f + c2 f^2 + c3 f^3.
    const float y0 = 0.3f, y1 = -0.7f, y2 = 0.2f, y3 = 0.9f, f = 0.37f;
    const float c1 = (y2 - y0) / 2, c2 = y0 - 2.5f * y1 + 2 * y2 - 0.5f * y3,
                c3 = 1.5f * (y1 - y2) + (y3 - y0) / 2;
    EXPECT_NEAR(Kernels::hermite(y0, y1, y2, y3, f), y1 + c1 * f + c2 * f * f + c3 * f * f * f, 1e-6);
}

TEST(LinearHermite, ReproduceARamp) {
    for (double p = 1.0; p < 200.0; p += 0.1234) {
        Kernels::Split s(p);
        const float n = float(s.n);
        EXPECT_NEAR(Kernels::linear(n, n + 1, s.f), p, 2e-5 * p) << p;
        EXPECT_NEAR(Kernels::hermite(n - 1, n, n + 1, n + 2, s.f), p, 2e-5 * p) << p;
    }
}

TEST(LoopTaps, WrapPeriodicallyInBothDirections) {
    Kernels::Wrap w(1000.25, 1000.0, 2000.0);
    ASSERT_TRUE(w.active());
    EXPECT_EQ(Kernels::wrapTap(999, w.S, w.L), 1999u);
    EXPECT_EQ(Kernels::wrapTap(2000, w.S, w.L), 1000u);
    EXPECT_EQ(Kernels::wrapTap(2001, w.S, w.L), 1001u);
    EXPECT_FALSE(Kernels::Wrap(999.5, 1000.0, 2000.0).active());
    Kernels::Wrap m(1200.0, 1000.6, 1500.3);
    EXPECT_EQ(m.S, 1000);
    EXPECT_EQ(m.L, 500);
    EXPECT_FALSE(Kernels::Wrap(1500.3, 1000.6, 1500.3).active());
    // A short loop is wrapped as many times as the taps need.
    Kernels::Wrap s(100.5, 100.0, 110.0);
    EXPECT_EQ(Kernels::wrapTap(85, s.S, s.L), 105u);
    EXPECT_EQ(Kernels::wrapTap(90, s.S, s.L), 100u);
    EXPECT_EQ(Kernels::wrapTap(115, s.S, s.L), 105u);
}

TEST(Sinc, WholeFramePositionGivesThatFrame) {
    std::vector<float> x(400);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37f * float(i)) + 0.1f * float(i % 7);
    EXPECT_NEAR(sincAt<InterpolationMode::Sinc16>(x, 200.0, 1.0), x[200], 1e-6);
    EXPECT_NEAR(sincAt<InterpolationMode::Sinc64>(x, 200.0, 0.5), x[200], 1e-6);
    EXPECT_NEAR(sincAt<InterpolationMode::Sinc128>(x, 200.0, -1.0), x[200], 1e-6);
}

TEST(Sinc, ConstantSignalKeepsItsLevel) {
    const std::vector<float> one(1000, 1.0f);
    for (double frac : {0.0, 0.1, 0.5, 0.77}) {
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc16>(one, 500 + frac, 1.0), 1.0, 2e-4);
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc32>(one, 500 + frac, 1.0), 1.0, 2e-5);
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc64>(one, 500 + frac, 0.3), 1.0, 2e-5);
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc128>(one, 500 + frac, 1.0), 1.0, 2e-5);
        const float at4 = sincAt<InterpolationMode::Sinc16>(one, 500 + frac, 4.0);
        EXPECT_GE(at4, 0.95f);
        EXPECT_LE(at4, 0.98f);
    }
    EXPECT_EQ(sincAt<InterpolationMode::Sinc16>(one, 500.3, 2.0), sincAt<InterpolationMode::Sinc16>(one, 500.3, -2.0));
}

TEST(Sinc, SineAtLowStepWithinTolerance) {
    // A sine well below the wave's Nyquist frequency, read between frames.
    const double w = 2 * std::numbers::pi * 0.05;
    std::vector<float> x(2000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(w * double(i)));
    for (double p = 600.0; p < 700.0; p += 0.37) {
        const double want = std::sin(w * p);
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc16>(x, p, 1.0), want, 1e-3) << p;
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc32>(x, p, 1.0), want, 2e-4) << p;
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc64>(x, p, 1.0), want, 1e-4) << p;
        EXPECT_NEAR(sincAt<InterpolationMode::Sinc128>(x, p, 1.0), want, 1e-4) << p;
    }
}

TEST(Sinc, TapsStopAtFrameZero) {
    Kernels::SincWeights<InterpolationMode::Sinc128> w(3.5, 1.0);
    EXPECT_EQ(w.first, 0);
    EXPECT_EQ(w.count, 131); // frames 0 to 130
    Kernels::SincWeights<InterpolationMode::Sinc16> far(-16.0, 1.0);
    EXPECT_LE(far.count, 0);
    EXPECT_EQ(sincAt<InterpolationMode::Sinc16>(std::vector<float>(10, 1.0f), -16.0, 1.0), 0.0f);
}

namespace {
// The meter does not read its context.
const DSPContext& anyContext() {
    alignas(16) static unsigned char storage[1024] = {};
    return reinterpret_cast<const DSPContext&>(storage);
}
struct MeterCase {
    float sample;
    int blocks;
    float average, level;
};
} // namespace

TEST(MaxWindow, SmoothsBlockPeaksIntoALimitedLevel) {
    const DSPContext& ctx = anyContext();
    const MeterCase cases[] = {
        {0.5f, 1, 0.05f, 0.05f},
        {-1.0f, 3, 1 - 0.9f * 0.9f * 0.9f, 1 - 0.9f * 0.9f * 0.9f},
    };
    for (const auto& mc : cases) {
        MaxWindow m;
        std::vector<float> block(1024, mc.sample);
        for (int b = 0; b < mc.blocks; ++b) m.process(ctx, block.data(), int(block.size()));
        EXPECT_NEAR(m.average, mc.average, 1e-6);
        EXPECT_NEAR(m.level, mc.level, 1e-6);
        EXPECT_EQ(m.peak, 0.0f);
    }
    MaxWindow loud;
    std::vector<float> four(256, 4.0f);
    for (int b = 0; b < 200; ++b) loud.process(ctx, four.data(), 256);
    EXPECT_NEAR(loud.average, 4.0f, 1e-3);
    EXPECT_EQ(loud.level, 2.0f);
}

TEST(MaxWindow, SeesEverySixteenthSampleOnly) {
    std::vector<float> block(64, 0.0f);
    block[5] = 1.0f;
    EXPECT_EQ(MaxWindow::blockPeak(block.data(), 64), 0.0f);
    block[16] = -0.75f;
    block[32] = std::nanf("");
    EXPECT_EQ(MaxWindow::blockPeak(block.data(), 64), 0.75f);
    EXPECT_EQ(MaxWindow::blockPeak(nullptr, 64), 0.0f);
    EXPECT_EQ(MaxWindow::blockPeak(block.data(), 0), 0.0f);
}

TEST(MaxWindow, AddedPeakCountsOnceThenDecays) {
    const DSPContext& ctx = anyContext();
    MaxWindow m;
    std::vector<float> block(32, 1.0f);
    m.add(ctx, block.data(), 32);
    EXPECT_EQ(m.peak, 1.0f);
    m.process(ctx);
    EXPECT_FLOAT_EQ(m.average, 0.1f);
    m.process(ctx);
    EXPECT_FLOAT_EQ(m.average, 0.09f);
    m.reset();
    EXPECT_EQ(m.level + m.average + m.peak, 0.0f);
    // A level given it from a neighbouring pin, with nothing of its own,
    // falls to 0 at the first block of silence.
    m.level = 0.5f;
    m.process(ctx);
    EXPECT_EQ(m.level, 0.0f);
    EXPECT_EQ(m.average, 0.0f);
}

TEST(Sinc, WeightsFollowTheTableFormulaExactly) {
    // Every weight is ((1 - f) table[k] + f table[k + 1]) with t = |(p - j) g| R,
    // the very number in every kernel this processor runs.
    auto check = [](auto sw, const double* table, int R, double p, double step) {
        const double g = 1.0 / std::fmax(1.0, std::fabs(step));
        const auto w = weightsOf(sw);
        for (int i = sw.count; i < int(w.size()); ++i) ASSERT_EQ(w[i], 0.0) << i;
        for (int i = 0; i < sw.count; ++i) {
            const double t = std::fabs((p - double(sw.first + i)) * g) * R;
            const int k = int(t);
            const double f = t - k;
            ASSERT_EQ(w[i], (1 - f) * table[k] + f * table[k + 1]) << p << " " << step << " " << i;
        }
    };
    for (int kernel = 0; kernel < Sinc::kernelCount(); ++kernel) {
    SCOPED_TRACE(Sinc::kernelAt(kernel).name);
    const Sinc::Kernel& before = Sinc::use(Sinc::kernelAt(kernel));
    for (double p : {0.0, 0.3, 7.999, 15.5, 100.0, 100.0001, 256.1, 300.123456789012, 1234.5678, 65536.999999,
                     98765.4321, 4000000.000001}) {
        for (double step : {1.0, 0.5, -1.0, 1.06, 2.0, -3.7}) {
            check(Kernels::SincWeights<InterpolationMode::Sinc16>(p, step), sinc16, 128, p, step);
            check(Kernels::SincWeights<InterpolationMode::Sinc32>(p, step), sinc32, 64, p, step);
            check(Kernels::SincWeights<InterpolationMode::Sinc64>(p, step), sinc64, 32, p, step);
            check(Kernels::SincWeights<InterpolationMode::Sinc128>(p, step), sinc128, 32, p, step);
        }
    }
    Sinc::use(before);
    }
}

namespace {

struct RunCase {
    const double* table;
    const double* phases;
    int R, H;
};

const RunCase runCases[] = {{sinc16, sinc16Phases, 128, 16},
                            {sinc32, sinc32Phases, 64, 32},
                            {sinc64, sinc64Phases, 32, 64},
                            {sinc128, sinc128Phases, 32, 128}};

} // namespace

TEST(Sinc, RunsGiveTheSumsOfTheirFramesExactly) {
    // A run, in mono and in stereo, holds frames whose taps start before
    // frame 0, odd and whole positions, and cut-off factors that change from
    // frame to frame; each frame must give float(frame's sum) bit for bit.
    constexpr int Frames = 2000;
    std::vector<float> x0(Frames), x1(Frames);
    unsigned seed = 7;
    for (int k = 0; k < Frames; ++k) {
        seed = seed * 1103515245u + 12345u;
        x0[std::size_t(k)] = float(std::sin(0.05 * k)) + float(int(seed >> 16) % 1000) / 3000.0f;
        x1[std::size_t(k)] = float(std::cos(0.031 * k)) - float(int(seed >> 8) % 1000) / 5000.0f;
    }
    const float* x[2] = {x0.data(), x1.data()};
    for (int kernel = 0; kernel < Sinc::kernelCount(); ++kernel) {
        const Sinc::Kernel& k = Sinc::kernelAt(kernel);
        SCOPED_TRACE(k.name);
        for (const RunCase& rc : runCases) {
            SCOPED_TRACE(rc.H);
            // Stretches at the cut-off factor 1 (whole positions among them,
            // and fractions of whole table steps) and stretches above.
            std::vector<double> p, g;
            for (double q = 0.0; q < 4.0 * rc.H; q += 0.37 + 0.01 * double(p.size() % 7)) {
                const std::size_t at = p.size();
                const bool unit = (at / 9) % 2 == 0;
                double v = q;
                if (at % 5 == 0) v = std::ceil(q);
                else if (at % 5 == 1) v = std::ceil(q * rc.R) / rc.R;
                p.push_back(v);
                q = v;
                g.push_back(unit ? 1.0 : Kernels::sincGain(1.0 + 0.5 * double(at % 4 == 0) + 0.06 * double(at % 3)));
            }
            for (double v : {double(rc.H - 1), double(rc.H - 1), 4.0 * rc.H + 1.0 / rc.R, 4.0 * rc.H + 1 - 1.0 / rc.R}) {
                p.push_back(std::max(v, p.back()));
                g.push_back(1.0);
            }
            const int n = int(p.size());
            for (unsigned channels : {1u, 2u}) {
                std::vector<float> l(std::size_t(n), -9.0f), r(std::size_t(n), -9.0f);
                float* out[2] = {l.data(), r.data()};
                k.run(rc.table, rc.phases, rc.R, rc.H * rc.R, rc.H, p.data(), g.data(), n, x, channels, out);
                for (int j = 0; j < n; ++j) {
                    const std::int32_t at = std::int32_t(p[std::size_t(j)]);
                    const std::int32_t first = std::max(at - (rc.H - 1), 0);
                    const int count = at + rc.H - first;
                    const float* t[2] = {x0.data() + first, x1.data() + first};
                    double sums[2] = {0, 0};
                    k.frame(rc.table, rc.R, rc.H * rc.R, p[std::size_t(j)], g[std::size_t(j)], first, count, t,
                            channels, sums);
                    ASSERT_EQ(l[std::size_t(j)], float(sums[0])) << "frame " << j << " at " << p[std::size_t(j)];
                    if (channels == 2) ASSERT_EQ(r[std::size_t(j)], float(sums[1])) << "frame " << j;
                    else ASSERT_EQ(r[std::size_t(j)], -9.0f) << "a mono run writes one channel";
                }
            }
        }
    }
}

// A tap of a position inside a loop reads the loop repeated without end in
// both directions: frame S + ((k - S) mod L). Taps one or more loop lengths
// away (loops shorter than a sinc kernel's reach) as well as the near ones
// that skip the division, loops from one frame on, at frame 0 and far out.
TEST(WrapTap, TapsReadTheLoopRepeatedBothWays) {
    struct Loop {
        std::int64_t S, L;
    };
    const Loop loops[] = {{0, 1}, {0, 7}, {5, 1}, {100, 3}, {1200, 641}, {4000000000LL, 64}};
    for (const Loop& l : loops)
        for (std::int64_t k = l.S - 4 * l.L - 130; k <= l.S + 4 * l.L + 130; ++k) {
            std::int64_t r = (k - l.S) % l.L;
            if (r < 0) r += l.L;
            ASSERT_EQ(Kernels::wrapTap(k, l.S, l.L), std::uint32_t(l.S + r)) << "loop " << l.S << "+" << l.L << " tap " << k;
        }
}

// The blocked linear and Hermite kernels given positions p + j s (formed
// in the vector lanes) render what they render from the list of the same
// positions, for every run length around the four- and eight-frame turns,
// mono and stereo, at steps and starts with low bits set, from a start
// below 0 (whose first taps lie before frame 0, where runs that start at or
// above 0 split their positions by rounding, not by conversions), and
// from starts that cross 2^20 (where the doubles' fractions lose bits);
// where no sum of the run rounds, the same positions formed by adding
// (Exact) render it too.
TEST(LinearHermite, SteppedPositionsRenderWhatListedOnesRender) {
    std::vector<float> a((1u << 20) + 600), b((1u << 20) + 600);
    for (std::size_t k = 0; k < a.size(); ++k) {
        a[k] = float(std::sin(0.37 * double(k)));
        b[k] = float(std::cos(0.11 * double(k)) * 0.5);
    }
    const float* x[2] = {a.data() + 8, b.data() + 8};
    for (const double p : {1.0, 7.25, 33.0 + 0x1p-30, 0.0, -2.75, 0x1p20 - 9.5 + 0x1p-31, 0x1p20 + 0x1p-32})
        for (const float s : {1.0f, 1.06f, 0.5f, 3.9f, 0x1.0f5f2p0f})
            for (int count = 0; count <= 19; ++count) {
                SCOPED_TRACE(testing::Message() << "p " << p << " s " << s << " count " << count);
                std::vector<double> ps(std::size_t(count) + 1);
                for (int j = 0; j < count; ++j) ps[std::size_t(j)] = p + double(j) * double(s);
                const Kernels::Stepped stepped{p, double(s)};
                const Kernels::Exact added{stepped};
                // Every start at or above 0 runs without a sum that rounds.
                const bool exact = count == 0 || SteadySteps::exact(p, double(s), count);
                if (p >= 0) ASSERT_TRUE(exact);
                auto run = [&](int mode, auto positions, float* const* o) {
                    switch (mode) {
                    case 0: return Kernels::linearRun<1>(x, positions, count, o);
                    case 1: return Kernels::linearRun<2>(x, positions, count, o);
                    case 2: return Kernels::hermiteRun<1>(x, positions, count, o);
                    default: return Kernels::hermiteRun<2>(x, positions, count, o);
                    }
                };
                for (int mode = 0; mode < 4; ++mode) {
                    std::vector<float> l1(24, -7.0f), r1(24, -7.0f), l2(24, -7.0f), r2(24, -7.0f);
                    std::vector<float> l3(24, -7.0f), r3(24, -7.0f);
                    float* listed[2] = {l1.data(), r1.data()};
                    float* formed[2] = {l2.data(), r2.data()};
                    float* summed[2] = {l3.data(), r3.data()};
                    run(mode, Kernels::Listed{ps.data()}, listed);
                    run(mode, stepped, formed);
                    if (exact) run(mode, added, summed);
                    else l3 = l1, r3 = r1;
                    for (int j = 0; j < 24; ++j) {
                        ASSERT_EQ(l1[std::size_t(j)], l2[std::size_t(j)]) << "mode " << mode << " frame " << j;
                        ASSERT_EQ(r1[std::size_t(j)], r2[std::size_t(j)]) << "mode " << mode << " frame " << j;
                        ASSERT_EQ(l1[std::size_t(j)], l3[std::size_t(j)]) << "added, mode " << mode << " frame " << j;
                        ASSERT_EQ(r1[std::size_t(j)], r3[std::size_t(j)]) << "added, mode " << mode << " frame " << j;
                    }
                }
            }
}

// Two signals, left and right, with guard frames before them, and the
// blocked kernels by number over them: linear and Hermite, mono and
// stereo, wide (0-3) and narrow (4-7).
namespace {
struct BlockedRuns {
    std::vector<float> a, b;
    const float* x[2] = {a.data() + 8, b.data() + 8};

    BlockedRuns() : a(600), b(600) {
        for (std::size_t k = 0; k < a.size(); ++k) {
            a[k] = float(std::sin(0.37 * double(k)) + 0.002 * double(k));
            b[k] = float(std::cos(0.11 * double(k)) * 0.5);
        }
    }
    template <class Positions>
    void run(int mode, Positions positions, int count, float* const* o) const {
        switch (mode) {
        case 0: return Kernels::linearRun<1>(x, positions, count, o);
        case 1: return Kernels::linearRun<2>(x, positions, count, o);
        case 2: return Kernels::hermiteRun<1>(x, positions, count, o);
        case 3: return Kernels::hermiteRun<2>(x, positions, count, o);
        case 4: return Kernels::linearRun<1, Positions, false>(x, positions, count, o);
        case 5: return Kernels::linearRun<2, Positions, false>(x, positions, count, o);
        case 6: return Kernels::hermiteRun<1, Positions, false>(x, positions, count, o);
        default: return Kernels::hermiteRun<2, Positions, false>(x, positions, count, o);
        }
    }
};
} // namespace

// A run through a loop's end folds its positions there: from the first at
// or past the fold on, each lies the loop's length before. The blocked
// kernels, wide and narrow, mono and stereo, render what they render from
// the list of the folded positions, for every run length around the four-
// and eight-frame turns, with the fold on a frame's very position, between
// two, on the first frame (every position folds) and nowhere.
TEST(LinearHermite, FoldedPositionsRenderWhatTheirListRenders) {
    const BlockedRuns kernels;
    struct Case {
        double p;
        float s;
        double fold, back;
    };
    const Case cases[] = {
        {100.0, 1.0f, 107.0, 40.0},  {100.25, 1.06f, 110.0, 37.0}, {200.0, 0.5f, 203.5, 64.0},
        {50.0, 3.9f, 50.0, 40.0},    {300.0, 1.0f, HUGE_VAL, 0.0}, {120.5, 0x1.0f5f2p0f, 125.0, 5.0},
    };
    for (const Case& c : cases)
        for (int count = 0; count <= 19; ++count)
            for (int mode = 0; mode < 8; ++mode) {
                SCOPED_TRACE(testing::Message() << "p " << c.p << " s " << c.s << " fold " << c.fold << " count "
                                                << count << " mode " << mode);
                ASSERT_TRUE(count == 0 || SteadySteps::exact(c.p, double(c.s), count));
                std::vector<double> ps(std::size_t(count) + 1);
                for (int j = 0; j < count; ++j) {
                    const double q = c.p + double(j) * double(c.s);
                    ps[std::size_t(j)] = q < c.fold ? q : q - c.back;
                }
                const Kernels::Folded folded{{{c.p, double(c.s)}}, c.fold, c.back};
                std::vector<float> l1(24, -7.0f), r1(24, -7.0f), l2(24, -7.0f), r2(24, -7.0f);
                float* listed[2] = {l1.data(), r1.data()};
                float* formed[2] = {l2.data(), r2.data()};
                kernels.run(mode, Kernels::Listed{ps.data()}, count, listed);
                kernels.run(mode, folded, count, formed);
                for (int j = 0; j < 24; ++j) {
                    ASSERT_EQ(l1[std::size_t(j)], l2[std::size_t(j)]) << "frame " << j;
                    ASSERT_EQ(r1[std::size_t(j)], r2[std::size_t(j)]) << "frame " << j;
                }
            }
}

// A run around a loop passes its end again and again: every position is
// the one the loop's wraps give frame by frame, (q - fold) + start for a q
// that reached the end. The blocked kernels, wide and narrow, mono and
// stereo, render what they render from the list of those positions, for
// runs that pass the end up to many times, of every length around the
// four- and eight-frame turns and of a few long ones (a run's tail past the
// last eight included); loops from eight steps long (two fours of the
// vector forms pass the end in one turn) up, a start on the loop's start
// and just before its end, an end on a frame's very position and between
// two, steps on and off the whole frames.
TEST(LinearHermite, CyclicPositionsRenderWhatTheLoopsWrapsGive) {
    const BlockedRuns kernels;
    struct Case {
        double p;
        float s;
        double start, end;
    };
    const Case cases[] = {
        {100.0, 1.0f, 100.0, 108.0},      {107.0, 1.0f, 100.0, 108.0},    {100.25, 1.06f, 90.0, 110.0},
        {203.0, 0.5f, 200.0, 204.0},      {60.5, 3.9f, 50.0, 82.0},       {120.5, 0x1.0f5f2p0f, 115.0, 125.0},
        {300.0, 1.0f, 300.0, 337.0},      {12.0, 0.75f, 10.0, 16.5},      {299.0 + 0x1p-20, 1.25f, 290.0, 300.0},
    };
    std::vector<int> counts;
    for (int count = 0; count <= 41; ++count) counts.push_back(count);
    for (int count : {63, 64, 65, 126, 509, 512}) counts.push_back(count);
    for (const Case& c : cases)
        for (int count : counts)
            for (int mode = 0; mode < 8; ++mode) {
                SCOPED_TRACE(testing::Message() << "p " << c.p << " s " << c.s << " loop " << c.start << ".."
                                                << c.end << " count " << count << " mode " << mode);
                const double len = c.end - c.start;
                ASSERT_LE(8.0 * double(c.s), len);
                ASSERT_TRUE(count == 0 || SteadySteps::exact(c.p, double(c.s), count));
                std::vector<double> ps(std::size_t(count) + 1);
                double q = c.p;
                for (int j = 0; j < count; ++j) {
                    ps[std::size_t(j)] = q;
                    q += double(c.s);
                    if (q >= c.end) q = (q - c.end) + c.start;
                }
                const Kernels::Cyclic cyclic{{{c.p, double(c.s)}}, c.end, len};
                for (int j = 0; j <= count; ++j) ASSERT_EQ(cyclic[j], j < count ? ps[std::size_t(j)] : q) << j;
                const std::size_t n = std::size_t(count) + 4;
                std::vector<float> l1(n, -7.0f), r1(n, -7.0f), l2(n, -7.0f), r2(n, -7.0f);
                float* listed[2] = {l1.data(), r1.data()};
                float* formed[2] = {l2.data(), r2.data()};
                kernels.run(mode, Kernels::Listed{ps.data()}, count, listed);
                kernels.run(mode, cyclic, count, formed);
                for (std::size_t j = 0; j < n; ++j) {
                    ASSERT_EQ(l1[j], l2[j]) << "frame " << j;
                    ASSERT_EQ(r1[j], r2[j]) << "frame " << j;
                }
            }
}

// The runs take their positions four doubles to a vector where the
// processor allows, else two; either way every frame must be what the
// per-frame kernels give it, mono and stereo, for runs of every length
// around the vectors' widths, at positions on, just past and between frames.
TEST(LinearHermite, VectorRunsGiveThePerFrameKernelsExactly) {
    std::vector<float> a(400), b(400);
    for (std::size_t k = 0; k < a.size(); ++k) {
        a[k] = float(std::sin(0.29 * double(k)) + 0.01 * double(k));
        b[k] = float(std::cos(0.13 * double(k)) * 0.7);
    }
    const float* x[2] = {a.data() + 8, b.data() + 8};
    std::vector<double> ps;
    for (int j = 0; j < 41; ++j)
        ps.push_back(j % 5 == 0 ? double(3 * j) : j % 5 == 1 ? double(3 * j) + 0x1p-40 : 2.7 * j + 0.123456789);
    auto reference = [&](bool cubic, unsigned c, int j) {
        const Kernels::Split s(ps[std::size_t(j)]);
        return cubic ? Kernels::hermite(x[c][s.n - 1], x[c][s.n], x[c][s.n + 1], x[c][s.n + 2], s.f)
                     : Kernels::linear(x[c][s.n], x[c][s.n + 1], s.f);
    };
    for (int count = 0; count <= 41; ++count)
        for (bool cubic : {false, true})
            for (bool wide : {false, true}) {
                SCOPED_TRACE(testing::Message() << "count " << count << " cubic " << cubic << " wide " << wide);
                std::vector<float> l1(48, -7.0f), r1(48, -7.0f), l2(48, -7.0f);
                float* stereo[2] = {l1.data(), r1.data()};
                float* mono[1] = {l2.data()};
                const Kernels::Listed listed{ps.data()};
                if (cubic && wide) {
                    Kernels::hermiteRun<2>(x, listed, count, stereo);
                    Kernels::hermiteRun<1>(x, listed, count, mono);
                } else if (cubic) {
                    Kernels::hermiteRun<2, Kernels::Listed, false>(x, listed, count, stereo);
                    Kernels::hermiteRun<1, Kernels::Listed, false>(x, listed, count, mono);
                } else if (wide) {
                    Kernels::linearRun<2>(x, listed, count, stereo);
                    Kernels::linearRun<1>(x, listed, count, mono);
                } else {
                    Kernels::linearRun<2, Kernels::Listed, false>(x, listed, count, stereo);
                    Kernels::linearRun<1, Kernels::Listed, false>(x, listed, count, mono);
                }
                for (int j = 0; j < count; ++j) {
                    ASSERT_EQ(l1[std::size_t(j)], reference(cubic, 0, j)) << "frame " << j;
                    ASSERT_EQ(r1[std::size_t(j)], reference(cubic, 1, j)) << "frame " << j;
                    ASSERT_EQ(l2[std::size_t(j)], reference(cubic, 0, j)) << "frame " << j;
                }
                for (int j = count; j < 48; ++j) ASSERT_EQ(l1[std::size_t(j)], -7.0f) << "past the run, frame " << j;
            }
}
