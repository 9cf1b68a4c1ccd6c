#pragma once
// The sampling editor, the "Sampler" tab of a slot view's wave panel: it
// owns a recorder over the instance and shows, in four sections side by
// side, the mode and the MIDI sequence of auto-sampling, the
// post-processing options and the name pattern of new waves, the recorded
// bus with its meters and threshold, and the live switches, MIDI triggers
// and sampling presets. Setting edits bracket a Structure transaction, so
// they make no undo step but every bound view re-reads; the live switches
// set the recorder at once. At every idle tick the panel collects finished
// runs into the bank and the slot's program (samplingtake.h); takes it has
// not collected when it goes are handed to the editor object, never
// dropped. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "sampler/recorder.h"
#include "ui/panel.h"
#include "ui/valuemodel.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace QX::Ui {

class PresetBrowser;
class Presets;

class SamplerEditor : public KRUi::Panel {
public:
    // The controls in the order the panel builds them.
    enum class Control : std::size_t {
        Record, MidiGen, Resample, Axis1, Axis2, Test,
        HighKey, High1, High2, Hold, LowKey, Low1, Low2, Release, KeyStep, Steps1, Steps2, Gap,
        LoopDetect, Layout, LayoutHighKey, LayoutHighVel, PitchDetect, LayoutLowKey, LayoutLowVel, NamePattern,
        Bus, ThresholdText, Meter1, Meter2, Threshold,
        Mono, Listen, Thres, Trigg, Sample, Channel, Ctrl, TriggerCC, Note, TriggerKey,
        Count
    };
    static constexpr char const* StyleClass = "sampler-editor";

    explicit SamplerEditor(SlotEditor& editor);
    ~SamplerEditor() override;

    // Collects the takes of finished runs.
    void onIdle() override;
    // Whether a take that has ended is still being cut into waves off the
    // main thread, or its waves wait to be added: an idle tick adds them
    // soon, as one undo step.
    bool takeOnItsWay() const;

    QX::Sampler& sampler() const noexcept { return *sampler_; }
    SlotEditor& editor() const noexcept { return controller_.editor(); }
    KRUi::Component& control(Control c) const { return *controls_.at(std::size_t(c)); }
    // The model the control shows and edits.
    std::shared_ptr<KRUi::ValueModel> const& model(Control c) const { return models_.at(std::size_t(c)); }
    PresetBrowser& presets() const { return *presets_; }
    // Whether the generator section is enabled (a mode that plays a sequence).
    bool generating() const;

private:
    template <class W>
    KRLib::Ref<W> add(Control c, KRLib::Ref<W> widget, std::shared_ptr<KRUi::ValueModel> model,
                      std::optional<KRUi::GridBagContraints> cell);
    void build();

    WidgetController<QX::Sampler, SlotEditor> controller_;
    std::unique_ptr<QX::Sampler> sampler_;
    Sampler::Result pending_;
    // Waves taken from a finished result that wait until the editor may
    // change its lists.
    std::optional<Sampler::Waves> waiting_;
    std::array<KRUi::Component*, std::size_t(Control::Count)> controls_{};
    std::array<std::shared_ptr<KRUi::ValueModel>, std::size_t(Control::Count)> models_{};
    PresetBrowser* presets_ = nullptr;
    std::unique_ptr<ChangeBinding<std::function<bool()>, bool>> generator_;
    KRLib::notification_registration closing_;
    bool closed_ = false;
};

} // namespace QX::Ui
