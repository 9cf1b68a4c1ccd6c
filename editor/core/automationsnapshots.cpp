#include "editor/core/automationsnapshots.h"

#include <mutex>

#include "sampler/automationtargets.h"
#include "sampler/quillo.h"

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

bool MappingTables::same(const Performance& performance) const {
    return host_.byKey == performance.automation.byKey && controllers_.byKey == performance.controllers.byKey;
}

// Values as the unit stores them: a frequency's variant is remapped, and
// setting it back from there may land a hertz away.
EffectValues::EffectValues(const FXWrapper& effect) {
    values_.reserve(effect.num_params());
    for (std::uint64_t i = 0; i < effect.num_params(); ++i) values_.push_back(effect.unit().stored(i));
}

void EffectValues::swap(FXWrapper& effect) {
    const std::size_t n = std::min<std::size_t>(values_.size(), effect.num_params());
    for (std::size_t i = 0; i < n; ++i) {
        ZEZuvu::ValueVariant before = effect.unit().stored(i);
        effect.unit().store(i, values_[i]);
        values_[i] = before;
    }
}

bool EffectValues::same(const FXWrapper& effect) const {
    if (values_.size() != effect.num_params()) return false;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (!(effect.unit().stored(i) == values_[i])) return false;
    return true;
}

CopyMappings::CopyMappings(Editor& editor)
    : ModCountParentAction(editor.performance()), plugin_(editor.plugin()), automation_(editor.qx().automation()),
      saved_(editor.performance()) {}

bool CopyMappings::prune() {
    automation_.stop();
    // What the edit left loses the bindings whose target has gone; the
    // saved tables keep them for the undo, and the edit's own bindings stay.
    bool dropped = false;
    {
        std::lock_guard lock(plugin_.processLock);
        dropped = QX::prune(parent_);
    }
    if (dropped) {
        automation_.mapped();
        parent_.touch();
        return false;
    }
    if (saved_.same(parent_)) return true;
    parent_.touch();
    return false;
}

void CopyMappings::swap() {
    swapCounter();
    saved_.swap(plugin_, parent_);
    automation_.mapped();
}

CopyEffectParams::CopyEffectParams(Editor& editor)
    : CopyEffectParams(editor, editor.performance().effects.at(std::size_t(editor.fx().anchor()))) {}

CopyEffectParams::CopyEffectParams(Editor&, Effect& effect) : ModCountParentAction(effect), saved_(effect) {}

bool CopyEffectParams::prune() {
    if (saved_.empty() || saved_.same(parent_)) return true;
    parent_.touch();
    return false;
}

void CopyEffectParams::swap() {
    swapCounter();
    saved_.swap(parent_);
}

} // namespace QX::Ui
