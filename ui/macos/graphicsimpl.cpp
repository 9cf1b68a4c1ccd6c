/*
 * Draws the toolkit's shapes, bitmaps and layers into a Core Graphics context whose y axis runs
 * down. A shape method builds the context's current path and has the fill and stroke sources paint
 * it: a plain colour is set on the context beforehand, another brush paints through PaintPrepare.
 * Line settings and the clip are kept beside the context's own state, so both have to change
 * together. Saved states nest, and whatever saves one must restore it in reverse order. Paths and
 * gradients are built here too, as the platform objects the drawing uses.
 */
#include "ui/macos/graphicsimpl.h"

#include "ui/macos/bitmapimpl.h"

#include <cmath>

namespace KRUi {

namespace {

// The default is four bytes a pixel, blue first in memory and alpha last, with the colours already
// multiplied by alpha.
CGBitmapInfo gfxBitmapInfo(Bitmap::PixelFormat format) {
    switch (format) {
    case Bitmap::NoAlpha: return kCGImageAlphaNoneSkipLast;
    case Bitmap::AlphaOnly: return kCGImageAlphaOnly;
    default: return kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
    }
}

CGPathDrawingMode gfxDrawingMode(DrawStyle style, FillMode mode) {
    bool const eo = mode == FillEvenOdd;
    if (style == Filled) return eo ? kCGPathEOFill : kCGPathFill;
    if (style == FilledStroked) return eo ? kCGPathEOFillStroke : kCGPathFillStroke;
    return kCGPathStroke;
}

} // namespace

Graphics::Impl::Impl(Point size, Bitmap::PixelFormat format) {
    // Whole pixels: 10.7 by 5.2 gives 10 by 5, and a side below 1 gives no context.
    double const w = std::trunc(size.x), h = std::trunc(size.y);
    bounds = clip = Rect(0, 0, w, h);
    // A size the platform refuses leaves no context: drawing then does nothing.
    if (w >= 1 && h >= 1)
        context_ = ContextRef(CGBitmapContextCreate(nullptr, std::size_t(w), std::size_t(h), 8, 0,
                                                    genericMacColorSpace(), gfxBitmapInfo(format)));
    // Core Graphics counts y from the bottom. These two calls turn it round: with h = 100, y = 10
    // lands on 90, ten below the top.
    CGContextTranslateCTM(context_.get(), 0, h);
    CGContextScaleCTM(context_.get(), 1, -1);
}

Graphics::Impl::Impl(ContextRef context, Rect const& r) : context_(std::move(context)) { bounds = clip = r; }

Graphics::Impl::~Impl() = default;

void Graphics::Impl::beginDraw() {
    CGContextRef c = context_.get();
    ::CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, true);
    CGContextSetFillColorSpace(c, genericMacColorSpace());
    CGContextSetStrokeColorSpace(c, genericMacColorSpace());
    // What the last drawing applied went with its restored state, so the next line style has to be
    // sent again.
    applied_.reset();
}

void Graphics::Impl::endDraw() {
    CGContextSynchronize(context_.get());
    ::CGContextRestoreGState(context_.get());
}

KRLib::Ref<Bitmap> Graphics::Impl::bitmap() const {
    // A snapshot: later drawing into the context does not change the image.
    Bitmap::Impl::ImageRef image(CGBitmapContextCreateImage(context_.get()));
    return KRLib::make_ref<Bitmap>(std::make_shared<Bitmap::Impl>(std::move(image), bounds.size(), 1));
}

void Graphics::Impl::BrushSrc::assign(Color const& c) {
    color = c;
    brush = nullptr;
    CGContextRef ctx = impl->context();
    if (kind == Fill)
        CGContextSetRGBFillColor(ctx, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    else if (kind == Stroke)
        CGContextSetRGBStrokeColor(ctx, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void Graphics::Impl::BrushSrc::assign(KRLib::Ref<Brush> b) {
    if (!b) return;
    BrushDest dest{impl, std::nullopt};
    b->install(dest);
    // A brush that answers with a colour is treated as that colour; another is kept and asked to
    // paint at each render.
    if (dest.color) {
        assign(*dest.color);
        return;
    }
    brush = std::move(b);
}

void Graphics::Impl::BrushSrc::render(CGContextRef c, Rect const& r, DrawStyle style, FillMode mode) const {
    CGPathDrawingMode const m = gfxDrawingMode(style, mode);
    if (!brush) {
        CGContextDrawPath(c, m);
        return;
    }
    brush->prepare(PaintPrepare{impl, c, r, style, mode, m});
}

void Graphics::Impl::lineWidth(double w) {
    GraphicsState::lineWidth = w;
    CGContextSetLineWidth(context_.get(), w);
}

void Graphics::Impl::lineStyle(LineStyle const& s) {
    GraphicsState::lineStyle = s;
    if (applied_ && *applied_ == s) return;
    CGContextRef c = context_.get();
    // The casts rely on the same numbering as Core Graphics' caps and joins; a value past the last
    // leaves the setting alone.
    if (s.cap <= LineStyle::SquareCap) CGContextSetLineCap(c, CGLineCap(s.cap));
    if (s.join <= LineStyle::Bevel) CGContextSetLineJoin(c, CGLineJoin(s.join));
    if (s.dashes.empty()) {
        // No dashes: back to solid lines, whatever the last stroke had.
        CGContextSetLineDash(c, 0, nullptr, 0);
    } else {
        std::vector<CGFloat> lengths;
        // Dashes are counted in line widths: {2, 1} at width 3 gives 6 and 3. The width must
        // therefore be set before the style.
        for (double d : s.dashes) lengths.push_back(d * GraphicsState::lineWidth);
        CGContextSetLineDash(c, s.phase, lengths.data(), lengths.size());
    }
    applied_ = s;
}

void Graphics::Impl::drawMode(DrawMode m) { CGContextSetShouldAntialias(context_.get(), m == AntiAliased); }

void Graphics::Impl::globalAlpha(float a) {
    GraphicsState::globalAlpha = a;
    CGContextSetAlpha(context_.get(), a);
}

void Graphics::Impl::font(Font* f) { GraphicsState::font = KRLib::Ref<Font>(f); }

void Graphics::Impl::render(DrawStyle style, Rect const& r, FillMode mode) {
    CGContextRef c = context_.get();
    if (style != Filled && style != FilledStroked) {
        stroke_.render(c, r, Stroked, mode);
        return;
    }
    // Filling consumes the path; the stroke needs it again.
    KRLib::Ref<CGPath const, KRLib::CFRelease> copy;
    if (style == FilledStroked) copy = KRLib::Ref<CGPath const, KRLib::CFRelease>(CGContextCopyPath(c));
    fill_.render(c, r, Filled, mode);
    if (style == FilledStroked) {
        // A new path, so that nothing left from the fill is stroked along with the copy. The
        // stroke comes last and lies over the fill.
        CGContextBeginPath(c);
        CGContextAddPath(c, copy.get());
        stroke_.render(c, r, Stroked, mode);
    }
}

void Graphics::Impl::render(DrawStyle style, FillMode mode) {
    // Measured first, as painting empties the path.
    render(style, toRect(CGContextGetPathBoundingBox(context_.get())), mode);
}

void Graphics::Impl::lineTo(Point p) {
    CGContextRef c = context_.get();
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, pen_.x, pen_.y);
    CGContextAddLineToPoint(c, p.x, p.y);
    stroke_.render(c, clip, Stroked, FillWinding);
    pen_ = p;
}

// count is the number of lines, so the array holds twice as many points: 3 lines read points 0 to
// 5, and the pen ends at point 5.
void Graphics::Impl::drawLines(Point const* points, std::size_t count) {
    if (!points || count == 0) return;
    CGContextRef c = context_.get();
    CGContextBeginPath(c);
    for (std::size_t i = 0; i < count; ++i) {
        CGContextMoveToPoint(c, points[2 * i].x, points[2 * i].y);
        CGContextAddLineToPoint(c, points[2 * i + 1].x, points[2 * i + 1].y);
    }
    stroke_.render(c, clip, Stroked, FillWinding);
    pen_ = points[2 * count - 1];
}

void Graphics::Impl::drawPolygon(Point const* points, std::size_t count, DrawStyle style) {
    if (!points || count == 0) return;
    CGContextRef c = context_.get();
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, points[0].x, points[0].y);
    for (std::size_t i = 1; i < count; ++i) CGContextAddLineToPoint(c, points[i].x, points[i].y);
    // The outline is left open: a fill closes it by itself, but a stroke has no edge from the last
    // point to the first.
    render(style, FillWinding);
}

void Graphics::Impl::drawRect(Rect const& r, DrawStyle style) {
    CGContextRef c = context_.get();
    CGContextBeginPath(c);
    CGContextAddRect(c, toCGRect(r));
    render(style, r, FillWinding);
}

// Each corner is a quadratic curve with the corner point as control. For (0, 0, 100, 50) and radii
// 10 the top edge runs from 10 to 90 and bends to (100, 10). Radii are used as given, so they must
// not exceed half a side.
void Graphics::Impl::drawRect(Rect const& r, Point radii, DrawStyle style) {
    CGContextRef c = context_.get();
    double const rx = radii.x, ry = radii.y;
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, r.left + rx, r.top);
    CGContextAddLineToPoint(c, r.right - rx, r.top);
    CGContextAddQuadCurveToPoint(c, r.right, r.top, r.right, r.top + ry);
    CGContextAddLineToPoint(c, r.right, r.bottom - ry);
    CGContextAddQuadCurveToPoint(c, r.right, r.bottom, r.right - rx, r.bottom);
    CGContextAddLineToPoint(c, r.left + rx, r.bottom);
    CGContextAddQuadCurveToPoint(c, r.left, r.bottom, r.left, r.bottom - ry);
    CGContextAddLineToPoint(c, r.left, r.top + ry);
    CGContextAddQuadCurveToPoint(c, r.left, r.top, r.left + rx, r.top);
    render(style, r, FillWinding);
}

void Graphics::Impl::drawEllipse(Rect const& r, DrawStyle style) {
    CGContextRef c = context_.get();
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, toCGRect(r));
    render(style, r, FillWinding);
}

void Graphics::Impl::drawGeometry(PathGeometry const& path, DrawStyle style, Transform const* t, std::optional<Rect> box) {
    if (!path.impl()) return;
    CGContextRef c = context_.get();
    // In the path's own coordinates, since the transform below applies to the area as well.
    Rect const r = box ? *box : path.bounds();
    if (t) ::CGContextSaveGState(c);
    // In force while rendering too, so line widths are scaled with the shape.
    if (t) CGContextConcatCTM(c, toCGAffineTransform(*t));
    CGContextBeginPath(c);
    CGContextAddPath(c, path.impl()->path());
    render(style, r, path.mode());
    if (t) ::CGContextRestoreGState(c);
}

void Graphics::Impl::drawBitmap(Bitmap const* b, Rect const& dest, Rect const& source) {
    if (!b || !b->impl() || !b->impl()->image()) return;
    CGContextRef c = context_.get();
    CGContextSaveGState state(c);
    // The clip is set while y runs down; then the axis is turned, as images are drawn with y up.
    // The bitmap keeps its own size: 100 by 50 with source (20, 10) is placed at (-20, -40), which
    // puts its row 10 at the top of dest.
    CGContextTranslateCTM(c, dest.left, dest.top);
    CGContextClipToRect(c, CGRectMake(0, 0, dest.width(), dest.height()));
    CGContextScaleCTM(c, 1, -1);
    Point const size = b->size();
    CGContextDrawImage(c, CGRectMake(-source.left, -(size.y - source.top), size.x, size.y), b->impl()->image());
}

void Graphics::Impl::clearRect(Rect const& r, Color const& color) {
    CGContextRef c = context_.get();
    // Gives back the fill colour too, so the context still matches fill_.
    CGContextSaveGState state(c);
    // Cleared first, so that a half-transparent colour replaces the old pixels instead of blending
    // with them.
    CGContextClearRect(c, toCGRect(r));
    if (color == Color::Transparent) return;
    CGContextSetRGBFillColor(c, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
    CGContextFillRect(c, toCGRect(r));
}

// Needs a matching popLayer. The path and the mask are both clips, so what the layer draws is kept
// where they overlap.
void Graphics::Impl::pushLayer(std::optional<Rect> b, PathGeometry const* path, Brush const* mask) {
    CGContextRef c = context_.get();
    Rect const bounds = b ? *b : clip;
    CGContextBeginTransparencyLayerWithRect(c, toCGRect(bounds), nullptr);
    if (path && path->impl()) {
        CGContextBeginPath(c);
        CGContextAddPath(c, path->impl()->path());
        if (path->mode() == FillEvenOdd)
            CGContextEOClip(c);
        else
            CGContextClip(c);
    }
    if (mask) clipToMask(bounds, *mask);
}

// The mask brush is rendered as grey levels at the device resolution of
// the bounds; its level is the coverage of what the layer draws.
void Graphics::Impl::clipToMask(Rect const& bounds, Brush const& mask) {
    CGContextRef c = context_.get();
    double const w = bounds.width(), h = bounds.height();
    if (!(w > 0) || !(h > 0)) return;
    CGAffineTransform const m = CGContextGetCTM(c);
    // Size in device pixels; abs undoes a flip. At scale 2, flipped, 100 by 50 gives 200 by |-100|
    // = 100.
    auto const pw = std::size_t(std::ceil(std::abs(m.a * w + m.c * h)));
    auto const ph = std::size_t(std::ceil(std::abs(m.b * w + m.d * h)));
    if (pw == 0 || ph == 0) return;
    CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
    ContextRef masking(CGBitmapContextCreate(nullptr, pw, ph, 8, pw, grey, kCGImageAlphaNone));
    CGColorSpaceRelease(grey);
    if (!masking) return;
    CGContextScaleCTM(masking.get(), double(pw) / w, double(ph) / h);
    {
        // The painter releases a reference of its own at the end of the block; masking is needed
        // after it for the image.
        Impl painter(ContextRef(static_cast<CGContextRef>(const_cast<void*>(CFRetain(masking.get())))), Rect(0, 0, w, h));
        painter.fillColor(KRLib::Ref<Brush>(const_cast<Brush*>(&mask)));
        painter.drawRect(Rect(0, 0, w, h), Filled);
    }
    CGImageRef image = CGBitmapContextCreateImage(masking.get());
    CGContextClipToMask(c, toCGRect(bounds), image);
    CGImageRelease(image);
}

void Graphics::Impl::popLayer() { CGContextEndTransparencyLayer(context_.get()); }

PaintPrepare::ModifyPath::ModifyPath(PaintPrepare const& p) : context_(p.context) {
    ::CGContextSaveGState(context_);
    // The stroke's outline becomes the area. It is clipped by the winding rule, as an outline can
    // overlap itself.
    if (p.style != Filled) CGContextReplacePathWithStrokedPath(context_);
    if (CGContextIsPathEmpty(context_)) return;
    if (p.style == Filled && p.fill == FillEvenOdd)
        CGContextEOClip(context_);
    else
        CGContextClip(context_);
}

PaintPrepare::ModifyPath::~ModifyPath() { ::CGContextRestoreGState(context_); }

PushTransform::PushTransform(Graphics::Impl& impl, Transform const& t) : impl_(impl) {
    ::CGContextSaveGState(impl_.context());
    CGContextConcatCTM(impl_.context(), toCGAffineTransform(t));
}

PushTransform::~PushTransform() { ::CGContextRestoreGState(impl_.context()); }

PushClip::PushClip(Graphics::Impl& impl, Rect const& r) : impl_(impl), saved_(impl.clip) {
    ::CGContextSaveGState(impl_.context());
    CGContextClipToRect(impl_.context(), toCGRect(r));
    // lineTo, drawLines and a layer without bounds read this field, so it changes along with the
    // context's clip.
    impl_.clip = r;
}

PushClip::~PushClip() {
    ::CGContextRestoreGState(impl_.context());
    impl_.clip = saved_;
}

// The wrapper releases one reference at its end, so it takes one first; the caller's stays the
// caller's.
PlatformGraphics::PlatformGraphics(CGContextRef context, Rect const& area)
    : graphics_(std::make_unique<Graphics::Impl>(
          Graphics::Impl::ContextRef(static_cast<CGContextRef>(const_cast<void*>(CFRetain(context)))), area)) {}

PathGeometry::Impl::Impl(FillMode mode) : mode_(mode), path_(CGPathCreateMutable()) {
    if (!path_) throw std::bad_alloc();
}

void PathGeometry::Impl::clear() {
    // The new path is made first: if that fails, the old one is still there.
    KRLib::Ref<CGPath, KRLib::CFRelease> fresh(CGPathCreateMutable());
    if (!fresh) throw std::bad_alloc();
    path_ = std::move(fresh);
}

void PathGeometry::Impl::beginSubpath(Point p) { CGPathMoveToPoint(path_.get(), nullptr, p.x, p.y); }

void PathGeometry::Impl::addLine(Point p) { CGPathAddLineToPoint(path_.get(), nullptr, p.x, p.y); }

void PathGeometry::Impl::addCurve(Point c, Point e) { CGPathAddQuadCurveToPoint(path_.get(), nullptr, c.x, c.y, e.x, e.y); }

void PathGeometry::Impl::addBezierCurve(Point c1, Point c2, Point e) {
    CGPathAddCurveToPoint(path_.get(), nullptr, c1.x, c1.y, c2.x, c2.y, e.x, e.y);
}

void PathGeometry::Impl::addArc(Rect const& box, double start, double end, bool clockwise) {
    double const rx = box.width() / 2, ry = box.height() / 2;
    // Maps the unit circle to the ellipse: for a box (0, 0, 20, 10), (1, 0) lands on (20, 5).
    CGAffineTransform const t{rx, 0, 0, ry, box.left + rx, box.top + ry};
    double t0 = start * M_PI / 180, t1 = end * M_PI / 180;
    // On a circle the two angles agree. With rx = 10 and ry = 5, 45 degrees becomes atan2(2, 1),
    // about 63.4, whose point (4.47, 4.47) from the centre does lie at 45 degrees.
    if (rx != ry) {
        // From a direction seen from the centre to the ellipse's parameter.
        t0 = std::atan2(rx * std::sin(t0), ry * std::cos(t0));
        t1 = std::atan2(rx * std::sin(t1), ry * std::cos(t1));
    }
    // On a path with a current point the arc call joins it to the arc's start by a line.
    if (CGPathIsEmpty(path_.get())) CGPathMoveToPoint(path_.get(), &t, std::cos(t0), std::sin(t0));
    // The space is flipped: the platform's sense is the opposite.
    CGPathAddArc(path_.get(), &t, 0, 0, 1, t0, t1, !clockwise);
}

void PathGeometry::Impl::closeSubpath() { CGPathCloseSubpath(path_.get()); }

Rect PathGeometry::Impl::bounds() const {
    CGRect const b = CGPathGetBoundingBox(path_.get());
    // An empty path gives the null rectangle, with an infinite origin.
    if (std::isinf(b.origin.x)) return Rect();
    return toRect(b);
}

LinearGradient::Impl::Impl(std::vector<ColorStop> stops) : stops_(std::move(stops)) {
    std::vector<CGColor> colors;
    std::vector<void const*> refs;
    std::vector<CGFloat> locations;
    colors.reserve(stops_.size());
    for (auto const& s : stops_) {
        // colors owns what refs points to until the array has retained it; locations keeps the
        // same order.
        colors.emplace_back(s.color);
        refs.push_back(colors.back().get());
        locations.push_back(s.position);
    }
    KRLib::Ref<__CFArray const, KRLib::CFRelease> array(
        CFArrayCreate(kCFAllocatorDefault, refs.data(), CFIndex(refs.size()), &kCFTypeArrayCallBacks));
    gradient_ = KRLib::Ref<::CGGradient, KRLib::CFRelease>(CGGradientCreateWithColors(nullptr, array.get(), locations.data()));
}

} // namespace KRUi
