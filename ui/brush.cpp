/*
 * Fills areas with brushes, defines the shared colour constants, and works out gradient geometry
 * and the brush for a pseudo-class. Painting a rectangle goes through the general area overload,
 * which sets the brush as the graphics' fill paint and draws the shape filled. A mapper picks its
 * brush anew on each install or prepare, from the pseudo-class active at that moment.
 */
#include "ui/brush.h"

#include "ui/graphics.h"

namespace KRUi {

void Brush::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const { paint(g, PaintArea(&r), frame, pc); }

void Brush::paint(Graphics& g, PaintArea const& area, int, PsuedoClass) const {
    // The reference count sits in the object, so a Ref can be made from the bare pointer. The fill
    // paint is not restored afterwards.
    g.fillColor(KRLib::Ref<Brush>(const_cast<Brush*>(this)));
    if (auto const* r = std::get_if<Rect const*>(&area))
        g.drawRect(**r, Filled);
    else if (auto const* rr = std::get_if<RoundedRect const*>(&area))
        g.drawRect(**rr, Filled);
    else
        g.draw(*std::get<PathGeometry const*>(area), Filled);
}

// The constants first, so that the background that paints nothing is the
// same object as the transparent brush.
KRLib::Ref<SolidColor> const SolidColor::Transparent = KRLib::make_ref<SolidColor>(Color(255, 255, 255, 0));
KRLib::Ref<SolidColor> const SolidColor::Black = KRLib::make_ref<SolidColor>(Color(0, 0, 0, 255));
KRLib::Ref<SolidColor> const SolidColor::White = KRLib::make_ref<SolidColor>(Color(255, 255, 255, 255));
KRLib::Ref<SolidColor> const SolidColor::Grey = KRLib::make_ref<SolidColor>(Color(127, 127, 127, 255));
KRLib::Ref<SolidColor> const SolidColor::Red = KRLib::make_ref<SolidColor>(Color(255, 0, 0, 255));
KRLib::Ref<SolidColor> const SolidColor::Green = KRLib::make_ref<SolidColor>(Color(0, 255, 0, 255));
KRLib::Ref<SolidColor> const SolidColor::Blue = KRLib::make_ref<SolidColor>(Color(0, 0, 255, 255));
KRLib::Ref<SolidColor> const SolidColor::Yellow = KRLib::make_ref<SolidColor>(Color(255, 255, 0, 255));
KRLib::Ref<SolidColor> const SolidColor::Cyan = KRLib::make_ref<SolidColor>(Color(0, 255, 255, 255));
KRLib::Ref<SolidColor> const SolidColor::Magenta = KRLib::make_ref<SolidColor>(Color(255, 0, 255, 255));
// Initialisation within one source file runs from top to bottom; above Transparent, this would
// copy a Ref that is not yet constructed.
KRLib::Ref<Background> const Background::none = SolidColor::Transparent;

Point LinearGradient::position(Pos p) {
    static constexpr Point points[] = {{0, 0.5}, {0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}};
    // The mask keeps the index inside the table: 9 gives TopLeft, as 1 does.
    return points[int(p) & 7];
}

// The turn happens in the unit square, before any stretching to the box. At 180 degrees a start of
// (0, 0.5) becomes (1, 0.5).
LinearGradient::LinearGradient(Point start, Point end, double angle, std::vector<ColorStop> stops)
    : LinearGradient(Transform::rotation(angle, 0.5, 0.5).transform(start),
                     Transform::rotation(angle, 0.5, 0.5).transform(end), std::move(stops)) {}

LinearGradient::LinearGradient(Pos from, Pos to, double angle, std::vector<ColorStop> stops)
    : LinearGradient(position(from), position(to), angle, std::move(stops)) {}

// With R and C both 0.5 the centre is 0.5 · 0.5 + 0.5 · 0.5 = 0.5. A distance of 1 at angle 0
// gives a focus of (0, 0.5), half a radius below it.
RadialGradient::RadialGradient(Shape shape, double angle, double distance, std::vector<ColorStop> stops)
    : RadialGradient(shape, Point(0.5, 0.5), Point(0.5, 0.5),
                     Transform::rotation(angle, 0, 0).transform(Point(0, 0.5 * distance)), std::move(stops)) {}

// An entry holding a null Ref counts as missing, both for the pseudo-class and for 0. The
// reference returned points into the map or at the constant, so it must not outlive the mapper.
Brush const& BrushMapper::brush(PsuedoClass pc) const {
    auto it = map_.find(pc);
    if ((it == map_.end() || !it->second) && pc != PsuedoNone) it = map_.find(PsuedoNone);
    if (it == map_.end() || !it->second) return *SolidColor::Transparent;
    return *it->second;
}

void BrushMapper::install(BrushDest& dest) const { brush(activePsuedoClass(dest)).install(dest); }

void BrushMapper::prepare(PaintPrepare const& prepared) const { brush(activePsuedoClass(prepared)).prepare(prepared); }

} // namespace KRUi
