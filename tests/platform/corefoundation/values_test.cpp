/*
 * Pins down what CFString, CFNumber, CFUUID and CFError answer for ordinary, extreme and malformed
 * values, with CFData and CFArray joining in where ranges are checked. Conversions are judged
 * twice, by what the call returns and by what it stores, because a lossy number conversion reports
 * false and may still write its result. Sentinel values placed in buffers beforehand show whether
 * a refused call wrote anything. Order matters most in the fork test, where the parent makes its
 * next UUID after the child has made one from the same inherited state.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "platform/objc/message.h"
#include "tests/platform/corefoundation/cftest.h"

TEST(CFString, KeepsUtf8AndCountsUtf16Units) {
    const std::string text = "Caf\xC3\xA9 \xF0\x9F\x8E\xB9"; // "Café 🎹"
    CFHold<CFStringRef> s(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
    ASSERT_TRUE(s.get());
    // Four letters and a space take one UTF-16 unit each, and the keyboard, beyond U+FFFF, takes a
    // surrogate pair: 5 + 2 = 7.
    EXPECT_EQ(CFStringGetLength(s), 7);
    EXPECT_EQ(utf8(s), text);
    CFIndex used = 0;
    // With a null buffer the call only measures. It returns the units converted, 7, while used
    // receives the bytes needed, 3 + 2 + 1 + 4 = 10.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 7), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 7);
    EXPECT_EQ(used, CFIndex(text.size()));
    UniChar units[7];
    CFStringGetCharacters(s, CFRangeMake(0, 7), units);
    CFHold<CFStringRef> back(CFStringCreateWithCharacters(nullptr, units, 7));
    EXPECT_TRUE(CFEqual(s, back));
    EXPECT_EQ(CFHash(s), CFHash(back));
    // 0xC3 opens a two-byte sequence, but "(" cannot continue it, so no string is made.
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC3(", kCFStringEncodingUTF8), nullptr);
}

TEST(CFString, ConversionStopsAtACharacterItCannotConvert) {
    // 0xD800 is the first half of a surrogate pair with no second half after it, so UTF-8 has no
    // encoding for it.
    const UniChar units[] = {'a', 0xD800, 'b'};
    CFHold<CFStringRef> s(CFStringCreateWithCharacters(nullptr, units, 3));
    CFIndex used = 0;
    UInt8 buf[8];
    // A loss byte of 0 allows no substitute: conversion ends after 'a', with one unit converted
    // and one byte written.
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, buf, 8, &used), 1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), nullptr);
    char c[8];
    EXPECT_FALSE(CFStringGetCString(s, c, 8, kCFStringEncodingUTF8));
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 3), kCFStringEncodingUTF8, '?', false, buf, 8, &used), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), std::size_t(used)), "a?b");
}

// A range that reaches past the end is refused however far past: one whose
// end lies beyond what a CFIndex holds too, without any arithmetic on it
// overflowing.
TEST(CFString, RangesPastTheEndAreRefusedHoweverFar) {
    CFHold<CFStringRef> s(CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8));
    const UInt8 raw[] = {1, 2, 3};
    CFHold<CFDataRef> data(CFDataCreate(nullptr, raw, 3));
    const void* items[] = {kCFBooleanTrue, kCFBooleanFalse};
    CFHold<CFArrayRef> array(CFArrayCreate(nullptr, items, 2, &kCFTypeArrayCallBacks));
    const CFIndex far = std::numeric_limits<CFIndex>::max();
    // In the first three ranges location + length overflows a CFIndex. The last ends at 4, past
    // the three characters, the three bytes and the two array items alike.
    for (CFRange range : {CFRangeMake(1, far), CFRangeMake(far, 1), CFRangeMake(far, far), CFRangeMake(2, 2)}) {
        SCOPED_TRACE(std::to_string(range.location) + "+" + std::to_string(range.length));
        EXPECT_EQ(CFStringCreateWithSubstring(nullptr, s, range), nullptr);
        UniChar units[4] = {'x', 'x', 'x', 'x'};
        CFStringGetCharacters(s, range, units);
        EXPECT_EQ(units[0], 'x');
        // Starting at -1 shows that a refused call still stores 0 here.
        CFIndex used = -1;
        EXPECT_EQ(CFStringGetBytes(s, range, kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 0);
        EXPECT_EQ(used, 0);
        UInt8 bytes[4] = {9, 9, 9, 9};
        CFDataGetBytes(data, range, bytes);
        EXPECT_EQ(bytes[0], 9);
        int calls = 0;
        CFArrayApplyFunction(array, range, [](const void*, void* n) { ++*static_cast<int*>(n); }, &calls);
        EXPECT_EQ(calls, 0);
    }
}

TEST(CFString, ConstantsAreInternedAndNeverFreed) {
    CFStringRef a = CFSTR("key");
    EXPECT_EQ(a, CFSTR("key"));
    // CFSTR hands over no ownership, so neither release is matched by a retain; an ordinary object
    // would not survive them.
    CFRelease(a);
    CFRelease(a);
    EXPECT_EQ(utf8(a), "key");
    EXPECT_EQ(CFStringCompare(CFSTR("Abc"), CFSTR("abd"), kCFCompareCaseInsensitive), kCFCompareLessThan);
}

TEST(CFNumber, ReportsLossyConversions) {
    const double d = 2.5;
    CFHold<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberDoubleType, &d));
    int i = 0;
    // The fraction is cut off, not rounded, and 2 is stored even though the call reports a loss.
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberIntType, &i));
    EXPECT_EQ(i, 2);
    const std::int64_t big = 1ll << 40;
    CFHold<CFNumberRef> b(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
    EXPECT_FALSE(CFNumberGetValue(b, kCFNumberSInt32Type, &i));
    std::int64_t back = 0;
    EXPECT_TRUE(CFNumberGetValue(b, kCFNumberSInt64Type, &back));
    EXPECT_EQ(back, big);
    EXPECT_TRUE(CFNumberIsFloatType(n));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
}

// Values at the ends of the ranges, as property lists bring them: every
// conversion answers (lossy or not) and every number hashes, with equal
// numbers hashing alike.
TEST(CFNumber, ExtremeValuesConvertAndHash) {
    const std::int64_t top = INT64_MAX, bottom = INT64_MIN;
    CFHold<CFNumberRef> t(CFNumberCreate(nullptr, kCFNumberSInt64Type, &top));
    CFHold<CFNumberRef> b(CFNumberCreate(nullptr, kCFNumberSInt64Type, &bottom));
    float f = 0;
    double d = 0;
    EXPECT_FALSE(CFNumberGetValue(t, kCFNumberFloatType, &f)); // rounds to 2^63
    EXPECT_EQ(f, 9223372036854775808.0f);
    // A double has 53 significant bits and 2^63 - 1 needs 63, so this rounds to 2^63 as well.
    EXPECT_FALSE(CFNumberGetValue(t, kCFNumberDoubleType, &d));
    EXPECT_TRUE(CFNumberGetValue(b, kCFNumberDoubleType, &d)); // -2^63 is exact
    EXPECT_EQ(d, -9223372036854775808.0);

    struct Case { double real; bool floatExact; bool floatInfinite; };
    // 1e300 is beyond the largest float, about 3.4e38, so it becomes infinite and counts as lossy.
    // Infinities and NaN carry over as exact, and 2^63 is a power of two, which a float holds
    // exactly.
    const Case cases[] = {
        {1e300, false, true}, {-1e300, false, true}, {INFINITY, true, true}, {-INFINITY, true, true},
        {NAN, true, false}, {9223372036854775808.0, true, false},
    };
    for (const Case& c : cases) {
        CFHold<CFNumberRef> n(CFNumberCreate(nullptr, kCFNumberDoubleType, &c.real));
        CFHash(n);
        EXPECT_EQ(bool(CFNumberGetValue(n, kCFNumberFloatType, &f)), c.floatExact) << c.real;
        EXPECT_EQ(std::isinf(f), c.floatInfinite) << c.real;
        // signbit also compares NaN, which == cannot.
        EXPECT_EQ(std::signbit(f), std::signbit(c.real)) << c.real;
        // None of these fits: even 2^63 is one more than INT64_MAX.
        std::int64_t i = 0;
        EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt64Type, &i)) << c.real;
    }
    const double whole = -9223372036854775808.0;
    CFHold<CFNumberRef> w(CFNumberCreate(nullptr, kCFNumberDoubleType, &whole));
    // The same value held as a double and as an integer is equal, so the hashes must match or a
    // hashed lookup could miss it.
    EXPECT_TRUE(CFEqual(w, b));
    EXPECT_EQ(CFHash(w), CFHash(b));
}

TEST(CFUUID, ParsesEitherCaseAndPrintsUpperCase) {
    CFHold<CFUUIDRef> u(CFUUIDCreateFromString(nullptr, CFSTR("00010203-0405-0607-0809-0a0b0c0d0E0F")));
    ASSERT_TRUE(u.get());
    const CFUUIDBytes b = CFUUIDGetUUIDBytes(u);
    EXPECT_EQ(b.byte0, 0);
    EXPECT_EQ(b.byte15, 15);
    CFHold<CFStringRef> s(CFUUIDCreateString(nullptr, u));
    EXPECT_EQ(utf8(s), "00010203-0405-0607-0809-0A0B0C0D0E0F");
    // In turn: empty, one digit short, an x where a hyphen belongs, and g, which is no hex digit.
    for (const char* bad : {"", "00010203-0405-0607-0809-0a0b0c0d0e0", "00010203x0405-0607-0809-0a0b0c0d0e0f",
                            "0001020g-0405-0607-0809-0a0b0c0d0e0f"}) {
        CFHold<CFStringRef> t(CFStringCreateWithCString(nullptr, bad, kCFStringEncodingUTF8));
        EXPECT_EQ(CFUUIDCreateFromString(nullptr, t), nullptr) << bad;
    }
    CFHold<CFUUIDRef> r(CFUUIDCreate(nullptr));
    EXPECT_EQ(CFUUIDGetUUIDBytes(r).byte6 >> 4, 4);
}

// New UUIDs come from random bytes drawn ahead in blocks: many in a row,
// across several blocks, are all different and all version 4, and a forked
// child never makes the UUID its parent makes next.
TEST(CFUUID, NewOnesAreDistinctInARowAndAcrossAFork) {
    auto bytes = [](CFUUIDRef u) {
        const CFUUIDBytes b = CFUUIDGetUUIDBytes(u);
        std::array<UInt8, 16> a;
        std::memcpy(a.data(), &b, 16);
        return a;
    };
    std::set<std::array<UInt8, 16>> seen;
    for (int i = 0; i < 2000; ++i) {
        CFHold<CFUUIDRef> u(CFUUIDCreate(nullptr));
        ASSERT_TRUE(u.get());
        const auto a = bytes(u);
        EXPECT_EQ(a[6] >> 4, 4);
        // The top two bits of byte 8 are the variant, binary 10, so that byte lies between 0x80
        // and 0xBF.
        EXPECT_EQ(a[8] >> 6, 2);
        EXPECT_TRUE(seen.insert(a).second) << i;
    }
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // Forking after the loop gives the child a copy of any random bytes the parent has drawn but
    // not yet used.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it does not run the remaining tests or flush output
    // buffers copied from the parent. Its status says whether all 16 bytes were written.
    if (child == 0) {
        CFHold<CFUUIDRef> u(CFUUIDCreate(nullptr));
        const auto a = bytes(u);
        const bool sent = ::write(pipe[1], a.data(), a.size()) == ssize_t(a.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe[1]);
    std::array<UInt8, 16> theirs{};
    // The parent has closed its own write end, so a child that dies without writing ends this read
    // with 0 instead of blocking it.
    ASSERT_EQ(::read(pipe[0], theirs.data(), theirs.size()), ssize_t(theirs.size()));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // This is the parent's first UUID since the fork, the one that would equal the child's if both
    // went on through the same bytes.
    CFHold<CFUUIDRef> mine(CFUUIDCreate(nullptr));
    EXPECT_NE(bytes(mine), theirs);
}

TEST(CFError, DescribesItselfAndAnswersAsARuntimeObject) {
    CFHold<CFErrorRef> plain(CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -50, nullptr));
    CFHold<CFStringRef> d(CFErrorCopyDescription(plain));
    // With no user info, the sentence is built from the domain's text and the code.
    EXPECT_EQ(utf8(d), "The operation couldn't be completed. (NSOSStatusErrorDomain error -50.)");
    const void* keys[] = {kCFErrorLocalizedDescriptionKey};
    const void* values[] = {CFSTR("Disk full")};
    CFHold<CFDictionaryRef> info(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                    &kCFTypeDictionaryValueCallBacks));
    CFHold<CFErrorRef> e(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 28, info));
    // Takes in whatever the messages below autorelease and lasts until text has been read.
    objc::AutoreleasePool pool;
    EXPECT_EQ(objc::msg<long>(CFBridgingId(e.get()), "code"), 28);
    auto* text = objc::msg<__CFString*>(CFBridgingId(e.get()), "localizedDescription");
    // A description supplied in the user info replaces the built sentence.
    EXPECT_EQ(utf8(text), "Disk full");
}
