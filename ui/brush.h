#pragma once
// Paints: what the graphics facade fills, strokes or writes text with, and
// at the same time backgrounds that fill an area. The platform asks a brush
// either for one plain colour (install) or to paint itself into a prepared
// area (prepare).
#include "ui/background.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace KRUi {

struct BrushDest;
struct PaintPrepare;

class Brush : public Background {
public:
    using Background::paint;
    // A brush that amounts to one colour fills it into the destination.
    virtual void install(BrushDest& dest) const = 0;
    // Paints into the area the platform prepared; by default the current
    // path with the prepared drawing mode.
    virtual void prepare(PaintPrepare const& prepared) const;

    // The brush as the fill paint over the area.
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    void paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const override;

    // The pseudo-class active on the graphics the destination belongs to.
    static PsuedoClass activePsuedoClass(BrushDest& dest);
    static PsuedoClass activePsuedoClass(PaintPrepare const& prepared);
};

struct ColorStop {
    double position = 0; // 0 to 1 along the gradient
    Color color;
};

class SolidColor : public Brush {
public:
    explicit SolidColor(Color c) : color_(c) {}
    // Throws std::invalid_argument when the text is no colour.
    explicit SolidColor(std::string_view text) : color_(text) {}
    Resize resizeFlags() const override { return ResizeBoth; }
    Color color() const override { return color_; }
    void install(BrushDest& dest) const override;

    static KRLib::Ref<SolidColor> const Transparent;
    static KRLib::Ref<SolidColor> const Black;
    static KRLib::Ref<SolidColor> const White;
    static KRLib::Ref<SolidColor> const Grey;
    static KRLib::Ref<SolidColor> const Red;
    static KRLib::Ref<SolidColor> const Green;
    static KRLib::Ref<SolidColor> const Blue;
    static KRLib::Ref<SolidColor> const Yellow;
    static KRLib::Ref<SolidColor> const Cyan;
    static KRLib::Ref<SolidColor> const Magenta;

private:
    Color color_;
};

// Points in unit coordinates of the painted box: (0, 0) its top-left,
// (1, 1) its bottom-right.
class LinearGradient : public Brush {
public:
    class Impl; // the platform gradient, shared with RadialGradient
    // Named points of the unit square, clockwise from the left edge.
    enum Pos : int { Left = 0, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft };

    LinearGradient(Point start, Point end, std::vector<ColorStop> stops);
    // Both points rotated by the angle in degrees about the centre.
    LinearGradient(Point start, Point end, double angle, std::vector<ColorStop> stops);
    LinearGradient(Pos from, Pos to, double angle, std::vector<ColorStop> stops);
    ~LinearGradient() override;

    static Point position(Pos p);
    Point start() const { return start_; }
    Point end() const { return end_; }
    std::vector<ColorStop> const& stops() const;

    Resize resizeFlags() const override { return ResizeBoth; }
    void install(BrushDest&) const override {}
    void prepare(PaintPrepare const& prepared) const override;
    Impl const& impl() const { return *impl_; }

private:
    Point start_, end_;
    std::shared_ptr<Impl> impl_;
};

class RadialGradient : public Brush {
public:
    // Ellipse: the unit square over the whole box; circle: over the largest
    // centred square.
    enum Shape : int { Ellipse = 0, Circle = 1 };

    // The end circle has its centre at R·R + C·(1 − R) and radii R in the
    // box; F offsets the start point from it in units of those radii.
    RadialGradient(Shape shape, Point r, Point c, Point f, std::vector<ColorStop> stops);
    // Centred; the start point `distance` half radii from the centre at the
    // angle (0 straight below).
    RadialGradient(Shape shape, double angle, double distance, std::vector<ColorStop> stops);
    ~RadialGradient() override;

    Shape shape() const { return shape_; }
    Point radii() const { return r_; }
    Point center() const { return c_; }
    Point focus() const { return f_; }

    Resize resizeFlags() const override { return ResizeBoth; }
    void install(BrushDest&) const override {}
    void prepare(PaintPrepare const& prepared) const override;

private:
    Shape shape_;
    Point r_, c_, f_;
    std::shared_ptr<LinearGradient::Impl> impl_;
};

// A brush per pseudo-class, chosen by the pseudo-class active on the
// graphics while it is installed or painted.
class BrushMapper : public Brush {
public:
    using Map = std::unordered_map<PsuedoClass, KRLib::Ref<Brush>>;
    explicit BrushMapper(Map map) : map_(std::move(map)) {}

    // Exactly that pseudo-class, else 0, else the transparent brush.
    Brush const& brush(PsuedoClass pc) const;

    Resize resizeFlags() const override { return brush(PsuedoNone).resizeFlags(); }
    Color color() const override { return brush(PsuedoNone).color(); }
    void install(BrushDest& dest) const override;
    void prepare(PaintPrepare const& prepared) const override;

private:
    Map map_;
};

} // namespace KRUi
