// Tabs in laid-out text reach the next of the default stops, every 28
// points from the start of each line, as in the platform's text system.
#include "platform/coretext/CoreText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double TsStop = 28;

// Text in one font, ready for a line or a framesetter. It owns the font and the string, and
// copying is deleted because two copies would release the same references.
struct TsText {
    CTFontRef font = CTFontCreateWithName(CFSTR("Helvetica"), 12, nullptr);
    CFAttributedStringRef string = nullptr;
    explicit TsText(std::u16string const& text) {
        CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<UniChar const*>(text.data()),
                                                     CFIndex(text.size()));
        void const* keys[] = {kCTFontAttributeName};
        void const* values[] = {font};
        CFDictionaryRef attrs = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                   &kCFTypeDictionaryValueCallBacks);
        string = CFAttributedStringCreate(kCFAllocatorDefault, s, attrs);
        CFRelease(attrs);
        CFRelease(s);
    }
    ~TsText() {
        CFRelease(string);
        CFRelease(font);
    }
    TsText(TsText const&) = delete;
    TsText& operator=(TsText const&) = delete;
};

// Width of the text as a single line that does not wrap. The tests build their expected values
// from it, so they depend on the stops and not on the font's measures.
double tsLineWidth(std::u16string const& text) {
    TsText t(text);
    CTLineRef line = CTLineCreateWithAttributedString(t.string);
    double const w = CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr);
    CFRelease(line);
    return w;
}

// The stop strictly after x: 0 gives 28, 27 gives 28, and 28 itself gives 56. A tab that starts on
// a stop therefore still moves on by a whole one.
double tsNextStop(double x) { return (std::floor(x / TsStop) + 1) * TsStop; }

// Size of the text wrapped at the width. A range of length 0 stands for the text to its end, and
// the height is large enough not to limit anything.
CGSize tsFrameSize(std::u16string const& text, double width) {
    TsText t(text);
    CTFramesetterRef fs = CTFramesetterCreateWithAttributedString(t.string);
    CGSize const size = CTFramesetterSuggestFrameSizeWithConstraints(fs, CFRangeMake(0, 0), nullptr,
                                                                     CGSizeMake(width, 1e6), nullptr);
    CFRelease(fs);
    return size;
}

} // namespace

TEST(TabStops, ATabReachesTheNextStopOfItsLine) {
    double const ab = tsLineWidth(u"ab"), x = tsLineWidth(u"x"), word = tsLineWidth(u"abcdefghijk");
    ASSERT_GT(ab, 0);
    // The cases below count on "ab" ending before the first stop. If it reached further, a tab
    // after it would go to 56 and the expected widths would be wrong.
    ASSERT_LT(ab, TsStop);
    ASSERT_GT(word, TsStop); // reaches past the first stop
    struct Case {
        char const* what;
        std::u16string text;
        double width;
    };
    // For "ab\t\tx" the first tab goes from the end of "ab" to 28, the second from 28 to 56, and x
    // follows there.
    Case const cases[] = {
        {"a tab alone", u"\t", TsStop},
        {"two tabs", u"\t\t", 2 * TsStop},
        {"text before a tab", u"ab\tx", TsStop + x},
        {"text past the first stop", u"abcdefghijk\tx", tsNextStop(word) + x},
        {"tabs after text", u"ab\t\tx", 2 * TsStop + x},
        {"a tab after a stop reached", u"\tab\tx", 2 * TsStop + x},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(tsLineWidth(c.text), c.width, 1e-6);
    }
}

TEST(TabStops, CaretsAfterATabStandOnTheStop) {
    TsText t(u"ab\tx");
    CTLineRef line = CTLineCreateWithAttributedString(t.string);
    // Index 3 is the x after the tab, index 2 the tab itself, whose caret stands where "ab" ends.
    EXPECT_NEAR(CTLineGetOffsetForStringIndex(line, 3, nullptr), TsStop, 1e-6);
    double const ab = CTLineGetOffsetForStringIndex(line, 2, nullptr);
    EXPECT_NEAR(ab, tsLineWidth(u"ab"), 1e-6);
    // A click in the tab's space lands on either side of it.
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(ab + 2, 0)), 2);
    // The tab's space is split like a wide character: near its left edge the index before the tab
    // is returned, near its right edge the one after.
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(TsStop - 2, 0)), 3);
    CFRelease(line);
}

TEST(TabStops, WrappedLinesStartTheirStopsAgainAndTabsCountWhenLinesAreCut) {
    double const cd = tsLineWidth(u"cd"), ef = tsLineWidth(u"ef");
    // Height of one line, taken from the framesetter itself, so the heights below can be checked
    // as multiples of it.
    double const lineHeight = tsFrameSize(u"ab", 1e6).height;
    // "ab\tcd\t" reaches 28 + cd; "ef" after the next stop would pass 60.
    ASSERT_LT(TsStop + cd, 60);
    ASSERT_GT(2 * TsStop + ef, 60);
    CGSize const wrapped = tsFrameSize(u"ab\tcd\tef", 60);
    EXPECT_NEAR(wrapped.height, 2 * lineHeight, 1e-6);
    // The tab at which the first line breaks is not counted in the width: the line ends with "cd",
    // at 28 + cd, and not at the stop at 56.
    EXPECT_NEAR(wrapped.width, TsStop + cd, 1e-5);
    // Measured from the paragraph's start, "ef\tgh" would pass 60 too.
    CGSize const four = tsFrameSize(u"ab\tcd\tef\tgh", 60);
    EXPECT_NEAR(four.height, 2 * lineHeight, 1e-6);
    // The second line is "ef\tgh" with stops counted from its own start, so gh begins at 28. The
    // frame is as wide as the wider of the two lines.
    EXPECT_NEAR(four.width, std::max(TsStop + cd, TsStop + tsLineWidth(u"gh")), 1e-5);
    CGSize const whole = tsFrameSize(u"ab\tcd\tef", 1e6);
    EXPECT_NEAR(whole.height, lineHeight, 1e-6);
    EXPECT_NEAR(whole.width, 2 * TsStop + ef, 1e-5);
    // The second paragraph's tab counts from its own start.
    CGSize const paragraphs = tsFrameSize(u"abcdefghijk\n\tx", 1e6);
    // Had the tab continued from the end of the first paragraph, x would stand at a later stop
    // than 28.
    EXPECT_NEAR(paragraphs.width, std::max(tsLineWidth(u"abcdefghijk"), TsStop + tsLineWidth(u"x")), 1e-5);
}
