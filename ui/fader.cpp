#include "ui/fader.h"

#include "ui/skin/style.h"

#include <algorithm>

namespace KRUi {

Fader::Fader(std::shared_ptr<NumberModel> model, StyleFlags flags) : RangedWidget(std::move(model)), UseStyleFlags(flags) {
    styletype(StyleType);
    styleclass(StyleClass);
    focusable(true);
    mouseEnabled(true);
    keyEnabled(true);
    wheelEnabled(true);
}

Fader::~Fader() = default;

void Fader::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    trackInset_ = style.inset(Point(2, 2), PsuedoNone);
    style.applyChild(
        [&](Style const& s) {
            handleSize_ = s.inset(Point(), PsuedoNone);
            handle_ = s.background({}, PsuedoNone);
        },
        "", "", std::string(HandleClass), PsuedoNone);
    if (handle_) handleSize_.unite(handle_->minimalSize());
    onSizeChanged();
}

void Fader::onSizeChanged() {
    Point const s = area().size();
    track_ = Rect(trackInset_.x, trackInset_.y, s.x - trackInset_.x, s.y - trackInset_.y);
}

Point Fader::minimalSize() const {
    Point s = Component::minimalSize();
    Point const h = handleSize_;
    if (horizontal()) s.unite(Point(6 * h.x + 2 * trackInset_.x, h.y + 2 * trackInset_.y));
    else s.unite(Point(h.x + 2 * trackInset_.x, 6 * h.y + 2 * trackInset_.y));
    return s;
}

Rect Fader::handleRect() const {
    double p = 0;
    if (auto const& m = model()) {
        long long const lo = m->minValue(), hi = m->maxValue();
        double const v = double(m->typeValue());
        if (lo == 0 && hi == 100) p = v;
        else if (hi != lo) p = 100 * std::clamp((v - double(lo)) / (double(hi) - double(lo)), 0.0, 1.0);
    }
    if (inverse()) p = 100 - p;
    double const e = p / 100;
    if (horizontal())
        return Rect(Point(track_.left + e * (track_.width() - handleSize_.x), track_.top), handleSize_);
    return Rect(Point(track_.left, track_.top + (track_.height() - handleSize_.y) * (1 - e)), handleSize_);
}

double Fader::valueFromPoint(Point p) const {
    double a;
    if (horizontal()) {
        double const left = track_.left + handleSize_.x / 2, width = track_.width() - handleSize_.x;
        a = width > 0 ? (p.x - left) / width : 0;
    } else {
        double const top = track_.top + handleSize_.y / 2, height = track_.height() - handleSize_.y;
        a = height > 0 ? 1 - (p.y - top) / height : 0;
    }
    a = std::clamp(a, 0.0, 1.0);
    if (inverse()) a = 1 - a;
    return a * 100;
}

void Fader::checkOver(Point p) {
    std::uint8_t const now = handleRect().contains(p) ? 1 : 0;
    if (now == handleState_) return;
    handleState_ = now;
    invalid();
}

void Fader::mousePressed(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left) return;
    Point const p = local(e);
    if (!track_.contains(p)) return;
    KRLib::Ref<Component> keep(this);
    if (checkDefaultValue(e.buttons)) return;
    if (!handleRect().contains(p)) return;
    beginEdit();
    handleState_ = 1;
    mouseDragged(e);
}

void Fader::mouseDragged(MouseEvent& e) {
    if (!editing() || !(e.buttons.flags & LeftButton)) return;
    updateQuantized(valueFromPoint(local(e)), e.buttons);
}

void Fader::mouseReleased(MouseEvent& e) {
    checkOver(local(e));
    if (e.buttons.button == MouseButton::Left && editing()) endEdit();
}

void Fader::mouseMoved(MouseEvent& e) { checkOver(local(e)); }
void Fader::mouseEntered(MouseEvent& e) { checkOver(local(e)); }

void Fader::mouseExited(MouseEvent&) {
    if (!handleState_) return;
    handleState_ = 0;
    invalid();
}

void Fader::paintComponent(Graphics& g) {
    if (!handle_) return;
    PsuedoClass const pc = editing() ? PsuedoActive : handleState_ ? PsuedoOver : PsuedoNone;
    handle_->paint(g, handleRect(), 0, pc);
}

} // namespace KRUi
