// The framesetter's suggested sizes, which are kept by text, font and width:
// each variant measured after the others were kept still gets its own size,
// the size a first measurement of it gives.
#include "platform/coretext/CoreText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Measured {
    double width, height;
    CFIndex fitted;
    bool operator==(Measured const&) const = default;
};

// `text` in the font, with a paragraph style that clips lines when `clip`.
Measured measure(std::u16string const& text, CTFontRef font, double width, bool clip = false) {
    CFStringRef chars =
        CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<UniChar const*>(text.data()), CFIndex(text.size()));
    CFMutableDictionaryRef attrs =
        CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(attrs, kCTFontAttributeName, font);
    CTParagraphStyleRef style = nullptr;
    if (clip) {
        CTLineBreakMode const mode = kCTLineBreakByClipping;
        CTParagraphStyleSetting const setting{kCTParagraphStyleSpecifierLineBreakMode, sizeof mode, &mode};
        style = CTParagraphStyleCreate(&setting, 1);
        CFDictionarySetValue(attrs, kCTParagraphStyleAttributeName, style);
    }
    CFAttributedStringRef s = CFAttributedStringCreate(kCFAllocatorDefault, chars, attrs);
    CTFramesetterRef setter = CTFramesetterCreateWithAttributedString(s);
    CFRange fit{};
    CGSize const size = CTFramesetterSuggestFrameSizeWithConstraints(setter, CFRangeMake(0, 0), nullptr,
                                                                     CGSizeMake(width, 1e6), &fit);
    for (CFTypeRef o : {CFTypeRef(setter), CFTypeRef(s), CFTypeRef(attrs), CFTypeRef(chars)}) CFRelease(o);
    if (style) CFRelease(style);
    return {size.width, size.height, fit.length};
}

TEST(TextSizes, EachTextFontAndWidthKeepsItsOwnSize) {
    CTFontRef small = CTFontCreateWithName(CFSTR("Helvetica"), 12, nullptr);
    CTFontRef large = CTFontCreateWithName(CFSTR("Helvetica"), 24, nullptr);
    CTFontRef bold = CTFontCreateWithName(CFSTR("Helvetica-Bold"), 12, nullptr);
    struct Case {
        std::u16string text;
        CTFontRef font;
        double width;
        bool clip;
    };
    const std::vector<Case> cases{
        {u"Velocity curve", small, 1e6, false}, {u"Velocity curve", large, 1e6, false},
        {u"Velocity curve", bold, 1e6, false},  {u"Velocity curves", small, 1e6, false},
        {u"Velocity curve", small, 40, false},  {u"Velocity curve", small, 40, true},
    };
    // Measured once each, then again in the other order once all are kept.
    std::vector<Measured> first;
    for (Case const& c : cases) first.push_back(measure(c.text, c.font, c.width, c.clip));
    for (std::size_t i = cases.size(); i-- > 0;) {
        Case const& c = cases[i];
        EXPECT_EQ(measure(c.text, c.font, c.width, c.clip), first[i]) << i;
    }
    EXPECT_NEAR(first[1].width, 2 * first[0].width, 1.0);
    EXPECT_GT(first[2].width, first[0].width);
    EXPECT_GT(first[3].width, first[0].width);
    EXPECT_GT(first[4].height, first[0].height); // wrapped onto two lines
    EXPECT_EQ(first[5].height, first[0].height); // clipped to one
    EXPECT_EQ(first[0].fitted, 14);
    for (CTFontRef f : {small, large, bold}) CFRelease(f);
}

} // namespace
