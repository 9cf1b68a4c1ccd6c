#pragma once
// Undo snapshots of the active performance's automation tables and of the
// parameter values of one send effect. Main thread only.
#include <cstddef>
#include <vector>

#include "editor/core/undoactions.h"
#include "plugin/vparam.h"
#include "sampler/automation.h"
#include "sampler/model.h"
#include "sampler/settings.h"

namespace QX::Ui {

// The host-automation and MIDI-controller tables of a performance, saved
// around an edit that may take away their targets.
class MappingTables {
public:
    explicit MappingTables(const Performance& performance);

    // The saved tables change places with the performance's.
    void swap(Plugin& plugin, Performance& performance);
    // The key to host index and key to controller maps equal the live ones
    // (reverse maps and controller filters do not take part).
    bool same(const Performance& performance) const;

    const HostAutomation& host() const noexcept { return host_; }
    const ControllerAutomation& controllers() const noexcept { return controllers_; }

private:
    HostAutomation host_;
    ControllerAutomation controllers_;
};

// The values of an effect's parameters in their order.
class EffectValues {
public:
    explicit EffectValues(const FXWrapper& effect);
    // Writes each saved value through its parameter's setter and keeps the
    // value it replaced. An effect whose unit meanwhile has fewer
    // parameters takes the values it has room for.
    void swap(FXWrapper& effect);
    bool same(const FXWrapper& effect) const;
    bool empty() const noexcept { return values_.empty(); }
    const std::vector<ZEZuvu::ValueVariant>& values() const noexcept { return values_; }

private:
    std::vector<ZEZuvu::ValueVariant> values_;
};

// The automation tables of the active performance, around every edit that
// may leave bindings without a target (`Performance`, `Automation`,
// `SlotList`, `ProgramList`, `SoundList`). Ends MIDI learn when the edit
// ends.
class CopyMappings : public ModCountParentAction<Performance> {
public:
    explicit CopyMappings(Editor& editor);

    std::string name() const override { return "Automation Mapping"; }
    void notify(Editor& editor) const override { editor.notify(Editor::State::Automation, Editor::EditChange); }
    bool prune() override;
    void swap() override;

    const MappingTables& saved() const noexcept { return saved_; }

private:
    Plugin& plugin_;
    Automation& automation_;
    MappingTables saved_;
};

// The parameter values of a send effect (`Effects`).
class CopyEffectParams : public ModCountParentAction<Effect> {
public:
    // The effect at the anchor of the editor's effect selection;
    // std::out_of_range when the anchor is none of the six.
    explicit CopyEffectParams(Editor& editor);
    CopyEffectParams(Editor& editor, Effect& effect);

    std::string name() const override { return "Effect parameters"; }
    void notify(Editor& editor) const override { editor.notify(Editor::State::Effects, Editor::EditChange); }
    bool prune() override;
    void swap() override;

private:
    EffectValues saved_;
};

} // namespace QX::Ui
