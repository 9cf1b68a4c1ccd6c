// The filter effects: the voice filters as units, mixed by Wet and Dry, and
// against sox's cookbook filters where the formulas are the same.
#include "fx_support.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace filtereffect_test {

TEST(FilterEffects, NewBiquadAndSvfPassTheirInput) {
    fxtest::Context context;
    for (auto type : {Unit::Biquad, Unit::SVF}) {
        fxtest::Made m(type, context);
        auto in = fxtest::noise(2000);
        // A new unit hands its input on bit for bit, which is why the tests below set a Type
        // before they expect any filtering. Two channels go in, but only the first is compared.
        EXPECT_EQ(fxtest::run(*m.proc, {in, in})[0], in) << Unit::type_name(type);
    }
}

// One comparison: a unit's settings beside the sox effect chain that should give the same samples.
struct SoxCase {
    Unit::Type type;
    // Type and slope are the raw parameter values. Slope 1 is a single 12 dB section and slope 0
    // is 24 dB, so the slope 0 case chains the same sox low-pass twice. The cutoff is in hertz.
    int filterType, slope, cutoff;
    std::vector<std::string> sox;
    // The bound on the largest absolute difference of any one sample; the SVF cases get a wider
    // one than the biquads.
    double tolerance;
};

TEST(FilterEffects, AgreeWithSoxCookbookFilters) {
    const SoxCase table[] = {
        {Unit::Biquad, 1, 1, 1000, {"lowpass", "1000", "0.70710678q"}, 1e-4},
        {Unit::Biquad, 2, 1, 3000, {"highpass", "3000", "0.70710678q"}, 1e-4},
        {Unit::Biquad, 1, 0, 1000, {"lowpass", "1000", "0.70710678q", "lowpass", "1000", "0.70710678q"}, 1e-4},
        {Unit::SVF, 1, 1, 500, {"lowpass", "500", "0.5q"}, 2e-3},
        {Unit::SVF, 3, 1, 800, {"bandpass", "-c", "800", "0.5q"}, 2e-2},
    };
    fxtest::Context context;
    auto in = fxtest::noise(8000, 7, 0.5f);
    for (SoxCase const& c : table) {
        SCOPED_TRACE(c.sox[0] + " " + c.sox[1]);
        fxtest::Made m(c.type, context);
        m.set("Type", c.filterType);
        m.set("Slope", c.slope);
        // Writes the cutoff in hertz straight into its slot, past the normalized curve that the
        // last test of this file checks.
        m.unit->store(3, c.cutoff);
        auto out = fxtest::run(*m.proc, {in})[0];
        auto ref = fxtest::sox(in, 44100, c.sox);
        ASSERT_EQ(ref.size(), out.size());
        double err = 0;
        // Keeps the worst sample, so that a failing case reports a single figure and the next case
        // still runs.
        for (std::size_t i = 0; i < out.size(); ++i) err = std::max(err, double(std::fabs(out[i] - ref[i])));
        EXPECT_LT(err, c.tolerance);
    }
}

TEST(FilterEffects, WetAndDryMixTheFilteredSignalWithTheInput) {
    fxtest::Context context;
    for (auto type : {Unit::Bassline, Unit::Biquad, Unit::SVF}) {
        fxtest::Made full(type, context), mixed(type, context);
        for (auto* m : {&full, &mixed}) {
            if (type != Unit::Bassline) m->set("Type", 1);
            m->set("Cutoff", 0.5);
        }
        mixed.set("Wet", 0.25);
        mixed.set("Dry", 0.5);
        auto in = fxtest::noise(3000, 4, 0.5f);
        auto a = fxtest::run(*full.proc, {in})[0];
        auto b = fxtest::run(*mixed.proc, {in})[0];
        // `full` keeps its default Wet and Dry, and the sum only holds if those give the filtered
        // signal alone at full level. The mix is then a quarter of that plus half of the untouched
        // input.
        for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(b[i], 0.25f * a[i] + 0.5f * in[i], 1e-6) << i;
    }
}

TEST(FilterEffects, CutoffIsModulatedInHertz) {
    fxtest::Context context;
    fxtest::Made plain(Unit::Bassline, context), modulated(Unit::Bassline, context);
    plain.unit->store(2, 1500);
    modulated.unit->store(2, 1000);
    // Both processors are made again after the cutoffs are stored, so each starts from its own
    // cutoff and not from the default.
    plain.proc = plain.effect().newProcessor(context);
    modulated.proc = modulated.effect().newProcessor(context);
    auto in = fxtest::noise(20000, 2, 0.5f);
    auto a = fxtest::run(*plain.proc, {in})[0];
    // The mod1 value of 500 is added in hertz: 1000 + 500 matches the plain filter's 1500.
    auto b = fxtest::run(*modulated.proc, {in}, 512, 32, 500, 0)[0];
    // Only the last 5000 frames count; before them the modulated cutoff may still be on its way
    // from 1000 to 1500 Hz.
    for (std::size_t i = 15000; i < in.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-3) << i;
}

TEST(FilterEffects, ARunningFilterTakesANewTypeOrSlopeWithoutAMoveOfItsCutoff) {
    // A send bus keeps its processor: a type or slope chosen while it runs
    // sounds as it does in a processor made with it, once the old memory has
    // died away.
    struct Case {
        Unit::Type unit;
        int type, slope, newType, newSlope;
    };
    const Case cases[] = {
        {Unit::Biquad, 1, 1, 2, 1}, // low-pass to high-pass
        {Unit::Biquad, 2, 1, 3, 1}, // high-pass to band-pass
        {Unit::Biquad, 1, 1, 1, 2}, // 12 dB to 6 dB
        {Unit::Biquad, 1, 0, 1, 1}, // 24 dB to 12 dB, whose resonance scale differs
        {Unit::Biquad, 5, 1, 7, 1}, // low shelf to peak
        {Unit::SVF, 1, 1, 2, 1},
        {Unit::SVF, 3, 1, 5, 1},
        {Unit::SVF, 7, 1, 9, 1},
    };
    fxtest::Context context;
    auto in = fxtest::noise(12000, 3, 0.5f);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Unit::type_name(c.unit)) + " " + std::to_string(c.type) + "/" +
                     std::to_string(c.slope) + " to " + std::to_string(c.newType) + "/" + std::to_string(c.newSlope));
        // Both processors exist before any setting is changed, so the one difference between them
        // is that `changed` has already run under the old type and slope.
        fxtest::Made changed(c.unit, context), fresh(c.unit, context);
        // These three settings are the same on both sides and stay put through the switch, so a
        // cutoff that moved with the type would show up as an error below.
        for (auto* m : {&changed, &fresh}) {
            m->unit->store(3, 1000);
            m->set("Resonance", 0.6);
            m->set("Drive", 0.5);
        }
        changed.set("Type", c.type);
        changed.set("Slope", c.slope);
        // The output is dropped; this pass only fills the filter's memory under the old type.
        fxtest::run(*changed.proc, {in});
        changed.set("Type", c.newType);
        changed.set("Slope", c.newSlope);
        fresh.set("Type", c.newType);
        fresh.set("Slope", c.newSlope);
        auto a = fxtest::run(*changed.proc, {in})[0];
        auto b = fxtest::run(*fresh.proc, {in})[0];
        double err = 0;
        // The first 4000 frames are skipped because the old memory still rings in them.
        for (std::size_t i = 4000; i < in.size(); ++i) err = std::max(err, double(std::fabs(a[i] - b[i])));
        EXPECT_LT(err, 1e-4);
    }
}

TEST(FilterEffects, CutoffNormalizedHalfIs2517Hz) {
    auto unit = Unit::create(Unit::Bassline);
    unit->param("Cutoff").normalized(0.5);
    // The curve is cubic on 20 .. 20000 Hz: 20 + 19980 * 0.5^3 = 2517.5, which is stored as the
    // whole number 2517.
    EXPECT_EQ(unit->stored(2), ValueVariant(2517));
    // Reading back inverts the stored whole number, so the result is about 0.49997 and not the 0.5
    // that was set.
    EXPECT_NEAR(unit->param("Cutoff").normalized(), std::cbrt(2497.0 / 19980), 1e-12);
}

} // namespace filtereffect_test
