// Each effect type's parameter list: names, tooltips, value types, bounds,
// declared defaults, the values a new effect holds and their texts.
#include "fx_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace unit_params_test {

// Positions of the alternatives inside ValueVariant, compared with value().index() below. They
// must follow the variant if its alternatives are ever reordered.
enum Alt : std::size_t { U8 = 1, I32 = 4, F32 = 8 };

// One expected parameter. The declared default and the value a new effect holds are separate: the
// delay's "Feedback" declares 1 but starts at 0.5. The text is the printed form of the initial
// value, so 1000 in "Delay (L)" reads "1s". Numbers are kept as double whatever the parameter's
// own type is.
struct Row {
    const char* name;
    const char* tooltip;
    Alt alt;
    double min, max, def, initial;
    const char* text;
};

// The rows stand in index order, since the test pairs row i with param(i). The unit name need not
// be the type's name: Bassline, Biquad and SVF all report "FilterT".
struct TypeCase {
    Unit::Type type;
    const char* unitName;
    std::vector<Row> rows;
};

Row wet() { return {"Wet", "Wet mix", F32, 0, 1, 1, 1, "100%"}; }
// Some effects start with their dry path closed, such as the bit crusher and the equalizer. Only
// the held value and its text change then; the declared default stays 1.
Row dry(double initial = 1) { return {"Dry", "Dry mix", F32, 0, 1, 1, initial, initial ? "100%" : "0%"}; }

// The full expected table, with one entry for each effect type. A new type, or a parameter added,
// removed or moved, has to be entered here as well, or the list test fails.
std::vector<TypeCase> cases() {
    // The equalizer's cutoff parameters hold a remapped number, not hertz, while their text shows
    // hertz. The expected values therefore go through the same mapping: the row for 880 Hz expects
    // the value r880 and the text "880Hz".
    double const r880 = fxtest::remappedHz(880), r5000 = fxtest::remappedHz(5000);
    return {
        {Unit::Delay, "Delay",
         {wet(), dry(),
          {"Sync", "", U8, 0, 1, 0, 0, "None"},
          {"Mode", "", U8, 0, 2, 0, 0, "Mono"},
          {"Delay (L)", "", F32, 0, 3000, 0, 1000, "1s"},
          {"Delay (R)", "", F32, 0, 3000, 0, 1000, "1s"},
          {"Beat (L)", "", U8, 0, 45, 0, 11, "1/16"},
          {"Beat (R)", "", U8, 0, 45, 0, 11, "1/16"},
          {"Feedback", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Spread", "", F32, -1, 1, 0, 0, "0%"},
          {"Split", "", U8, 0, 1, 0, 0, "false"},
          {"Low cut", "Low frequency cut", I32, 20, 20000, 20000, 20, "20Hz"},
          {"High cut", "High frequency cut", I32, 20, 20000, 20000, 20000, "20kHz"}}},
        {Unit::Distortion, "Distortion",
         {wet(), dry(), {"Threshold", "", F32, 0, 1, 1, 0.5, "-6 dB"}, {"Feedback", "", F32, 0, 1, 1, 0, "0%"}}},
        {Unit::Bitcrusher, "Bitcrusher",
         {wet(), dry(0), {"Bits", "", I32, 1, 32, 1, 16, "16"}, {"Rate", "", F32, 0, 1, 1, 0.5, "50%"}}},
        {Unit::Equalizer, "Equalizer",
         {wet(), dry(0),
          {"Low gain", "", F32, 0, 3, 1, 1, "0 dB"},
          {"Low cut", "Low frequency cutoff", I32, 20, 20000, 20000, r880, "880Hz"},
          {"Mid gain", "", F32, 0, 3, 1, 1, "0 dB"},
          {"High cut", "High frequency cutoff", I32, 20, 20000, 20000, r5000, "5kHz"},
          {"High gain", "", F32, 0, 3, 1, 1, "0 dB"}}},
        {Unit::Compressor, "Compressor",
         {wet(), dry(),
          {"Threshold", "", F32, 0, 1, 1, 1, "0 dB"},
          {"Slope", "", F32, 0, 1, 1, 1, "100%"},
          {"Attack", "", F32, 0, 500, 0, 0.1, "0ms"},
          {"Release", "", F32, 0, 500, 0, 300, "300ms"},
          {"Window", "Window size", F32, 0, 500, 0, 1, "1ms"},
          {"Gain", "Output gain", F32, 0, 3, 1, 1, "0 dB"}}},
        {Unit::Saturation, "Saturation",
         {wet(), dry(), {"Threshold", "", F32, 0, 1, 1, 0.5, "50%"}, {"Gain", "", F32, 0, 3, 1, 1, "0 dB"}}},
        {Unit::SoftSaturation, "SoftSaturation", {wet(), dry(), {"Drive", "", F32, 0, 1, 1, 1, "100%"}}},
        {Unit::Gloubi, "Gloubi", {wet(), dry(0), {"Gain", "", F32, 0, 3, 1, 1, "0 dB"}}},
        {Unit::AlienWah, "AlienWah",
         {wet(), dry(),
          {"Phase", "", F32, 0, 1, 0, 0, "0%"},
          {"Delay", "", F32, 0, 50, 5, 5, "5ms"},
          {"Feedback", "", I32, 0, 100, 50, 50, "50%"},
          {"Rate", "", F32, 0, 5, 5, 0.5, "0.5Hz"}}},
        {Unit::AutoPan, "AutoPan",
         {wet(), dry(), {"Rate", "", F32, 0, 500, 500, 4, "4Hz"}, {"Width", "", F32, 0, 1, 1, 1, "100%"}}},
        {Unit::Tremolo, "Tremolo",
         {wet(), dry(), {"Rate", "", F32, 0, 500, 500, 0.5, "0.5Hz"}, {"Depth", "", F32, 0, 1, 1, 0.5, "-6 dB"}}},
        {Unit::Chorus, "Chorus",
         {wet(), dry(),
          {"Rate", "", F32, 0.1, 10, 0.1, 0.1, "0.1Hz"},
          {"Width", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Delay", "", F32, 0, 1, 1, 0.1, "10%"}}},
        {Unit::Flanger, "Flanger",
         {wet(), dry(),
          {"Rate", "", F32, 0.1, 10, 0.1, 0.1, "0.1Hz"},
          {"Feedback", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Width", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Delay", "", F32, 0, 1, 1, 0.1, "10%"}}},
        {Unit::Phaser, "Phaser",
         {wet(), dry(),
          {"Rate", "", F32, 0, 500, 500, 0.5, "0.5Hz"},
          {"Spread", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Feedback", "", F32, 0, 1, 1, 0.5, "50%"}}},
        {Unit::Reverb, "Reverb",
         {wet(), dry(),
          {"Width", "Stereo width of reflections", F32, -1, 1, 0, 1, "100%"},
          {"Damp", "Dampening", F32, 0, 1, 1, 0.5, "50%"},
          {"Roomsize", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Predelay", "", F32, 0, 500, 0, 0, "0ms"},
          {"Low cut", "Low frequency cutoff", I32, 20, 20000, 20000, 20, "20Hz"},
          {"High cut", "High frequency cutoff", I32, 20, 20000, 20000, 20000, "20kHz"}}},
        {Unit::Reverb2, "Reverb2",
         {wet(), dry(),
          {"Width", "Stereo width of reflections", F32, -1, 1, 0, 1, "100%"},
          {"Damp", "Dampening", F32, 0, 1, 1, 0.5, "50%"},
          {"Roomsize", "Reverb room size", F32, 0, 1, 1, 0.5, "50%"},
          {"Predelay", "Pre delay", F32, 0, 500, 0, 0, "0ms"},
          {"Low cut", "Low frequency cut", I32, 20, 20000, 20000, 20, "20Hz"},
          {"High cut", "High frequency cut", I32, 20, 20000, 20000, 20000, "20kHz"}}},
        {Unit::Bassline, "FilterT",
         {wet(), dry(0),
          {"Cutoff", "Cutoff Frequency", I32, 20, 20000, 20000, 20000, "20kHz"},
          {"Resonance", "Resonance", F32, 0, 1, 0, 0, "0%"}}},
        {Unit::Biquad, "FilterT",
         {wet(), dry(0),
          {"Type", "Filter type", U8, 0, 8, 0, 0, "Off"},
          {"Cutoff", "Cutoff Frequency", I32, 20, 20000, 20000, 20000, "20kHz"},
          {"Resonance", "Resonance", F32, 0, 1, 0, 0, "0%"},
          {"Drive", "", F32, -1, 1, 0, 0, "0%"},
          {"Slope", "Filter slope", U8, 0, 2, 0, 0, "24dB"}}},
        {Unit::SVF, "FilterT",
         {wet(), dry(0),
          {"Type", "Filter type", U8, 0, 9, 0, 0, "Off"},
          {"Cutoff", "Cutoff Frequency", I32, 20, 20000, 20000, 20000, "20kHz"},
          {"Resonance", "Resonance", F32, 0, 1, 0, 0, "0%"},
          {"Drive", "", F32, -1, 1, 0, 0, "0%"},
          {"Slope", "Filter slope", U8, 0, 2, 0, 1, "12dB"}}},
        {Unit::Shine, "Shine", {wet(), dry(), {"Level", "", F32, -6, 6, 0, 0, "0"}}},
        {Unit::StereoEnhancer, "StereoEnhancer",
         {wet(), dry(), {"Width", "", F32, 0, 2, 0, 0, "0%"}, {"Delay", "", F32, 0, 1, 1, 1, "100%"}}},
        {Unit::Reverb3, "Reverb3",
         {wet(), dry(),
          {"Size", "Room size", F32, 0, 1, 1, 1, "100%"},
          {"Pre delay", "Pre delay", F32, 0, 500, 0, 0, "0ms"},
          {"Decay", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Density", "", F32, 0, 1, 1, 0.5, "50%"},
          {"Damping", "", F32, 0, 1, 1, 0, "0%"},
          {"Low cut", "Low Cut", I32, 20, 20000, 20000, 20, "20Hz"},
          {"Bandwidth", "", F32, 0, 1, 1, 1, "100%"},
          {"Early mix", "Early Mix", F32, 0, 1, 1, 0.75, "75%"}}},
    };
}

// Widens whichever alternative is held to double, so one Row layout serves the integer and the
// float parameters.
double number(ValueVariant const& v) { return ZEZuvu::detail::from_variant<double>(v); }

// Prints through the parameter's own print(), so the unit and the rounding in the result are the
// ones the parameter chooses.
std::string text(VParam const& p) {
    std::ostringstream s;
    p.print(s);
    return s.str();
}

TEST(UnitParams, EachTypeListsItsParametersInOrder) {
    // Catches an effect type that was added without an entry in the table.
    EXPECT_EQ(cases().size(), std::size_t(Unit::TypeCount));
    for (auto const& c : cases()) {
        SCOPED_TRACE(c.unitName);
        auto unit = Unit::create(c.type);
        EXPECT_EQ(unit->type(), c.type);
        EXPECT_EQ(unit->name(), c.unitName);
        // Must stop the test on a mismatch, because the loop below uses the row index to fetch
        // parameters.
        ASSERT_EQ(unit->size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            Row const& r = c.rows[i];
            // Names the row in failure messages; without it, a failing number in this loop could
            // belong to any parameter of the unit.
            SCOPED_TRACE(r.name);
            VParam const& p = unit->param(i);
            EXPECT_EQ(p.name(), r.name);
            EXPECT_EQ(unit->tooltip(i), r.tooltip);
            // Checked apart from the numbers, because number() hides the type: a std::uint8_t 0
            // and a float 0 would compare equal below.
            EXPECT_EQ(p.value().index(), std::size_t(r.alt));
            auto info = p.info();
            // Compared as floats because a float parameter cannot hold a double such as 0.1
            // exactly. Both sides are rounded to float first, so the attack's 0.1 matches.
            EXPECT_FLOAT_EQ(number(info.min), r.min);
            EXPECT_FLOAT_EQ(number(info.max), r.max);
            EXPECT_FLOAT_EQ(number(p.default_value()), r.def);
            EXPECT_FLOAT_EQ(number(p.value()), r.initial);
            EXPECT_EQ(text(p), r.text);
        }
    }
}

TEST(UnitParams, NormalizedValuesFollowTheirKinds) {
    auto bits = Unit::create(Unit::Bitcrusher);
    VParam& b = bits->param("Bits");
    // Bits run from 1 to 32, so the declared default of 1 sits at 0. The held 16 sits at (16 - 1)
    // / 31.
    EXPECT_DOUBLE_EQ(b.normalized_default(), 0.0);
    EXPECT_DOUBLE_EQ(b.normalized(), 15.0 / 31);
    b.normalized(0.5);
    EXPECT_EQ(std::get<std::int32_t>(b.value()), 16); // trunc(0.5 * 31) + 1

    auto eq = Unit::create(Unit::Equalizer);
    VParam& cut = eq->param("Low cut");
    // Frequencies follow a cube, which gives the low end more of the range: 0.5 cubed is 0.125,
    // and 0.125 x 19980 + 20 is 2517.5, cut to 2517 Hz. The text rounds this to three digits.
    cut.normalized(0.5);
    EXPECT_EQ(text(cut), "2.52kHz");
    EXPECT_EQ(std::get<std::int32_t>(eq->stored(3)), 2517); // 20 + trunc(0.125 * 19980)
    // Reading back gives about 0.49997 rather than 0.5, because the stored frequency lost its
    // fraction. The expected value is worked out from the whole 2517 Hz: 2517 - 20 = 2497.
    EXPECT_NEAR(cut.normalized(), std::cbrt(2497.0 / 19980), 1e-12);
    EXPECT_DOUBLE_EQ(cut.normalized_default(), 1.0);
    // The gain runs from 0 to 3, so its default of 1 lies a third of the way up.
    EXPECT_NEAR(eq->param("Low gain").normalized_default(), 1.0 / 3, 1e-7);

    auto delay = Unit::create(Unit::Delay);
    VParam& beat = delay->param("Beat (L)");
    // The beats are indexes from 0 to 45. The top of the normalized range must land on the last
    // one, 45, and index 0 stands for no beat, shown as "--".
    beat.normalized(1.0);
    EXPECT_EQ(text(beat), "16/1.");
    beat.value(ValueVariant(std::uint8_t(0)));
    EXPECT_EQ(text(beat), "--");
    // One past the last index. It is refused with an exception, not clamped to 45.
    EXPECT_THROW(beat.value(ValueVariant(std::uint8_t(46))), std::out_of_range);
    VParam& mode = delay->param("Mode");
    mode.normalized(0.99);
    EXPECT_EQ(text(mode), "Stereo");
    // The modes are 0 to 2, so 3 is the first value out of range. It is passed as an int although
    // the parameter holds a std::uint8_t, so the range check has to cover other integer
    // alternatives too.
    EXPECT_THROW(mode.value(ValueVariant(3)), std::out_of_range);
    VParam& split = delay->param("Split");
    // A switch does not round at the middle: 0.1 already turns it on.
    split.normalized(0.1);
    EXPECT_EQ(text(split), "true");
    VParam& spread = delay->param("Spread");
    // Spread runs from -1 to 1, so its 0 lies at (0 + 1) / 2.
    EXPECT_DOUBLE_EQ(spread.normalized(), 0.5);
}

TEST(UnitParams, TextsReadBackIntoValues) {
    auto delay = Unit::create(Unit::Delay);
    struct Case {
        const char* name;
        const char* input;
        const char* shown;
    };
    // Inputs carry a space before the unit and the printed texts do not. Numbers outside the range
    // are clamped when read as text: "9 s" is 9000 ms and stops at 3000, shown as "3s", and "-150
    // %" stops at -1, shown as "-100%".
    const Case table[] = {
        {"Delay (L)", "250 ms", "250ms"}, {"Delay (L)", "2 s", "2s"},     {"Delay (L)", "9 s", "3s"},
        {"Mode", "PingPong", "PingPong"}, {"Beat (R)", "1/8T", "1/8T"},  {"High cut", "2.5 kHz", "2.5kHz"},
        {"Feedback", "25 %", "25%"},       {"Split", "true", "true"},     {"Spread", "-150 %", "-100%"},
    };
    for (Case const& c : table) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        // All rows write to the same unit, so "Delay (L)" is overwritten by each of its three rows
        // in turn.
        delay->param(c.name).read(in);
        EXPECT_EQ(text(delay->param(c.name)), c.shown);
    }
    // Text is clamped only when it can be understood. An unknown choice name or an unknown unit
    // throws, even when a valid number comes before it as in "3 parsecs".
    std::istringstream bad("Sideways");
    EXPECT_THROW(delay->param("Mode").read(bad), std::invalid_argument);
    std::istringstream unit("3 parsecs");
    EXPECT_THROW(delay->param("Delay (L)").read(unit), std::invalid_argument);
}

// Not-a-number compares false with everything, so a test like v < min || v > max does not catch
// it. The three gains each take a different way in: a direct value, a normalized value and text.
// Each must still hold its initial 1 afterwards.
TEST(UnitParams, NotANumberNeverReachesASetting) {
    auto eq = Unit::create(Unit::Equalizer);
    eq->param("Low gain").value(ValueVariant(std::nanf("")));
    eq->param("Mid gain").normalized(std::nan(""));
    std::istringstream in("nan");
    eq->param("High gain").read(in);
    for (const char* name : {"Low gain", "Mid gain", "High gain"})
        EXPECT_EQ(std::get<float>(eq->param(name).value()), 1.0f) << name;
}

} // namespace unit_params_test
