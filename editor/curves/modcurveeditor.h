#pragma once
// The pop-up panel in which the user edits one curve of a model item: a
// modulation entry's curve or via curve, a wave matrix axis, a sound's, a
// program slot's or the settings' velocity curve. The top row chooses the
// curve type and the number of steps, switches smoothing and rotates the
// steps; below it the steps are drawn one by one, and the bottom row keeps
// curve presets. Every gesture is one undo step of the owner's edit state.
// Only a User curve is edited: with a fixed shape or "Inherit" everything
// but the type menu is disabled. Main thread only.
#include "editor/core/editor.h"
#include "editor/core/valuebinding.h"
#include "editor/curves/curvecontrols.h"
#include "editor/presets/presetbrowser.h"
#include "editor/presets/presets.h"
#include "editor/widgets/modcurvebutton.h"
#include "ui/button.h"
#include "ui/menu.h"
#include "ui/panel.h"

#include <functional>
#include <memory>

namespace QX {
namespace Modulation {
class Entry;
}
class WaveMatrix;
class SoundParams;
class ProgramSlot;
class Settings;
} // namespace QX

namespace QX::Ui {

// Per owner: the edit state its curve edits are recorded under, and its
// kind's preset collection.
template <class Owner>
struct curve_owner;
template <>
struct curve_owner<QX::Modulation::Entry> {
    static constexpr Editor::State state = Editor::State::ModEntry;
};
template <>
struct curve_owner<QX::WaveMatrix> {
    static constexpr Editor::State state = Editor::State::Matrix;
};
template <>
struct curve_owner<QX::SoundParams> {
    static constexpr Editor::State state = Editor::State::Sound;
};
template <>
struct curve_owner<QX::ProgramSlot> {
    static constexpr Editor::State state = Editor::State::Slot;
};
template <>
struct curve_owner<QX::Settings> {
    static constexpr Editor::State state = Editor::State::Settings;
};

// The collection of a curve kind in the instance's preset store.
Presets::ModCurvePresets& curve_presets(Editor const& editor, ZEZuvu::Modulation::Curve::ModMapping const*);
Presets::VelCurvePresets& curve_presets(Editor const& editor, ZEZuvu::Modulation::Curve::VelMapping const*);

template <class Owner, class M>
class ModCurveEditor : public KRUi::Panel, public WidgetController<Owner> {
public:
    using Button = ModCurveButton<Owner, M>;
    using CurveRef = typename Button::CurveRef;
    using Accessor = typename Button::Accessor;
    using Controls = CurveControls<M, CurveRef>;
    static constexpr Editor::State state = curve_owner<Owner>::state;

    ModCurveEditor(Editor& editor, Accessor curve, bool inherit);
    ~ModCurveEditor() override;

    Controls& controls() const noexcept { return *controls_; }
    KRUi::Menu& typeMenu() const noexcept { return *type_; }
    KRUi::Menu& stepsMenu() const noexcept { return *steps_; }
    KRUi::Button& smoothToggle() const noexcept { return *smooth_; }
    KRUi::Button& rotateLeft() const noexcept { return *left_; }
    KRUi::Button& rotateRight() const noexcept { return *right_; }
    ZEZuvu::Uix::SeqView& stepView() const noexcept { return *view_; }
    PresetBrowser& presets() const noexcept { return *presets_; }

protected:
    void editBegins(Editor::State) override {
        if (controls_->beforeEdit) controls_->beforeEdit();
    }

private:
    std::shared_ptr<Controls> controls_;
    using Condition = std::function<bool()>;
    std::unique_ptr<ChangeBinding<Condition, bool>> user_;
    KRUi::Menu* type_ = nullptr;
    KRUi::Menu* steps_ = nullptr;
    KRUi::Button* smooth_ = nullptr;
    KRUi::Button* left_ = nullptr;
    KRUi::Button* right_ = nullptr;
    ZEZuvu::Uix::SeqView* view_ = nullptr;
    PresetBrowser* presets_ = nullptr;
};

extern template class ModCurveEditor<QX::Modulation::Entry, ZEZuvu::Modulation::Curve::ModMapping>;
extern template class ModCurveEditor<QX::WaveMatrix, ZEZuvu::Modulation::Curve::ModMapping>;
extern template class ModCurveEditor<QX::SoundParams, ZEZuvu::Modulation::Curve::VelMapping>;
extern template class ModCurveEditor<QX::ProgramSlot, ZEZuvu::Modulation::Curve::VelMapping>;
extern template class ModCurveEditor<QX::Settings, ZEZuvu::Modulation::Curve::VelMapping>;

// Makes every curve button of the editor open this panel.
void install_curve_editors();

} // namespace QX::Ui
