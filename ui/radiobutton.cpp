/*
 * Builds a button around a label and, where there is a background to paint, draws it as a square
 * indicator at the left, with frame 1 or 0 chosen by state().
 */
#include "ui/radiobutton.h"

#include "ui/label.h"

namespace KRUi {

Radiobutton::Radiobutton(std::shared_ptr<ValueModel> value, std::string const& text, unsigned chars, StyleFlags flags)
    : Button(std::move(value), KRLib::Ref<Component>(KRLib::make_ref<Label>(text, chars, flags | Flags)), flags | Flags) {
    styletype(StyleType);
    styleclass(StyleClass);
}

Radiobutton::~Radiobutton() = default;

void Radiobutton::paintBackground(Graphics& g, int, PsuedoClass) {
    if (!background() || (flags() & NoBackground)) return;
    double const h = area().height(), d = Label::IndicatorSize;
    // Centred in the height: 20 high with d at 12 gives 4 to 16.
    Rect const box(3, (h - d) / 2, 3 + d, (h + d) / 2);
    WidgetLook::paintState(*background(), g, box, state() ? 1 : 0, activePsuedoClass());
}

} // namespace KRUi
