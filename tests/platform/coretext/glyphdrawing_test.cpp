// Glyphs drawn into bitmap contexts against cairo's own fill of the same
// outlines of the same font file, at the same places.
#include "platform/coretext/CoreText.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Both renderers draw on a surface of this size, so their alpha values can be compared index by
// index.
constexpr int GdWidth = 160, GdHeight = 60;
constexpr double GdSize = 12;

// A line of text shaped by the text engine: its font, glyphs and positions.
struct GdLine {
    // Made before the constructor's body runs, which needs it for the attributes, and kept until
    // the destructor because drawing takes the font along with the glyphs.
    CTFontRef font = CTFontCreateWithName(CFSTR("Helvetica"), GdSize, nullptr);
    std::vector<CGGlyph> glyphs;
    std::vector<CGPoint> positions;
    explicit GdLine(std::u16string const& text) {
        CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<UniChar const*>(text.data()),
                                                     CFIndex(text.size()));
        void const* keys[] = {kCTFontAttributeName};
        void const* values[] = {font};
        CFDictionaryRef attrs = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                   &kCFTypeDictionaryValueCallBacks);
        CFAttributedStringRef a = CFAttributedStringCreate(kCFAllocatorDefault, s, attrs);
        CTLineRef line = CTLineCreateWithAttributedString(a);
        CFArrayRef runs = CTLineGetGlyphRuns(line);
        // The runs are joined into one list. Positions are measured from the line's origin and not
        // from the run's, so they can be appended without adding an offset, and glyph i keeps
        // position i.
        for (CFIndex r = 0; r < CFArrayGetCount(runs); ++r) {
            auto run = static_cast<CTRunRef>(CFArrayGetValueAtIndex(runs, r));
            CFIndex const n = CTRunGetGlyphCount(run);
            glyphs.insert(glyphs.end(), CTRunGetGlyphsPtr(run), CTRunGetGlyphsPtr(run) + n);
            positions.insert(positions.end(), CTRunGetPositionsPtr(run), CTRunGetPositionsPtr(run) + n);
        }
        // The glyph and position pointers belong to the line's runs, so the line goes after they
        // have been copied.
        CFRelease(line);
        CFRelease(a);
        CFRelease(attrs);
        CFRelease(s);
    }
    ~GdLine() { CFRelease(font); }
};

// Alpha of premultiplied ARGB pixels.
std::vector<std::uint8_t> gdAlpha(std::vector<std::uint32_t> const& px) {
    std::vector<std::uint8_t> out(px.size());
    // The top byte of the 32-bit value is alpha: 0x80000000 gives 128. The text is black, so alpha
    // holds all there is to compare.
    for (std::size_t i = 0; i < px.size(); ++i) out[i] = std::uint8_t(px[i] >> 24);
    return out;
}

// One way of placing the text: the same transform for both renderers, in
// the y-down space the toolkit draws in.
struct GdCase {
    char const* name;
    // Sets the transform, and the clip if there is one, before anything is drawn. The cairo
    // function must do the same steps in the same order.
    std::function<void(CGContextRef)> cg;
    std::function<void(cairo_t*)> cairo;
    bool antialias = true;
    double alpha = 1;
    // Pixels allowed to differ by more than a few levels (sampled edges
    // of aliased text flip when the place moves by a fraction of a pixel).
    int looseness = 0;
};

// A bitmap context over pixels of our own, y growing downwards as the
// toolkit draws, with text upright in it.
struct GdCanvas {
    // The context writes straight into this buffer, so the vector must not be resized or replaced
    // while the context lives.
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(std::size_t(GdWidth) * GdHeight, 0);
    CGContextRef cx = nullptr;
    GdCanvas() {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        // Alpha first in a little-endian 32-bit word puts it in the top 8 bits, the same place as
        // in cairo's ARGB32, so one function can read both results.
        cx = CGBitmapContextCreate(px.data(), GdWidth, GdHeight, 8, 4 * GdWidth, rgb,
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
        CGColorSpaceRelease(rgb);
        // Moves the origin to the top edge and turns the y axis over: y = 10 becomes 60 - 10 = 50
        // above the bottom, which is ten rows below the top.
        CGContextTranslateCTM(cx, 0, GdHeight);
        CGContextScaleCTM(cx, 1, -1);
        // The flip above would also turn the letters upside down. Mirroring the text matrix once
        // more stands them upright.
        CGContextSetTextMatrix(cx, CGAffineTransformMakeScale(1, -1));
        CGContextSetRGBFillColor(cx, 0, 0, 0, 1);
    }
    ~GdCanvas() { CGContextRelease(cx); }
    // A copy would share the context, which still points into the first canvas's pixels, and would
    // release it a second time.
    GdCanvas(GdCanvas const&) = delete;
    GdCanvas& operator=(GdCanvas const&) = delete;
    void draw(GdLine const& line, CGFloat x, CGFloat y) const {
        // The position is where the baseline starts, in the y-down space. The glyph positions are
        // added to it by way of the text matrix.
        CGContextSetTextPosition(cx, x, y);
        CTFontDrawGlyphs(line.font, line.glyphs.data(), line.positions.data(), line.glyphs.size(), cx);
    }
    unsigned alpha(int x, int y) const { return px[std::size_t(y) * GdWidth + std::size_t(x)] >> 24; }
};

// Draws the case with the text engine. The case's transform goes on top of the canvas's flip, so
// its numbers count from the top left corner as they do in cairo.
std::vector<std::uint8_t> gdDrawn(GdLine const& line, GdCase const& c) {
    GdCanvas canvas;
    CGContextRef cx = canvas.cx;
    c.cg(cx);
    CGContextSetShouldAntialias(cx, c.antialias);
    CGContextSetAlpha(cx, c.alpha);
    // First at another place, then where it counts: masks of one place
    // must not serve another.
    canvas.draw(line, 0.5, 0.25);
    // The rectangle goes through the case's transform as well, so it is made far larger than the
    // surface to cover it however it is moved, scaled or turned. Ink left from the first drawing
    // would count as a difference.
    CGContextClearRect(cx, CGRectMake(-1000, -1000, 3000, 3000));
    canvas.draw(line, 0, 0);
    // Drawing may still be pending in the context, so it is flushed before the pixels are read
    // directly.
    CGContextFlush(cx);
    return gdAlpha(canvas.px);
}

// Draws the same case with cairo by filling the glyphs' outlines as a path, so no glyph masks are
// involved and the place is exact to a fraction of a pixel.
std::vector<std::uint8_t> gdReference(GdLine const& line, GdCase const& c) {
    std::vector<std::uint32_t> px(std::size_t(GdWidth) * GdHeight, 0);
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                             CAIRO_FORMAT_ARGB32, GdWidth, GdHeight, 4 * GdWidth);
    cairo_t* cr = cairo_create(s);
    c.cairo(cr);
    cairo_set_antialias(cr, c.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    FT_Library ft;
    FT_Init_FreeType(&ft);
    FT_Face face = nullptr;
    // Glyph numbers have a meaning within one font file alone. The comparison holds as long as the
    // text engine maps Helvetica to this same file.
    EXPECT_EQ(FT_New_Face(ft, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    // Hinting would shift the outlines to the pixel grid. It is turned off here and in the font
    // options below, so the outlines keep their shape at any place and scale.
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    cairo_set_font_face(cr, cf);
    cairo_set_font_size(cr, GdSize);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
    std::vector<cairo_glyph_t> glyphs;
    // Positions from the text engine have y growing upwards, cairo's grow downwards, so a glyph
    // raised by 2 has to be placed at -2.
    for (std::size_t i = 0; i < line.glyphs.size(); ++i)
        glyphs.push_back({line.glyphs[i], line.positions[i].x, -line.positions[i].y});
    cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
    cairo_set_source_rgba(cr, 0, 0, 0, c.alpha);
    cairo_fill(cr);
    // The cairo font face borrows the FreeType face, so cairo's objects are let go first, then the
    // face, then its library. Destroying the surface also ends its writing to the pixels before
    // they are read.
    cairo_destroy(cr);
    cairo_font_face_destroy(cf);
    cairo_surface_destroy(s);
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    return gdAlpha(px);
}

} // namespace

TEST(GlyphDrawing, GlyphsLandWhereTheirOutlinesWouldBeFilled) {
    std::vector<GdCase> const cases = {
        {"on whole pixels", [](CGContextRef c) { CGContextTranslateCTM(c, 10, 30); },
         [](cairo_t* c) { cairo_translate(c, 10, 30); }},
        {"between pixels", [](CGContextRef c) { CGContextTranslateCTM(c, 10.37, 30.81); },
         [](cairo_t* c) { cairo_translate(c, 10.37, 30.81); }},
        {"cut by the surface's left and top edges", [](CGContextRef c) { CGContextTranslateCTM(c, -13.3, 5.6); },
         [](cairo_t* c) { cairo_translate(c, -13.3, 5.6); }},
        {"scaled twice",
         [](CGContextRef c) {
             CGContextTranslateCTM(c, 2.25, 40.5);
             CGContextScaleCTM(c, 2, 2);
         },
         [](cairo_t* c) {
             cairo_translate(c, 2.25, 40.5);
             cairo_scale(c, 2, 2);
         }},
        {"turned a quarter",
         [](CGContextRef c) {
             // With y downwards a positive quarter turn makes the text run down the surface with
             // the tops of the letters to the right. What passes row 60 is cut off in both
             // renderers.
             CGContextTranslateCTM(c, 8.5, 2);
             CGContextRotateCTM(c, std::numbers::pi / 2);
         },
         [](cairo_t* c) {
             cairo_translate(c, 8.5, 2);
             cairo_rotate(c, std::numbers::pi / 2);
         }},
        // On whole pixels: across a pixel the clip's coverage multiplies the
        // glyph's, where a filled outline would be cut exactly.
        {"clipped through the glyphs",
         [](CGContextRef c) {
             // The clip is set before the translation and so is given in surface pixels: columns
             // 23 to 54, rows 20 to 29. Its lower edge lies above the baseline at 30.2 and cuts
             // through the letters.
             CGContextClipToRect(c, CGRectMake(23, 20, 31, 9));
             CGContextTranslateCTM(c, 10.6, 30.2);
         },
         [](cairo_t* c) {
             cairo_rectangle(c, 23, 20, 31, 9);
             cairo_clip(c);
             cairo_translate(c, 10.6, 30.2);
         }},
        {"aliased", [](CGContextRef c) { CGContextTranslateCTM(c, 10.37, 30.81); },
         [](cairo_t* c) { cairo_translate(c, 10.37, 30.81); }, false, 1, 12},
        {"half transparent", [](CGContextRef c) { CGContextTranslateCTM(c, 10.37, 30.81); },
         [](cairo_t* c) { cairo_translate(c, 10.37, 30.81); }, true, 0.5},
    };
    GdLine const line(u"Quillo: AVA fig 0123 \u00C6gis");
    // Without glyphs both surfaces would stay blank and agree.
    ASSERT_FALSE(line.glyphs.empty());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const got = gdDrawn(line, c);
        auto const want = gdReference(line, c);
        int inked = 0, differing = 0, largest = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Levels run from 0 to 255. A pixel of 120 against 100 differs by 20 and still passes,
            // 121 is counted as differing. The largest difference is kept for the failure message.
            int const d = std::abs(int(got[i]) - int(want[i]));
            largest = std::max(largest, d);
            differing += d > 20;
            inked += want[i] > 0;
        }
        // Guards the comparison itself: two surfaces with the text outside them would match as
        // well.
        EXPECT_GT(inked, 50) << "the text is on the surface";
        EXPECT_LE(differing, c.looseness) << "largest difference " << largest;
    }
}

TEST(GlyphDrawing, TextJoiningTheClipShapesWhatIsPaintedNext) {
    GdLine const line(u"IIII");
    GdCanvas canvas;
    CGContextSetTextDrawingMode(canvas.cx, kCGTextClip);
    // In this mode the glyphs narrow the clip instead of being painted. The baseline starts at
    // (10, 30), so the letters stand above row 30.
    canvas.draw(line, 10, 30);
    EXPECT_EQ(canvas.alpha(11, 25), 0u) << "clipping paints nothing";
    // Covers the whole surface, 160 * 60 = 9600 pixels. The clip alone decides what is inked, so a
    // lost clip would break the upper bound below by far.
    CGContextFillRect(canvas.cx, CGRectMake(0, 0, GdWidth, GdHeight));
    CGContextFlush(canvas.cx);
    int inked = 0;
    // Counts pixels that are more than half covered, which leaves out the faint edges of the
    // stems.
    for (auto p : canvas.px) inked += (p >> 24) > 128;
    EXPECT_GT(inked, 25) << "the stems";
    EXPECT_LT(inked, 100) << "only the stems";
    // Column 5 is left of where the text begins, so the fill must not have reached it.
    EXPECT_EQ(canvas.alpha(5, 25), 0u);
}

TEST(GlyphDrawing, GlyphsTooLargeToRasteriseLeaveTheContextDrawing) {
    // A skin's absurd font size, or text under a scale that blows it up:
    // glyphs of more than 65535 device pixels an em, which the font
    // library cannot size. They show nothing, and what follows them draws.
    struct Case {
        char const* name;
        // Their product is the em in device pixels: 100000 * 1 and 12 * 1000000 both exceed 65535,
        // once through the font and once through the transform.
        double fontSize, scale;
        CGTextDrawingMode mode;
    } const cases[] = {
        {"a font of 100000 points", 100000, 1, kCGTextFill},
        {"a font of 12 points a million times enlarged", 12, 1e6, kCGTextFill},
        {"a font of 100000 points as a clip", 100000, 1, kCGTextClip},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        GdCanvas canvas;
        CTFontRef font = CTFontCreateWithName(CFSTR("Helvetica"), c.fontSize, nullptr);
        CGGlyph const glyph = 43; // "H" of the mapped font
        CGPoint const at{0, 0};
        // Saving here and restoring after the glyph takes back the scale, the drawing mode and any
        // clip the glyph left. Otherwise the square below could be enlarged or clipped away, and
        // the test would not tell whether the context still draws.
        CGContextSaveGState(canvas.cx);
        CGContextScaleCTM(canvas.cx, c.scale, c.scale);
        CGContextSetTextDrawingMode(canvas.cx, c.mode);
        CGContextSetTextPosition(canvas.cx, 0, 0);
        CTFontDrawGlyphs(font, &glyph, &at, 1, canvas.cx);
        CGContextRestoreGState(canvas.cx);
        CFRelease(font);
        CGContextSetRGBFillColor(canvas.cx, 0, 0, 0, 1);
        // Covers columns 100 to 109 and rows 20 to 29, so the pixel tested at (105, 25) is well
        // inside and must be fully opaque.
        CGContextFillRect(canvas.cx, CGRectMake(100, 20, 10, 10));
        CGContextFlush(canvas.cx);
        EXPECT_EQ(canvas.alpha(105, 25), 255u);
    }
}
