// The state-variable and bass-line filters: against sox's biquads (the
// trapezoidal state-variable filter is the bilinear transform of the same
// analog prototypes, at the frequency its tangent approximation gives), and
// their own rules.
#include "plugin/dsp/bassline.h"
#include "tests/plugin/dsp/noise.h"
#include "plugin/dsp/svf.h"
#include "plugin/dspcontext.h"

#include "tests/plugin/dsp/soxreference.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Filters;

namespace {

// Checks the filters against sox, against gains worked out by formula and against other runs of
// themselves. The helpers build context and settings by hand, run a whole signal through a new
// modulator and return it. In such a run load takes the settings, trigger sets the starting state,
// and process filters in blocks of 32 frames with one modulation value per block and parameter.
// Many tests feed an impulse, whose response describes a linear filter completely and can be
// turned into decibels at a frequency. The bass-line tests also follow the glides of cutoff and
// resonance, which a second load without trigger sets going.
DSPContext svfContext(double rate) {
    DSPContext ctx(0, 0);
    ctx.samplerate = rate;
    ctx.period = 1 / rate;
    ctx.ratioToRate = 44100 / rate;
    ctx.ratioFromRate = rate / 44100;
    return ctx;
}

SvfLTP::Params svfParams(int type, int slope, int cutoff, float resonance, float drive = 0) {
    SvfLTP::Params p;
    p.type.value(type);
    p.slope.value(slope);
    p.cutoff = cutoff;
    p.resonance = resonance;
    p.drive = drive;
    return p;
}

std::vector<float> runSvf(DSPContext const& ctx, SvfLTP::Params const& p, std::vector<float> signal) {
    SvfLTP::Modulator m;
    m.load(ctx, p);
    m.trigger();
    float* ch[1] = {signal.data()};
    // One value per block of 32 frames, rounded up so that a short last block has one too: 3
    // frames need 1, 33 need 2. The three streams share the same zeros.
    std::vector<float> zeros((signal.size() + 31) / 32, 0.f);
    m.process(ctx, ch, 0, signal.size(), 32, 1, zeros.data(), zeros.data(), zeros.data());
    return signal;
}

double svfMaxDifference(std::vector<float> const& a, std::vector<float> const& b) {
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(double(a[i]) - b[i]));
    return d;
}

// The frequency at which a bilinear biquad has the integrator gain g of the filter.
double equivalentHz(double cutoff, double rate, double gainDivisor = 1) {
    // g is a polynomial close to tan(w), while a sox biquad uses exact trigonometry. atan turns g
    // back into the frequency whose exact tangent it is, so both sides get the same gain: 1000 Hz
    // at 44100 becomes about 999.9 Hz. Without this step the comparison would measure the error of
    // the polynomial.
    double w = std::numbers::pi * cutoff / rate;
    double g = w * (1 + w * w * (0.31755 + 0.2033 * w * w)) / gainDivisor;
    return std::atan(g) * rate / std::numbers::pi;
}

// Maps drive from -1..1 onto a gain of 0.25..4 and holds it there beyond. The map is linear, so
// drive 0 gives 2.125 and not 1: a bell or shelf at drive 0 still boosts.
double gainOf(float drive) { return 0.25 + 3.75 * std::clamp((drive + 1) / 2.0, 0.0, 1.0); }

} // namespace

TEST(SvfAgainstSox, ImpulseResponsesMatchSoxFilters) {
    using qxtest::soxNumber;
    struct Case {
        int type, slope, cutoff;
        float r, d;
        int rate;
        std::vector<std::string> sox;
    };
    // The damping is 2 - 1.99r and Q is its inverse: r = 0.3 gives 1.403 and a Q of about 0.713.
    // The trailing q makes sox read the width as a Q.
    auto Q = [](float r) { return soxNumber(1 / (2 - 1.99 * double(r))) + "q"; };
    auto hz = [](int cutoff, int rate, double div = 1) { return soxNumber(equivalentHz(cutoff, rate, div)); };
    const double A = gainOf(0.5f);
    // The 24 dB slope is two equal sections in a row, so sox gets its low-pass twice. For the
    // bell, sox's equalizer divides the damping 1/Q by A in its denominator, so the Q handed over
    // carries 1/A to cancel that. Its level is A^2 in decibels: drive 0.5 gives A = 3.0625 and
    // 19.4 dB.
    const std::vector<Case> cases = {
        {SvfLTP::LowPass, SvfLTP::Slope12dB, 1000, 0.3f, 0, 44100, {"lowpass", hz(1000, 44100), Q(0.3f)}},
        {SvfLTP::LowPass, SvfLTP::Slope24dB, 6000, 0.6f, 0, 96000,
         {"lowpass", hz(6000, 96000), Q(0.6f), "lowpass", hz(6000, 96000), Q(0.6f)}},
        {SvfLTP::HighPass, SvfLTP::Slope12dB, 400, 0.5f, 0, 48000, {"highpass", hz(400, 48000), Q(0.5f)}},
        {SvfLTP::BandPass, SvfLTP::Slope12dB, 2000, 0.8f, 0, 44100, {"bandpass", "-c", hz(2000, 44100), Q(0.8f)}},
        {SvfLTP::Notch, SvfLTP::Slope12dB, 1500, 0.4f, 0, 44100, {"bandreject", hz(1500, 44100), Q(0.4f)}},
        {SvfLTP::AllPass, SvfLTP::Slope12dB, 900, 0.5f, 0, 44100, {"allpass", hz(900, 44100), Q(0.5f)}},
        {SvfLTP::Bell, SvfLTP::Slope12dB, 3000, 0.5f, 0.5f, 48000,
         {"equalizer", hz(3000, 48000), soxNumber(1 / ((2 - 1.99 * 0.5) * A)) + "q",
          soxNumber(40 * std::log10(A))}},
    };
    // sox clips beyond full scale, so the impulse starts at a quarter of it to leave room for the
    // bell's boost.
    const auto input = qxtest::impulse(2048, 0.25f);
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(SvfLTP::type_table().name(std::size_t(c.type))) + " at " + std::to_string(c.rate));
        // Drive only sets the gain of the bell; the others are compared unshaped.
        auto ours = runSvf(svfContext(c.rate), svfParams(c.type, c.slope, c.cutoff, c.r, c.d), input);
        auto theirs = qxtest::soxFilter(input, c.rate, c.sox);
        ASSERT_EQ(theirs.size(), ours.size());
        EXPECT_LT(svfMaxDifference(ours, theirs), 2e-5);
    }
}

TEST(SvfFilter, AllPassKeepsEveryFrequencyAndDiffersFromTheNotch) {
    auto ctx = svfContext(44100);
    auto input = qxtest::impulse(8192, 1);
    auto all = runSvf(ctx, svfParams(SvfLTP::AllPass, SvfLTP::Slope12dB, 1000, 0.7f), input);
    auto notch = runSvf(ctx, svfParams(SvfLTP::Notch, SvfLTP::Slope12dB, 1000, 0.7f), input);
    double energy = 0;
    for (float y : all) energy += double(y) * y;
    EXPECT_NEAR(energy, 1.0, 1e-4) << "unit magnitude at every frequency keeps the impulse's energy";
    EXPECT_GT(svfMaxDifference(all, notch), 0.01);
}

TEST(SvfFilter, SlopesAndOff) {
    auto ctx = svfContext(44100);
    auto input = qxtest::impulse(1024, 1);
    auto six = runSvf(ctx, svfParams(SvfLTP::LowPass, SvfLTP::Slope6dB, 2000, 0.5f), input);
    auto twelve = runSvf(ctx, svfParams(SvfLTP::LowPass, SvfLTP::Slope12dB, 2000, 0.5f), input);
    auto twice = runSvf(ctx, svfParams(SvfLTP::LowPass, SvfLTP::Slope12dB, 2000, 0.5f), twelve);
    auto four = runSvf(ctx, svfParams(SvfLTP::LowPass, SvfLTP::Slope24dB, 2000, 0.5f), input);
    // The 6 dB setting gives the same output as 12 dB, sample for sample. 24 dB matches two 12 dB
    // runs in a row up to rounding, hence a tolerance there.
    EXPECT_EQ(six, twelve);
    EXPECT_LT(svfMaxDifference(twice, four), 1e-7);
    std::vector<float> signal{0.5f, -0.25f, 1};
    EXPECT_EQ(runSvf(ctx, svfParams(SvfLTP::Off, 0, 100, 1, 1), signal), signal);
}

TEST(SvfFilter, DriveSetsTheGainOfBellAndShelves) {
    // DC and Nyquist gains from the mix: low-shelf A^2 at DC, high-shelf A^2 at Nyquist, bell 1 at both.
    auto ctx = svfContext(44100);
    for (float d : {-1.f, 0.f, 1.f}) {
        const double A = gainOf(d);
        SvfLTP::Coefficients c;
        for (int type : {int(SvfLTP::LoShelf), int(SvfLTP::HiShelf), int(SvfLTP::Bell)}) {
            ASSERT_TRUE(SvfLTP::coefficients(std::uint8_t(type), 0.05f, 0.5f, d, 44100, c));
            double dc = c.m0 + c.m2; // at DC band is 0 and low is the input
            double nyquist = c.m0;   // at Nyquist band and low vanish
            SCOPED_TRACE(std::to_string(type) + " drive " + std::to_string(d));
            EXPECT_NEAR(dc, type == SvfLTP::LoShelf ? A * A : 1, 1e-5);
            EXPECT_NEAR(nyquist, type == SvfLTP::HiShelf ? A * A : 1, 1e-5);
        }
    }
    EXPECT_FLOAT_EQ(float(gainOf(0)), 2.125f);
}

// The magnitude in decibels of an impulse response at a frequency.
double svfDecibelsAt(std::vector<float> const& response, double hz, double rate) {
    // One term of a Fourier transform, taken at the wanted frequency itself rather than at the
    // nearest bin. The squares add up to a power, so the factor is 10 and not 20. The response
    // must have died out by its end, or the missing tail falsifies the sum.
    double re = 0, im = 0;
    for (std::size_t n = 0; n < response.size(); ++n) {
        double const phase = 2 * std::numbers::pi * hz / rate * double(n);
        re += response[n] * std::cos(phase);
        im -= response[n] * std::sin(phase);
    }
    return 10 * std::log10(re * re + im * im);
}

TEST(SvfFilter, BellAndShelvesStayCentredOnTheCutoffAtEveryGain) {
    // The gain moves the level of a bell's peak and of a shelf's plateau,
    // not where they sit: a bell peaks at A^2 on its cutoff, a shelf passes
    // its cutoff at half its decibels, and a cut mirrors a boost of the same
    // size about the same frequency.
    struct Case {
        int type;
        float drive;
        double share; // of 40 log10 A at the cutoff
    };
    const Case cases[] = {
        {SvfLTP::Bell, -1, 1},     {SvfLTP::Bell, 0, 1},     {SvfLTP::Bell, 1, 1},
        {SvfLTP::LoShelf, -1, .5}, {SvfLTP::LoShelf, 0, .5}, {SvfLTP::LoShelf, 1, .5},
        {SvfLTP::HiShelf, -1, .5}, {SvfLTP::HiShelf, 0, .5}, {SvfLTP::HiShelf, 1, .5},
    };
    for (double rate : {44100.0, 96000.0})
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(SvfLTP::type_table().name(std::size_t(c.type))) + " drive " +
                         std::to_string(c.drive) + " at " + std::to_string(rate));
            auto ctx = svfContext(rate);
            auto response =
                runSvf(ctx, svfParams(c.type, SvfLTP::Slope12dB, 1000, 0.3f, c.drive), qxtest::impulse(16384, 1));
            // 20 log10 of A^2 is 40 log10 A: -24.1 dB for drive -1, 13.1 for 0 and 24.1 for 1. A
            // shelf is expected at half of that on its cutoff, so 12.0 dB at drive 1.
            double const span = 40 * std::log10(gainOf(c.drive));
            EXPECT_NEAR(svfDecibelsAt(response, 1000, rate), c.share * span, 0.05);
            if (c.type == SvfLTP::Bell) {
                // The peak or dip is on the cutoff: an octave to either side it is weaker, alike.
                double const below = svfDecibelsAt(response, 500, rate), above = svfDecibelsAt(response, 2000, rate);
                // An analog bell is symmetric in octaves. The bilinear transform squeezes the
                // upper side a little, which the 0.1 dB allows for.
                EXPECT_LT(std::fabs(below), std::fabs(span) - 1);
                EXPECT_NEAR(below, above, 0.1);
            }
        }
}

TEST(SvfFilter, ResonanceSetsTheDamping) {
    SvfLTP::Coefficients c;
    // The high-pass mixes -k of the band output.
    ASSERT_TRUE(SvfLTP::coefficients(SvfLTP::HighPass, 0.1f, 1, 0, 44100, c));
    // With k = 2 - 1.99r, full resonance still leaves a damping of 0.01, while no resonance gives
    // 2.
    EXPECT_NEAR(c.m1, -0.01f, 1e-7);
    ASSERT_TRUE(SvfLTP::coefficients(SvfLTP::HighPass, 0.1f, 0, 0, 44100, c));
    EXPECT_FLOAT_EQ(c.m1, -2.f);
    EXPECT_FALSE(SvfLTP::coefficients(SvfLTP::Off, 0.1f, 0, 0, 44100, c));
}

TEST(SvfFilter, LoadKeepsTheDriveOffsetAndProcessAllocatesNothing) {
    auto ctx = svfContext(48000);
    SvfLTP::Modulator m;
    m.driveOffset = 0.25f;
    // driveOffset is not among the settings, so loading new ones must not reset it.
    m.load(ctx, svfParams(SvfLTP::LoShelf, SvfLTP::Slope24dB, 500, 0.2f));
    EXPECT_EQ(m.driveOffset, 0.25f);
    m.trigger();
    std::vector<float> left(256, 0.1f), right(256, -0.1f);
    float* ch[2] = {left.data(), right.data()};
    std::vector<float> mod(8, 100.f);
    qxtest::AllocationScope scope;
    m.process(ctx, ch, 0, 256, 32, 2, mod.data(), mod.data(), mod.data());
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_FLOAT_EQ(m.smoothedDrive, 1.f) << "drive 0.25 offset plus 100 from the stream, clamped";
}

namespace {

std::vector<float> runBassline(DSPContext const& ctx, int cutoff, float resonance, std::vector<float> signal) {
    Bassline::Modulator m;
    Bassline::Params p;
    p.cutoff = cutoff;
    p.resonance = resonance;
    m.load(ctx, p);
    m.trigger();
    // Input and output are the same buffer, so the filter has to read a sample before writing its
    // place.
    float const* in[1] = {signal.data()};
    float* out[1] = {signal.data()};
    std::vector<float> zeros((signal.size() + 31) / 32, 0.f);
    m.process(ctx, in, out, 0, signal.size(), 32, 1, zeros.data(), zeros.data());
    return signal;
}

} // namespace

TEST(BasslineFilter, WithoutResonanceItIsTheLadderAtTwiceItsOutput) {
    auto ctx = svfContext(44100);
    Bassline::Modulator m;
    Bassline::Params p;
    p.cutoff = 800;
    m.load(ctx, p);
    m.trigger();
    std::vector<float> signal(20000, 0.1f);
    float const* in[1] = {signal.data()};
    float* out[1] = {signal.data()};
    // The qualified call picks the base class's process, which takes no modulation streams. The
    // ladder passes a constant unchanged, so 0.1 settling at 0.2 is the factor of two at its
    // output.
    m.ModulatorBase::process(ctx, in, out, 0, signal.size(), 1);
    EXPECT_EQ(m.K, 0.f);
    EXPECT_FLOAT_EQ(m.G, 1.f);
    // The ladder settles at its input for a constant signal.
    EXPECT_NEAR(signal.back(), 0.2f, 1e-4);
}

TEST(BasslineFilter, StaysBoundedAtFullResonance) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> input(44100);
    for (auto& x : input) x = noise(rng);
    for (double rate : {22050.0, 44100.0, 96000.0})
        for (int cutoff : {20, 500, 5000, 20000}) {
            // 20000 Hz lies above half the rate of 22050, so the loop also covers a cutoff past
            // the highest frequency that rate can hold.
            auto out = runBassline(svfContext(rate), cutoff, 1, input);
            for (float y : out) ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 100) << rate << " " << cutoff;
        }
}

TEST(BasslineFilter, GlidesFromTheSettingsTowardsTheModulatedCutoff) {
    auto ctx = svfContext(44100);
    Bassline::Modulator m;
    Bassline::Params p;
    p.cutoff = 1000;
    m.load(ctx, p);
    m.trigger();
    std::vector<float> buf(64, 0.f);
    float const* in[1] = {buf.data()};
    float* out[1] = {buf.data()};
    // The modulation is an offset in hertz on the cutoff of 1000, so the target is 2000. One frame
    // covers 1% of the way, which gives 1010.
    const float up[] = {1000}, none[] = {0};
    m.process(ctx, in, out, 0, 1, 32, 1, up, none);
    EXPECT_FLOAT_EQ(m.smoothedCutoff, 0.99f * 1000 + 0.01f * 2000);
    EXPECT_FLOAT_EQ(m.lastCutoff, m.smoothedCutoff);
}

TEST(BasslineFilter, GlidesLandOnTheirTargetsAndStopRecomputing) {
    // Rounding can hold a 1% glide a few thousandths of a hertz short of
    // its target, beyond the tolerance: the coefficients, an exponential
    // among them, would then be worked out again at every frame for ever.
    auto ctx = svfContext(44100);
    int stalled = 0;
    for (int from : {20, 20000})
        for (int target = 20; target <= 20000; target += 173)
            for (float resonance : {0.f, 0.7f}) {
                Bassline::Modulator m;
                Bassline::Params p;
                p.cutoff = from;
                p.resonance = 1 - resonance;
                m.load(ctx, p);
                m.trigger();
                // The second load comes without trigger, so cutoff and resonance glide from the
                // first settings instead of jumping. At 1% a frame the longest way, 20000 to 20,
                // would come within 0.001 after about 1700 frames, well inside the 8192 of the
                // buffer.
                p.cutoff = target;
                p.resonance = resonance;
                m.load(ctx, p);
                std::vector<float> buf(8192, 0.1f);
                float const* in[1] = {buf.data()};
                float* out[1] = {buf.data()};
                m.ModulatorBase::process(ctx, in, out, 0, buf.size(), 1);
                // Written as a negated <= so that a NaN, for which the comparison is false, counts
                // as stalled too.
                if (!(std::fabs(m.lastCutoff - float(target)) <= 0.001f && std::fabs(m.lastResonance - resonance) <= 0.001f))
                    ++stalled;
            }
    EXPECT_EQ(stalled, 0);
}


TEST(SvfFilter, StereoChannelsFilterAsTwoMonoRunsUnderModulation) {
    const DSPContext ctx = svfContext(48000);
    const std::size_t n = 2048;
    std::vector<float> cutoff, resonance, drive;
    for (std::size_t k = 0; k < n / 32; ++k) {
        // The streams are offsets on the settings below: cutoff swings between 500 and 3500 Hz,
        // resonance between 0.1 and 0.7, drive between -0.1 and 0.7.
        cutoff.push_back(float(1500 * std::sin(0.3 * double(k))));
        resonance.push_back(float(0.3 * std::cos(0.2 * double(k))));
        drive.push_back(float(0.4 * std::sin(0.1 * double(k))));
    }
    for (int type = SvfLTP::LowPass; type <= SvfLTP::HiShelf; ++type)
        for (int slope : {int(SvfLTP::Slope12dB), int(SvfLTP::Slope24dB)}) {
            SCOPED_TRACE("type " + std::to_string(type) + " slope " + std::to_string(slope));
            const auto params = svfParams(type, slope, 2000, 0.4f, 0.3f);
            // The channels carry different noise, so anything that leaks from one into the other
            // breaks the equality with the mono runs.
            std::vector<float> l = qxtest::whiteNoise(n, 1), r = qxtest::whiteNoise(n, 2), ml = l, mr = r;
            SvfLTP::Modulator s, a, b;
            for (auto* m : {&s, &a, &b}) {
                m->load(ctx, params);
                m->trigger();
            }
            float* stereo[2] = {l.data(), r.data()};
            float* left[1] = {ml.data()};
            float* right[1] = {mr.data()};
            // Uneven block edges: the state carries from one call to the next.
            for (std::size_t from = 0, to; from < n; from = to) {
                to = std::min(n, from + (from % 3 == 0 ? 96 : 160));
                // Calls start on multiples of 32 frames, so from / 32 is the index of the
                // modulation value for the first block; other edges would shift the streams
                // against the signal.
                const std::size_t k = from / 32;
                s.process(ctx, stereo, from, to - from, 32, 2, &cutoff[k], &resonance[k], &drive[k]);
                a.process(ctx, left, from, to - from, 32, 1, &cutoff[k], &resonance[k], &drive[k]);
                b.process(ctx, right, from, to - from, 32, 1, &cutoff[k], &resonance[k], &drive[k]);
            }
            EXPECT_EQ(l, ml);
            EXPECT_EQ(r, mr);
            // Without this, a process that leaves the signal alone would pass both equalities.
            EXPECT_NE(l, qxtest::whiteNoise(n, 1));
        }
}
