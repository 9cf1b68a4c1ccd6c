/*
 * Checks attributed string edits, composed character ranges and laid-out lines through the
 * CoreFoundation and CoreText calls. One helper turns UTF-16 text into a string for all three
 * tests, the other wraps a value in a one-key dictionary so that attributes can be told apart by
 * comparing them. What a Create call returns is owned by the test and released at its end, while
 * what a Get call returns stays with the object it came from.
 */
#include "platform/coretext/CoreText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CFStringRef asText(std::u16string const& s) {
    return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<UniChar const*>(s.data()), CFIndex(s.size()));
}

// The dictionary's value callbacks retain the string, so the local reference is dropped before
// returning and the caller has just the dictionary to release.
CFDictionaryRef asAttrs(char const* value) {
    CFStringRef v = CFStringCreateWithCString(kCFAllocatorDefault, value, kCFStringEncodingUTF8);
    void const* keys[] = {CFSTR("k")};
    void const* values[] = {v};
    CFDictionaryRef d = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks);
    CFRelease(v);
    return d;
}

} // namespace

TEST(AttributedString, EditsKeepRunsAndInheritTheNeighboursAttributes) {
    CFMutableAttributedStringRef s = CFAttributedStringCreateMutable(kCFAllocatorDefault, 0);
    CFStringRef abc = asText(u"abcd");
    CFAttributedStringReplaceString(s, CFRangeMake(0, 0), abc);
    CFDictionaryRef x = asAttrs("x"), y = asAttrs("y");
    CFAttributedStringSetAttributes(s, CFRangeMake(0, 4), x, true);
    // Overwrites the second half, leaving "ab" with x and "cd" with y. The effective range asked
    // for at index 1 must therefore stop at 2.
    CFAttributedStringSetAttributes(s, CFRangeMake(2, 2), y, true);
    CFRange r{};
    EXPECT_TRUE(CFEqual(CFAttributedStringGetAttributes(s, 1, &r), x));
    EXPECT_EQ(r.location, 0);
    EXPECT_EQ(r.length, 2);
    // Inserting at 2 takes the attributes of the character before.
    CFStringRef z = asText(u"Z");
    CFAttributedStringReplaceString(s, CFRangeMake(2, 0), z);
    EXPECT_TRUE(CFEqual(CFAttributedStringGetAttributes(s, 2, nullptr), x));
    // Replacing takes the first replaced character's.
    CFAttributedStringReplaceString(s, CFRangeMake(3, 2), z);
    EXPECT_TRUE(CFEqual(CFAttributedStringGetAttributes(s, 3, nullptr), y));
    EXPECT_EQ(CFAttributedStringGetLength(s), 4);
    UniChar out[4];
    CFStringGetCharacters(CFAttributedStringGetString(s), CFRangeMake(0, 4), out);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out), 4), u"abZZ");
    CFRange longest{};
    // After both edits "abZZ" carries x, x, x, y: the inserted Z joined the run before it, so the
    // value at 0 reaches over three characters.
    CFAttributedStringGetAttributeAndLongestEffectiveRange(s, 0, CFSTR("k"), CFRangeMake(0, 4), &longest);
    EXPECT_EQ(longest.length, 3);
    for (CFTypeRef o : {CFTypeRef(s), CFTypeRef(abc), CFTypeRef(x), CFTypeRef(y), CFTypeRef(z)}) CFRelease(o);
}

TEST(AttributedString, ComposedCharactersAreGraphemeClusters) {
    // Eight UTF-16 units: a, e with its combining accent, a surrogate pair, CR LF, and z.
    std::u16string const text = u"ae\u0301\U0001D400\r\nz";
    CFStringRef s = asText(text);
    struct Case {
        CFIndex index, location, length;
    };
    // An index inside a cluster gives the range of the whole cluster: 2 is the accent and answers
    // {1, 2}, just as 1 does. Index 8 is the end of the text and gives an empty range.
    Case const cases[] = {{0, 0, 1}, {1, 1, 2}, {2, 1, 2}, {3, 3, 2}, {4, 3, 2}, {5, 5, 2}, {6, 5, 2}, {7, 7, 1}, {8, 8, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.index);
        CFRange const r = CFStringGetRangeOfComposedCharactersAtIndex(s, c.index);
        EXPECT_EQ(r.location, c.location);
        EXPECT_EQ(r.length, c.length);
    }
    CFRelease(s);
}

TEST(AttributedString, LinesGiveCaretOffsetsAndIndicesBothWays) {
    CTFontRef font = CTFontCreateWithName(CFSTR("Helvetica"), 12, nullptr);
    void const* keys[] = {kCTFontAttributeName};
    void const* values[] = {font};
    CFDictionaryRef attrs = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks);
    CFStringRef text = asText(u"ab \u05D0\u05D1");
    CFAttributedStringRef s = CFAttributedStringCreate(kCFAllocatorDefault, text, attrs);
    CTLineRef line = CTLineCreateWithAttributedString(s);
    double const width = CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr);
    // One run for "ab " and one for the Hebrew. The next line takes the run at index 1, so a
    // different count has to end the test here.
    ASSERT_EQ(CFArrayGetCount(CTLineGetGlyphRuns(line)), 2);
    auto hebrew = static_cast<CTRunRef>(CFArrayGetValueAtIndex(CTLineGetGlyphRuns(line), 1));
    EXPECT_EQ(CTRunGetStatus(hebrew), kCTRunStatusRightToLeft);
    // At the direction change the two carets differ: after the space, and
    // on the right edge of the first Hebrew letter, which is the line's end.
    CGFloat secondary = 0;
    CGFloat const primary = CTLineGetOffsetForStringIndex(line, 3, &secondary);
    EXPECT_NEAR(primary, width, 1e-9);
    EXPECT_LT(secondary, primary);
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(-5, 0)), 0);
    // Just inside the right end lies the leading edge of the first Hebrew letter, index 3,
    // although the last letter of the text is index 4.
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(width - 0.1, 0)), 3);
    for (CFTypeRef o : {CFTypeRef(line), CFTypeRef(s), CFTypeRef(text), CFTypeRef(attrs), CFTypeRef(font)}) CFRelease(o);
}
