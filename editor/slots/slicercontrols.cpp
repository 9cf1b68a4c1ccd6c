#include "editor/slots/slicercontrols.h"

#include "editor/core/undoactions.h"
#include "plugin/param.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "ui/label.h"
#include "ui/textslider.h"

#include <array>

namespace QX::Ui {

namespace slicercontrols_detail {

using ZEZuvu::Param;
using ZEZuvu::simple_bounds;

// The typed form of each field: its bounds, its reset value (the bounds'
// default, 0 for all four) and its text.
using ThresholdParam = Param<float, ZEZuvu::plain_type, simple_bounds<float, 0.0f, 3.0f, 0.0f>>;
using PeakFilterParam = Param<float, ZEZuvu::plain_type, simple_bounds<float, 0.0f, 2.0f, 0.0f>>;
using SmoothingParam = Param<int, ZEZuvu::percent_type, simple_bounds<int, 0, 100, 0>>;
using SlicesParam = Param<unsigned int, ZEZuvu::plain_type, simple_bounds<unsigned int, 0u, 100u, 0u>>;

// The widgets carry their scheme in the low byte of their tag, under a
// code of their own: a slot view reads the tags 1 to 3 as where browsed
// files preview, and the beat scheme's 1 aimed the preview at the slot.
constexpr KRUi::Tag SchemeTag = 0x534C5300; // "SLS\0"

constexpr KRUi::Tag scheme_tag(SlicerControls::Scheme scheme) { return SchemeTag + KRUi::Tag(scheme); }

// A field of the record seen through its parameter type, read again at
// every poll of the editor, so that undo and redo show in the slider.
template <class P, class Field>
std::shared_ptr<KRUi::NumberModel> field_model(SlotEditor& slot, SliceParams& params, Field field) {
    auto get = [&params, field] { return P(typename P::value_type(params.*field)); };
    auto set = [&params, field](P p) { params.*field = p.value(); };
    using W = decltype(KRUi::make_get_set(get, set));
    using M = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<W>, ZEZuvu::PollSource>;
    return std::make_shared<M>(slot.poller(), KRUi::make_get_set(get, set));
}

} // namespace slicercontrols_detail

using namespace slicercontrols_detail;

SlicerControls::SlicerControls(SlotEditor& slot, KRUi::Panel& toolbar, paneltools::Enabler& enable)
    : slot_(slot), params_(std::make_shared<SliceParams>()) {
    SliceParams& p = *params_;
    p.count = 0;
    toolbar.addChild(KRLib::make_ref<KRUi::Label>("Slice/#", 0u));
    addSlider(toolbar, enable, Scheme::Even, "num", "Number of slices",
              field_model<SlicesParam>(slot, p, &SliceParams::count));
    addToggle(toolbar, enable, Scheme::Even, "evenly", "Slice sample into even parts");
    toolbar.addChild(KRLib::make_ref<KRUi::Label>("Slice/Beat", 0u));
    addSlider(toolbar, enable, Scheme::Beat, "threshold", "Transient filter threshold",
              field_model<ThresholdParam>(slot, p, &SliceParams::threshold));
    addSlider(toolbar, enable, Scheme::Beat, "smooth", "Transient filter smoothing",
              field_model<SmoothingParam>(slot, p, &SliceParams::adaptation));
    addSlider(toolbar, enable, Scheme::Beat, "filter", "Peak filter",
              field_model<PeakFilterParam>(slot, p, &SliceParams::minimum));
    addToggle(toolbar, enable, Scheme::Beat, "beat", "Beat/transient slicer");
}

// A gesture still open when the panel goes ends its edit here.
SlicerControls::~SlicerControls() {
    listening_.clear();
    slicer_.reset();
}

void SlicerControls::addSlider(KRUi::Panel& toolbar, paneltools::Enabler& enable, Scheme scheme, char const* id,
                               char const* tooltip, std::shared_ptr<KRUi::NumberModel> model) {
    auto slider = enable(KRLib::make_ref<KRUi::TextSlider>(std::move(model), FieldChars, FieldFlags));
    slider->styleid(id);
    slider->styleclass("slice");
    slider->tooltip(tooltip);
    slider->tag(scheme_tag(scheme));
    KRUi::Component* widget = slider.get();
    listening_.push_back(slider->addWidgetListener([this, widget](KRUi::WidgetEvent& e) { edited(*widget, e); }));
    sliders_.push_back(slider.get());
    toolbar.addChild(slider);
}

void SlicerControls::addToggle(KRUi::Panel& toolbar, paneltools::Enabler& enable, Scheme scheme, char const* id,
                               char const* tooltip) {
    auto button = enable(KRLib::make_ref<KRUi::Button>(KRUi::Button::Toggle));
    button->styleid(id);
    button->styleclass("slice");
    button->tooltip(tooltip);
    button->tag(scheme_tag(scheme));
    KRUi::Button* b = button.get();
    button->addActionListener([this, b] { switched(*b); });
    toggles_.insert({scheme, b});
    toolbar.addChild(button);
}

SlicerControls::Scheme SlicerControls::schemeOf(KRUi::Component const& widget) const {
    return Scheme(std::uint8_t(widget.tag()));
}

void SlicerControls::switched(KRUi::Button& toggle) {
    if (!toggle.state()) return; // existing slices stay
    Scheme const scheme = schemeOf(toggle);
    for (auto& [other, button] : toggles_)
        if (other != scheme && button->state()) button->state(false);
    Slicer slicer(slot_, scheme);
    slicer.update(*params_);
}

void SlicerControls::edited(KRUi::Component& slider, KRUi::WidgetEvent const& e) {
    KRUi::Button const& on = toggle(schemeOf(slider));
    bool const gesture = e.code == Editor::EditBegin || e.code == Editor::EditChange;
    if (!on.state() || !gesture) {
        slicer_.reset();
        return;
    }
    if (e.code == Editor::EditChange) {
        if (slicer_) slicer_->update(*params_);
        return;
    }
    slicer_.reset();
    slicer_ = std::make_shared<Slicer>(slot_, schemeOf(slider));
    // Without an active wave the slicer opens no edit: there is nothing the
    // parameters' snapshot could join.
    if (slot_.editing()) {
        std::array<std::shared_ptr<SliceParams>, 1> const record{params_};
        slot_.add(std::make_unique<CopyItems<SliceParams, std::shared_ptr<SliceParams>>>(
            slot_, Editor::State::Structure, record.begin(), record.end()));
    }
    slicer_->update(*params_);
}

} // namespace QX::Ui
