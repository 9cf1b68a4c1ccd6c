/*
 * Builds the page with a sound's sends and its insert effect. Send controls write into the sound's
 * send entries, while choosing an insert type goes through replace_insert, which exchanges the
 * whole insert under the plugin's process lock. The parameter sliders are built once and survive
 * that exchange, because their model asks the sound for the current insert's parameter at each
 * access.
 */
#include "editor/sound/soundmodels.h"
#include "editor/sound/soundpanels.h"

#include "editor/widgets/valuemenus.h"
#include "sampler/plugin.h"
#include "ui/button.h"

#include <mutex>

namespace QX::Ui {

namespace insertpanel_detail {

using namespace sound_models;
using InsertType = ZEZuvu::EnumParam<&QX::Insert::types>;

// User parameter 1 or 2 of whatever insert the sound holds at the moment.
class InsertParamModel : public ZEZuvu::Uix::VParamModel {
public:
    InsertParamModel(QX::SoundParams& sound, std::uint64_t index) : sound_(sound), index_(index) {}
    // Looked up anew on every call; a reference kept from an earlier call could belong to an
    // insert that has since been swapped out.
    ZEZuvu::VParam const& param() const override { return sound_.insert.param(index_); }
    ZEZuvu::VParam& param() override { return sound_.insert.param(index_); }

private:
    QX::SoundParams& sound_;
    std::uint64_t index_;
};

// Every choice, the current type too, puts a fresh insert at its type's
// defaults in place and stops the sound's voices, whose processors belong
// to the insert that goes. The old insert is destroyed outside the lock.
void replace_insert(SlotEditor& slot, QX::SoundParams& sound, QX::Insert::Type type) {
    // Built before the lock is taken, so the render thread does not wait for the construction.
    // After the swap this local holds the old insert and destroys it on return.
    QX::Insert fresh(type);
    Plugin& plugin = slot.plugin();
    {
        std::lock_guard lock(plugin.processLock);
        std::swap(sound.insert, fresh);
        // Must share the lock with the swap: otherwise voices could run between the two with
        // processors of the insert just removed.
        plugin.killVoices(sound);
    }
    plugin.reserveInserts();
    // Polls at once, so the parameter sliders take up the new insert's values without waiting for
    // the next regular poll.
    slot.poller().poll();
}

} // namespace insertpanel_detail

SoundEditor::FxPanel::FxPanel(SoundEditor& editor, QX::SoundParams& sound)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(10), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    using namespace insertpanel_detail;
    styleclass({"sound-editor", "sound-fx-send"});
    SlotEditor& slot = editor.slot();

    for (std::size_t n = 0; n < QX::SendBase::Count; ++n) {
        // The accessors below keep a reference to this element, so the sound's sends must outlive
        // the controls.
        QX::Send& send = sound.sends[n];
        // Two targets per send, pre-fader then level: n = 1 gives base + 2 and base + 3. The
        // destination menu has none and is only listened to.
        auto const target = std::uint32_t(Mapped::Send_Pre_Fader_1) + std::uint32_t(2 * n);
        auto pre = put(*this, editor.mappable<KRUi::Button>(target, flag(slot, send.preFader, false),
                                                            KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle),
                       cell(0, int(n)));
        pre->styleclass("send-pre-fader");
        pre->tooltip("Toogle pre-fader send");
        // Polled like the other controls, so that the menu shows what an
        // undo or redo gave the send back.
        auto dest = accessor(
            slot, [&send] { return OutputParam(send.dest); }, [&send](OutputParam p) { send.dest = p.value(); });
        auto menu = put(*this, editor.listen(KRLib::make_ref<OutputMenu>(dest, slot, true, SliderWidth),
                                             Editor::State::Sound));
        menu->styleclass("send-dest");
        menu->tooltip("Send destination");
        auto level = put(*this, editor.mappable<KRUi::TextSlider>(target + 1, plain<Gain2>(slot, send.level),
                                                                  SliderWidth, DoubleClick));
        level->styleclass("send-level");
        level->tooltip("Send level");
    }

    // Fixed at row 3, right below the sends as long as there are no more than three of them.
    put(*this, label("Ins"), cell(0, 3));
    // Reading reports the type of the insert in place; writing replaces the insert rather than
    // setting a field.
    auto type = accessor(
        slot, [&sound] { return InsertType(int(sound.insert.type())); },
        [&slot, &sound](InsertType t) { replace_insert(slot, sound, QX::Insert::Type(t.value())); });
    auto menu = editor.listen(
        KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(type, InsertType(), SliderWidth, CheckSelected),
        Editor::State::Sound);
    menu->styleid("insert-type");
    menu->tooltip("Insert");
    insert_ = menu.get();
    put(*this, menu, cell(1, 3, 2));

    for (std::uint64_t i = 0; i < QX::Insert::MaxParams; ++i) {
        put(*this, label(i == 0 ? "P1" : "P2"), cell(0, int(4 + i)));
        // The model receives the sound and the index, not a parameter, which is what lets the
        // slider follow a change of insert type.
        auto model = std::make_shared<ZEZuvu::PollingValueModel<InsertParamModel, ZEZuvu::PollSource>>(
            slot.poller(), sound, i);
        auto slider = editor.mappable<KRUi::TextSlider>(std::uint32_t(Mapped::Insert_Param_1) + std::uint32_t(i),
                                                        model, SliderWidth, DoubleClick);
        slider->styleid("insert-param");
        slider->tooltip("Insert Param");
        put(*this, slider, cell(1, int(4 + i), 2));
    }
}

SoundEditor::FxPanel::~FxPanel() = default;

} // namespace QX::Ui
