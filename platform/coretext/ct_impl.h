#pragma once
// Inside the Core Text stand-in.
#include "platform/coretext/CoreText.h"
#include "platform/coregraphics/cg_impl.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <string>
#include <vector>

namespace ct {

// One font file's face, alive as long as the cairo font face made over it.
struct Face {
    std::vector<unsigned char> bytes;
    FT_Face ft = nullptr;
    hb_face_t* hb = nullptr;
    std::string family;
    std::string path; // empty for fonts made from data
    CTFontSymbolicTraits traits = 0;
    cairo_font_face_t* cairo = nullptr;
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

// UTF-16 text with one attribute dictionary per code unit (each entry holds
// a reference), so edits and runs stay simple for the short texts of a UI.
struct AttributedString : __CFAttributedString, cg::Identity<AttributedString> {
    static constexpr const char* kClassName = "__NSCFAttributedString";
    std::vector<UniChar> chars;
    std::vector<CFDictionaryRef> attributes;
    mutable CFStringRef string = nullptr; // made on demand, dropped by edits
    bool isMutable = false;

    AttributedString() = default;
    AttributedString(AttributedString const&) = delete;
    AttributedString& operator=(AttributedString const&) = delete;
    ~AttributedString();
    CFIndex length() const { return CFIndex(chars.size()); }
    // The attributes at a position; an empty dictionary for an empty string.
    CFDictionaryRef at(CFIndex pos) const;
    // The positions around `pos` inside `limit` whose attributes pass `same`.
    template <class Same>
    CFRange around(CFIndex pos, CFRange limit, Same same) const {
        CFIndex a = pos, b = pos + 1;
        while (a > limit.location && same(attributes[std::size_t(a - 1)], attributes[std::size_t(pos)])) --a;
        while (b < limit.location + limit.length && same(attributes[std::size_t(b)], attributes[std::size_t(pos)])) ++b;
        return CFRangeMake(a, b - a);
    }
    void assign(CFRange r, CFDictionaryRef dict);
    void replace(CFRange r, UniChar const* text, CFIndex n);
    void edited();
};

CFDictionaryRef emptyAttributes();
// The grapheme cluster holding `index` of the text.
CFRange composedRange(UniChar const* text, CFIndex length, CFIndex index);

// A face from bytes, or null when they are no font.
cairo_font_face_t* openFace(std::vector<unsigned char> bytes, std::string const& path, Face*& face);

} // namespace ct
