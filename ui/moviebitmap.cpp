#include "ui/moviebitmap.h"

#include "ui/background.h"

namespace KRUi {

MovieBitmap::MovieBitmap(std::shared_ptr<NumberModel> model, StyleFlags flags)
    : RangedWidget(std::move(model)), UseStyleFlags(flags) {
    styletype(StyleType);
    styleclass(StyleClass);
}

MovieBitmap::~MovieBitmap() = default;

Point MovieBitmap::minimalSize() const {
    Point s = Component::minimalSize();
    if (background()) s.unite(background()->minimalSize());
    return s;
}

void MovieBitmap::paintBackground(Graphics& g, int, PsuedoClass) { drawBackground(g, Rect(Point(), area().size())); }

} // namespace KRUi
