#include "editor/slots/slotpanes.h"

#include "editor/arpeggiator/arppanel.h"
#include "editor/slots/soundpanel.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/panel.h"

#include <algorithm>

namespace QX::Ui {

namespace {

KRLib::Ref<KRUi::Component> slotpanes_placeholder(char const* label) {
    auto p = KRLib::make_ref<KRUi::Panel>(
        KRLib::make_ref<KRUi::StackLayout>(KRUi::SimpleLayoutBase::DefaultAlign, 5.0, KRUi::Point(5, 5)),
        KRUi::ResizeHorizontal);
    p->styleclass({KRUi::Panel::StyleClass, "editor-panel", "placeholder-panel"});
    p->addChild(KRLib::make_ref<KRUi::Label>(label));
    return p;
}

} // namespace

KRLib::Ref<KRUi::Component> make_slot_pane(SlotEditor& slot, KRUi::Tag tag) {
    if (tag == four_cc("APAN")) return KRLib::make_ref<ArpPanel>(slot);
    if (tag == four_cc("SOED")) return KRLib::make_ref<SoundPanel>(slot);
    auto const pane = std::find_if(slot_panes.begin(), slot_panes.end(), [tag](SlotPane const& p) { return p.tag == tag; });
    if (pane == slot_panes.end()) return {};
    return slotpanes_placeholder(pane->label);
}

} // namespace QX::Ui
