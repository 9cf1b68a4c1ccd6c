// The text forms of document values: what is written, what reads back, the
// clamping after reading, the older forms and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sampler/formats/valuetext.h"

using namespace QX;
namespace F = QX::Forms;

namespace {

// A row holds a call rather than a finished text: the rows name different forms with different
// value types, and std::function lets them share one table. Nothing is written until the loop
// reaches the row.
struct WriteCase {
    const char* what;
    std::function<std::string()> write;
    const char* expected;
};

// Results are widened to double so that floats, signed bytes, key numbers and flags fit one
// column: a std::uint8_t of 8 is compared as 8.0, a true flag as 1.
struct ReadCase {
    const char* text;
    std::function<double(const std::string&)> read;
    double expected;
    // Left at 0, the value read must equal the expected one exactly. Rows whose expected number is
    // itself rounded, such as 0.501 for -6 dB, give a tolerance of their own.
    double tolerance = 0;
};

template <class Form>
std::function<double(const std::string&)> as() {
    // The form is chosen when the table is built, the text is supplied when the row runs. The
    // lambda captures nothing, so a row may be called at any later time.
    return [](const std::string& t) { return double(read<Form>(t)); };
}

} // namespace

TEST(ValueText, WritesEachFormAsDocumentsStoreIt) {
    // Halving is 20*log10(0.5) = -6.02, written as -6 dB. A Level of 0 gives -inf, while
    // 0.0000005, about -126 dB, stops at -90. A value past a form's bounds is written as the
    // bound: Gain 3 would be 9.5 dB but gives 6, Rate 1000 gives 500Hz. The unit follows the
    // rounded number, so 999.6 ms becomes 1s. Bus numbers outputs from 0 and effect buses from 12,
    // so 2 is Out 3 and 13 is FX 2, whereas FxBus starts its effects at 0.
    const WriteCase cases[] = {
        {"gain 1", [] { return text<F::Level>(1.f); }, "0 dB"},
        {"gain 0", [] { return text<F::Level>(0.f); }, "-inf dB"},
        {"tiny gain", [] { return text<F::Level>(0.0000005f); }, "-90 dB"},
        {"half gain", [] { return text<F::Level>(0.5f); }, "-6 dB"},
        {"double gain", [] { return text<F::Gain>(2.f); }, "6 dB"},
        {"gain beyond bounds", [] { return text<F::Gain>(3.f); }, "6 dB"},
        {"relative unchanged", [] { return text<F::RelativeGain>(0.f); }, "0 dB"},
        {"relative silent", [] { return text<F::RelativeGain>(-1.f); }, "-inf dB"},
        {"pan", [] { return text<F::Bipolar>(-0.25f); }, "-25%"},
        {"pan wide", [] { return text<F::Bipolar2>(1.5f); }, "150%"},
        {"frequency 1000", [] { return text<F::Rate>(1000.f); }, "500Hz"},
        {"rate", [] { return text<F::Rate>(5.5f); }, "5.5Hz"},
        {"cutoff kHz", [] { return text<F::Cutoff>(1000); }, "1kHz"},
        {"cutoff rounding", [] { return text<F::Cutoff>(12345); }, "12.3kHz"},
        {"frequency 999.9", [] { return text<ZEZuvu::Param<float, ZEZuvu::freq_type>>(999.9f); }, "1kHz"},
        {"cents", [] { return text<F::PitchCents>(-1200); }, "-1200Ct"},
        {"tempo", [] { return text<F::Tempo>(120.f); }, "120 BPM"},
        {"time ms", [] { return text<F::Time>(250.f); }, "250ms"},
        {"time rounding", [] { return text<F::Time>(999.6f); }, "1s"},
        {"time s", [] { return text<F::Time>(1500.f); }, "1.5s"},
        {"time m", [] { return text<F::Time>(90000.f); }, "1.5m"},
        {"negative time", [] { return text<F::TimeOffset>(-250.f); }, "-250ms"},
        {"plain", [] { return text<F::Plain500>(0.125f); }, "0.125"},
        {"plain exponent", [] { return text<F::Plain500>(1234.5f); }, "500"},
        {"plain eight", [] { return text<F::Plain8>(-1.5f); }, "-1.5"},
        {"byte as number", [] { return text<F::ChokeGroup>(std::uint8_t(8)); }, "8"},
        {"flag", [] { return text<F::Flag>(true); }, "true"},
        {"velocity", [] { return text<F::Semitones>(std::int8_t(-20)); }, "-20"},
        {"key 60", [] { return text<F::Key>(60); }, "C4"},
        {"key 0", [] { return text<F::Key>(0); }, "C-1"},
        {"key 127", [] { return text<F::Key>(127); }, "G9"},
        {"no root key", [] { return text<F::RootKey>(-1); }, ""},
        {"root key", [] { return text<F::RootKey>(57); }, "A3"},
        {"no bus", [] { return text<F::Bus>(-1); }, "--"},
        {"output", [] { return text<F::Bus>(2); }, "Out 3"},
        {"effect bus", [] { return text<F::Bus>(13); }, "FX 2"},
        {"effect bus alone", [] { return text<F::FxBus>(1); }, "FX 2"},
        {"unlimited voices", [] { return text<F::Voices>(0u); }, "-"},
        {"voices", [] { return text<F::Voices>(16u); }, "16"},
        {"steps", [] { return text_bytes({12, -3, 0}); }, "12,-3,0,"},
        {"no steps", [] { return text_bytes({}); }, ""},
        {"controller", [] { return text_cc(7); }, "Midi CC 7"},
        {"named colour", [] { return text_color(Color(255, 0, 0, 255)); }, "red"},
        {"unnamed colour", [] { return text_color(Color(1, 2, 3, 4)); }, "rgba(1,2,3,4)"},
    };
    // EXPECT, not ASSERT, so a wrong text does not hide the rows after it; the row's label tells
    // which one failed.
    for (const WriteCase& c : cases) EXPECT_EQ(c.write(), c.expected) << c.what;
}

// Texts already made are given again: every value, asked for in any order
// and among more values than are kept, still gets its own text, as the
// form's writer makes it (signed zeros and NaNs included).
TEST(ValueText, ValuesWrittenAgainGetTheirOwnTexts) {
    // These are the values on which float equality misleads: 0 equals -0 although the sign
    // differs, and a NaN does not equal itself. A lookup of kept texts by == would mix up the
    // zeros and never find a NaN again.
    std::vector<float> values = {0.f, -0.f, std::nanf(""), -std::nanf(""), 1.f, -1.f};
    for (int i = 0; i < 300; ++i) values.push_back(float(i) * 0.37f - 40.f);
    for (int round = 0; round < 3; ++round)
        for (std::size_t k = 0; k < values.size(); ++k) {
            // Round 1 walks backwards, the others in strides of 7. The list has 6 + 300 = 306
            // values and 7 shares no factor with 306, so a stride round still visits each index
            // once: k = 43 gives 301, k = 44 gives 308 % 306 = 2.
            const float v = values[round == 1 ? values.size() - 1 - k : (k * 7) % values.size()];
            EXPECT_EQ(text<F::Bipolar2>(v), KRLib::lexical_cast<std::string>(F::Bipolar2(v))) << v;
            // Scaling by 100 takes the largest value, about 70.63, to 7063 ms, so the times cover
            // both the millisecond and the second notation.
            EXPECT_EQ(text<F::Time>(v * 100), KRLib::lexical_cast<std::string>(F::Time(v * 100))) << v;
        }
    // The counter is an int because a std::int8_t could never reach 128 to end the loop. The range
    // starts at -1, the value for no root key, whose text is empty.
    for (int key = -1; key < 128; ++key)
        EXPECT_EQ(text<F::RootKey>(std::int8_t(key)), KRLib::lexical_cast<std::string>(F::RootKey(std::int8_t(key))));
}

TEST(ValueText, ReadsWhatIsWrittenOlderFormsAndClamps) {
    // Bounds apply once the unit is resolved: 6 dB is 10^(6/20) = 1.995, kept by Gain but held at
    // 1 by Level; 1h is 3600000 ms, held at 100000. For Bipolar a bare number is a percentage
    // unless it has a decimal point, so 1 gives 0.01 and 1.0 gives 1. Whole numbers follow C
    // prefixes: 0x10 is 16, 010 is 8. ChokeGroup holds 300 at 8, while Semitones wraps it in a
    // signed byte: 300 - 256 = 44. The unknown note H4 gives 0 as Key and -1 as RootKey.
    const ReadCase cases[] = {
        {"-inf dB", as<F::Level>(), 0},
        {"-6 dB", as<F::Level>(), 0.501, 0.001},
        {"-6dB", as<F::Level>(), 0.501, 0.001},
        {"-6", as<F::Level>(), 0.501, 0.001},
        {"-90 dB", as<F::Level>(), 0.0000316, 0.0000001},
        {"6 dB", as<F::Level>(), 1},
        {"6 dB", as<F::Gain>(), 1.995, 0.001},
        {"0 dB", as<F::RelativeGain>(), 0},
        {"-inf dB", as<F::RelativeGain>(), -1},
        {"50%", as<F::Bipolar>(), 0.5},
        {"50 %", as<F::Bipolar>(), 0.5},
        {"50", as<F::Bipolar>(), 0.5},
        {"0.5", as<F::Bipolar>(), 0.5},
        {"1", as<F::Bipolar>(), 0.01, 1e-6},
        {"1.0", as<F::Bipolar>(), 1},
        {"300%", as<F::Bipolar>(), 1},
        {"1kHz", as<F::RateOffset>(), 500},
        {"1e+03Hz", as<F::Cutoff>(), 1000},
        {"4.4KHZ", as<F::Cutoff>(), 4400},
        {"12.3kHz", as<F::Cutoff>(), 12300},
        {"5Hz", as<F::Cutoff>(), 20},
        {"-1200Ct", as<F::PitchCents>(), -1200},
        {"2St", as<F::PitchCents>(), 200},
        {"2St 50", as<F::PitchCents>(), 250},
        {"120 BPM", as<F::Tempo>(), 120},
        {"1.5s", as<F::Time>(), 1500},
        {"1h", as<F::Time>(), 100000},
        {"250", as<F::Time>(), 250},
        {"2 m", as<F::Time>(), 100000},
        {"0x10", as<F::Scale>(), 16},
        {"010", as<F::Scale>(), 8},
        {"300", as<F::ChokeGroup>(), 8},
        {"300", as<F::Semitones>(), 44},
        {"", as<F::Velocity>(), 0},
        {"C4", as<F::Key>(), 60},
        {"Db4", as<F::Key>(), 61},
        {"c#4", as<F::Key>(), 61},
        {"61", as<F::Key>(), 61},
        {"H4", as<F::Key>(), 0},
        {"H4", as<F::RootKey>(), -1},
        {"", as<F::RootKey>(), -1},
        {"no", as<F::RootKey>(), -1},
        {"true", as<F::Flag>(), 1},
        {"0", as<F::Flag>(), 0},
        {"--", as<F::Bus>(), -1},
        {"(ch)", as<F::Bus>(), -1},
        {"Out 12", as<F::Bus>(), 11},
        {"S 1+2", as<F::Bus>(), 0},
        {"S 3+4", as<F::Bus>(), 1},
        {"M 1", as<F::Bus>(), 4},
        {"FX 6", as<F::Bus>(), 17},
        {"FX6", as<F::Bus>(), 17},
        {"FX 2", as<F::FxBus>(), 1},
        {"-", as<F::Voices>(), 0},
        {"unlimited", as<F::Voices>(), 0},
        {"300", as<F::Voices>(), 256},
    };
    for (const ReadCase& c : cases) {
        // EXPECT_NEAR reports numbers only, so the trace adds the text that was being read.
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(c.read(c.text), c.expected, c.tolerance);
    }
}

TEST(ValueText, TextsThatAreNoValueFailWithTheirErrors) {
    struct Case {
        const char* text;
        std::function<void(const std::string&)> read;
        const char* message; // nullptr: a KRLib::bad_lexical_cast carrying the text
    };
    // Out 13 and FX 7 lie one past the highest numbers that read, Out 12 and FX 6. Words for flags
    // are case-sensitive, so True fails where true reads. An empty text fails for Key, although
    // Velocity reads it as 0 and RootKey as -1. Controller numbers are refused when out of range,
    // unlike the entries of a byte list, where 300 wraps to 44.
    const Case cases[] = {
        {"loud", [](const std::string& t) { read<F::Level>(t); }, "Not a number: loud"},
        {"loud", [](const std::string& t) { read<F::Bipolar>(t); }, "Not a number: loud"},
        {"3 min", [](const std::string& t) { read<F::Time>(t); }, "Bad time unit: min"},
        {"fast", [](const std::string& t) { read<F::Time>(t); }, nullptr},
        {"", [](const std::string& t) { read<F::Key>(t); }, nullptr},
        {"yes", [](const std::string& t) { read<F::Flag>(t); }, nullptr},
        {"Out 13", [](const std::string& t) { read<F::Bus>(t); }, "Out 13"},
        {"FX 7", [](const std::string& t) { read<F::Bus>(t); }, "FX 7"},
        {"Out", [](const std::string& t) { read<F::Bus>(t); }, "Out"},
        {"many", [](const std::string& t) { read<F::Voices>(t); }, nullptr},
        {"12,x,", [](const std::string& t) { read_bytes(t); }, nullptr},
        {"yes", [](const std::string& t) { read_bool(t); }, nullptr},
        {"True", [](const std::string& t) { read_bool(t); }, nullptr},
        {"not-a-uuid", [](const std::string& t) { read_uuid(t); }, "Could not parse UUID string: not-a-uuid"},
        {"reddish", [](const std::string& t) { read_color(t); }, "reddish"},
        {"CC 7", [](const std::string& t) { read_cc(t); }, "CC 7"},
        {"Midi CC 300", [](const std::string& t) { read_cc(t); }, nullptr},
        {"Midi CC -1", [](const std::string& t) { read_cc(t); }, nullptr},
        {"Param", [](const std::string& t) { read_autoparam(t); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.read(c.text);
            // Reached only when the read returned normally. The failure is recorded without
            // leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const KRLib::bad_lexical_cast& e) {
            EXPECT_EQ(c.message, nullptr) << e.what();
            // The exception must carry the input unchanged, since callers can take the offending
            // text from it.
            EXPECT_EQ(e.text(), c.text);
        } catch (const std::exception& e) {
            // This has to be an ASSERT: the next line compares a string with c.message, which must
            // not be a null pointer. It ends the whole test, not just the row.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ValueText, EachReadStartsAfreshAfterTheOnesBefore) {
    // The reads of a thread share their streams: a failure, a hexadecimal
    // number or a value read in part leave nothing behind for the next.
    struct Case {
        const char* text;
        bool fails;
        double value;
    };
    // The order matters. Each row follows one that could leave something behind: 0x10 comes after
    // a failure, -1.5 after a hexadecimal number, the empty text after a read that left "
    // trailing" unread, and 2.25 after an octal one.
    const Case cases[] = {
        {"loud", true, 0}, {"0x10", false, 16}, {"-1.5 trailing", false, -1.5}, {"", true, 0},
        {"010", false, 8}, {"2.25", false, 2.25}, {"7", false, 7},
    };
    // The second round also puts the first row, a failing one, directly after the last.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            if (c.fails) {
                EXPECT_THROW(read<F::Plain8>(c.text), std::exception);
                continue;
            }
            // A text with a decimal point is read through the float form, the others as int, where
            // the prefixes count. Both kinds of read thus alternate within one thread.
            const double v = std::string_view(c.text).find('.') == std::string_view::npos
                                 ? double(read_number<int>(c.text))
                                 : double(read<F::Plain8>(c.text));
            EXPECT_DOUBLE_EQ(v, c.value);
        }
}

TEST(ValueText, ListsIdentitiesColoursAndNumbers) {
    EXPECT_EQ(read_bytes("12,-3,0,"), (std::vector<std::int8_t>{12, -3, 0}));
    // Commas and blanks both separate, and empty entries between them add nothing. 0x10 is read as
    // 16, and 300 wraps in a signed byte to 300 - 256 = 44.
    EXPECT_EQ(read_bytes(" 1 ,, 0x10  300"), (std::vector<std::int8_t>{1, 16, 44}));
    EXPECT_TRUE(read_bytes("").empty());

    const KRLib::UUID id;
    std::string upper = text_uuid(id);
    // The cast is needed because std::toupper is undefined for negative values other than EOF,
    // which a plain char may hold.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(read_uuid(upper), id);
    EXPECT_EQ(text_uuid(id), id.str());

    EXPECT_EQ(read_color("RED"), Color(255, 0, 0, 255));
    // Alpha comes last in the eight-digit form: ff, 80, 00, 80 are red 255, green 128, blue 0 and
    // alpha 128. The three-number form below it gets alpha 255.
    EXPECT_EQ(read_color("#ff800080"), Color(255, 128, 0, 128));
    EXPECT_EQ(read_color("rgb(1, 2, 3)"), Color(1, 2, 3, 255));
    EXPECT_EQ(read_color(text_color(Color(1, 2, 3, 4))), Color(1, 2, 3, 4));

    EXPECT_EQ(read_cc("Midi CC 7"), 7);
    EXPECT_EQ(read_autoparam("5"), 5);
    EXPECT_EQ(read_autoparam("Param 12"), 12);
    EXPECT_EQ(read_number<int>("30007"), 30007);
    EXPECT_TRUE(read_bool("1"));
    EXPECT_FALSE(read_bool("false"));

    EXPECT_FALSE(writable_tempo(std::nanf("")));
    EXPECT_TRUE(writable_tempo(96.f));
}

TEST(ValueText, DoNotDependOnTheProcessLocale) {
    // A locale with a decimal comma must not reach the texts.
    std::locale previous;
    try {
        // The named locale is built before global() is called, so if it is not installed the
        // constructor throws with the process locale untouched, and the skip has nothing to
        // restore.
        previous = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no German locale installed";
    }
    EXPECT_EQ(text<F::Plain8>(-1.5f), "-1.5");
    EXPECT_EQ(text<F::Time>(1500.f), "1.5s");
    EXPECT_FLOAT_EQ(read<F::Plain8>("-1.5"), -1.5f);
    // The global locale belongs to the whole process; without this line the tests that run later
    // would inherit the decimal comma.
    std::locale::global(previous);
}
