#pragma once
// Points and rectangles of the toolkit, in device-independent units. The
// platform layer converts them to and from native view coordinates.
#include <cmath>

namespace KRUi {

struct Point {
    double x = 0;
    double y = 0;

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}

    // Both coordinates rounded up: a size that leaves nothing cut off.
    Point ceil() const { return {std::ceil(x), std::ceil(y)}; }
    // Toolkit to native view coordinates and back (ui/macos).
    Point native() const;
    Point local() const;

    constexpr bool operator==(Point const&) const = default;
};

// A corner and a size; moving the corner keeps the size.
class Rect {
public:
    constexpr Rect() = default;
    constexpr Rect(double x, double y, double width, double height) : topLeft_(x, y), size_(width, height) {}
    constexpr Rect(Point topLeft, Point size) : topLeft_(topLeft), size_(size) {}

    constexpr Rect& topLeft(Point p) {
        topLeft_ = p;
        return *this;
    }
    constexpr Rect& size(Point s) {
        size_ = s;
        return *this;
    }
    constexpr Point topLeft() const { return topLeft_; }
    constexpr Point size() const { return size_; }
    constexpr double width() const { return size_.x; }
    constexpr double height() const { return size_.y; }

    constexpr bool operator==(Rect const&) const = default;

private:
    Point topLeft_;
    Point size_;
};

} // namespace KRUi
