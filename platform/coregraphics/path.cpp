// Paths: lists of move, line, curve and close elements.
#include "platform/coregraphics/cg_impl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cg {

// Keeps the start of the subpath and the current point in step with the list, so elements should
// be appended through here. Points arrive already transformed.
void Path::add(Element e) {
    switch (e.kind) {
    case Element::Move:
        start = current = e.p[0];
        hasCurrent = true;
        break;
    case Element::Line: current = e.p[0]; break;
    case Element::Quad: current = e.p[1]; break;
    case Element::Cubic: current = e.p[2]; break;
    // Closing leads back to the subpath's start and leaves hasCurrent set, so a line added next
    // goes on from that point without a new Move.
    case Element::Close: current = start; break;
    }
    elements.push_back(e);
}

// Adds to whatever path the context already has, and the points pass through its current matrix.
// The end of each element is followed in last because a quadratic curve does not store where it
// begins.
void appendPath(cairo_t* cr, Path const& path) {
    CGPoint last{0, 0};
    for (auto const& e : path.elements) {
        switch (e.kind) {
        case Element::Move:
            cairo_move_to(cr, e.p[0].x, e.p[0].y);
            last = e.p[0];
            break;
        case Element::Line:
            cairo_line_to(cr, e.p[0].x, e.p[0].y);
            last = e.p[0];
            break;
        case Element::Quad: {
            // The cubic with the same curve.
            CGPoint const c = e.p[0], end = e.p[1];
            // Each control point lies two thirds of the way from an end to the quadratic's control
            // point. From (0,0) by way of (3,3) to (6,0) they are (2,2) and (4,2).
            cairo_curve_to(cr, last.x + 2.0 / 3 * (c.x - last.x), last.y + 2.0 / 3 * (c.y - last.y),
                           end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
            last = end;
            break;
        }
        case Element::Cubic:
            cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
            last = e.p[2];
            break;
        case Element::Close:
            cairo_close_path(cr);
            double x = 0, y = 0;
            // After a close cairo's current point is the start of the subpath, which a following
            // curve needs as its beginning.
            if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x, &y);
            last = {x, y};
            break;
        }
    }
}

} // namespace cg

namespace {

CGPoint cgPathMap(const CGAffineTransform* m, CGFloat x, CGFloat y) {
    return m ? CGPointApplyAffineTransform(CGPointMake(x, y), *m) : CGPointMake(x, y);
}

cg::Path* cgPathOf(CGPathRef p) { return cf::asMutable<cg::Path>(p); }

} // namespace

extern "C" {

CGMutablePathRef CGPathCreateMutable(void) { return cf::create<cg::Path>(); }

CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path) {
    auto const* p = cgPathOf(path);
    if (!p) return nullptr;
    auto* copy = cf::create<cg::Path>();
    // Elements are plain values, so the two paths share nothing afterwards. The start and current
    // point go along so that adding to the copy continues where the source stood.
    copy->elements = p->elements;
    copy->start = p->start;
    copy->current = p->current;
    copy->hasCurrent = p->hasCurrent;
    return copy;
}

CGPathRef CGPathCreateCopy(CGPathRef path) { return CGPathCreateMutableCopy(path); }

void CGPathRelease(CGPathRef path) {
    if (path) CFRelease(path);
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (auto* p = cgPathOf(path)) p->add({cg::Element::Move, {cgPathMap(m, x, y)}});
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    auto* p = cgPathOf(path);
    if (!p) return;
    // With nothing to draw from, the first line only sets the point, and the next one draws. This
    // also keeps a Move at the head of the list.
    if (!p->hasCurrent) {
        p->add({cg::Element::Move, {cgPathMap(m, x, y)}});
        return;
    }
    p->add({cg::Element::Line, {cgPathMap(m, x, y)}});
}

void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy, CGFloat x,
                               CGFloat y) {
    auto* p = cgPathOf(path);
    if (!p) return;
    // A curve on an empty path begins at its own control point, so that the Quad has a start to be
    // drawn from.
    if (!p->hasCurrent) p->add({cg::Element::Move, {cgPathMap(m, cpx, cpy)}});
    p->add({cg::Element::Quad, {cgPathMap(m, cpx, cpy), cgPathMap(m, x, y)}});
}

void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                           CGFloat cp2y, CGFloat x, CGFloat y) {
    auto* p = cgPathOf(path);
    if (!p) return;
    // As for the quadratic curve, the first control point serves as the missing start.
    if (!p->hasCurrent) p->add({cg::Element::Move, {cgPathMap(m, cp1x, cp1y)}});
    p->add({cg::Element::Cubic, {cgPathMap(m, cp1x, cp1y), cgPathMap(m, cp2x, cp2y), cgPathMap(m, x, y)}});
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    auto* p = cgPathOf(path);
    if (!p) return;
    constexpr CGFloat TwoPi = 2 * M_PI;
    // In the y-up space a clockwise arc runs with decreasing angle.
    CGFloat sweep = endAngle - startAngle;
    // Whole turns are added until the sweep has the sign of the asked direction. From 0 to half pi
    // clockwise the sweep begins as half pi and becomes minus one and a half pi, the long way
    // round. A sweep of exactly 0 stays 0.
    if (clockwise) {
        while (sweep > 0) sweep -= TwoPi;
        // More than a full turn would only trace the circle again, so it is cut to one.
        if (sweep < -TwoPi) sweep = -TwoPi;
    } else {
        while (sweep < 0) sweep += TwoPi;
        if (sweep > TwoPi) sweep = TwoPi;
    }
    auto at = [&](CGFloat a) { return cgPathMap(m, x + radius * std::cos(a), y + radius * std::sin(a)); };
    CGPoint const first = at(startAngle);
    // An arc on a path in progress is joined to it by a straight line; otherwise it opens the
    // path.
    if (p->hasCurrent)
        p->add({cg::Element::Line, {first}});
    else
        p->add({cg::Element::Move, {first}});
    // Each cubic spans at most a quarter turn, where it follows a circle closely. The small slack
    // keeps rounding from adding a piece to an exact multiple: a half turn gives 2, not 3. An
    // empty sweep still gets one piece.
    int const pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    CGFloat const step = sweep / pieces;
    // Length of the control arms as a part of the radius, about 0.5523 for a quarter turn. It is
    // negative for a clockwise step, which turns the arms round, so the formulas below serve both
    // directions.
    CGFloat const k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        CGFloat const a = startAngle + step * i, b = a + step;
        CGFloat const ax = x + radius * std::cos(a), ay = y + radius * std::sin(a);
        CGFloat const bx = x + radius * std::cos(b), by = y + radius * std::sin(b);
        // The arms follow the circle's tangents, forward from a and back from b. They are worked
        // out on the true circle and mapped afterwards, which is exact for an affine transform and
        // lets the ellipse below reuse this code.
        CGPoint const c1 = cgPathMap(m, ax - k * radius * std::sin(a), ay + k * radius * std::cos(a));
        CGPoint const c2 = cgPathMap(m, bx + k * radius * std::sin(b), by - k * radius * std::cos(b));
        p->add({cg::Element::Cubic, {c1, c2, cgPathMap(m, bx, by)}});
    }
}

// Each corner is mapped on its own, so a rotating transform gives a turned rectangle rather than
// its bounding box.
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r) {
    CGFloat const x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    CGPathMoveToPoint(path, m, x0, y0);
    CGPathAddLineToPoint(path, m, x1, y0);
    CGPathAddLineToPoint(path, m, x1, y1);
    CGPathAddLineToPoint(path, m, x0, y1);
    CGPathCloseSubpath(path);
}

void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r) {
    auto* p = cgPathOf(path);
    if (!p) return;
    // A unit circle stretched over the rectangle.
    CGAffineTransform t = CGAffineTransformMake(r.size.width / 2, 0, 0, r.size.height / 2,
                                                r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    // The circle is stretched first and the caller's transform applied to the result; the other
    // order would stretch along the wrong axes.
    if (m) t = CGAffineTransformConcat(t, *m);
    // Opens a new subpath at angle 0. Without it the arc would draw a line from the path's earlier
    // current point to the ellipse.
    CGPathMoveToPoint(path, &t, 1, 0);
    CGPathAddArc(path, &t, 0, 0, 1, 0, 2 * M_PI, false);
    CGPathCloseSubpath(path);
}

void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other) {
    auto* p = cgPathOf(path);
    auto const* o = cgPathOf(other);
    if (!p || !o) return;
    for (auto e : o->elements) {
        if (m)
            for (auto& pt : e.p) pt = CGPointApplyAffineTransform(pt, *m);
        // The element is a copy, so the other path keeps its own points, and add moves the current
        // point to the appended end.
        p->add(e);
    }
}

void CGPathCloseSubpath(CGMutablePathRef path) {
    auto* p = cgPathOf(path);
    // A close with nothing begun is dropped, so an empty path stays empty.
    if (p && p->hasCurrent) p->add({cg::Element::Close, {}});
}

bool CGPathIsEmpty(CGPathRef path) {
    auto const* p = cgPathOf(path);
    return !p || p->elements.empty();
}

CGPoint CGPathGetCurrentPoint(CGPathRef path) {
    auto const* p = cgPathOf(path);
    return p && p->hasCurrent ? p->current : CGPointMake(0, 0);
}

// Bounds the control points as well as the ends, so the box can be larger than the curve: (0,0),
// (3,3), (6,0) gives a height of 3, though the curve rises to 1.5.
CGRect CGPathGetBoundingBox(CGPathRef path) {
    auto const* p = cgPathOf(path);
    constexpr CGFloat Inf = std::numeric_limits<CGFloat>::infinity();
    CGFloat x0 = Inf, y0 = Inf, x1 = -Inf, y1 = -Inf;
    if (p)
        for (auto const& e : p->elements) {
            // Only the points a kind uses count. The unused slots, and those of a Close, would
            // otherwise pull the box towards points that are not on the path.
            int const n = e.kind == cg::Element::Cubic ? 3 : e.kind == cg::Element::Quad ? 2 : e.kind == cg::Element::Close ? 0 : 1;
            for (int i = 0; i < n; ++i) {
                x0 = std::min(x0, e.p[i].x);
                y0 = std::min(y0, e.p[i].y);
                x1 = std::max(x1, e.p[i].x);
                y1 = std::max(y1, e.p[i].y);
            }
        }
    // No point was met, for a null or empty path: the result has an infinite origin, unlike the
    // zero-sized box of a lone Move.
    if (x0 > x1) return CGRectMake(Inf, Inf, 0, 0);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

} // extern "C"
