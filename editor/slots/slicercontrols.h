#pragma once
// The slicing part of the wave panel's toolbar: the "evenly" and "beat"
// scheme toggles, at most one of them on, and the sliders of the slice
// count and of the onset detection's threshold, smoothing and peak filter.
// Switching a scheme on slices the active wave at once; while that
// scheme's toggle is on, dragging or typing into one of its sliders slices
// again at every step, and the whole gesture (the parameter change and the
// slicing it caused) is one undo step. The parameters live as long as the
// controls and are stored nowhere, so every new panel starts from the
// detector's defaults and no slices. Main thread only.
#include "editor/slots/wavepanel.h"
#include "editor/waves/slicer.h"
#include "foundation/enum.h"
#include "foundation/notifications.h"

#include <memory>
#include <vector>

namespace KRUi {
struct WidgetEvent;
}

namespace QX::Ui {

class SlicerControls {
public:
    using Scheme = Slicer::Scheme;
    using Schemes = KRLib::enum_index<Scheme, Scheme::Even, Scheme::Beat>;
    using Toggles = KRLib::enum_map<Schemes, KRUi::Button*>;
    // The sliders, in toolbar order.
    enum class Field { Slices, Threshold, Smoothing, PeakFilter };

    // Adds the slice widgets to the toolbar, each enabled by `enable`.
    SlicerControls(SlotEditor& slot, KRUi::Panel& toolbar, paneltools::Enabler& enable);
    SlicerControls(SlicerControls const&) = delete;
    SlicerControls& operator=(SlicerControls const&) = delete;
    ~SlicerControls();

    SliceParams& params() const noexcept { return *params_; }
    // The scheme's toggle; "invalid index" when it has none.
    KRUi::Button& toggle(Scheme scheme) const { return *toggles_.at(scheme); }
    KRUi::TextSlider& slider(Field field) const { return *sliders_.at(std::size_t(field)); }
    // A slider gesture is re-slicing the active wave.
    bool slicing() const noexcept { return bool(slicer_); }

private:
    void addSlider(KRUi::Panel& toolbar, paneltools::Enabler& enable, Scheme scheme, char const* id,
                   char const* tooltip, std::shared_ptr<KRUi::NumberModel> model);
    void addToggle(KRUi::Panel& toolbar, paneltools::Enabler& enable, Scheme scheme, char const* id,
                   char const* tooltip);
    Scheme schemeOf(KRUi::Component const& widget) const;
    void switched(KRUi::Button& toggle);
    void edited(KRUi::Component& slider, KRUi::WidgetEvent const& e);

    SlotEditor& slot_;
    // Shared with the undo steps of its gestures, which can outlive the
    // panel.
    std::shared_ptr<SliceParams> params_;
    std::shared_ptr<Slicer> slicer_;
    Toggles toggles_;
    std::vector<KRUi::TextSlider*> sliders_;
    std::vector<KRLib::notification_registration> listening_;
};

} // namespace QX::Ui
