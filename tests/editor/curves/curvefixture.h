#pragma once
// A curve editor of each kind of owner, opened as its curve button opens it
// and driven as a user drives it: the type and steps menus answered through
// the scripted pop-up, the buttons clicked, steps drawn in the step view.
#include "editor/curves/modcurveeditor.h"

#include "sampler/modentry.h"
#include "sampler/programslot.h"
#include "sampler/settings.h"
#include "sampler/soundparams.h"
#include "sampler/wavematrix.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/panelrig.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace curvefixture {

namespace Curve = ZEZuvu::Modulation::Curve;
using QX::Ui::Editor;
using QX::Ui::ModCurveEditor;

using panelrig::middle;

enum class Owner { Entry, Matrix, Sound, Slot, Settings };

inline char const* name(Owner o) {
    static char const* const names[] = {"modulation entry", "wave matrix axis", "sound", "program slot", "settings"};
    return names[int(o)];
}

// What a test reads of the curve the owner holds now.
struct Held {
    int shape = Curve::Inherit;
    std::size_t step = 0;
    bool smooth = false;
    std::vector<int> points;
    bool operator==(Held const&) const = default;
};

template <class M, class R>
Held held(R const& ref) {
    Held h;
    if (!ref) return h;
    h.shape = ref->shape;
    h.step = ref->table.step;
    h.smooth = ref->table.smooth;
    h.points.assign(std::begin(ref->table.points), std::end(ref->table.points));
    return h;
}

// The instance, a slot editor over its first slot with the first sound,
// its first modulation entry and a wave matrix selected, and the curve
// editor of one owner in a window.
struct CurveRig : panelrig::FreshHome, editorfixture::EditorRig, panelrig::PanelWindow {
    QX::Ui::Ui& ui = editor();
    QX::Ui::SlotEditor slot{ui, bank().current->slots.front()};
    KRLib::Ref<QX::WaveMatrix> matrix = KRLib::make_ref<QX::WaveMatrix>();
    KRUi::Component* panel = nullptr;
    Owner owner;
    std::function<Held()> read;

    explicit CurveRig(Owner o) : PanelWindow({560, 280}), owner(o) {
        bank().matrices.push_back(matrix);
        slot.sounds.insert_at(0, true);
        slot.entries.insert_at(0, true);
        slot.matrices.insert(matrix, true);
        KRLib::Ref<KRUi::Component> made;
        QX::SoundParams& sound = *slot.sound();
        switch (o) {
        case Owner::Entry:
            made = open<QX::Modulation::Entry, Curve::ModMapping>(slot, [&sound]() -> Curve::ModCurveRef& {
                return sound.entries[0].src_curve;
            });
            break;
        case Owner::Matrix:
            made = open<QX::WaveMatrix, Curve::ModMapping>(
                slot, [this]() -> Curve::ModCurveRef& { return slot.matrix()->xaxis.curve; });
            break;
        case Owner::Sound:
            made = open<QX::SoundParams, Curve::VelMapping>(
                slot, [&sound]() -> Curve::VelCurveRef& { return sound.velocityCurve; }, true);
            break;
        case Owner::Slot: {
            QX::ProgramSlot* s = slot.slot().get();
            made = open<QX::ProgramSlot, Curve::VelMapping>(
                slot, [s]() -> Curve::VelCurveRef& { return s->velocityCurve; }, true);
            break;
        }
        case Owner::Settings: {
            QX::Settings* s = &ui.settings();
            made = open<QX::Settings, Curve::VelMapping>(
                ui, [s]() -> KRLib::Ref<Curve::VelMapping>& { return s->velocityCurve; });
            break;
        }
        }
        panel = &win.put(made, KRUi::Rect(0, 0, 560, 280));
        win.open();
        win.run();
    }

    template <class O, class M, class A>
    KRLib::Ref<KRUi::Component> open(Editor& e, A access, bool inherit = false) {
        using Panel = ModCurveEditor<O, M>;
        typename Panel::Accessor accessor = access;
        read = [accessor] { return held<M>(accessor()); };
        // As the curve button makes it: through the maker the editor installed.
        return Panel::Button::defaultMaker()(e, accessor, inherit);
    }

    template <class F>
    decltype(auto) with(F&& f) {
        switch (owner) {
        case Owner::Entry: return f(as<QX::Modulation::Entry, Curve::ModMapping>());
        case Owner::Matrix: return f(as<QX::WaveMatrix, Curve::ModMapping>());
        case Owner::Sound: return f(as<QX::SoundParams, Curve::VelMapping>());
        case Owner::Slot: return f(as<QX::ProgramSlot, Curve::VelMapping>());
        default: return f(as<QX::Settings, Curve::VelMapping>());
        }
    }
    template <class O, class M>
    ModCurveEditor<O, M>& as() const {
        return dynamic_cast<ModCurveEditor<O, M>&>(*panel);
    }

    KRUi::Menu& typeMenu() { return with([](auto& p) -> KRUi::Menu& { return p.typeMenu(); }); }
    KRUi::Menu& stepsMenu() { return with([](auto& p) -> KRUi::Menu& { return p.stepsMenu(); }); }
    KRUi::Button& smooth() { return with([](auto& p) -> KRUi::Button& { return p.smoothToggle(); }); }
    KRUi::Button& rotateLeft() { return with([](auto& p) -> KRUi::Button& { return p.rotateLeft(); }); }
    KRUi::Button& rotateRight() { return with([](auto& p) -> KRUi::Button& { return p.rotateRight(); }); }
    ZEZuvu::Uix::SeqView& view() { return with([](auto& p) -> ZEZuvu::Uix::SeqView& { return p.stepView(); }); }
    QX::Ui::PresetBrowser& presets() {
        return with([](auto& p) -> QX::Ui::PresetBrowser& { return p.presets(); });
    }

    void choose(KRUi::Menu& menu, std::string const& entry) { PanelWindow::choose(menu, {entry}); }
    // Where in the window a step's bar is, at a value.
    KRUi::Point at(std::size_t step, double v) {
        auto& sv = view();
        KRUi::Rect const in = sv.inner();
        std::size_t const n = sv.sequence().size();
        double const x = in.left + double(step) * in.width() / double(n - 1);
        double const y = in.top + sv.scale() * (1 - v);
        return sv.localToFrame(KRUi::Point(x, y) + sv.area().topLeft());
    }
    // A point inside the painted bar of a step, at a value.
    KRUi::Point bar(std::size_t step, double v) {
        auto& sv = view();
        KRUi::Rect const in = sv.inner();
        double const y = in.top + sv.scale() * (1 - v);
        return sv.localToFrame(KRUi::Point(sv.barX(step), y) + sv.area().topLeft());
    }
    // One stroke over some steps, left to right.
    void draw(std::vector<std::pair<std::size_t, double>> const& steps) {
        win.press(at(steps.front().first, steps.front().second));
        for (auto const& [i, v] : steps) win.drag(at(i, v));
        win.release(at(steps.back().first, steps.back().second));
        settle();
    }
    std::size_t undoSteps() const { return ui.queue().size(); }
};

} // namespace curvefixture
