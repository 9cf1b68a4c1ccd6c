// Paints that cairo would composite pixel by pixel through its general
// path, done here on the target's rows when the clip is whole pixels: a
// linear gradient along one device axis has one colour per row (or per
// column), and an unscaled image on whole pixels is a row blend. The
// results are cairo's to the bit: the gradient's colours come from cairo
// itself, painted into one line of the target with the very transform and
// extents of the paint they stand for, and the blend is pixman's "over"
// with its rounding.
#include "platform/coregraphics/cg_impl.h"
#include "platform/coregraphics/targetpixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace cg {

namespace {

// The clip as boxes of whole device pixels, each within the surface; false
// when it is not such (an antialiased edge, a path, a mask).
struct ClipBoxes {
    cairo_rectangle_list_t* list = nullptr;
    ~ClipBoxes() {
        if (list) cairo_rectangle_list_destroy(list);
    }
    bool read(cairo_t* cr) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        list = cairo_copy_clip_rectangle_list(cr);
        cairo_restore(cr);
        if (list->status != CAIRO_STATUS_SUCCESS) return false;
        for (int i = 0; i < list->num_rectangles; ++i) {
            cairo_rectangle_t const& r = list->rectangles[i];
            if (!whole(r.x) || !whole(r.y) || !whole(r.width) || !whole(r.height)) return false;
        }
        return true;
    }
    int size() const { return list->num_rectangles; }
    Box operator[](int i) const {
        cairo_rectangle_t const& r = list->rectangles[i];
        return {int(r.x), int(r.y), int(r.x + r.width), int(r.y + r.height)};
    }
};

// pixman's "over" of premultiplied words: each channel of the destination
// scaled by the source's transparency, rounded as pixman rounds a product
// of two 8-bit values, and the source added with saturation.
inline std::uint32_t over(std::uint32_t s, std::uint32_t d) {
    std::uint32_t const ia = 255 - (s >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t t = ((d >> shift) & 0xff) * ia + 0x80;
        t = ((t >> 8) + t) >> 8;
        out |= std::min<std::uint32_t>(255, t + ((s >> shift) & 0xff)) << shift;
    }
    return out;
}

void overSpan(std::uint32_t* d, std::uint32_t const* s, int n) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t const p = s[i];
        if (p >= 0xff000000u)
            d[i] = p;
        else if (p != 0)
            d[i] = over(p, d[i]);
    }
}

void overFill(std::uint32_t* d, std::uint32_t c, int n) {
    if (c >= 0xff000000u) {
        std::fill_n(d, n, c);
    } else if (c != 0) {
        for (int i = 0; i < n; ++i) d[i] = over(c, d[i]);
    }
}

} // namespace

bool paintAxisGradient(Context& x, cairo_pattern_t* pattern) {
    if (x.state.mask || x.state.alpha < 1) return false;
    cairo_matrix_t m;
    cairo_get_matrix(x.cr, &m);
    double px0, py0, px1, py1;
    if (m.xy != 0 || m.yx != 0 || cairo_pattern_get_linear_points(pattern, &px0, &py0, &px1, &py1) != CAIRO_STATUS_SUCCESS)
        return false;
    // Along y every row has one colour, along x every column; a gradient
    // of no length, or one that cairo does not extend, keeps cairo's path.
    bool const vertical = px0 == px1;
    if (vertical == (py0 == py1) || cairo_pattern_get_extend(pattern) != CAIRO_EXTEND_PAD) return false;
    Target t;
    if (!targetOf(x.cr, t)) return false;
    ClipBoxes clip;
    bool const boxes = clip.read(x.cr);
    // The extents cairo composites over: the clip's box of whole pixels
    // within the surface.
    Box extents{0, 0, 0, 0};
    if (boxes) {
        for (int i = 0; i < clip.size(); ++i) {
            Box const b = clip[i].meet(t.device);
            if (b.empty()) continue;
            extents = extents.empty() ? b : Box{std::min(extents.x0, b.x0), std::min(extents.y0, b.y0),
                                                std::max(extents.x1, b.x1), std::max(extents.y1, b.y1)};
        }
    } else if (!clipExtents(x.cr, t, extents)) {
        return false;
    }
    if (extents.empty()) return true;
    // One line across the extents, at their first column (or row): cairo
    // fits its fixed-point transform to the middle of the extents, and
    // along the gradient's axis that middle is the paint's own.
    Box const line = vertical ? Box{extents.x0, extents.y0, extents.x0 + 1, extents.y1}
                              : Box{extents.x0, extents.y0, extents.x1, extents.y0 + 1};
    int const n = vertical ? line.y1 - line.y0 : line.x1 - line.x0;
    std::vector<std::uint32_t>& colours = x.lineScratch;
    colours.resize(std::size_t(2 * n));
    std::uint32_t* const saved = colours.data() + n;
    for (int i = 0; i < n; ++i) saved[i] = vertical ? t.row(line.y0 + i)[line.x0] : t.row(line.y0)[line.x0 + i];
    cairo_t* cr = cairo_create(t.surface);
    cairo_rectangle(cr, line.x0, line.y0, line.x1 - line.x0, line.y1 - line.y0);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(t.surface);
    bool opaque = true;
    for (int i = 0; i < n; ++i) {
        std::uint32_t& p = vertical ? t.row(line.y0 + i)[line.x0] : t.row(line.y0)[line.x0 + i];
        colours[std::size_t(i)] = p;
        opaque = opaque && p >= 0xff000000u;
        p = saved[i];
    }
    cairo_surface_mark_dirty(t.surface);
    if (!boxes) {
        // A clip of partly covered pixels stays cairo's: the line, repeated
        // across, is the source it composites through the clip's coverage.
        // Opaque colours make an opaque source, which cairo paints as it
        // paints an opaque gradient.
        cairo_surface_t* source = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(colours.data()), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
            line.x1 - line.x0, line.y1 - line.y0, 4 * (line.x1 - line.x0));
        cairo_pattern_t* repeated = cairo_pattern_create_for_surface(source);
        cairo_pattern_set_extend(repeated, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t at;
        cairo_matrix_init_translate(&at, -line.x0, -line.y0);
        cairo_pattern_set_matrix(repeated, &at);
        cairo_save(x.cr);
        cairo_identity_matrix(x.cr);
        cairo_set_source(x.cr, repeated);
        cairo_paint(x.cr);
        cairo_restore(x.cr);
        cairo_pattern_destroy(repeated);
        cairo_surface_finish(source);
        cairo_surface_destroy(source);
        return true;
    }
    for (int i = 0; i < clip.size(); ++i) {
        Box const b = clip[i].meet(t.device);
        for (int y = b.y0; y < b.y1; ++y) {
            std::uint32_t* const d = t.row(y) + b.x0;
            if (vertical)
                overFill(d, colours[std::size_t(y - line.y0)], b.x1 - b.x0);
            else
                overSpan(d, colours.data() + (b.x0 - line.x0), b.x1 - b.x0);
        }
    }
    cairo_surface_mark_dirty(t.surface);
    return true;
}

bool paintAlignedImage(Context& x, Image& image, cairo_matrix_t const& m) {
    if (x.state.mask || x.state.alpha < 1) return false;
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !whole(m.x0) || !whole(m.y0)) return false;
    if (cairo_image_surface_get_format(image.surface) != CAIRO_FORMAT_ARGB32) return false;
    Target t;
    ClipBoxes clip;
    if (!targetOf(x.cr, t) || !clip.read(x.cr)) return false;
    cairo_surface_flush(image.surface);
    unsigned char const* src = cairo_image_surface_get_data(image.surface);
    if (!src) return false;
    auto const stride = std::size_t(cairo_image_surface_get_stride(image.surface));
    int const ix = int(m.x0), iy = int(m.y0);
    Box const placed{ix, iy, ix + cairo_image_surface_get_width(image.surface),
                     iy + cairo_image_surface_get_height(image.surface)};
    for (int i = 0; i < clip.size(); ++i) {
        Box const b = clip[i].meet(t.device).meet(placed);
        for (int y = b.y0; y < b.y1; ++y)
            overSpan(t.row(y) + b.x0,
                     reinterpret_cast<std::uint32_t const*>(src + std::size_t(y - iy) * stride) + (b.x0 - ix),
                     b.x1 - b.x0);
    }
    cairo_surface_mark_dirty(t.surface);
    return true;
}

} // namespace cg
