// The biquad filter against the cookbook formulas (in double precision here),
// against sox's biquads on the same impulse, and its modulation behaviour.
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/biquadlanes.h"
#include "tests/plugin/dsp/noise.h"
#include "plugin/dsp/filterstages.h"
#include "plugin/dspcontext.h"

#include "tests/plugin/dsp/soxreference.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Filters;

namespace {

// The two ratios are reciprocals measured against 44100 Hz, so the four rate fields have to be set
// together. At 22050 Hz ratioToRate is 2 and ratioFromRate 0.5; at 96000 Hz ratioToRate is
// 0.459375; at 44100 Hz both are 1, which lets tests at that rate pass a literal ratio of 1 to the
// coefficient design.
DSPContext contextAt(double rate) {
    DSPContext ctx(0, 0);
    ctx.samplerate = rate;
    ctx.period = 1 / rate;
    ctx.ratioToRate = 44100 / rate;
    ctx.ratioFromRate = rate / 44100;
    return ctx;
}

// The cutoff is in Hz, while type and slope go in through value() as plain ints so that tests can
// loop over them. A drive of 0 leaves the input unshaped and gives the peak and the shelves 0 dB.
Biquad::Params biquadParams(int type, int poles, int cutoff, float resonance, float drive = 0) {
    Biquad::Params p;
    p.type.value(type);
    p.poles.value(poles);
    p.cutoff = cutoff;
    p.resonance = resonance;
    p.drive = drive;
    return p;
}

// Runs a freshly triggered filter over a mono signal in place, unmodulated.
std::vector<float> runBiquad(DSPContext const& ctx, Biquad::Params const& p, std::vector<float> signal) {
    // load has to come before trigger. The first step's targets are then taken over without a
    // glide, and with zero modulation they do not move afterwards, so the whole signal sees one
    // set of coefficients. An impulse response is comparable with that of a fixed filter only
    // under this condition.
    Biquad::Modulator m;
    m.load(ctx, p);
    m.trigger();
    float* ch[1] = {signal.data()};
    // One modulation value per 32 frames, rounded up so that a last partial step has its value
    // too: 2048 frames need 64 values, 33 need 2, a single frame needs 1.
    std::vector<float> zeros((signal.size() + 31) / 32, 0.f);
    // The same zeros serve as the cutoff, resonance and drive streams. The samples are overwritten
    // in place, but signal is this function's own copy, so a caller can pass one input to several
    // runs.
    m.process(ctx, ch, 0, signal.size(), 32, 1, zeros.data(), zeros.data(), zeros.data());
    return signal;
}

// Only the length both signals share is compared, so a caller whose signals might differ in length
// has to check the sizes first. The subtraction is done in double, which keeps a difference of
// 1e-7 from being rounded away in float.
double maxDifference(std::vector<float> const& a, std::vector<float> const& b) {
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(double(a[i]) - b[i]));
    return d;
}

// The published cookbook biquads, normalised by a0.
Biquad::Coefficients cookbook(std::string const& kind, double hz, double rate, double Q, double dbGain = 0) {
    // w is the cutoff as an angle per sample and alpha the half bandwidth term. A higher Q makes
    // alpha smaller, which moves a2 / a0 = (1 - alpha) / (1 + alpha) closer to 1 and lets the
    // filter ring longer.
    double w = 2 * std::numbers::pi * hz / rate, s = std::sin(w), c = std::cos(w), alpha = s / (2 * Q);
    // A is the square root of the linear gain, because the peak multiplies alpha by A above and
    // divides it by A below. For 12 dB, A is 10^0.3 = 1.995 and the gain at the centre is A * A =
    // 3.98.
    double A = std::pow(10, dbGain / 40);
    double b0, b1, b2, a0, a1, a2;
    // Only the last branch uses A, so dbGain has no effect on the other kinds. That branch is also
    // where a kind that matches none of the names ends up, so a misspelt name would be designed as
    // a peak.
    if (kind == "lowpass") b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    else if (kind == "highpass") b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    else if (kind == "bandpass") b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    else if (kind == "notch") b0 = 1, b1 = -2 * c, b2 = 1, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    else if (kind == "allpass") b0 = 1 - alpha, b1 = -2 * c, b2 = 1 + alpha, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    else b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
    // Everything stays in double until this division, so each result is rounded to float once. The
    // order is b0, b1, b2, a1, a2, with a0 divided out and therefore not stored.
    return {float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
}

// The five checks do not stop at the first failure, so one run reports each coefficient that is
// off. The tolerance is absolute, not relative.
void expectNear(Biquad::Coefficients const& got, Biquad::Coefficients const& want, double tol) {
    EXPECT_NEAR(got.b0, want.b0, tol);
    EXPECT_NEAR(got.b1, want.b1, tol);
    EXPECT_NEAR(got.b2, want.b2, tol);
    EXPECT_NEAR(got.a1, want.a1, tol);
    EXPECT_NEAR(got.a2, want.a2, tol);
}

// The damping of the two-pole low- and high-pass as a quality factor.
double dampingQ(double scaledResonance) { return 1 / (1.4142135 - 1.0808802 * std::sqrt(scaledResonance)); }

} // namespace

// Compares the float design with the same formulas in double, type by type. Resonance does not
// mean the same for each type: the low- and high-pass turn it into a quality factor through
// dampingQ, while the band-pass, notch, all-pass and peak rows use it as Q directly.
TEST(BiquadCoefficients, FollowTheCookbookAtTheGivenCutoffResonanceAndRate) {
    struct Case {
        int type, poles;
        double hz, rate;
        float r, g;
        std::string kind;
        double Q, db;
    };
    // The factor that scales the resonance of one stage at 24 dB in the low-pass, band-pass and
    // peak, since two equal stages in a row sharpen each other. dampingQ(0) is 0.7071 and
    // dampingQ(1) is 3, but a 24 dB low-pass at resonance 1 uses dampingQ(0.7071136), about 1.98,
    // for each stage. The all-pass row at 24 dB keeps its 0.7 unscaled.
    const double q24 = 0.7071136;
    // Q and db are what the parameters r and g should amount to. The peak gets 40 dB per unit of
    // drive: 0.3 gives 12 dB and -0.15 gives -6 dB. The other rows have drive 0 and a gain of 0
    // dB, which their formulas ignore.
    const Case cases[] = {
        {Biquad::LowPass, Biquad::Poles12dB, 1000, 44100, 0, 0, "lowpass", dampingQ(0), 0},
        {Biquad::LowPass, Biquad::Poles12dB, 5000, 96000, 0.5f, 0, "lowpass", dampingQ(0.5), 0},
        {Biquad::LowPass, Biquad::Poles24dB, 2000, 48000, 1, 0, "lowpass", dampingQ(q24), 0},
        {Biquad::HighPass, Biquad::Poles12dB, 300, 44100, 0.8f, 0, "highpass", dampingQ(0.8), 0},
        {Biquad::BandPass, Biquad::Poles12dB, 1500, 44100, 0.5f, 0, "bandpass", 0.5, 0},
        {Biquad::BandPass, Biquad::Poles24dB, 1500, 44100, 0.5f, 0, "bandpass", 0.5 * q24, 0},
        {Biquad::Notch, Biquad::Poles12dB, 3000, 88200, 0.25f, 0, "notch", 0.25, 0},
        {Biquad::AllPass, Biquad::Poles24dB, 800, 44100, 0.7f, 0, "allpass", 0.7, 0},
        {Biquad::Peak, Biquad::Poles12dB, 1000, 44100, 0.6f, 0.3f, "peak", 0.6, 12},
        {Biquad::Peak, Biquad::Poles12dB, 4000, 48000, 1, -0.15f, "peak", 1, -6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind + " at " + std::to_string(c.hz) + " Hz, rate " + std::to_string(c.rate));
        // The cutoff is normalised by 22050 whatever the host rate, and the last argument carries
        // the rate. For 5000 Hz at 96000 Hz, f is 0.22676 and the ratio 0.459375; pi * f * ratio
        // is 0.32725, the same angle as 2 * pi * 5000 / 96000 in the cookbook.
        auto got = Biquad::coefficients(c.type, c.poles, float(c.hz / 22050), c.r, c.g, 44100 / c.rate);
        expectNear(got, cookbook(c.kind, c.hz, c.rate, c.Q, c.db), 2e-5);
    }
}

// At the edges the design has to collapse to a plain gain: b0 holds the gain and the four other
// coefficients are 0. This covers a cutoff at 0 or at 1 and, for types that use the resonance as
// Q, a resonance of 0, where alpha would divide by zero.
TEST(BiquadCoefficients, GuardsAtTheEdgesOfCutoffAndResonance) {
    using C = Biquad::Coefficients;
    // The gain of the peak at drive 0.5, where 40 dB per unit gives 20 dB: A is 10^(20 / 40) and A
    // * A is 10.
    const float A2 = std::pow(10.f, 0.5f) * std::pow(10.f, 0.5f); // Peak at drive 0.5
    struct Case {
        int type;
        float f, r, g;
        C want;
    };
    // Each want is the limit of the filter's response. A low-pass at f 1 lets everything through
    // and at f 0 nothing, and the high-pass is its mirror. At resonance 0 the band becomes
    // infinitely wide, so the band-pass passes the input, the notch removes it, the peak lifts all
    // of it by A2 and the all-pass turns its sign.
    const Case cases[] = {
        {Biquad::LowPass, 1, 0.5f, 0, {1, 0, 0, 0, 0}},   {Biquad::LowPass, 0, 0.5f, 0, {0, 0, 0, 0, 0}},
        {Biquad::HighPass, 1, 0.5f, 0, {0, 0, 0, 0, 0}},  {Biquad::HighPass, 0, 0.5f, 0, {1, 0, 0, 0, 0}},
        {Biquad::BandPass, 0.1f, 0, 0, {1, 0, 0, 0, 0}},  {Biquad::BandPass, 1, 0.5f, 0, {0, 0, 0, 0, 0}},
        {Biquad::Notch, 0.1f, 0, 0, {0, 0, 0, 0, 0}},     {Biquad::Notch, 1, 0.5f, 0, {1, 0, 0, 0, 0}},
        {Biquad::Peak, 0.1f, 0, 0.5f, {A2, 0, 0, 0, 0}},  {Biquad::Peak, 1, 0.5f, 0.5f, {1, 0, 0, 0, 0}},
        {Biquad::AllPass, 0.1f, 0, 0, {-1, 0, 0, 0, 0}},  {Biquad::AllPass, 0, 0.5f, 0, {1, 0, 0, 0, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(Biquad::type_table().name(std::size_t(c.type))) + " f " + std::to_string(c.f));
        // With a ratio of 1, an f of 1 lies exactly at half the sample rate. The tolerance only
        // has to cover the rounding of the peak's gain, as the other wanted values are exactly -1,
        // 0 or 1.
        expectNear(Biquad::coefficients(c.type, Biquad::Poles12dB, c.f, c.r, c.g, 1), c.want, 1e-6);
    }
}

TEST(BiquadCoefficients, ShelvesSpanTwelveDecibelsPerUnitOfDrive) {
    // DC and Nyquist gains of the shelves: A^2 = 10^(0.6 g) at their far side, 1 at the near one.
    for (float g : {-1.f, -0.5f, 0.5f, 1.f}) {
        // 10^(0.6 g) is 12 dB per unit of drive: 3.98 at g 1 and 0.501 at g -0.5. The peak's scale
        // is different, at 40 dB per unit.
        const double A2 = std::pow(10.0, 0.6 * g);
        for (int type : {int(Biquad::LowShelf), int(Biquad::HighShelf)}) {
            auto c = Biquad::coefficients(type, Biquad::Poles12dB, 1000.f / 22050, 1, g, 1);
            // The gain at DC is the transfer function at z = 1, where the coefficients simply add
            // up.
            double dc = (c.b0 + c.b1 + c.b2) / (1 + c.a1 + c.a2);
            // At Nyquist z is -1, so b1 and a1, which belong to the odd power of z, change their
            // sign.
            double ny = (c.b0 - c.b1 + c.b2) / (1 - c.a1 + c.a2);
            SCOPED_TRACE(std::to_string(type) + " drive " + std::to_string(g));
            // The low shelf changes the DC side and the high shelf the Nyquist side. The tolerance
            // is scaled by A2 here because the wanted value runs from 0.25 to 3.98 over these
            // drives; the opposite side is compared with 1 on an absolute scale.
            EXPECT_NEAR(type == Biquad::LowShelf ? dc : ny, A2, 2e-3 * A2);
            EXPECT_NEAR(type == Biquad::LowShelf ? ny : dc, 1, 2e-3);
        }
    }
}

// Runs one impulse through the whole filter and through sox with matching settings. Unlike the
// coefficient tests, this one also covers the sample loop, the second stage of the 24 dB slope and
// the 6 dB designs, which have no row in the cookbook comparison.
TEST(BiquadAgainstSox, ImpulseResponsesMatchSoxFilters) {
    struct Case {
        int type, poles, cutoff;
        float r, g;
        int rate;
        std::vector<std::string> sox;
    };
    using qxtest::soxNumber;
    const double q24 = 0.7071136;
    // The sox column is a chain of effects with their arguments, so a 24 dB slope is written as
    // the same effect twice. "-1" asks sox for its one-pole version, a trailing "q" marks a
    // quality factor and "s" a shelf slope. Gains follow the drive: a peak at 0.25 is 10 dB, while
    // shelves at 0.5 and -0.5 are 6 and -6 dB. For shelves the resonance is the slope.
    const std::vector<Case> cases = {
        {Biquad::LowPass, Biquad::Poles12dB, 1000, 0, 0, 44100, {"lowpass", "1000", soxNumber(dampingQ(0)) + "q"}},
        {Biquad::LowPass, Biquad::Poles12dB, 4000, 0.7f, 0, 96000, {"lowpass", "4000", soxNumber(dampingQ(0.7)) + "q"}},
        {Biquad::LowPass, Biquad::Poles24dB, 2500, 0.5f, 0, 48000,
         {"lowpass", "2500", soxNumber(dampingQ(0.5 * q24)) + "q", "lowpass", "2500", soxNumber(dampingQ(0.5 * q24)) + "q"}},
        {Biquad::LowPass, Biquad::Poles6dB, 500, 0, 0, 44100, {"lowpass", "-1", "500"}},
        {Biquad::LowPass, Biquad::Poles6dB, 500, 0, 0, 96000, {"lowpass", "-1", "500"}},
        {Biquad::HighPass, Biquad::Poles12dB, 200, 0.3f, 0, 44100, {"highpass", "200", soxNumber(dampingQ(0.3)) + "q"}},
        {Biquad::HighPass, Biquad::Poles24dB, 800, 0, 0, 96000,
         {"highpass", "800", soxNumber(dampingQ(0)) + "q", "highpass", "800", soxNumber(dampingQ(0)) + "q"}},
        {Biquad::HighPass, Biquad::Poles6dB, 300, 0, 0, 44100, {"highpass", "-1", "300"}},
        {Biquad::HighPass, Biquad::Poles6dB, 300, 0, 0, 96000, {"highpass", "-1", "300"}},
        {Biquad::BandPass, Biquad::Poles12dB, 1200, 0.4f, 0, 44100, {"bandpass", "1200", "0.4q"}},
        {Biquad::Notch, Biquad::Poles12dB, 3000, 0.8f, 0, 48000, {"bandreject", "3000", "0.8q"}},
        {Biquad::AllPass, Biquad::Poles12dB, 700, 0.6f, 0, 44100, {"allpass", "700", "0.6q"}},
        {Biquad::Peak, Biquad::Poles12dB, 2000, 0.5f, 0.25f, 44100, {"equalizer", "2000", "0.5q", "10"}},
        {Biquad::Peak, Biquad::Poles24dB, 2000, 1, -0.3f, 96000, {"equalizer", "2000", soxNumber(q24) + "q", "-12", "equalizer", "2000", soxNumber(q24) + "q", "-12"}},
        {Biquad::LowShelf, Biquad::Poles12dB, 250, 1, 0.5f, 44100, {"bass", "6", "250", "1s"}},
        {Biquad::HighShelf, Biquad::Poles12dB, 5000, 0.5f, -0.5f, 48000, {"treble", "-6", "5000", "0.5s"}},
    };
    const auto input = qxtest::impulse(2048, 0.25f);
    for (auto const& c : cases) {
        // The failure message names the type and slope from the parameter tables, since several
        // rows share a type and differ in slope or rate.
        std::string name = std::string(Biquad::type_table().name(std::size_t(c.type))) + " " +
                           std::string(Biquad::poles_table().name(std::size_t(c.poles))) + " at " + std::to_string(c.rate);
        SCOPED_TRACE(name);
        auto ours = runBiquad(contextAt(c.rate), biquadParams(c.type, c.poles, c.cutoff, c.r, c.g), input);
        auto theirs = qxtest::soxFilter(input, c.rate, c.sox);
        // This has to come before maxDifference, which compares the common length alone: if sox
        // returned fewer samples, the missing tail would otherwise go unnoticed.
        ASSERT_EQ(theirs.size(), ours.size());
        EXPECT_LT(maxDifference(ours, theirs), 2e-5);
    }
}

TEST(BiquadFilter, StaysStableWhenTheCutoffPassesNyquist) {
    // At a 22.05 kHz host rate a 20 kHz cutoff lies beyond Nyquist.
    std::mt19937 rng(7);
    // The generator has a constant seed, so each run of the test filters the same noise, and a
    // failure can be repeated.
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(22050);
    for (auto& x : input) x = noise(rng);
    for (int type : {int(Biquad::LowPass), int(Biquad::HighPass), int(Biquad::BandPass), int(Biquad::Peak)}) {
        // The three slopes by their numbers. At this rate ratioToRate is 2, so the normalised
        // cutoff 20000 / 22050 = 0.907 becomes 1.814 after scaling, well beyond the 1 that stands
        // for Nyquist. An angle that far round the circle would describe a different filter if it
        // went into the design as it is.
        for (int poles : {0, 1, 2}) {
            auto out = runBiquad(contextAt(22050), biquadParams(type, poles, 20000, 0.9f, 0.1f), input);
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(poles));
            // Input peaks are at 0.5, so 20 leaves ample room for resonance while catching growth
            // long before it overflows. ASSERT stops at the first bad sample; a filter that blows
            // up would otherwise report thousands.
            for (float y : out) ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 20);
        }
    }
}

TEST(BiquadFilter, SixDecibelHighPassBlocksDc) {
    for (double rate : {44100.0, 96000.0}) {
        // A constant input of 0.5 is a step at frame 0 followed by DC. At 100 Hz the high-pass
        // decays with a time constant of about 1.6 ms, so by frame 48000, half a second or more at
        // both rates, nothing measurable should be left.
        auto out = runBiquad(contextAt(rate), biquadParams(Biquad::HighPass, Biquad::Poles6dB, 100, 0),
                             std::vector<float>(48000, 0.5f));
        EXPECT_NEAR(out.back(), 0, 1e-4) << rate;
        // At the first frame the state is empty, so the output is b0 times 0.5. A one-pole
        // high-pass this low has a b0 just under 1, so a value above 0.45 shows both the level and
        // the sign; an inverted filter would still pass the check on the last sample.
        EXPECT_GT(out.front(), 0.45f) << "the step passes at once, with its polarity";
    }
}

// Resonance and drive are at 1, and the signal still has to arrive unaltered. The offset is 1 and
// the count 3, so out[0] keeps the 9 it was filled with: frames before the offset must not be
// written.
TEST(BiquadFilter, OffCopiesInputToOutput) {
    DSPContext ctx = contextAt(44100);
    Biquad::Modulator m;
    m.load(ctx, biquadParams(Biquad::Off, 0, 100, 1, 1));
    m.trigger();
    std::vector<float> in{1, -2, 3, -4}, out(4, 9.f);
    float const* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    // The qualified call reaches the base class's form of process with separate input and output
    // pointers and no modulation streams. The other tests use the in-place form.
    m.ModulatorBase::process(ctx, ins, outs, 1, 3, 1);
    EXPECT_EQ(out, (std::vector<float>{9, -2, 3, -4}));
}

TEST(BiquadFilter, DriveShapesTheInputOfTheFirstFourTypes) {
    // A band-pass at resonance 0 passes its input unchanged, so the output is the shaped input.
    struct Case {
        float drive, x, want;
    };
    // With drive 1 a small input is lifted almost fourfold: 0.001 * 1.999 * 1.999 = 0.003996. With
    // drive -1 the wanted value is the cube: 0.5 becomes 0.125, and -0.5 becomes -0.125, so the
    // curve has to keep the sign. With drive 0 the sample passes as it is.
    const Case cases[] = {{0, 0.001f, 0.001f}, {1, 0.001f, 0.001f * 1.999f * 1.999f}, {-1, 0.5f, 0.125f}, {-1, -0.5f, -0.125f}};
    for (auto const& c : cases) {
        // A single sample is enough, because the shaping acts on each sample alone and the
        // band-pass at resonance 0 has b0 = 1 and no memory.
        auto out = runBiquad(contextAt(44100), biquadParams(Biquad::BandPass, Biquad::Poles12dB, 1000, 0, c.drive),
                             std::vector<float>{c.x});
        EXPECT_NEAR(out[0], c.want, 1e-7) << c.drive;
    }
}

// Holds only because the resonance is 0. The 24 dB slope scales its resonance per stage, and 0 is
// the one value that scaling leaves alone; at 0.5 the two 12 dB runs would use other coefficients
// than the 24 dB filter.
TEST(BiquadFilter, TwentyFourDecibelsRunsTheSameStageTwice) {
    DSPContext ctx = contextAt(44100);
    auto input = qxtest::impulse(512, 1);
    auto once = runBiquad(ctx, biquadParams(Biquad::LowPass, Biquad::Poles12dB, 3000, 0), input);
    // The output of the first run is the input of the second, each with a fresh filter, just as
    // the second stage has state of its own.
    auto twice = runBiquad(ctx, biquadParams(Biquad::LowPass, Biquad::Poles12dB, 3000, 0), once);
    auto four = runBiquad(ctx, biquadParams(Biquad::LowPass, Biquad::Poles24dB, 3000, 0), input);
    EXPECT_LT(maxDifference(twice, four), 1e-7);
}

TEST(BiquadModulation, StreamsAreAddedPerStepAndClamped) {
    DSPContext ctx = contextAt(44100);
    Biquad::Modulator m;
    m.load(ctx, biquadParams(Biquad::LowPass, Biquad::Poles12dB, 1000, 0.5f));
    // The offset is a third part of the cutoff beside the parameter and the stream. Here the sum
    // is 1000 + 500 + 30000 = 31500 Hz, which is clamped to 20000; the resonance, 0.5 + 0.8 = 1.3,
    // is clamped to 1.
    m.cutoffOffset = 500;
    m.trigger();
    std::vector<float> buf(64, 0.f);
    float* ch[1] = {buf.data()};
    const float cutoffs[] = {30000, 0}, res[] = {0.8f, 0}, drv[] = {0, 0};
    // 32 frames at a step of 32 are a single step, so just the first value of each stream counts.
    // If the zeros behind them were used, the cutoff would be 1500 Hz and the checks below would
    // fail.
    m.process(ctx, ch, 0, 32, 32, 1, cutoffs, res, drv);
    // Right after a trigger the first frame uses the first step's targets.
    EXPECT_FLOAT_EQ(m.smoothedCutoff, 20000.f / 22050);
    EXPECT_FLOAT_EQ(m.smoothedResonance, 1.f);
    // The clamped values go in directly, with the ratio 1 of a 44100 Hz context. The comparison is
    // exact: targets reached without a glide must give the coefficients of a direct design, with
    // no trace of smoothing.
    auto want = Biquad::coefficients(Biquad::LowPass, Biquad::Poles12dB, 20000.f / 22050, 1, 0, 1);
    EXPECT_EQ((Biquad::Coefficients{m.b0, m.b1, m.b2, m.a1, m.a2}), want);
}

TEST(BiquadModulation, CutoffStepGlidesOnePercentPerFrame) {
    DSPContext ctx = contextAt(44100);
    Biquad::Modulator m;
    m.load(ctx, biquadParams(Biquad::LowPass, Biquad::Poles12dB, 1000, 0));
    m.trigger();
    std::vector<float> buf(4096, 0.f);
    float* ch[1] = {buf.data()};
    const float none[] = {0, 0, 0};
    // The first call after the trigger settles the filter on 1000 Hz without a glide. Without it,
    // the next call's 2000 Hz would be the starting value and there would be nothing to glide.
    m.process(ctx, ch, 0, 32, 32, 1, none, none, none);
    const float up[] = {1000, 1000};
    // One frame of a step that is 32 long, so that exactly one glide step is taken. In Hz, 0.99 *
    // 1000 + 0.01 * 2000 = 1010.
    m.process(ctx, ch, 0, 1, 32, 1, up, none, none);
    const float a = 1000.f / 22050, b = 2000.f / 22050;
    EXPECT_FLOAT_EQ(m.smoothedCutoff, 0.99f * a + 0.01f * b);
    // The glide ends on the target itself.
    m.process(ctx, ch, 0, 4096, 4096, 1, up, none, none);
    // Exact, because a glide within 0.1% of its target is set onto the target. The distance
    // shrinks by 1% per frame, so from 990 Hz to the tolerance of 2 Hz takes about 620 of the 4096
    // frames.
    EXPECT_EQ(m.lastCutoff, b);
}

// Stretches of a glide are designed several frames at a time; every frame
// must get the very coefficients a glide designed frame by frame gives.
TEST(BiquadModulation, GlidesDesignedAStretchAtATimeMatchFrameByFrameExactly) {
    struct Case {
        int type, poles;
        double rate;
        int from, to;
        float resonanceFrom, resonanceTo;
    };
    // The rows pair glides up and down with rates below, at and above 44100 Hz, and with both
    // stage counts. Distances are long enough for the glide to be still running after eight whole
    // plans, which the test relies on when it asserts a full stretch each round.
    const Case cases[] = {
        {Biquad::LowPass, Biquad::Poles12dB, 44100, 200, 18000, 0, 0.9f},
        {Biquad::LowPass, Biquad::Poles24dB, 44100, 15000, 300, 1, 0},
        {Biquad::HighPass, Biquad::Poles12dB, 96000, 40, 9000, 0.3f, 0.6f},
        {Biquad::HighPass, Biquad::Poles24dB, 22050, 19000, 20000, 0.5f, 0.5f},
        {Biquad::LowPass, Biquad::Poles6dB, 44100, 500, 5000, 0, 0},
        {Biquad::BandPass, Biquad::Poles12dB, 48000, 800, 4000, 0.2f, 0.8f},
        {Biquad::Peak, Biquad::Poles12dB, 44100, 1000, 3000, 0.5f, 0.1f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " poles " << c.poles << " rate " << c.rate);
        DSPContext ctx = contextAt(c.rate);
        Biquad::Modulator whole;
        whole.load(ctx, biquadParams(c.type, c.poles, c.from, c.resonanceFrom, 0.25f));
        whole.trigger();
        // Zero modulation gives the targets of the parameters alone, and begin places the glide
        // there.
        float ft, rt, dt;
        whole.targets(0, 0, 0, ft, rt, dt);
        whole.begin(ft, rt);
        // targets adds its arguments to the loaded parameters, so passing the distance to - from
        // makes the new target c.to. For 200 to 18000 Hz the argument is 17800.
        whole.targets(float(c.to - c.from), c.resonanceTo - c.resonanceFrom, 0, ft, rt, dt);
        // The copy is taken after begin, so both filters start from the same smoothed values and
        // coefficients. Taken earlier, the two glides would not start alike.
        Biquad::Modulator single = whole;
        Biquad::Plan stretch, frame;
        for (int round = 0; round < 8; ++round) {
            // Advances whole by a full stretch in one call, while single below makes the same way
            // in as many calls of one frame. The last argument is false, so frames after the end
            // of a glide are not asked to be filled in.
            const std::size_t glided = whole.plan(ctx, ft, rt, dt, Biquad::Plan::Frames, stretch, false);
            ASSERT_EQ(glided, Biquad::Plan::Frames);
            for (std::size_t j = 0; j < glided; ++j) {
                // Each call has to return 1; a 0 would mean that the single-frame glide had come
                // to rest while the stretch was still moving.
                ASSERT_EQ(single.plan(ctx, ft, rt, dt, 1, frame, false), 1u);
                const Biquad::Coefficients a{stretch.b0[j], stretch.b1[j], stretch.b2[j], stretch.a1[j],
                                             stretch.a2[j]};
                const Biquad::Coefficients b{frame.b0[0], frame.b1[0], frame.b2[0], frame.a1[0], frame.a2[0]};
                ASSERT_EQ(a, b) << "frame " << j << " of round " << round;
            }
            // The coefficients left in the two filters must agree as well, because the next round,
            // or a filter that comes to rest, carries on from them.
            EXPECT_EQ((Biquad::Coefficients{whole.b0, whole.b1, whole.b2, whole.a1, whole.a2}),
                      (Biquad::Coefficients{single.b0, single.b1, single.b2, single.a1, single.a2}));
        }
    }
}

// A glide that comes within tolerance of its cutoff target stays within on
// every later frame, so a stretch whose last frame is outside it landed
// nowhere. Starts and targets across the whole range, up and down.
TEST(BiquadModulation, AGlideWithinToleranceOfItsTargetStaysWithin) {
    // This test uses the glide's arithmetic on plain floats and no filter. Cutoffs are normalised
    // to NormalisingHz, so the lowest is a tiny number, where rounding weighs most against a
    // tolerance that shrinks with the target.
    const float lowest = Filters::MinCutoff / Filters::NormalisingHz, highest = Filters::MaxCutoff / Filters::NormalisingHz;
    const float points[] = {lowest, 2 * lowest, 0.0123f, 0.05f, 0.3f, 0.5f, 0.77f, highest};
    for (float start : points)
        for (float target : points) {
            if (start == target) continue;
            SCOPED_TRACE(testing::Message() << start << " to " << target);
            // The tolerance is a fraction of the target, not a fixed distance. pull is computed
            // once, since the target does not change during a glide.
            const float tol = Biquad::GlideCutoffTolerance * target, pull = 0.01f * target;
            float c = start;
            bool within = false;
            // 3000 frames leave a wide margin: from 20000 Hz down to 20 Hz the distance must
            // shrink from 19980 to 0.02, which takes about 1375 frames at 1% each.
            for (int frame = 0; frame < 3000; ++frame) {
                c = 0.99f * c + pull;
                const bool now = !(std::fabs(target - c) > tol);
                // Once inside, the value may not step out again through rounding. The property
                // lets a planner look at the last frame of a stretch alone: if that is outside, no
                // earlier frame was inside.
                ASSERT_FALSE(within && !now) << "frame " << frame;
                within = now;
            }
            EXPECT_TRUE(within);
        }
}

// Near a small target the steps of 1% become smaller than float can add, and the recursion comes
// to rest a few bits beside it. Landing within the tolerance closes that gap, so the end value is
// 20 / 22050 exactly.
TEST(BiquadModulation, GlidesReachSmallTargetsInsteadOfStallingShortOfThem) {
    DSPContext ctx = contextAt(44100);
    Biquad::Modulator m;
    m.load(ctx, biquadParams(Biquad::HighPass, Biquad::Poles12dB, 40, 0));
    m.trigger();
    std::vector<float> buf(8192, 0.f);
    float* ch[1] = {buf.data()};
    const float none[] = {0}, down[] = {-20};
    m.process(ctx, ch, 0, 32, 32, 1, none, none, none);
    // The step is as long as the call, so one modulation value covers all 8192 frames: 40 - 20 =
    // 20 Hz. The tolerance is 0.02 Hz there, and the glide from 40 Hz needs about 690 frames to
    // reach it.
    m.process(ctx, ch, 0, 8192, 8192, 1, down, none, none);
    EXPECT_EQ(m.lastCutoff, 20.f / 22050);
}

TEST(BiquadModulation, ProcessAllocatesNothing) {
    DSPContext ctx = contextAt(48000);
    Biquad::Modulator m;
    m.load(ctx, biquadParams(Biquad::Peak, Biquad::Poles24dB, 1000, 0.5f, 0.2f));
    m.trigger();
    std::vector<float> left(256, 0.1f), right(256, -0.1f);
    float* ch[2] = {left.data(), right.data()};
    // Eight values for 256 frames at a step of 32. The same 300 goes to all three streams; as a
    // resonance it lies far above the limit of 1, so the clamping runs inside the counted stretch
    // too.
    std::vector<float> mod(8, 300.f);
    // Counting begins here, after the vectors are built and the filter is loaded and triggered, so
    // that allocations made in setup do not count against process.
    qxtest::AllocationScope scope;
    m.process(ctx, ch, 0, 256, 32, 2, mod.data(), mod.data(), mod.data());
    EXPECT_EQ(scope.count(), 0u);
}

namespace {

// A filter over a block of channels with a modulation value per 32 frames.
struct ModulatedRun {
    std::vector<float> cutoff, resonance, drive;
    explicit ModulatedRun(std::size_t frames) {
        // One value per started step of 32 frames. The values depend on k alone, so separate runs
        // over the same frames are modulated alike.
        for (std::size_t k = 0; k < (frames + 31) / 32; ++k) {
            cutoff.push_back(float(1500 * std::sin(0.3 * double(k))));
            resonance.push_back(float(0.3 * std::cos(0.2 * double(k))));
            drive.push_back(float(0.4 * std::sin(0.1 * double(k))));
        }
    }
    // Works for any filter type with the in-place process. from has to be a multiple of 32,
    // because from / 32 selects the stream value of the step that begins there; from = 96 reads
    // from index 3 on. The sample pointers are not moved, since process gets from as its offset.
    template <class M>
    void operator()(DSPContext const& ctx, M& m, std::vector<std::vector<float>>& signals, std::size_t from,
                    std::size_t to) const {
        // A mono signal has no second vector to take a pointer from, so the second entry is null
        // and the channel count of 1 goes with it.
        float* ch[2] = {signals[0].data(), signals.size() > 1 ? signals[1].data() : nullptr};
        m.process(ctx, ch, from, to - from, 32, std::uint8_t(signals.size()), cutoff.data() + from / 32,
                  resonance.data() + from / 32, drive.data() + from / 32);
    }
};


} // namespace

// Both channels share one glide and one set of coefficients but keep separate state. The proof is
// exact equality with two mono filters that see the same parameters and modulation; a state mixed
// up between channels would show at once, as the two noises have different seeds.
TEST(BiquadFilter, StereoChannelsFilterAsTwoMonoRunsUnderModulation) {
    const DSPContext ctx = contextAt(48000);
    const std::size_t n = 2048;
    const ModulatedRun run(n);
    for (int type : {int(Biquad::LowPass), int(Biquad::HighPass), int(Biquad::BandPass), int(Biquad::Notch),
                     int(Biquad::LowShelf), int(Biquad::HighShelf), int(Biquad::Peak), int(Biquad::AllPass)})
        for (int poles : {int(Biquad::Poles24dB), int(Biquad::Poles12dB), int(Biquad::Poles6dB)}) {
            SCOPED_TRACE("type " + std::to_string(type) + " poles " + std::to_string(poles));
            const auto params = biquadParams(type, poles, 2000, 0.4f, 0.3f);
            std::vector<std::vector<float>> stereo{qxtest::whiteNoise(n, 1), qxtest::whiteNoise(n, 2)};
            std::vector<std::vector<float>> left{stereo[0]}, right{stereo[1]};
            Biquad::Modulator s, l, r;
            for (auto* m : {&s, &l, &r}) {
                m->load(ctx, params);
                m->trigger();
            }
            // Uneven block edges: the state carries from one call to the next.
            for (std::size_t from = 0, to; from < n; from = to) {
                // 96 and 160 are both multiples of 32, so a call starts on a modulation step, as
                // ModulatedRun needs. The last call is cut to the frames that remain.
                to = std::min(n, from + (from % 3 == 0 ? 96 : 160));
                run(ctx, s, stereo, from, to);
                run(ctx, l, left, from, to);
                run(ctx, r, right, from, to);
            }
            EXPECT_EQ(stereo[0], left[0]);
            EXPECT_EQ(stereo[1], right[0]);
            // Guards the two equalities above: if the filters passed their input through, those
            // would hold without saying anything.
            EXPECT_NE(stereo[0], qxtest::whiteNoise(n, 1));
        }
}

// The voice's glides run inside the filter's loop: the amplitude's ahead
// of the filter (gain = gain * keep + lane[k] * weight per frame) and the
// volume's and slot volume's after it (gain = gain * keep + (lane[k] + base)
// * weight, other = other * keep + otherBase * weight). Every sample and
// the gains they end at are the very ones of the glides applied apart:
// the input scaled first, the filter's output scaled by the product
// afterwards; for every type and slope (the one before only with the
// filter off, where nothing filters), mono and stereo, with and without
// drive, under modulation and across uneven calls.
TEST(BiquadFilter, RampsInsideTheLoopGiveTheSamplesOfTheRampsAppliedApart) {
    const DSPContext ctx = contextAt(48000);
    const std::size_t n = 1024;
    const ModulatedRun run(n);
    std::vector<float> lane;
    // One target value per 32 frames, read by both ramps. The input ramp uses it as it is, the
    // output ramp adds its base first.
    for (std::size_t k = 0; k < n / 32; ++k) lane.push_back(float(0.8 + 0.6 * std::sin(0.7 * double(k))));
    // keep and weight add up to 1 (6/7 and 1/7), so the gain moves a seventh of the way to the
    // lane's value in a frame. The pair on the next line does the same with 1%.
    const float keep = 0.85714287f, weight = 0.14285715f;
    const float postKeep = 0.99f, postWeight = 0.01f, base = -0.3f, otherBase = 0.9f;
    const struct Ramps {
        bool input, output;
    } ramps[] = {{true, false}, {false, true}, {true, true}};
    for (Ramps const r : ramps)
        for (int type : {int(Biquad::Off), int(Biquad::LowPass), int(Biquad::HighPass), int(Biquad::Notch),
                         int(Biquad::Peak), int(Biquad::AllPass)})
            for (int poles : {int(Biquad::Poles24dB), int(Biquad::Poles12dB), int(Biquad::Poles6dB)})
                for (float drive : {0.0f, 0.3f})
                    for (std::size_t channels : {1u, 2u}) {
                        // With the filter off there is no output stage to scale behind, so this
                        // combination is not asked for; the ramp in front of it still is.
                        if (r.output && type == Biquad::Off) continue;
                        SCOPED_TRACE(testing::Message() << "input " << r.input << " output " << r.output << " type "
                                                        << type << " poles " << poles << " drive " << drive
                                                        << " channels " << channels);
                        const auto params = biquadParams(type, poles, 1200, 0.4f, drive);
                        std::vector<std::vector<float>> fused, apart;
                        for (std::size_t c = 0; c < channels; ++c) fused.push_back(qxtest::whiteNoise(n, int(c) + 3));
                        apart = fused;
                        Biquad::Modulator a, b;
                        for (auto* m : {&a, &b}) {
                            m->load(ctx, params);
                            m->trigger();
                        }
                        // filters() tells a caller whether there is anything to filter, and Off is
                        // the one type here for which it must say no.
                        EXPECT_EQ(a.filters(), type != Biquad::Off);
                        // The ramps are kept outside the block loop because process writes the
                        // moved gain back into them, and the next call carries on from there. The
                        // lane pointer stays null until each call sets it.
                        Biquad::InputRamp ramp{0.25f, keep, weight, nullptr};
                        Biquad::OutputRamp post{0.2f, 0.5f, postKeep, postWeight, base, otherBase, nullptr};
                        float in = 0.25f, gain = 0.2f, other = 0.5f;
                        for (std::size_t from = 0, to; from < n; from = to) {
                            to = std::min(n, from + (from % 3 == 0 ? 96 : 160));
                            // The reference moves the gain once per frame and then scales each
                            // channel by that value. Moving it per channel would make a stereo
                            // ramp run twice as fast. First frame: 0.25 * 6/7 + 0.8 / 7 = 0.3286.
                            for (std::size_t i = from; i < to && r.input; ++i) {
                                in = in * keep + lane[i / 32] * weight;
                                for (auto& ch : apart) ch[i] *= in;
                            }
                            run(ctx, b, apart, from, to);
                            for (std::size_t i = from; i < to && r.output; ++i) {
                                // First frame: the gain becomes 0.2 * 0.99 + (0.8 - 0.3) * 0.01 =
                                // 0.203, the other 0.5 * 0.99 + 0.9 * 0.01 = 0.504.
                                gain = gain * postKeep + (lane[i / 32] + base) * postWeight;
                                other = other * postKeep + otherBase * postWeight;
                                // The two gains are multiplied first and the sample afterwards.
                                // Float multiplication is not associative, so scaling the sample
                                // by one gain and then by the other could differ in the last bit
                                // and break the exact comparison.
                                const float product = gain * other;
                                for (auto& ch : apart) ch[i] *= product;
                            }
                            float* ch[2] = {fused[0].data(), channels > 1 ? fused[1].data() : nullptr};
                            // The lane pointer is moved to the block's first step, as process
                            // counts steps from the start of the call while the samples are found
                            // through the offset.
                            ramp.lane = post.lane = lane.data() + from / 32;
                            a.process(ctx, ch, from, to - from, 32, std::uint8_t(channels),
                                      run.cutoff.data() + from / 32, run.resonance.data() + from / 32,
                                      run.drive.data() + from / 32, r.input ? &ramp : nullptr,
                                      r.output ? &post : nullptr);
                        }
                        // Exact equality of all samples, followed by the final gains. A ramp that
                        // was not passed keeps its starting gain, and so does its reference, so
                        // these checks hold for the three combinations alike.
                        EXPECT_EQ(fused, apart);
                        EXPECT_EQ(ramp.gain, in);
                        EXPECT_EQ(post.gain, gain);
                        EXPECT_EQ(post.other, other);
                    }
}

namespace {

// Comparing bits tells 0 from -0, which == does not, and finds two NaNs of the same pattern equal,
// which == does not either.
std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

// Equal to the bit, so that a zero of the other sign counts as a difference.
::testing::AssertionResult sameBits(Biquad::Coefficients const& a, Biquad::Coefficients const& b) {
    // Stops at the first coefficient that differs and names it by index in the order b0, b1, b2,
    // a1, a2. The values print as floats, so a zero of the other sign or a last-bit difference may
    // be hard to see in the message.
    const float x[] = {a.b0, a.b1, a.b2, a.a1, a.a2}, y[] = {b.b0, b.b1, b.b2, b.a1, b.a2};
    for (int i = 0; i < 5; ++i)
        if (bitsOf(x[i]) != bitsOf(y[i]))
            return ::testing::AssertionFailure() << "coefficient " << i << ": " << x[i] << " against " << y[i];
    return ::testing::AssertionSuccess();
}

// Two filters that ran the same frames: the same state, coefficients and
// glide, to the bit.
void expectSameFilter(Biquad::Modulator const& a, Biquad::Modulator const& b) {
    // state[0] and state[1] belong to the two channels and are both compared even after a mono
    // run, so a mono filter that touched the second channel's state would be noticed. The last*
    // values matter as much as the smoothed ones: the next frame decides from them whether a glide
    // is still running.
    EXPECT_EQ(a.state[0].s, b.state[0].s);
    EXPECT_EQ(a.state[1].s, b.state[1].s);
    EXPECT_TRUE(sameBits({a.b0, a.b1, a.b2, a.a1, a.a2}, {b.b0, b.b1, b.b2, b.a1, b.a2}));
    EXPECT_EQ(bitsOf(a.smoothedCutoff), bitsOf(b.smoothedCutoff));
    EXPECT_EQ(bitsOf(a.smoothedResonance), bitsOf(b.smoothedResonance));
    EXPECT_EQ(bitsOf(a.lastCutoff), bitsOf(b.lastCutoff));
    EXPECT_EQ(bitsOf(a.lastResonance), bitsOf(b.lastResonance));
    EXPECT_EQ(bitsOf(a.lastDrive), bitsOf(b.lastDrive));
}

// A plan stores one row per coefficient; this gathers frame j from the five rows.
Biquad::Coefficients planned(Biquad::Plan const& p, std::size_t j) {
    return {p.b0[j], p.b1[j], p.b2[j], p.a1[j], p.a2[j]};
}

// The slopes and types whose b1 and b2 a pass design makes from b0.
bool rowsFromB0(Biquad::Modulator const& m) {
    // In a two-pole low-pass b1 is 2 * b0 and b2 equals b0; in the high-pass b1 is -2 * b0. Given
    // the type, b0 is enough to rebuild both. The one-pole slope does not have this shape and is
    // left out.
    return (m.type == Biquad::LowPass || m.type == Biquad::HighPass) && m.poles != Biquad::Poles6dB;
}

// The glide of a stretch frame by frame, as the filter has always run it:
// before each frame the comparison with the values of the frame before, then
// one step of 0.99 towards the targets, landing on them within tolerance.
struct GlideReference {
    // sc and sr are the smoothed cutoff and resonance. lc, lr and ld are the cutoff, resonance and
    // drive of the frame before, against which a new frame is judged.
    float sc, sr, lc, lr, ld;
    std::vector<float> cutoffs, resonances;

    explicit GlideReference(Biquad::Modulator const& m)
        : sc(m.smoothedCutoff), sr(m.smoothedResonance), lc(m.lastCutoff), lr(m.lastResonance),
          ld(m.lastDrive) {}

    // Returns how many of the n frames the glide was moving, and leaves the values of exactly
    // those frames in the two vectors. A return below n means that the filter came to rest, and a
    // further call with the same targets returns 0.
    std::size_t run(bool driveMatters, float ft, float rt, float dt, std::size_t n) {
        const float tol = 0.001f * ft;
        cutoffs.clear(), resonances.clear();
        for (std::size_t j = 0; j < n; ++j) {
            // A frame is designed only if something is further from its target than the tolerance:
            // 0.1% of the target for the cutoff, 0.001 for resonance and drive. The drive counts
            // only where it enters the coefficients.
            if (!(std::fabs(ft - lc) > tol || std::fabs(rt - lr) > 0.001f ||
                  (driveMatters && std::fabs(dt - ld) > 0.001f)))
                return j;
            sc = 0.99f * sc + 0.01f * ft;
            sr = 0.99f * sr + 0.01f * rt;
            // Both values must be within tolerance before either is set onto its target. A cutoff
            // that has practically arrived therefore keeps creeping for as long as the resonance
            // is still on its way.
            if (std::fabs(ft - sc) <= tol && std::fabs(rt - sr) <= 0.001f) sc = ft, sr = rt;
            cutoffs.push_back(sc), resonances.push_back(sr);
            // The drive is taken over at once instead of being smoothed. A change of drive alone
            // therefore costs one designed frame, after which ld equals dt and the glide is at
            // rest again.
            lc = sc, lr = sr, ld = dt;
        }
        return n;
    }
};

} // namespace

// The designs of a stretch take vector forms over groups of frames; each
// frame must get the very coefficients `coefficients` gives it alone, for
// every type and slope, at the edges of the cutoff (0, 1, beyond), over
// resonances, drives and rate ratios, and for every length of stretch.
TEST(BiquadCoefficients, DesignsOfAStretchAreTheCoefficientsOfEachFrameAlone) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    // Cutoffs with the edges spread among ordinary values, so that groups
    // hold edges and ordinary frames side by side.
    std::vector<float> cutoffs, resonances;
    // These include both signs of zero, values outside 0 to 1 on either side, and the neighbours
    // just below and above 1, where a vector comparison could choose a different branch from the
    // scalar one.
    const float edges[] = {0.f, 1.f, -0.f, -0.25f, 1.5f, 20.f / 22050, 1e-7f, 0.9999999f, 1.0000001f};
    for (std::size_t j = 0; j < 4 * Biquad::Plan::Frames; ++j) {
        // Every fifth frame from 3 on takes the next edge: frame 3 the first, frame 8 the second,
        // and after nine the list starts again.
        cutoffs.push_back(j % 5 == 3 ? edges[(j / 5) % std::size(edges)] : unit(gen));
        const float r = unit(gen);
        // Resonance edges recur every seven frames. As 5 and 7 have no common factor, the two
        // patterns drift against each other and edges meet as well: frame 23 has a cutoff of 1.5
        // and a resonance of 0.
        resonances.push_back(j % 7 == 2 ? 0.f : j % 7 == 5 ? 1.f : r);
    }
    // Walks the type numbers in sequence and includes Off, so designs must agree with coefficients
    // for that as well. The offsets 0, 3 and 2 * Frames + 1 shift which frames share a group, and
    // the longest read ends at 3 * Frames + 1, within the 4 * Frames values prepared.
    for (int type = Biquad::Off; type <= Biquad::AllPass; ++type)
        for (int poles : {int(Biquad::Poles24dB), int(Biquad::Poles12dB), int(Biquad::Poles6dB)})
            for (double ratio : {1.0, 44100.0 / 48000, 44100.0 / 96000, 2.0})
                for (float drive : {0.f, 0.35f, -1.f})
                    for (std::size_t n = 1; n <= Biquad::Plan::Frames; ++n)
                        for (std::size_t from : {std::size_t(0), std::size_t(3), 2 * Biquad::Plan::Frames + 1}) {
                            SCOPED_TRACE(testing::Message() << "type " << type << " poles " << poles << " ratio "
                                                            << ratio << " drive " << drive << " n " << n << " from "
                                                            << from);
                            Biquad::Plan p;
                            // The stretch is designed in one call from consecutive cutoffs and
                            // resonances, with one drive and ratio for all of it. Lengths that do
                            // not fill whole groups also go through here, as n takes each value up
                            // to Frames.
                            Biquad::designs(std::uint8_t(type), std::uint8_t(poles), cutoffs.data() + from,
                                            resonances.data() + from, drive, ratio, n, p);
                            for (std::size_t j = 0; j < n; ++j)
                                ASSERT_TRUE(sameBits(planned(p, j),
                                                     Biquad::coefficients(std::uint8_t(type), std::uint8_t(poles),
                                                                          cutoffs[from + j], resonances[from + j],
                                                                          drive, ratio)))
                                    << "frame " << j << " at cutoff " << cutoffs[from + j];
                        }
}

// A plan holds the glide's frames as the frame-by-frame recursion gives
// them, each designed alone, stops where the recursion stops, and leaves the
// modulator where the recursion left it; with `full` the frames after the
// glide hold its last coefficients.
TEST(BiquadModulation, PlansFollowTheFrameByFrameGlide) {
    // Cutoffs are normalised values here, not Hz, because they go straight to begin and plan and
    // bypass targets with its adding and clamping.
    struct Case {
        int type, poles;
        float from, to, resonanceFrom, resonanceTo, drive;
    };
    const Case cases[] = {
        {Biquad::LowPass, Biquad::Poles12dB, 0.02f, 0.8f, 0.3f, 0.3f, 0},   // the common one: only the cutoff moves
        {Biquad::LowPass, Biquad::Poles12dB, 0.5f, 0.5f, 0.f, 1.f, 0},      // only the resonance moves
        {Biquad::LowPass, Biquad::Poles24dB, 0.9f, 0.1f, 1.f, 0.f, 0.2f},
        {Biquad::HighPass, Biquad::Poles12dB, 0.001f, 0.002f, 0.5f, 0.5f, 0}, // ends within a stretch
        {Biquad::HighPass, Biquad::Poles24dB, 1.f, 1.f, 0.f, 0.9f, 0},        // at the top edge throughout
        {Biquad::LowPass, Biquad::Poles12dB, 0.f, 0.f, 0.9f, 0.f, 0},         // at the bottom edge throughout
        {Biquad::LowPass, Biquad::Poles6dB, 0.1f, 0.6f, 0.f, 0.f, 0},
        {Biquad::BandPass, Biquad::Poles24dB, 0.3f, 0.05f, 0.2f, 0.8f, 0.1f},
        {Biquad::Notch, Biquad::Poles12dB, 0.3f, 0.35f, 0.f, 0.4f, 0},
        {Biquad::LowShelf, Biquad::Poles12dB, 0.2f, 0.2f, 0.5f, 0.5f, 0.7f}, // only the drive moved
        {Biquad::HighShelf, Biquad::Poles12dB, 0.4f, 0.1f, 0.5f, 0.6f, -0.4f},
        {Biquad::Peak, Biquad::Poles24dB, 0.05f, 0.5f, 0.1f, 0.7f, 0.3f},
        {Biquad::AllPass, Biquad::Poles12dB, 0.6f, 0.2f, 0.7f, 0.1f, 0},
    };
    const DSPContext ctx = contextAt(48000);
    for (auto const& c : cases)
        for (bool full : {false, true})
            for (std::size_t n : {std::size_t(1), std::size_t(5), std::size_t(17), Biquad::Plan::Frames}) {
                SCOPED_TRACE(testing::Message() << "type " << c.type << " poles " << c.poles << " from " << c.from
                                                << " full " << full << " n " << n);
                Biquad::Modulator m;
                // The 1000 Hz loaded here plays no part in the glide, as begin places it at c.from
                // and plan receives its targets as arguments. What remains from the parameters is
                // the type and the slope.
                m.load(ctx, biquadParams(c.type, c.poles, 1000, 0, 0));
                m.trigger();
                m.begin(c.from, c.resonanceFrom);
                // Rounds repeat the same targets, so the filter glides, lands and then rests. Once
                // it rests, plan has to return 0 and leave the coefficients as they are. Short
                // stretches spend more of their rounds on the way.
                for (int round = 0; round < 40; ++round) {
                    // The reference copies the filter's glide before plan moves it; built after
                    // the call, it would start one stretch ahead.
                    GlideReference want(m);
                    // Kept for the rounds in which nothing glides: then there is no planned frame
                    // to take the last coefficients from, and these are the ones that must still
                    // hold.
                    const Biquad::Coefficients before{m.b0, m.b1, m.b2, m.a1, m.a2};
                    const std::size_t glided =
                        want.run(c.type >= Biquad::LowShelf, c.to, c.resonanceTo, c.drive, n);
                    Biquad::Plan p;
                    // The drive counts for the glide from LowShelf on in the order of types; the
                    // types before it shape their input with the drive instead and need no new
                    // design when it moves.
                    ASSERT_EQ(m.plan(ctx, c.to, c.resonanceTo, c.drive, n, p, full), glided) << "round " << round;
                    for (std::size_t j = 0; j < glided; ++j)
                        ASSERT_TRUE(sameBits(planned(p, j),
                                             Biquad::coefficients(std::uint8_t(c.type), std::uint8_t(c.poles),
                                                                  want.cutoffs[j], want.resonances[j], c.drive,
                                                                  ctx.ratioToRate)))
                            << "frame " << j << " of round " << round;
                    const Biquad::Coefficients last = glided ? planned(p, glided - 1) : before;
                    EXPECT_TRUE(sameBits({m.b0, m.b1, m.b2, m.a1, m.a2}, last));
                    // With full set, a caller can read all n frames without knowing where the
                    // glide ended. If nothing glided, the rows have to hold the coefficients from
                    // before the call.
                    if (full) {
                        for (std::size_t j = glided; j < n; ++j) ASSERT_TRUE(sameBits(planned(p, j), last));
                    }
                    EXPECT_EQ(bitsOf(m.smoothedCutoff), bitsOf(want.sc));
                    EXPECT_EQ(bitsOf(m.smoothedResonance), bitsOf(want.sr));
                    EXPECT_EQ(bitsOf(m.lastCutoff), bitsOf(want.lc));
                    EXPECT_EQ(bitsOf(m.lastResonance), bitsOf(want.lr));
                    EXPECT_EQ(bitsOf(m.lastDrive), bitsOf(want.ld));
                }
            }
}

// A resonance that has come to rest takes a way of its own through the
// glide (the cutoff stepped alone, the landing found afterwards); each plan
// must still be the frame-by-frame glide's, round after round, while the
// targets hold, move, and move again: a cutoff that lands inside a stretch
// or on its last frame, a resonance at rest on its target or a bit away from
// it (where landing puts it on the target), a resonance that starts to move
// after resting and rests again, a drive that alone moves the shelves.
TEST(BiquadModulation, GlidesUnderAResonanceAtRestFollowTheFrameByFrameGlide) {
    // A resonance one step of whose glide towards t gives it back, a few
    // bits away from t.
    auto restingBeside = [](float t) {
        // Searches upward one representable float at a time, up to 64 of them, and falls back to t
        // itself if none is a resting point, which the assertion below turns into a failure.
        float x = t;
        for (int i = 0; i < 64; ++i) {
            x = std::nextafter(x, 2.f);
            // For a gap of a few last bits, 1% of it is far less than half a bit, so the step
            // rounds back to x. Such a value has stopped moving without having arrived.
            if (0.99f * x + 0.01f * t == x) return x;
        }
        return t;
    };
    const float away = restingBeside(0.3f);
    ASSERT_NE(away, 0.3f) << "no resting resonance found beside 0.3";
    struct Target {
        int rounds;
        float cutoff, resonance, drive;
    };
    struct Case {
        const char* what;
        int type;
        float cutoff, resonance; // where the glide starts
        std::vector<Target> targets;
    };
    // The rounds of the targets run one after another on one filter, so each glide starts wherever
    // the one before left it. In the small-step case the tolerance is about 0.0004 at a cutoff of
    // 0.4, close to the size of the steps, so those glides are short and end early.
    const Case cases[] = {
        {"cutoff moves under a resonance at rest, holds, moves back",
         Biquad::LowPass, 0.02f, 0.3f, {{12, 0.5f, 0.3f, 0}, {4, 0.5f, 0.3f, 0}, {30, 0.021f, 0.3f, 0}}},
        {"a resonance resting beside its target lands on it",
         Biquad::LowPass, 0.2f, away, {{30, 0.25f, 0.3f, 0}, {3, 0.25f, 0.3f, 0}}},
        {"the resonance rests, moves, rests again",
         Biquad::HighPass, 0.1f, 0.6f, {{6, 0.3f, 0.6f, 0}, {30, 0.3f, 0.1f, 0}, {30, 0.05f, 0.1f, 0}}},
        {"a small cutoff step lands inside a stretch",
         Biquad::LowPass, 0.4f, 0.f, {{3, 0.4003f, 0.f, 0}, {3, 0.3996f, 0.f, 0}, {3, 0.4f, 0.f, 0}}},
        {"the drive moves a shelf under a cutoff and resonance at rest",
         Biquad::LowShelf, 0.3f, 0.5f, {{2, 0.3f, 0.5f, 0.2f}, {2, 0.3f, 0.5f, 0.6f}, {20, 0.6f, 0.5f, 0.6f}}},
    };
    const DSPContext ctx = contextAt(44100);
    for (auto const& c : cases)
        for (std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(21), Biquad::Plan::Frames}) {
            SCOPED_TRACE(testing::Message() << c.what << ", stretches of " << n);
            Biquad::Modulator m;
            m.load(ctx, biquadParams(c.type, Biquad::Poles12dB, 1000, 0, 0));
            m.trigger();
            m.begin(c.cutoff, c.resonance);
            // Counts across all targets, so a message identifies the moment in the whole sequence
            // and not just within one target.
            int round = 0;
            for (Target const& t : c.targets)
                for (int r = 0; r < t.rounds; ++r, ++round) {
                    // A new reference each round starts from the filter's own values, so an error
                    // in one round is reported there and does not carry over into the expectation
                    // of the next.
                    GlideReference want(m);
                    const std::size_t glided =
                        want.run(c.type >= Biquad::LowShelf, t.cutoff, t.resonance, t.drive, n);
                    Biquad::Plan p;
                    // Planned with full set, though only the glided frames are read below; the
                    // tail is covered by PlansFollowTheFrameByFrameGlide.
                    ASSERT_EQ(m.plan(ctx, t.cutoff, t.resonance, t.drive, n, p, true), glided) << "round " << round;
                    for (std::size_t j = 0; j < glided; ++j)
                        ASSERT_TRUE(sameBits(planned(p, j),
                                             Biquad::coefficients(std::uint8_t(c.type), Biquad::Poles12dB,
                                                                  want.cutoffs[j], want.resonances[j], t.drive,
                                                                  ctx.ratioToRate)))
                            << "frame " << j << " of round " << round;
                    ASSERT_EQ(bitsOf(m.smoothedCutoff), bitsOf(want.sc)) << "round " << round;
                    ASSERT_EQ(bitsOf(m.smoothedResonance), bitsOf(want.sr)) << "round " << round;
                    ASSERT_EQ(bitsOf(m.lastCutoff), bitsOf(want.lc)) << "round " << round;
                    ASSERT_EQ(bitsOf(m.lastResonance), bitsOf(want.lr)) << "round " << round;
                    ASSERT_EQ(bitsOf(m.lastDrive), bitsOf(want.ld)) << "round " << round;
                }
        }
}

// Several filters planned side by side get what each gets planned alone:
// the same frames glided, coefficients, and glide left behind, round after
// round. Filters that glide exactly alike share one plan only while they
// do: a twin whose target moves away, or that stands one bit apart, or
// that differs in type, slope or (for the shelves) drive, is planned on its
// own at once. Resonances that move beside resting ones, more filters than
// one register holds, and more than one run holds.
TEST(BiquadModulation, PlansSideBySideAreEachFiltersPlanAlone) {
    struct Target {
        int rounds;
        float cutoff, resonance, drive;
    };
    struct Filter {
        int type, poles;
        float cutoff, resonance; // where the glide starts
        std::vector<Target> targets;
    };
    // The nearest float above 0.2: a filter starting here is not the twin of one starting at 0.2,
    // although the two would look equal in a printed message.
    const float beside = std::nextafter(0.2f, 1.f);
    // Shared by most of the filters: 20 rounds down to 0.05, then up to 0.3. After its last target
    // a filter stays on it, so the rounds beyond 40 find these filters still on their way to 0.3
    // or at rest there.
    const std::vector<Target> down{{20, 0.05f, 0.3f, 0}, {20, 0.3f, 0.3f, 0}};
    const struct Case {
        const char* what;
        std::vector<Filter> filters;
    } cases[] = {
        {"twins, and their neighbours one bit, one type, one slope or one drive apart",
         {{Biquad::LowPass, Biquad::Poles12dB, 0.2f, 0.3f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.2f, 0.3f, down},
          {Biquad::LowPass, Biquad::Poles12dB, beside, 0.3f, down},
          {Biquad::HighPass, Biquad::Poles12dB, 0.2f, 0.3f, down},
          {Biquad::LowPass, Biquad::Poles24dB, 0.2f, 0.3f, down},
          {Biquad::LowShelf, Biquad::Poles12dB, 0.2f, 0.3f, {{40, 0.05f, 0.3f, 0.2f}}},
          {Biquad::LowShelf, Biquad::Poles12dB, 0.2f, 0.3f, {{40, 0.05f, 0.3f, 0.3f}}}}},
        {"twins until one's target moves, then alike again once both land",
         {{Biquad::LowPass, Biquad::Poles12dB, 0.4f, 0.f, {{6, 0.1f, 0.f, 0}, {60, 0.1f, 0.f, 0}}},
          {Biquad::LowPass, Biquad::Poles12dB, 0.4f, 0.f, {{6, 0.1f, 0.f, 0}, {60, 0.12f, 0.f, 0}}},
          {Biquad::LowPass, Biquad::Poles12dB, 0.4f, 0.f,
           {{6, 0.1f, 0.f, 0}, {4, 0.1f, 0.5f, 0}, {60, 0.1f, 0.f, 0}}}}},
        {"resonances moving beside resting ones, landings apart",
         {{Biquad::LowPass, Biquad::Poles12dB, 0.02f, 0.3f, {{12, 0.5f, 0.3f, 0}, {30, 0.021f, 0.3f, 0}}},
          {Biquad::HighPass, Biquad::Poles12dB, 0.1f, 0.6f, {{6, 0.3f, 0.6f, 0}, {30, 0.3f, 0.1f, 0}}},
          {Biquad::LowPass, Biquad::Poles12dB, 0.4f, 0.f, {{3, 0.4003f, 0.f, 0}, {3, 0.3996f, 0.f, 0}}},
          {Biquad::BandPass, Biquad::Poles24dB, 0.3f, 0.2f, {{40, 0.05f, 0.8f, 0.1f}}},
          {Biquad::LowPass, Biquad::Poles6dB, 0.1f, 0.f, {{40, 0.6f, 0.f, 0}}}}},
        {"more filters than one run takes",
         {{Biquad::LowPass, Biquad::Poles12dB, 0.02f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.03f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.04f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.05f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.06f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.07f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.08f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.09f, 0.1f, down},
          {Biquad::LowPass, Biquad::Poles12dB, 0.02f, 0.1f, down},
          {Biquad::HighPass, Biquad::Poles12dB, 0.5f, 0.9f, down},
          {Biquad::Peak, Biquad::Poles12dB, 0.5f, 0.9f, {{40, 0.2f, 0.5f, 0.3f}}}}},
    };
    const DSPContext ctx = contextAt(48000);
    // With passRows the low- and high-passes at 12 and 24 dB leave their
    // plans' rows of b1 and b2 alone, and end with the same coefficients.
    const float unset = std::numeric_limits<float>::quiet_NaN();
    for (const bool passRows : {false, true})
        for (Case const& c : cases)
            for (std::size_t n : {std::size_t(1), std::size_t(7), Biquad::Plan::Frames}) {
                SCOPED_TRACE(testing::Message() << c.what << ", stretches of " << n << (passRows ? ", pass rows" : ""));
                const std::size_t count = c.filters.size();
                // Two sets of filters go through the same targets: together is planned in one
                // call, alone one by one. The vectors keep their size from here on, so the
                // pointers into them that are handed to plans stay valid.
                std::vector<Biquad::Modulator> together(count), alone(count);
                for (std::size_t f = 0; f < count; ++f)
                    for (auto* m : {&together[f], &alone[f]}) {
                        m->load(ctx, biquadParams(c.filters[f].type, c.filters[f].poles, 1000, 0, 0));
                        m->trigger();
                        m->begin(c.filters[f].cutoff, c.filters[f].resonance);
                    }
                std::vector<Biquad::Plan> plansTogether(count), plansAlone(count);
                // 70 rounds cover the longest list of targets, 6 + 4 + 60.
                for (int round = 0; round < 70; ++round) {
                    // Rows a plan must leave alone keep what they held.
                    for (Biquad::Plan& p : plansTogether)
                        std::fill_n(p.b1, Biquad::Plan::Frames, unset), std::fill_n(p.b2, Biquad::Plan::Frames, unset);
                    SCOPED_TRACE(testing::Message() << "round " << round);
                    // Only filters that are still gliding enter the common call, so positions in
                    // it shift from round to round; which remembers the filter behind each entry.
                    std::vector<Biquad::Modulator::Planned> each;
                    std::vector<std::size_t> which;
                    for (std::size_t f = 0; f < count; ++f) {
                        // Finds the target of this round by adding up the rounds, with the last
                        // target as the default once the list is used up. For rounds of 6, 4 and
                        // 60, round 6 is no longer below 6 but is below 10, so the second target
                        // applies.
                        Target t = c.filters[f].targets.back();
                        int upTo = 0;
                        for (Target const& u : c.filters[f].targets)
                            if (round < (upTo += u.rounds)) {
                                t = u;
                                break;
                            }
                        // Both sets must give the same answer here; a filter that rests in one and
                        // moves in the other would have drifted apart in an earlier round.
                        const bool glides = alone[f].glides(t.cutoff, t.resonance, t.drive);
                        ASSERT_EQ(together[f].glides(t.cutoff, t.resonance, t.drive), glides) << "filter " << f;
                        if (!glides) continue;
                        // The entry carries the filter, its three targets, the plan to fill, a
                        // place for the number of glided frames, and the wish to leave b1 and b2
                        // out. The call writes the result into the entry, so the entries are read
                        // again afterwards.
                        each.push_back({&together[f], t.cutoff, t.resonance, t.drive, &plansTogether[f], 0, passRows});
                        which.push_back(f);
                    }
                    // Plans all entries in one call for n frames each. Their number may be 0 once
                    // the filters have landed, and it may exceed what one run takes, so the
                    // splitting has to happen inside.
                    Biquad::Modulator::plans(ctx, each.data(), int(each.size()), n);
                    for (std::size_t i = 0; i < which.size(); ++i) {
                        const std::size_t f = which[i];
                        SCOPED_TRACE(testing::Message() << "filter " << f);
                        Biquad::Modulator::Planned const& e = each[i];
                        const std::size_t glided = alone[f].plan(ctx, e.ft, e.rt, e.dt, n, plansAlone[f], false);
                        ASSERT_EQ(e.glided, glided);
                        for (std::size_t j = 0; j < glided; ++j) {
                            Biquad::Coefficients a = planned(plansTogether[f], j), b = planned(plansAlone[f], j);
                            if (passRows && rowsFromB0(together[f])) {
                                // NaN was written before the call, so finding it still there
                                // proves that the rows were not touched. The values are then
                                // borrowed from the plan made alone, and the comparison below
                                // checks b0, a1 and a2.
                                EXPECT_TRUE(std::isnan(a.b1) && std::isnan(a.b2)) << "frame " << j;
                                a.b1 = b.b1, a.b2 = b.b2;
                            }
                            ASSERT_TRUE(sameBits(a, b)) << "frame " << j;
                        }
                        // Runs with passRows too: rows left out of the plan do not excuse the
                        // filter itself from ending with its b1 and b2 up to date.
                        expectSameFilter(together[f], alone[f]);
                    }
                }
            }
}

namespace {

// The filter as it has always run a call: each step's targets, then plans of
// up to Plan::Frames frames one after another while the glide runs, each
// planned stretch filtered frame by frame with its coefficients and the rest
// of the step with the last ones; the ramp first, then the drive, then the
// stages, on each channel.
void filterStretchByStretch(DSPContext const& ctx, Biquad::Modulator& m, std::vector<std::vector<float>>& io,
                            std::size_t offset, std::size_t frames, std::size_t step, float const* cut,
                            float const* res, float const* drv, Biquad::InputRamp* ramp) {
    if (frames == 0) return;
    // 24 dB is the same stage twice with the same coefficients; the 12 and 6 dB slopes run one
    // stage.
    const int stages = m.poles == Biquad::Poles24dB ? 2 : 1;
    float ft, rt, dt;
    // The first step's targets go to begin before anything is planned, so that a filter just
    // triggered starts on them instead of gliding in from elsewhere.
    m.targets(cut[0], res[0], drv[0], ft, rt, dt);
    m.begin(ft, rt);
    // A step of 0 means that one modulation value holds for the whole call.
    if (step == 0) step = frames;
    for (std::size_t k = 0, first = 0; first < frames; first += step, ++k) {
        // An absolute index into the signal, cut off where the call ends, so a last partial step
        // is filtered too.
        const std::size_t end = offset + std::min(first + step, frames);
        m.targets(cut[k], res[k], drv[k], ft, rt, dt);
        // The lane's value holds for the whole step, so its weighted share is computed once and
        // added in each frame.
        const float add = ramp ? ramp->lane[k] * ramp->weight : 0.f;
        // The drive shapes the input for the types up to Notch. For the later types it is part of
        // the coefficients, and shaping as well would apply it twice.
        const bool shaped = m.type <= Biquad::Notch && dt != 0.f;
        auto frame = [&](std::size_t i, Biquad::Coefficients const& c) {
            // The gain moves once per frame, ahead of the channel loop, so both channels of a
            // frame are scaled alike.
            if (ramp) ramp->gain = ramp->gain * ramp->keep + add;
            for (std::size_t ch = 0; ch < io.size(); ++ch) {
                float x = io[ch][i];
                if (ramp) x = x * ramp->gain;
                if (shaped) x = Stages::shaped(x, dt, 1 - dt);
                // Four values of state per stage: the first stage uses 0 to 3, the second 4 to 7.
                // Each channel has its own eight, while the coefficients are shared.
                auto& s = m.state[ch].s;
                for (int st = 0; st < stages; ++st)
                    x = Stages::biquad(x, s[std::size_t(4 * st)], s[std::size_t(4 * st + 1)],
                                       s[std::size_t(4 * st + 2)], s[std::size_t(4 * st + 3)], c.b0, c.b1, c.b2,
                                       c.a1, c.a2);
                io[ch][i] = x;
            }
        };
        std::size_t i = offset + first;
        while (i < end) {
            Biquad::Plan p;
            // A plan does not reach beyond the end of the step, because the targets may change
            // there. With a step of 48 frames the glide is therefore planned in more than one
            // piece.
            const std::size_t glided = m.plan(ctx, ft, rt, dt, std::min(end - i, Biquad::Plan::Frames), p, false);
            // 0 frames means that the glide has come to rest. Without this exit the loop would not
            // end, as i would stop advancing. The frames that remain are filtered below with the
            // coefficients the filter holds.
            if (glided == 0) break;
            for (std::size_t j = 0; j < glided; ++j) frame(i + j, planned(p, j));
            i += glided;
        }
        for (; i < end; ++i) frame(i, {m.b0, m.b1, m.b2, m.a1, m.a2});
    }
}

} // namespace

// The filter carries the glide of the next stretch inside the loop that
// filters the current one; every sample, the ramp's gain and the state it
// ends in must be those of the stretches filtered one after another. Steps
// of several sizes (one longer than a plan), cutoffs that jump, creep, hold
// still and sit at the limits, with resonance and drive moving too, over
// uneven calls, for every type and slope, mono and stereo (and with no
// channel at all, where only the glide goes on), with and without a ramp.
TEST(BiquadFilter, CarryingTheNextGlideGivesTheSamplesOfStretchesFilteredInTurn) {
    const DSPContext ctx = contextAt(44100);
    const std::size_t n = 1536;
    for (std::size_t step : {std::size_t(32), std::size_t(16), std::size_t(48), std::size_t(0)}) {
        // A call with step 0 reads a single value. For the others the count is rounded up: 96
        // values at a step of 16, 48 at 32 and 32 at 48.
        const std::size_t steps = step ? (n + step - 1) / step : 1;
        std::vector<float> cutoff, resonance, drive, lane;
        for (std::size_t k = 0; k < steps; ++k) {
            const std::size_t phase = k % 24;
            // Holds, jumps (down to the floor, up past the top), slow creeps.
            cutoff.push_back(phase < 4 ? 0.f : phase < 8 ? -30000.f : phase < 12 ? 25000.f
                                                       : float(300 * std::sin(0.4 * double(k))));
            // The cutoff repeats its pattern every 24 steps, while the resonance holds in five of
            // nine and the drive is 0 in three of seven. The periods differ, so holds and moves of
            // the three meet in changing combinations.
            resonance.push_back(k % 9 < 5 ? 0.f : float(0.3 * std::cos(0.5 * double(k))));
            drive.push_back(k % 7 < 3 ? 0.f : float(0.2 * std::sin(0.3 * double(k))));
            lane.push_back(float(0.5 + 0.4 * std::sin(0.9 * double(k))));
        }
        for (int type = Biquad::LowPass; type <= Biquad::AllPass; ++type)
            for (int poles : {int(Biquad::Poles24dB), int(Biquad::Poles12dB), int(Biquad::Poles6dB)})
                for (std::size_t channels : {0u, 1u, 2u})
                    for (bool ramped : {false, true}) {
                        if (channels == 0 && ramped) continue; // a ramp scales samples; there are none
                        SCOPED_TRACE(testing::Message() << "step " << step << " type " << type << " poles " << poles
                                                        << " channels " << channels << " ramp " << ramped);
                        // The cutoff rests on 2500 Hz; the stream's -30000 and 25000 take it past
                        // both limits, so the clamped targets are in play.
                        const auto params = biquadParams(type, poles, 2500, 0.3f, 0.1f);
                        std::vector<std::vector<float>> fast, slow;
                        for (std::size_t c = 0; c < channels; ++c) fast.push_back(qxtest::whiteNoise(n, unsigned(c) + 5));
                        slow = fast;
                        Biquad::Modulator a, b;
                        for (auto* m : {&a, &b}) {
                            m->load(ctx, params);
                            m->trigger();
                        }
                        Biquad::InputRamp ra{0.1f, 0.85714287f, 0.14285715f, nullptr}, rb = ra;
                        // Calls of uneven lengths that begin on a step, as the voice's do.
                        const std::size_t unit = step ? step : n;
                        // Calls are one to four steps long in turn, and each starts on a step
                        // boundary, so from / step is the index of its first stream value.
                        for (std::size_t from = 0, to, call = 0; from < n; from = to, ++call) {
                            to = std::min(n, from + unit * (call % 4 + 1));
                            if (step == 0) to = n;
                            const std::size_t k = step ? from / step : 0;
                            ra.lane = rb.lane = lane.data() + k;
                            // Without a channel both pointers are null. process still has to
                            // advance the glide, which the comparison of the two filters at the
                            // end confirms.
                            float* ch[2] = {channels > 0 ? fast[0].data() : nullptr,
                                            channels > 1 ? fast[1].data() : nullptr};
                            a.process(ctx, ch, from, to - from, step, std::uint8_t(channels), cutoff.data() + k,
                                      resonance.data() + k, drive.data() + k, ramped ? &ra : nullptr);
                            // The reference works on its own copy of the signal, filter and ramp,
                            // with the same offset and stream position, and plans each stretch
                            // only when the one before it has been filtered.
                            filterStretchByStretch(ctx, b, slow, from, to - from, step, cutoff.data() + k,
                                                   resonance.data() + k, drive.data() + k, ramped ? &rb : nullptr);
                        }
                        for (std::size_t c = 0; c < channels; ++c)
                            for (std::size_t i = 0; i < n; ++i)
                                ASSERT_EQ(bitsOf(fast[c][i]), bitsOf(slow[c][i])) << "channel " << c << " frame " << i;
                        // The gain and the whole filter are compared as well, because the next
                        // call would start from them; an error in the last frames' glide need not
                        // show in the samples yet.
                        EXPECT_EQ(bitsOf(ra.gain), bitsOf(rb.gain));
                        expectSameFilter(a, b);
                    }
    }
}

// Filter 1 of several voices in the lanes of one register: each voice's
// samples, ramps, state and glide are those of its filter run alone, to
// the bit, for voices that differ in type, drive, channels, ramps and the
// way their cutoff moves, over calls whose frames are not all whole groups
// of four.
TEST(BiquadLanes, EachVoiceGivesTheSamplesOfItsFilterAlone) {
    const DSPContext ctx = contextAt(44100);
    struct Voice {
        int type, poles;
        float drive;
        std::size_t channels;
        bool input, output;
        // 0 holds, 1 creeps every step, 2 jumps now and then, 3 jumps
        // once and holds (the glide lands inside a step), 4 creeps under
        // a resonance that holds, moves for a while and holds again.
        int motion;
        // A type the filter changes to halfway (its coefficients hold
        // until a target moves), or -1.
        int switchTo = -1;
    };
    const struct Case {
        const char* what;
        std::vector<Voice> voices;
    } cases[] = {
        {"four mono low-passes, ramps and glides apart",
         {{Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, false, 1},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, false, 0},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, true, 2},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, true, 1}}},
        {"stereo beside mono, 24 dB",
         {{Biquad::LowPass, Biquad::Poles24dB, 0, 2, true, true, 1},
          {Biquad::HighPass, Biquad::Poles24dB, 0, 1, false, false, 2},
          {Biquad::BandPass, Biquad::Poles24dB, 0, 1, true, false, 0}}},
        {"drive on some lanes only",
         {{Biquad::LowPass, Biquad::Poles12dB, 0.4f, 1, true, false, 1},
          {Biquad::Notch, Biquad::Poles12dB, 0, 1, false, true, 1},
          {Biquad::Peak, Biquad::Poles12dB, 0.3f, 2, true, true, 2}}},
        {"shelves and all-pass, one-pole slopes",
         {{Biquad::LowShelf, Biquad::Poles6dB, 0.5f, 1, false, false, 1},
          {Biquad::HighShelf, Biquad::Poles6dB, -0.5f, 1, true, false, 2},
          {Biquad::AllPass, Biquad::Poles6dB, 0, 1, false, true, 0},
          {Biquad::LowPass, Biquad::Poles6dB, 0, 1, true, true, 1}}},
        {"two stereo voices", {{Biquad::LowPass, Biquad::Poles12dB, 0, 2, true, false, 2},
                               {Biquad::HighPass, Biquad::Poles12dB, 0.2f, 2, false, true, 1}}},
        {"glides landing apart, types changing while the cutoff holds or glides",
         {{Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, true, 3},
          {Biquad::HighPass, Biquad::Poles12dB, 0, 1, false, true, 3, Biquad::LowPass},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, false, 0, Biquad::HighPass},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, false, 1}}},
        {"eight mono voices in two registers",
         {{Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, true, 1},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, false, 0},
          {Biquad::HighPass, Biquad::Poles12dB, 0.3f, 1, true, false, 2},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, true, 3},
          {Biquad::BandPass, Biquad::Poles12dB, 0, 1, true, true, 1, Biquad::Notch},
          {Biquad::LowPass, Biquad::Poles6dB, 0, 1, false, false, 3},
          {Biquad::Peak, Biquad::Poles12dB, 0.4f, 1, true, false, 2},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, true, 0, Biquad::HighPass}}},
        {"seven lanes of stereo and mono, the last repeating the first",
         {{Biquad::LowPass, Biquad::Poles24dB, 0, 2, true, true, 3},
          {Biquad::HighPass, Biquad::Poles24dB, 0.2f, 1, false, false, 1},
          {Biquad::LowPass, Biquad::Poles24dB, 0, 2, true, false, 2},
          {Biquad::Notch, Biquad::Poles24dB, 0, 2, false, true, 0}}},
        {"cutoffs creeping under resting resonances that move in turn, beside held ones",
         {{Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, true, 4},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, false, 0},
          {Biquad::HighPass, Biquad::Poles12dB, 0, 2, false, true, 4},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, true, 3},
          {Biquad::LowPass, Biquad::Poles12dB, 0.2f, 1, false, false, 4},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, false, 0, Biquad::HighPass}}},
        {"glides that land apart, after which every lane holds",
         {{Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, true, 3},
          {Biquad::HighPass, Biquad::Poles12dB, 0, 1, false, false, 3},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 2, true, false, 0},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, true, 3},
          {Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, true, 3}}},
        {"two lanes landing, then holding", {{Biquad::LowPass, Biquad::Poles12dB, 0, 1, true, false, 3},
                                             {Biquad::LowPass, Biquad::Poles12dB, 0, 1, false, true, 0}}},
        {"four lanes: one creeps under a resting resonance, the others hold or land",
         {{Biquad::LowPass, Biquad::Poles24dB, 0, 1, true, true, 4},
          {Biquad::LowPass, Biquad::Poles24dB, 0, 2, false, false, 0},
          {Biquad::LowPass, Biquad::Poles24dB, 0, 1, true, false, 3}}},
        {"24 dB stereo landing beside one that turns band-pass",
         {{Biquad::LowPass, Biquad::Poles24dB, 0, 2, true, true, 3},
          {Biquad::HighPass, Biquad::Poles24dB, 0, 1, true, false, 1, Biquad::BandPass},
          {Biquad::LowPass, Biquad::Poles24dB, 0, 1, false, true, 3}}},
    };
    const std::size_t n = 1100;
    // The lengths add up to 1100, so each is used once. 37 and 3 are not multiples of 4 and leave
    // frames over after whole groups; 3 does not fill a group at all.
    const std::size_t calls[] = {64, 100, 37, 512, 3, 384};
    // Every call reads a value per step from where it begins.
    const std::size_t steps = n / 32 + 20;
    std::vector<float> lane;
    for (std::size_t k = 0; k < steps; ++k) lane.push_back(float(0.6 + 0.4 * std::sin(0.7 * double(k))));
    // seed is the voice's index and shifts its movement in time, so voices with the same motion do
    // not move in step with each other.
    auto streams = [&](int motion, int seed) {
        std::vector<float> cutoff, resonance, drive;
        for (std::size_t k = 0; k < steps; ++k) {
            const double x = double(k) + seed;
            // Voice 0 jumps at step 3, voice 2 at step 7, and so on: glides begin apart and also
            // land apart.
            const bool jumped = double(k) >= 3 + 2 * seed;
            // The resonance of motion 4 holds, moves over ten steps and holds
            // again, at its own steps for each voice.
            const double moving = std::clamp(x - 8, 0.0, 10.0);
            // Ten steps of 0.05 lift the stream from 0.1 to 0.6, and with the loaded 0.3 the
            // resonance goes from 0.4 to 0.9. The cutoff decays the whole time, so it creeps both
            // under a resting and under a moving resonance.
            if (motion == 4) {
                cutoff.push_back(float(1500 * std::exp(-0.05 * x)));
                resonance.push_back(float(0.1 + 0.05 * moving));
                drive.push_back(0.f);
                continue;
            }
            cutoff.push_back(motion == 0   ? 0.f
                             : motion == 1 ? float(400 * std::sin(0.2 * x))
                             : motion == 3 ? (jumped ? 3000.f : 0.f)
                                           : (k / 5) % 2 ? -1500.f : 2500.f);
            resonance.push_back(motion == 0   ? 0.f
                                : motion == 3 ? (jumped ? 0.25f : 0.f)
                                              : float(0.2 * std::cos(0.3 * x)));
            // Only motion 2 moves the drive; voices with other motions keep the drive they were
            // loaded with.
            drive.push_back(motion == 2 ? float(0.2 * std::sin(0.5 * x)) : 0.f);
        }
        return std::array<std::vector<float>, 3>{cutoff, resonance, drive};
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t count = c.voices.size();
        std::vector<Biquad::Modulator> together(count), alone(count);
        std::vector<std::vector<std::vector<float>>> mixed(count), apart(count);
        std::vector<std::array<std::vector<float>, 3>> mods;
        std::vector<Biquad::InputRamp> rampsA(count), rampsB(count);
        std::vector<Biquad::OutputRamp> postsA(count), postsB(count);
        for (std::size_t v = 0; v < count; ++v) {
            Voice const& voice = c.voices[v];
            for (auto* m : {&together[v], &alone[v]}) {
                // Each voice has a cutoff of its own, 700 Hz above the one before, so a lane that
                // took its neighbour's coefficients would give wrong samples.
                m->load(ctx, biquadParams(voice.type, voice.poles, 1800 + 700 * int(v), 0.3f, voice.drive));
                m->trigger();
            }
            for (std::size_t ch = 0; ch < voice.channels; ++ch)
                mixed[v].push_back(qxtest::whiteNoise(n, unsigned(10 * v + ch + 1)));
            apart[v] = mixed[v];
            mods.push_back(streams(voice.motion, int(v)));
            // Both copies of a voice start with equal ramps but own separate ones, since process
            // and run write the moved gains back.
            rampsA[v] = rampsB[v] = {0.2f, 0.85714287f, 0.14285715f, nullptr};
            postsA[v] = postsB[v] = {0.3f, 0.7f, 0.99f, 0.01f, -0.2f, 0.9f, nullptr};
        }
        // One set of lanes serves all calls of a case, so what one run leaves behind in it must
        // not affect the next.
        Biquad::Lanes lanes;
        for (std::size_t from = 0, call = 0; from < n; ++call) {
            const std::size_t frames = std::min(n - from, calls[call % std::size(calls)]);
            // The calls start at frames 0, 64, 164, 201, 713 and 716, which gives stream positions
            // 0, 2, 5, 6, 22 and 22. Steps are counted from the start of a call, so one beginning
            // at frame 164 holds its first value for 32 frames from there.
            const std::size_t k = from / 32;
            if (call == 3)
                for (std::size_t v = 0; v < count; ++v) {
                    Voice const& voice = c.voices[v];
                    if (voice.switchTo < 0) continue;
                    // Loaded without a trigger and with the same cutoff, resonance and drive: the
                    // state and the glide carry on, and just the type changes, at frame 201. Both
                    // copies have to switch at the same call.
                    for (auto* m : {&together[v], &alone[v]})
                        m->load(ctx, biquadParams(voice.switchTo, voice.poles, 1800 + 700 * int(v), 0.3f, voice.drive));
                }
            // The channels of each voice's call, alive until the lanes run.
            std::vector<std::array<float*, 2>> a(count), b(count);
            for (std::size_t v = 0; v < count; ++v) {
                Voice const& voice = c.voices[v];
                auto callOf = [&](std::vector<std::vector<float>>& signal, Biquad::Modulator& m,
                                  Biquad::InputRamp& ramp, Biquad::OutputRamp& post, float** ch) {
                    // A lane call has no offset, so the pointers themselves are moved to the
                    // call's first frame.
                    for (std::size_t i = 0; i < voice.channels; ++i) ch[i] = signal[i].data() + from;
                    ramp.lane = post.lane = lane.data() + k;
                    // The ramps go in by pointer and only where the voice has them; a null leaves
                    // that side unscaled.
                    return Biquad::Lanes::Call{&m, ch, frames, 32, std::uint8_t(voice.channels),
                                               mods[v][0].data() + k, mods[v][1].data() + k, mods[v][2].data() + k,
                                               voice.input ? &ramp : nullptr, voice.output ? &post : nullptr};
                };
                // take only collects the call, and the samples change when run is called below.
                // Each case has at most eight channels altogether and one slope class, so a
                // refusal here is an error.
                ASSERT_TRUE(lanes.take(callOf(mixed[v], together[v], rampsA[v], postsA[v], a[v].data())))
                    << "voice " << v;
                // The reference for one voice is filtered at once, on its own copies, through the
                // path for calls that do not share a register.
                Biquad::Lanes::alone(ctx, callOf(apart[v], alone[v], rampsB[v], postsB[v], b[v].data()));
            }
            lanes.run(ctx);
            from += frames;
        }
        for (std::size_t v = 0; v < count; ++v) {
            SCOPED_TRACE(testing::Message() << "voice " << v);
            for (std::size_t ch = 0; ch < mixed[v].size(); ++ch)
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(bitsOf(mixed[v][ch][i]), bitsOf(apart[v][ch][i])) << "channel " << ch << " frame " << i;
            EXPECT_EQ(bitsOf(rampsA[v].gain), bitsOf(rampsB[v].gain));
            EXPECT_EQ(bitsOf(postsA[v].gain), bitsOf(postsB[v].gain));
            EXPECT_EQ(bitsOf(postsA[v].other), bitsOf(postsB[v].other));
            expectSameFilter(together[v], alone[v]);
        }
    }
}

// Voices come and go from block to block as notes start and end, so a
// voice's lane moves and its neighbours change; runs hold from one to eight
// lanes. Low- and high-passes that hold, land, hold again and move on, beside
// types whose coefficients follow no pass design, give every voice the very
// samples and state of its filter run alone.
TEST(BiquadLanes, VoicesJoiningAndLeavingGiveTheSamplesOfTheirFilterAlone) {
    struct Voice {
        int type;
        std::size_t channels;
        // 0 holds, 1 jumps, lands and holds until it jumps again, 2 creeps
        // every step, 3 jumps every few steps.
        int motion;
    };
    const struct Case {
        const char* what;
        int poles;
        std::vector<Voice> voices;
        // Voices taken per block: the count cycles through 1 .. most.
        std::size_t most;
        // Every count of lanes up to this one makes a run of its own.
        int everyCountTo = 0;
    } cases[] = {
        {"mono low- and high-passes, one to eight lanes", Biquad::Poles12dB,
         {{Biquad::LowPass, 1, 1},
          {Biquad::LowPass, 1, 0},
          {Biquad::HighPass, 1, 1},
          {Biquad::LowPass, 1, 2},
          {Biquad::LowPass, 1, 3},
          {Biquad::HighPass, 1, 0},
          {Biquad::LowPass, 1, 1},
          {Biquad::LowPass, 1, 2},
          {Biquad::HighPass, 1, 3},
          {Biquad::LowPass, 1, 1}},
         8, Biquad::Lanes::Width},
        {"stereo and mono at 24 dB, runs filling up", Biquad::Poles24dB,
         {{Biquad::LowPass, 2, 1},
          {Biquad::HighPass, 1, 2},
          {Biquad::LowPass, 2, 0},
          {Biquad::LowPass, 1, 1},
          {Biquad::LowPass, 2, 3},
          {Biquad::HighPass, 2, 1},
          {Biquad::LowPass, 1, 0}},
         7},
        {"pass designs beside a peak and a band-pass", Biquad::Poles12dB,
         {{Biquad::LowPass, 1, 1},
          {Biquad::Peak, 1, 2},
          {Biquad::LowPass, 2, 1},
          {Biquad::BandPass, 1, 1},
          {Biquad::HighPass, 1, 3},
          {Biquad::LowPass, 1, 0}},
         6},
    };
    // 48 blocks of 64 frames make 3072 frames and 96 modulation steps, two per block.
    constexpr std::size_t Block = 64, Blocks = 48, Frames = Block * Blocks, Steps = Frames / 32;
    // seed shifts the jumps of motion 1, so that voice 0 leaves its hold at step 3 and voice 2 at
    // step 5, and turns the sine of motion 2. Motion 3 changes every four steps for all voices
    // alike.
    auto stream = [&](int motion, int seed) {
        std::vector<float> cutoff;
        for (std::size_t k = 0; k < Steps; ++k) {
            const double x = double(k) + seed;
            cutoff.push_back(motion == 0   ? 0.f
                             : motion == 1 ? (k < 3u + unsigned(seed) ? 0.f : k < 50u + unsigned(seed) ? 1200.f : -600.f)
                             : motion == 2 ? float(500 * std::sin(0.15 * x))
                                           : (k / 4) % 2 ? -1000.f : 2000.f);
        }
        return cutoff;
    };
    // At the reference rate the designs take the angle as it is; at other
    // rates through the ratio, and at a low one up to the highest angle.
    for (const double rate : {44100.0, 48000.0, 22050.0}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << rate << " Hz");
            const DSPContext ctx = contextAt(rate);
            const std::size_t count = c.voices.size();
            std::vector<Biquad::Modulator> together(count), alone(count);
            std::vector<std::vector<std::vector<float>>> mixed(count), apart(count);
            std::vector<std::vector<float>> cutoffs;
            const std::vector<float> zeros(Steps, 0.f);
            std::vector<Biquad::InputRamp> rampsA(count), rampsB(count);
            std::vector<float> lane(Steps, 0.8f);
            for (std::size_t v = 0; v < count; ++v) {
                // Filters are loaded and triggered once, before the first block. A voice that sits
                // out some blocks keeps its state in both copies and carries on from it when it is
                // taken again.
                for (auto* m : {&together[v], &alone[v]}) {
                    m->load(ctx, biquadParams(c.voices[v].type, c.poles, 900 + 500 * int(v), 0.4f));
                    m->trigger();
                }
                for (std::size_t ch = 0; ch < c.voices[v].channels; ++ch)
                    mixed[v].push_back(qxtest::whiteNoise(Frames, unsigned(20 * v + ch + 3)));
                apart[v] = mixed[v];
                cutoffs.push_back(stream(c.voices[v].motion, int(v)));
                rampsA[v] = rampsB[v] = {0.1f, 0.85714287f, 0.14285715f, nullptr};
            }
            // Index l counts the runs that had l lanes occupied, from 0 up to the full width.
            std::vector<int> laneCounts(Biquad::Lanes::Width + 1, 0);
            // One set of lanes for every block, as a player keeps one: each run
            // lays its lanes anew over those of the run before.
            Biquad::Lanes lanes;
            for (std::size_t block = 0; block < Blocks; ++block) {
                const std::size_t from = block * Block, k = from / 32;
                // This block's voices: a run of them from a place that moves.
                const std::size_t taken = 1 + block % c.most, first = (block * 3) % count;
                std::vector<std::array<float*, 2>> a(count), b(count);
                int lanesTaken = 0;
                // Records how full the run is before running it, then starts the count anew, as
                // the lanes are free again after a run.
                auto runLanes = [&] {
                    ++laneCounts[std::size_t(lanesTaken)];
                    lanes.run(ctx);
                    lanesTaken = 0;
                };
                for (std::size_t t = 0; t < taken; ++t) {
                    const std::size_t v = (first + t) % count;
                    Voice const& voice = c.voices[v];
                    auto callOf = [&](std::vector<std::vector<float>>& signal, Biquad::Modulator& m,
                                      Biquad::InputRamp& ramp, float** ch) {
                        for (std::size_t i = 0; i < voice.channels; ++i) ch[i] = signal[i].data() + from;
                        ramp.lane = lane.data() + k;
                        // Odd voices have an input ramp and even ones none, so scaled and unscaled
                        // lanes sit next to each other.
                        return Biquad::Lanes::Call{&m, ch, Block, 32, std::uint8_t(voice.channels),
                                                   cutoffs[v].data() + k, zeros.data() + k, zeros.data() + k,
                                                   v % 2 ? &ramp : nullptr, nullptr};
                    };
                    const auto call = callOf(mixed[v], together[v], rampsA[v], a[v].data());
                    // A stereo voice may find just one lane left. The lanes then run with what
                    // they hold, and the same call has to be accepted by the emptied set.
                    if (!lanes.take(call)) {
                        runLanes();
                        ASSERT_TRUE(lanes.take(call)) << "voice " << v;
                    }
                    lanesTaken += int(voice.channels);
                    // Runs as soon as the last lane is taken, so a full set is not kept waiting
                    // for the next voice.
                    if (lanes.full()) runLanes();
                    // The reference runs in the same blocks as the voice in the lanes. Samples of
                    // blocks in which the voice was not taken stay as noise in both copies and
                    // compare equal.
                    Biquad::Lanes::alone(ctx, callOf(apart[v], alone[v], rampsB[v], b[v].data()));
                }
                // What was collected since the last run has to be filtered within this block: the
                // next block reuses the voices' ramps and builds new pointer arrays.
                if (!lanes.empty()) runLanes();
            }
            // Confirms that the schedule really produced each number of lanes; otherwise a count
            // that did not occur would be untested without notice. Cases with everyCountTo 0 skip
            // the loop.
            for (int l = 1; l <= c.everyCountTo; ++l) EXPECT_GT(laneCounts[std::size_t(l)], 0) << l << " lanes";
            for (std::size_t v = 0; v < count; ++v) {
                SCOPED_TRACE(testing::Message() << "voice " << v);
                for (std::size_t ch = 0; ch < mixed[v].size(); ++ch)
                    for (std::size_t i = 0; i < Frames; ++i)
                        ASSERT_EQ(bitsOf(mixed[v][ch][i]), bitsOf(apart[v][ch][i]))
                            << "channel " << ch << " frame " << i;
                EXPECT_EQ(bitsOf(rampsA[v].gain), bitsOf(rampsB[v].gain));
                expectSameFilter(together[v], alone[v]);
            }
        }
    }
}

// The lanes take calls while their channels fit in the lanes (eight) and the
// calls share frames, step and slope; a call they cannot filter at all
// (no type, no channel, steps longer than a plan) they never take.
TEST(BiquadLanes, TakeCallsThatRunSideBySide) {
    const DSPContext ctx = contextAt(44100);
    // Returns a loaded filter without a trigger, which is enough here: taking a call looks at its
    // settings and no sample is filtered.
    auto filter = [&](int type, int poles) {
        Biquad::Modulator m;
        m.load(ctx, biquadParams(type, poles, 1000, 0.2f));
        return m;
    };
    Biquad::Modulator low = filter(Biquad::LowPass, Biquad::Poles12dB), steep = filter(Biquad::LowPass, Biquad::Poles24dB),
                      off = filter(Biquad::Off, Biquad::Poles12dB), onePole = filter(Biquad::HighPass, Biquad::Poles6dB);
    const float zero[2] = {};
    // Null channel pointers are possible because this test calls take, fits and clear but not run.
    float* io[2] = {};
    auto call = [&](Biquad::Modulator& m, std::size_t frames, std::size_t step, int channels) {
        return Biquad::Lanes::Call{&m, io, frames, step, std::uint8_t(channels), zero, zero, zero, nullptr, nullptr};
    };
    // The slope matters by its number of stages: 6 and 12 dB calls run one stage and join each
    // other, while 24 dB needs two and has to wait. A refusal does not close the set: in the
    // stereo case seven lanes are taken, a stereo call no longer fits, and the mono call after it
    // still gets the eighth.
    const struct Case {
        const char* what;
        std::vector<Biquad::Lanes::Call> calls;
        std::vector<bool> taken;
    } cases[] = {
        {"eight mono calls, then no room",
         {call(low, 64, 32, 1), call(low, 64, 32, 1), call(onePole, 64, 32, 1), call(low, 64, 32, 1),
          call(low, 64, 32, 1), call(low, 64, 32, 1), call(low, 64, 32, 1), call(onePole, 64, 32, 1),
          call(low, 64, 32, 1)},
         {true, true, true, true, true, true, true, true, false}},
        {"stereo counts two lanes", {call(low, 64, 32, 2), call(low, 64, 32, 1), call(low, 64, 32, 2),
                                     call(low, 64, 32, 2), call(low, 64, 32, 2), call(low, 64, 32, 1)},
         {true, true, true, true, false, true}},
        {"another slope, frame count or step waits", {call(low, 64, 32, 1), call(steep, 64, 32, 1),
                                                      call(low, 96, 32, 1), call(low, 64, 16, 1)},
         {true, false, false, false}},
        {"nothing to filter", {call(off, 64, 32, 1), call(low, 64, 32, 0), call(low, 64, 64, 1), call(low, 0, 32, 1)},
         {false, false, false, false}},
        {"a call refused first sets nothing for those after it",
         {call(low, 64, 64, 1), call(low, 96, 32, 1), call(low, 64, 32, 1), call(low, 96, 32, 2)},
         {false, true, false, true}},
        {"nothing to filter among calls that join",
         {call(low, 64, 32, 1), call(off, 64, 32, 1), call(low, 64, 32, 0), call(steep, 64, 32, 1),
          call(low, 64, 32, 2)},
         {true, false, false, false, true}},
        {"a steep run waits for steep calls", {call(steep, 32, 16, 2), call(low, 32, 16, 1), call(steep, 32, 16, 1)},
         {true, false, true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Biquad::Lanes lanes;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            // The answers depend on the order, since the first call accepted fixes frames, step
            // and slope for those after it.
            EXPECT_EQ(lanes.take(c.calls[i]), c.taken[i]) << "call " << i;
            // Holds in one direction only: a call that was taken must be one that fits, but one
            // that fits can still be refused for lack of room or a different shape.
            if (c.taken[i]) EXPECT_TRUE(Biquad::Lanes::fits(c.calls[i])) << "call " << i;
        }
        // Empties the set without filtering, so the calls collected above are dropped.
        lanes.clear();
        EXPECT_TRUE(lanes.empty());
        // A cleared run starts again from whichever call fits, whatever the
        // calls before took.
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            // In an empty set nothing restricts the choice, so take must agree with fits exactly.
            // Clearing after each call restores that condition for the next.
            EXPECT_EQ(lanes.take(c.calls[i]), Biquad::Lanes::fits(c.calls[i])) << "call " << i << " alone";
            lanes.clear();
        }
    }
}
