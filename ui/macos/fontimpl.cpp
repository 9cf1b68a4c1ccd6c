/*
 * Makes a font from a family name, a stream or a ready platform font, reads its metrics once and
 * measures text with it. The measurements go through makeAttributedString, which joins text, font
 * and alignment, and then through a Core Text line or framesetter. Bounds and paragraphs are kept
 * in caches, which the const methods fill; widths are worked out on each call. The font does not
 * change after construction, so cached results stay right.
 */
#include "ui/macos/fontimpl.h"

#include "foundation/coresupport.h"
#include "ui/macos/conversions.h"

#include <limits>
#include <stdexcept>

namespace KRUi {

KRLib::Ref<__CFAttributedString const, KRLib::CFRelease> makeAttributedString(std::string_view utf8, CTFontRef font,
                                                                              int alignment) {
    // A strict conversion: it gives null for malformed UTF-8, which leads to the repair below.
    KRLib::Ref<__CFString const, KRLib::CFRelease> text(CFStringCreateWithBytes(
        kCFAllocatorDefault, reinterpret_cast<UInt8 const*>(utf8.data()), CFIndex(utf8.size()), kCFStringEncodingUTF8, false));
    // Bytes that are no UTF-8 show as replacement characters, not as nothing.
    if (!text) {
        std::u16string const units = shownUtf16(utf8);
        text = KRLib::Ref<__CFString const, KRLib::CFRelease>(CFStringCreateWithCharacters(
            kCFAllocatorDefault, reinterpret_cast<UniChar const*>(units.data()), CFIndex(units.size())));
    }
    if (!text) return {};
    KRLib::Ref<__CFDictionary, KRLib::CFRelease> attrs(
        CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(attrs.get(), kCTFontAttributeName, font);
    // A negative alignment leaves the style out, and Core Text uses its natural alignment.
    if (alignment >= 0) {
        CTTextAlignment const a = CTTextAlignment(alignment);
        // The setting points at a, which must live until the style is created and has copied it.
        CTParagraphStyleSetting const setting{kCTParagraphStyleSpecifierAlignment, sizeof a, &a};
        KRLib::Ref<__CTParagraphStyle const, KRLib::CFRelease> style(CTParagraphStyleCreate(&setting, 1));
        CFDictionarySetValue(attrs.get(), kCTParagraphStyleAttributeName, style.get());
    }
    return KRLib::Ref<__CFAttributedString const, KRLib::CFRelease>(
        CFAttributedStringCreate(kCFAllocatorDefault, text.get(), attrs.get()));
}

Font::Impl::Impl(std::string const& family, double size, unsigned face) {
    auto name = KRLib::makeCFString(family);
    font_ = FontRef(CTFontCreateWithName(name.get(), size, nullptr));
    // Thrown before applyFace, which asks the font for traits and metrics.
    if (!font_) throw std::runtime_error("Could not create font");
    applyFace(face);
}

Font::Impl::Impl(KRLib::IO::InStream& in, double size, unsigned face) {
    KRLib::CFData data(in);
    KRLib::Ref<CGDataProvider, KRLib::CFRelease> provider(CGDataProviderCreateWithCFData(data.get()));
    KRLib::Ref<::CGFont, KRLib::CFRelease> graphicsFont(CGFontCreateWithDataProvider(provider.get()));
    // Data that is no font gives no graphics font; font_ then stays empty and the check below
    // throws.
    if (graphicsFont) font_ = FontRef(CTFontCreateWithGraphicsFont(graphicsFont.get(), size, nullptr, nullptr));
    if (!font_) throw std::runtime_error("Could not create font");
    applyFace(face);
}

Font::Impl::Impl(FontRef font, unsigned face) : font_(std::move(font)) { applyFace(face); }

// Takes the font with the traits it has, without asking for bold or italic.
Font::Impl::Impl(FontRef font) : font_(std::move(font)) { readMetrics(); }

void Font::Impl::applyFace(unsigned face) {
    // A family without the variant keeps the font it has.
    auto with = [&](CTFontSymbolicTraits trait) {
        // Size 0 keeps the font's size. The trait is both value and mask, so just that bit changes
        // and bold survives when italic follows.
        if (FontRef v{CTFontCreateCopyWithSymbolicTraits(font_.get(), 0, nullptr, trait, trait)}) font_ = std::move(v);
    };
    if (face & Font::Bold) with(kCTFontBoldTrait);
    if (face & Font::Italic) with(kCTFontItalicTrait);
    // Last, so that the numbers are those of the variant and not of the base font.
    readMetrics();
}

void Font::Impl::readMetrics() {
    ascent_ = CTFontGetAscent(font_.get());
    descent_ = CTFontGetDescent(font_.get());
    leading_ = CTFontGetLeading(font_.get());
    lineHeight_ = leading_ + ascent_ + descent_;
    capHeight_ = CTFontGetCapHeight(font_.get());
}

std::string Font::Impl::name() const {
    KRLib::Ref<__CFString const, KRLib::CFRelease> family(CTFontCopyFamilyName(font_.get()));
    return family ? KRLib::CFWCS(family.get()).str() : std::string();
}

double Font::Impl::size() const { return CTFontGetSize(font_.get()); }

double Font::Impl::calculateWidth(std::string_view utf8, bool) const {
    auto text = makeAttributedString(utf8, font_.get());
    if (!text) return 0;
    KRLib::Ref<__CTLine const, KRLib::CFRelease> line(CTLineCreateWithAttributedString(text.get()));
    return line ? CTLineGetTypographicBounds(line.get(), nullptr, nullptr, nullptr) : 0;
}

Point Font::Impl::calculateBounds(std::string_view utf8, bool) const {
    // The text alone is the key, as one cache serves one font.
    return bounds_.get(utf8, [&] { return layoutBounds(utf8); });
}

namespace {

// The text, then the alignment and the box's width and height as bytes.
std::string paragraphKey(std::string_view utf8, int alignment, double width, double height) {
    // The numbers take a fixed count of bytes at the end, so a text with zero bytes in it cannot
    // be mistaken for another key. With a 4-byte int and 8-byte doubles, "Hi" gives 2 + 1 + 4 + 8
    // + 8 = 23 bytes.
    std::string key(utf8);
    key.push_back('\0');
    key.append(reinterpret_cast<char const*>(&alignment), sizeof alignment);
    key.append(reinterpret_cast<char const*>(&width), sizeof width);
    key.append(reinterpret_cast<char const*>(&height), sizeof height);
    return key;
}

} // namespace

Font::Impl::Paragraph Font::Impl::paragraph(std::string_view utf8, int alignment, double width, double height) const {
    return paragraphs_.get(paragraphKey(utf8, alignment, width, height),
                           [&] { return layoutParagraph(utf8, alignment, width, height); });
}

// As wide as the text or the box, whichever is wider, and as high as the
// text's lines; a text of no size takes the room of one letter.
Font::Impl::Paragraph Font::Impl::layoutParagraph(std::string_view utf8, int alignment, double width,
                                                  double height) const {
    auto text = makeAttributedString(utf8, font_.get(), alignment);
    if (!text) return {};
    KRLib::Ref<__CTFramesetter const, KRLib::CFRelease> setter(CTFramesetterCreateWithAttributedString(text.get()));
    // No limit on the width: lines break where the text itself breaks them.
    CGSize const suggested = CTFramesetterSuggestFrameSizeWithConstraints(
        setter.get(), CFRangeMake(0, 0), nullptr, CGSizeMake(std::numeric_limits<double>::max(), height), nullptr);
    Point size(suggested.width, suggested.height);
    if (size.x <= 0 || size.y <= 0) size = Point(calculateWidth("A", false), lineHeight_);
    KRLib::Ref<CGPath, KRLib::CFRelease> path(CGPathCreateMutable());
    // Alignment needs the box to work in: a text 40 wide in a box of 100 gets a path 100 wide,
    // while the size returned stays 40.
    CGPathAddRect(path.get(), nullptr, CGRectMake(0, 0, std::max(size.x, width), size.y));
    CTFrameRef const frame = CTFramesetterCreateFrame(setter.get(), CFRangeMake(0, 0), path.get(), nullptr);
    // Callers must check the frame on its own: the size can be set without it.
    if (!frame) return {size, nullptr};
    // The create call gives one reference; the last copy of the paragraph releases it.
    return {size, std::shared_ptr<__CTFrame const>(frame, [](CTFrameRef f) { CFRelease(f); })};
}

Point Font::Impl::layoutBounds(std::string_view utf8) const {
    auto text = makeAttributedString(utf8, font_.get());
    if (!text) return {};
    KRLib::Ref<__CTFramesetter const, KRLib::CFRelease> setter(CTFramesetterCreateWithAttributedString(text.get()));
    if (!setter) return {};
    constexpr double Huge = std::numeric_limits<double>::max();
    CGSize const s = CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CFRangeMake(0, 0), nullptr,
                                                                  CGSizeMake(Huge, Huge), nullptr);
    return {s.width, s.height};
}

} // namespace KRUi
