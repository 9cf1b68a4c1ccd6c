#pragma once
// Points, rectangles, rounded rectangles and affine transforms of the
// toolkit, in device-independent points with the origin at the top left and
// y growing downwards. Plain values; the platform layer converts them.
#include <cmath>
#include <iosfwd>

namespace KRUi {

// A position, a size (x the width, y the height) or a pair of radii.
struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}

    // All four edges inclusive, unlike Rect::contains.
    bool isInside(class Rect const& r) const;
    // In place: both coordinates rounded up.
    Point& ceil() {
        x = std::ceil(x);
        y = std::ceil(y);
        return *this;
    }
    // In place: the smaller of each coordinate.
    Point& bound(Point const& o) {
        x = o.x < x ? o.x : x;
        y = o.y < y ? o.y : y;
        return *this;
    }
    // In place: the larger of each coordinate.
    Point& unite(Point const& o) {
        x = o.x > x ? o.x : x;
        y = o.y > y ? o.y : y;
        return *this;
    }
    double length() const { return std::sqrt(x * x + y * y); }
    // Toolkit points to the platform's and back (ui/macos).
    Point native() const;
    Point local() const;

    constexpr Point operator+(Point const& o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(Point const& o) const { return {x - o.x, y - o.y}; }
    constexpr bool operator==(Point const&) const = default;
};

// Left and top inclusive, right and bottom exclusive. Empty when left is
// not less than right or top not less than bottom (so inverted ones too).
class Rect {
public:
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    // A corner and a size.
    constexpr Rect(Point topLeft, Point size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.x), bottom(topLeft.y + size.y) {}

    constexpr Point topLeft() const { return {left, top}; }
    constexpr Point topRight() const { return {right, top}; }
    constexpr Point bottomLeft() const { return {left, bottom}; }
    constexpr Point bottomRight() const { return {right, bottom}; }
    // Moves the corner; the opposite corner stays, so the size changes.
    constexpr Rect& topLeft(Point p) {
        left = p.x;
        top = p.y;
        return *this;
    }
    constexpr Rect& bottomRight(Point p) {
        right = p.x;
        bottom = p.y;
        return *this;
    }
    constexpr Point size() const { return {right - left, bottom - top}; }
    // Keeps the top-left corner.
    constexpr Rect& size(Point s) {
        right = left + s.x;
        bottom = top + s.y;
        return *this;
    }
    constexpr double width() const { return right - left; }
    constexpr double height() const { return bottom - top; }
    constexpr Point center() const { return {left + (right - left) * 0.5, top + (bottom - top) * 0.5}; }

    constexpr bool contains(Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
    constexpr bool pointInside(Point p) const { return contains(p); }
    // The other must not be inverted; all edges inclusive.
    constexpr bool contains(Rect const& o) const {
        return o.right >= o.left && o.bottom >= o.top && o.left >= left && o.right <= right && o.top >= top &&
               o.bottom <= bottom;
    }
    constexpr bool empty() const { return left >= right || top >= bottom; }

    // Intersection in place; disjoint rectangles leave an empty one of zero
    // width or height at the clamped position, never an inverted one.
    Rect& bound(Rect const& o);
    // The smallest rectangle holding both; an empty operand counts too.
    Rect& unite(Rect const& o);
    // Left and top truncated, right and bottom rounded up.
    Rect& makeIntegral();
    Rect& trunc();
    // The corner rounded to nearest, the unrounded size rounded up.
    Rect& ceil();
    // Same size, centre on the other's centre.
    Rect& centerInside(Rect const& o);
    // Same top-left, width and height exchanged.
    constexpr Rect flip() const { return Rect(left, top, left + (bottom - top), top + (right - left)); }
    Rect local() const;

    constexpr Rect offset(Point d) const { return Rect(left + d.x, top + d.y, right + d.x, bottom + d.y); }
    constexpr bool operator==(Rect const&) const = default;
};

struct RoundedRect {
    Rect rect;
    Point radii; // horizontal, vertical
    constexpr bool operator==(RoundedRect const&) const = default;
};

// Row-vector affine matrix: (x, y) maps to
// (m11·x + m21·y + dx, m12·x + m22·y + dy).
struct Transform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    // Degrees about (cx, cy); with y down a positive angle turns clockwise.
    static Transform rotation(double angle, double cx, double cy);
    static constexpr Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr Transform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    constexpr Point transform(Point p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
    // Both corners mapped; not normalised, so the size may come out negative.
    constexpr Rect transform(Rect const& r) const {
        Point const a = transform(r.topLeft()), b = transform(r.bottomRight());
        return Rect(a, b - a);
    }
    constexpr bool operator==(Transform const&) const = default;
};

// How far content moves so that a rectangle of it comes into the view:
// the least move along each axis, whole pixels. A rectangle that already
// spans the view stays where it is; one longer than the view, partly out
// of it, shows its start.
Point revealShift(Rect const& view, Rect const& r);

std::ostream& operator<<(std::ostream& out, Point const& p);
std::ostream& operator<<(std::ostream& out, Rect const& r);

} // namespace KRUi
