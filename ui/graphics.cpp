/*
 * Forwards the portable drawing calls to a Graphics::Impl, which is also the GraphicsState record
 * that the getters read. The scope objects change that same Impl when made and put it back or
 * close what they began when destroyed, so they must end in the reverse order of their making.
 * OffscreenGraphics runs the same interface over an Impl made from a size and pixel format, and
 * its snapshot combines these scopes to paint one component into an image.
 */
#include "ui/graphics.h"

#include "ui/component.h"
#include "ui/macos/graphicsimpl.h"

namespace KRUi {

// The Impl must not be null, as it is used at once. These calls replace the record's own defaults,
// such as line width 0.
Graphics::Graphics(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->strokeColor(Color::White);
    impl_->lineStyle(LineStyle::Solid);
    impl_->lineWidth(1);
    impl_->fillColor(Color::Black);
    impl_->fontColor(Color::White);
    // Held in a local reference because the Impl is handed only a raw pointer.
    KRLib::Ref<Font> const system = Font::system();
    impl_->font(system.get());
    impl_->drawMode(AntiAliased);
}

// Defined here, where Impl is a complete type, as the unique_ptr needs that to delete it.
Graphics::~Graphics() = default;

void Graphics::strokeColor(Color const& c) { impl_->strokeColor(c); }
void Graphics::strokeColor(KRLib::Ref<Brush> b) { impl_->strokeColor(std::move(b)); }
void Graphics::fillColor(Color const& c) { impl_->fillColor(c); }
void Graphics::fillColor(KRLib::Ref<Brush> b) { impl_->fillColor(std::move(b)); }
void Graphics::fontColor(Color const& c) { impl_->fontColor(c); }
void Graphics::fontColor(KRLib::Ref<Brush> b) { impl_->fontColor(std::move(b)); }
void Graphics::lineStyle(LineStyle const& s) { impl_->lineStyle(s); }
void Graphics::lineWidth(double w) { impl_->lineWidth(w); }

void Graphics::lineAttributes(LineAttributes const& a) {
    // Without a brush the line is drawn in black, not in the colour set before.
    impl_->strokeColor(a.brush ? a.brush : KRLib::Ref<Brush>(SolidColor::Black));
    impl_->lineWidth(a.width);
    impl_->lineStyle(a.style);
}

void Graphics::font(Font* f) { impl_->font(f); }
void Graphics::drawMode(DrawMode m) { impl_->drawMode(m); }
void Graphics::globalAlpha(float a) { impl_->globalAlpha(a); }
// Qualified because Impl has a setter of the same name, which hides the field.
float Graphics::globalAlpha() const { return impl_->GraphicsState::globalAlpha; }
Rect Graphics::clip() const { return impl_->GraphicsState::clip; }
GraphicsState const& Graphics::state() const { return *impl_; }

void Graphics::moveTo(Point p) { impl_->moveTo(p); }
void Graphics::lineTo(Point p) { impl_->lineTo(p); }
void Graphics::drawLines(Point const* points, std::size_t n) { impl_->drawLines(points, n); }
// The count passed on is of segments: four points make two, and an odd last point is dropped.
void Graphics::drawLines(std::initializer_list<Point> points) { impl_->drawLines(points.begin(), points.size() / 2); }
void Graphics::drawPolygon(std::initializer_list<Point> points, DrawStyle style) {
    impl_->drawPolygon(points.begin(), points.size(), style);
}
void Graphics::drawRect(Rect const& r, DrawStyle style) { impl_->drawRect(r, style); }
void Graphics::drawRect(RoundedRect const& r, DrawStyle style) { impl_->drawRect(r.rect, r.radii, style); }
void Graphics::drawEllipse(Rect const& r, DrawStyle style) { impl_->drawEllipse(r, style); }
void Graphics::drawBitmap(Bitmap const* b, Rect const& dest, Rect const& source) { impl_->drawBitmap(b, dest, source); }
void Graphics::clearRect(Rect const& r, Color const& c) { impl_->clearRect(r, c); }
void Graphics::drawString(std::string_view utf8, Rect const& r, HoriTxtAlign align) { impl_->drawString(utf8, r, align); }
void Graphics::drawTextLayout(TextLayout const& layout, Point at) { impl_->drawTextLayout(layout, at); }

// Lays the text out in a horizontal box that the rotation carries onto r. For r = (80, 10, 100,
// 60), flip gives (80, 10, 130, 30) and the offset by the width 20 gives (100, 10, 150, 30).
// Turned 90 degrees about (100, 10), that box covers x 80 to 100 and y 10 to 60, which is r again.
void Graphics::drawStringVertical(std::string_view utf8, Rect const& r, HoriTxtAlign align) {
    PushTransform turned(*impl_, Transform::rotation(90, r.right, r.top));
    Rect const box = r.flip().offset(Point(r.width(), 0));
    drawString(utf8, box, align);
}

void Graphics::drawGeometry(PathGeometry const& path, DrawStyle style, std::optional<Rect> box) {
    // The null pointer stands for no extra transform; the overload below passes the address of its
    // argument.
    impl_->drawGeometry(path, style, nullptr, box);
}

void Graphics::drawGeometry(PathGeometry const& path, DrawStyle style, Transform const& t, std::optional<Rect> box) {
    impl_->drawGeometry(path, style, &t, box);
}

BeginDraw::BeginDraw(Graphics::Impl& impl) : impl_(impl) { impl_.beginDraw(); }

BeginDraw::~BeginDraw() { impl_.endDraw(); }

PushLayer::PushLayer(Graphics::Impl& impl, std::optional<Rect> bounds, PathGeometry const* clip, Brush const* mask)
    : impl_(impl) {
    impl_.pushLayer(bounds, clip, mask);
}

PushLayer::~PushLayer() { impl_.popLayer(); }

// The old value is saved in the initialiser, before the body overwrites it, so nested scopes each
// restore what they found.
PushActivePsuedoClass::PushActivePsuedoClass(Graphics& g, PsuedoClass pc) : g_(g), saved_(g.impl().activePsuedoClass) {
    g_.impl().activePsuedoClass = pc;
}

PushActivePsuedoClass::~PushActivePsuedoClass() { g_.impl().activePsuedoClass = saved_; }

// Nested factors multiply: 0.5 inside 0.5 draws at 0.25. The destructor writes the saved value
// back instead of dividing, so a factor of 0 can be undone too.
PushAlpha::PushAlpha(Graphics& g, float factor) : g_(g), saved_(g.globalAlpha()) { g_.globalAlpha(factor * saved_); }

PushAlpha::~PushAlpha() { g_.globalAlpha(saved_); }

OffscreenGraphics::OffscreenGraphics(Point size, Bitmap::PixelFormat format)
    : graphics_(std::make_unique<Graphics>(std::make_unique<Graphics::Impl>(size, format))) {}

OffscreenGraphics::~OffscreenGraphics() = default;

KRLib::Ref<Bitmap> OffscreenGraphics::bitmap() const { return graphics_->impl().bitmap(); }

KRLib::Ref<Bitmap> OffscreenGraphics::snapshot(Component& component, Rect const& r) {
    OffscreenGraphics off(r.size(), Bitmap::Premultiplied);
    // Made before the transform and the clip, so that it is destroyed after them and the pass ends
    // last.
    BeginDraw pass(off.graphics());
    // Moves the corner of r to the image's origin: for r = (30, 40, 130, 90) the image is 100 by
    // 50 and the component's point (30, 40) lands at (0, 0). It precedes the clip because r is
    // given in the component's coordinates.
    PushTransform moved(off.graphics().impl(), Transform::translation(-r.left, -r.top));
    PushClip clipped(off.graphics().impl(), r);
    component.paint(off.graphics());
    return off.bitmap();
}

} // namespace KRUi
