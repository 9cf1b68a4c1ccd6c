/*
 * Pins down the edge cases of rectangles, points and transforms with small numbers that can be
 * checked by hand. Most expectations are exact; the rotations allow 1e-12 for the rounding of sine
 * and cosine. Some operations change the object they are called on, so the order of the lines
 * matters where one variable is used again.
 */
#include "ui/geometry.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace KRUi;

TEST(Geometry, EdgesAreInclusiveOnlyForPointIsInside) {
    Rect const r(0, 0, 10, 10);
    struct Case {
        Point p;
        bool contains, isInside;
    };
    // The right and bottom edges tell the two rules apart: (10, 5) is outside for contains and
    // pointInside but inside for isInside.
    Case const cases[] = {
        {{0, 0}, true, true}, {{10, 5}, false, true}, {{5, 10}, false, true}, {{9.99, 9.99}, true, true}, {{-1, 5}, false, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(r.contains(c.p), c.contains) << c.p;
        EXPECT_EQ(r.pointInside(c.p), c.contains) << c.p;
        EXPECT_EQ(c.p.isInside(r), c.isInside) << c.p;
    }
}

TEST(Geometry, RectangleOperations) {
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Rect(8, 8, 2, 2))); // inverted
    // For a rectangle the far edges do count: an empty one on the corner (10, 10) is contained.
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Rect(10, 10, 10, 10)));
    EXPECT_TRUE(Rect(5, 5, 5, 5).empty());
    EXPECT_TRUE(Rect(5, 5, 4, 8).empty());

    // Bounding by a rectangle that lies apart collapses the axis without overlap to zero length,
    // never to a negative one.
    Rect a(0, 0, 10, 10);
    a.bound(Rect(20, 0, 30, 10));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.right, a.left);
    Rect b(0, 0, 10, 10);
    b.bound(Rect(0, 20, 10, 30));
    EXPECT_EQ(b.bottom, b.top);
    Rect c(0, 0, 10, 10);
    c.bound(Rect(5, -5, 20, 5));
    EXPECT_EQ(c, Rect(5, 0, 10, 5));

    // An empty rectangle is not skipped: Rect() pulls the union out to the origin.
    EXPECT_EQ(Rect(5, 5, 10, 10).unite(Rect()), Rect(0, 0, 10, 10));
    EXPECT_EQ(Rect(0.5, 0.5, 10.2, 10.2).ceil(), Rect(1, 1, 11, 11));
    EXPECT_EQ(Rect(-0.5, -0.5, 2.1, 2.1).makeIntegral(), Rect(0, 0, 3, 3));
    EXPECT_EQ(Rect(-0.5, 1.7, 2.1, 3.9).trunc(), Rect(0, 1, 2, 3));
    // The free space is halved on each axis: (10 - 4) / 2 = 3 and (10 - 2) / 2 = 4.
    EXPECT_EQ(Rect(0, 0, 4, 2).centerInside(Rect(0, 0, 10, 10)), Rect(3, 4, 7, 6));
    // Width and height change places while the top left corner stays: 20 by 100 becomes 100 by 20.
    EXPECT_EQ(Rect(1, 2, 21, 102).flip(), Rect(1, 2, 101, 22));
    EXPECT_EQ(Rect(1, 2, 5, 6).center(), Point(3, 4));

    Rect d(1, 2, 5, 6);
    // Setting the corner leaves right and bottom alone, so the size grows from 4 by 4 to 5 by 6.
    d.topLeft(Point(0, 0));
    EXPECT_EQ(d.size(), Point(5, 6));
    d.size(Point(2, 3));
    EXPECT_EQ(d, Rect(0, 0, 2, 3));
    // The second point is a size, not a corner: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_EQ(Rect(Point(1, 2), Point(3, 4)), Rect(1, 2, 4, 6));
}

TEST(Geometry, PointOperationsAndTexts) {
    Point p(1.2, -1.5);
    p.ceil();
    EXPECT_EQ(p, Point(2, -1));
    EXPECT_EQ(Point(3, 1).bound(Point(2, 5)), Point(2, 1));
    EXPECT_EQ(Point(3, 1).unite(Point(2, 5)), Point(3, 5));
    EXPECT_DOUBLE_EQ(Point(3, 4).length(), 5);
    std::ostringstream out;
    out << Point(1.5, 2) << ' ' << Rect(1, 2, 3, 4);
    EXPECT_EQ(out.str(), "[1.5, 2] [1, 2, 3, 4]");
}

TEST(Geometry, RotationTurnsClockwiseOnScreen) {
    // With y growing downwards, clockwise takes the point from the right, (1, 0), to below the
    // origin, (0, 1).
    Point const p = Transform::rotation(90, 0, 0).transform(Point(1, 0));
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    Point const q = Transform::rotation(180, 5, 5).transform(Point(10, 5));
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 5, 1e-12);
    // The two corners are turned as they are, so (2, 1) lands on (-2, -1) and right ends up left
    // of left.
    Rect const r = Transform::rotation(180, 0, 0).transform(Rect(0, 0, 2, 1));
    EXPECT_NEAR(r.width(), -2, 1e-12); // not normalised
}
