#pragma once
// Inside the Core Graphics stand-in: the pixels of the surface a context
// draws into, for the paints done on them directly.
#include "platform/coregraphics/cg_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cg {

struct Box {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    Box meet(Box const& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// The surface a context draws into now (a layer's, inside one), as rows of
// premultiplied ARGB words; device coordinates plus the offset give pixels.
struct Target {
    cairo_surface_t* surface = nullptr;
    unsigned char* data = nullptr;
    std::size_t stride = 0;
    int ox = 0, oy = 0;
    Box device{}; // the surface's pixels in device coordinates
    std::uint32_t* row(int y) const {
        return reinterpret_cast<std::uint32_t*>(data + std::size_t(y + oy) * stride) + ox;
    }
};

inline bool whole(double v) { return std::abs(v) < 1 << 24 && v == std::floor(v); }

inline bool targetOf(cairo_t* cr, Target& t) {
    cairo_surface_t* s = cairo_get_group_target(cr);
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
        return false;
    double sx, sy, ox, oy;
    cairo_surface_get_device_scale(s, &sx, &sy);
    cairo_surface_get_device_offset(s, &ox, &oy);
    if (sx != 1 || sy != 1 || !whole(ox) || !whole(oy)) return false;
    cairo_surface_flush(s);
    t.surface = s;
    t.data = cairo_image_surface_get_data(s);
    t.stride = std::size_t(cairo_image_surface_get_stride(s));
    t.ox = int(ox);
    t.oy = int(oy);
    t.device = {-t.ox, -t.oy, cairo_image_surface_get_width(s) - t.ox, cairo_image_surface_get_height(s) - t.oy};
    return t.data != nullptr;
}

// The box of whole device pixels that holds the clip, within the surface;
// false when cairo's answer is not of whole pixels.
inline bool clipExtents(cairo_t* cr, Target const& t, Box& out) {
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    if (!whole(x0) || !whole(y0) || !whole(x1) || !whole(y1)) return false;
    out = Box{int(x0), int(y0), int(x1), int(y1)}.meet(t.device);
    return true;
}

} // namespace cg
