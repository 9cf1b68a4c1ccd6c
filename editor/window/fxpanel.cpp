#include "editor/window/fxpanel.h"

#include "editor/window/models.h"
#include "sampler/performance.h"
#include "sampler/plugin.h"
#include "ui/layout.h"
#include "ui/valuemodel.h"

#include <mutex>

namespace QX::Ui {

namespace {

std::string type_name(Effect::Type t) {
    ZEZuvu::EnumTable const& table = Effect::types();
    for (std::size_t i = 0; i < table.values.size(); ++i)
        if (table.values[i] == int(t)) return std::string(table.names[i]);
    return "?";
}

} // namespace

EffectAction::EffectAction(Editor& editor, PerformanceRef performance, std::size_t index, Effect value,
                           std::string name)
    : editor_(editor), performance_(std::move(performance)), index_(index), value_(std::move(value)),
      name_(std::move(name)) {}

// The processor is made outside the lock; only the exchange is under it.
void EffectAction::swap() {
    Plugin& plugin = editor_.plugin();
    const bool live = editor_.bank().current.get() == performance_.get();
    ZEZuvu::FX::ProcessorPtr processor = value_.empty() ? ZEZuvu::FX::ProcessorPtr() : value_.newProcessor(plugin.context());
    {
        std::lock_guard lock(plugin.processLock);
        std::swap(performance_->effects[index_], value_);
        if (live) processor = plugin.setFx(std::move(processor), int(index_));
    }
    performance_->effects[index_].touch();
}

void edit_effect(Editor& editor, std::size_t index, std::string const& name,
                 std::function<void(Effect&)> const& change) {
    PerformanceRef p = editor.bank().current;
    if (!p || !p->active()) return;
    Effect next = p->effects.at(index);
    change(next);
    if (next == p->effects[index]) return;
    editor.run(std::make_unique<EffectAction>(editor, p, index, std::move(next), name));
}

FXEditor::FXEditor(Editor& editor, std::size_t index)
    : KRUi::Panel(KRLib::make_ref<KRUi::FlowLayout>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeHorizontal),
      editor_(editor), index_(index) {
    styleid("fx-editor");
    addChild(KRLib::make_ref<KRUi::Label>("FX " + std::to_string(index + 1)));

    auto typeName = KRLib::make_ref<KRUi::Label>(type_name(effect().type()), 14);
    typeName_ = typeName.get();
    auto type = KRLib::make_ref<KRUi::Button>(typeName, KRUi::Button::Standard);
    type->styleid("fx-type");
    type->tooltip("Effect type");
    type->addActionListener([this] {
        const int next = (int(effect().type()) + 1) % Effect::TypeCount;
        edit_effect(editor_, index_, "Effect type", [next](Effect& e) { e = Effect::Type(next); });
    });
    type_ = type.get();
    addChild(type);

    auto flag = [this](char const* id, char const* text, char const* tip, bool Effect::*member) {
        auto model = flag_model([this, member] { return effect().*member; }, [this, member, tip](bool on) {
            edit_effect(editor_, index_, tip, [member, on](Effect& e) { e.*member = on; });
        });
        auto b = KRLib::make_ref<KRUi::Button>(model, KRLib::make_ref<KRUi::Label>(text), KRUi::Button::Toggle);
        b->styleid(id);
        b->tooltip(tip);
        addChild(b);
        return b.get();
    };
    bypass_ = flag("fx-bypass", "Bypass", "Bypass effect", &Effect::bypass);
    mute_ = flag("fx-mute", "Mute", "Mute effect", &Effect::mute);

    auto outputName = KRLib::make_ref<KRUi::Label>("Out 1", 6);
    outputName_ = outputName.get();
    auto output = KRLib::make_ref<KRUi::Button>(outputName, KRUi::Button::Standard);
    output->styleid("fx-output");
    output->tooltip("Output bus");
    output->addActionListener([this] {
        const int n = std::max(1, editor_.plugin().destinations());
        const int next = (effect().output + 1) % n;
        edit_effect(editor_, index_, "Effect output", [next](Effect& e) { e.output = next; });
    });
    output_ = output.get();
    addChild(output);

    events_ = editor.events().add([this](Editor::Event const& e) {
        if (e.code == Editor::EditChange) refresh();
    });
    refresh();
}

Effect const& FXEditor::effect() const { return editor_.performance().effects.at(index_); }

void FXEditor::refresh() {
    Effect const& e = effect();
    if (typeName_->text() != type_name(e.type())) typeName_->text(type_name(e.type()));
    std::string const out = "Out " + std::to_string(e.output + 1);
    if (outputName_->text() != out) outputName_->text(out);
    bypass_->bound()->sendValue();
    mute_->bound()->sendValue();
}

FXPanel::FXPanel(Editor& editor)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    styleid("fx-panel");
    for (std::size_t i = 0; i < Performance::EffectCount; ++i) {
        auto e = KRLib::make_ref<FXEditor>(editor, i);
        editors_.push_back(e.get());
        addChild(e, grid_place(int(i % 2), int(i / 2)), nullptr, true);
    }
}

FXPanel::~FXPanel() = default;

KRUi::Point FXPanel::scrollableMinimalSize() const {
    KRUi::Point const m = cachedMinimalSize();
    return {m.x, m.y / 2};
}

} // namespace QX::Ui
