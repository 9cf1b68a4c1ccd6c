#pragma once
// The Core Text stand-in: fonts found through fontconfig (with our own
// configuration mapping the platform's font names onto DejaVu), read by
// FreeType, shaped by HarfBuzz and drawn by cairo into Core Graphics
// contexts. Text layout covers what the toolkit's text engine uses:
// attributed strings with attribute runs, bidirectional lines (ICU's
// algorithm) of glyph runs, lines broken at ICU's line-break opportunities
// to fit a width (a word wider than the width breaks between clusters),
// caret offsets and hit tests in UTF-16 units, paragraph alignment and
// line-break mode.
#include "platform/coregraphics/CoreGraphics.h"

struct __CTFont : objc_object {};
struct __CTLine : objc_object {};
struct __CTRun : objc_object {};
struct __CTFramesetter : objc_object {};
struct __CTFrame : objc_object {};
struct __CTParagraphStyle : objc_object {};
struct __CFAttributedString : objc_object {};
typedef __CFAttributedString* CFMutableAttributedStringRef;
struct CGFont : objc_object {};
typedef const __CTFont* CTFontRef;
typedef const __CTLine* CTLineRef;
typedef const __CTRun* CTRunRef;
typedef const __CTFramesetter* CTFramesetterRef;
typedef const __CTFrame* CTFrameRef;
typedef const __CTParagraphStyle* CTParagraphStyleRef;
typedef const __CFAttributedString* CFAttributedStringRef;
typedef CGFont* CGFontRef;

typedef std::uint32_t CTFontSymbolicTraits;
enum : CTFontSymbolicTraits { kCTFontItalicTrait = 1u << 0, kCTFontBoldTrait = 1u << 1 };
typedef std::uint8_t CTTextAlignment;
enum : CTTextAlignment {
    kCTTextAlignmentLeft = 0,
    kCTTextAlignmentRight = 1,
    kCTTextAlignmentCenter = 2,
    kCTTextAlignmentJustified = 3,
    kCTTextAlignmentNatural = 4,
};
typedef std::uint8_t CTLineBreakMode;
enum : CTLineBreakMode {
    kCTLineBreakByWordWrapping = 0,
    kCTLineBreakByCharWrapping = 1,
    kCTLineBreakByClipping = 2,
};
typedef std::uint32_t CTRunStatus;
enum : CTRunStatus { kCTRunStatusNoStatus = 0, kCTRunStatusRightToLeft = 1u << 0 };
typedef std::uint32_t CTParagraphStyleSpecifier;
enum : CTParagraphStyleSpecifier { kCTParagraphStyleSpecifierAlignment = 0, kCTParagraphStyleSpecifierLineBreakMode = 6 };
struct CTParagraphStyleSetting {
    CTParagraphStyleSpecifier spec;
    std::size_t valueSize;
    const void* value;
};

extern "C" {
extern const CFStringRef kCTFontAttributeName;
extern const CFStringRef kCTParagraphStyleAttributeName;
extern const CFStringRef kCTForegroundColorFromContextAttributeName;

CGFontRef CGFontCreateWithDataProvider(CGDataProviderRef provider);
void CGFontRelease(CGFontRef font);

// The best match of the family; null when there is no font at all.
CTFontRef CTFontCreateWithName(CFStringRef name, CGFloat size, const CGAffineTransform* matrix);
CTFontRef CTFontCreateWithGraphicsFont(CGFontRef graphicsFont, CGFloat size, const CGAffineTransform* matrix,
                                       const void* attributes);
// Null when the family has no face with those traits.
CTFontRef CTFontCreateCopyWithSymbolicTraits(CTFontRef font, CGFloat size, const CGAffineTransform* matrix,
                                             CTFontSymbolicTraits value, CTFontSymbolicTraits mask);
CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font);
CFStringRef CTFontCopyFamilyName(CTFontRef font);
CGFloat CTFontGetSize(CTFontRef font);
CGFloat CTFontGetAscent(CTFontRef font);
CGFloat CTFontGetDescent(CTFontRef font);
CGFloat CTFontGetLeading(CTFontRef font);
CGFloat CTFontGetCapHeight(CTFontRef font);
std::uint32_t CTFontGetUnitsPerEm(CTFontRef font);
// Glyphs at positions in text space (the text matrix maps them into user
// space, the text position adds to them), in the context's fill colour, or
// joining the clip in the clip mode.
void CTFontDrawGlyphs(CTFontRef font, const CGGlyph* glyphs, const CGPoint* positions, std::size_t count,
                      CGContextRef context);

CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, std::size_t count);
// False when the specifier is unknown or the size differs; the default
// value is written when the style is null.
bool CTParagraphStyleGetValueForSpecifier(CTParagraphStyleRef style, CTParagraphStyleSpecifier spec,
                                          std::size_t valueBufferSize, void* valueBuffer);

// The attributes (a dictionary, retained) apply to the whole string.
CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef alloc, CFStringRef str, CFDictionaryRef attributes);
CFStringRef CFAttributedStringGetString(CFAttributedStringRef str);
CFIndex CFAttributedStringGetLength(CFAttributedStringRef str);
CFDictionaryRef CFAttributedStringGetAttributes(CFAttributedStringRef str, CFIndex loc, CFRange* effectiveRange);
CFTypeRef CFAttributedStringGetAttribute(CFAttributedStringRef str, CFIndex loc, CFStringRef name, CFRange* effectiveRange);
CFDictionaryRef CFAttributedStringGetAttributesAndLongestEffectiveRange(CFAttributedStringRef str, CFIndex loc,
                                                                        CFRange inRange, CFRange* longestEffectiveRange);
CFTypeRef CFAttributedStringGetAttributeAndLongestEffectiveRange(CFAttributedStringRef str, CFIndex loc, CFStringRef name,
                                                                 CFRange inRange, CFRange* longestEffectiveRange);
// A copy of the range with its attributes, indices counted from its start.
CFAttributedStringRef CFAttributedStringCreateWithSubstring(CFAllocatorRef alloc, CFAttributedStringRef str, CFRange range);
CFMutableAttributedStringRef CFAttributedStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableAttributedStringRef CFAttributedStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                                                 CFAttributedStringRef str);
// Inserted characters take the attributes of the first replaced one, or of
// the one before the range when it is empty (the first one at 0).
void CFAttributedStringReplaceString(CFMutableAttributedStringRef str, CFRange range, CFStringRef replacement);
void CFAttributedStringSetAttributes(CFMutableAttributedStringRef str, CFRange range, CFDictionaryRef replacement,
                                     Boolean clearOtherAttributes);
void CFAttributedStringSetAttribute(CFMutableAttributedStringRef str, CFRange range, CFStringRef name, CFTypeRef value);
void CFAttributedStringBeginEditing(CFMutableAttributedStringRef str);
void CFAttributedStringEndEditing(CFMutableAttributedStringRef str);
// The user-perceived character (grapheme cluster) holding the index; it
// lives with the text engine because it needs the Unicode break rules.
CFRange CFStringGetRangeOfComposedCharactersAtIndex(CFStringRef str, CFIndex index);

CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef str);
// The width; ascent, descent and leading through the pointers when given.
double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
// The width of the white space that ends the line (within its width).
double CTLineGetTrailingWhitespaceWidth(CTLineRef line);
CFArrayRef CTLineGetGlyphRuns(CTLineRef line);
CFRange CTLineGetStringRange(CTLineRef line);
// The caret position of a string index along the line (its leading edge),
// and through the pointer the other caret at a direction boundary.
CGFloat CTLineGetOffsetForStringIndex(CTLineRef line, CFIndex charIndex, CGFloat* secondaryOffset);
// The caret boundary nearest to the x of the position (line coordinates).
CFIndex CTLineGetStringIndexForPosition(CTLineRef line, CGPoint position);

CFIndex CTRunGetGlyphCount(CTRunRef run);
const CGGlyph* CTRunGetGlyphsPtr(CTRunRef run);
const CGPoint* CTRunGetPositionsPtr(CTRunRef run);
const CFIndex* CTRunGetStringIndicesPtr(CTRunRef run);
CFDictionaryRef CTRunGetAttributes(CTRunRef run);
CFRange CTRunGetStringRange(CTRunRef run);
CTRunStatus CTRunGetStatus(CTRunRef run);

CTFramesetterRef CTFramesetterCreateWithAttributedString(CFAttributedStringRef str);
CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef fs, CFRange range, CFDictionaryRef attributes,
                                                    CGSize constraints, CFRange* fitRange);
// Lines laid out in the path's bounding box, the first at its top.
CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef fs, CFRange range, CGPathRef path, CFDictionaryRef attributes);
CFArrayRef CTFrameGetLines(CTFrameRef frame);
// Baseline origins, y upwards from the bottom of the frame's box.
void CTFrameGetLineOrigins(CTFrameRef frame, CFRange range, CGPoint* origins);
CGPathRef CTFrameGetPath(CTFrameRef frame);
}
