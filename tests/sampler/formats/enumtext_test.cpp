// Enumeration names as documents store them: every table in order, the
// older names and short forms the readers take, and their errors.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "plugin/dsp/arpeggiator.h"
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/lfo.h"
#include "plugin/dsp/stepsequencer.h"
#include "plugin/dsp/svf.h"
#include "sampler/formats/enumtext.h"
#include "sampler/group.h"
#include "sampler/mapping.h"

using namespace QX;

namespace {

// Goes through the table's own values in their order, so comparing the result with a list checks
// names, order and count at once.
std::vector<std::string> namesOf(const ZEZuvu::EnumTable& t) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < t.values.size(); ++i) names.push_back(text_enum(t, t.values[i]));
    return names;
}

using Names = std::vector<std::string>;

} // namespace

TEST(EnumText, TablesNameEveryValueInOrderAndReadBack) {
    struct Case {
        const char* what;
        const ZEZuvu::EnumTable& table;
        Names names;
    };
    // The expected names are in table order, so a value added to or moved within one of these
    // tables has to be changed here too. Similar tables do not share an order: the biquad poles
    // run from 24dB down to 6dB, the svf slopes from 6dB up to 24dB.
    const Case cases[] = {
        {"mapping mode", Mapping::mode_table(), {"--", "RAM", "DFD", "Slice"}},
        {"loop mode", loop_mode_table(), {"None", "Forward", "Backward", "Bidirectional", "Slice", "PinnedSlice"}},
        {"quality", quality_table(), {"Default", "Draft", "Normal", "High", "Higher", "Offline 1", "Offline 2"}},
        {"glide mode", glide_mode_table(), {"Held", "All"}},
        {"velocity mode", vel_mode_table(), {"Vel only", "Vel + Aft", "All Pressure"}},
        {"sync", sync_table(), {"None", "Key", "Group", "Voice"}},
        {"round robin", rr_source_table(), {"Default", "Group", "Program", "MIDI"}},
        {"program change", prog_change_mode_table(), {"Performance", "Program", "Off"}},
        {"play mode", GroupParams::play_mode_table(), {"Normal", "Toggle", "Oneshot", "Release"}},
        {"note priority", GroupParams::note_prio_table(), {"Last", "Lowest", "Highest"}},
        {"poly mode", GroupParams::poly_mode_table(), {"Poly", "Mono", "Legato"}},
        {"transposer", GroupParams::transposer_table(), {"Resample", "Pitchshift", "Timestretch", "Timeshift"}},
        {"lfo type", ZEZuvu::Modulation::LFO::type_table(), {"Sinus", "Triangle", "Sawtooth", "Square", "Exponent"}},
        {"lfo mode", ZEZuvu::Modulation::LFO::mode_table(), {"Normal", "Tempo"}},
        {"sequencer sync", ZEZuvu::Modulation::Seq::sync_mode_table(), {"Cycle", "Step"}},
        {"step interpolation", ZEZuvu::Modulation::Seq::interpolation_table(), {"Stepped", "Smooth"}},
        {"curve shape",
         ZEZuvu::tables::curve_shape(),
         {"Linear", "Exponential 1", "Exponential 2", "Exponential 3", "Logarithmic 1", "Logarithmic 2",
          "Logarithmic 3", "Inverse", "Inverse Exponential 1", "Inverse Exponential 2", "Inverse Exponential 3",
          "Inverse Logarithmic 1", "Inverse Logarithmic 2", "Inverse Logarithmic 3", "User"}},
        {"biquad type",
         ZEZuvu::Filters::Biquad::type_table(),
         {"Off", "LowPass", "HighPass", "BandPass", "Notch", "LowShelf", "HighShelf", "Peak", "AllPass"}},
        {"biquad poles", ZEZuvu::Filters::Biquad::poles_table(), {"24dB", "12dB", "6dB"}},
        {"svf type",
         ZEZuvu::Filters::SvfLTP::type_table(),
         {"Off", "LowPass", "HighPass", "BandPass", "AllPass", "Notch", "Peak", "Bell", "LoShelf", "HiShelf"}},
        {"svf slope", ZEZuvu::Filters::SvfLTP::slope_table(), {"6dB", "12dB", "24dB"}},
        {"arpeggiator", ZEZuvu::FX::Arpeggiator::mode_table(), {"Up", "Down", "UpDown", "UpDown2", "Random", "Poly"}},
        {"midi channel",
         ZEZuvu::tables::midi_channel(),
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "Omni"}},
        {"key scale",
         ZEZuvu::tables::keyscale(),
         {"Inv * 4", "Inv * 2", "Inv", "Inv 1/2", "Inv 1/4", "Fixed", "1/4", "1/2", "Normal", "* 2", "* 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(namesOf(c.table), c.names);
        // Reading is compared with the stored value and not with the position, because the two
        // differ in some tables.
        for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(read_enum(c.table, c.names[i]), c.table.values[i]);
    }
    // The key scale shows such a difference: "* 2" stands at position 9 and has the value 200,
    // "Normal" at position 8 has 100.
    EXPECT_EQ(read_enum(ZEZuvu::tables::keyscale(), "* 2"), 200);
    EXPECT_EQ(text_enum(ZEZuvu::tables::keyscale(), 100), "Normal");
}

TEST(EnumText, GeneralRuleIsExactAndTakesNoNumbers) {
    // Each text misses "Forward" by one thing: its case, a space before, a space behind, the
    // number in place of the name, or nothing at all.
    const char* texts[] = {"forward", " Forward", "Forward ", "1", ""};
    for (const char* t : texts) {
        try {
            read_enum(loop_mode_table(), t);
            ADD_FAILURE() << t;
        } catch (const std::invalid_argument& e) {
            // The message repeats the input unchanged, spaces included. For the empty text it ends
            // right after the colon and its space.
            EXPECT_EQ(std::string(e.what()), std::string("Could not match input: ") + t);
        }
    }
    EXPECT_EQ(read_enum(loop_mode_table(), "Forward"), 1);
    // The table has six loop modes and 6 is none of their values. Writing an unknown value throws
    // out_of_range, while reading an unknown name throws invalid_argument.
    EXPECT_THROW(text_enum(loop_mode_table(), 6), std::out_of_range);
}

TEST(EnumText, OwnReadersTakeOlderNamesAndShortForms) {
    // Older names map onto today's levels, so "Sinc64" reads as Offline1, whose current name is
    // "Offline 1". The current names are still taken by the same reader.
    EXPECT_EQ(read_quality("Sinc64"), Quality::Offline1);
    EXPECT_EQ(read_quality("Linear"), Quality::Draft);
    EXPECT_EQ(read_quality("Sinc128"), Quality::Offline2);
    EXPECT_EQ(read_quality("Higher"), Quality::Higher);
    EXPECT_EQ(read_rr_source("P"), RRSource::Program);
    EXPECT_EQ(read_rr_source("-"), RRSource::Default);
    EXPECT_EQ(read_rr_source("MIDI"), RRSource::MIDI);
    // Case does not matter here, and the state's number is taken as well as its name. Writing has
    // one form, "by-solo".
    EXPECT_EQ(read_muted("BY-SOLO"), Soloable::Muted::BySolo);
    EXPECT_EQ(read_muted("2"), Soloable::Muted::BySolo);
    EXPECT_EQ(read_muted("True"), Soloable::Muted::True);
    EXPECT_EQ(text_muted(Soloable::Muted::BySolo), "by-solo");
    // A controller is read from its number or its name. The name has to match in case, as the
    // failure list below shows with "main volume".
    EXPECT_EQ(read_ctrl("7"), 7);
    EXPECT_EQ(read_ctrl("Main volume"), 7);
    // The short forms "Exp2" and "Log1" stand beside the table's long names such as "User".
    EXPECT_EQ(read_curve_shape("Exp2"), ZEZuvu::Modulation::Curve::Exponential2);
    EXPECT_EQ(read_curve_shape("Log1"), ZEZuvu::Modulation::Curve::Logarithmic1);
    EXPECT_EQ(read_curve_shape("User"), ZEZuvu::Modulation::Curve::User);

    struct Failure {
        const char* what;
        std::function<void()> read;
        const char* message;
    };
    // The message depends on the reader. Quality, round robin and muted give back the bare text,
    // the controller puts its own words in front, and curve shape and beat use the wording of the
    // general rule.
    const Failure failures[] = {
        {"quality", [] { read_quality("Best"); }, "Best"},
        {"round robin", [] { read_rr_source("X"); }, "X"},
        {"muted", [] { read_muted("yes"); }, "yes"},
        {"controller name", [] { read_ctrl("main volume"); }, "Invalid MIDI control: main volume"},
        {"controller empty", [] { read_ctrl(""); }, "Invalid MIDI control: "},
        {"curve shape", [] { read_curve_shape("Exp4"); }, "Could not match input: Exp4"},
        {"beat", [] { read_beat("1/5"); }, "Could not match input: 1/5"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        try {
            f.read();
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            // The whole message is compared, not a part of it. An exception of another type is not
            // caught here and fails the test.
            EXPECT_EQ(std::string(e.what()), f.message);
        }
    }
    // "128" is a proper number but lies past the last MIDI controller, 127. That is a range error,
    // so it stands apart from the list of invalid arguments.
    EXPECT_THROW(read_ctrl("128"), std::out_of_range);
}

TEST(EnumText, ModulationSourcesByTheirDocumentNames) {
    using Modulation::Source;
    struct Case {
        int value;
        const char* written;
    };
    // The values form runs with fixed offsets. External Controller n is 20 + n, so 16 gives 36.
    // Midi CC n is 37 + n, so 127 gives 164. Param n is 165 + n, so 35 gives 200. Param numbers
    // have at least two digits, from "00" up to "127". The cases sit at the ends of the runs,
    // where a shifted offset would show.
    const Case cases[] = {{0, "--"},          {1, "AEG"},       {12, "Vel"},        {20, "BPM/R"},
                          {21, "External Controller 1"}, {25, "External Controller 5"},
                          {36, "External Controller 16"}, {37, "Midi CC 0"}, {44, "Midi CC 7"},
                          {164, "Midi CC 127"}, {165, "Param 00"}, {174, "Param 09"}, {200, "Param 35"},
                          {292, "Param 127"}};
    for (const Case& c : cases) {
        EXPECT_EQ(text_source(Source(c.value)), c.written);
        EXPECT_EQ(int(read_source(c.written)), c.value) << c.written;
    }
    // These names are read but are not what the writer produces, so they are checked in one
    // direction. Bank Select LSB is MIDI controller 32, and 37 + 32 gives 69.
    EXPECT_EQ(int(read_source("Ext Ctrl 5")), 25);
    EXPECT_EQ(int(read_source("Bank Select LSB")), 69);
    EXPECT_EQ(int(read_source("Registered Parameter LSB")), 138);
    EXPECT_THROW(read_source("Nothing"), std::invalid_argument);
    // A known beginning is not enough: when no number follows it, the text is refused like an
    // unknown name.
    EXPECT_THROW(read_source("Midi CC x"), std::invalid_argument);
}

TEST(EnumText, BeatLengthsDottedStraightAndTriplet) {
    // A dot at the end marks a dotted length, a "T" a triplet, and no mark a straight one. "3/4."
    // shows that the numerator is not limited to powers of two.
    const char* names[] = {"16/1.", "16/1", "16/1T", "3/4.", "1/16", "1/128T"};
    for (const char* n : names) EXPECT_EQ(text_beat(read_beat(n)), n);
    // The result of length() is a place in the list of beat lengths and not a duration: the long
    // "16/1." is 0 and the short "1/128T" is 44.
    EXPECT_EQ(read_beat("16/1.").length(), 0);
    EXPECT_EQ(read_beat("1/128T").length(), 44);
    EXPECT_EQ(text_beat(ZEZuvu::Beat(1, 16, ZEZuvu::BeatTraits::Straight)), "1/16");
}
