#include "ui/vumeter.h"

#include "ui/brush.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace KRUi {

VuMeter::VuMeter(std::shared_ptr<NumberModel> model, StyleFlags flags)
    : RangedWidget(std::move(model)), UseStyleFlags(flags), meter_(SolidColor::Green) {
    styletype(StyleType);
    styleclass(StyleClass);
    if (flags & ReverseFlags) styleclass("reverse");
}

VuMeter::~VuMeter() = default;

void VuMeter::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(), PsuedoNone);
    KRLib::Ref<Background> bar;
    style.applyChild([&](Style const& s) { bar = s.background(SolidColor::Green, PsuedoNone); }, "", "",
                     std::string(MeterClass), PsuedoNone);
    meter_ = bar;
}

Point VuMeter::minimalSize() const {
    Point s = Component::minimalSize();
    if (meter_) {
        Point m = meter_->minimalSize();
        if (styleFlags & HorizontalFlag) m = Point(m.y, m.x);
        s.unite(Point(m.x + 2 * inset_.x, m.y + 2 * inset_.y));
    }
    return s;
}

double VuMeter::litHeight(double height) const {
    auto const& m = model();
    if (!m) return 0;
    long long const lo = m->minValue(), hi = m->maxValue();
    double const v = double(m->typeValue());
    if (lo == 0 && double(hi) == height) return std::clamp(v, 0.0, height);
    if (hi == lo) return 0;
    return std::clamp((v - double(lo)) / (double(hi) - double(lo)), 0.0, 1.0) * height;
}

void VuMeter::paintBackground(Graphics& g, int frame, PsuedoClass) {
    Component::paintBackground(g, frame, activePsuedoClass());
}

void VuMeter::paintComponent(Graphics& g) {
    if (!meter_) return;
    Point const s = area().size();
    Rect r(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
    if (r.empty()) return;
    std::optional<PushTransform> turn, mirror;
    if (styleFlags & HorizontalFlag) {
        turn.emplace(g.impl(), Transform::rotation(90, r.right, r.top));
        r = r.flip().offset(Point(r.width(), 0));
    }
    StyleFlags const direction = styleFlags & (HorizontalFlag | 0x10 | 0x40);
    if (direction == 0x40 || direction == 0x11) {
        double const cy = r.center().y;
        mirror.emplace(g.impl(), Transform{1, 0, 0, -1, 0, 2 * cy});
    }
    if (meter_->length() >= 2) {
        auto const& m = model();
        double t = 0;
        if (m && m->maxValue() != m->minValue())
            t = std::clamp((double(m->typeValue()) - double(m->minValue())) / (double(m->maxValue()) - double(m->minValue())),
                           0.0, 1.0);
        meter_->paint(g, r, int(std::trunc(double(meter_->length() - 1) * t)), PsuedoNone);
        return;
    }
    double const lit = litHeight(r.height());
    double const edge = r.bottom - lit;
    if (edge > r.top) {
        PushClip clip(g.impl(), Rect(r.left, r.top, r.right, edge));
        meter_->paint(g, r, 0, PsuedoNone);
    }
    if (lit > 0) {
        PushClip clip(g.impl(), Rect(r.left, edge, r.right, r.bottom));
        meter_->paint(g, r, 0, PsuedoActive);
    }
}

} // namespace KRUi
