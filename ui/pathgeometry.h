#pragma once
// A portable path over one platform path, with its fill rule. Movable, not
// copyable; a moved-from path holds nothing.
#include "ui/geometry.h"

#include <memory>

namespace KRUi {

enum FillMode : int { FillWinding = 0, FillEvenOdd = 1 };

class PathGeometry {
public:
    class Impl;

    explicit PathGeometry(FillMode mode = FillWinding);
    PathGeometry(PathGeometry&&) noexcept;
    PathGeometry& operator=(PathGeometry&&) noexcept;
    ~PathGeometry();

    FillMode mode() const;
    void clear();
    void beginSubpath(Point p);
    void addLine(Point end);
    // Quadratic.
    void addCurve(Point control, Point end);
    // Cubic.
    void addBezierCurve(Point c1, Point c2, Point end);
    // The quarter of the ellipse in `box` between two angles in degrees,
    // measured from +x towards +y; clockwise on screen when `clockwise`.
    void addArc(Rect const& box, double start, double end, bool clockwise);
    void closeSubpath();
    void endSubpath();
    Rect bounds() const;

    // Elliptic corners with radii (rx, ry); the rectangle is normalised, the
    // radii are not limited.
    void addRoundRect(Rect const& r, double radius) { addRoundRect(r, Point(radius, radius)); }
    void addRoundRect(Rect const& r, Point radii);
    void addRoundRect(RoundedRect const& r) { addRoundRect(r.rect, r.radii); }

    Impl* impl() const noexcept { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace KRUi
