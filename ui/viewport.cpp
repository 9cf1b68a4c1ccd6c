#include "ui/viewport.h"

#include <algorithm>
#include <cmath>

namespace KRUi {

ViewPort::ViewPort(KRLib::Ref<Component> c, Resize flags) : flags_(flags) {
    styletype(StyleType);
    styleclass(StyleClass);
    addChild(std::move(c));
}

ViewPort::~ViewPort() = default;

Point ViewPort::offset() const {
    Component const* c = child();
    return c ? Point() - c->area().topLeft() : Point();
}

void ViewPort::offset(Point p) {
    Component* c = child();
    if (!c || p == offset()) return;
    c->area(Rect(Point() - p, c->area().size()), true, true);
    send(OffsetChanged);
}

void ViewPort::makeChildRectVisible(Rect const& r) {
    Component* c = child();
    if (!c) return;
    Point const size = area().size();
    Rect const at = c->area();
    Rect visible = at;
    visible.bound(Rect(Point(), size));
    Point const shift = revealShift(visible, r);
    double const left = std::clamp(at.left + shift.x, std::min(0.0, size.x - at.width()), 0.0);
    double const top = std::clamp(at.top + shift.y, std::min(0.0, size.y - at.height()), 0.0);
    offset(Point(-left, -top));
}

Point ViewPort::minimalSize() const {
    Component const* c = child();
    Point s = c ? c->cachedMinimalSize() : Point();
    if (flags_ & ResizeHorizontal) s.x = 0;
    if (flags_ & ResizeVertical) s.y = 0;
    return s;
}

Resize ViewPort::resizeFlags() const {
    Component const* c = child();
    return c ? c->resizeFlags() : ResizeNone;
}

void ViewPort::notify(Event::Object const& e) {
    if (e.code == SizeChanged || e.code == Recompute) send(SizeChanged);
    StyledComponent::notify(e);
}

void ViewPort::pack() {
    Component* c = child();
    if (!c) return;
    Point const before = offset();
    Point const own = area().size();
    Point size = c->cachedMinimalSize();
    size.unite(own);
    size.unite(c->area().size());
    Point after = before;
    after.bound(size - own);
    c->area(Rect(Point() - after, size), true, true);
    if (!(after == before)) send(OffsetChanged);
}

} // namespace KRUi
