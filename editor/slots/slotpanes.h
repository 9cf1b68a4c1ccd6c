#pragma once
// The six sub-panels of a program slot's view, made by their tags. This is
// the one place that knows their classes. Main thread only.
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

class Preview;

// The sub-panel of the tag, built over the slot editor; none for a tag
// that names no sub-panel. The region map outlines what the window's
// preview would replace, when it is given one.
KRLib::Ref<KRUi::Component> make_slot_pane(SlotEditor& slot, KRUi::Tag tag, Preview const* preview = nullptr);

} // namespace QX::Ui
