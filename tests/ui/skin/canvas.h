#pragma once
// Painting into an offscreen image for the tests: the pixels as straight
// RGBA bytes, and the picture written as PNG into the build folder
// (skin-pictures/) for a person to look at.
#include "ui/graphics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skintest {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(Rgba const&) const = default;
    // Dark enough to be ink on white.
    bool ink() const { return a > 128 && r + g + b < 3 * 160; }
};

class Canvas {
public:
    // A white canvas.
    Canvas(int width, int height);
    KRUi::Graphics& g() { return off_->graphics(); }
    // Reads the pixels drawn so far.
    void finish();
    Rgba at(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixels in the rectangle (half-open) for which the test holds.
    template <class Pred>
    int count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pred(at(x, y))) ++n;
        return n;
    }
    // Writes the picture; returns its path.
    std::string save(std::string const& name) const;

private:
    int width_, height_;
    std::unique_ptr<KRUi::OffscreenGraphics> off_;
    std::vector<Rgba> pixels_;
};

} // namespace skintest
