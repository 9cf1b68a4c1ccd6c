#pragma once
// How lines are stroked: dash pattern (alternating on and off lengths in
// units of the line width), phase, cap and join; and a stroke's brush,
// style and width together.
#include "foundation/ref.h"

#include <cstdint>
#include <vector>

namespace KRUi {

class Brush;

struct LineStyle {
    enum Cap : std::uint8_t { Butt = 0, RoundCap = 1, SquareCap = 2 };
    enum Join : std::uint8_t { Miter = 0, RoundJoin = 1, Bevel = 2 };

    std::vector<double> dashes;
    double phase = 0;
    std::uint8_t cap = Butt;
    std::uint8_t join = Miter;

    bool operator==(LineStyle const&) const = default;

    static LineStyle const Solid;
    static LineStyle const OnOffDash;
};

struct LineAttributes {
    LineAttributes();
    LineAttributes(KRLib::Ref<Brush> brush, LineStyle style, double width);
    LineAttributes(LineAttributes const&);
    LineAttributes& operator=(LineAttributes const&);
    ~LineAttributes();

    KRLib::Ref<Brush> brush;
    LineStyle style;
    double width = 1;
};

} // namespace KRUi
