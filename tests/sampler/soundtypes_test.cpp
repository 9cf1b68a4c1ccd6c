// The model's small value types: names and parses of the enumerations and
// modulation sources, qualities with their older names, automation numbers
// and the signed text forms of transpositions.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/ustring.h"
#include "sampler/model.h"

namespace {

TEST(ModulationSource, EveryValueHasItsDisplayNameAndReadsBack) {
    struct Case {
        int value;
        const char* name;
    };
    // The samples sit at the edges of the numbered blocks: external controllers fill 21 to 36,
    // MIDI controllers 37 to 164 and parameters 165 to 292. An entry added or lost in the middle
    // shifts the later numbers and fails here.
    const Case cases[] = {{0, "--"},           {1, "AEG"},          {8, "SEQ3"},
                          {10, "Key/R"},       {14, "Vel/P"},       {16, "Mod Wheel"},
                          {19, "Random"},      {20, "BPM/R"},       {21, "Ext Ctrl 1"},
                          {36, "Ext Ctrl 16"}, {37, "Bank Select"}, {44, "Main volume"},
                          {69, "Bank Select LSB"}, {71, "Breath control LSB"}, {75, "Data entry LSB"},
                          {101, "Damper pedal on/off (sustain)"}, {121, "Continuous controller 32"},
                          {136, "Non-registered Parameter LSB"}, {164, "poly mode on"},
                          {165, "Param 00"},   {170, "Param 05"},   {264, "Param 99"},
                          {265, "Param 100"},  {292, "Param 127"}};
    for (const Case& c : cases) {
        EXPECT_EQ(QX::Modulation::source_name(QX::Modulation::Source(c.value)), c.name) << c.value;
        EXPECT_EQ(int(QX::Modulation::parse_source(c.name)), c.value) << c.name;
    }
    // The last parameter is 165 + 127 = 292, so with zero included there are 293 sources.
    EXPECT_EQ(QX::Modulation::source_table().values.size(), 293u);
    // Both spellings of each source must lead back to the same number. This also shows that no two
    // sources share a display name, since the parse could return only one of them.
    for (int v = 0; v < QX::Modulation::SourceCount; ++v) {
        const auto s = QX::Modulation::Source(v);
        EXPECT_EQ(QX::Modulation::parse_source(QX::Modulation::xml_name(s)), s) << v;
        EXPECT_EQ(QX::Modulation::parse_source(std::string(QX::Modulation::source_name(s))), s) << v;
    }
}

TEST(ModulationSource, DocumentNamesUseControllerNumbers) {
    using QX::Modulation::Source;
    struct Case {
        int value;
        const char* xml;
    };
    // Documents number the controllers instead of naming them: controller n is source 37 + n, so
    // 37 is written as 0 and 164 as 127. Sources such as "Mod Wheel" keep one name in both forms.
    for (const Case c : {Case{21, "External Controller 1"}, Case{36, "External Controller 16"},
                         Case{37, "Midi CC 0"}, Case{164, "Midi CC 127"}, Case{165, "Param 00"},
                         Case{16, "Mod Wheel"}}) {
        std::ostringstream out;
        out << QX::Modulation::SourceXmlName{Source(c.value)};
        EXPECT_EQ(out.str(), c.xml);
    }
    // Number 7 gives 37 + 7 = 44, which the display calls "Main volume". The parse also takes
    // display names, so "Ext Ctrl 3" gives 20 + 3 = 23.
    EXPECT_EQ(int(QX::Modulation::parse_source("Midi CC 7")), 44);
    EXPECT_EQ(int(QX::Modulation::parse_source("Ext Ctrl 3")), 23);
}

TEST(ModulationSource, TextsOutsideTheListAreRefused) {
    // Without a range check many of these would land on a neighbouring block: controller 200 would
    // be 37 + 200 = 237, which is "Param 72", controller -1 would be 36, "Ext Ctrl 16", and
    // external controller 17 would be 37, "Bank Select". Controller 256 would turn into 0 if cut
    // to a byte. The others check case, a missing number, trailing text and empty input.
    for (const char* text : {"mod wheel", "Midi CC 200", "Midi CC 256", "Midi CC -1", "Midi CC ", "Midi CC 7x",
                             "External Controller 0", "External Controller 17", "Param 128", ""}) {
        EXPECT_THROW(QX::Modulation::parse_source(text), std::invalid_argument) << text;
    }
    // The loop above already requires this text to throw; here only the message matters, which has
    // to tell the user the allowed range.
    try {
        QX::Modulation::parse_source("Midi CC 200");
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("0..127"), std::string::npos) << e.what();
    }
    // 293 is the first number past the list and 292 the last valid one.
    EXPECT_THROW(QX::Modulation::checked_source(293), std::out_of_range);
    EXPECT_EQ(QX::Modulation::checked_source(292), QX::Modulation::param(127));
}

TEST(Quality, ReadsItsNamesAndTheOlderInterpolationNames) {
    struct Case {
        const char* text;
        QX::Quality quality;
    };
    // Older names map onto current qualities, so "Sinc32" and "Higher" read as the same value.
    // Names are case-sensitive, as the refusal of "sinc32" below shows.
    for (const Case c : {Case{"Default", QX::Quality::Default}, Case{"Higher", QX::Quality::Higher},
                         Case{"Offline 2", QX::Quality::Offline2}, Case{"Linear", QX::Quality::Draft},
                         Case{"Hermite", QX::Quality::Normal}, Case{"Sinc16", QX::Quality::High},
                         Case{"Sinc32", QX::Quality::Higher}, Case{"Sinc64", QX::Quality::Offline1},
                         Case{"Sinc128", QX::Quality::Offline2}}) {
        EXPECT_EQ(QX::parse_quality(c.text), c.quality) << c.text;
    }
    EXPECT_THROW(QX::parse_quality("sinc32"), std::invalid_argument);
    EXPECT_EQ(ZEZuvu::enum_name(QX::quality_table(), 5), "Offline 1");
}

TEST(EnumTables, NamesOfTheModelsEnumerations) {
    struct Case {
        const ZEZuvu::EnumTable& table;
        std::vector<std::string_view> names;
    };
    const Case cases[] = {
        {QX::sync_table(), {"None", "Key", "Group", "Voice"}},
        {QX::glide_mode_table(), {"Held", "All"}},
        {QX::vel_mode_table(), {"Vel only", "Vel + Aft", "All Pressure"}},
        {QX::prog_change_mode_table(), {"Performance", "Program", "Off"}},
        {QX::rr_source_table(), {"Default", "Group", "Program", "MIDI"}},
        {QX::Mapping::mode_table(), {"--", "RAM", "DFD", "Slice"}},
        {QX::GroupParams::play_mode_table(), {"Normal", "Toggle", "Oneshot", "Release"}},
        {QX::GroupParams::poly_mode_table(), {"Poly", "Mono", "Legato"}},
        {QX::GroupParams::note_prio_table(), {"Last", "Lowest", "Highest"}},
        {QX::GroupParams::transposer_table(), {"Resample", "Pitchshift", "Timestretch", "Timeshift"}},
    };
    for (const Case& c : cases) {
        // The sizes must agree before the loop indexes both lists, hence an assertion that ends
        // the test. It also catches an entry added to a table but not to this list.
        ASSERT_EQ(c.table.names.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(c.table.names[i], c.names[i]);
            // Names and values run in parallel: the name at index i must parse to the value at
            // index i.
            EXPECT_EQ(ZEZuvu::parse_enum(std::string(c.names[i]), c.table), c.table.values[i]);
        }
    }
    // "Legato/P" is not in the table of modes, yet the parse accepts it and splits it into the
    // mode Legato and choke group 1. A plain mode name leaves the choke group at 0.
    const auto old = QX::GroupParams::parse_poly_mode("Legato/P");
    EXPECT_EQ(old.mode, QX::GroupParams::PolyMode::Legato);
    EXPECT_EQ(old.chokeGroup, 1);
    EXPECT_EQ(QX::GroupParams::parse_poly_mode("Mono").chokeGroup, 0);
}

TEST(AutoParam, ReadsNumbersWithOrWithoutTheWordParam) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // 261 is refused rather than cut to a byte, which would make it 5. The valid numbers end at
    // 127.
    for (const Case c : {Case{"5", true, 5}, Case{"Param 5", true, 5}, Case{"Param    5", true, 5},
                         Case{"127", true, 127}, Case{"261", false, 0}, Case{"128", false, 0}, Case{"-1", false, 0},
                         Case{"Param x", false, 0}, Case{"x", false, 0}}) {
        QX::AutoParam p;
        std::istringstream in(c.text);
        in >> p;
        // The check asks for fail and not for good, because reading a number up to the end of the
        // text may set the end-of-file flag on a successful read.
        EXPECT_EQ(!in.fail(), c.ok) << c.text;
        // After a failed read the parameter holds 0, so a caller must look at the stream's state
        // to tell that from a real 0.
        EXPECT_EQ(p.value(), c.ok ? c.value : 0) << c.text;
    }
    // The constructor reports a number out of range by throwing, while the stream operator only
    // sets the fail state.
    EXPECT_THROW(QX::AutoParam(261), std::out_of_range);
    std::ostringstream out;
    out << QX::AutoParam(99);
    EXPECT_EQ(out.str(), "99");
}

TEST(SignedSettings, KeepTheirSignInText) {
    struct Case {
        const char* text;
        int semitones;
    };
    // Out-of-range transpositions are not refused but pulled to the nearest limit: -200 converts
    // successfully and becomes -127, 300 becomes 127. Cents follow the same rule with a limit of
    // 50, so -70 below gives -50.
    for (const Case c : {Case{"-12", -12}, Case{"7", 7}, Case{"-127", -127}, Case{"-200", -127}, Case{"300", 127}}) {
        QX::Semitones s;
        ASSERT_TRUE(KRLib::try_lexical_convert(s, std::string(c.text))) << c.text;
        EXPECT_EQ(int(s.value()), c.semitones) << c.text;
    }
    EXPECT_EQ(KRLib::lexical_cast<std::string>(QX::Semitones(-12)), "-12");
    QX::Cents cents;
    ASSERT_TRUE(KRLib::try_lexical_convert(cents, std::string("-70")));
    EXPECT_EQ(int(cents.value()), -50);
}

} // namespace
