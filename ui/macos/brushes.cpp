// How brushes reach a Core Graphics context: as one colour, or by painting
// themselves into the prepared area.
#include "ui/bitmap.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/macos/graphicsimpl.h"

#include <algorithm>

namespace KRUi {

void Brush::prepare(PaintPrepare const& p) const { CGContextDrawPath(p.context, p.mode); }

PsuedoClass Brush::activePsuedoClass(BrushDest& dest) { return dest.impl->activePsuedoClass; }

PsuedoClass Brush::activePsuedoClass(PaintPrepare const& p) { return p.impl->activePsuedoClass; }

void SolidColor::install(BrushDest& dest) const { dest.color = color_; }

LinearGradient::LinearGradient(Point start, Point end, std::vector<ColorStop> stops)
    : start_(start), end_(end), impl_(std::make_shared<Impl>(std::move(stops))) {}

LinearGradient::~LinearGradient() = default;

std::vector<ColorStop> const& LinearGradient::stops() const { return impl_->stops(); }

namespace {

// A box without width or height (a straight line, a flat shape) would map
// the gradient through a transform that cannot be undone, which leaves the
// context unable to draw anything after it: such a side counts one pixel.
double gradientSide(double side) { return side > 0 ? side : 1; }

} // namespace

void LinearGradient::prepare(PaintPrepare const& p) const {
    PaintPrepare::ModifyPath clipped(p);
    Rect const& r = p.rect;
    CGContextConcatCTM(p.context,
                       CGAffineTransform{gradientSide(r.width()), 0, 0, gradientSide(r.height()), r.left, r.top});
    CGContextDrawLinearGradient(p.context, impl_->gradient(), toCGPoint(start_), toCGPoint(end_),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
}

RadialGradient::RadialGradient(Shape shape, Point r, Point c, Point f, std::vector<ColorStop> stops)
    : shape_(shape), r_(r), c_(c), f_(f), impl_(std::make_shared<LinearGradient::Impl>(std::move(stops))) {}

RadialGradient::~RadialGradient() = default;

void RadialGradient::prepare(PaintPrepare const& p) const {
    PaintPrepare::ModifyPath clipped(p);
    Rect box = p.rect;
    if (shape_ == Circle) {
        double const side = std::min(box.width(), box.height());
        box = Rect(0, 0, side, side).centerInside(p.rect);
    }
    double const w = gradientSide(box.width()), h = gradientSide(box.height());
    CGContextConcatCTM(p.context, CGAffineTransform{r_.x * w, 0, 0, r_.y * h, box.left + c_.x * (1 - r_.x) * w,
                                                    box.top + c_.y * (1 - r_.y) * h});
    CGContextDrawRadialGradient(p.context, impl_->gradient(), toCGPoint(r_ + f_), 0, toCGPoint(r_), 1,
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
}

void Bitmap::prepare(PaintPrepare const& p) const {
    if (!impl_ || !impl_->image()) return;
    CGContextSaveGState state(p.context);
    Rect const& r = p.rect;
    CGContextTranslateCTM(p.context, r.left, r.top);
    CGContextClipToRect(p.context, CGRectMake(0, 0, r.width(), r.height()));
    CGContextScaleCTM(p.context, 1, -1);
    CGContextDrawImage(p.context, CGRectMake(0, -r.height(), r.width(), r.height()), impl_->image());
}

} // namespace KRUi
