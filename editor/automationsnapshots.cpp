/*
 * Keeps copies of the automation tables, effect values and settings, and trades the first two with
 * the live ones, so that one swap serves undo and the next one redo. Of the mapping tables only
 * the key and control maps are traded; whatever else they hold stays in place.
 */
#include "editor/automationsnapshots.h"

#include <mutex>

#include "sampler/automationtargets.h"

namespace QX::Ui {

MappingTables::MappingTables(const Performance& performance)
    : host_(performance.automation), controllers_(performance.controllers) {}

void MappingTables::swap(Plugin& plugin, Performance& performance) {
    // The render thread reads the controller table under this lock when a
    // controller arrives.
    std::lock_guard lock(plugin.processLock);
    std::swap(performance.automation.byKey, host_.byKey);
    std::swap(performance.automation.byControl, host_.byControl);
    std::swap(performance.controllers.byKey, controllers_.byKey);
    std::swap(performance.controllers.byControl, controllers_.byControl);
}

bool MappingTables::dropMissingTargets(Plugin& plugin, Performance& performance) {
    // Held across both swaps, which lock it again, so processLock has to be recursive.
    std::lock_guard lock(plugin.processLock);
    // The saved tables are pruned in the performance's place, which the
    // render thread cannot see while the lock is held.
    swap(plugin, performance);
    const bool dropped = QX::prune(performance);
    if (!dropped) swap(plugin, performance);
    return dropped;
}

bool MappingTables::same(const Performance& performance) const {
    return host_.byKey == performance.automation.byKey && controllers_.byKey == performance.controllers.byKey;
}

EffectValues::EffectValues(const FXWrapper& effect) {
    values_.reserve(effect.num_params());
    for (const ZEZuvu::VParam& p : effect) values_.push_back(p.value());
}

void EffectValues::swap(FXWrapper& effect) {
    const std::size_t n = std::min<std::size_t>(values_.size(), effect.num_params());
    for (std::size_t i = 0; i < n; ++i) {
        ZEZuvu::VParam& p = effect.param(i);
        // Read before the setter runs, so that a second swap can bring it back.
        ZEZuvu::ValueVariant before = p.value();
        p.value(values_[i]);
        values_[i] = before;
    }
}

bool EffectValues::same(const FXWrapper& effect) const {
    // A different parameter count is a change in itself, though swap would still trade the values
    // both sides have.
    if (values_.size() != effect.num_params()) return false;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (!(effect.param(i).value() == values_[i])) return false;
    return true;
}

SettingsBase SettingsKind::copy(const SettingsBase& live) {
    SettingsBase saved(live);
    using Curve = SettingsBase::VelocityCurve;
    // The plain copy shares the live curve object, so a User curve edited in place would change
    // the snapshot with it.
    if (saved.velocityCurve && saved.velocityCurve->shape == ZEZuvu::Modulation::Curve::User)
        saved.velocityCurve = KRLib::make_ref<Curve>(*live.velocityCurve);
    return saved;
}

// The pointers lead into the bank, which must outlive them.
std::vector<XControl*> xcontrols_of(Bank& bank) {
    std::vector<XControl*> controls;
    for (XControl& x : bank.xctrl) controls.push_back(&x);
    return controls;
}

std::vector<float*> automation_values_of(Bank& bank) {
    std::vector<float*> values;
    for (float& v : bank.automationOffsets) values.push_back(&v);
    return values;
}

} // namespace QX::Ui
