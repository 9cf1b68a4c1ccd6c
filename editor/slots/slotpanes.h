#pragma once
// The six sub-panels of a program slot's view, made by their tags. This is
// the one place that knows their classes; panels not built yet stand as a
// labelled placeholder of the same tag. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/window/models.h"
#include "ui/component.h"

#include <array>

namespace QX::Ui {

struct SlotPane {
    KRUi::Tag tag;
    // The fold button's text.
    char const* label;
    char const* styleid;
};

inline constexpr std::array<SlotPane, 6> slot_panes{{
    {four_cc("APAN"), "ARP", "arp-panel"},
    {four_cc("GPAN"), "Groups", "group-panel"},
    {four_cc("RPAN"), "Regions", "region-panel"},
    {four_cc("WAPA"), "Waves", "wave-panel"},
    {four_cc("MATP"), "Matrices", "matrix-editor"},
    {four_cc("SOED"), "Sounds", "sound-controls"},
}};

// The sub-panel of the tag, built over the slot editor; none for a tag
// that names no sub-panel.
KRLib::Ref<KRUi::Component> make_slot_pane(SlotEditor& slot, KRUi::Tag tag);

} // namespace QX::Ui
