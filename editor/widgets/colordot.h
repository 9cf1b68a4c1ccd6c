#pragma once
// A filled dot in a program slot's colour. It keeps a copy of the colour
// and repaints only when an editor change leaves the slot with another one.
#include "editor/core/editor.h"
#include "foundation/notifications.h"
#include "ui/color.h"
#include "ui/component.h"

namespace QX::Ui {

class SlotEditor;

class ColorDot : public KRUi::Component {
public:
    explicit ColorDot(SlotEditor& slot);
    ~ColorDot() override;

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;

    KRUi::Color color() const noexcept { return color_; }
    KRUi::Point inset() const noexcept { return inset_; }

protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    void follow();

    SlotEditor& slot_;
    KRUi::Color color_;
    KRUi::Point inset_{1, 1};
    KRLib::notification_registration changes_;
};

} // namespace QX::Ui
