/*
 * Lays out the page that edits one step sequencer: a view of its steps, controls for their count,
 * timing and modes, and a menu that fills them with a wave. The constructor wires it all up:
 * controls write the record through value models, and Sound events coming back from the slot bring
 * the enabled states up to date. Voices read the same record, so a new step count is written under
 * the plugin's process lock. Two rules govern what can be used: enable() follows whether there are
 * steps, syncModeRule() follows the tempo mode.
 */
#include "editor/sound/soundmodels.h"
#include "editor/sound/soundpanels.h"

#include "plugin/uikit/stepsequenceview.h"
#include "sampler/plugin.h"

#include <mutex>

namespace QX::Ui {

namespace seqpanel_detail {

using namespace sound_models;
using Steps = ZEZuvu::EnumParam<&ZEZuvu::Modulation::Seq::num_steps_table>;
using Shape = ZEZuvu::EnumParam<&ZEZuvu::Modulation::LFO::type_table>;
using SyncParam = ZEZuvu::EnumParam<&QX::sync_table>;

// One test serves both the swap of rate and beat and the sync mode rule, so the two turn at the
// same mode.
bool is_tempo(SoundEditor::SeqPanel::Record const& seq) { return seq.mode.value() == ZEZuvu::Modulation::LFO::Tempo; }

} // namespace seqpanel_detail

SoundEditor::SeqPanel::SeqPanel(SoundEditor& editor, QX::SoundParams& sound, Record& seq, std::uint32_t first)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(10), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth),
      seq_(seq) {
    using namespace seqpanel_detail;
    styleclass({"sound-editor", "seq-editor"});
    SlotEditor& slot = editor.slot();
    // Each sequencer owns nine consecutive targets, so the distance from the first one gives its
    // index: Seq_1_Mode + 9 is 9 / 9 = 1. The controls below take first for the mode and first + 1
    // to first + 8 for the rest, so these offsets must keep the order of the target list.
    int const index = int(first - std::uint32_t(Mapped::Seq_1_Mode)) / 9;

    // Where the first voice that sounds the sound is in its sequence.
    Plugin const* plugin = &slot.plugin();
    QX::SoundParams const* owner = &sound;
    // Captures by value, because the view calls this after the constructor has returned. Sounds
    // are compared by address, so a voice of another sound with equal settings does not match;
    // with no matching voice the result is monostate.
    auto position = [plugin, owner, index]() -> ZEZuvu::Uix::SeqView::Positions {
        for (Voice const& v : plugin->voices) {
            Group const* group = v.active() ? v.playing().group : nullptr;
            if (group && group->soundParams.get() == owner) return v.seq(index).position();
        }
        return std::monostate();
    };
    auto view = editor.listen(KRLib::make_ref<ZEZuvu::Uix::SeqView>(seq, 128u, position), Editor::State::Sound);
    view->playChanges([plugin] { return plugin->voiceActivity(); });
    view_ = view.get();
    put(*this, view, tall_cell(0, 0, 5));

    // A new count reallocates the steps the voices read: under the lock.
    auto steps = accessor(
        slot, [&seq] { return Steps(int(seq.size())); },
        [this, &seq, plugin = &slot.plugin()](Steps n) {
            {
                // The inner block ends the lock before any widget is touched, so voices wait for
                // the reallocation alone.
                std::lock_guard lock(plugin->processLock);
                seq.size(n.value());
            }
            enable(n.value() != ZEZuvu::Modulation::Seq::NoSteps);
            view_->invalid();
        });
    auto stepsMenu = editor.listen(
        KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(steps, Steps(), SliderWidth, CheckSelected), Editor::State::Sound);
    stepsMenu->remove(stepsMenu->entries.back().get());
    // enable() skips this tag. Without it, choosing no steps would disable the very menu that can
    // bring them back.
    stepsMenu->tag(StepsTag);
    put(*this, stepsMenu, cell(0, 1));

    // The mode menu further down uses this same model, so a choice there reaches the binding that
    // swaps rate and beat.
    std::shared_ptr<KRUi::NumberModel> const mode = field(slot, seq.mode);
    auto tempo = std::shared_ptr<ChangeBinding<std::function<bool()>, bool>>(
        make_change_binding(std::function<bool()>([&seq] { return is_tempo(seq); }), false));
    tempo->bind(*mode);
    {
        auto rate = put(*this,
                        editor.mappable<KRUi::TextSlider>(first + 1, remapped(field(slot, seq.rate), RatePower),
                                                          SliderWidth, DoubleClick),
                        cell(1, 1));
        auto beat = put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first + 2, field(slot, seq.beat), seq.beat,
                                                                       SliderWidth, CheckSelected),
                        cell(1, 1));
        // Rate and beat sit in the same cell (1, 1); the opposite flag here keeps them from
        // showing together.
        tempo->binder([](KRUi::Component& c, bool on) { c.visible(!on); })(rate);
        tempo->binder(set_visible)(beat);
    }
    put(*this, editor.mappable<KRUi::TextSlider>(first + 8, field(slot, seq.amp), SliderWidth, DoubleClick));
    put(*this,
        editor.mappable<KRUi::TextSlider>(first + 3, remapped(field(slot, seq.fadeIn), TimePower), 0u, DoubleClick),
        cell(3, 1, 2));
    put(*this, label("Steps"), cell(0, 2));
    put(*this, label("Rate"));
    put(*this, label("Amp"));
    put(*this, label("FadeIn"), cell(3, 2, 2));
    put(*this, editor.mappable<KRUi::TextSlider>(first + 4, field(slot, seq.pos), SliderWidth, DoubleClick),
        cell(0, 3));
    put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first, mode, seq.mode, SliderWidth, CheckSelected));
    put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first + 5, plain<SyncParam>(slot, seq.sync), SyncParam(),
                                                      SliderWidth, CheckSelected));
    auto syncMode = put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first + 6, field(slot, seq.syncMode),
                                                                       seq.syncMode, SliderWidth, CheckSelected));
    syncMode_ = syncMode.get();
    put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first + 7, field(slot, seq.interpolation), seq.interpolation,
                                                      SliderWidth, CheckSelected));
    put(*this, label("Pos"), cell(0, 4));
    put(*this, label("Mode"));
    put(*this, label("Sync"));

    // Fills the steps with a wave shape, inside the menu's transaction.
    auto shape = editor.listen(KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(nullptr, Shape(), 0u, KRUi::StyleFlags(0)),
                               Editor::State::Sound);
    KRUi::Menu* shapes = shape.get();
    shapeFill_ = shape->addWidgetListener([this, shapes](KRUi::WidgetEvent& e) {
        if (e.code != KRUi::Event::EditChange) return;
        KRUi::Menu::Item const* chosen = shapes->selected();
        auto const* wave = chosen ? chosen->value.get<Shape>() : nullptr;
        if (!wave) return;
        seq_.type(wave->value());
        // Unmarked again, so that choosing the same shape fills once more.
        shapes->deselect();
        invalid();
    });
    put(*this, shape, cell(3, 4, 2));

    // After an undo or redo the steps may have come or gone.
    events_ = slot.events().add([this, tempo](Editor::Event const& e) {
        if (e.state != Editor::State::Sound) return;
        if (e.sender && e.sender->queue().processing()) {
            view_->invalid();
            enable(!seq_.steps.empty());
        }
        // Runs on each Sound event, since the mode can change without the step count, and comes
        // after enable(), which also switches the sync mode menu and would otherwise leave it
        // enabled outside tempo mode.
        syncModeRule();
    });
    enable(!seq.steps.empty());
    syncModeRule();
}

SoundEditor::SeqPanel::~SeqPanel() = default;

void SoundEditor::SeqPanel::enable(bool on) {
    for (auto const& child : children()) {
        if (child->tag() == StepsTag || child->styletype() == "label") continue;
        if (child->enabled() == on) continue;
        child->invalid();
        child->enabled(on);
    }
}

void SoundEditor::SeqPanel::syncModeRule() {
    bool const on = seqpanel_detail::is_tempo(seq_);
    if (syncMode_->enabled() == on) return;
    syncMode_->enabled(on);
    syncMode_->invalid();
}

} // namespace QX::Ui
