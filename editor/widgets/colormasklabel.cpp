/*
 * Puts a colour mask around the label's icon brush whenever a style is applied. A polled model
 * reads the slot's colour, the mask follows the model, and the label invalidates itself when the
 * mask reports a change.
 */
#include "editor/widgets/colormasklabel.h"

#include "editor/core/sloteditor.h"
#include "plugin/uikit/polledmodel.h"
#include "ui/valuemodel.h"

namespace QX::Ui {

ColorMaskLabel::ColorMaskLabel(SlotEditor& slot, std::string const& text, unsigned chars, KRUi::StyleFlags flags)
    : KRUi::Label(text, chars, flags), slot_(slot) {}

ColorMaskLabel::~ColorMaskLabel() = default;

void ColorMaskLabel::applyStyle(KRUi::Style const& style) {
    // The brush under an earlier mask is styled again, not the mask itself.
    if (mask_ && icon().get() == mask_.get()) icon(mask_->wrapped());
    // The icon is looked up only after this call, since the style may supply another one.
    KRUi::Label::applyStyle(style);
    auto* brush = dynamic_cast<KRUi::Brush*>(icon().get());
    if (!brush) return;
    SlotEditor* slot = &slot_;
    // Captures the slot editor and not the colour, so each call reads the current one.
    auto getter = [slot] { return KRUi::Color(slot->slot()->color); };
    // Does nothing: the slot's colour cannot be changed through this model.
    auto setter = [](KRUi::Color) {};
    using Wrapper = decltype(KRUi::make_get_set(getter, setter));
    using Polled = ZEZuvu::PollingValueModel<KRUi::SimpleModel<Wrapper>, ZEZuvu::PollSource>;
    auto colour = std::make_shared<Polled>(slot_.poller(), KRUi::make_get_set(getter, setter));
    mask_ = KRLib::make_ref<ColorMask>(KRLib::Ref<KRUi::Brush>(brush), colour);
    repaint_ = mask_->listeners().add([this](ColorMaskEvent const&) { invalid(); });
    icon(KRLib::Ref<KRUi::Background>(mask_.get()));
}

} // namespace QX::Ui
