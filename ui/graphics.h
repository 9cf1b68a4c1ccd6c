#pragma once
// The one drawing interface of the toolkit: a thin portable layer over a
// platform drawing context (Graphics::Impl, ui/macos) that keeps the state
// in a portable record. Around it the scope objects of a drawing pass, a
// transparency layer, the pseudo-class seen by brushes and the global
// alpha, and OffscreenGraphics, which draws into an image.
#include "ui/baseobject.h"
#include "ui/bitmap.h"
#include "ui/brush.h"
#include "ui/color.h"
#include "ui/font.h"
#include "ui/geometry.h"
#include "ui/line.h"
#include "ui/pathgeometry.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

namespace KRUi {

class Component;
class CTFrameWrapper;

// A text view's laid-out frame with the view's box and vertical alignment.
struct TextLayout {
    CTFrameWrapper const* frame = nullptr;
    Point size;
    std::uint32_t vertTxtAlign = 0;
};

enum DrawStyle : int { Stroked = 0, Filled = 1, FilledStroked = 2 };
// 1 anti-aliased, anything else aliased.
enum DrawMode : int { Aliased = 0, AntiAliased = 1 };
enum HoriTxtAlign : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2, AlignJustified = 3 };

struct GraphicsState {
    Rect bounds;
    Rect clip;
    KRLib::Ref<Font> font;
    LineStyle lineStyle = LineStyle::OnOffDash;
    double lineWidth = 0;
    float globalAlpha = 1;
    PsuedoClass activePsuedoClass = PsuedoNone;
};

class Graphics {
public:
    class Impl;

    // Takes the Impl and sets the initial paints: stroke white, solid line
    // of width 1, fill black, text white, the system font, anti-aliased.
    explicit Graphics(std::unique_ptr<Impl> impl);
    ~Graphics();
    Graphics(Graphics const&) = delete;
    Graphics& operator=(Graphics const&) = delete;

    void strokeColor(Color const& c);
    void strokeColor(KRLib::Ref<Brush> b);
    void fillColor(Color const& c);
    void fillColor(KRLib::Ref<Brush> b);
    void fontColor(Color const& c);
    void fontColor(KRLib::Ref<Brush> b);
    void lineStyle(LineStyle const& s);
    void lineWidth(double w);
    // The brush, then the width, then the style.
    void lineAttributes(LineAttributes const& a);
    void font(Font* f);
    void drawMode(DrawMode m);
    void globalAlpha(float a);
    float globalAlpha() const;
    Rect clip() const;
    GraphicsState const& state() const;

    void moveTo(Point p);
    void moveTo(double x, double y) { moveTo(Point(x, y)); }
    void lineTo(Point p);
    void lineTo(double x, double y) { lineTo(Point(x, y)); }
    // n separate segments from 2n points taken in pairs.
    void drawLines(Point const* points, std::size_t n);
    void drawLines(std::initializer_list<Point> points);
    // Not closed: a fill closes it implicitly, a stroke leaves it open.
    void drawPolygon(std::initializer_list<Point> points, DrawStyle style);
    void drawRect(Rect const& r, DrawStyle style);
    void drawRect(RoundedRect const& r, DrawStyle style);
    void drawEllipse(Rect const& r, DrawStyle style);
    void drawBitmap(Bitmap const* bitmap, Rect const& dest, Rect const& source);
    // Clears to full transparency, then fills unless the colour is exactly
    // Color::Transparent.
    void clearRect(Rect const& r, Color const& c);
    void drawString(std::string_view utf8, Rect const& r, HoriTxtAlign align);
    // Rotated 90 degrees clockwise into the rectangle, running top to bottom.
    void drawStringVertical(std::string_view utf8, Rect const& r, HoriTxtAlign align);
    // The frame's lines at their places in the frame's box moved by `at`, clipped to it.
    void drawTextLayout(TextLayout const& layout, Point at);
    // `box` is what gradient and bitmap brushes fill; the path's bounds by default.
    void drawGeometry(PathGeometry const& path, DrawStyle style, std::optional<Rect> box = std::nullopt);
    void drawGeometry(PathGeometry const& path, DrawStyle style, Transform const& t, std::optional<Rect> box = std::nullopt);
    void draw(PathGeometry const& path, DrawStyle style, std::optional<Rect> box = std::nullopt) {
        drawGeometry(path, style, box);
    }

    Impl& impl() const noexcept { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class BeginDraw {
public:
    explicit BeginDraw(Graphics::Impl& impl);
    explicit BeginDraw(Graphics& g) : BeginDraw(g.impl()) {}
    ~BeginDraw();
    BeginDraw(BeginDraw const&) = delete;
    BeginDraw& operator=(BeginDraw const&) = delete;

private:
    Graphics::Impl& impl_;
};

// A transparency layer limited to the bounds (the clip by default),
// clipped by the path and masked by the brush.
class PushLayer {
public:
    PushLayer(Graphics::Impl& impl, std::optional<Rect> bounds, PathGeometry const* clip, Brush const* mask);
    PushLayer(Graphics& g, std::optional<Rect> bounds = std::nullopt, PathGeometry const* clip = nullptr,
              Brush const* mask = nullptr)
        : PushLayer(g.impl(), bounds, clip, mask) {}
    ~PushLayer();
    PushLayer(PushLayer const&) = delete;
    PushLayer& operator=(PushLayer const&) = delete;

private:
    Graphics::Impl& impl_;
};

class PushActivePsuedoClass {
public:
    PushActivePsuedoClass(Graphics& g, PsuedoClass pc);
    ~PushActivePsuedoClass();
    PushActivePsuedoClass(PushActivePsuedoClass const&) = delete;
    PushActivePsuedoClass& operator=(PushActivePsuedoClass const&) = delete;

private:
    Graphics& g_;
    PsuedoClass saved_;
};

// The global alpha multiplied by the factor for the scope.
class PushAlpha {
public:
    PushAlpha(Graphics& g, float factor);
    ~PushAlpha();
    PushAlpha(PushAlpha const&) = delete;
    PushAlpha& operator=(PushAlpha const&) = delete;

private:
    Graphics& g_;
    float saved_;
};

class OffscreenGraphics {
public:
    OffscreenGraphics(Point size, Bitmap::PixelFormat format = Bitmap::Premultiplied);
    ~OffscreenGraphics();
    Graphics& graphics() noexcept { return *graphics_; }
    // The image drawn so far, at scale 1.
    KRLib::Ref<Bitmap> bitmap() const;
    // A picture of the part `r` (in the component's coordinates) of a component.
    static KRLib::Ref<Bitmap> snapshot(Component& component, Rect const& r);

private:
    std::unique_ptr<Graphics> graphics_;
};

} // namespace KRUi
