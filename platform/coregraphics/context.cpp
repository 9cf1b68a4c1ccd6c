// Bitmap contexts drawn by cairo. The context's cairo matrix holds the one
// flip from the platform's y-up user space to cairo's y-down surface.
#include "platform/coregraphics/cg_impl.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace cg {

// The cairo context goes first, then this object's own reference to the surface. Both tests matter
// because the fields start as null.
Context::~Context() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
}

Context* context(CGContextRef ref) { return cf::asMutable<Context>(ref); }

// Cairo's stack and `saved` must grow and shrink together. Cairo keeps the matrix, clip, line
// style and antialiasing; State keeps the colours, alpha, mask and text settings. The current path
// is in neither, so it survives a save and restore.
void Context::save() {
    cairo_save(cr);
    saved.push_back(state);
}

void Context::restore() {
    // An unmatched restore is ignored here, because cairo_restore without its cairo_save would put
    // the cairo context into an error state that stops later drawing.
    if (saved.empty()) return;
    cairo_restore(cr);
    state = std::move(saved.back());
    saved.pop_back();
}

// The common last step for gradients, images, ended layers and masked fills and strokes. The
// caller sets the source and any extra clip first; the mask and the state's alpha are applied
// here, so a caller must not multiply the alpha in beforehand.
void Context::paint() {
    auto through = [&] {
        if (!state.mask) {
            cairo_paint(cr);
            return;
        }
        cairo_save(cr);
        // The mask was made under another user space, so its matrix is put back for the call. The
        // source stays put, since cairo fixes a source to the user space in force when it was set.
        cairo_set_matrix(cr, &state.mask->matrix);
        cairo_mask(cr, state.mask->pattern);
        cairo_restore(cr);
    };
    if (state.alpha >= 1) {
        through();
    } else if (!state.mask) {
        cairo_paint_with_alpha(cr, state.alpha);
    } else {
        // cairo_mask takes no extra alpha, so the masked paint is first collected in a group and
        // the group is then painted with the alpha.
        cairo_push_group(cr);
        through();
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, state.alpha);
    }
}

void Context::setColor(std::array<CGFloat, 4> const& c) { cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]); }

// The path is read from cairo as it stands. With `preserve` it stays for a following stroke;
// otherwise it is consumed on both branches.
void Context::fillPath(cairo_fill_rule_t rule, bool preserve) {
    cairo_set_fill_rule(cr, rule);
    if (!state.mask) {
        auto c = state.fill;
        // Without a mask the alpha goes straight into the colour: a fill alpha of 0.5 under a
        // context alpha of 0.5 paints at 0.25. `state.fill` itself is not changed, or repeated
        // fills would fade.
        c[3] *= state.alpha;
        setColor(c);
        preserve ? cairo_fill_preserve(cr) : cairo_fill(cr);
        return;
    }
    cairo_save(cr);
    // With a mask, the path becomes a temporary clip and paint() covers it with the colour. The
    // clip uses the fill rule set above, and the colour goes in without the context alpha because
    // paint() applies that. The restore lifts the clip but leaves the path, hence the explicit
    // cairo_new_path after it.
    cairo_clip_preserve(cr);
    setColor(state.fill);
    paint();
    cairo_restore(cr);
    if (!preserve) cairo_new_path(cr);
}

void Context::strokePath(bool preserve) {
    if (!state.mask) {
        auto c = state.stroke;
        c[3] *= state.alpha;
        setColor(c);
        preserve ? cairo_stroke_preserve(cr) : cairo_stroke(cr);
        return;
    }
    // A stroke cannot serve as a cairo clip as a fill can, so with a mask it is drawn into a
    // group, and the group becomes the source that paint() sends through the mask. The stroke
    // preserves the path so that `preserve` alone decides whether it is dropped.
    cairo_push_group(cr);
    setColor(state.stroke);
    cairo_stroke_preserve(cr);
    cairo_pop_group_to_source(cr);
    paint();
    if (!preserve) cairo_new_path(cr);
}

} // namespace cg

namespace {

// Gives null for a reference that is no context; the entry points below test for it and then do
// nothing or return a neutral value.
cg::Context* cgCtx(CGContextRef c) { return cg::context(c); }

// Maps y to height - y: with a height of 100, user point (10, 20) lands on surface point (10, 80).
// Applying it twice gives the identity, which CGContextGetCTM relies on.
cairo_matrix_t cgFlipOf(int height) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, 1, 0, 0, -1, 0, height);
    return m;
}

void cgDrawPath(cg::Context* x, CGPathDrawingMode mode) {
    if (x->strokedPath) {
        // The outline of a stroke, filled, is the stroke itself.
        x->strokedPath = false;
        x->strokePath(false);
        return;
    }
    switch (mode) {
    case kCGPathFill: x->fillPath(CAIRO_FILL_RULE_WINDING, false); break;
    case kCGPathEOFill: x->fillPath(CAIRO_FILL_RULE_EVEN_ODD, false); break;
    case kCGPathStroke: x->strokePath(false); break;
    case kCGPathFillStroke:
        // The fill must preserve the path, since the stroke that follows draws the same one and
        // then consumes it.
        x->fillPath(CAIRO_FILL_RULE_WINDING, true);
        x->strokePath(false);
        break;
    case kCGPathEOFillStroke:
        x->fillPath(CAIRO_FILL_RULE_EVEN_ODD, true);
        x->strokePath(false);
        break;
    }
}

// Narrows the clip by the current path and consumes it. A plain path goes to cairo's own clip; a
// path marked as stroked is rendered into an alpha mask kept in the state. Either way the clip's
// name can no longer describe it, so tracking stops first.
void cgClip(cg::Context* x, cairo_fill_rule_t rule) {
    cg::clipUntracked(*x);
    if (!x->strokedPath) {
        cairo_set_fill_rule(x->cr, rule);
        cairo_clip(x->cr);
        return;
    }
    x->strokedPath = false;
    // Cairo clips to filled paths only: a stroked outline becomes a mask.
    auto mask = std::make_shared<cg::MaskClip>();
    // Taken outside the group, this is the user space to which cairo_pop_group ties the resulting
    // pattern; paint() sets it again before using the mask.
    cairo_get_matrix(x->cr, &mask->matrix);
    cairo_path_t* path = cairo_copy_path(x->cr);
    cairo_new_path(x->cr);
    cairo_push_group_with_content(x->cr, CAIRO_CONTENT_ALPHA);
    cairo_append_path(x->cr, path);
    cairo_set_source_rgba(x->cr, 0, 0, 0, 1);
    cairo_stroke(x->cr);
    if (x->state.mask) {
        // An earlier mask still has to hold: DEST_IN multiplies the stroke's coverage by that
        // mask's, so 0.5 under 0.5 leaves 0.25. The operator and matrix set here end with the
        // group.
        cairo_set_operator(x->cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_matrix(x->cr, &x->state.mask->matrix);
        cairo_mask(x->cr, x->state.mask->pattern);
    }
    mask->pattern = cairo_pop_group(x->cr);
    cairo_path_destroy(path);
    // The state gets a new object and the old one is not altered, because saved states may share
    // it and need it back on restore.
    x->state.mask = std::move(mask);
}

// Cairo refuses a transform that cannot be undone (a scale by 0, a number
// that is not finite) by leaving its context unable to draw ever after. The
// platform draws nothing while such a transform holds and draws again once
// the state it was made in is restored: so the transform stays off cairo,
// and a clip of nothing, which that restore takes away, stands in for it.
void cgDrawNothing(cg::Context* x) {
    cg::clipUntracked(*x);
    // cairo_clip consumes the current path, so the caller's path is set aside and appended again
    // afterwards.
    cairo_path_t* path = cairo_copy_path(x->cr);
    cairo_new_path(x->cr);
    cairo_rectangle(x->cr, 0, 0, 0, 0);
    cairo_clip(x->cr);
    cairo_append_path(x->cr, path);
    cairo_path_destroy(path);
}

bool cgFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The user space becomes `m` followed by the present one.
void cgTransform(cg::Context* x, cairo_matrix_t const& m) {
    cairo_matrix_t present, next;
    // The new transform acts on a point first and the present matrix second. In a fresh context
    // 100 high, a translation by (10, 20) sends the user origin to (10, 20), and the flip then
    // takes it to surface point (10, 80).
    cairo_get_matrix(x->cr, &present);
    cairo_matrix_multiply(&next, &m, &present);
    // The inversion works on a copy because cairo_matrix_invert overwrites its argument; only its
    // status is of interest. Testing the product rather than `m` alone also catches numbers that
    // overflow when the matrices combine.
    cairo_matrix_t inverse = next;
    if (!cgFinite({next.xx, next.yx, next.xy, next.yy, next.x0, next.y0}) ||
        cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
        cgDrawNothing(x);
        return;
    }
    cairo_set_matrix(x->cr, &next);
}

bool cgFiniteRect(CGRect r) { return cgFinite({r.origin.x, r.origin.y, r.size.width, r.size.height}); }

// Takes over the caller's reference to the pattern. The pattern is tied to the user space in force
// here, so the transform must already be set; callers wrap the call in a cairo save and restore to
// get the former source back.
void cgSetPattern(cg::Context* x, cairo_pattern_t* p, cg::Gradient const& g, CGGradientDrawingOptions options) {
    for (auto const& s : g.stops) cairo_pattern_add_color_stop_rgba(p, s.location, s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]);
    // Cairo extends both ends or neither; a one-sided extension is taken as both.
    cairo_pattern_set_extend(p, options ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_set_source(x->cr, p);
    // The cairo context holds its own reference as the source, so this one can go.
    cairo_pattern_destroy(p);
}

} // namespace

extern "C" {

// Checks the request, picks a cairo format, makes the surface and installs the flip. Returns null
// for an unsupported size, depth or row length, or when cairo cannot make the surface.
// `bytesPerRow` counts only when `data` is given.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info) {
    if (width == 0 || height == 0 || bitsPerComponent != 8 || width > 32767 || height > 32767) return nullptr;
    CGBitmapInfo const alpha = info & kCGBitmapAlphaInfoMask;
    std::size_t const components = CGColorSpaceGetNumberOfComponents(space);
    cairo_format_t format = CAIRO_FORMAT_ARGB32;
    // A grey context without alpha keeps its levels (as equal red, green
    // and blue); with alpha, only the alpha.
    if (alpha == kCGImageAlphaOnly || (components == 1 && alpha != kCGImageAlphaNone))
        format = CAIRO_FORMAT_A8;
    else if (alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast)
        format = CAIRO_FORMAT_RGB24;
    cairo_surface_t* surface = nullptr;
    if (data) {
        // Caller's pixels only in cairo's own row layout.
        if (bytesPerRow != std::size_t(cairo_format_stride_for_width(format, int(width)))) return nullptr;
        // Cairo draws straight into the caller's memory and does not own it, so the buffer must
        // outlive the context and whatever else still holds the surface.
        surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), format, int(width), int(height),
                                                      int(bytesPerRow));
    } else {
        surface = cairo_image_surface_create(format, int(width), int(height));
    }
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto* x = cf::create<cg::Context>();
    x->surface = surface;
    x->cr = cairo_create(surface);
    x->width = int(width);
    x->height = int(height);
    cairo_matrix_t const flip = cgFlipOf(x->height);
    cairo_set_matrix(x->cr, &flip);
    return x;
}

// The image is a snapshot: later drawing in the context does not reach it. What an open
// transparency layer holds is not in it yet, since that lives in a separate group until the layer
// ends.
CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x) return nullptr;
    cairo_surface_flush(x->surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x->width, x->height);
    cairo_t* cr = cairo_create(copy);
    // SOURCE replaces pixels instead of blending and converts to ARGB32: a surface without alpha
    // comes out fully opaque, an alpha-only one as black with its alpha. CGContextClipToMask
    // depends on this difference.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, x->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return cg::makeImage(copy);
}

std::size_t CGBitmapContextGetWidth(CGContextRef c) { return cgCtx(c) ? std::size_t(cgCtx(c)->width) : 0; }

std::size_t CGBitmapContextGetHeight(CGContextRef c) { return cgCtx(c) ? std::size_t(cgCtx(c)->height) : 0; }

// The pointer belongs to the surface, or to the caller who supplied the buffer: it must not be
// freed through this result, nor used once the surface is gone.
void* CGBitmapContextGetData(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x || !x->surface || cairo_surface_get_type(x->surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    // Whatever cairo still holds goes into the pixels, and whatever it kept
    // of them is read again after the caller's writes.
    cairo_surface_flush(x->surface);
    cairo_surface_mark_dirty(x->surface);
    return cairo_image_surface_get_data(x->surface);
}

std::size_t CGBitmapContextGetBytesPerRow(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x || !x->surface || cairo_surface_get_type(x->surface) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
    return std::size_t(cairo_image_surface_get_stride(x->surface));
}

void CGContextRelease(CGContextRef c) {
    if (c) CFRelease(c);
}

void CGContextSaveGState(CGContextRef c) {
    if (auto* x = cgCtx(c)) x->save();
}

void CGContextRestoreGState(CGContextRef c) {
    if (auto* x = cgCtx(c)) x->restore();
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
    auto* x = cgCtx(c);
    if (!x) return;
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, tx, ty);
    cgTransform(x, m);
}

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
    auto* x = cgCtx(c);
    if (!x) return;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, sx, sy);
    cgTransform(x, m);
}

void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
    auto* x = cgCtx(c);
    if (!x) return;
    if (!std::isfinite(angle)) {
        cgDrawNothing(x);
        return;
    }
    cairo_matrix_t m;
    cairo_matrix_init_rotate(&m, angle);
    cgTransform(x, m);
}

void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
    auto* x = cgCtx(c);
    if (!x) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cgTransform(x, m);
}

CGAffineTransform CGContextGetCTM(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x) return CGAffineTransformIdentity;
    // The platform's device space is y-up too: the flip is not part of it.
    cairo_matrix_t m, flip = cgFlipOf(x->height), r;
    cairo_get_matrix(x->cr, &m);
    cairo_matrix_multiply(&r, &m, &flip);
    return CGAffineTransformMake(r.xx, r.yx, r.xy, r.yy, r.x0, r.y0);
}

// Nothing to keep: fill and stroke colours are stored as red, green, blue and alpha, whatever
// space is named.
void CGContextSetFillColorSpace(CGContextRef, CGColorSpaceRef) {}

void CGContextSetStrokeColorSpace(CGContextRef, CGColorSpaceRef) {}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (auto* x = cgCtx(c)) x->state.fill = {r, g, b, a};
}

void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (auto* x = cgCtx(c)) x->state.stroke = {r, g, b, a};
}

void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a) { CGContextSetRGBFillColor(c, gray, gray, gray, a); }

// Replaces the former alpha rather than multiplying it, and limits it to 0 to 1. It takes effect
// when something is drawn, not on what is already there.
void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
    if (auto* x = cgCtx(c)) x->state.alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
}

void CGContextSetShouldAntialias(CGContextRef c, bool antialias) {
    if (auto* x = cgCtx(c)) cairo_set_antialias(x->cr, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

// Width, caps, joins and dashes live only in cairo's state, so CGContextSaveGState covers them
// through cairo_save rather than through State.
void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
    if (auto* x = cgCtx(c)) cairo_set_line_width(x->cr, width);
}

void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
    auto* x = cgCtx(c);
    if (!x) return;
    cairo_set_line_cap(x->cr, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                              : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}

void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
    auto* x = cgCtx(c);
    if (!x) return;
    cairo_set_line_join(x->cr, join == kCGLineJoinRound    ? CAIRO_LINE_JOIN_ROUND
                               : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}

void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, std::size_t count) {
    auto* x = cgCtx(c);
    if (!x) return;
    // A pattern of no length, or with a length below 0 or without end,
    // dashes nothing: the line is drawn whole.
    double total = 0;
    bool usable = lengths && count > 0 && std::isfinite(phase);
    for (std::size_t i = 0; usable && i < count; ++i) {
        usable = std::isfinite(lengths[i]) && lengths[i] >= 0;
        total += lengths[i];
    }
    if (!usable || !(total > 0) || !std::isfinite(total)) {
        cairo_set_dash(x->cr, nullptr, 0, 0);
        return;
    }
    std::vector<double> dashes(lengths, lengths + count);
    cairo_set_dash(x->cr, dashes.data(), int(dashes.size()), phase);
}

void CGContextBeginPath(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x) return;
    cairo_new_path(x->cr);
    // The flag describes the path just dropped; left set, it would make the next fill come out as
    // a stroke.
    x->strokedPath = false;
}

void CGContextMoveToPoint(CGContextRef c, CGFloat px, CGFloat py) {
    if (auto* x = cgCtx(c)) cairo_move_to(x->cr, px, py);
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat px, CGFloat py) {
    if (auto* x = cgCtx(c)) cairo_line_to(x->cr, px, py);
}

void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat px, CGFloat py) {
    auto* x = cgCtx(c);
    if (!x) return;
    // Cairo has only cubic curves, so each cubic control point lies two thirds of the way from an
    // end to the quadratic one. From (0, 0) by (3, 6) to (6, 0), they are (2, 4) and (4, 4). With
    // no current point, the control point stands in for the start.
    double sx = cpx, sy = cpy;
    if (cairo_has_current_point(x->cr)) cairo_get_current_point(x->cr, &sx, &sy);
    cairo_curve_to(x->cr, sx + 2.0 / 3 * (cpx - sx), sy + 2.0 / 3 * (cpy - sy), px + 2.0 / 3 * (cpx - px),
                   py + 2.0 / 3 * (cpy - py), px, py);
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat px,
                              CGFloat py) {
    if (auto* x = cgCtx(c)) cairo_curve_to(x->cr, cp1x, cp1y, cp2x, cp2y, px, py);
}

void CGContextAddRect(CGContextRef c, CGRect r) {
    if (auto* x = cgCtx(c)) cairo_rectangle(x->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// Goes through a temporary path so that the ellipse is built in one place, by
// CGPathAddEllipseInRect. Cairo's path takes its own points, so the temporary can be released at
// once.
void CGContextAddEllipseInRect(CGContextRef c, CGRect r) {
    CGMutablePathRef p = CGPathCreateMutable();
    CGPathAddEllipseInRect(p, nullptr, r);
    CGContextAddPath(c, p);
    CGPathRelease(p);
}

void CGContextAddPath(CGContextRef c, CGPathRef path) {
    auto* x = cgCtx(c);
    auto const* p = cf::as<cg::Path>(path);
    if (x && p) cg::appendPath(x->cr, *p);
}

void CGContextClosePath(CGContextRef c) {
    if (auto* x = cgCtx(c)) cairo_close_path(x->cr);
}

CGPathRef CGContextCopyPath(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x) return nullptr;
    cairo_path_t* path = cairo_copy_path(x->cr);
    CGMutablePathRef out = CGPathCreateMutable();
    // Each element is a header followed by its points, and `length` counts both, so a curve takes
    // 4 entries: the header at d[0] and points at d[1] to d[3]. Cairo gives the points in the
    // present user space, even if the transform changed after they were added.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        cairo_path_data_t const* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO: CGPathMoveToPoint(out, nullptr, d[1].point.x, d[1].point.y); break;
        case CAIRO_PATH_LINE_TO: CGPathAddLineToPoint(out, nullptr, d[1].point.x, d[1].point.y); break;
        case CAIRO_PATH_CURVE_TO:
            CGPathAddCurveToPoint(out, nullptr, d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x,
                                  d[3].point.y);
            break;
        case CAIRO_PATH_CLOSE_PATH: CGPathCloseSubpath(out); break;
        }
    }
    cairo_path_destroy(path);
    return out;
}

bool CGContextIsPathEmpty(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x) return true;
    cairo_path_t* path = cairo_copy_path(x->cr);
    bool const empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

CGRect CGContextGetPathBoundingBox(CGContextRef c) {
    auto* x = cgCtx(c);
    // Cairo reports all zeros for an empty path, which would look like a real box at the origin;
    // the infinite origin tells the two apart.
    if (!x || CGContextIsPathEmpty(c)) return CGRectMake(INFINITY, INFINITY, 0, 0);
    double x0, y0, x1, y1;
    cairo_path_extents(x->cr, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Only marks the path; no outline is computed here. cgDrawPath and cgClip see the mark, stroke the
// path instead of filling it, and clear the mark.
void CGContextReplacePathWithStrokedPath(CGContextRef c) {
    if (auto* x = cgCtx(c)) x->strokedPath = true;
}

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
    if (auto* x = cgCtx(c)) cgDrawPath(x, mode);
}

void CGContextFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathFill); }

void CGContextEOFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathEOFill); }

void CGContextStrokePath(CGContextRef c) { CGContextDrawPath(c, kCGPathStroke); }

// Replaces any path under construction and leaves none behind, unlike CGContextClearRect and
// CGContextClipToRect, which keep it.
void CGContextFillRect(CGContextRef c, CGRect r) {
    CGContextBeginPath(c);
    CGContextAddRect(c, r);
    CGContextFillPath(c);
}

void CGContextStrokeRect(CGContextRef c, CGRect r) {
    CGContextBeginPath(c);
    CGContextAddRect(c, r);
    CGContextStrokePath(c);
}

void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, std::size_t count) {
    auto* x = cgCtx(c);
    if (!x || !points) return;
    cairo_new_path(x->cr);
    // A last point without a partner is skipped: 5 points give two segments, and 0 or 1 point
    // gives none.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        cairo_move_to(x->cr, points[i].x, points[i].y);
        cairo_line_to(x->cr, points[i + 1].x, points[i + 1].y);
    }
    // This path was not started through CGContextBeginPath, so a mark left from an earlier path is
    // cleared here.
    x->strokedPath = false;
    x->strokePath(false);
}

void CGContextClearRect(CGContextRef c, CGRect r) {
    auto* x = cgCtx(c);
    if (!x) return;
    // The fill below needs cairo's path for the rectangle, and cairo_restore brings back the
    // operator but not the path, so the caller's path is carried over by hand. The clear does not
    // go through paint(): neither the context alpha nor a mask weakens it.
    cairo_path_t* path = cairo_copy_path(x->cr);
    cairo_save(x->cr);
    cairo_new_path(x->cr);
    cairo_set_operator(x->cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(x->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(x->cr);
    cairo_restore(x->cr);
    cairo_append_path(x->cr, path);
    cairo_path_destroy(path);
}

void CGContextClip(CGContextRef c) {
    if (auto* x = cgCtx(c)) cgClip(x, CAIRO_FILL_RULE_WINDING);
}

void CGContextEOClip(CGContextRef c) {
    if (auto* x = cgCtx(c)) cgClip(x, CAIRO_FILL_RULE_EVEN_ODD);
}

void CGContextClipToRect(CGContextRef c, CGRect r) {
    auto* x = cgCtx(c);
    if (!x) return;
    cairo_path_t* path = cairo_copy_path(x->cr);
    cairo_new_path(x->cr);
    cairo_rectangle(x->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(x->cr);
    // Must run under the same transform as the clip above, as the rectangle is given in user
    // space. The caller's path, set aside because cairo_clip consumes it, comes back afterwards.
    cg::clipToRectangle(*x, r);
    cairo_append_path(x->cr, path);
    cairo_path_destroy(path);
}

CGRect CGContextGetClipBoundingBox(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x) return CGRectMake(0, 0, 0, 0);
    double x0, y0, x1, y1;
    cairo_clip_extents(x->cr, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Stores a pattern and a matrix that place the image over the rectangle; nothing is drawn. Outside
// the image the pattern is transparent, so the mask also blocks everything beyond the rectangle.
void CGContextClipToMask(CGContextRef c, CGRect r, CGImageRef mask) {
    auto* x = cgCtx(c);
    auto* img = cg::image(mask);
    if (!x || !img) return;
    // A mask over no rectangle lets nothing through.
    if (!cgFiniteRect(r) || r.size.width == 0 || r.size.height == 0) {
        cgDrawNothing(x);
        return;
    }
    cg::clipUntracked(*x);
    // The image's alpha over the rectangle, upright; an opaque image (a grey
    // mask) covers by its level.
    int const w = cairo_image_surface_get_width(img->surface), h = cairo_image_surface_get_height(img->surface);
    auto clip = std::make_shared<cg::MaskClip>();
    cairo_save(x->cr);
    // Maps image pixels to user space with the first row at the top. For a 20 by 10 image over a
    // rectangle at (10, 20) of 40 by 30, the scales are 2 and -3: pixel corner (0, 0) goes to (10,
    // 50) and (0, 10) to (10, 20).
    cairo_translate(x->cr, r.origin.x, r.origin.y + r.size.height);
    cairo_scale(x->cr, r.size.width / w, -r.size.height / h);
    cairo_get_matrix(x->cr, &clip->matrix);
    cairo_restore(x->cr);
    cairo_surface_flush(img->surface);
    unsigned char const* px = cairo_image_surface_get_data(img->surface);
    int const stride = cairo_image_surface_get_stride(img->surface);
    bool opaque = px != nullptr;
    // A single pixel that is not fully opaque settles it: the image's alpha is the mask, and the
    // scan stops.
    for (int y = 0; opaque && y < h; ++y)
        for (int i = 0; opaque && i < w; ++i) {
            std::uint32_t word;
            // Reading the pixel as a whole native word puts alpha in the top byte whatever the
            // machine's byte order.
            std::memcpy(&word, px + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(i), 4);
            opaque = (word >> 24) == 0xff;
        }
    if (opaque) {
        cairo_surface_t* levels = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        unsigned char* out = cairo_image_surface_get_data(levels);
        int const outStride = cairo_image_surface_get_stride(levels);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w; ++i) {
                std::uint32_t word;
                std::memcpy(&word, px + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(i), 4);
                unsigned const red = (word >> 16) & 0xff, green = (word >> 8) & 0xff, blue = word & 0xff;
                // Weighted grey level in whole numbers; the weights add up to 1000 and the 500
                // rounds. White gives 255, pure red 76.
                out[std::size_t(y) * std::size_t(outStride) + std::size_t(i)] =
                    static_cast<unsigned char>((red * 299 + green * 587 + blue * 114 + 500) / 1000);
            }
        // The bytes were written behind cairo's back, so it must be told before it uses them. The
        // pattern then keeps the surface alive after the release below.
        cairo_surface_mark_dirty(levels);
        clip->pattern = cairo_pattern_create_for_surface(levels);
        cairo_surface_destroy(levels);
    } else {
        // No copy is needed: cairo_mask uses only the alpha, and an image's surface is not drawn
        // into after it is made.
        clip->pattern = cairo_pattern_create_for_surface(img->surface);
    }
    x->state.mask = std::move(clip);
}

void CGContextDrawLinearGradient(CGContextRef c, CGGradientRef gradient, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options) {
    auto* x = cgCtx(c);
    auto const* g = cf::as<cg::Gradient>(gradient);
    if (!x || !g) return;
    cairo_save(x->cr);
    cgSetPattern(x, cairo_pattern_create_linear(start.x, start.y, end.x, end.y), *g, options);
    // paint() is the general way and runs only if the row-by-row shortcut declined; running both
    // would blend the gradient twice.
    if (!cg::paintAxisGradient(*x, cairo_get_source(x->cr))) x->paint();
    cairo_restore(x->cr);
}

void CGContextDrawRadialGradient(CGContextRef c, CGGradientRef gradient, CGPoint startCenter, CGFloat startRadius,
                                 CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options) {
    auto* x = cgCtx(c);
    auto const* g = cf::as<cg::Gradient>(gradient);
    if (!x || !g) return;
    cairo_save(x->cr);
    cgSetPattern(x,
                 cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y,
                                             endRadius),
                 *g, options);
    x->paint();
    cairo_restore(x->cr);
}

void CGContextDrawImage(CGContextRef c, CGRect r, CGImageRef image) {
    auto* x = cgCtx(c);
    auto* img = cg::image(image);
    if (!x || !img) return;
    int const w = cairo_image_surface_get_width(img->surface), h = cairo_image_surface_get_height(img->surface);
    // A zero side would lead to a scale by 0 or a division by 0, and a number that is not finite
    // would spoil cairo's matrix, so such a draw is dropped before cairo is touched.
    if (w == 0 || h == 0 || r.size.width == 0 || r.size.height == 0 || !cgFiniteRect(r)) return;
    cairo_matrix_t placed, ctm, m;
    cairo_matrix_init_translate(&placed, r.origin.x, r.origin.y + r.size.height);
    cairo_matrix_scale(&placed, r.size.width / w, -r.size.height / h);
    cairo_get_matrix(x->cr, &ctm);
    // Image pixels to surface pixels. In a context 100 high, a 20 by 10 image drawn at (5, 10) in
    // its own size gets scale 1 on both axes and offset (5, 80), the unscaled, whole-pixel case
    // that paintAlignedImage looks for.
    cairo_matrix_multiply(&m, &placed, &ctm);
    if (cg::paintAlignedImage(*x, *img, m)) return;
    cairo_path_t* path = cairo_copy_path(x->cr);
    cairo_save(x->cr);
    cairo_new_path(x->cr);
    cairo_translate(x->cr, r.origin.x, r.origin.y + r.size.height);
    cairo_scale(x->cr, r.size.width / w, -r.size.height / h);
    // Smooth scaling would let the image's edge bleed past the rectangle; the clip cuts it off
    // there. It ends with the cairo_restore below, so the clip's name is left alone.
    cairo_rectangle(x->cr, 0, 0, w, h);
    cairo_clip(x->cr);
    cairo_set_source_surface(x->cr, img->surface, 0, 0);
    cg::ImageDraw draw;
    // Order matters: replay has to look at the pixels before anything is painted, and remember has
    // to see the result while the same source and clip are still set.
    if (!draw.replay(*x, *img, ctm, r)) {
        x->paint();
        draw.remember(*x);
    }
    cairo_restore(x->cr);
    // Appended after the restore, since the points were copied in the user space that is now back.
    cairo_append_path(x->cr, path);
    cairo_path_destroy(path);
}

// Must be paired with CGContextEndTransparencyLayer. The state is saved before the rectangle
// narrows the clip, so ending the layer also lifts that clip.
void CGContextBeginTransparencyLayerWithRect(CGContextRef c, CGRect r, CFDictionaryRef) {
    auto* x = cgCtx(c);
    if (!x) return;
    x->save();
    cairo_path_t* path = cairo_copy_path(x->cr);
    cairo_new_path(x->cr);
    cairo_rectangle(x->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(x->cr);
    cg::clipToRectangle(*x, r);
    cairo_append_path(x->cr, path);
    cairo_path_destroy(path);
    x->layers.push_back(x->state.alpha);
    // Inside the layer, drawing starts at full strength and unmasked; the outer alpha and mask
    // wait in the saved state and are applied once, to the finished layer. Left in place, they
    // would count twice.
    x->state.alpha = 1;
    x->state.mask.reset();
    cairo_push_group(x->cr);
}

void CGContextBeginTransparencyLayer(CGContextRef c, CFDictionaryRef auxInfo) {
    auto* x = cgCtx(c);
    if (!x) return;
    x->save();
    x->layers.push_back(x->state.alpha);
    x->state.alpha = 1;
    x->state.mask.reset();
    cairo_push_group(x->cr);
}

void CGContextEndTransparencyLayer(CGContextRef c) {
    auto* x = cgCtx(c);
    if (!x || x->layers.empty()) return;
    // States saved inside the layer and not restored end with it.
    cairo_pattern_t* layer = cairo_pop_group(x->cr);
    x->layers.pop_back();
    // Brings back the alpha, mask and clip from before the layer, so that paint() applies them to
    // the layer as a whole: under an alpha of 0.5, two overlapping opaque shapes show no darker
    // overlap.
    x->restore();
    cairo_save(x->cr);
    cairo_set_source(x->cr, layer);
    x->paint();
    cairo_restore(x->cr);
    cairo_pattern_destroy(layer);
}

void CGContextFlush(CGContextRef c) {
    if (auto* x = cgCtx(c)) cairo_surface_flush(x->surface);
}

void CGContextSynchronize(CGContextRef c) { CGContextFlush(c); }

void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t) {
    if (auto* x = cgCtx(c)) x->state.textMatrix = t;
}

CGAffineTransform CGContextGetTextMatrix(CGContextRef c) {
    auto* x = cgCtx(c);
    return x ? x->state.textMatrix : CGAffineTransformIdentity;
}

// Held in the context and not in State, so restoring the graphics state leaves the position where
// it is, while the text matrix and drawing mode go back.
void CGContextSetTextPosition(CGContextRef c, CGFloat px, CGFloat py) {
    if (auto* x = cgCtx(c)) x->textPosition = {px, py};
}

CGPoint CGContextGetTextPosition(CGContextRef c) {
    auto* x = cgCtx(c);
    return x ? x->textPosition : CGPointMake(0, 0);
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
    if (auto* x = cgCtx(c)) x->state.textMode = mode;
}

} // extern "C"
