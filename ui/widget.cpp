#include "ui/widget.h"

#include "ui/backgrounds.h"

namespace KRUi {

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
