#include "ui/label.h"

#include "ui/macos/graphicsimpl.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>

namespace KRUi {

namespace {

std::string lbTextOf(std::shared_ptr<ValueModel> const& m) { return m ? m->value().text() : std::string(); }

} // namespace

Label::Label(std::string const& text, std::shared_ptr<ValueModel> model, KRLib::Ref<Background> icon, unsigned chars,
             StyleFlags flags)
    : ValueModelWidget(std::move(model)), UseStyleFlags(flags), text_(text), explicitIcon_(std::move(icon)),
      chars_(chars) {
    styletype(StyleType);
    styleclass(StyleClass);
    mouseEnabled(false);
}

Label::Label(std::shared_ptr<ValueModel> model, KRLib::Ref<Background> icon, unsigned chars, StyleFlags flags)
    : Label(lbTextOf(model), model, std::move(icon), chars, flags) {}

void Label::text(std::string const& utf8) {
    Point const before = minimalSize();
    text_ = utf8;
    dirty(true);
    if (chars_ == 0 && minimalSize() != before) recomputeSize(false);
}

void Label::icon(KRLib::Ref<Background> bg) {
    explicitIcon_ = std::move(bg);
    invalid();
}

void Label::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    TextAttributes::applyStyle(style);
    KRLib::Ref<Background> styled;
    style.applyChild([&](Style const& s) { styled = s.background(explicitIcon_, PsuedoNone); }, "icon", "",
                     std::vector<std::string>{}, PsuedoNone);
    styledIcon_ = styled;
}

Point Label::minimalSize() const {
    KRLib::Ref<Background> const i = icon();
    Background const* bg = (flags() & NoBackground) ? nullptr : background().get();
    if (!i && (styleFlags & IndicatorRoom)) {
        Point s = TextAttributes::minimalTextSize(nullptr, text_, chars_, styleFlags);
        s = Point(s.x + IndicatorSize + insets.x, std::max(s.y, IndicatorSize + 2 * insets.y));
        if (bg) s.unite(bg->minimalSize());
        return s;
    }
    if (!i) return TextAttributes::minimalTextSize(bg, text_, chars_, styleFlags);
    Point const t = TextAttributes::minimalTextSize(nullptr, text_, chars_, styleFlags);
    Point const im = i->minimalSize();
    Point const is(im.x + 2 * insets.x, im.y + 2 * insets.y);
    Point s;
    if (hidden() || text_.empty()) s = Point(std::max(t.x, is.x), std::max(t.y, is.y));
    else if (styleFlags & (IconTop | IconBottom)) s = Point(std::max(t.x, is.x), t.y + is.y);
    else s = Point(t.x + is.x, std::max(t.y, is.y));
    if (bg) s.unite(bg->minimalSize());
    return s;
}

Resize Label::resizeFlags() const {
    if (hidden() || chars_ > 0 || (text_.empty() && !model())) return ResizeNone;
    return (styleFlags & TextFlag::Vertical) ? ResizeVertical : ResizeHorizontal;
}

void Label::notify(Event::Object const& event) {
    if (event.code == LabelTextEvent::Code) {
        auto const& e = static_cast<LabelTextEvent const&>(event);
        explicitIcon_ = e.icon;
        text(e.value.text());
        return;
    }
    ValueModelWidget::notify(event);
}

void Label::onValueChanged(ValueModelEvent const& e) {
    ValueModelWidget::onValueChanged(e);
    if (hidden()) return;
    explicitIcon_ = nullptr;
    text(e.value ? e.value->text() : std::string());
}

int Label::iconFrame() const {
    auto const* number = dynamic_cast<NumberModel const*>(model().get());
    KRLib::Ref<Background> const i = icon();
    if (!number || !i) return 0;
    long long const v = number->typeValue();
    int const frames = i->length();
    if (frames < 0) return int(v);
    double const span = double(number->maxValue()) - double(number->minValue());
    double const t = span == 0 ? 0 : std::clamp((double(v) - double(number->minValue())) / span, 0.0, 1.0);
    return int(std::trunc(double(frames - 1) * t));
}

PsuedoClass Label::paintedPsuedoClass() const {
    PsuedoClass pc = activePsuedoClass();
    if (pc <= PsuedoOver && frame() && parent()) {
        PsuedoClass const up = parent()->activePsuedoClass();
        if (up >= pc) pc = up;
    }
    return pc;
}

void Label::paintComponent(Graphics& g) {
    PsuedoClass const pc = paintedPsuedoClass();
    PushActivePsuedoClass scope(g, pc);
    Rect const all(Point(), area().size());
    if (background() && !(flags() & NoBackground)) WidgetLook::paintState(*background(), g, all, 0, pc);
    Rect textRect = all;
    if (!icon() && (styleFlags & IndicatorRoom)) textRect.left += IndicatorSize + insets.x;
    if (KRLib::Ref<Background> const i = icon()) {
        Rect box(all.left + insets.x, all.top + insets.y, all.right - insets.x, all.bottom - insets.y);
        Point const size = i->size().x > 0 ? i->size() : i->minimalSize();
        if (!text_.empty() && !hidden()) {
            if (styleFlags & IconRight) {
                textRect.right = box.right - size.x;
                box.left = box.right - size.x;
            } else if (styleFlags & IconTop) {
                textRect.top = box.top + size.y;
                box.bottom = box.top + size.y;
            } else if (styleFlags & IconBottom) {
                textRect.bottom = box.bottom - size.y;
                box.top = box.bottom - size.y;
            } else {
                textRect.left = box.left + size.x;
                box.right = box.left + size.x;
            }
        }
        Point const c = box.center();
        Rect place(Point(c.x - size.x / 2, c.y - size.y / 2), size);
        place.bound(box);
        WidgetLook::paintState(*i, g, place, iconFrame(), pc);
    }
    if (!text_.empty()) {
        StyleFlags f = styleFlags;
        if (chars_ > 0 && !(f & NoShrink)) f |= TextFlag::ShrinkToFit;
        drawText(g, text_, textRect, f);
    }
}

} // namespace KRUi
