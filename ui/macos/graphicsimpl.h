#pragma once
// The platform half of the drawing facade: every drawing operation ends as
// calls on one Core Graphics context, flipped so that y grows downwards.
// Images and text, which the platform draws upright only in an unflipped
// space, are flipped back locally. Main thread only.
#include "foundation/ref.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "ui/graphics.h"
#include "ui/macos/conversions.h"

#include <optional>
#include <string_view>
#include <vector>

namespace KRUi {

class Graphics::Impl : public GraphicsState {
public:
    using ContextRef = KRLib::Ref<CGContext, KRLib::CFRelease>;

    // One paint: a plain colour set on the context at once, or a brush that
    // paints itself.
    struct BrushSrc {
        enum Kind { Fill, Stroke, Text };
        Impl* impl;
        Kind kind;
        KRLib::Ref<Brush> brush;
        Color color{255, 255, 255, 255};

        void assign(Color const& c);
        void assign(KRLib::Ref<Brush> b);
        void render(CGContextRef c, Rect const& r, DrawStyle style, FillMode mode) const;
    };

    // Offscreen, flipped so that y grows downwards.
    Impl(Point size, Bitmap::PixelFormat format);
    // A view's context, already flipped; bounds and clip are `bounds`.
    Impl(ContextRef context, Rect const& bounds);
    ~Impl();

    CGContextRef context() const noexcept { return context_.get(); }

    void beginDraw();
    void endDraw();
    KRLib::Ref<Bitmap> bitmap() const;

    void strokeColor(Color const& c) { stroke_.assign(c); }
    void strokeColor(KRLib::Ref<Brush> b) { stroke_.assign(std::move(b)); }
    void fillColor(Color const& c) { fill_.assign(c); }
    void fillColor(KRLib::Ref<Brush> b) { fill_.assign(std::move(b)); }
    void fontColor(Color const& c) { text_.assign(c); }
    void fontColor(KRLib::Ref<Brush> b) { text_.assign(std::move(b)); }
    void lineWidth(double w);
    void lineStyle(LineStyle const& s);
    void drawMode(DrawMode m);
    void globalAlpha(float a);
    void font(Font* f);

    BrushSrc const& fillSource() const { return fill_; }
    BrushSrc const& strokeSource() const { return stroke_; }
    BrushSrc const& textSource() const { return text_; }

    void moveTo(Point p) { pen_ = p; }
    void lineTo(Point p);
    void drawLines(Point const* points, std::size_t count);
    void drawPolygon(Point const* points, std::size_t count, DrawStyle style);
    void drawRect(Rect const& r, DrawStyle style);
    void drawRect(Rect const& r, Point radii, DrawStyle style);
    void drawEllipse(Rect const& r, DrawStyle style);
    void drawGeometry(PathGeometry const& path, DrawStyle style, Transform const* t, std::optional<Rect> box);
    void drawBitmap(Bitmap const* bitmap, Rect const& dest, Rect const& source);
    void clearRect(Rect const& r, Color const& c);
    void drawString(std::string_view utf8, Rect const& r, HoriTxtAlign align);
    void drawTextLayout(TextLayout const& layout, Point at);
    void pushLayer(std::optional<Rect> bounds, PathGeometry const* path, Brush const* mask);
    void popLayer();

    // Fills and/or strokes the context's current path.
    void render(DrawStyle style, Rect const& r, FillMode mode);
    void render(DrawStyle style, FillMode mode);

    // Glyphs of one run in the text paint.
    void drawGlyphs(void const* ctFont, CGGlyph const* glyphs, CGPoint const* positions, std::size_t count);

private:
    void clipToMask(Rect const& bounds, Brush const& mask);

    ContextRef context_;
    BrushSrc fill_{this, BrushSrc::Fill, {}, {}};
    BrushSrc stroke_{this, BrushSrc::Stroke, {}, {}};
    BrushSrc text_{this, BrushSrc::Text, {}, {}};
    Point pen_;
    // The style last applied in this drawing pass.
    std::optional<LineStyle> applied_;
};

struct BrushDest {
    Graphics::Impl* impl;
    std::optional<Color> color;
};

struct PaintPrepare {
    Graphics::Impl* impl;
    CGContextRef context;
    Rect rect;
    DrawStyle style;
    FillMode fill;
    CGPathDrawingMode mode;

    // Clips to the current path (its stroked outline unless filling) for
    // the scope; an empty path leaves the clip alone.
    class ModifyPath {
    public:
        explicit ModifyPath(PaintPrepare const& p);
        ~ModifyPath();
        ModifyPath(ModifyPath const&) = delete;
        ModifyPath& operator=(ModifyPath const&) = delete;

    private:
        CGContextRef context_;
    };
};

// Restores the context state saved when it was made.
class CGContextSaveGState {
public:
    explicit CGContextSaveGState(CGContextRef c) : c_(c) { ::CGContextSaveGState(c_); }
    ~CGContextSaveGState() { ::CGContextRestoreGState(c_); }
    CGContextSaveGState(CGContextSaveGState const&) = delete;
    CGContextSaveGState& operator=(CGContextSaveGState const&) = delete;

private:
    CGContextRef c_;
};

class PushTransform {
public:
    PushTransform(Graphics::Impl& impl, Transform const& t);
    ~PushTransform();
    PushTransform(PushTransform const&) = delete;
    PushTransform& operator=(PushTransform const&) = delete;

private:
    Graphics::Impl& impl_;
};

// Intersects the context's clip; the state's clip becomes the rectangle as
// given, and comes back at the end.
class PushClip {
public:
    PushClip(Graphics::Impl& impl, Rect const& r);
    ~PushClip();
    PushClip(PushClip const&) = delete;
    PushClip& operator=(PushClip const&) = delete;

private:
    Graphics::Impl& impl_;
    Rect saved_;
};

// A view's context wrapped for one redraw.
class PlatformGraphics {
public:
    PlatformGraphics(CGContextRef context, Rect const& area);
    Graphics& graphics() noexcept { return graphics_; }

private:
    Graphics graphics_;
};

class PathGeometry::Impl {
public:
    explicit Impl(FillMode mode);
    FillMode mode() const noexcept { return mode_; }
    CGPathRef path() const noexcept { return path_.get(); }
    void clear();
    void beginSubpath(Point p);
    void addLine(Point p);
    void addCurve(Point control, Point end);
    void addBezierCurve(Point c1, Point c2, Point end);
    void addArc(Rect const& box, double start, double end, bool clockwise);
    void closeSubpath();
    Rect bounds() const;

private:
    FillMode mode_;
    KRLib::Ref<CGPath, KRLib::CFRelease> path_;
};

class LinearGradient::Impl {
public:
    explicit Impl(std::vector<ColorStop> stops);
    std::vector<ColorStop> const& stops() const noexcept { return stops_; }
    CGGradientRef gradient() const noexcept { return gradient_.get(); }

private:
    std::vector<ColorStop> stops_;
    KRLib::Ref<CGGradient, KRLib::CFRelease> gradient_;
};

} // namespace KRUi
