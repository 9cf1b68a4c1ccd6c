// Preset files of every kind: what a written table holds, how texts read
// back, and that values round-trip through the ini text.
#include "editor/presets/presetfiles.h"

#include "foundation/ustring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace ZEZuvu;
using KRLib::IniFile;

namespace {

// Checks the preset readers and writers on text held in memory. assign works both ways, by its
// first argument: an IniFile there is filled from a value, a value there is filled from an
// IniFile. parse and textOf turn text into an IniFile and back, and roundTrip chains them, so a
// value has to survive its written form. Other tests feed hand-written text to the readers and
// check defaults, limits and the exceptions thrown.
IniFile parse(std::string const& text) {
    std::istringstream in(text);
    return IniFile(in);
}

std::string textOf(IniFile const& ini) {
    std::ostringstream out;
    ini.write(out);
    return out.str();
}

// Writes a value, reads the text back into a fresh value.
template <class T>
T roundTrip(T const& value) {
    IniFile ini;
    assign(ini, value);
    IniFile back = parse(textOf(ini));
    // Reading starts from a fresh value, not from the one written, so a setting the writer loses
    // shows up as a difference wherever the test gave it something other than the default.
    T out = fresh_preset_value<T>();
    assign(out, back);
    return out;
}

// An absent key gives a marker text, so it cannot pass for an empty value.
std::string global(IniFile const& ini, IniFile::Key const& key) { return ini.get("Global", key).value_or("<missing>"); }

} // namespace

TEST(PresetTexts, FormsReadAsTheirTablesSay) {
    struct Case {
        std::string text;
        float percent;
    };
    // A bare 50 and a bare 0.5 both read as one half, a blank before the percent sign does no
    // harm, and a comma serves as the decimal point.
    for (Case c : std::vector<Case>{{"50%", 0.5f}, {"50 %", 0.5f}, {"50", 0.5f}, {"0.5", 0.5f}, {"0,25", 0.25f},
                                    {"100%", 1.f}, {"0", 0.f}})
        EXPECT_FLOAT_EQ(preset_text::percent(c.text), c.percent) << c.text;
    EXPECT_THROW(preset_text::percent("half"), KRLib::bad_lexical_cast);
    // Writing rounds to whole percentages: 0.257 is 25.7 percent and becomes 26%, so finer steps
    // are lost in the text.
    EXPECT_EQ(preset_text::percent(0.257f), "26%");

    EXPECT_TRUE(preset_text::flag("1"));
    EXPECT_FALSE(preset_text::flag("false"));
    // Other words are refused rather than read as false, and case counts.
    EXPECT_THROW(preset_text::flag("yes"), KRLib::bad_lexical_cast);
    EXPECT_THROW(preset_text::flag("True"), KRLib::bad_lexical_cast);
    EXPECT_TRUE(preset_text::toggle("1"));
    EXPECT_THROW(preset_text::toggle("2"), KRLib::bad_lexical_cast);
    // The 0x prefix selects base 16. Letters after the digits are dropped, but text that does not
    // start with a number throws.
    EXPECT_EQ(preset_text::integer("0x10"), 16);
    EXPECT_EQ(preset_text::integer("12abc"), 12);
    EXPECT_THROW(preset_text::integer("abc"), KRLib::bad_lexical_cast);
}

TEST(ModulationPresetFile, EntriesRoundTripAndKeysSortAsText) {
    using namespace QX::Modulation;
    ModulationPreset m;
    // Entries 0, 3 and 15 are set and those between left alone, so an entry written under a
    // neighbour's number would be caught.
    m[0].source = Source::LFO1;
    m[0].destination = Dest::Pitch;
    m[0].amount = 12.f;
    m[0].amount_via = -3.f;
    m[0].frozen = true;
    m[3].source = midi_cc(7);
    m[3].via = ext_ctrl(2);
    m[3].destination = Dest::Volume;
    m[3].amount = 0.5f;
    m[15].source = Source::Vel;
    m[15].destination = Dest::Filter1Freq;
    m[15].enabled = false;

    ModulationPreset back = roundTrip(m);
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(back[i].source, m[i].source) << i;
        EXPECT_EQ(back[i].via, m[i].via) << i;
        EXPECT_EQ(back[i].destination, m[i].destination) << i;
        // Amounts pass through decimal text and may come back slightly off; sources, destinations
        // and flags must match exactly.
        EXPECT_NEAR(back[i].amount, m[i].amount, 0.05) << i;
        EXPECT_NEAR(back[i].amount_via, m[i].amount_via, 0.05) << i;
        EXPECT_EQ(back[i].frozen, m[i].frozen) << i;
        EXPECT_EQ(back[i].enabled, m[i].enabled) << i;
    }

    IniFile ini;
    assign(ini, m);
    const std::string text = textOf(ini);
    // The equals sign keeps the search for Dest1 from finding Dest10. Keys sort by character:
    // Dest1 is a prefix of Dest10 and goes first, and Dest10 precedes Dest2 because 1 sorts before
    // 2.
    const auto d0 = text.find("Dest0="), d1 = text.find("Dest1="), d10 = text.find("Dest10="), d2 = text.find("Dest2=");
    EXPECT_LT(d0, d1);
    EXPECT_LT(d1, d10);
    EXPECT_LT(d10, d2);
}

TEST(ModulationPresetFile, MissingKeysGiveEmptyDisabledEntriesAndScaleToReadsFromTheLastPlus) {
    using namespace QX::Modulation;
    ModulationPreset m;
    assign(m, parse("[Global]\n"));
    for (auto const& e : m) {
        EXPECT_EQ(e.source, Source::None);
        EXPECT_EQ(e.destination, Dest::None);
        EXPECT_FALSE(e.enabled);
    }
    ModulationPreset v;
    // What stands before the plus is ignored, so this has to read like the plain 0.25 below. Both
    // texts name the same destination, so that the ScaleTo text is the only difference between
    // them.
    assign(v, parse("[Global]\nDest0=Volume\nScaleTo0=junk+0.25\n"));
    EXPECT_EQ(v[0].destination, Dest::Volume);
    ModulationPreset w;
    assign(w, parse("[Global]\nDest0=Volume\nScaleTo0=0.25\n"));
    EXPECT_FLOAT_EQ(v[0].amount_via, w[0].amount_via);

    ModulationPreset bad;
    // An unknown name and an unreadable flag throw different types, so a caller has to be ready
    // for both.
    EXPECT_THROW(assign(bad, parse("[Global]\nDest2=Nowhere\n")), std::invalid_argument);
    EXPECT_THROW(assign(bad, parse("[Global]\nEnable4=maybe\n")), KRLib::bad_lexical_cast);
}

TEST(AutoMapperPresetFile, TokensFollowTheirCount) {
    using A = QX::AutoMapperOptions::TokenAction;
    struct Case {
        std::string text;
        std::vector<A> actions;
        bool useRoot;
    };
    // Tokens sets the length of actions. With 3, the absent Token1 is filled in as Ignore; with 0
    // or -2, a Token0 that is present is passed over. A number is taken as well as a name, so
    // Token0=5 gives SetLowVel.
    const std::vector<Case> cases{
        {"[Global]\nTokens=3\nToken0=Set root key\nToken2=Set name\n", {A::SetRootKey, A::Ignore, A::SetName}, false},
        {"[Global]\nTokens=0\nToken0=Set root key\n", {}, false},
        {"[Global]\nTokens=-2\nToken0=Set root key\nUseWaveRoot=1\n", {}, true},
        {"[Global]\nTokens=2\nToken0=5\nToken1=Set high key\nUseWaveRoot=true\n", {A::SetLowVel, A::SetHighKey}, true},
        {"[Global]\n", {}, false},
    };
    for (auto const& c : cases) {
        QX::AutoMapperOptions o;
        assign(o, parse(c.text));
        EXPECT_EQ(o.actions, c.actions) << c.text;
        EXPECT_EQ(o.useRoot, c.useRoot) << c.text;
    }
    QX::AutoMapperOptions o;
    // "Set root" is only the start of a known name, and a start is not enough.
    EXPECT_THROW(assign(o, parse("[Global]\nTokens=1\nToken0=Set root\n")), std::invalid_argument);

    QX::AutoMapperOptions full;
    full.actions = {A::SetSingleKey, A::SetLowKey, A::SetHighVel, A::Ignore};
    full.useRoot = true;
    EXPECT_EQ(roundTrip(full), full);
}

TEST(CurvePresetFile, StepsRoundTripSmoothedOrNot) {
    for (bool smooth : {false, true}) {
        // Built as a reader builds it: step points into a new curve, then one rebuild.
        ModCurvePreset c = fresh_preset_value<ModCurvePreset>();
        const std::vector<signed char> steps{-127, -60, -10, 0, 20, 64, 100, 127};
        // Eight steps at a spacing of 32 cover 256 points: step k begins at k * 32, the last one
        // at 224. That is where the Size of 8 below comes from.
        c.table.step = 32;
        for (std::size_t k = 0; k < steps.size(); ++k) c.table.points[k * 32] = steps[k];
        c.table.smooth = smooth;
        c.table.rebuild();
        IniFile ini;
        assign(ini, c);
        EXPECT_EQ(global(ini, "Size"), "8");
        EXPECT_EQ(global(ini, "Steps"), "-127 -60 -10 0 20 64 100 127 ");
        ModCurvePreset back = roundTrip(c);
        EXPECT_TRUE(back == c) << "smooth " << smooth;
    }
    VelCurvePreset v = fresh_preset_value<VelCurvePreset>();
    v.table.step = 32;
    // Four of the eight steps are set, to 0, 40, 80 and 120. 120 still fits a signed char; a
    // fifth, at 160, would not.
    for (std::size_t k = 0; k < 4; ++k) v.table.points[k * 32] = static_cast<signed char>(k * 40);
    v.table.smooth = false;
    v.table.rebuild();
    EXPECT_TRUE(roundTrip(v) == v);
}

TEST(CurvePresetFile, SizesAndStepCountsAreChecked) {
    ModCurvePreset c = fresh_preset_value<ModCurvePreset>();
    // Five steps for a Size of 4: surplus steps are an error, while too few, as further down, are
    // allowed.
    EXPECT_THROW(assign(c, parse("[Global]\nSize=4\nSteps=1 2 3 4 5 \n")), std::out_of_range);
    // A Size of 0, 3 or 300 is refused even with no Steps given, while the 4 and 100 below are
    // taken.
    for (char const* size : {"0", "300", "3"})
        EXPECT_THROW(assign(c, parse(std::string("[Global]\nSize=") + size + "\n")), std::out_of_range) << size;

    ModCurvePreset three = fresh_preset_value<ModCurvePreset>();
    assign(three, parse("[Global]\nSize=4\nSteps=10 20 30\n"));
    // 256 / 4 gives a spacing of 64, so the third step, 30, lands on point 128. The fourth is not
    // in the text, and point 192 stays 0.
    EXPECT_EQ(three.table.step, 64u);
    EXPECT_EQ(three.table.points[128], 30);
    EXPECT_EQ(three.table.points[192], 0);

    ModCurvePreset hundred = fresh_preset_value<ModCurvePreset>();
    assign(hundred, parse("[Global]\nSize=100\nSteps=1 2 300\n"));
    // 256 / 100 is cut down to 2, which puts the third step on point 4.
    EXPECT_EQ(hundred.table.step, 2u);
    EXPECT_EQ(hundred.table.points[4], 44); // 300 keeps its low eight bits
    IniFile again;
    assign(again, hundred);
    // A spacing of 2 makes 128 steps, so a curve read with a Size of 100 is written back with 128.
    EXPECT_EQ(global(again, "Size"), "128");
}

TEST(ArpeggiatorPresetFile, ValuesRoundTripAndReadsAreHeldToTheirRanges) {
    FX::Arpeggiator::Params p;
    p.size = 12;
    p.loop = 3;
    p.rate = Beat(1, 8, BeatTraits::Triplet);
    // 0.25, 0.5 and 0.75 are whole percentages and exact as floats, so rounding in the text cannot
    // upset the comparison with == below.
    p.shuffle = 0.25f;
    p.mode.value(FX::Arpeggiator::UpDown2);
    p.length = 0.5f;
    p.octave = 2;
    p.strum = 0.75f;
    // Steps 0 and 31 are the ends of what the largest size, 32, can reach. They carry limits such
    // as -2, -11, 128 and 0, which must come back unchanged.
    p.steps[0] = {false, -2, 7, 16, 90};
    p.steps[31] = {true, 1, -11, 128, 0};
    EXPECT_TRUE(roundTrip(p) == p);

    struct Case {
        std::string text;
        int size, semi3;
        float shuffle;
    };
    // Size=40 is cut to 32 and Semi3=-20 to -11. The other rows leave both keys out, so their 16
    // and 0 are the defaults.
    for (Case c : std::vector<Case>{{"Size=40\nSemi3=-20\nShuffle=50%\n", 32, -11, 0.5f},
                                    {"Shuffle=50 %\n", 16, 0, 0.5f},
                                    {"Shuffle=50\n", 16, 0, 0.5f},
                                    {"Shuffle=0.5\n", 16, 0, 0.5f}}) {
        FX::Arpeggiator::Params a;
        assign(a, parse("[Global]\n" + c.text));
        EXPECT_EQ(int(a.size), c.size) << c.text;
        EXPECT_EQ(int(a.steps[3].semi), c.semi3) << c.text;
        EXPECT_FLOAT_EQ(float(a.shuffle), c.shuffle) << c.text;
    }

    // The whole number is read, then held to its range: its low bits alone
    // would read 200 as 0 and 257 as 1.
    struct Held {
        std::string text;
        // Picks the one field a row is about. The lambdas capture nothing, so they convert to this
        // plain function pointer.
        int (*read)(FX::Arpeggiator::Params const&);
        int expected;
    } const held[] = {
        {"Velocity3=200", [](auto const& a) { return int(a.steps[3].velocity); }, 127},
        {"Velocity3=-300", [](auto const& a) { return int(a.steps[3].velocity); }, 0},
        {"Size=257", [](auto const& a) { return int(a.size); }, 32},
        {"Size=0", [](auto const& a) { return int(a.size); }, 1},
        {"Loop=1000000", [](auto const& a) { return int(a.loop); }, 32},
        {"Octave0=254", [](auto const& a) { return int(a.steps[0].octave); }, 2},
        {"Octave0=-255", [](auto const& a) { return int(a.steps[0].octave); }, -2},
        {"Semi1=0x100", [](auto const& a) { return int(a.steps[1].semi); }, 11},
        {"Length2=384", [](auto const& a) { return int(a.steps[2].length); }, 128},
        {"Length2=9999999999999", [](auto const& a) { return int(a.steps[2].length); }, 128},
    };
    // Octave0=254 shows why the order matters: its low eight bits, read as signed, are -2, which
    // is in range but wrong, while the whole number is held to 2. Likewise -255 would give 1
    // instead of -2. 9999999999999 does not fit 32 bits and still has to end at the upper limit,
    // 128.
    for (Held const& h : held) {
        FX::Arpeggiator::Params a;
        assign(a, parse("[Global]\n" + h.text + "\n"));
        EXPECT_EQ(h.read(a), h.expected) << h.text;
    }

    FX::Arpeggiator::Params defaults;
    // The blank before the equals sign makes this a different key, so Down is not seen and the
    // mode is the default, Up.
    assign(defaults, parse("[Global]\nMode =Down\n"));
    EXPECT_EQ(defaults.mode.value(), FX::Arpeggiator::Up);
    EXPECT_FLOAT_EQ(float(defaults.strum), 0.f);
    EXPECT_FLOAT_EQ(float(defaults.length), 1.f);
    EXPECT_EQ(defaults.steps[5].velocity, 100);
    // Caught by hand so that the message can be checked: a blank after the value belongs to it,
    // and the message shows the text as read, blank included.
    try {
        assign(defaults, parse("[Global]\nMode=Up \n"));
        FAIL() << "a mode with a trailing blank was taken";
    } catch (std::invalid_argument const& e) {
        EXPECT_EQ(std::string(e.what()), "Could not match input: Up ");
    }
}

TEST(SamplerPresetFile, SettingsRoundTrip) {
    QX::SamplerPreset s;
    s.NumChannels = 1;
    s.mode = QX::SamplerPreset::Mode::Resample;
    // The braces are plain text to the file and come back unexpanded.
    s.NameTemplate = "Take {R}";
    s.sequence.axes[2] = {QX::SamplerPreset::MidiAxis::Type::CC, {11}, 10, 100, 5};
    s.sequence.Hold = 2500.f;
    s.sequence.Latency = 64;
    s.PitchDetect = true;
    EXPECT_EQ(roundTrip(s), s);
    // Thresholds are kept in decibels with two or three digits.
    QX::SamplerPreset quiet;
    quiet.Threshold = 0.5f;
    // 0.5 is about -6.02 dB. Read back from -6.0 it would be 0.5012, hence a tolerance of 0.002
    // and not equality.
    EXPECT_NEAR(float(roundTrip(quiet).Threshold), 0.5f, 0.002f);
    QX::SamplerPreset empty;
    assign(empty, parse("[Global]\n"));
    EXPECT_EQ(empty, QX::SamplerPreset());
}

TEST(SamplerPresetFile, TheChannelIsWrittenAndReadByItsName) {
    struct Case {
        // Channels count from 0 here and from 1 in the file, so index 9 is written as 10.
        ZEZuvu::Midi::Channel channel;
        const char* text;
    } const written[] = {{0, "1"}, {9, "10"}, {15, "16"}, {ZEZuvu::Midi::Omni, "Omni"}};
    for (Case const& c : written) {
        QX::SamplerPreset s;
        s.Channel = c.channel;
        IniFile ini;
        assign(ini, s);
        EXPECT_EQ(global(ini, "Channel"), c.text) << int(c.channel);
        EXPECT_EQ(roundTrip(s).Channel, c.channel) << c.text;
    }
    struct Read {
        const char* text;
        int channel; // -1: the file is refused
    } const read[] = {
        {"1", 0}, {"2", 1}, {"16", 15}, {"Omni", ZEZuvu::Midi::Omni},
        {"0", 0}, // the index of channel 1 that earlier versions wrote
        {"17", -1}, {"omni", -1}, {"-1", -1}, {"", -1}, {"1x", -1},
    };
    for (Read const& r : read) {
        QX::SamplerPreset s;
        // Set beforehand so that a refused file can be seen to leave it alone.
        s.Channel = 7;
        // The row with the empty text gives a Channel key that is present but has no value, which
        // is refused too.
        const IniFile ini = parse(std::string("[Global]\nChannel=") + r.text + "\nNumChannels=1\n");
        // Testing the sign relies on Omni not being negative; otherwise its row would be expected
        // to throw.
        if (r.channel < 0) {
            EXPECT_THROW(assign(s, ini), std::invalid_argument) << r.text;
            EXPECT_EQ(s.Channel, 7) << "a file that does not read changes nothing";
        } else {
            assign(s, ini);
            EXPECT_EQ(int(s.Channel), r.channel) << r.text;
        }
    }
}

TEST(EffectPresetFile, TypeAndParametersAreRead) {
    FX::Unit::Preset p;
    assign(p, parse("[Global]\nType=Delay\n[Parameters]\nWet=0.25\n"));
    EXPECT_EQ(p.type, FX::Unit::Delay);
    EXPECT_FALSE(p.values.empty());
    FX::Unit::Preset none;
    // Parameters without a Type still read: the type falls back to None, whereas the unknown name
    // below throws.
    assign(none, parse("[Parameters]\nWet=1\n"));
    EXPECT_EQ(none.type, FX::Unit::None);
    // The message quotes the text that failed, in the same wording as for the arpeggiator's mode.
    try {
        assign(p, parse("[Global]\nType=Warble\n"));
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_EQ(std::string(e.what()), "Could not match input: Warble");
    }
}
