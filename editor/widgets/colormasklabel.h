#pragma once
// A label whose icon is painted in its program slot's colour: the icon
// brush (from the style, or set by the owner) becomes the silhouette of a
// colour mask that follows the slot's colour through the editor's polling.
#include "editor/widgets/colormask.h"
#include "foundation/notifications.h"
#include "ui/label.h"

#include <memory>
#include <string>

namespace QX::Ui {

class SlotEditor;

class ColorMaskLabel : public KRUi::Label {
public:
    ColorMaskLabel(SlotEditor& slot, std::string const& text, unsigned chars, KRUi::StyleFlags flags);
    ~ColorMaskLabel() override;

    void applyStyle(KRUi::Style const& style) override;
    // The mask the icon is painted through; none while the icon is no brush.
    ColorMask* mask() const noexcept { return mask_.get(); }

private:
    SlotEditor& slot_;
    KRLib::Ref<ColorMask> mask_;
    KRLib::notification_registration repaint_;
};

} // namespace QX::Ui
