/*
 * Builds the compound getters of a style from the virtual single-value ones. A line is put
 * together from brush, line style and width, a text alignment goes through alignment bits and
 * back, and the state maps are filled by Style::apply, which calls the single-value getter once
 * per painting state.
 */
#include "ui/skin/style.h"

namespace KRUi {

LineAttributes Style::lineAttributes(LineAttributes const& la, PsuedoClass pc) const {
    // Separate statements fix the order of the three calls, which the arguments of one call would
    // not; the style dump writes getters in the order they are asked.
    BrushRef brush = colorBrush(la.brush, pc);
    LineStyle style = lineStyle(la.style, pc);
    double const width = lineWidth(la.width, pc);
    return LineAttributes(std::move(brush), std::move(style), width);
}

namespace {

// The enum values index the tables, so the entries must keep the order of the enums. A value out
// of range adds no bit.
Align alignBitsOf(HoriTxtAlign h, VertTxtAlign v) {
    static constexpr Align horizontal[] = {AlignBits::Left, AlignBits::Center, AlignBits::Right, AlignBits::Column};
    static constexpr Align vertical[] = {AlignBits::Top, AlignBits::Middle, AlignBits::Bottom};
    Align bits = 0;
    if (h >= 0 && h <= 3) bits |= horizontal[h];
    if (v >= 0 && v <= 2) bits |= vertical[v];
    return bits;
}

} // namespace

std::pair<HoriTxtAlign, VertTxtAlign> Style::textAlign(std::pair<HoriTxtAlign, VertTxtAlign> align,
                                                       PsuedoClass pc) const {
    Align const a = alignment(alignBitsOf(align.first, align.second), pc);
    // Column is tested first and Left before Right, so the earlier one wins when several bits are
    // set. Without a horizontal bit the answer is AlignCenter, without a vertical one AlignTop.
    HoriTxtAlign const h = a & AlignBits::Column ? AlignJustified
                           : a & AlignBits::Left ? AlignLeft
                           : a & AlignBits::Right ? AlignRight
                                                  : AlignCenter;
    VertTxtAlign const v = a & AlignBits::Bottom ? AlignBottom : a & AlignBits::Middle ? AlignMiddle : AlignTop;
    return {h, v};
}

StateMap<Color> Style::color(StateMap<Color> const& map) const {
    return apply(map, [this](Color c, PsuedoClass s) { return color(c, s); });
}

StateMap<Style::BrushRef> Style::fillBrush(StateMap<BrushRef> const& map) const {
    return apply(map, [this](BrushRef const& b, PsuedoClass s) { return fillBrush(b, s); });
}

StateMap<Style::BackgroundRef> Style::background(StateMap<BackgroundRef> const& map) const {
    return apply(map, [this](BackgroundRef const& b, PsuedoClass s) { return background(b, s); });
}

StateMap<LineAttributes> Style::lineAttributes(StateMap<LineAttributes> const& map) const {
    return apply(map, [this](LineAttributes const& la, PsuedoClass s) { return lineAttributes(la, s); });
}

} // namespace KRUi
