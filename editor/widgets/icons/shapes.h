#pragma once
// The small shape notation the build draws the bundle's pictures in, one
// shape a line, on a grid whose unit becomes `scale` pixels:
//   C x y r            a filled circle
//   O x y r w          a ring
//   E x0 y0 x1 y1      a filled ellipse
//   B x0 y0 x1 y1      a filled box
//   R x0 y0 x1 y1 r    a filled box with round corners
//   S x0 y0 x1 y1 r w  the outline of a box with round corners
//   P x y x y ...      a filled polygon
//   L w x y x y ...    a line through the points, round ends
//   A x y r a0 a1 w    an arc of a circle, degrees from +x towards +y
//   T x y size text    bold text centred on the point
//   K colour           the colour of the shapes after it: "ink" (the
//                      frame's own), "accent", or #rrggbb / #rrggbbaa
#include "ui/color.h"

#include <string>
#include <string_view>
#include <vector>

namespace qxicons {

// One picture of a strip: its shapes and the colours they start in.
struct Frame {
    std::string_view shapes;
    KRUi::Color ink;
    KRUi::Color accent;
};

// Writes the frames, each `width` by `height` grid units, stacked top to
// bottom on transparency as one PNG file.
void writeStrip(std::string const& path, double width, double height, int scale, std::vector<Frame> const& frames);

} // namespace qxicons
