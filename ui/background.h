#pragma once
// Anything that paints an area of a component: colours, gradients, images,
// nine-part images, frame lines, layers, choices by pseudo-class. A
// background knows its natural and minimal size, how it stretches and how
// many animation frames it has, and paints a rectangle, a rounded rectangle
// or a path for a frame index and a pseudo-class.
#include "ui/baseobject.h"
#include "ui/color.h"
#include "ui/geometry.h"

#include <variant>

namespace KRUi {

class Graphics;
class PathGeometry;
class Style;

// The area to paint, by reference.
using PaintArea = std::variant<Rect const*, RoundedRect const*, PathGeometry const*>;

class Background : public BaseObject {
public:
    virtual void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const = 0;
    // Image backgrounds paint the `source` part of their image into `area`;
    // the others ignore it.
    virtual void paint(Graphics& g, Rect const& area, int frame, PsuedoClass pc, Rect const& source) const;
    virtual void paint(Graphics& g, RoundedRect const& r, int frame, PsuedoClass pc) const;
    virtual void paint(Graphics& g, PathGeometry const& path, int frame, PsuedoClass pc) const;
    virtual Point minimalSize() const { return size(); }
    // Animation frames.
    virtual int length() const { return 1; }
    virtual Point size() const { return {}; }
    virtual Resize resizeFlags() const = 0;
    // The representative colour.
    virtual Color color() const { return Color::White; }
    // Whether the background paints that state differently.
    virtual bool respondsTo(PsuedoClass pc) const { return pc == PsuedoNone; }
    // The background to use instead under a style; empty for none.
    virtual KRLib::Ref<Background> replace(Style const& style) const { return {}; }
    // A rectangle by the rectangle form; a rounded rectangle as a path; a
    // path by painting its bounds inside a layer clipped to it.
    virtual void paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const;

    void paint(Graphics& g, Rect const& r, int frame) const { paint(g, r, frame, PsuedoNone); }

    // Paints nothing visible: the very object SolidColor::Transparent.
    static KRLib::Ref<Background> const none;

    // Paints by the shape's own virtual form.
    void paintShape(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const;
};

} // namespace KRUi
