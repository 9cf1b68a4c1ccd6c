#include "editor/sound/soundmodels.h"
#include "editor/sound/soundpanels.h"

#include "sampler/plugin.h"
#include "ui/dial.h"
#include "ui/textattributes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace QX::Ui {

namespace lfopanel_detail {

using namespace sound_models;
using SyncParam = ZEZuvu::EnumParam<&QX::sync_table>;
using Amp = ZEZuvu::Modulation::LFO::VoiceAmp;

// A picture of a multi-frame image picked by the model's value across its range.
KRLib::Ref<KRUi::Label> movie(std::shared_ptr<KRUi::NumberModel> model, char const* id) {
    auto picture = KRLib::make_ref<KRUi::Label>(std::move(model), 0u, KRUi::TextFlag::Hidden);
    picture->styleid(id);
    return picture;
}

// The output of modulator `index` of the first voice that sounds the sound.
// Main thread, no lock: a value torn by the render thread shows one tick.
template <class Read>
std::optional<float> first_voice(Plugin const& plugin, QX::SoundParams const& sound, Read read) {
    for (Voice const& v : plugin.voices) {
        if (!v.active()) continue;
        Group const* group = v.playing().group;
        if (!group || group->soundParams.get() != &sound) continue;
        return read(v);
    }
    return std::nullopt;
}

} // namespace lfopanel_detail

SoundEditor::LfoPanel::LfoPanel(SoundEditor& editor, QX::SoundParams& sound, Record& lfo, std::uint32_t first)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(10), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    using namespace lfopanel_detail;
    styleclass({"sound-editor", "lfo-editor"});
    wantsIdle(true);
    SlotEditor& slot = editor.slot();
    std::size_t const index = (first - std::uint32_t(Mapped::Lfo_1_Mode)) / 8;

    std::shared_ptr<KRUi::NumberModel> const rate = remapped(field(slot, lfo.rate), RatePower);
    std::shared_ptr<KRUi::NumberModel> const beat = field(slot, lfo.beat);
    std::shared_ptr<KRUi::NumberModel> const amp = field(slot, lfo.amp);
    std::shared_ptr<KRUi::NumberModel> const fade = remapped(field(slot, lfo.fadeIn), TimePower);
    std::shared_ptr<KRUi::NumberModel> const pos = field(slot, lfo.pos);
    std::shared_ptr<KRUi::NumberModel> const type = field(slot, lfo.type);
    std::shared_ptr<KRUi::NumberModel> const mode = field(slot, lfo.mode);
    Plugin const* plugin = &slot.plugin();
    plugin_ = plugin;
    watch_ = KRUi::ActivityWatch(plugin->voiceActivity());
    QX::SoundParams const* owner = &sound;
    auto reading = KRUi::make_get_set(
        [plugin, owner, index]() -> Amp {
            auto const out = first_voice(*plugin, *owner, [index](Voice const& v) { return v.lfoOutput(int(index)); });
            return Amp(out ? std::clamp(*out, -1.f, 1.f) : -1.f);
        },
        [](Amp) { throw std::runtime_error("read-only value"); });
    activity_ = std::make_shared<ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<decltype(reading)>, ZEZuvu::PollSource>>(
        static_cast<ZEZuvu::PollSource&>(*this), std::move(reading));

    // Free rate in "Normal" mode, tempo length in "Tempo" mode, in the same cells.
    auto tempo = std::shared_ptr<ChangeBinding<std::function<bool()>, bool>>(
        make_change_binding(std::function<bool()>([&lfo] { return lfo.mode.value() == ZEZuvu::Modulation::LFO::Tempo; }),
                            false));
    tempo->bind(*mode);
    auto unless = [](KRUi::Component& c, bool on) { c.visible(!on); };

    put(*this, label("Type"), cell(0, 0));
    put(*this, label("Rate"));
    put(*this, label("Mode"));
    put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first + 6, type, lfo.type, SliderWidth, CheckSelected),
        cell(0, 1));
    {
        auto rateDial = put(*this, editor.mappable<KRUi::Dial>(first + 1, rate), cell(1, 1));
        auto beatDial = put(*this, editor.mappable<KRUi::Dial>(first + 2, beat), cell(1, 1));
        tempo->binder(unless)(rateDial);
        tempo->binder(set_visible)(beatDial);
    }
    put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first, mode, lfo.mode, SliderWidth, CheckSelected));
    put(*this, movie(type, "lfo"), cell(0, 2));
    {
        auto rateSlider = put(*this, editor.mappable<KRUi::TextSlider>(first + 1, rate, SliderWidth, DoubleClick),
                              cell(1, 2));
        auto beatMenu = put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first + 2, beat, lfo.beat, SliderWidth,
                                                                           CheckSelected),
                            cell(1, 2));
        tempo->binder(unless)(rateSlider);
        tempo->binder(set_visible)(beatMenu);
    }
    put(*this, movie(activity_, "activity"));
    put(*this, label("Amp"), cell(0, 3));
    put(*this, label("Fade-In"));
    put(*this, label("Pos"));
    tempo->poll0(true);
    put(*this, editor.mappable<KRUi::Dial>(first + 7, amp), cell(0, 4));
    put(*this, editor.mappable<KRUi::Dial>(first + 3, fade));
    auto posDial = put(*this, editor.mappable<KRUi::Dial>(first + 4, pos));
    // The binding lives as long as the dial.
    posDial->mouseWheelEvents().add([tempo](KRUi::MouseWheelEvent&) {});
    put(*this, editor.mappable<KRUi::TextSlider>(first + 7, amp, SliderWidth, DoubleClick), cell(0, 5));
    put(*this, editor.mappable<KRUi::TextSlider>(first + 3, fade, SliderWidth, DoubleClick));
    put(*this, editor.mappable<KRUi::TextSlider>(first + 4, pos, SliderWidth, DoubleClick));
    put(*this, label("Sync"), cell(1, 6));
    put(*this, editor.mappable<ZEZuvu::Uix::EnumMenu>(first + 5, plain<SyncParam>(slot, lfo.sync), SyncParam(),
                                                      SliderWidth, CheckSelected));
}

SoundEditor::LfoPanel::~LfoPanel() { wantsIdle(false); }

// Sixteen slots show two LFOs each: while no voice did anything since the
// last read, the indicator shows what it showed, and the voices stay unread.
// A hidden panel leaves the idle ticks; painted again, it reads at the next
// (a read while painting would change what is being painted).
void SoundEditor::LfoPanel::onIdle() {
    if (watch_.tick(*this, plugin_->voiceActivity())) poll();
}

void SoundEditor::LfoPanel::paintComponent(KRUi::Graphics& g) {
    if (watch_.back(*this, plugin_->voiceActivity())) watch_.again();
    KRUi::Panel::paintComponent(g);
}

} // namespace QX::Ui
