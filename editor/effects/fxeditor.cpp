#include "editor/effects/fxeditor.h"

#include "editor/widgets/valuemenus.h"
#include "editor/window/fxpanel.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/performance.h"
#include "sampler/plugin.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/layout.h"

#include <functional>
#include <limits>
#include <mutex>
#include <string>

namespace QX::Ui {

namespace fxeditor_detail {

using TypeParam = ZEZuvu::EnumParam<&QX::Effect::types>;

constexpr unsigned OutputWidth = 5;
constexpr unsigned TypeWidth = 12;
constexpr int GapWeight = 10;

struct CountAccess : KRLib::ModCounted {
    static void set(KRLib::ModCounted& c, std::uint32_t count, std::uint32_t saved) {
        (c.*(&CountAccess::setCounts))(count, saved);
    }
};

// A flag of the slot, re-read at every editor event; written at once,
// without a transaction: bypass and mute are switches of the moment.
template <class Get, class Set>
std::shared_ptr<KRUi::ValueModel> flag(Editor& editor, Get get, Set set) {
    auto access = KRUi::make_get_set(std::move(get), std::move(set));
    using Model = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<decltype(access)>, Editor::Events>;
    return std::make_shared<Model>(editor.events(), std::move(access), 0LL, 1LL, 0LL);
}

// The bypass switch wears the power picture, lit while the effect runs (the
// slot holds an effect that is not bypassed), so that a running slot and an
// empty or bypassed one differ at a glance. Its value stays the bypass flag.
class PowerButton final : public KRUi::Button {
public:
    PowerButton(std::shared_ptr<KRUi::ValueModel> model, std::function<bool()> runs)
        : KRUi::Button(std::move(model), KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle),
          runs_(std::move(runs)) {}

    KRUi::PsuedoClass activePsuedoClass() const override {
        if (runs_() || (model() && model()->pressed() && model()->armed())) return KRUi::PsuedoActive;
        if (frame() && frame()->over() == this) return KRUi::PsuedoOver;
        return KRUi::PsuedoNone;
    }
    void paintBackground(KRUi::Graphics& g, int, KRUi::PsuedoClass) override {
        if (!background() || (flags() & NoBackground)) return;
        KRUi::WidgetLook::paintState(*background(), g, KRUi::Rect(KRUi::Point(), area().size()), runs_() ? 1 : 0,
                                     activePsuedoClass());
    }

private:
    std::function<bool()> runs_;
};

} // namespace fxeditor_detail

using namespace fxeditor_detail;

SwitchFx::SwitchFx(Editor& editor, int index, QX::Effect next)
    : ModCountParentAction(editor.performance().effects.at(std::size_t(index))), editor_(editor),
      performance_(editor.bank().current), index_(index), held_(std::move(next)) {
    // The counts travel with the effects: the new one counts as one change
    // after the slot's, so undo brings back the slot's count exactly.
    CountAccess::set(held_, count_ + 1, parent_.savedcount());
}

void SwitchFx::swap() {
    Plugin& plugin = editor_.plugin();
    const bool live = editor_.bank().current.get() == performance_.get();
    QX::UnitProcessor processor;
    std::unique_lock<std::recursive_mutex> lock;
    // The processor is made outside the lock; a block size or rate that
    // changed meanwhile makes it again.
    for (;;) {
        const int frames = plugin.context().blocksize;
        const double rate = plugin.context().samplerate;
        processor = held_.empty() ? QX::UnitProcessor{} : held_.newUnitProcessor(plugin.context());
        lock = std::unique_lock(plugin.processLock);
        if (plugin.context().blocksize == frames && plugin.context().samplerate == rate) break;
        lock.unlock();
    }
    // The counts travel with the effects; a save since the last exchange
    // left the file holding the effect that now goes, so the one that
    // comes back is one to save, whatever counts it carried.
    const bool saved = watch_.savedSince(parent_);
    std::swap(parent_, held_);
    watch_.exchanged(parent_, saved);
    if (live) processor = plugin.setFx(std::move(processor), index_);
    lock.unlock();
    // The replaced processor goes here, outside the lock.
}

void switch_fx(Editor& editor, int index, QX::Effect::Type type) {
    QX::Effect& slot = editor.performance().effects.at(std::size_t(index));
    if (slot.type() == type) return;
    QX::Effect next(type);
    if (!next.empty() && !slot.empty()) {
        next.unit().dry().value(slot.unit().dry().value());
        next.unit().wet().value(slot.unit().wet().value());
    }
    next.bypass = slot.bypass;
    next.mute = slot.mute;
    editor.run(std::make_unique<SwitchFx>(editor, index, std::move(next)));
}

FXEditor::FXEditor(Editor& editor, int index)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeHorizontal),
      WidgetController<QX::Effect>(editor), index_(index) {
    styleclass("fx-editor");
    focusable(true);

    auto head = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeBoth);
    // Numbered as the meters of the effect busses are.
    auto number = KRLib::make_ref<KRUi::Label>("FX " + std::to_string(index + 1));
    number->tag(NumberTag);
    number->styleid("fx-number");
    head->addChild(number);
    auto model = [&](bool QX::Effect::*member) {
        return flag(
            editor, [this, member] { return effect().*member; }, [this, member](bool on) { effect().*member = on; });
    };
    auto toggle = [&](KRLib::Ref<KRUi::Button> b, KRUi::Tag tag, char const* tip, char const* id) {
        b->tag(tag);
        b->tooltip(tip);
        b->styleid(id);
        head->addChild(b);
    };
    toggle(KRLib::make_ref<PowerButton>(model(&QX::Effect::bypass),
                                        [this] { return !effect().empty() && !effect().bypass; }),
           BypassTag, "Bypass effect", "fx-bypass-button");
    toggle(KRLib::make_ref<KRUi::Button>(model(&QX::Effect::mute), KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle),
           MuteTag, "Mute effect", "fx-mute-button");

    head->addChild(KRLib::make_ref<KRUi::Label>("Out"));
    // The destination is stored with the bank: a new one counts as a
    // change, so that the bank offers to be saved.
    auto destination = KRUi::make_get_set([this] { return OutputParam(effect().output); },
                                          [this](OutputParam p) {
                                              QX::Effect& e = effect();
                                              if (e.output == p.value()) return;
                                              e.output = p.value();
                                              e.touch();
                                          });
    using DestinationModel = ZEZuvu::PollingValueModel<KRUi::SimpleModel<decltype(destination)>, ZEZuvu::PollSource>;
    auto output = listen(KRLib::make_ref<OutputMenu>(std::make_shared<DestinationModel>(editor.poller(), destination),
                                                     editor, false, OutputWidth),
                         Editor::State::Effects);
    // An effect never feeds its own bus.
    const int own = editor.plugin().num_busses(ZEZuvu::AudioPlugin::BusScope::Output) + index;
    for (auto const& entry : output->entries)
        if (entry->tag == KRUi::Tag(own)) entry->types.insert(KRUi::Menu::Item::Type::Disabled);
    output->tag(OutputTag);
    output->tooltip("Effect destination");
    output->styleid("fx-output-selector");
    head->addChild(output);

    // Not listened to: the switch is an undo step of its own.
    auto typeAccess = KRUi::make_get_set([this] { return TypeParam(int(effect().type())); },
                                         [this](TypeParam t) { switch_fx(this->editor(), index_, QX::Effect::Type(t.value())); });
    using TypeModel = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<decltype(typeAccess)>, ZEZuvu::PollSource>;
    auto typeModel = std::make_shared<TypeModel>(editor.poller(), typeAccess);
    auto type = KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(typeModel, TypeParam(), TypeWidth, KRUi::Menu::CheckSelected);
    type->tag(TypeTag);
    type->tooltip("Effect type");
    type->styleid("fx-type-selector");
    head->addChild(type);

    head->addChild(KRLib::make_ref<KRUi::HSpacer>(GapWeight));
    struct Level {
        char const* text;
        KRUi::Tag label, dial, value;
    };
    for (Level level : {Level{"Wet", WetLabelTag, WetTag, WetValueTag}, Level{"Dry", DryLabelTag, DryTag, DryValueTag}}) {
        auto label = KRLib::make_ref<KRUi::Label>(level.text);
        label->tag(level.label);
        head->addChild(label);
        // The value under its dial, which keeps the row as narrow as the dial.
        auto column = KRLib::make_ref<KRUi::Panel>(
            KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(KRUi::AlignBits::Center | KRUi::AlignBits::Top), 0,
                                               KRUi::Point(0, 0)),
            KRUi::ResizeNone);
        column->styleclass("fx-level");
        for (KRUi::Tag tag : {level.dial, level.value}) {
            auto placeholder = KRLib::make_ref<KRUi::HSpacer>(1);
            placeholder->tag(tag);
            column->addChild(placeholder);
        }
        head->addChild(column);
    }
    head->tag(HeadTag);
    head->styleclass("fx-common");
    addChild(head);

    auto controls = KRLib::make_ref<KRUi::Panel>();
    controls->tag(ControlsTag);
    addChild(controls);
    build_fx_controls(*this);

    // A replaced unit gets its controls: a type switch, its undo or redo,
    // and another performance made active (a load, a choice in the head
    // bar), whose slot holds a unit of its own. Other edits leave the unit.
    std::shared_ptr<ZEZuvu::FX::Unit> shown = effect().shared_unit();
    std::weak_ptr<KRUi::ValueModel> menu = typeModel;
    effectListener_ = editor.events().add([this, shown, menu](Editor::Event const&) mutable {
        std::shared_ptr<ZEZuvu::FX::Unit> const& now = effect().shared_unit();
        if (now == shown) return;
        // Taking the old controls away ends an edit of a field typed in,
        // whose events come back here: the controls are for the new unit
        // already, and are not made again under the ones being placed.
        shown = now;
        build_fx_controls(*this);
        // An effect in place of none, or none in place of one, starts or
        // stops the slot running.
        control(BypassTag)->invalid();
        if (auto m = menu.lock()) {
            static_cast<TypeModel&>(*m).poll();
            m->sendValue();
        }
    });
}

FXEditor::~FXEditor() {
    removeAll();
    effectListener_.release();
}

QX::Effect& FXEditor::effect() const { return editor().performance().effects.at(std::size_t(index_)); }

KRUi::Component* FXEditor::control(KRUi::Tag tag) const { return descendantTagged(tag); }

void FXEditor::notify(KRUi::Event::Object const& event) {
    KRUi::Panel::notify(event);
    if (event.code == KRUi::Event::FocusGained) editor().fx().insert_at(std::uint64_t(index_), true);
}

void FXEditor::editBegins(Editor::State) { editor().fx().insert_at(std::uint64_t(index_), true); }

void install_effect_slots() {
    effect_slot_factory([](Editor& editor, int index) -> KRLib::Ref<KRUi::Component> {
        return KRLib::make_ref<FXEditor>(editor, index);
    });
}

} // namespace QX::Ui
