/*
 * Builds the curve panel's widgets around one CurveControls object that they all share, and
 * registers the panel with the curve buttons. Input passes from a widget through its model or
 * listener to the controls, which write the owner's curve, while listen() files the gesture under
 * the owner's edit state. Changes made elsewhere come back by polling for the type, steps and
 * smooth widgets, and by editor events for the step view. A binding on user() switches the widgets
 * that need a User curve.
 */
#include "editor/curves/modcurveeditor.h"

#include "editor/curves/curvepresets.h"
#include "sampler/modentry.h"
#include "sampler/programslot.h"
#include "sampler/settings.h"
#include "sampler/soundparams.h"
#include "sampler/wavematrix.h"
#include "ui/layout.h"
#include "ui/valuemodel.h"

#include <cstdint>
#include <limits>

namespace QX::Ui {

namespace modcurveeditor_detail {

namespace Curve = ZEZuvu::Modulation::Curve;

constexpr KRUi::StyleFlags Checked = KRUi::Menu::CheckSelected;
constexpr KRUi::StyleFlags NoText = 0x1000;
constexpr unsigned TypeWidth = 12;
constexpr unsigned StepsWidth = 3;
constexpr unsigned PresetWidth = 12;
constexpr int SpacerWeight = 10;

// Makes a new layout at each call, so that the two rows never share one.
KRLib::Ref<KRUi::Layout> flow() { return KRLib::make_ref<KRUi::FlowLayout>(); }

} // namespace modcurveeditor_detail

// The pointer is only a tag that picks the overload by curve kind; it is never read, so callers
// pass null.
Presets::ModCurvePresets& curve_presets(Editor const& editor, ZEZuvu::Modulation::Curve::ModMapping const*) {
    return presets(editor).modCurvePresets();
}
Presets::VelCurvePresets& curve_presets(Editor const& editor, ZEZuvu::Modulation::Curve::VelMapping const*) {
    return presets(editor).velCurvePresets();
}

template <class Owner, class M>
ModCurveEditor<Owner, M>::ModCurveEditor(Editor& editor, Accessor curve, bool inherit)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(), KRUi::ResizeBoth), WidgetController<Owner>(editor),
      controls_(std::make_shared<Controls>(editor, std::move(curve))) {
    using namespace modcurveeditor_detail;
    styleclass("curve-editor");
    // The lambdas below copy this pointer instead of capturing the panel, so a model or callback
    // keeps the controls alive for as long as it exists itself.
    std::shared_ptr<Controls> controls = controls_;
    // Disabling widgets is only the visible half: CurveControls also drops edits of a curve that
    // is not User, so input arriving before the binding has caught up changes nothing.
    user_ = std::make_unique<ChangeBinding<Condition, bool>>([controls] { return controls->user(); }, false);
    user_->bind(editor.events());
    auto enable = user_->binder(set_enabled);
    // For the step view, which loses mouse input without a User curve but keeps its enabled state.
    auto mouse = user_->binder([](KRUi::Component& c, bool on) { c.mouseEnabled(on); });

    auto top = KRLib::make_ref<KRUi::Panel>(flow(), KRUi::ResizeHorizontal);

    // Polled like the steps, so that the menu follows an undo.
    auto typeGetSet = KRUi::make_get_set([controls] { return controls->shape(); },
                                         [controls](Curve::Shape s) { controls->shape(s); });
    using TypeModel = ZEZuvu::PollingValueModel<KRUi::SimpleModel<decltype(typeGetSet)>, ZEZuvu::PollSource>;
    auto typeModel = std::make_shared<TypeModel>(editor.poller(), std::move(typeGetSet));
    // Deliberately not wrapped in enable(): with a fixed or inherited shape, this menu is the
    // panel's only way to a User curve.
    auto type = this->listen(KRLib::make_ref<KRUi::Menu>(typeModel, TypeWidth, Checked), state);
    for (int s = Curve::Linear; s <= Curve::User; ++s) type->add(KRUi::Menu::Item(KRUi::Value(Curve::Shape(s)), 0));
    if (inherit) type->add(KRUi::Menu::Item(KRUi::Value(Curve::Inherit), 0));
    type->styleid("curve-type");
    type->tooltip("Curve type");
    type_ = type.get();
    top->addChild(type);

    auto stepsGetSet = KRUi::make_get_set([controls] { return controls->steps(); },
                                          [controls](std::uint64_t n) { controls->steps(n); });
    using StepsModel = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<decltype(stepsGetSet)>, ZEZuvu::PollSource>;
    // The lower bound is 0 because steps() reports 0 when the owner has no curve. The upper bound
    // is left open, since the controls' setter brings a count to one that divides the table: with
    // 128 points, 100 would become 64.
    auto stepsModel = std::make_shared<StepsModel>(editor.poller(), std::move(stepsGetSet), 0LL,
                                                   std::numeric_limits<long long>::max(), 0LL);
    auto steps = enable(this->listen(KRLib::make_ref<KRUi::Menu>(stepsModel, StepsWidth, Checked), state));
    // Doubles from 8 up to the table size; a table of 128 points would offer 8, 16, 32, 64 and
    // 128.
    for (std::uint64_t n = 8; n <= Controls::max_steps; n *= 2) steps->add(KRUi::Menu::Item(KRUi::Value(n), 0));
    steps->styleid("curve-size");
    steps->tooltip("Number of curve steps");
    steps_ = steps.get();
    top->addChild(steps);

    // Polled as well: a toggle that missed a change elsewhere (a new User
    // curve, an undo) would write back the state the curve already has.
    auto smoothGetSet = KRUi::make_get_set([controls] { return controls->smooth(); },
                                           [controls](bool on) { controls->smooth(on); });
    using SmoothModel = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<decltype(smoothGetSet)>, ZEZuvu::PollSource>;
    auto smoothModel = std::make_shared<SmoothModel>(editor.poller(), std::move(smoothGetSet), 0LL, 1LL, 0LL);
    auto smooth = enable(
        this->listen(KRLib::make_ref<KRUi::Button>(smoothModel, "Smooth", 0u, KRUi::Button::Toggle | NoText), state));
    smooth->styleid("smooth");
    smooth->tooltip("Toggle smooth or stepped curve");
    smooth_ = smooth.get();
    top->addChild(smooth);

    // The helper may capture by reference because it runs only inside this constructor. The action
    // listener outlives it and therefore copies controls and left.
    auto rotate = [&](bool left, char const* id, char const* tip) {
        auto b = enable(this->listen(KRLib::make_ref<KRUi::Button>(KRUi::Button::Repeating | NoText), state));
        b->addActionListener([controls, left] { controls->rotate(left); });
        b->styleid(id);
        b->tooltip(tip);
        top->addChild(b);
        return b.get();
    };
    left_ = rotate(true, "rotate-left", "Rotate curve left");
    right_ = rotate(false, "rotate-right", "Rotate curve right");
    top->addChild(KRLib::make_ref<KRUi::HSpacer>(SpacerWeight));
    addChild(top);

    // Not polled: the view repaints on EditChange and EditEnd of this state, so a curve change
    // announced under another state would not show here.
    auto view = mouse(this->listen(
        KRLib::make_ref<MySeqView>(editor, state, std::make_unique<ModCurveSequence<M, CurveRef>>(controls)), state));
    view->styleclass("curve-step-editor");
    view_ = view.get();
    addChild(view);

    auto bottom = KRLib::make_ref<KRUi::Panel>(flow(), KRUi::ResizeBoth);
    bottom->addChild(enable(KRLib::make_ref<KRUi::HSpacer>(SpacerWeight)));
    // The preset callbacks keep a reference to this store, so it must outlive the panel.
    auto& store = curve_presets(editor, static_cast<M const*>(nullptr));
    // The bar enables its own controls by the same condition at every
    // editor event; the binding holds no reference to it, so that it goes
    // with the panel's tree and never hears an event after its children.
    auto browser = KRLib::make_ref<PresetBrowser>(editor, store.model(),
                                                  curve_preset_callbacks<M, CurveRef>(store, state, controls),
                                                  PresetWidth);
    presets_ = browser.get();
    bottom->addChild(browser);
    addChild(bottom);
    // As the binders go, every bound control takes the curve's state, so the
    // panel opens enabled as the curve is, whatever the binding's first value.
}

// A gesture cut short by the pop-up closing still ends as one step.
template <class Owner, class M>
ModCurveEditor<Owner, M>::~ModCurveEditor() {
    // Comes first, while the controls and widgets still exist. The binding goes next, so that no
    // editor event can make it switch widgets during their removal.
    this->onWidgetEvent(KRUi::WidgetEvent{nullptr, KRUi::Event::EditEnd, false}, state);
    user_.reset();
    removeAll();
}

// The constructor and destructor are defined only in this file, so a pair absent from this list
// fails to link. A new owner also needs its curve_owner specialisation, an extern declaration in
// the header and a line in install_curve_editors().
template class ModCurveEditor<QX::Modulation::Entry, ZEZuvu::Modulation::Curve::ModMapping>;
template class ModCurveEditor<QX::WaveMatrix, ZEZuvu::Modulation::Curve::ModMapping>;
template class ModCurveEditor<QX::SoundParams, ZEZuvu::Modulation::Curve::VelMapping>;
template class ModCurveEditor<QX::ProgramSlot, ZEZuvu::Modulation::Curve::VelMapping>;
template class ModCurveEditor<QX::Settings, ZEZuvu::Modulation::Curve::VelMapping>;

namespace modcurveeditor_detail {

template <class Owner, class M>
void install() {
    using Panel = ModCurveEditor<Owner, M>;
    // The maker belongs to the button class of one owner and curve kind, hence one call per pair.
    // The accessor arrives by reference and is copied into the panel.
    Panel::Button::defaultMaker(
        [](Editor& editor, typename Panel::Accessor const& curve, bool inherit) -> KRLib::Ref<KRUi::Component> {
            return KRLib::make_ref<Panel>(editor, curve, inherit);
        });
}

} // namespace modcurveeditor_detail

void install_curve_editors() {
    using namespace modcurveeditor_detail;
    install<QX::Modulation::Entry, Curve::ModMapping>();
    install<QX::WaveMatrix, Curve::ModMapping>();
    install<QX::SoundParams, Curve::VelMapping>();
    install<QX::ProgramSlot, Curve::VelMapping>();
    install<QX::Settings, Curve::VelMapping>();
}

} // namespace QX::Ui
