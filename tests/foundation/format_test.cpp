/*
 * Checks the printf-like sprint and tscprintf and the scanf-like tscscanf, using glibc as the
 * reference where both should agree and fixed results where they differ. The agreement tests send
 * one table through both implementations; a variant keeps each argument's real type, so the same
 * value reaches the typed call and C's varargs. For scanning, both sides write into a Values full
 * of sentinels, so a stray or missing store shows up as well as a wrong count. A conversion that
 * departs from C belongs in an own-rules test, not in an agreement table.
 */
#include "foundation/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <variant>

using namespace KRLib;

namespace {

using Arg = std::variant<int, long, long long, unsigned, unsigned long, unsigned long long, double, const char*>;

// Formats with C's snprintf as the reference. Visiting the variant restores the static type, which
// matters because C reads its varargs by the format alone: each table row must pair a conversion
// with a fitting type. The longest row, "%f" of 1e300, takes 301 digits, a point and 6 decimals,
// so 512 bytes are enough.
std::string glibc_format(const char* fmt, const Arg& arg) {
    return std::visit(
        [fmt](auto v) {
            char buf[512];
            std::snprintf(buf, sizeof buf, fmt, v);
            return std::string(buf);
        },
        arg);
}

std::string our_format(const char* fmt, const Arg& arg) {
    return std::visit([fmt](auto v) { return sprint(fmt, v); }, arg);
}

// Cases where this formatter and glibc's snprintf agree.
TEST(Format, AgreesWithSnprintf) {
    // INT_MIN and LONG_MIN have no positive counterpart in their own type, so they catch a
    // formatter that negates before printing. Ties go to the even digit: "%.0f" turns 2.5 into 2
    // and 3.5 into 4. 2.675 prints as 2.67, since the nearest double lies just below it. "%hd"
    // cuts 70000 to 16 bits, which leaves 4464. In "100%%" the argument is there for the table's
    // sake and goes unused.
    struct Case {
        const char* fmt;
        Arg arg;
    } cases[] = {
        {"Param%03d", 7},          {"Param %03d", 12},     {"Ch%02d", 3},          {"C%d", 4},
        {"%d", 0},                 {"%d", -42},            {"%d", INT_MAX},        {"%d", INT_MIN},
        {"%i", 17},                {"%5d", 42},            {"%-5d|", 42},          {"%+d", 5},
        {"%+d", -5},               {"%05d", 42},           {"%ld", LONG_MIN},      {"%lld", LLONG_MAX},
        {"%u", 4000000000u},       {"%lu", 4294967296ul},  {"%llu", ULLONG_MAX},   {"%o", 8u},
        {"%x", 255u},              {"%X", 255u},           {"%08x", 0xbeefu},      {"%lx", 0xfeedfacecafeul},
        {"%f", 3.14159265},        {"%.2f", 2.675},        {"%.0f", 2.5},          {"%.0f", 3.5},
        {"%10.3f|", -1.5},         {"%-10.3f|", 1.5},      {"%+f", 1.0},           {"%e", 12345.678},
        {"%E", 0.000123},          {"%.3e", -1e100},       {"%f", 1e300},          {"%f", -0.0},
        {"%f", INFINITY},          {"%e", -INFINITY},      {"%f", 0.1},            {"%s", "text"},
        {"[%8s]", "ab"},           {"[%-8s]", "ab"},       {"%c", int('q')},       {"[%3c]", int('q')},
        {"[%-3c]", int('q')},      {"%s", ""},             {"100%%", 0},           {"a%%b%dc", 1},
        {"%s", "\xC3\xA9t\xC3\xA9"},
        {"%g", 0.0001},            {"%g", 123456789.0},    {"%.3g", 3.14159},      {"%G", 1e-10},
        {"%hd", 70000},            {"%hu", 70000u},        {"%'d", 1234567},       {"%ld", 0L},
    };
    for (const auto& c : cases) EXPECT_EQ(our_format(c.fmt, c.arg), glibc_format(c.fmt, c.arg)) << c.fmt;
}

// The formatter's own rules, where it differs from C.
TEST(Format, OwnRulesWhereCDiffers) {
    // Zeros are put before the sign, so -42 in "%05d" gives 00-42 where C gives -0042. A space
    // flag acts like plus, '#' does nothing, and a precision on an integer is ignored. With "%s" a
    // precision switches the width off: "%5.1s" gives just "a". "%S" honours both, so "%-6.2S"
    // gives "ab" and four spaces, but takes precision 0 as no limit. An unknown letter prints
    // itself, and a lone percent sign at the end stays.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {sprint("%s", static_cast<const char*>(nullptr)), "null"},
        {sprint("%5d", -42), "  -42"},
        {sprint("%05d", -42), "00-42"},
        {sprint("% d", 5), "+5"},
        {sprint("%#x", 255u), "ff"},
        {sprint("%#o", 8u), "10"},
        {sprint("%.3d", 7), "7"},
        {sprint("[%5s]", "ab"), "[   ab]"},
        {sprint("[%-5s]", "ab"), "[ab   ]"},
        {sprint("[%5.1s]", "ab"), "[a]"},
        {sprint("[%5.0s]", "ab"), "[]"},
        {sprint("[%.0S]", "ab"), "[ab]"},
        {sprint("[%6S]", "abc"), "[   abc]"},
        {sprint("[%-6.2S]", "abcdef"), "[ab    ]"},
        {sprint("[%-05d]", 42), "[42   ]"},
        {sprint("%S", static_cast<const char*>(nullptr)), "null"},
        {sprint("%y"), "y"},
        {sprint("end%"), "end%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.expected;
}

TEST(Format, StarWidthAndPrecisionTakeArguments) {
    // Each star takes an int from the arguments ahead of the value it applies to.
    EXPECT_EQ(sprint("[%*d]", 5, 42), "[   42]");
    // A negative width means left alignment in the absolute width, here 5.
    EXPECT_EQ(sprint("[%*d]", -5, 42), "[42   ]");
    EXPECT_EQ(sprint("[%.*f]", 2, 1.0), "[1.00]");
    // A negative precision counts as not given, so the default of 6 decimals returns.
    EXPECT_EQ(sprint("[%.*f]", -1, 1.0), "[1.000000]");
    // Precision 2 cuts the word to "ab" and, as with any "%s" that has a precision, width 4 is
    // dropped; C would pad to "  ab".
    EXPECT_EQ(sprint("[%*.*s]", 4, 2, "abcdef"), "[ab]");
    EXPECT_EQ(sprint("%d %s %c %u", -1, "x", 'y', 3u), "-1 x y 3");
}

TEST(Format, NoSettingCarriesOverToTheNextConversion) {
    // Each later conversion would show a leftover setting: capitals from "%X" would turn the final
    // a into A, precision 1 from "%5.1f" would shorten 2.000000, and the width from "%-4d" would
    // pad the last 2.
    EXPECT_EQ(sprint("%X %d %5.1f %f %x|%-4d|%d", 255u, 255, 1.25, 2.0, 10u, 1, 2), "FF 255   1.2 2.000000 a|1   |2");
    EXPECT_EQ(sprint("%+d %d %05d %d", 1, 1, 1, 1), "+1 1 00001 1");
}

TEST(Format, PointerUsesTheStreamForm) {
    int x = 0;
    // The text of a pointer depends on the standard library, so the expected value comes from a
    // stream instead of a literal.
    std::ostringstream os;
    os << static_cast<const void*>(&x);
    EXPECT_EQ(sprint("%p", static_cast<void*>(&x)), os.str());
}

TEST(Format, AppendingReturnsTheCountAppended) {
    std::string s;
    EXPECT_EQ(tscprintf(s, "%d-%s", 12, "ab"), 5u);
    EXPECT_EQ(s, "12-ab");
    // The result counts what this call added, not the length of the whole string: 1 here, although
    // s now holds 6 characters.
    EXPECT_EQ(tscprintf(s, "%c", 'z'), 1u);
    EXPECT_EQ(s, "12-abz");
    EXPECT_EQ(tscprintf(s, ""), 0u);
    EXPECT_EQ(s, "12-abz");
}

// Widths and precisions of millions give the text C gives, however long,
// instead of overflowing the stack the digits are laid out on.
TEST(Format, HugeWidthsAndPrecisionsAgreeWithSnprintf) {
    auto glibc = [](const char* fmt, const Arg& arg) {
        return std::visit(
            [fmt](auto v) {
                // The first call has no buffer and gives just the length; the second one writes. A
                // fixed buffer would not do for millions of characters.
                std::string out(std::size_t(std::snprintf(nullptr, 0, fmt, v)), '\0');
                // The extra byte is for the terminating null, which lands on the string's own
                // terminator.
                std::snprintf(out.data(), out.size() + 1, fmt, v);
                return out;
            },
            arg);
    };
    struct Case {
        const char* fmt;
        Arg arg;
    } cases[] = {
        {"%9000000d", 42},         {"%-9000000d|", 42},      {"%+9000000d", 42},
        {"%9000000u", 7u},         {"%9000000x", 255u},      {"%-9000000llX|", 255ull},
        {"%9000000.2f", 1.5},      {"%.9000000f", 1.5},      {"%.9000000f", -0.1},
        {"%.9000000e", 12345.678}, {"%.9000000E", 1e-300},   {"%.17000f", 5e-324},
        {"%.9000000f", INFINITY},  {"%9000000.9000000f", 2.0},
        {"%.9000000g", 0.1},
    };
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, nine million
    // characters each, on a failure.
    for (const auto& c : cases) EXPECT_TRUE(our_format(c.fmt, c.arg) == glibc(c.fmt, c.arg)) << c.fmt;

    // The zeros stand before the sign here too, so this row cannot be checked against C. The three
    // characters of "-42" count towards the width.
    EXPECT_EQ(sprint("%09000000d", -42), std::string(9000000 - 3, '0') + "-42");
    int x = 0;
    std::string pointer = sprint("%p", static_cast<void*>(&x));
    EXPECT_EQ(sprint("%9000000p", static_cast<void*>(&x)), std::string(9000000 - pointer.size(), ' ') + pointer);
}

TEST(Format, IgnoresTheGlobalLocale) {
    // With this facet a stream that follows the global locale would print 1234567 as 1,234,567 and
    // use a comma as decimal point.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale takes ownership of the facet, so it is not deleted here.
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
    std::string s = sprint("%f %d", 1234.5, 1234567);
    // Put back before the comparison, so that neither gtest nor a later test runs under the comma
    // locale.
    std::locale::global(old);
    EXPECT_EQ(s, "1234.500000 1234567");
}

// ---- scanning ----

struct Values {
    // Sentinels that none of the table's inputs produce. A failed conversion has to leave them in
    // place, and a store into the wrong member gives itself away.
    int i[3] = {-99, -99, -99};
    long l = -99;
    long long ll = -99;
    unsigned u = 99;
    unsigned long ul = 99;
    short h = -99;
    float f = -99;
    double d = -99;
    char c = '#';
};

// Names the target or targets of a scan. A table row cannot hold the pointers themselves, because
// their number and types must be known when the call is compiled.
enum class Dest { i1, i2, i3, l, ll, u, ul, h, f, d, dc, c };

// Runs one of the two scanners on the targets that dest picks in v and returns its count. Both get
// the very same pointers, so a format in the table must fit the C type of its target.
int scan_with(bool ours, const char* input, const char* fmt, Dest dest, Values& v) {
    auto call = [&](auto... ptrs) { return ours ? tscscanf(input, fmt, ptrs...) : std::sscanf(input, fmt, ptrs...); };
    switch (dest) {
    case Dest::i1: return call(&v.i[0]);
    case Dest::i2: return call(&v.i[0], &v.i[1]);
    case Dest::i3: return call(&v.i[0], &v.i[1], &v.i[2]);
    case Dest::l: return call(&v.l);
    case Dest::ll: return call(&v.ll);
    case Dest::u: return call(&v.u);
    case Dest::ul: return call(&v.ul);
    case Dest::h: return call(&v.h);
    case Dest::f: return call(&v.f);
    case Dest::d: return call(&v.d);
    case Dest::dc: return call(&v.d, &v.c);
    case Dest::c: return call(&v.c);
    }
    // Every enumerator returns above. For any other value, -2 cannot be mistaken for the -1 that
    // both scanners use.
    return -2;
}

// Two NaNs count as equal, which == would deny. Otherwise numbers must match exactly, so both
// scanners have to round to the same value.
bool operator==(const Values& a, const Values& b) {
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return a.i[0] == b.i[0] && a.i[1] == b.i[1] && a.i[2] == b.i[2] && a.l == b.l && a.ll == b.ll && a.u == b.u &&
           a.ul == b.ul && a.h == b.h && same(a.f, b.f) && same(a.d, b.d) && a.c == b.c;
}

// Cases where this scanner and glibc's sscanf agree, on the count and on
// every value stored.
TEST(Scan, AgreesWithSscanf) {
    // "-1" read with "%u" wraps to the largest unsigned value on both sides. "%x" accepts the 0x
    // prefix, so "0x1f" gives 31, while "%d" reads "010" as plain 10. In "50%" the number ends at
    // the percent sign, which "%c" then picks up.
    struct Case {
        const char* input;
        const char* fmt;
        Dest dest;
    } cases[] = {
        {"42", "%d", Dest::i1},          {"  -7", "%d", Dest::i1},         {"+5", "%d", Dest::i1},
        {"abc", "%d", Dest::i1},         {"12abc", "%d", Dest::i1},        {"010", "%d", Dest::i1},
        {"1.2.3", "%d.%d.%d", Dest::i3}, {"1.2", "%d.%d.%d", Dest::i3},    {"1,2", "%d.%d", Dest::i2},
        {"1 2", "%d %d", Dest::i2},      {"1   \t\n 2", "%d %d", Dest::i2}, {"1 2", "%d%d", Dest::i2},
        {"x=3", "x=%d", Dest::i1},       {"y=3", "x=%d", Dest::i1},        {"7%", "%d%%", Dest::i1},
        {"17", "%i", Dest::i1},         
        {"ff", "%x", Dest::u},           {"0x1f", "%x", Dest::u},          {"FF", "%x", Dest::u},
        {"17", "%o", Dest::u},           {"4000000000", "%u", Dest::u},    {"-1", "%u", Dest::u},
        {"123456789012", "%ld", Dest::l}, {"-9223372036854775807", "%lld", Dest::ll},
        {"18446744073709551615", "%lu", Dest::ul},                          {"-300", "%hd", Dest::h},
        {"2.5", "%f", Dest::f},          {"-1e3", "%lf", Dest::d},         {"1.5e-3", "%le", Dest::d},
        {".5", "%lf", Dest::d},          {"3.", "%lf", Dest::d},           {"2.5", "%lf%c", Dest::dc},
        {"50%", "%lf%c", Dest::dc},      {"x", "%lf", Dest::d},            {"7", "%lE", Dest::d},
        {"z", "%c", Dest::c},            {"abc", "%*d%d", Dest::i1},       {"1 2", "%*d %d", Dest::i1},
        {"Key: 64", "Key: %d", Dest::i1}, {"60x", "%dx", Dest::i1},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so that a value stored by an earlier row cannot hide a missing
        // store.
        Values ours, theirs;
        int n_ours = scan_with(true, c.input, c.fmt, c.dest, ours);
        int n_theirs = scan_with(false, c.input, c.fmt, c.dest, theirs);
        EXPECT_EQ(n_ours, n_theirs) << c.fmt << " on " << c.input;
        EXPECT_TRUE(ours == theirs) << c.fmt << " on " << c.input;
    }
}

TEST(Scan, OwnRulesWhereCDiffers) {
    int a = 0;
    EXPECT_EQ(tscscanf("", "%d", &a), 0);     // C answers EOF
    EXPECT_EQ(tscscanf("   ", "%d", &a), 0);  // C answers EOF
    // -1 marks a format the scanner does not accept, and it replaces the count even when a valid
    // conversion comes before the bad one, as in the next lines.
    EXPECT_EQ(tscscanf("1", "%g", &a), -1);
    EXPECT_EQ(tscscanf("1", "%d %q", &a), -1);
    EXPECT_EQ(tscscanf("1", "%d%", &a), -1);
    EXPECT_EQ(tscscanf("abc", "%[abc", nullptr, std::size_t(0)), -1);
    EXPECT_EQ(tscscanf("010", "%i", &a), 1);  // decimal, no base prefix
    EXPECT_EQ(a, 10);
    // Without prefixes "%i" stops at the x: it reads the 0, counts one conversion and leaves "x1A"
    // unread.
    EXPECT_EQ(tscscanf("0x1A", "%i", &a), 1);
    EXPECT_EQ(a, 0);
    for (const char* fmt : {"%X", "%hhd", "%Lf", "%zu", "%G", "%d%"}) EXPECT_EQ(tscscanf("1", fmt, &a), -1) << fmt;
    EXPECT_EQ(tscscanf("12 34", "%1d", &a), 1);  // the width limits only words
    EXPECT_EQ(a, 12);
    char c = 0;
    EXPECT_EQ(tscscanf("  z", "%c", &c), 1);  // leading white space skipped
    EXPECT_EQ(c, 'z');
    long double ld = 0;
    // "%llf" is the form for long double here, as "%Lf" is refused above. 0.25 is exact in binary,
    // so comparing with == holds.
    EXPECT_EQ(tscscanf("0.25", "%llf", &ld), 1);
    EXPECT_EQ(ld, 0.25L);
}

TEST(Scan, CountsStopAtTheFirstFailure) {
    int v[3] = {0, 0, 0};
    EXPECT_EQ(tscscanf("1.2.3", "%d.%d.%d", &v[0], &v[1], &v[2]), 3);
    EXPECT_EQ(v[2], 3);
    // The input ends where the second dot is expected, so two values are stored and the third
    // conversion is not tried.
    EXPECT_EQ(tscscanf("1.2", "%d.%d.%d", &v[0], &v[1], &v[2]), 2);
    EXPECT_EQ(tscscanf("q", "%d", &v[0]), 0);
    double d = 0;
    char pct = 0;
    EXPECT_EQ(tscscanf("50%", "%lf%c", &d, &pct), 2);
    EXPECT_EQ(d, 50.0);
    EXPECT_EQ(pct, '%');
    EXPECT_EQ(tscscanf("99999999999", "%d", &v[0]), 0);  // overflow is a failure
}

TEST(Scan, WordsAndSetsFillSizedBuffers) {
    char buf[8];
    // A text target is followed by its size in the argument list, which C's sscanf does not take.
    EXPECT_EQ(tscscanf("  hello world", "%s", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "hello");
    // Eight bytes hold seven characters and the terminator. The cut is not reported: the count is
    // still 1.
    EXPECT_EQ(tscscanf("abcdefghijk", "%s", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "abcdefg");
    // The width in the format applies when it is tighter than the buffer.
    EXPECT_EQ(tscscanf("abcdef", "%3s", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "abc");
    char one[1] = {'x'};
    // Size 1 has room for the terminator alone.
    EXPECT_EQ(tscscanf("abc", "%s", one, sizeof one), 1);
    EXPECT_EQ(one[0], '\0');
    char none[1] = {'x'};
    // With size 0 nothing is written, not even a terminator, yet the conversion counts.
    EXPECT_EQ(tscscanf("abc", "%s", none, std::size_t(0)), 1);
    EXPECT_EQ(none[0], 'x');

    char word[8], rest[8];
    // The set ends at the first ']', so the second one is literal text: "ab" fills word, "]" is
    // matched, and "%[^:]" takes "cd" up to the colon.
    EXPECT_EQ(tscscanf("ab]cd:ef", "%[abcd]]%[^:]", word, sizeof word, rest, sizeof rest), 2);
    EXPECT_STREQ(word, "ab");
    EXPECT_STREQ(rest, "cd");
    EXPECT_EQ(tscscanf(" ab", "%[ab]", word, sizeof word), 0);  // no white space skipped
    EXPECT_EQ(tscscanf("a-c", "%[a-c]", word, sizeof word), 1);  // '-' is an ordinary member
    EXPECT_STREQ(word, "a-c");
    int n = 0;
    // A starred conversion consumes input but takes no buffer and is left out of the count.
    EXPECT_EQ(tscscanf("key value", "%*s %s", word, sizeof word), 1);
    EXPECT_STREQ(word, "value");
    // "%n" stores how much input is used so far, "12" and the space, which makes 3. It does not
    // count as a conversion, so the result is 0.
    EXPECT_EQ(tscscanf("12 ab", "%*d %n", &n), 0);
    EXPECT_EQ(n, 3);
}

TEST(Scan, PointerRoundTripsThroughFormat) {
    int x = 0;
    void* p = nullptr;
    std::string text = sprint("%p", static_cast<void*>(&x));
    // Ties the two halves together: whatever form "%p" prints, "%p" must be able to read back.
    EXPECT_EQ(tscscanf(text, "%p", &p), 1);
    EXPECT_EQ(p, static_cast<void*>(&x));
}

}  // namespace
