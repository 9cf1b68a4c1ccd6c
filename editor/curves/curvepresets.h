#pragma once
// What the curve editor's preset bar does with a collection of stored
// curves: a new or saved preset takes the owner's curve, choosing one
// copies it into the owner's curve as one undo step, and a preset counts
// as changed while it lags behind its file or the owner's curve differs
// from it in its steps. Main thread only.
#include "editor/core/editing.h"
#include "editor/curves/curvecontrols.h"
#include "editor/presets/presetbrowser.h"
#include "editor/presets/presets.h"

#include <algorithm>
#include <memory>

namespace QX::Ui {

// The step data a preset holds and the owner's curve compare by: the
// smooth flag, the step width and every point (not the shape, not the
// point past the end).
template <class M>
bool same_steps(M const& a, M const& b) {
    return a.table.smooth == b.table.smooth && a.table.step == b.table.step &&
           std::equal(std::begin(a.table.points), std::end(a.table.points), std::begin(b.table.points));
}

template <class M, class R>
PresetBrowser::Callbacks curve_preset_callbacks(PresetsWrapper<M>& store, Editor::State state,
                                                std::shared_ptr<CurveControls<M, R>> controls) {
    auto current = [controls] {
        M const* c = controls->curve();
        return c ? M(*c) : M(ZEZuvu::Modulation::Curve::User);
    };
    auto apply = [controls, state](M const& preset) {
        if (controls->beforeEdit) controls->beforeEdit();
        Editing edit(controls->editor(), state);
        controls->assign(preset);
    };
    PresetBrowser::Callbacks c = store_callbacks<M>(store, current, apply, [controls] { return controls->user(); });
    c.isModified = [&store, controls](PresetBrowser::Row r) {
        if (r == PresetBrowser::NoRow) return false;
        auto const& preset = store.at(std::size_t(r));
        if (preset.changed()) return true;
        M const* now = controls->curve();
        return now && !same_steps(*now, preset.value);
    };
    return c;
}

} // namespace QX::Ui
