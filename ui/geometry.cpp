/*
 * Out-of-line arithmetic for rectangles, rotations and scroll shifts. The Rect operations that
 * return a reference change the rectangle they are called on, so calls can be chained. Nothing is
 * kept between calls.
 */
#include "ui/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

namespace KRUi {

bool Point::isInside(Rect const& r) const { return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom; }

// The right edge is checked after left has moved: (0, 0, 10, 10) bounded by (20, 0, 30, 10) gets
// left 20 and right 10, then right becomes 20, a zero width at x = 20.
Rect& Rect::bound(Rect const& o) {
    left = std::max(left, o.left);
    top = std::max(top, o.top);
    right = std::min(right, o.right);
    bottom = std::max(std::min(bottom, o.bottom), top);
    if (left > right) right = left;
    return *this;
}

// A default rectangle is no neutral start for a union: it pulls (10, 10, 20, 20) out to (0, 0, 20,
// 20).
Rect& Rect::unite(Rect const& o) {
    left = std::min(left, o.left);
    top = std::min(top, o.top);
    right = std::max(right, o.right);
    bottom = std::max(bottom, o.bottom);
    return *this;
}

Rect& Rect::makeIntegral() {
    left = std::trunc(left);
    top = std::trunc(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
    return *this;
}

Rect& Rect::trunc() {
    left = std::trunc(left);
    top = std::trunc(top);
    right = std::trunc(right);
    bottom = std::trunc(bottom);
    return *this;
}

Rect& Rect::ceil() {
    // Measured before the corner is rounded: edges 0.6 and 10.2 give width 9.6, so 10, and end up
    // at 1 and 11.
    double const w = std::ceil(right - left), h = std::ceil(bottom - top);
    left = std::round(left);
    top = std::round(top);
    right = left + w;
    bottom = top + h;
    return *this;
}

Rect& Rect::centerInside(Rect const& o) {
    // Both are copied before an edge is written, since the new edges depend on the old size.
    Point const s = size(), c = o.center();
    left = c.x - s.x * 0.5;
    top = c.y - s.y * 0.5;
    right = left + s.x;
    bottom = top + s.y;
    return *this;
}

Rect Rect::local() const { return Rect(topLeft().local(), size().local()); }

Transform Transform::rotation(double angle, double cx, double cy) {
    double const t = angle * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
    // The offsets keep (cx, cy) fixed: 90 degrees about (100, 0) gives dx 100 and dy -100, so
    // (100, 0) maps to itself.
    return {c, s, -s, c, cx - cx * c + cy * s, cy - cx * s - cy * c};
}

std::ostream& operator<<(std::ostream& out, Point const& p) { return out << '[' << p.x << ", " << p.y << ']'; }

namespace {

// For a view of 0 to 100, a part at 120 to 150 gives -50 and one at -20 to 30 gives 20. A part at
// 80 to 200 is longer than the view, so its start decides: -80.
double revealAlong(double from, double to, double lo, double hi) {
    if (lo <= from && hi >= to) return 0;
    if (hi - lo >= to - from || lo < from) return from - lo;
    if (hi > to) return to - hi;
    return 0;
}

} // namespace

Point revealShift(Rect const& view, Rect const& r) {
    // Truncation goes towards zero, so a shift of -50.6 becomes -50 and a fraction of a unit can
    // stay out of view.
    return {std::trunc(revealAlong(view.left, view.right, r.left, r.right)),
            std::trunc(revealAlong(view.top, view.bottom, r.top, r.bottom))};
}

std::ostream& operator<<(std::ostream& out, Rect const& r) {
    return out << '[' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ']';
}

} // namespace KRUi
