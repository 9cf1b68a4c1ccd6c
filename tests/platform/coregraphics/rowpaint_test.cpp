// Gradients along an axis and unscaled images, painted row by row, against
// cairo's own paint of the same source through the same clip over the same
// pixels: every byte of the surface equal.
#include "platform/coregraphics/cg_impl.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int RpWidth = 61, RpHeight = 47;

// Premultiplied pixels of every kind: clear, opaque and between, from a
// fixed seed.
void fillNoise(cairo_surface_t* s, unsigned seed) {
    std::mt19937 random(seed);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int const stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            std::uint32_t const kind = random() % 4;
            std::uint32_t const a = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
            std::uint32_t word = a << 24;
            for (int shift = 0; shift < 24; shift += 8) word |= (a ? random() % (a + 1) : 0) << shift;
            std::memcpy(data + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x), &word, 4);
        }
    cairo_surface_mark_dirty(s);
}

// A context of the stand-in over noise; its cairo state is set by hand so
// that the reference can be set the same way.
struct Canvas {
    CGContextRef ref;
    cg::Context* x;
    explicit Canvas(unsigned seed) {
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        ref = CGBitmapContextCreate(nullptr, RpWidth, RpHeight, 8, 4 * RpWidth, rgb, kCGImageAlphaPremultipliedFirst);
        CGColorSpaceRelease(rgb);
        x = cg::context(ref);
        fillNoise(x->surface, seed);
    }
    ~Canvas() { CGContextRelease(ref); }
    Canvas(Canvas const&) = delete;
    Canvas& operator=(Canvas const&) = delete;
};

// The first pixel where two surfaces differ, or "" when none does.
std::string firstDifference(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int const stride = cairo_image_surface_get_stride(a);
    unsigned char const* pa = cairo_image_surface_get_data(a);
    unsigned char const* pb = cairo_image_surface_get_data(b);
    for (int y = 0; y < RpHeight; ++y)
        for (int x = 0; x < RpWidth; ++x) {
            std::uint32_t wa, wb;
            std::memcpy(&wa, pa + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x), 4);
            std::memcpy(&wb, pb + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x), 4);
            if (wa != wb) {
                char text[80];
                std::snprintf(text, sizeof text, "(%d, %d): %08x, cairo %08x", x, y, unsigned(wa), unsigned(wb));
                return text;
            }
        }
    return "";
}

struct Stop {
    double at;
    std::array<double, 4> rgba;
};

cairo_pattern_t* linear(std::array<double, 4> const& points, std::vector<Stop> const& stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(points[0], points[1], points[2], points[3]);
    for (Stop const& s : stops) cairo_pattern_add_color_stop_rgba(p, s.at, s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    return p;
}

// Where a paint happens: the user space, the clip (a rectangle of device
// space, as a view's is, with corners of the radius when there is one, as
// a button's shape is) and whether it happens inside a layer over part of
// the surface.
struct Place {
    cairo_matrix_t matrix;
    std::array<double, 4> clip;
    bool layer;
    double radius = 0;
};

void roundedRectangle(cairo_t* cr, std::array<double, 4> const& r, double radius) {
    double const x0 = r[0], y0 = r[1], x1 = r[0] + r[2], y1 = r[1] + r[3];
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Runs `paint` on a cairo context set up as the place says, in the layer
// when there is one, which is then composited as the stand-in's layers are.
void paintAt(cg::Context& x, Place const& place, std::function<void()> const& paint) {
    cairo_save(x.cr);
    if (place.layer) {
        cairo_rectangle(x.cr, 3, 5, 40, 33);
        cairo_clip(x.cr);
        cairo_push_group(x.cr);
    }
    if (place.radius > 0)
        roundedRectangle(x.cr, place.clip, place.radius);
    else
        cairo_rectangle(x.cr, place.clip[0], place.clip[1], place.clip[2], place.clip[3]);
    cairo_clip(x.cr);
    cairo_set_matrix(x.cr, &place.matrix);
    paint();
    if (place.layer) {
        cairo_pop_group_to_source(x.cr);
        cairo_paint(x.cr);
    }
    cairo_restore(x.cr);
}

TEST(RowPaint, AGradientAlongAnAxisPaintsCairosPixels) {
    std::vector<Stop> const opaque{{0, {1, 0, 0, 1}}, {1, {0, 0.5, 1, 1}}};
    std::vector<Stop> const seeThrough{{0, {0.9, 0.2, 0.1, 0.25}}, {0.4, {0.1, 0.8, 0.3, 0.7}}, {1, {0.2, 0.1, 0.9, 0.5}}};
    std::vector<Stop> const fourStops{
        {0, {1, 1, 1, 1}}, {0.3, {0.6, 0.6, 0.6, 1}}, {0.31, {0.2, 0.3, 0.4, 0.9}}, {1, {0, 0, 0, 1}}};
    std::vector<Stop> const steepRamp{{0, {0, 0, 0, 1}}, {0.3, {0.1, 0.3, 0.2, 1}}, {0.31, {0.9, 1, 0.7, 1}}, {1, {1, 1, 1, 1}}};
    std::vector<Stop> const oneColour{{0, {0.3, 0.6, 0.2, 0.45}}, {1, {0.3, 0.6, 0.2, 0.45}}};
    std::array<double, 4> const down{0.5, 0, 0.5, 1}, across{0, 0.5, 1, 0.5}, steep{0.2, 1.7, 0.2, -0.4};
    struct Case {
        char const* name;
        std::array<double, 4> points;
        std::vector<Stop> const& stops;
        Place place;
    } const cases[] = {
        // A button's box mapped onto the unit square, as the toolkit maps a
        // gradient brush, with whole and fractional origins.
        {"down a box", down, opaque, {{22, 0, 0, 22, 5, 3}, {5, 3, 22, 22}, false}},
        {"down a box at a fraction", down, opaque, {{21.6, 0, 0, 13.3, 4.25, 7.625}, {4, 8, 22, 13}, false}},
        {"down a flipped box", down, seeThrough, {{40, 0, 0, -30, 6, 41.5}, {6, 11, 40, 31}, false}},
        {"through stops that see through", down, seeThrough, {{50, 0, 0, 40, 2, 2}, {0, 0, 61, 47}, false}},
        {"through close stops", down, fourStops, {{30, 0, 0, 44, 20, 1}, {20, 1, 30, 44}, false}},
        {"of one colour", down, oneColour, {{30, 0, 0, 30, 10, 10}, {10, 10, 30, 30}, false}},
        {"across a box", across, seeThrough, {{55, 0, 0, 20, 3.5, 12}, {3, 12, 55, 20}, false}},
        {"across, padded past both ends", across, fourStops, {{20, 0, 0, 20, 15, 5}, {2, 5, 50, 30}, false}},
        {"past the surface's edges", steep, seeThrough, {{30, 0, 0, 30, -9, -7}, {-9, -7, 90, 90}, false}},
        {"inside a layer", down, seeThrough, {{26, 0, 0, 31, 9, 4}, {9, 4, 26, 31}, true}},
        {"across, inside a layer", across, opaque, {{33, 0, 0, 9, 1, 20}, {0, 18, 35, 13}, true}},
        {"down one pixel", down, fourStops, {{1, 0, 0, 1, 30, 30}, {30, 30, 1, 1}, false}},
        // A box far taller than the surface, its steep part across every
        // row: the least error in where a row falls on the gradient changes
        // its colour.
        {"down a tall box through a steep ramp", down, steepRamp, {{30, 0, 0, 4700, 5, -1410}, {5, 0, 30, 47}, false}},
        // Clips that cover pixels in part: cairo's coverage, the rows' colours.
        {"down a rounded button", down, opaque, {{22, 0, 0, 22, 5, 3}, {5, 3, 22, 22}, false, 6}},
        {"down a rounded box that sees through", down, seeThrough, {{50, 0, 0, 30, 4, 6.5}, {4.5, 6.5, 50, 30}, false, 9.5}},
        {"across a rounded box", across, fourStops, {{40, 0, 0, 12, 3.25, 30}, {3.25, 30, 40, 12}, false, 4}},
        {"down a rounded box through close stops", down, fourStops, {{30, 0, 0, 44, 20, 1}, {20, 1, 30, 44}, false, 7}},
        {"down a tall rounded box through a steep ramp", down, steepRamp, {{30, 0, 0, 4700, 5, -1410}, {5, -3, 30, 53}, false, 6}},
        {"down a clip through pixels", down, seeThrough, {{20, 0, 0, 31, 5.5, 5}, {5.5, 5.3, 20, 31}, false}},
        {"down a rounded box past the edges", steep, opaque, {{70, 0, 0, 50, -5, -2}, {-5, -2, 70, 52}, false, 12}},
        {"down a rounded box inside a layer", down, seeThrough, {{26, 0, 0, 31, 9, 4}, {9, 4, 26, 31}, true, 8}},
    };
    unsigned seed = 1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas mine(seed), cairo(seed);
        ++seed;
        cairo_pattern_t* p = linear(c.points, c.stops);
        paintAt(*mine.x, c.place, [&] { EXPECT_TRUE(cg::paintAxisGradient(*mine.x, p)); });
        paintAt(*cairo.x, c.place, [&] {
            cairo_set_source(cairo.x->cr, p);
            cairo_paint(cairo.x->cr);
        });
        cairo_pattern_destroy(p);
        EXPECT_EQ(firstDifference(mine.x->surface, cairo.x->surface), "");
    }
}

// What the rows cannot give cairo's pixels for is left to cairo: nothing
// is drawn and the caller paints.
TEST(RowPaint, PaintsThatAreNotOfWholeRowsAreLeftToCairo) {
    std::vector<Stop> const stops{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.5}}};
    struct Case {
        char const* name;
        std::array<double, 4> points;
        Place place;
        double alpha;
    } const cases[] = {
        {"a slanted gradient", {0, 0, 1, 1}, {{20, 0, 0, 20, 5, 5}, {5, 5, 20, 20}, false}, 1},
        {"a turned space", {0.5, 0, 0.5, 1}, {{0, 20, 20, 0, 5, 5}, {5, 5, 20, 20}, false}, 1},
        {"a gradient of no length", {0.5, 0.5, 0.5, 0.5}, {{20, 0, 0, 20, 5, 5}, {5, 5, 20, 20}, false}, 1},
        {"a context's alpha", {0.5, 0, 0.5, 1}, {{20, 0, 0, 20, 5, 5}, {5, 5, 20, 20}, false}, 0.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas mine(7), untouched(7);
        mine.x->state.alpha = c.alpha;
        cairo_pattern_t* p = linear(c.points, stops);
        paintAt(*mine.x, c.place, [&] { EXPECT_FALSE(cg::paintAxisGradient(*mine.x, p)); });
        cairo_pattern_destroy(p);
        EXPECT_EQ(firstDifference(mine.x->surface, untouched.x->surface), "");
    }
}

TEST(RowPaint, AnUnscaledImageOnWholePixelsPaintsCairosPixels) {
    struct Case {
        char const* name;
        int width, height;
        bool opaque;
        Place place; // the matrix maps the image's pixels
    } const cases[] = {
        {"an opaque image", 16, 12, true, {{1, 0, 0, 1, 7, 9}, {-50, -50, 200, 200}, false}},
        {"an image that sees through", 23, 17, false, {{1, 0, 0, 1, 30, 20}, {-50, -50, 200, 200}, false}},
        {"an image under a narrower clip", 23, 17, false, {{1, 0, 0, 1, 30, 20}, {33, 22, 11, 9}, false}},
        {"an image over the surface's edges", 40, 30, false, {{1, 0, 0, 1, -9, 31}, {-50, -50, 200, 200}, false}},
        {"an image inside a layer", 40, 30, false, {{1, 0, 0, 1, 2, 1}, {-50, -50, 200, 200}, true}},
    };
    unsigned seed = 40;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width, c.height);
        fillNoise(pixels, seed + 100);
        if (c.opaque) {
            cairo_t* cr = cairo_create(pixels);
            cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
            cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        CGImageRef image = cg::makeImage(cairo_surface_reference(pixels));
        Canvas mine(seed), cairo(seed);
        ++seed;
        paintAt(*mine.x, c.place, [&] {
            cairo_matrix_t m;
            cairo_get_matrix(mine.x->cr, &m);
            EXPECT_TRUE(cg::paintAlignedImage(*mine.x, *cg::image(image), m));
        });
        paintAt(*cairo.x, c.place, [&] {
            cairo_rectangle(cairo.x->cr, 0, 0, c.width, c.height);
            cairo_clip(cairo.x->cr);
            cairo_set_source_surface(cairo.x->cr, pixels, 0, 0);
            cairo_paint(cairo.x->cr);
        });
        EXPECT_EQ(firstDifference(mine.x->surface, cairo.x->surface), "");
        CGImageRelease(image);
        cairo_surface_destroy(pixels);
    }
}

// The stand-in's own image drawing, at the whole-pixel place the toolkit
// draws bitmaps at (two flips of y that cancel) and at a scale, equals
// cairo's drawing of the image into the same rectangle.
TEST(RowPaint, DrawingAnImageGivesCairosPixelsPlacedOrScaled) {
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 9, 7);
    fillNoise(pixels, 77);
    CGImageRef image = cg::makeImage(cairo_surface_reference(pixels));
    struct Case {
        char const* name;
        CGRect rect;
    } const cases[] = {
        {"placed", CGRectMake(0, -7, 9, 7)},
        {"scaled", CGRectMake(0, -10.5, 13.5, 10.5)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas mine(5), cairo(5);
        auto place = [&](CGContextRef ref) {
            CGContextTranslateCTM(ref, 12, 30);
            CGContextClipToRect(ref, CGRectMake(0, -20, 30, 40));
            CGContextScaleCTM(ref, 1, -1);
        };
        CGContextSaveGState(mine.ref);
        place(mine.ref);
        CGContextDrawImage(mine.ref, c.rect, image);
        CGContextRestoreGState(mine.ref);
        CGContextSaveGState(cairo.ref);
        place(cairo.ref);
        cairo_t* cr = cairo.x->cr;
        cairo_translate(cr, c.rect.origin.x, c.rect.origin.y + c.rect.size.height);
        cairo_scale(cr, c.rect.size.width / 9, -c.rect.size.height / 7);
        cairo_rectangle(cr, 0, 0, 9, 7);
        cairo_clip(cr);
        cairo_set_source_surface(cr, pixels, 0, 0);
        cairo_paint(cr);
        CGContextRestoreGState(cairo.ref);
        EXPECT_EQ(firstDifference(mine.x->surface, cairo.x->surface), "");
    }
    CGImageRelease(image);
    cairo_surface_destroy(pixels);
}

} // namespace
