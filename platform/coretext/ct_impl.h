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

// A face from bytes, or null when they are no font.
cairo_font_face_t* openFace(std::vector<unsigned char> bytes, std::string const& path, Face*& face);

} // namespace ct
