#pragma once
// Undo snapshots of the active performance's automation tables, of the
// parameter values of one send effect, and of the bank-wide values: the
// bank parameters, the 16 external controls, the 128 automation values and
// the settings values. Main thread only.
#include <cstddef>
#include <vector>

#include "editor/itempairs.h"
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
    // Drops the saved bindings whose target the performance no longer
    // holds; when there were any, the live tables become the saved ones
    // less those bindings and the snapshot keeps what the edit left.
    // True when it dropped any.
    bool dropMissingTargets(Plugin& plugin, Performance& performance);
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

struct BankParamsKind : NoCheck {
    using Handle = BankParams*;
    using Item = BankParams;
    static Item& live(const Handle& p) { return *p; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { std::swap(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item&) {}
};

struct XControlKind : NoCheck {
    using Handle = XControl*;
    using Item = XControl;
    static Item& live(const Handle& p) { return *p; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { std::swap(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item&) {}
};

// One of the bank's automation values; a value that is not a number never
// equals itself and so stays in the snapshot.
struct AutomationValueKind : NoCheck {
    using Handle = float*;
    using Item = float;
    static Item& live(const Handle& p) { return *p; }
    static Item copy(const Item& live) { return live; }
    static void exchange(Item& live, Item& saved) { std::swap(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item&) {}
};

// The settings values. The copy owns a user-drawn velocity curve of its
// own; a built-in curve is shared.
struct SettingsKind : NoCheck {
    using Handle = SettingsBase*;
    using Item = SettingsBase;
    static Item& live(const Handle& p) { return *p; }
    static Item copy(const Item& live);
    static void exchange(Item& live, Item& saved) { copy_exchange(live, saved); }
    static bool same(const Item& saved, const Item& live) { return saved == live; }
    static void touch(Item&) {}
};

std::vector<XControl*> xcontrols_of(Bank& bank);
std::vector<float*> automation_values_of(Bank& bank);

} // namespace QX::Ui
