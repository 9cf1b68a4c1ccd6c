#include "foundation/ustring.h"
#include "foundation/inputdata.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <climits>
#include <iomanip>
#include <cstdint>
#include <limits>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

using namespace KRLib;

namespace {

TEST(LexicalConvert, IntegersReadTheBaseTheirPrefixShows) {
    struct Case {
        const char* text;
        bool ok;
        long expected;
    } cases[] = {
        {"0x1A", true, 26},    {"0X1a", true, 26},  {"010", true, 8},       {"0", true, 0},
        {"12", true, 12},      {"12 abc", true, 12}, {"  7", true, 7},       {"-15", true, -15},
        {"+4", true, 4},       {"-0x10", true, -16}, {"abc", false, 0},     {"", false, 0},
        {"9223372036854775808", false, 0},          {"-9223372036854775809", false, 0},
        {"9223372036854775807", true, LONG_MAX},
    };
    for (const auto& c : cases) {
        long value = 0;
        bool ok = try_lexical_convert(value, std::string(c.text));
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_EQ(value, c.expected) << c.text;
        }
    }
}

TEST(LexicalConvert, NarrowIntegerOverflowFails) {
    int i = 0;
    EXPECT_FALSE(try_lexical_convert(i, "2147483648"));
    EXPECT_TRUE(try_lexical_convert(i, "-2147483648"));
    EXPECT_EQ(i, INT_MIN);
    short s = 0;
    EXPECT_FALSE(try_lexical_convert(s, "40000"));
}

TEST(LexicalConvert, BoolAcceptsOnlyTheFourWords) {
    struct Case {
        const char* text;
        bool ok;
        bool expected;
    } cases[] = {
        {"true", true, true},  {"1", true, true},    {"false", true, false}, {"0", true, false},
        {"True", false, false}, {"TRUE", false, false}, {" true", false, false}, {"true ", false, false},
        {"yes", false, false}, {"2", false, false},  {"", false, false},     {"01", false, false},
    };
    for (const auto& c : cases) {
        bool value = !c.expected;
        bool ok = try_lexical_convert(value, c.text);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_EQ(value, c.expected) << c.text;
        }
    }
    bool b = false;
    EXPECT_TRUE(try_lexical_convert(b, 1));
    EXPECT_TRUE(b);
}

TEST(LexicalConvert, FloatsAndValuesToText) {
    double d = 0;
    EXPECT_TRUE(try_lexical_convert(d, "2.5e3"));
    EXPECT_DOUBLE_EQ(d, 2500.0);
    EXPECT_FALSE(try_lexical_convert(d, "x1"));
    EXPECT_EQ(lexical_cast<std::string>(42), "42");
    EXPECT_EQ(lexical_cast<std::string>(-0.5), "-0.5");
    EXPECT_EQ(lexical_cast<int>(std::string("0x10")), 16);
}

// Numbers become the text a classic stream writes for them, whatever the
// type: documents written before read the same, and write the same again.
TEST(LexicalConvert, NumbersWriteAsAClassicStreamWritesThem) {
    const auto streamed = [](auto v) {
        std::ostringstream os;
        os.imbue(std::locale::classic());
        os << v;
        return os.str();
    };
    const double doubles[] = {0.0, -0.0, 0.1, -0.5, 1.0 / 3, 2.5e3, 123456.0, 1234567.0, 1e-5, 1.5e-7, 1e21, 4.9e-324,
                              1.7976931348623157e308, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double d : doubles) {
        EXPECT_EQ(lexical_cast<std::string>(d), streamed(d)) << d;
        EXPECT_EQ(lexical_cast<std::string>(float(d)), streamed(float(d))) << d;
    }
    const long long integers[] = {0, 1, -1, 42, 127, -128, 255, 65535, -32768, 2147483647, -2147483648LL,
                                  9223372036854775807LL, -9223372036854775807LL - 1};
    for (long long i : integers) {
        EXPECT_EQ(lexical_cast<std::string>(i), streamed(i));
        EXPECT_EQ(lexical_cast<std::string>(int(i)), streamed(int(i)));
        EXPECT_EQ(lexical_cast<std::string>(std::uint32_t(i)), streamed(std::uint32_t(i)));
        EXPECT_EQ(lexical_cast<std::string>(std::uint64_t(i)), streamed(std::uint64_t(i)));
        EXPECT_EQ(lexical_cast<std::string>(std::int16_t(i)), streamed(std::int16_t(i)));
        // Character types stay characters, as a stream writes them.
        EXPECT_EQ(lexical_cast<std::string>(std::int8_t(i)), streamed(std::int8_t(i)));
    }
    EXPECT_EQ(lexical_cast<std::string>(true), streamed(true));
}

TEST(LexicalConvert, TextTargetTakesTheWholeText) {
    EXPECT_EQ(lexical_cast<std::string>("My Program  "), "My Program  ");
    EXPECT_EQ(lexical_cast<std::string>(""), "");
}

TEST(LexicalConvert, FailureThrowsWithTheSourceText) {
    try {
        (void)lexical_cast<int>("abc");
        FAIL() << "no exception";
    } catch (const bad_lexical_cast& e) {
        EXPECT_STREQ(e.what(), "abc");
    }
    EXPECT_EQ(lexical_cast<char>(3.25), '3');  // a character target reads the first character
    EXPECT_THROW((void)lexical_cast<bool>(7), std::bad_cast);
}

TEST(LexicalConvert, ResultIsIndependentOfTheGlobalLocale) {
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
        char do_decimal_point() const override { return ','; }
    };
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    std::string text = lexical_cast<std::string>(1234567.5);
    double d = lexical_cast<double>("1.5");
    std::locale::global(old);
    EXPECT_EQ(text, "1.23457e+06");
    EXPECT_DOUBLE_EQ(d, 1.5);
}

TEST(LexicalConvert, IstreamReadsOneWordWithTheBoolRule) {
    std::istringstream in("true 0 maybe");
    bool a = false, b = true, c = false;
    EXPECT_TRUE(try_istream(a, in));
    EXPECT_TRUE(try_istream(b, in));
    EXPECT_FALSE(try_istream(c, in));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_FALSE(try_istream(c, in));  // at the end
}

// A reader reads its text where it lies: it stops at the end of the view,
// not at the end of what the view is cut from, and it seeks and puts back
// within the view. Readers nested deeper than the thread keeps streams for
// each read their own text.
TEST(TextReader, ReadsItsViewAloneAtEveryDepth) {
    const std::string whole = "123456 tail";
    {
        TextReader reader(std::string_view(whole).substr(0, 3));
        int v = 0;
        std::istream& in = reader.stream();
        EXPECT_TRUE(in >> v);
        EXPECT_EQ(v, 123);
        EXPECT_TRUE(in.eof());
    }
    {
        TextReader reader(std::string_view(whole).substr(2, 6));
        std::istream& in = reader.stream();
        int v = 0;
        ASSERT_TRUE(in >> v);
        EXPECT_EQ(v, 3456);
        EXPECT_EQ(in.tellg(), std::streampos(4));
        in.seekg(1);
        ASSERT_TRUE(in >> v);
        EXPECT_EQ(v, 456);
        in.clear();
        in.seekg(0, std::ios_base::end);
        EXPECT_EQ(in.tellg(), std::streampos(6));
        EXPECT_FALSE(in.seekg(7));
        in.clear();
        in.seekg(0);
        EXPECT_EQ(in.get(), '3');
        EXPECT_TRUE(in.unget());
        EXPECT_EQ(in.get(), '3');
        EXPECT_FALSE(in.putback('x')); // the text is never written
        EXPECT_EQ(whole, "123456 tail");
    }
    // Seven readers open at once, the innermost past the pooled streams,
    // each reading after the ones inside it have read.
    std::vector<std::string> texts;
    for (int k = 0; k < 7; ++k) texts.push_back("0x" + std::to_string(10 + k));
    std::vector<int> read;
    auto nest = [&](auto& self, int k) -> void {
        if (k == int(texts.size())) return;
        TextReader reader(texts[std::size_t(k)]);
        self(self, k + 1);
        int v = 0;
        EXPECT_TRUE(reader.stream() >> v);
        read.push_back(v);
    };
    nest(nest, 0);
    EXPECT_EQ(read, (std::vector<int>{0x16, 0x15, 0x14, 0x13, 0x12, 0x11, 0x10}));
}

// A value whose output operator leaves the stream in hexadecimal, fixed
// point, wide and filled, and writes another value through a stream of its
// own inside it, as a parameter writes its plain value.
struct Plain {
    double value;
};
std::ostream& operator<<(std::ostream& out, const Plain& p) { return out << p.value << ' ' << 255; }
struct Untidy {
    int value;
};
std::ostream& operator<<(std::ostream& out, const Untidy& u) {
    out << std::hex << std::fixed << std::setprecision(2) << std::setfill('*') << std::setw(6) << u.value;
    return out << '/' << lexical_cast<std::string>(Plain{0.5});
}

// A writer's stream is as a new stream starts, whatever the writes before
// it (on this thread's pooled streams) left behind, at every depth, also
// past the pooled streams.
TEST(TextWriter, WritesAsANewStreamAfterAnyOtherWrite) {
    EXPECT_EQ(lexical_cast<std::string>(Untidy{26}), "****1a/0.5 255");
    EXPECT_EQ(lexical_cast<std::string>(Plain{0.125}), "0.125 255");
    std::vector<std::string> written;
    auto nest = [&](auto& self, int k) -> void {
        if (k == 7) return;
        TextWriter writer;
        writer.stream() << std::hex << std::showbase;
        self(self, k + 1);
        writer.stream() << k;
        written.push_back(writer.text() + "|" + lexical_cast<std::string>(Plain{1.0 / 3}));
    };
    nest(nest, 0);
    EXPECT_EQ(written, (std::vector<std::string>{"0x6|0.333333 255", "0x5|0.333333 255", "0x4|0.333333 255",
                                                 "0x3|0.333333 255", "0x2|0.333333 255", "0x1|0.333333 255",
                                                 "0|0.333333 255"}));
}

// What a writer left unread is not the next one's; the stream tells where
// the writing stands, as a string stream does.
TEST(TextWriter, StartsEmptyAfterAWriterThatWasNotReadAndTellsItsPlace) {
    {
        TextWriter left;
        left.stream() << "left behind " << 1.5;
    }
    TextWriter writer;
    EXPECT_EQ(writer.stream().tellp(), std::streampos(0));
    writer.stream() << "abc" << 42 << ' ' << std::string(40, 'x');
    EXPECT_EQ(writer.stream().tellp(), std::streampos(46));
    EXPECT_EQ(writer.text(), "abc42 " + std::string(40, 'x'));
    writer.stream() << 7;
    EXPECT_EQ(writer.text(), "7");
    EXPECT_EQ(writer.text(), "");
}

struct Item {
    int count = 0;
    std::string name;
};

TEST(LexicalBinder, StoresIntoOptionalAndMember) {
    std::optional<int> opt;
    auto bind = make_lexical_binder(opt);
    bind("0x20");
    ASSERT_TRUE(opt.has_value());
    EXPECT_EQ(*opt, 32);
    EXPECT_THROW(bind("z"), bad_lexical_cast);
    EXPECT_EQ(*opt, 32);

    auto item = std::make_shared<Item>();
    auto count = make_lexical_binder(item, &Item::count);
    auto name = make_lexical_binder(item, &Item::name);
    count("010");
    name("Grand Piano");
    EXPECT_EQ(item->count, 8);
    EXPECT_EQ(item->name, "Grand Piano");
    try {
        count("ten");
        FAIL();
    } catch (const bad_lexical_cast& e) {
        EXPECT_STREQ(e.what(), "ten");
    }
    EXPECT_EQ(item->count, 8);
}

TEST(FourCC, FirstCharacterIsTheMostSignificantByte) {
    static_assert(make_fourcc("RIFF") == 0x52494646);
    EXPECT_EQ(fourcc_text(make_fourcc("fmt ")), "fmt ");
    EXPECT_EQ(fourcc_text(0x4F474700), std::string("OGG\0", 4));
}

std::u16string u16(std::initializer_list<char16_t> units) { return std::u16string(units); }

TEST(Transcode, Utf8ToUtf16AndUtf32) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string out16;
        std::u32string out32;
    } cases[] = {
        {"ascii", "abc", u"abc", U"abc"},
        {"empty", "", u"", U""},
        {"two byte", "\xC3\xA9", u"\u00E9", U"\u00E9"},
        {"three byte", "\xE2\x82\xAC", u"\u20AC", U"\u20AC"},
        {"four byte", "\xF0\x9F\x8E\xB9", u"\U0001F3B9", U"\U0001F3B9"},
        {"max code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", U"\U0010FFFF"},
        {"overlong two byte", "a\xC0\xAF" "b", u"a?", U"a?"},
        {"overlong three byte", "a\xE0\x80\xAF", u"a?", U"a?"},
        {"overlong four byte", "a\xF0\x80\x80\xAF", u"a?", U"a?"},
        {"encoded surrogate", "a\xED\xA0\x80z", u"a?", U"a?"},
        {"above max", "a\xF4\x90\x80\x80", u"a?", U"a?"},
        {"lead F5", "a\xF5\x80\x80\x80", u"a?", U"a?"},
        {"lone continuation", "ab\x80" "cd", u"ab?", U"ab?"},
        {"truncated at end", "ab\xE2\x82", u"ab?", U"ab?"},
        {"truncated mid", "ab\xE2\x82z\xC3\xA9", u"ab?", U"ab?"},
        {"byte FF", "\xFF", u"?", U"?"},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tstring<char16_t>(c.in), c.out16) << c.name;
        EXPECT_EQ(tstring<char32_t>(c.in), c.out32) << c.name;
    }
}

TEST(Transcode, Utf16AndUtf32ToUtf8) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
    } cases16[] = {
        {"bmp", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
        {"pair", u"\U0001F3B9", "\xF0\x9F\x8E\xB9"},
        {"high then letter", u16({'a', 0xD83C, 'b', 'c'}), "a?"},
        {"high at end", u16({'a', 'b', 0xD83C}), "ab?"},
        {"lone low", u16({'a', 0xDF39, 'b'}), "a?"},
        {"two highs", u16({0xD83C, 0xD83C, 0xDF39}), "?"},
    };
    for (const auto& c : cases16) EXPECT_EQ(tstring<char>(c.in), c.out) << c.name;

    struct Case32 {
        const char* name;
        std::u32string in;
        std::string out;
    } cases32[] = {
        {"all lengths", U"a\u00E9\u20AC\U0001F3B9", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"},
        {"surrogate", std::u32string{U'x', 0xD800, U'y'}, "x?"},
        {"above max", std::u32string{U'x', 0x110000}, "x?"},
        {"huge", std::u32string{0xFFFFFFFF, U'y'}, "?"},
    };
    for (const auto& c : cases32) EXPECT_EQ(tstring<char>(c.in), c.out) << c.name;
}

TEST(Transcode, CvtAppendsAndCountsUnits) {
    std::string target = "x=";
    std::u16string src = u"\u00E9!";
    EXPECT_EQ((_Cvt<char, char16_t>::cvt(target, src.data(), src.data() + src.size())), 3u);
    EXPECT_EQ(target, "x=\xC3\xA9!");
    std::u16string bad = u16({'q', 0xDC00});
    EXPECT_EQ((_Cvt<char, char16_t>::cvt(target, bad.data(), bad.data() + bad.size())), 2u);
    EXPECT_EQ(target, "x=\xC3\xA9!q?");
}

TEST(Transcode, RoundTripsEveryLengthClass) {
    std::u32string all;
    for (char32_t c : {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF})
        all += c;
    std::string u8 = tstring<char>(all);
    EXPECT_EQ(tstring<char32_t>(u8), all);
    EXPECT_EQ(tstring<char32_t>(tstring<char16_t>(u8)), all);
}

TEST(Tstring, StartPositionAndCount) {
    std::u16string s = u"h\u00E9llo";
    EXPECT_EQ(tstring<char>(s, 1, 2), "\xC3\xA9l");
    EXPECT_EQ(tstring<char>(s, 3), "lo");
    EXPECT_EQ(tstring<char>(s, s.size()), "");
    try {
        tstring<char> t(s, s.size() + 1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "off");
    }
    tstring<char> same("abc", 2);
    EXPECT_EQ(same, "ab");
}

TEST(Str, CopyTruncatesAndTerminates) {
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(_Str<char>::cpy(buf, 0, "abc", 3), 22);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(_Str<char>::cpy(buf, 1, "abc", 3), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(_Str<char>::cpy(buf, 4, "abcdef", 6), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(_Str<char>::cpy(buf, 4, "abcdef", 2), 0);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(_Str<char>::cpy(buf, 4, "a\0cd", 4), 0);
    EXPECT_STREQ(buf, "a");
}

TEST(Str, CompareAndFind) {
    struct Case {
        const char* a;
        const char* b;
        int cmp;
        int icmp;
    } cases[] = {
        {"abc", "abc", 0, 0}, {"abc", "abd", -1, -1}, {"b", "a", 1, 1},    {"ab", "abc", -1, -1},
        {"ABC", "abc", -1, 0}, {"\xE9", "a", 1, 1},   {"", "", 0, 0},      {"Zeta", "alpha", -1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_Str<char>::cmp(c.a, c.b), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(_Str<char>::icmp(c.a, c.b), c.icmp) << c.a << " " << c.b;
    }
    EXPECT_EQ(_Str<char>::icmp("CUTOFF freq", "cutoff", 6), 0);
    EXPECT_EQ(_Str<char>::icmp("CUTOFF freq", "cutoff", 7), 1);
    const char* text = "Filter Cutoff";
    EXPECT_EQ(_Str<char>::ifind(text, "CUT", 3), text + 7);
    EXPECT_EQ(_Str<char>::ifind(text, "res", 3), nullptr);
    EXPECT_EQ(_Str<char>::ifind(text, "off", 4), text + 10);  // matches through the terminator
}

TEST(InputData, StringFormRefersToTheCallersBytes) {
    std::string content = "<bank/>";
    std::string name = "bank.xml";
    Ref<InputData> in = make_ref<StringInputData>(name, content);
    name.clear();
    EXPECT_EQ(in->name(), "bank.xml");
    EXPECT_EQ(in->data(), content.data());
    EXPECT_EQ(in->size(), content.size());
    EXPECT_EQ(in->refcount(), 1);
}

// The environment locale is built while the library loads; a locale name
// that is not installed must not stop the program from starting.
TEST(EnvironmentLocale, UninstalledLocaleFallsBackToClassic) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int rc = qxtest::runCommand({"/usr/bin/env", "LC_ALL=xx_XX.NOT-INSTALLED", "LANG=xx_XX.NOT-INSTALLED", self,
                                 "--gtest_filter=Str.CompareAndFind"});
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(std::isupper('A', utf8));
    EXPECT_EQ(std::tolower('Q', utf8), 'q');
}

}  // namespace
