/*
 * Forwards path building to a platform object it owns, and composes the rounded rectangle from
 * those same calls.
 */
#include "ui/pathgeometry.h"

#include "ui/macos/graphicsimpl.h"

#include <algorithm>

namespace KRUi {

PathGeometry::PathGeometry(FillMode mode) : impl_(std::make_unique<Impl>(mode)) {}

PathGeometry::PathGeometry(PathGeometry&&) noexcept = default;

PathGeometry& PathGeometry::operator=(PathGeometry&&) noexcept = default;

// Defined here, like the moves, because unique_ptr needs the complete Impl to destroy it.
PathGeometry::~PathGeometry() = default;

// Answers for a moved-from path too, as bounds() does; the calls that build the path need one that
// still has its Impl.
FillMode PathGeometry::mode() const { return impl_ ? impl_->mode() : FillWinding; }

void PathGeometry::clear() { impl_->clear(); }

void PathGeometry::beginSubpath(Point p) { impl_->beginSubpath(p); }

void PathGeometry::addLine(Point end) { impl_->addLine(end); }

void PathGeometry::addCurve(Point control, Point end) { impl_->addCurve(control, end); }

void PathGeometry::addBezierCurve(Point c1, Point c2, Point end) { impl_->addBezierCurve(c1, c2, end); }

void PathGeometry::addArc(Rect const& box, double start, double end, bool clockwise) {
    impl_->addArc(box, start, end, clockwise);
}

void PathGeometry::closeSubpath() { impl_->closeSubpath(); }

void PathGeometry::endSubpath() {}

Rect PathGeometry::bounds() const { return impl_ ? impl_->bounds() : Rect(); }

void PathGeometry::addRoundRect(Rect const& r, Point radii) {
    double const x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right);
    double const y0 = std::min(r.top, r.bottom), y1 = std::max(r.top, r.bottom);
    double const rx = radii.x, ry = radii.y;
    // Starts at the right end of the top edge and goes clockwise. For 0, 0, 100, 40 with radii of
    // 10 that is (90, 0), and the first arc ends at (100, 10). The straight sides are left to the
    // joins between arcs and to the closing.
    beginSubpath(Point(x1 - rx, y0));
    addArc(Rect(x1 - 2 * rx, y0, x1, y0 + 2 * ry), 270, 360, true);
    addArc(Rect(x1 - 2 * rx, y1 - 2 * ry, x1, y1), 0, 90, true);
    addArc(Rect(x0, y1 - 2 * ry, x0 + 2 * rx, y1), 90, 180, true);
    addArc(Rect(x0, y0, x0 + 2 * rx, y0 + 2 * ry), 180, 270, true);
    closeSubpath();
}

} // namespace KRUi
