/*
 * Draws small pictures through Graphics and holds them against the same picture made by cairo
 * directly or by an SVG renderer. A test passes its drawing code to drawn, builds the reference
 * with plain coordinates and counts the pixels that differ. Where a few places tell enough, single
 * pixels are read instead, often just inside and just outside an expected edge. The remaining
 * tests look at the drawing state itself, above all at the guard objects that must put it back
 * when their scope ends.
 */
#include "tests/ui/drawing.h"
#include "ui/backgrounds.h"
#include "ui/bitmap.h"
#include "ui/graphics.h"
#include "ui/macos/graphicsimpl.h"

#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KRUi;

namespace {

// The difference up to which two pixels count as equal. The tests with an ellipse or an SVG
// reference use wider limits of their own and let a few pixels miss them.
constexpr int DrawTolerance = 3;

void cairoRgb(cairo_t* cr, double r, double g, double b) { cairo_set_source_rgb(cr, r, g, b); }

} // namespace

TEST(Graphics, NewGraphicsStrokesWhiteFillsBlackWithASolidLineOfWidthOne) {
    OffscreenGraphics off(Point(4, 4));
    Graphics& g = off.graphics();
    auto& impl = g.impl();
    EXPECT_EQ(impl.strokeSource().color, Color::White);
    EXPECT_EQ(impl.fillSource().color, Color::Black);
    EXPECT_EQ(impl.textSource().color, Color::White);
    EXPECT_EQ(g.state().lineStyle, LineStyle::Solid);
    EXPECT_EQ(g.state().lineWidth, 1);
    EXPECT_EQ(g.globalAlpha(), 1);
    EXPECT_EQ(g.state().font, Font::system());
    EXPECT_EQ(g.clip(), Rect(0, 0, 4, 4));
    // Default line attributes are not the state a new Graphics starts with: applying them turns
    // the stroke from white to black.
    g.lineAttributes(LineAttributes());
    EXPECT_EQ(impl.strokeSource().color, Color::Black);
    EXPECT_FALSE(impl.strokeSource().brush);
}

TEST(Graphics, LineStylesCompareByEveryField) {
    EXPECT_EQ(LineStyle::Solid, LineStyle());
    EXPECT_NE(LineStyle::Solid, LineStyle::OnOffDash);
    // Cap and phase are changed one at a time on fresh styles, so a comparison that left out
    // either of them fails here.
    LineStyle capped;
    capped.cap = LineStyle::RoundCap;
    EXPECT_NE(capped, LineStyle::Solid);
    LineStyle phased;
    phased.phase = 1;
    EXPECT_NE(phased, LineStyle::Solid);
}

TEST(Graphics, SeparateSegmentsMatchCairo) {
    TestImage const got = drawn(
        60, 40,
        [](Graphics& g) {
            g.strokeColor(Color::Red);
            g.lineWidth(2);
            Point const pts[] = {{5, 10}, {55, 10}, {5, 30}, {55, 30}};
            // The count is of segments, not of points: two segments take four points, read in
            // pairs.
            g.drawLines(pts, 2);
        },
        "segments");
    // Each cairo_move_to starts a new subpath, which keeps the two lines apart within one stroke.
    TestImage const ref = cairoReference(60, 40, [](cairo_t* cr) {
        cairoRgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 5, 10);
        cairo_line_to(cr, 55, 10);
        cairo_move_to(cr, 5, 30);
        cairo_line_to(cr, 55, 30);
        cairo_stroke(cr);
    });
    EXPECT_EQ(differingPixels(got, ref, DrawTolerance), 0);
    // Two parallel segments: nothing joins their ends.
    EXPECT_EQ(got.at(55, 20).a, 0);
}

TEST(Graphics, DashesScaleWithTheWidthAndASolidStyleEndsThem) {
    TestImage const got = drawn(
        60, 40,
        [](Graphics& g) {
            g.strokeColor(Color::Blue);
            g.lineWidth(3);
            // Dash lengths are multiples of the line width: 2 and 1 at width 3 are the 6 and 3 of
            // the reference.
            g.lineStyle(LineStyle{{2, 1}, 0, LineStyle::Butt, LineStyle::Miter});
            g.moveTo(0, 10);
            g.lineTo(60, 10);
            // The next stroke has no dashes: it must not inherit these.
            g.lineStyle(LineStyle::Solid);
            g.moveTo(0, 30);
            g.lineTo(60, 30);
        },
        "dashes");
    TestImage const ref = cairoReference(60, 40, [](cairo_t* cr) {
        cairoRgb(cr, 0, 0, 1);
        cairo_set_line_width(cr, 3);
        double const dash[] = {6, 3};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, 0, 10);
        cairo_line_to(cr, 60, 10);
        cairo_stroke(cr);
        // Dashes stay set in a cairo context until they are replaced; a count of zero turns them
        // off for the second line.
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_move_to(cr, 0, 30);
        cairo_line_to(cr, 60, 30);
        cairo_stroke(cr);
    });
    EXPECT_EQ(differingPixels(got, ref, DrawTolerance), 0);
    // The pattern starts at x = 0 with 6 painted and 3 left out, so x = 7 lies in the first gap,
    // from 6 to 9.
    EXPECT_EQ(got.at(7, 10).a, 0);   // a gap
    EXPECT_EQ(got.at(7, 30).a, 255); // solid
}

TEST(Graphics, FilledAndStrokedShapesMatchCairo) {
    TestImage const got = drawn(
        80, 60,
        [](Graphics& g) {
            g.fillColor(Color::Yellow);
            g.strokeColor(Color::Black);
            g.lineWidth(2);
            g.drawRect(Rect(10, 10, 40, 30), FilledStroked);
            g.fillColor(Color(0, 128, 0));
            g.drawEllipse(Rect(45, 20, 75, 50), Filled);
            g.drawPolygon({{5, 55}, {20, 45}, {35, 55}}, Stroked); // open chevron
        },
        "shapes");
    TestImage const ref = cairoReference(80, 60, [](cairo_t* cr) {
        // Cairo takes width and height where Rect takes right and bottom: 30 by 20 from (10, 10)
        // is Rect(10, 10, 40, 30).
        cairo_rectangle(cr, 10, 10, 30, 20);
        cairoRgb(cr, 1, 1, 0);
        // The path must survive the fill, as the stroke below goes along the same outline.
        cairo_fill_preserve(cr);
        cairoRgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // The box from (45, 20) to (75, 50) has its centre at (60, 35) and a radius of 15. The
        // scaling is needed just while the arc is added; a path keeps its place on the surface
        // after the restore.
        cairo_save(cr);
        cairo_translate(cr, 60, 35);
        cairo_scale(cr, 15, 15);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0, 128 / 255.0, 0);
        cairo_fill(cr);
        cairoRgb(cr, 0, 0, 0);
        cairo_move_to(cr, 5, 55);
        cairo_line_to(cr, 20, 45);
        cairo_line_to(cr, 35, 55);
        cairo_stroke(cr);
    });
    // Looser than DrawTolerance, with room for four pixels among the 4800 where the two ways to
    // build the ellipse may round its edge differently.
    EXPECT_LE(differingPixels(got, ref, 8), 4);
    // This pixel is the middle of the side from (35, 55) back to (5, 55), which a closed polygon
    // would have painted.
    EXPECT_EQ(got.at(20, 55).a, 0); // the chevron stays open
}

TEST(Graphics, RoundedPathMatchesTheSvgRenderer) {
    TestImage const got = drawn(
        120, 60,
        [](Graphics& g) {
            PathGeometry path;
            path.addRoundRect(Rect(10, 10, 110, 50), Point(12, 8));
            g.fillColor(Color(200, 30, 30));
            g.draw(path, Filled);
        },
        "roundpath");
    // Width 100 and height 40 from (10, 10) give the same box as above, and rx and ry are the two
    // radii of the Point.
    TestImage const ref = svgReference(120, 60, "<rect x='10' y='10' width='100' height='40' rx='12' ry='8' fill='rgb(200,30,30)'/>",
                                       "roundpath");
    // A different renderer smooths edges in its own way, hence the widest limit in these tests.
    EXPECT_LE(differingPixels(got, ref, 24), 6);
}

TEST(Graphics, RoundedRectangleHasQuadraticCorners) {
    // No colour is set, so this also relies on the black fill of a new Graphics; the reference
    // paints black to match.
    TestImage const got = drawn(
        60, 40, [](Graphics& g) { g.drawRect(RoundedRect{Rect(5, 5, 55, 35), Point(10, 10)}, Filled); }, "roundrect");
    TestImage const ref = cairoReference(60, 40, [](cairo_t* cr) {
        // Each quadratic corner as its cubic: controls two thirds towards the corner.
        auto corner = [cr](double sx, double sy, double cx, double cy, double ex, double ey) {
            // For the first corner, from (45, 5) to (55, 15) around (55, 5), the controls are
            // about (51.67, 5) and (55, 8.33). The conversion is exact, so no pixel has to be let
            // off below.
            cairo_curve_to(cr, sx + 2.0 / 3 * (cx - sx), sy + 2.0 / 3 * (cy - sy), ex + 2.0 / 3 * (cx - ex),
                           ey + 2.0 / 3 * (cy - ey), ex, ey);
        };
        // Straight edges end 10 before each corner of the box, the radius: the top one runs from
        // 15 to 45 in a box from 5 to 55.
        cairo_move_to(cr, 15, 5);
        cairo_line_to(cr, 45, 5);
        corner(45, 5, 55, 5, 55, 15);
        cairo_line_to(cr, 55, 25);
        corner(55, 25, 55, 35, 45, 35);
        cairo_line_to(cr, 15, 35);
        corner(15, 35, 5, 35, 5, 25);
        cairo_line_to(cr, 5, 15);
        corner(5, 15, 5, 5, 15, 5);
        cairoRgb(cr, 0, 0, 0);
        cairo_fill(cr);
    });
    EXPECT_EQ(differingPixels(got, ref, DrawTolerance), 0);
}

TEST(Graphics, RoundRectPathStartsAtTheTopRightArcAndIgnoresInversion) {
    PathGeometry a, b;
    a.addRoundRect(Rect(0, 0, 100, 40), 10);
    // The same box with its corners swapped; it has to give the same bounds, not negative or
    // mirrored ones.
    b.addRoundRect(Rect(100, 40, 0, 0), 10);
    EXPECT_EQ(a.bounds(), Rect(0, 0, 100, 40));
    EXPECT_EQ(b.bounds(), a.bounds());
    PathGeometry arc;
    // Angles start at the right and grow clockwise on screen, so 270 is the top, (10, 0), and 360
    // the right edge, (20, 10). Taken the other way round, the arc would pass through the other
    // three quadrants and its bounds would be the whole 20 by 20 box.
    arc.addArc(Rect(0, 0, 20, 20), 270, 360, true);
    // From the top to the right edge through the upper-right quadrant.
    Rect const box = arc.bounds();
    EXPECT_NEAR(box.left, 10, 1e-9);
    EXPECT_NEAR(box.top, 0, 1e-9);
    EXPECT_NEAR(box.right, 20, 1e-9);
    EXPECT_NEAR(box.bottom, 10, 1e-9);
}

TEST(Graphics, LinearGradientMatchesCairo) {
    std::vector<ColorStop> stops{{0, Color::Red}, {1, Color::Blue}};
    // Start and end are fractions of the painted shape. On the 100 by 20 rectangle, (0, 0.5) and
    // (1, 0.5) become the (0, 10) and (100, 10) of the reference.
    auto gradient = KRLib::make_ref<LinearGradient>(LinearGradient::Left, LinearGradient::Right, 0, stops);
    EXPECT_EQ(gradient->start(), Point(0, 0.5));
    EXPECT_EQ(gradient->end(), Point(1, 0.5));
    TestImage const got = drawn(
        100, 20,
        [&](Graphics& g) {
            g.fillColor(gradient);
            g.drawRect(Rect(0, 0, 100, 20), Filled);
        },
        "lineargradient");
    TestImage const ref = cairoReference(100, 20, [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 10, 100, 10);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
    EXPECT_EQ(differingPixels(got, ref, DrawTolerance), 0);
    // The angle turns both points about the middle, (0.5, 0.5): at 90 degrees the start moves from
    // the left edge to the top and the end from the right edge to the bottom.
    auto turned = KRLib::make_ref<LinearGradient>(LinearGradient::Left, LinearGradient::Right, 90, stops);
    EXPECT_NEAR(turned->start().x, 0.5, 1e-12);
    EXPECT_NEAR(turned->start().y, 0, 1e-12);
    EXPECT_NEAR(turned->end().y, 1, 1e-12);
}

TEST(Graphics, StrokedGradientPaintsOnlyTheLine) {
    // Both stops are red, so plain red can serve as the reference and any difference is about
    // where the gradient paints. A gradient that spilled into the square or around it would show
    // up.
    auto gradient = KRLib::make_ref<LinearGradient>(Point(0, 0), Point(1, 0),
                                                    std::vector<ColorStop>{{0, Color::Red}, {1, Color::Red}});
    TestImage const got = drawn(
        40, 40,
        [&](Graphics& g) {
            g.strokeColor(gradient);
            g.lineWidth(4);
            g.drawRect(Rect(10, 10, 30, 30), Stroked);
        },
        "strokedgradient");
    TestImage const ref = cairoReference(40, 40, [](cairo_t* cr) {
        cairoRgb(cr, 1, 0, 0);
        cairo_set_line_width(cr, 4);
        cairo_rectangle(cr, 10, 10, 20, 20);
        cairo_stroke(cr);
    });
    EXPECT_EQ(differingPixels(got, ref, DrawTolerance), 0);
}

// A gradient over a shape without height or width (a flat envelope, a
// straight line) leaves the surface able to draw: what is drawn after it
// shows.
TEST(Graphics, AGradientOverAFlatShapeLeavesLaterDrawingVisible) {
    std::vector<ColorStop> const stops{{0, Color::Red}, {1, Color::Blue}};
    // Fill and stroke are tried apart and together, along both flat directions and with both kinds
    // of gradient, since each may map the brush to the shape's box in its own way.
    struct Case {
        char const* name;
        KRLib::Ref<Brush> brush;
        Rect shape;
        DrawStyle style;
    } const cases[] = {
        {"linear fill, no height", KRLib::make_ref<LinearGradient>(Point(0, 0), Point(0, 1), stops), Rect(2, 10, 38, 10), FilledStroked},
        {"linear fill, no width", KRLib::make_ref<LinearGradient>(Point(0, 0), Point(0, 1), stops), Rect(10, 2, 10, 38), Filled},
        {"linear stroke, no height", KRLib::make_ref<LinearGradient>(Point(0, 0), Point(1, 0), stops), Rect(2, 10, 38, 10), Stroked},
        {"radial fill, no height", KRLib::make_ref<RadialGradient>(RadialGradient::Circle, 0, 0, stops), Rect(2, 10, 38, 10), Filled},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage const got = drawn(40, 40, [&](Graphics& g) {
            // The brush is set for both fill and stroke; the style of the case decides which of
            // them is used.
            g.fillColor(c.brush);
            g.strokeColor(c.brush);
            g.drawRect(c.shape, c.style);
            // The probe: a plain green square on the same surface, clear of the flat shapes. If
            // the gradient had left the surface unable to draw, (30, 30) would stay empty.
            g.fillColor(Color(0, 255, 0));
            g.drawRect(Rect(20, 20, 40, 40), Filled);
        }, "flatgradient");
        EXPECT_EQ(got.at(30, 30).g, 255);
        EXPECT_EQ(got.at(30, 30).r, 0);
    }
}

TEST(Graphics, RadialGradientIsCentredInItsBox) {
    auto gradient = KRLib::make_ref<RadialGradient>(RadialGradient::Circle, 0, 0,
                                                    std::vector<ColorStop>{{0, Color::White}, {1, Color::Black}});
    TestImage const got = drawn(
        60, 40,
        [&](Graphics& g) {
            g.fillColor(gradient);
            g.drawRect(Rect(0, 0, 60, 40), Filled);
        },
        "radialgradient");
    TestImage const ref = cairoReference(60, 40, [](cairo_t* cr) {
        // The circle sits in the middle of the 60 by 40 box, and its radius of 20 is half the
        // shorter side.
        cairo_pattern_t* p = cairo_pattern_create_radial(30, 20, 0, 30, 20, 20);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 0);
        // Beyond the radius the last colour goes on, so a point such as (5, 20), 25 away from the
        // centre, is black and not empty.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
    EXPECT_EQ(differingPixels(got, ref, DrawTolerance), 0);
}

TEST(Graphics, BitmapsDrawUprightAtNaturalSize) {
    // Opaque red above and half transparent blue below: an upside-down picture or a lost alpha
    // value changes the pixels read at the end.
    TestImage image(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) image.set(x, y, y < 3 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 128});
    std::vector<std::uint8_t> const png = writePng(image);
    KRLib::IO::ByteInStream in(png.data(), png.size());
    auto bitmap = KRLib::make_ref<Bitmap>(in, 1);
    TestImage const got = drawn(
        20, 20,
        [&](Graphics& g) {
            // The rectangle is larger than the image, which must not be stretched to fill it: 8 by
            // 6 pixels from (2, 3) cover x from 2 to 9 and y from 3 to 8.
            bitmap->paint(g, Rect(2, 3, 20, 20), 0);
            // A part of the image: its lower half at (12, 12).
            bitmap->paint(g, Rect(12, 12, 20, 15), 0, PsuedoNone, Rect(0, 3, 8, 6));
        },
        "bitmap");
    // (9, 5) is the last red row in the last column and (9, 6) the first blue row below it; (10,
    // 3) is just past the right edge. The partial copy has three rows, 12 to 14, so (12, 15) is
    // empty.
    EXPECT_EQ(got.at(2, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(got.at(9, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(got.at(9, 6).a, 128);
    EXPECT_EQ(got.at(10, 3).a, 0);
    EXPECT_EQ(got.at(12, 12).a, 128);
    EXPECT_EQ(got.at(12, 15).a, 0);
}

TEST(Graphics, ClearRectClearsAndFillsUnlessTransparentWhite) {
    TestImage const got = drawn(
        30, 10,
        [](Graphics& g) {
            // Red goes under all three parts, so that an area that was really cleared can be told
            // from one that was merely painted with nothing.
            g.fillColor(Color::Red);
            g.drawRect(Rect(0, 0, 30, 10), Filled);
            g.clearRect(Rect(0, 0, 10, 10), Color::Transparent);
            // Blending a colour with zero alpha over the red would leave it as it was; an alpha of
            // 0 at (15, 5) shows that the area is cleared first.
            g.clearRect(Rect(10, 0, 20, 10), Color(0, 0, 0, 0));
            g.clearRect(Rect(20, 0, 30, 10), Color(0, 255, 0, 255));
        },
        "clear");
    EXPECT_EQ(got.at(5, 5).a, 0);
    EXPECT_EQ(got.at(15, 5).a, 0);
    EXPECT_EQ(got.at(25, 5), (Rgba{0, 255, 0, 255}));
}

TEST(Graphics, GlobalAlphaAndLayersClipToPaths) {
    TestImage const got = drawn(
        40, 20,
        [](Graphics& g) {
            {
                // The guard holds for the inner block, and the alpha must be 1 again right after
                // it. Half of 255 is 127.5, so the check accepts 127 to 129.
                PushAlpha half(g, 0.5f);
                g.fillColor(Color::Black);
                g.drawRect(Rect(0, 0, 20, 20), Filled);
            }
            EXPECT_EQ(g.globalAlpha(), 1);
            PathGeometry clip;
            clip.beginSubpath(Point(20, 0));
            clip.addLine(Point(40, 0));
            clip.addLine(Point(40, 10));
            clip.addLine(Point(20, 10));
            clip.closeSubpath();
            // The layer lasts to the end of the lambda. The fill covers y from 0 to 20 but the
            // clip path ends at 10, so (30, 5) is painted and (30, 15) is not.
            PushLayer layer(g, Rect(20, 0, 40, 20), &clip, nullptr);
            g.drawRect(Rect(20, 0, 40, 20), Filled);
        },
        "alphalayer");
    EXPECT_NEAR(got.at(10, 10).a, 128, 1);
    EXPECT_EQ(got.at(30, 5).a, 255);
    EXPECT_EQ(got.at(30, 15).a, 0);
}

TEST(Graphics, NestedActivePsuedoClassesComeBackInTurn) {
    OffscreenGraphics off(Point(2, 2));
    Graphics& g = off.graphics();
    {
        PushActivePsuedoClass over(g, PsuedoOver);
        {
            PushActivePsuedoClass active(g, PsuedoActive);
            EXPECT_EQ(g.state().activePsuedoClass, PsuedoActive);
        }
        // The inner guard has to bring back the value it found, PsuedoOver, and not simply reset
        // to PsuedoNone.
        EXPECT_EQ(g.state().activePsuedoClass, PsuedoOver);
    }
    EXPECT_EQ(g.state().activePsuedoClass, PsuedoNone);
}

// A layer's mask brush covers by its grey level: a bitmap white on the
// left and black on the right lets the red fill through on the left only,
// also when the layer is drawn scaled.
TEST(Graphics, LayersMaskWithTheirBrush) {
    // Both halves are opaque, so a mask that went by alpha would let the fill through everywhere;
    // just the grey level sets them apart.
    TestImage image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) image.set(x, y, x < 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255});
    std::vector<std::uint8_t> const png = writePng(image);
    KRLib::IO::ByteInStream in(png.data(), png.size());
    // Held outside the drawing code, because the layers are handed a bare pointer to it.
    auto mask = KRLib::make_ref<Bitmap>(in, 1);
    TestImage const got = drawn(
        40, 40,
        [&](Graphics& g) {
            {
                // The 4 by 2 mask is spread over the layer's 40 by 20, ten units to a mask pixel,
                // so white covers x from 0 to 20. The block ends this layer before the scaling
                // begins.
                PushLayer layer(g, Rect(0, 0, 40, 20), nullptr, mask.get());
                g.fillColor(Color::Red);
                g.drawRect(Rect(0, 0, 40, 20), Filled);
            }
            // Doubled, the layer from (0, 10) to (20, 20) covers (0, 20) to (40, 40), just below
            // the first one, with its white half again on x from 0 to 20. Declared before the
            // layer, the transform is also undone after it.
            PushTransform twice(g.impl(), Transform::scaling(2, 2));
            PushLayer layer(g, Rect(0, 10, 20, 20), nullptr, mask.get());
            g.fillColor(Color::Blue);
            g.drawRect(Rect(0, 10, 20, 20), Filled);
        },
        "masklayer");
    EXPECT_EQ(got.at(5, 10), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(got.at(35, 10).a, 0);
    EXPECT_EQ(got.at(5, 30), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(got.at(35, 30).a, 0);
}
