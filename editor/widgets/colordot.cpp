/*
 * Draws the colour of a slot as a filled ellipse: the constructor copies the colour and subscribes
 * to the editor's events, follow() compares copy and slot and invalidates on a difference, and
 * painting reads only the copy.
 */
#include "editor/widgets/colordot.h"

#include "editor/core/sloteditor.h"
#include "ui/graphics.h"
#include "ui/skin/style.h"

namespace QX::Ui {

ColorDot::ColorDot(SlotEditor& slot) : slot_(slot), color_(slot.slot()->color) {
    changes_ = slot_.events().add([this](Editor::Event const& e) {
        if (e.code == Editor::EditChange) follow();
    });
}

ColorDot::~ColorDot() = default;

void ColorDot::follow() {
    KRUi::Color const now = slot_.slot()->color;
    if (now == color_) return;
    // Stored before invalid(), so the repaint finds the new colour.
    color_ = now;
    invalid();
}

void ColorDot::applyStyle(KRUi::Style const& style) {
    KRUi::Component::applyStyle(style);
    inset_ = style.inset(KRUi::Point(1, 1), KRUi::PsuedoNone);
}

// With the initial inset of 1 by 1 this gives 10 by 10.
KRUi::Point ColorDot::minimalSize() const { return KRUi::Point(2 * inset_.x + 8, 2 * inset_.y + 8); }

void ColorDot::paintComponent(KRUi::Graphics& g) {
    KRUi::Point const size = area().size();
    g.fillColor(color_);
    g.drawEllipse(KRUi::Rect(inset_.x, inset_.y, size.x - inset_.x, size.y - inset_.y), KRUi::Filled);
}

} // namespace QX::Ui
