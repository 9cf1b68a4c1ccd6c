/*
 * Fills the shape of a brush with a single colour. The paint overloads reduce their area to a
 * rectangle and an optional clip path, and fill() does the drawing for them. A model event passes
 * through color(), which drops equal values and stores a new one before it notifies.
 */
#include "editor/widgets/colormask.h"

#include "ui/graphics.h"
#include "ui/pathgeometry.h"

#include <typeinfo>

namespace QX::Ui {

namespace {

KRUi::Color colorOf(KRUi::Value const& v) {
    auto const* c = v.get<KRUi::Color>();
    if (!c) throw std::bad_cast();
    return *c;
}

} // namespace

// color_ is declared ahead of model_, so the parameter is read before it is moved from. brush_ is
// a plain pointer and holds no reference of its own.
ColorMask::ColorMask(KRLib::Ref<KRUi::Brush> brush, std::shared_ptr<KRUi::ValueModel> model)
    : KRUi::BackgroundWrapper(KRLib::Ref<KRUi::Background>(brush.get())), brush_(brush.get()),
      color_(colorOf(model->value())), model_(std::move(model)) {
    changes_ = model_->listeners().add([this](KRUi::ValueModelEvent const& e) {
        if (e.code != KRUi::ValueModel::Changed) return;
        // An event may carry no value; the model is then asked for its current one.
        color(colorOf(e.value ? *e.value : model_->value()));
    });
}

ColorMask::~ColorMask() = default;

void ColorMask::color(KRUi::Color c) {
    if (c == color_) return;
    color_ = c;
    ColorMaskEvent const e{this, 0};
    listeners_.notify(e);
}

void ColorMask::fill(KRUi::Graphics& g, KRUi::Rect const& r, KRUi::PathGeometry const* clip) const {
    g.fillColor(color_);
    // The named object keeps the layer in place until fill() returns, so the rectangle lands
    // inside it.
    KRUi::PushLayer layer(g, r, clip, brush_);
    g.drawRect(r, KRUi::Filled);
}

void ColorMask::paint(KRUi::Graphics& g, KRUi::Rect const& r, int, KRUi::PsuedoClass) const { fill(g, r, nullptr); }

void ColorMask::paint(KRUi::Graphics& g, KRUi::PaintArea const& area, int frame, KRUi::PsuedoClass pc) const {
    if (auto const* r = std::get_if<KRUi::Rect const*>(&area)) {
        fill(g, **r, nullptr);
    } else if (auto const* rr = std::get_if<KRUi::RoundedRect const*>(&area)) {
        KRUi::PathGeometry path;
        path.addRoundRect(**rr);
        fill(g, path.bounds(), &path);
    } else {
        KRUi::PathGeometry const& path = *std::get<KRUi::PathGeometry const*>(area);
        fill(g, path.bounds(), &path);
    }
}

} // namespace QX::Ui
