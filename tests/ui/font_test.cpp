/*
 * Compares fonts with FreeType and cairo used directly: metrics and widths with FreeType's numbers
 * for the same font file, and drawn text with cairo's rendering of the same glyphs. The expected
 * values are computed from the installed files, so DejaVu Sans and the Droid fallback must be at
 * the paths below. Other tests cover text that is not valid UTF-8, fonts read from bytes, and
 * vertical text, where counting inked pixels is enough.
 */
#include "tests/ui/drawing.h"
#include "ui/font.h"
#include "ui/macos/fontimpl.h"

#include "foundation/stream.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

char const* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
char const* const DroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// FreeType's own numbers for the mapped font.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFace(char const* file = DejaVuSans) {
        FT_Init_FreeType(&library);
        FT_New_Face(library, file, 0, &face);
    }
    ~FreeTypeFace() {
        // The face goes first: closing the library also frees the faces still open in it, so the
        // other order would free this one twice.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Turns font units into points. With 2048 units per em, for example, 1024 units at size 12 are
    // 6 points. Needs a loaded face.
    double scale(double size) const { return size / face->units_per_EM; }
};

} // namespace

TEST(Font, StandardFontsMapOntoDejaVuWithTheirSizes) {
    EXPECT_EQ(Font::normal(), Font::system());
    EXPECT_EQ(Font::normal()->name(), "DejaVu Sans");
    EXPECT_EQ(Font::normalSmaller()->size(), 10);
    EXPECT_EQ(Font::normalSmall()->size(), 11);
    EXPECT_EQ(Font::normalVerySmall()->size(), 9);
    EXPECT_EQ(Font::stdfont(Font::Large)->size(), 18);
    EXPECT_EQ(Font::stdfont(Font::Symbol)->size(), 12);
    // An id outside the standard fonts is refused with an exception and does not fall back to some
    // other font.
    EXPECT_THROW(Font::stdfont(Font::StdFont(8)), std::out_of_range);
}

TEST(Font, MetricsAreFreeTypesScaledToThePointSize) {
    FreeTypeFace ft;
    // A font file that is not installed leaves face null, and scale() reads through it, so the
    // test has to stop here.
    ASSERT_NE(ft.face, nullptr);
    for (double size : {9.0, 12.0, 18.0}) {
        // The font is asked for as Lucida Grande and measured against DejaVu Sans, so this also
        // checks that the name is mapped.
        Font const font("Lucida Grande", size, Font::Plain);
        EXPECT_DOUBLE_EQ(font.ascent(), ft.face->ascender * ft.scale(size));
        // FreeType counts the descender as negative below the baseline, while descent() is a
        // positive distance.
        EXPECT_DOUBLE_EQ(font.descent(), -ft.face->descender * ft.scale(size));
        // height runs from baseline to baseline, so the gap is what ascent and descent leave of
        // it. An ascender of 1900, a descender of -500 and a height of 2500 would give 100. A
        // negative gap counts as zero.
        double const gap = ft.face->height - (ft.face->ascender - ft.face->descender);
        EXPECT_DOUBLE_EQ(font.leading(), std::max(0.0, gap * ft.scale(size)));
        EXPECT_DOUBLE_EQ(font.lineHeight(), font.leading() + font.ascent() + font.descent());
    }
}

TEST(Font, FacesAndMeasurements) {
    Font const bold("Lucida Grande", 12, Font::Bold);
    EXPECT_TRUE(CTFontGetSymbolicTraits(bold.impl().font()) & kCTFontBoldTrait);
    Font const boldItalic("Lucida Grande", 12, Font::Bold | Font::Italic);
    EXPECT_EQ(CTFontGetSymbolicTraits(boldItalic.impl().font()) & (kCTFontBoldTrait | kCTFontItalicTrait),
              kCTFontBoldTrait | kCTFontItalicTrait);
    Font const caps("Lucida Grande", 12, Font::AllCaps);
    // Capitals are no trait of the Core Text font, so none is set there; only face() remembers the
    // flag.
    EXPECT_EQ(CTFontGetSymbolicTraits(caps.impl().font()), 0u);
    EXPECT_EQ(caps.face(), unsigned(Font::AllCaps));

    auto const f = Font::normal();
    // The number is a count of characters, each as wide as an "A", as the comparison with
    // FreeType's advance at the end shows. Zero characters have no width but still a height.
    EXPECT_EQ(f->textWidth(0), 0);
    EXPECT_EQ(f->textSize(0).x, 0);
    EXPECT_GT(f->textSize(0).y, 0);
    EXPECT_EQ(f->textSize(""), Point());
    EXPECT_NEAR(f->textSize("A\nB").y, 2 * f->lineHeight(), 1e-9);
    EXPECT_NEAR(f->textSize("A B").y, f->lineHeight(), 1e-9);
    // The width of one line never breaks.
    EXPECT_GT(f->impl().calculateWidth("AAAA AAAA", true), f->textWidth(8));
    FreeTypeFace ft;
    FT_UInt const glyph = FT_Get_Char_Index(ft.face, 'A');
    // Without scaling the advance comes in font units and free of hinting, so multiplying by
    // ft.scale(12) gives the exact width in points.
    FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_SCALE);
    EXPECT_NEAR(f->textWidth(1), ft.face->glyph->advance.x * ft.scale(12), 1e-9);
}

TEST(Font, TextWithBytesThatAreNoUtf8MeasuresAndDrawsAsWithReplacementCharacters) {
    // Names from older files and other programs come in other encodings:
    // a Latin-1 "Caf\xe9 au lait", a lone lead byte, an encoded surrogate.
    struct Case {
        // shown is text with each offending byte replaced by U+FFFD, which is EF BF BD in UTF-8.
        // The surrogate's three bytes become three such characters, not one.
        std::string text, shown;
    } const cases[] = {
        {"Caf\xE9 au lait", "Caf\xEF\xBF\xBD au lait"},
        {"ab\xC3", "ab\xEF\xBF\xBD"},
        {"x\xED\xA0\x80y", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"},
    };
    auto const f = Font::normal();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_GT(f->textSize(c.text).x, 0);
        EXPECT_EQ(f->textSize(c.text), f->textSize(c.shown));
        EXPECT_EQ(f->impl().calculateWidth(c.text, true), f->impl().calculateWidth(c.shown, true));
        auto paint = [](std::string const& text) {
            return [text](Graphics& g) {
                g.fontColor(Color::Black);
                g.drawString(text, Rect(0, 0, 120, 20), AlignLeft);
            };
        };
        TestImage const got = drawn(120, 20, paint(c.text), "font-not-utf8");
        TestImage const want = drawn(120, 20, paint(c.shown), "font-not-utf8-shown");
        // With a tolerance of 0 the two pictures must be identical in every pixel.
        EXPECT_EQ(differingPixels(got, want, 0), 0);
    }
}

TEST(Font, FromFontBytesOrNotAFont) {
    std::ifstream in(DejaVuSans, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KRLib::IO::ByteInStream stream(bytes.data(), bytes.size());
    Font const font(stream, 14, Font::Plain);
    EXPECT_EQ(font.name(), "DejaVu Sans");
    EXPECT_EQ(font.size(), 14);
    std::vector<unsigned char> junk(200, 7);
    KRLib::IO::ByteInStream bad(junk.data(), junk.size());
    try {
        Font f(bad, 12, Font::Plain);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Could not create font");
    }
}

TEST(Font, TextIsDrawnOnItsBaselineInTheTextColour) {
    // Ideographs, which DejaVu lacks, come from the fallback font: its
    // glyphs, on a line as high as that font's.
    struct Case {
        char const* name;
        char const* text;
        char const* file;
        // Glyphs stand within 1/32 pixel of their place: along the long
        // straight edges of ideographs that shows a little more.
        int tolerance;
    };
    std::vector<Case> const cases = {
        {"latin", "Hi", DejaVuSans, 16},
        {"ideographs", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", DroidFallback, 24},
    };
    Rect const box(4, 0, 80, 30);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // No font is set on the Graphics, so its default is used, and the reference below is built
        // for 12 points to match it.
        TestImage const got = drawn(
            80, 30,
            [&](Graphics& g) {
                g.fontColor(Color::Black);
                g.drawString(c.text, box, AlignLeft);
            },
            std::string("text-") + c.name);
        // Each case takes the metrics of the font its glyphs come from, since those decide the
        // height of the line and with it the baseline.
        FreeTypeFace ft(c.file);
        double const scale = ft.scale(12);
        double const ascent = ft.face->ascender * scale, descent = -ft.face->descender * scale;
        double const leading = std::max(0.0, (ft.face->height - (ft.face->ascender - ft.face->descender)) * scale);
        // The line is centred in the box, and the baseline lies one ascent below its top. With a
        // height of 30, an ascent of 11, a descent of 3 and no leading, that is (30 - 14) / 2 + 11
        // = 19.
        double const baseline = box.top + (box.height() - (ascent + descent + leading)) / 2 + ascent;
        TestImage const ref = cairoReference(80, 30, [&](cairo_t* cr) {
            cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft.face, FT_LOAD_NO_HINTING);
            cairo_set_font_face(cr, face);
            cairo_set_font_size(cr, 12);
            cairo_font_options_t* o = cairo_font_options_create();
            // Hinting would move outlines and advances to whole pixels, and the reference would no
            // longer match text placed at fractions of a pixel.
            cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
            cairo_set_font_options(cr, o);
            // The context has taken its own copy of the options, so they can go at once.
            cairo_font_options_destroy(o);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, box.left, baseline);
            cairo_text_path(cr, c.text);
            cairo_fill(cr);
            // The cairo face uses ft.face, which is closed at the end of this round, so the
            // context and this function give up their references first.
            cairo_set_font_face(cr, nullptr);
            cairo_font_face_destroy(face);
        });
        EXPECT_LE(differingPixels(got, ref, c.tolerance), 2);
        // Two blank pictures would agree as well, so the text must also have left some ink.
        int inked = 0;
        for (auto const& p : got.pixels) inked += p.a > 128;
        EXPECT_GT(inked, 20);
    }
}

TEST(Font, VerticalTextRunsDownTheRectangle) {
    TestImage const got = drawn(
        20, 100,
        [](Graphics& g) {
            g.fontColor(Color::Black);
            g.drawStringVertical("IIIIIIII", Rect(0, 0, 20, 100), AlignLeft);
        },
        "verticaltext");
    // Ink along the height, none past the text's length.
    int top = 0, bottom = 0;
    // Counts the pixels that are more than half opaque, separately for the upper and the lower 50
    // rows. Eight narrow letters have to end within the upper half.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x)
            if (got.at(x, y).a > 128) (y < 50 ? top : bottom)++;
    EXPECT_GT(top, 20);
    EXPECT_EQ(bottom, 0);
}
