/*
 * Checks how parameters and enumerated names turn into text and back, mostly through tables of
 * input and expected output. Two helpers carry most of it: `write` streams a parameter out, `read`
 * streams one in, and the round-trip tests chain them. Where a trait also has `fromText`, its
 * result is held against the stream reader's, so the two ways of parsing cannot drift apart.
 * Errors come in two kinds that the tests keep apart: an exception for words that mean nothing,
 * and a mere fail bit for numbers such as "nan". The key-naming settings are static state shared
 * by the tests, so a test that changes them must put them back.
 */
#include "plugin/enumnames.h"
#include "plugin/param.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <sstream>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <type_traits>

using namespace ZEZuvu;

namespace {

// Builds the parameter from `v` first, so a type with bounds clamps the value before it becomes
// text.
template <typename P>
std::string write(typename P::value_type v) {
    std::ostringstream s;
    s << P(v);
    return s.str();
}

// Ignores the stream's state after extraction: if only the fail bit was set, the result is
// whatever the parameter held by default. Exceptions thrown while parsing pass through to the
// caller, which the `EXPECT_THROW` checks rely on.
template <typename P>
typename P::value_type read(std::string const& text) {
    std::istringstream s(text);
    P p;
    s >> p;
    return p.value();
}

using Level = Param<float, level_type>;
using DbGain = Param<float, db_type>;
using Freq = Param<float, freq_type>;
using IntFreq = Param<int, freq_type>;
using Cents = Param<int, pitch_cent_type>;
using Tempo = Param<float, tempo_traits>;
using Ms = Time<_NoBounds<float>>;
using Flag = Param<bool, bool_traits>;
using Vel = Param<std::int8_t, midi_vel_traits>;
using KeyP = Param<std::int8_t, MidiKeyTraits>;
using Root = Param<std::int8_t, RootKeyTraits, _NoBounds<std::int8_t>>;
using Plain = Param<float, plain_type>;

} // namespace

// Pins rounding and the choice of unit. A level of 0.004 is 0.4% and comes out as "0%". A gain of
// 0.001 is 20 log10(0.001) = -60 dB, while 1e-7 would be -140 dB and is written as -90; "-inf" is
// what a gain of exactly 0 gives. Times move from ms to s to m as they grow, so 90000 ms is
// "1.5m".
TEST(ParamText, WritersTable) {
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {write<Level>(0.5f), "50%"},        {write<Level>(0.004f), "0%"},      {write<DbGain>(0), "-inf dB"},
        {write<DbGain>(1), "0 dB"},           {write<DbGain>(0.5f), "-6 dB"},      {write<DbGain>(10), "20 dB"},
        {write<DbGain>(1e-7f), "-90 dB"},     {write<DbGain>(0.001f), "-60 dB"},   {write<Freq>(1500), "1.5kHz"},
        {write<Freq>(440), "440Hz"},        {write<IntFreq>(20000), "20kHz"},  {write<Freq>(999.4f), "999Hz"},
        {write<Cents>(-250), "-250Ct"},     {write<Tempo>(120), "120 BPM"},    {write<Ms>(250), "250ms"},
        {write<Ms>(1500), "1.5s"},          {write<Ms>(90000), "1.5m"},        {write<Ms>(0.4f), "0ms"},
        {write<Flag>(true), "true"},        {write<Vel>(100), "100"},          {write<KeyP>(60), "C4"},
        {write<Root>(-1), ""},              {write<Root>(61), "C#4"},          {write<Plain>(1.23456f), "1.23"},
    };
    for (auto const& c : cases) EXPECT_EQ(c.got, c.want);
}

// Units step by 1024, not 1000: 1536 / 1024 gives "1.5 K", and 1023 still has no unit. A plain
// count keeps the space that would precede a unit, except for 0, which is written alone.
TEST(ParamText, MemoryWriter) {
    struct Case {
        std::uint64_t n;
        const char* want;
    } cases[] = {{0, "0"}, {512, "512 "}, {1536, "1.5 K"}, {3u << 20, "3 M"}, {5ull << 30, "5 G"}, {1023, "1023 "}, {999, "999 "}};
    for (auto const& c : cases) {
        std::ostringstream s;
        mem_traits::write(s, c.n);
        EXPECT_EQ(s.str(), c.want) << c.n;
    }
}

// A comma counts as the decimal point, with or without a percent sign. A bare number may be on
// either scale: "50" and "0,5" both give 0.5.
TEST(ParamText, LevelPercentAttachedOrApartAndDecimalComma) {
    struct Case {
        const char* text;
        float level;
    } cases[] = {{"12.5%", 0.125f}, {"12.5 %", 0.125f}, {"12,5%", 0.125f}, {"12,5 %", 0.125f},
                 {"0,5", 0.5f},     {"0.25", 0.25f},    {"50%", 0.5f},     {"50", 0.5f},
                 {"-12,5%", -0.125f}, {"100%", 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(read<Level>(c.text), c.level) << c.text;
}

TEST(ParamText, ReadersTable) {
    EXPECT_FLOAT_EQ(read<Level>("50"), 0.5f);
    EXPECT_FLOAT_EQ(read<Level>("50%"), 0.5f);
    EXPECT_FLOAT_EQ(read<Level>("50 %"), 0.5f);
    EXPECT_FLOAT_EQ(read<Level>("0.5"), 0.5f);
    EXPECT_FLOAT_EQ(read<Level>("0.5 x"), 0.5f);
    EXPECT_FLOAT_EQ(read<DbGain>("-inf"), 0);
    EXPECT_FLOAT_EQ(read<DbGain>("-inf dB"), 0);
    EXPECT_FLOAT_EQ(read<DbGain>("0 dB"), 1);
    // 20 log10(0.5) is about -6.0206, so this gain reads as one half, within a tolerance for the
    // rounded text.
    EXPECT_NEAR(read<DbGain>("-6.0206"), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(read<Freq>("1.5 kHz"), 1500);
    EXPECT_FLOAT_EQ(read<Freq>("1.5kHz"), 1500);
    EXPECT_FLOAT_EQ(read<Freq>("1.5 Hz"), 1.5f);
    EXPECT_EQ(read<IntFreq>("2 KHZ"), 2000);
    EXPECT_EQ(read<Cents>("12 St"), 1200);
    // Semitones count 100 cents each and a second number is added as cents: 12 * 100 + 50 = 1250.
    EXPECT_EQ(read<Cents>("12 St 50"), 1250);
    EXPECT_EQ(read<Cents>("-250Ct"), -250);
    EXPECT_FLOAT_EQ(read<Tempo>("98.5 BPM"), 98.5f);
    EXPECT_FLOAT_EQ(read<Ms>("2 s"), 2000);
    // A lone "m" means minutes: 1.5 * 60000 ms. The result is in milliseconds, and a number
    // without a unit is taken as milliseconds too.
    EXPECT_FLOAT_EQ(read<Ms>("1.5m"), 90000);
    EXPECT_FLOAT_EQ(read<Ms>("250ms"), 250);
    EXPECT_FLOAT_EQ(read<Ms>("1 H"), 3600000);
    EXPECT_FLOAT_EQ(read<Ms>("40"), 40);
    EXPECT_TRUE(read<Flag>("true"));
    EXPECT_TRUE(read<Flag>("1"));
    EXPECT_FALSE(read<Flag>("0"));
    EXPECT_EQ(read<Vel>(""), 0);
    EXPECT_EQ(read<Vel>("99"), 99);
    // Note letters may be in lower case. C4 is key 60, so one semitone up is 61, and A4 below is
    // 60 + 9.
    EXPECT_EQ(read<KeyP>("c#4"), 61);
    // For a root key, empty text and words that are no note give -1, the value that `write` turns
    // into empty text. A velocity differs: empty text reads as 0.
    EXPECT_EQ(read<Root>(""), -1);
    EXPECT_EQ(read<Root>("no"), -1);
    EXPECT_EQ(read<Root>("A4"), 69);
}

// Gives a float's bit pattern, so that 0 and -0, which compare equal as floats, count as different
// results. Other types come back as they are and are compared by value.
template <class T>
auto bitsOf(T v) {
    if constexpr (std::is_same_v<T, float>) return std::bit_cast<std::uint32_t>(v);
    else return v;
}

// A trait's reader of whole texts takes each of `taken` and reads the very
// value its stream reader reads from it, and takes none of `left`.
template <class Traits, class T>
void expectReadAsTheStreamReads(std::initializer_list<const char*> taken, std::initializer_list<const char*> left) {
    // An ASSERT here leaves this helper only, not the calling test, so the later lists of that
    // test still run.
    for (const char* text : taken) {
        T fast{};
        ASSERT_TRUE(Traits::fromText(text, fast)) << text;
        T slow{};
        std::istringstream in(text);
        // With no base set, integer extraction picks it from the prefix, so "010" is octal 8 and
        // "0x10" is 16. Such texts stand among those `fromText` must leave, since reading them as
        // plain decimals would give another value.
        in.unsetf(std::ios_base::basefield);
        Traits::read(in, slow);
        ASSERT_FALSE(in.fail()) << text;
        EXPECT_EQ(bitsOf(fast), bitsOf(slow)) << text;
    }
    // A text that is left need not be a bad one: "5 s" and "50 %" are fine for the stream reader.
    // Refusing them just means that `fromText` returns false and has not touched its output, which
    // the preset 42 shows.
    for (const char* text : left) {
        T v = T(42);
        EXPECT_FALSE(Traits::fromText(text, v)) << text;
        EXPECT_EQ(v, T(42)) << text;
    }
}

TEST(ParamText, WholeTextsReadAsTheStreamReadsThem) {
    // The lists run along the edges of float: 3.4e38 lies just below the largest float and is
    // taken, while 1e50 is too large and 1e-45 too small for a normal float, so both are left.
    expectReadAsTheStreamReads<time_traits, float>(
        {"8ms", "3.7s", "1.67m", "2h", "12", "0", "-0", "1e3ms", "1.5E3s", "5.s", ".5s", "-.5s", "250MS",
         "0.1234567890123456789s", "1e-30ms", "3.4e38", "7.0000001", "59.99999m"},
        {"", "-", ".", "+5s", " 5s", "5 s", "1 H", "5x", "5sec", "5min", "0x10s", "inf", "-inf", "nan", "1e50",
         "1e-45", "5s ", "5ms5"});
    expectReadAsTheStreamReads<level_type, float>({"100%", "50%", "0%", "-25%", "12.5%", "1e2%", "0.001%"},
                                                  {"", "%", "50", "0.5", "50 %", "12,5%", "+5%", "x%", " 50%"});
    // "300" does not fit into eight bits and is still taken; what is demanded here is that both
    // readers settle on the same value.
    expectReadAsTheStreamReads<midi_vel_traits, std::int8_t>({"0", "99", "127", "-5", "-0", "300", "-128"},
                                                             {"", "-", "010", "0x10", "12abc", " 12", "+4", "99999999999"});
    expectReadAsTheStreamReads<MidiKeyTraits, std::int8_t>({"C3", "c#4", "A-1", "G9", "60", "Db2", "H7"},
                                                           {"", "C 3", " C3"});
    expectReadAsTheStreamReads<RootKeyTraits, std::int8_t>({"", "no", "C3", "A4", "60", "x"}, {" C3", "C 3"});
    expectReadAsTheStreamReads<db_type, float>({"-6 dB", "0 dB", "-inf dB", "-inf", "-90 dB", "6.02dB", "-6.0206", "12 x"},
                                               {"", " -6 dB", "+6 dB", "loud"});
    expectReadAsTheStreamReads<freq_type, double>({"12kHz", "1.5KHZ", "440Hz", "20", "0.5Hz", "19.9kHz"},
                                                  {"", "1.5 kHz", "440 Hz", "440hz", "+440Hz", "inf", "1e400Hz"});
    expectReadAsTheStreamReads<freq_type, int>({"12kHz", "440Hz", "19.99kHz"}, {"2 KHZ"});
    // 4294967295 is the largest 32-bit unsigned value and is taken; one more is left.
    expectReadAsTheStreamReads<plain_type, unsigned>({"0", "7", "4294967295", "123456"},
                                                     {"", "010", "0x10", "-5", "4294967296", "12abc", "+3"});
    expectReadAsTheStreamReads<plain_type, long long>({"-9", "0", "9000000000"}, {"08", "1e3"});
    expectReadAsTheStreamReads<plain_type, std::int8_t>({"300", "-300", "12"}, {"012"});
    expectReadAsTheStreamReads<plain_type, float>({"1.5", "-0.25", "3", "1e-3"}, {"1.5x", "nan", " 1"});
}

TEST(ParamText, BadTextThrows) {
    try {
        // The unit is matched as a whole word, so "min" is not read as "m" with letters to spare,
        // and the message names the offending unit without the number.
        read<Ms>("2 min");
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Bad time unit: min");
    }
    EXPECT_THROW(read<Level>("abc"), std::invalid_argument);
    EXPECT_THROW(read<DbGain>("loud"), std::invalid_argument);
}

// "nan" and "inf" are no levels or gains: read from a state or a host, they
// fail as a number a stream cannot read does, and the value stays as it
// was, never a NaN or an infinite gain.
template <typename P>
void expectNotANumber(std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        std::istringstream in(text);
        // Starts from 0.5 so that a reader which stores 0, NaN or a default on failure is caught
        // by the comparison below.
        P p(0.5f);
        in >> p;
        // These texts set the fail bit without throwing, unlike words such as "loud"; an exception
        // here would fail the test.
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ(p.value(), 0.5f) << text;
        float v = 0.5f;
        EXPECT_FALSE(P::traits::fromText(text, v)) << text;
        EXPECT_EQ(v, 0.5f) << text;
    }
}

// "-inf" is missing from the gain list on purpose: for decibels it is the proper text of gain 0,
// as the check after the lists shows. For a level, "-inf%" is refused like the rest.
TEST(ParamText, NanAndInfAreNoLevelsOrGains) {
    expectNotANumber<Level>({"nan", "nan%", "-nan", "NAN", "inf", "inf%", "-inf%", "infinity"});
    expectNotANumber<DbGain>({"nan", "-nan", "nan dB", "inf", "inf dB", "infinity"});
    EXPECT_EQ(read<DbGain>("-inf"), 0.0f);
    EXPECT_THROW(read<Level>("loud"), std::invalid_argument);
}

// A number past an integer parameter's type, in a hand-edited state or from a
// host, keeps its side: the parameter takes the end of its range it points to.
TEST(ParamText, NumbersPastAnIntegerTypeKeepTheirSide) {
    using Cut = Param<int, freq_type, simple_bounds<int, 20, 20000, 20000>>;
    // The value is first held to the ends of int and then to the parameter's own range: "-1e30Hz"
    // becomes the smallest int and then 20. Arithmetic past the type is held as well: 30000000 St
    // would be 3000000000 cents, above 2147483647. The smallest int is spelled as a subtraction
    // because 2147483648 is itself no int.
    struct IntCase {
        int got;
        int want;
    } cases[] = {
        {read<Cut>("1e30Hz"), 20000},
        {read<Cut>("-1e30Hz"), 20},
        {read<Cut>("3e9 kHz"), 20000},
        {read<IntFreq>("1e30Hz"), 2147483647},
        {read<IntFreq>("-1e30Hz"), -2147483647 - 1},
        {read<Cents>("30000000 St"), 2147483647},
        {read<Cents>("-30000000 St"), -2147483647 - 1},
        {read<Cents>("2147483647 Ct 5"), 2147483647},
        {read<Cents>("-2147483647 St -5"), -2147483647 - 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;

    // `fromText` knows no parameter bounds, so here the ends of int itself come out.
    int f = 0;
    ASSERT_TRUE(freq_type::fromText(std::string_view("1e30Hz"), f));
    EXPECT_EQ(f, 2147483647);
    ASSERT_TRUE(freq_type::fromText(std::string_view("-1e30Hz"), f));
    EXPECT_EQ(f, -2147483647 - 1);
}

// The tolerances follow what the text drops. A level is rounded to a percent, hence half a percent
// either way. For gains the margin scales with the value, so at 0 it is nil and "-inf dB" must
// read back as exactly 0.
TEST(ParamText, WrittenFormsReadBack) {
    for (float v : {0.0f, 0.25f, 1.0f, 2.0f}) EXPECT_NEAR(read<Level>(write<Level>(v)), v, 0.005f);
    for (float v : {0.0f, 1.0f, 10.0f}) EXPECT_NEAR(read<DbGain>(write<DbGain>(v)), v, 0.01f * v);
    for (float v : {20.0f, 440.0f, 1500.0f, 12000.0f}) EXPECT_FLOAT_EQ(read<Freq>(write<Freq>(v)), v);
    for (float v : {5.0f, 250.0f, 1500.0f, 90000.0f}) EXPECT_FLOAT_EQ(read<Ms>(write<Ms>(v)), v);
    for (int v : {-1200, 0, 37}) EXPECT_EQ(read<Cents>(write<Cents>(v)), v);
    for (int k : {0, 60, 127}) EXPECT_EQ(read<KeyP>(write<KeyP>(std::int8_t(k))), k);
}

// A value's text, read and written again, is the same text: a restored state
// stores the bytes it was saved from.
template <typename P>
void expectTextsReadBackAsThemselves(std::initializer_list<typename P::value_type> values) {
    // The value may change on the way, as 999.4 Hz is written "999Hz" and reads as 999; the second
    // text must still equal the first.
    for (auto v : values) {
        const std::string once = write<P>(v);
        EXPECT_EQ(write<P>(read<P>(once)), once) << v;
    }
}

TEST(ParamText, WrittenTextsReadBackAsThemselves) {
    // The values crowd around the changes of unit, where rounding matters. If 999.5 were written
    // as "1000ms", it would read back as 1000 and then be written in seconds, a different text.
    // The unit therefore has to suit the rounded number.
    expectTextsReadBackAsThemselves<Ms>({999.4f, 999.5f, 999.95f, 999.999f, 1000, 9994, 9995, 9999.9f, 59940, 59949,
                                         59950, 59994, 59999, 59999.9f, 60000, 99950, 599500, 5999999, -999.6f,
                                         -59999, 0.5f});
    expectTextsReadBackAsThemselves<Freq>({999.4f, 999.5f, 999.95f, 999.999f, 1000, 9995, 99.95f, 99950, 999500,
                                           9.9995f, -999.6f, 0.5f});
    expectTextsReadBackAsThemselves<IntFreq>({999, 1000, 9995, 19999});
    // Gains just either side of 10 dB and -10 dB, one of -120 dB that lies under the lowest level
    // written, and one so near 1 that its decibels round to zero.
    expectTextsReadBackAsThemselves<DbGain>({3.1615f, 3.1625f, 0.31615f, 0.3163f, 1e-6f, 0.999f});
    // Times and frequencies from a thousandth to ten million, some 250 to a
    // decade.
    for (double v = 1e-3; v < 1e7; v *= 1.0093) {
        expectTextsReadBackAsThemselves<Ms>({float(v)});
        expectTextsReadBackAsThemselves<Freq>({float(v)});
    }
}

TEST(ParamText, KeysFollowThreadSettings) {
    MidiKeyTraits::keys_as_numbers = true;
    EXPECT_EQ(write<KeyP>(60), "60");
    MidiKeyTraits::keys_as_numbers = false;
    // An offset of -1 names key 60 "C3" instead of "C4". Reading has to apply the same offset, or
    // "C3" would give 48.
    MidiKeyTraits::octave_offset = -1;
    EXPECT_EQ(write<KeyP>(60), "C3");
    EXPECT_EQ(read<KeyP>("C3"), 60);
    // Restores the setting for the tests that run after this one; those expecting "C4" for key 60
    // would fail otherwise.
    MidiKeyTraits::octave_offset = 0;
}

// Bounds are given as lowest, highest, default. Both ways in clamp: the constructor lifts 5 to 20,
// and reading 30 kHz stops at 20000.
TEST(ParamBounds, ClampToRange) {
    using Cutoff = Param<int, freq_type, simple_bounds<int, 20, 20000, 1000>>;
    EXPECT_EQ(Cutoff().value(), 1000);
    EXPECT_EQ(Cutoff(5).value(), 20);
    EXPECT_EQ(read<Cutoff>("30 kHz"), 20000);
    using Ratio = Param<float, plain_type, RatioBounds<float, std::ratio<1, 10>, std::ratio<10>, std::ratio<1>>>;
    EXPECT_FLOAT_EQ(Ratio(0.01f).value(), 0.1f);
    EXPECT_FLOAT_EQ(Ratio().value(), 1.0f);
}

TEST(EnumNames, TablesAndParsing) {
    EXPECT_EQ(enum_name(tables::midi_channel(), 16), "Omni");
    EXPECT_EQ(enum_name(tables::knob_mode(), 1), "Circular");
    EXPECT_EQ(parse_enum("Normal", tables::keyscale()), 100);
    EXPECT_EQ(parse_enum("Expression", tables::midi_ctrl()), 11);
    EXPECT_EQ(parse_enum("1", tables::curve_shape()), 1);
    // A number that the table does not list is out of range, while text that matches no name is an
    // invalid argument; callers can tell the two apart.
    EXPECT_THROW(parse_enum("99", tables::curve_shape()), std::out_of_range);
    try {
        parse_enum("Quad", tables::bus_mode());
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Could not match input: Quad");
    }
    EXPECT_THROW(parse_enum("Volume", tables::midi_ctrl()), std::invalid_argument);
    // The number within a generic name is not always the controller's own. Controllers 32 and up
    // repeat the low ones as "fine", so 46 is 46 - 32 = 14. Later unnamed controllers carry on one
    // running count: 84 is called 32, 90 is 38, and 102 goes on with 39.
    auto const& ctrl = tables::midi_ctrl();
    struct Case {
        int n;
        const char* name;
    } names[] = {{0, "Bank Select"},
                 {3, "Continuous controller 3"},
                 {17, "General Purpose Slider 2"},
                 {32, "Bank Select fine"},
                 {34, "Breath control fine"},
                 {38, "Data entry fine"},
                 {46, "Continuous controller 14 fine"},
                 {66, "Sustenuto on/off"},
                 {79, "Sound Control 10"},
                 {83, "General Purpose Button 4"},
                 {84, "Continuous controller 32"},
                 {90, "Continuous controller 38"},
                 {101, "Registered Parameter fine"},
                 {102, "Continuous controller 39"},
                 {119, "Continuous controller 56"},
                 {124, "Omni mode off (includes all notes off)"},
                 {127, "poly mode on"}};
    for (auto const& c : names) EXPECT_EQ(ctrl.name(std::size_t(c.n)), c.name);
}

TEST(EnumNames, EnumParamAcceptsOnlyListedValues) {
    using Scale = EnumParam<&tables::keyscale>;
    Scale s(-50);
    EXPECT_EQ(s.name(), "Inv 1/2");
    EXPECT_THROW(Scale(-51), std::out_of_range);
    // A refused value must leave the old one in place, which the next check confirms.
    EXPECT_THROW(s.value(3), std::out_of_range);
    EXPECT_EQ(s.value(), -50);
}

TEST(EnumNames, ControllerForms) {
    std::ostringstream s;
    s << pfx_midi_cc{11} << "|" << MidiCCNum{7};
    EXPECT_EQ(s.str(), "011: Expression|Midi CC 7");
    struct Case {
        const char* line;
        int number;
    } ok[] = {{"011: Expression", 11}, {"Expression", 11}, {"7", 7}};
    // The written form with its number prefix, the bare name and a bare number all lead to the
    // controller.
    for (auto const& c : ok) {
        std::istringstream in(c.line);
        pfx_midi_cc n;
        in >> n;
        EXPECT_EQ(n.number, c.number) << c.line;
    }
    for (const char* bad : {"", "Volume"}) {
        std::istringstream in(bad);
        pfx_midi_cc n;
        EXPECT_THROW(in >> n, std::invalid_argument) << bad;
    }
    // Only the low eight bits are kept: 300 becomes 44.
    EXPECT_EQ(MidiCCNum::parse("Midi CC 300").number, 300 & 0xFF);
    // Text that ends too early and text with a wrong middle word raise different exception types.
    EXPECT_THROW(MidiCCNum::parse("Midi"), std::out_of_range);
    EXPECT_THROW(MidiCCNum::parse("Midi XX 12"), std::invalid_argument);
    std::ostringstream m;
    Soloable::write_muted(m, 2);
    EXPECT_EQ(m.str(), "by-solo");
    EXPECT_THROW(Soloable::write_muted(m, 3), std::runtime_error);
    std::istringstream in("TRUE");
    EXPECT_EQ(Soloable::read_muted(in), 1);
    std::istringstream bad("maybe");
    EXPECT_THROW(Soloable::read_muted(bad), std::invalid_argument);
}
