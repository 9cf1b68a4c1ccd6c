/*
 * Turns presses and drags into a position from 0 to 100 percent and passes it to updateQuantized,
 * between beginEdit and endEdit. A press settles the mode and the reference for the whole drag,
 * then calls mouseDragged itself to apply the first position. Linear drags measure travel from the
 * press point, circular ones take the angle from valueFromPoint. Drag events outside an edit are
 * ignored.
 */
#include "ui/dial.h"

#include <cmath>
#include <ostream>
#include <typeinfo>

namespace KRUi {

Dial::Dial(std::shared_ptr<NumberModel> model, StyleFlags flags) : RangedWidget(std::move(model)), UseStyleFlags(flags) {
    styletype(StyleType);
    styleclass(StyleClass);
    focusable(true);
    mouseEnabled(true);
    keyEnabled(true);
    wheelEnabled(true);
}

Dial::~Dial() = default;

Dial::Mode Dial::mode() const {
    if (explicitMode_) return *explicitMode_;
    if (modeModel_) {
        Value const v = modeModel_->value();
        auto const* m = v.get<Mode>();
        if (!m) throw std::bad_cast();
        return *m;
    }
    return Mode::Linear;
}

double Dial::valueFromPoint(Point p) const {
    // In single precision, so that the top of the knob is exactly the middle.
    float const w = float(area().width()), h = float(area().height());
    float const pi = std::numbers::pi_v<float>;
    // Each axis is scaled by its own radius, so an oblong dial is treated as a circle. Subtracting
    // the middle of the arc puts zero at the top: a point straight right gives -3π/2, wrapped to
    // π/2, and π/2 over a sweep of 3π/2 plus 0.5 is about 83 percent.
    float a = std::atan2((float(p.y) - h / 2) / (h / 2 - float(inset_.y)), (float(p.x) - w / 2) / (w / 2 - float(inset_.x))) -
              (start_ + sweep_ / 2);
    while (a < -pi) a += 2 * pi;
    while (a >= pi) a -= 2 * pi;
    if (sweep_ < 0) a = -a;
    float const sweep = std::abs(sweep_);
    // Beyond either end lies the gap at the bottom, where the nearer end is taken.
    if (a > sweep / 2) return 100;
    if (a < -sweep / 2) return 0;
    return (double(a) / double(sweep) + 0.5) * 100;
}

Point Dial::minimalSize() const {
    Point const s = Component::minimalSize();
    return Point(s.x + 2 * inset_.x, s.y + 2 * inset_.y);
}

void Dial::mousePressed(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left) return;
    KRLib::Ref<Component> keep(this);
    beginEdit();
    if (checkDefaultValue(e.buttons)) {
        endEdit();
        return;
    }
    dragMode_ = mode();
    if (e.buttons.flags & ModOption) dragMode_ = dragMode_ == Mode::Circular ? Mode::Linear : Mode::Circular;
    Point const p = local(e);
    if (dragMode_ == Mode::Linear) {
        // The drag starts from the model's current position, so a linear press alone does not move
        // the value.
        reference_ = model() ? vpos(model()->minValue(), model()->maxValue()) : 0;
        pressButtons_ = e.buttons;
        sensitivity_ = (e.buttons.flags & ModShift) ? FineSensitivity : Sensitivity;
    } else {
        reference_ = valueFromPoint(p);
    }
    // Without this reset, a press where the previous drag ended would be skipped as a repeat.
    last_ = Point(-1, -1);
    pressAt_ = p;
    mouseDragged(e);
}

void Dial::mouseDragged(MouseEvent& e) {
    if (!editing()) return;
    Point const p = local(e);
    // A repeated point returns before the modifiers are compared, so pressing Shift takes effect
    // at the next movement.
    if (p == last_) return;
    double position;
    if (dragMode_ == Mode::Linear) {
        double const d = (p.x - pressAt_.x) + (pressAt_.y - p.y);
        if (e.buttons == pressButtons_) {
            position = d * sensitivity_ + reference_;
        } else {
            // The modifiers changed: rebase so that the value does not jump.
            double const s = (e.buttons.flags & ModShift) ? FineSensitivity : Sensitivity;
            // With 40 pixels travelled and a reference of 30, going from 0.5 to 0.05 makes the
            // reference 48, and both give position 50.
            reference_ = (sensitivity_ - s) * d + reference_;
            sensitivity_ = s;
            pressButtons_ = e.buttons;
            position = d * s + reference_;
        }
    } else {
        // The reference follows the last accepted position. From 95, a pointer crossing the gap to
        // 3 gives 100 and leaves the reference at 95, so the value stays there until the pointer
        // is back at 45 or more.
        double const h = std::clamp(valueFromPoint(p), 0.0, 100.0);
        // Across the dead zone the value stays at the end it came from.
        if (reference_ - h > 50) position = 100;
        else if (h - reference_ > 50) position = 0;
        else position = reference_ = h;
    }
    updateQuantized(position, e.buttons);
    last_ = p;
}

void Dial::mouseReleased(MouseEvent&) { endEdit(); }

void Dial::paintBackground(Graphics& g, int, PsuedoClass) {
    Point const s = area().size();
    drawBackground(g, Rect(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y));
}

std::ostream& operator<<(std::ostream& out, Dial::Mode m) {
    return out << (m == Dial::Mode::Circular ? "circular" : "linear");
}

} // namespace KRUi
