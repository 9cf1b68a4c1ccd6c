/*
 * Builds the editor page for one filter, for two parameter types that name their slope setting
 * differently. The constructor makes one model per parameter, then lays out dials, text sliders
 * and menus on them. Targets run from first in the order cutoff, resonance, drive, type, slope,
 * which is not the order on screen.
 */
#include "editor/sound/soundmodels.h"
#include "editor/sound/soundpanels.h"

#include "ui/dial.h"

namespace QX::Ui {

template <class P>
SoundEditor::FilterPanel<P>::FilterPanel(SoundEditor& editor, QX::SoundParams&, P& filter, std::uint32_t first)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(10), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    using namespace sound_models;
    styleclass({"sound-editor", "filter-editor"});
    SlotEditor& slot = editor.slot();

    std::shared_ptr<KRUi::NumberModel> const cutoff = remapped(field(slot, filter.cutoff), RatePower);
    std::shared_ptr<KRUi::NumberModel> const resonance = field(slot, filter.resonance);
    std::shared_ptr<KRUi::NumberModel> const drive = field(slot, filter.drive);
    std::shared_ptr<KRUi::NumberModel> const type = field(slot, filter.type);
    // The member is picked at compile time: P with poles uses that, any other P must have slope.
    // The written return type brings both branches to one model type.
    std::shared_ptr<KRUi::NumberModel> const slope = [&]() -> std::shared_ptr<KRUi::NumberModel> {
        if constexpr (requires { filter.poles; }) return field(slot, filter.poles);
        else return field(slot, filter.slope);
    }();
    // The base target alone tells which filter this is; it changes only the resonance label and
    // tooltip.
    bool const first_filter = first == std::uint32_t(Mapped::Filter_1_Cutoff);

    put(*this, label("Cutoff", SliderWidth), cell(0, 0));
    put(*this, label(first_filter ? "Res/BW" : "Res", SliderWidth));
    put(*this, editor.mappable<KRUi::Dial>(first, cutoff), cell(0, 1));
    put(*this, editor.mappable<KRUi::Dial>(first + 1, resonance));
    put(*this, editor.mappable<KRUi::TextSlider>(first, cutoff, SliderWidth, DoubleClick), cell(0, 2));
    auto res = put(*this, editor.mappable<KRUi::TextSlider>(first + 1, resonance, SliderWidth, DoubleClick));
    if (first_filter) res->tooltip(BandwidthTip);
    put(*this, label("Type"), cell(0, 3));
    put(*this, label("Slope"));
    // The prototype is generic because type and slope are different parameter types, which the
    // NumberModel no longer shows.
    auto menu = [&](std::uint32_t target, std::shared_ptr<KRUi::NumberModel> const& model, auto prototype) {
        return editor.mappable<ZEZuvu::Uix::EnumMenu>(target, model, prototype, SliderWidth, CheckSelected);
    };
    put(*this, menu(first + 3, type, filter.type), cell(0, 4));
    if constexpr (requires { filter.poles; }) put(*this, menu(first + 4, slope, filter.poles));
    else put(*this, menu(first + 4, slope, filter.slope));
    put(*this, label("Drive", SliderWidth), cell(0, 5, 2));
    // The dial and the text slider share target and model, so they are two handles on one value.
    put(*this, editor.mappable<KRUi::Dial>(first + 2, drive), cell(0, 6));
    put(*this, editor.mappable<KRUi::TextSlider>(first + 2, drive, SliderWidth, DoubleClick));
}

template <class P>
SoundEditor::FilterPanel<P>::~FilterPanel() = default;

// The constructor is defined in this source file, so a further filter type needs its own
// instantiation here to link.
template class SoundEditor::FilterPanel<ZEZuvu::Filters::Biquad::Params>;
template class SoundEditor::FilterPanel<ZEZuvu::Filters::SvfLTP::Params>;

} // namespace QX::Ui
