// Glyphs drawn from masks rasterised once. Filling glyph outlines costs a
// scan conversion per glyph per paint; a text view repaints the same few
// dozen glyphs thousands of times. So each face keeps, per device transform
// (a strike), the coverage mask of every glyph at the sub-pixel phase it was
// drawn at, rasterised exactly as the outline fill would be. A run's masks
// are added into one mask of the run, clipped to the device clip, and the
// fill colour is painted through it in one composite.
#include "platform/coretext/ct_impl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace ct {

namespace {

// Phases per device pixel on each axis: a glyph lands within 1/32 pixel of
// where the outline would, well inside the anti-aliasing of its edges.
constexpr int kGcPhases = 16;
// Past this size in device pixels an em, outlines are filled directly: big
// text is rare and its masks would be large.
constexpr double kGcLargestEm = 96;
constexpr std::size_t kGcStrikesPerFace = 16;
// A strike that outgrows this starts afresh.
constexpr std::size_t kGcStrikeBytes = std::size_t(8) << 20;

struct GcMask {
    int left = 0, top = 0; // from the pixel holding the glyph's origin
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage; // rows of `width` bytes
};

// The masks of one face under one font-to-device transform.
struct GcStrike {
    double xx, yx, xy, yy;
    cairo_antialias_t antialias;
    std::unordered_map<std::uint64_t, GcMask> masks;
    std::size_t bytes = 0;

    bool is(cairo_matrix_t const& m, cairo_antialias_t a) const {
        return xx == m.xx && yx == m.yx && xy == m.xy && yy == m.yy && antialias == a;
    }
};

std::uint64_t gcKey(unsigned long glyph, int px, int py) {
    return (std::uint64_t(glyph) << 16) | (std::uint64_t(px) << 8) | std::uint64_t(py);
}

// The glyph's outline with its origin at the phase, filled as the context
// would fill it.
GcMask gcRasterise(cairo_font_face_t* face, GcStrike const& s, unsigned long glyph, int px, int py) {
    GcMask mask;
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    cairo_set_font_face(cr, face);
    cairo_matrix_t const m{s.xx, s.yx, s.xy, s.yy, 0, 0};
    cairo_set_font_matrix(cr, &m);
    setUnhinted(cr);
    cairo_glyph_t const g{glyph, double(px) / kGcPhases, double(py) / kGcPhases};
    cairo_glyph_path(cr, &g, 1);
    double x0, y0, x1, y1;
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    if (x1 > x0 && y1 > y0) {
        // A pixel of margin: anti-aliasing reaches every pixel the outline touches.
        mask.left = int(std::floor(x0)) - 1;
        mask.top = int(std::floor(y0)) - 1;
        mask.width = int(std::ceil(x1)) + 1 - mask.left;
        mask.height = int(std::ceil(y1)) + 1 - mask.top;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width, mask.height);
        cairo_t* fill = cairo_create(surface);
        cairo_set_antialias(fill, s.antialias);
        cairo_set_fill_rule(fill, CAIRO_FILL_RULE_WINDING);
        cairo_translate(fill, -mask.left, -mask.top);
        cairo_append_path(fill, path);
        cairo_fill(fill);
        cairo_destroy(fill);
        cairo_surface_flush(surface);
        unsigned char const* data = cairo_image_surface_get_data(surface);
        int const stride = cairo_image_surface_get_stride(surface);
        mask.coverage.resize(std::size_t(mask.width) * std::size_t(mask.height));
        for (int y = 0; y < mask.height; ++y)
            std::memcpy(mask.coverage.data() + std::size_t(y) * std::size_t(mask.width),
                        data + std::size_t(y) * std::size_t(stride), std::size_t(mask.width));
        cairo_surface_destroy(surface);
    }
    cairo_path_destroy(path);
    return mask;
}

// Integer pixel and phase of a device coordinate.
void gcSplit(double v, long& pixel, int& phase) {
    long long const q = std::llround(v * kGcPhases);
    long long const p = q >= 0 ? q / kGcPhases : -((-q + kGcPhases - 1) / kGcPhases);
    pixel = long(p);
    phase = int(q - p * kGcPhases);
}

struct GcPlaced {
    GcMask const* mask;
    long x, y; // device pixel of the mask's top-left
};

} // namespace

struct GlyphCache {
    std::mutex lock;
    std::list<GcStrike> strikes; // most recently used first

    GcStrike& strike(cairo_matrix_t const& m, cairo_antialias_t a) {
        for (auto it = strikes.begin(); it != strikes.end(); ++it)
            if (it->is(m, a)) {
                strikes.splice(strikes.begin(), strikes, it);
                if (it->bytes > kGcStrikeBytes) {
                    it->masks.clear();
                    it->bytes = 0;
                }
                return *it;
            }
        if (strikes.size() >= kGcStrikesPerFace) strikes.pop_back();
        strikes.push_front(GcStrike{m.xx, m.yx, m.xy, m.yy, a, {}, 0});
        return strikes.front();
    }
};

std::shared_ptr<GlyphCache> makeGlyphCache() { return std::make_shared<GlyphCache>(); }

bool drawGlyphMasks(cg::Context& x, Font const& font, cairo_matrix_t const& fontMatrix, cairo_glyph_t const* glyphs,
                    std::size_t count) {
    cairo_t* cr = x.cr;
    cairo_matrix_t ctm, m;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_multiply(&m, &fontMatrix, &ctm);
    m.x0 = m.y0 = 0;
    double const em = std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
    if (!(em > 0) || em > kGcLargestEm || !font.face->glyphs) return false;

    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    long const clipLeft = long(std::floor(cx0)), clipTop = long(std::floor(cy0));
    long const clipRight = long(std::ceil(cx1)), clipBottom = long(std::ceil(cy1));
    if (clipRight <= clipLeft || clipBottom <= clipTop) return true;

    GlyphCache& cache = *font.face->glyphs;
    std::lock_guard const hold(cache.lock);
    GcStrike& strike = cache.strike(m, cairo_get_antialias(cr));
    std::vector<GcPlaced> placed;
    placed.reserve(count);
    long left = clipRight, top = clipBottom, right = clipLeft, bottom = clipTop;
    // Masks are found and blitted in device pixels; glyphs far off the
    // surface (or at no finite place) are never rasterised.
    constexpr double kFar = 1e7;
    for (std::size_t i = 0; i < count; ++i) {
        double dx = glyphs[i].x, dy = glyphs[i].y;
        cairo_user_to_device(cr, &dx, &dy);
        if (!(std::abs(dx) < kFar && std::abs(dy) < kFar)) continue;
        long px, py;
        int fx, fy;
        gcSplit(dx, px, fx);
        gcSplit(dy, py, fy);
        auto const key = gcKey(glyphs[i].index, fx, fy);
        auto it = strike.masks.find(key);
        if (it == strike.masks.end()) {
            it = strike.masks.emplace(key, gcRasterise(font.cairo, strike, glyphs[i].index, fx, fy)).first;
            strike.bytes += it->second.coverage.size() + sizeof(GcMask) + 32;
        }
        GcMask const& mask = it->second;
        if (mask.coverage.empty()) continue;
        long const l = px + mask.left, t = py + mask.top;
        long const r = l + mask.width, b = t + mask.height;
        if (r <= clipLeft || l >= clipRight || b <= clipTop || t >= clipBottom) continue;
        placed.push_back({&mask, l, t});
        left = std::min(left, std::max(l, clipLeft));
        top = std::min(top, std::max(t, clipTop));
        right = std::max(right, std::min(r, clipRight));
        bottom = std::max(bottom, std::min(b, clipBottom));
    }
    if (placed.empty()) return true;

    cairo_surface_t* run = cairo_image_surface_create(CAIRO_FORMAT_A8, int(right - left), int(bottom - top));
    if (cairo_surface_status(run) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(run);
        return false;
    }
    cairo_surface_flush(run);
    unsigned char* data = cairo_image_surface_get_data(run);
    long const stride = cairo_image_surface_get_stride(run);
    // Coverage adds up where glyphs meet, as it does inside one filled path.
    for (auto const& p : placed) {
        GcMask const& mask = *p.mask;
        long const y0 = std::max(p.y, top), y1 = std::min(p.y + mask.height, bottom);
        long const x0 = std::max(p.x, left), x1 = std::min(p.x + mask.width, right);
        for (long y = y0; y < y1; ++y) {
            std::uint8_t const* __restrict from = mask.coverage.data() + (y - p.y) * mask.width + (x0 - p.x);
            std::uint8_t* __restrict to = data + (y - top) * stride + (x0 - left);
            for (long i = 0; i < x1 - x0; ++i) to[i] = std::uint8_t(std::min(255u, unsigned(to[i]) + from[i]));
        }
    }
    cairo_surface_mark_dirty(run);

    auto colour = x.state.fill;
    colour[3] *= x.state.alpha;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    x.setColor(colour);
    cairo_mask_surface(cr, run, double(left), double(top));
    cairo_restore(cr);
    cairo_surface_destroy(run);
    return true;
}

} // namespace ct
