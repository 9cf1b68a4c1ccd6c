#pragma once
// Inside the Core Text stand-in.
#include "platform/coretext/CoreText.h"
#include "platform/coregraphics/cg_impl.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ct {

struct GlyphCache;
std::shared_ptr<GlyphCache> makeGlyphCache();
struct FallbackCache;
std::shared_ptr<FallbackCache> makeFallbackCache();

// One font file's face, alive as long as the cairo font face made over it.
struct Face {
    std::vector<unsigned char> bytes;
    FT_Face ft = nullptr;
    hb_face_t* hb = nullptr;
    std::string family;
    std::string path; // empty for fonts made from data
    CTFontSymbolicTraits traits = 0;
    cairo_font_face_t* cairo = nullptr;
    // Rasterised glyphs, shared by every size and context drawing the face.
    std::shared_ptr<GlyphCache> glyphs = makeGlyphCache();
    // The fonts that stand in for characters the face lacks.
    std::shared_ptr<FallbackCache> fallbacks = makeFallbackCache();
};

struct Font : __CTFont, cg::Identity<Font> {
    static constexpr const char* kClassName = "__CTFont";
    cairo_font_face_t* cairo; // a reference, which keeps the face
    Face* face;
    CGFloat size;
    hb_font_t* hb;
    Font(cairo_font_face_t* c, Face* f, CGFloat s);
    ~Font();
    CGFloat scale() const { return size / face->ft->units_per_EM; }
};

// Whether shaping in the font shows the code point as it should: the font
// has a glyph for it, or it is one that shaping hides (a control, a joiner,
// a variation selector).
bool hasGlyph(Font const& font, char32_t c);
// The first font that fontconfig ranks after this one for its family (our
// configuration names the fallbacks of each kind of family) that has glyphs
// for all the code points, at this font's size; null when none has. Owned
// by the font's face.
CTFontRef fallbackFont(Font const& font, char32_t const* codePoints, std::size_t count);

// Glyphs (in user space, the font matrix mapping font space into it) filled
// in the context's fill colour from cached masks. False when the transform
// is one the cache does not serve; the caller then fills the outlines.
bool drawGlyphMasks(cg::Context& x, Font const& font, cairo_matrix_t const& fontMatrix, cairo_glyph_t const* glyphs,
                    std::size_t count);

struct GraphicsFont : CGFont, cg::Identity<GraphicsFont> {
    static constexpr const char* kClassName = "__CGFont";
    cairo_font_face_t* cairo;
    Face* face;
    ~GraphicsFont() { cairo_font_face_destroy(cairo); }
};

struct ParagraphStyle : __CTParagraphStyle, cg::Identity<ParagraphStyle> {
    static constexpr const char* kClassName = "__CTParagraphStyle";
    CTTextAlignment alignment = kCTTextAlignmentNatural;
    CTLineBreakMode lineBreak = kCTLineBreakByWordWrapping;
};

// UTF-16 text with its attributes as runs: each run holds a reference to
// one dictionary and ends where the next begins. Neighbouring runs never
// hold equal dictionaries, so a run is the longest range of equal attributes
// (and shapes as one) and a text of any length edits in time proportional
// to its runs.
struct AttributedString : __CFAttributedString, cg::Identity<AttributedString> {
    static constexpr const char* kClassName = "__NSCFAttributedString";
    struct AttributeRun {
        CFIndex end;
        CFDictionaryRef attributes;
    };
    std::vector<UniChar> chars;
    std::vector<AttributeRun> runs; // empty exactly when the text is
    mutable CFStringRef string = nullptr; // made on demand, dropped by edits
    bool isMutable = false;

    AttributedString() = default;
    AttributedString(AttributedString const&) = delete;
    AttributedString& operator=(AttributedString const&) = delete;
    ~AttributedString();
    CFIndex length() const { return CFIndex(chars.size()); }
    // The attributes at a position; an empty dictionary for an empty string.
    CFDictionaryRef at(CFIndex pos) const;
    // The end of the run holding `pos` (a position inside the text).
    CFIndex runEnd(CFIndex pos) const { return runs[runIndex(pos)].end; }
    // The runs around `pos` inside `limit` whose attributes pass `same`.
    template <class Same>
    CFRange around(CFIndex pos, CFRange limit, Same same) const {
        std::size_t const i = runIndex(pos);
        std::size_t a = i, b = i;
        while (a > 0 && same(runs[a - 1].attributes, runs[i].attributes)) --a;
        while (b + 1 < runs.size() && same(runs[b + 1].attributes, runs[i].attributes)) ++b;
        CFIndex const from = std::max(a ? runs[a - 1].end : 0, limit.location);
        CFIndex const to = std::min(runs[b].end, limit.location + limit.length);
        return CFRangeMake(from, std::max<CFIndex>(0, to - from));
    }
    void assign(CFRange r, CFDictionaryRef dict);
    void replace(CFRange r, UniChar const* text, CFIndex n);
    void edited();
    // A copy of [r) of another string.
    void copyFrom(AttributedString const& from, CFRange r);

private:
    std::size_t runIndex(CFIndex pos) const;
    CFIndex runStart(std::size_t i) const { return i ? runs[i - 1].end : 0; }
    // A run boundary at `pos`, splitting the run across it.
    void split(CFIndex pos);
    // Run i joins its neighbours that hold an equal dictionary.
    void join(std::size_t i);
};

CFDictionaryRef emptyAttributes();
// The grapheme cluster holding `index` of the text.
CFRange composedRange(UniChar const* text, CFIndex length, CFIndex index);

// Glyph outlines as they are in the font: the text engine lays out with
// unhinted advances and draws what it measured.
void setUnhinted(cairo_t* cr);

// A face from bytes, or null when they are no font.
cairo_font_face_t* openFace(std::vector<unsigned char> bytes, std::string const& path, Face*& face);

} // namespace ct
