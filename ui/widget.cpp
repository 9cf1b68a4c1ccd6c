#include "ui/widget.h"

#include "ui/backgrounds.h"

namespace KRUi {

void WidgetLook::paintFocus(Graphics& g, Rect const& r) {
    g.lineStyle(LineStyle::Solid);
    g.lineWidth(1);
    g.strokeColor(FocusColor);
    g.drawRect(Rect(r.left + 0.5, r.top + 0.5, r.right - 0.5, r.bottom - 0.5), Stroked);
}

void WidgetLook::paintDisabled(Graphics& g, Rect const& r) {
    g.fillColor(DisabledVeil);
    g.drawRect(r, Filled);
}

void WidgetLook::paintState(Background const& bg, Graphics& g, Rect const& r, int frame, PsuedoClass pc) {
    if (auto const* m = dynamic_cast<BackgroundMapper const*>(&bg); m && !m->respondsTo(pc)) {
        if (KRLib::Ref<Background> const normal = m->get(PsuedoNone)) {
            normal->paint(g, r, frame, pc);
            return;
        }
    }
    bg.paint(g, r, frame, pc);
}

} // namespace KRUi
