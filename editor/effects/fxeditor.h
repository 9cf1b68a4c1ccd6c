#pragma once
// The editor of one send-effect slot of the active performance: a head row
// with the slot's number, bypass, mute, the destination, the effect type and
// the wet and dry dials with their values, over a panel with one control per
// parameter of the slot's unit, built anew whenever the unit is replaced.
// The slot is looked up at every access, so the controls act on the
// performance active at that moment. Changing the type is an undo step of
// its own that swaps the running processor under the plug-in's lock;
// parameter and destination gestures are edits of the effect parameters of
// the selected slot, which a click into the panel selects. Main thread only.
#include "editor/core/editor.h"
#include "editor/core/undoactions.h"
#include "editor/core/valuebinding.h"
#include "sampler/effect.h"
#include "ui/panel.h"

#include <cstdint>

namespace QX::Ui {

class FXEditor : public KRUi::Panel, public WidgetController<QX::Effect> {
public:
    // Tags of the head row and its controls.
    static constexpr KRUi::Tag HeadTag = 0x48454144;     // "HEAD"
    static constexpr KRUi::Tag ControlsTag = 0x46584354; // "FXCT"
    static constexpr KRUi::Tag BypassTag = 0x42595041;   // "BYPA"
    static constexpr KRUi::Tag MuteTag = 0x4D555445;     // "MUTE"
    static constexpr KRUi::Tag OutputTag = 0x4F555400;   // "OUT\0"
    static constexpr KRUi::Tag TypeTag = 0x46585459;     // "FXTY"
    static constexpr KRUi::Tag WetTag = 0x57455400;      // "WET\0"
    static constexpr KRUi::Tag DryTag = 0x44525900;      // "DRY\0"
    static constexpr KRUi::Tag WetLabelTag = 0x5745544C; // "WETL"
    static constexpr KRUi::Tag DryLabelTag = 0x4452594C; // "DRYL"
    static constexpr KRUi::Tag WetValueTag = 0x57455456; // "WETV"
    static constexpr KRUi::Tag DryValueTag = 0x44525956; // "DRYV"
    static constexpr KRUi::Tag NumberTag = 0x46584E4F;   // "FXNO"

    FXEditor(Editor& editor, int index);
    ~FXEditor() override;

    // A focus taken anywhere inside makes this slot the selected effect.
    void notify(KRUi::Event::Object const& event) override;

    int index() const noexcept { return index_; }
    QX::Effect& effect() const;
    KRUi::Component& head() const { return *childTagged(HeadTag); }
    KRUi::Component& controls() const { return *childTagged(ControlsTag); }
    // A control of the head row or of the parameter panel by its tag.
    KRUi::Component* control(KRUi::Tag tag) const;

private:
    // An edit that no focus came before (the wheel over a dial, a click
    // with modifiers) still edits this slot's parameters.
    void editBegins(Editor::State state) override;

    int index_;
    KRLib::notification_registration effectListener_;
};

// The effect type change of a slot: the slot's whole effect changes places
// with the one the action holds, and the effect bus gets the processor of
// the effect now in the slot.
class SwitchFx : public ModCountParentAction<QX::Effect> {
public:
    SwitchFx(Editor& editor, int index, QX::Effect next);
    std::string name() const override { return "FX type"; }
    // The slots' editors compare their unit with the slot's at this event.
    void notify(Editor& editor) const override { editor.notify(Editor::State::Effects, Editor::EditChange); }
    bool prune() override { return false; }
    void swap() override;

private:
    Editor& editor_;
    PerformanceRef performance_;
    int index_;
    QX::Effect held_;
};

// Sets a slot's effect type as one undo step; the new effect keeps the
// old one's wet and dry levels, bypass and mute. The type it has already
// changes nothing.
void switch_fx(Editor& editor, int index, QX::Effect::Type type);

// Builds the parameter panel of the editor's slot in place of the one it
// has, and puts the wet and dry dials and their values into its head row;
// an empty slot shows neither.
void build_fx_controls(FXEditor& editor);

// Makes the window's effect panel show these editors.
void install_effect_slots();

} // namespace QX::Ui
