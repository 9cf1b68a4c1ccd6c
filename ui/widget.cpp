#include "ui/widget.h"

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

} // namespace KRUi
