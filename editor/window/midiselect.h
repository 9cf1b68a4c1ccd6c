#pragma once
// Picking what to edit by playing: with the switch on, a note-on on the
// edited slot's channel selects the slot, group and region that would play
// it; pressing the same key again steps on to the next match. While MIDI
// learn listeners are registered, note-ons go to them instead.
//
// The MIDI listener runs on the thread that delivers MIDI; it only reads
// one atomic copy of the active slot's channel and stores the latest
// note-on in one atomic word, which the idle step takes on the main thread.
#include "editor/core/editor.h"
#include "foundation/notifications.h"
#include "foundation/selection.h"
#include "plugin/midi.h"
#include "ui/idletask.h"

#include <atomic>
#include <cstdint>

namespace QX::Ui {

class MidiSelect : public KRUi::IdleTask, public KRLib::Notifications<ZEZuvu::Midi::Channel, ZEZuvu::Midi::Note> {
public:
    static constexpr ZEZuvu::Midi::Channel Omni = 16;

    explicit MidiSelect(Editor& editor);
    ~MidiSelect() override;

    void enabled(bool on);
    bool enabled() const noexcept { return enabled_; }
    // Registers or drops the MIDI listener as the switch and the learn
    // listeners need it; call it after adding a learn listener.
    void update();
    bool registered() const noexcept { return bool(registration_); }
    void onIdle() override;

    // Called on the main thread when the active slot or its channel may have
    // changed; the idle step calls it too.
    void refreshChannel();

private:
    struct Match {
        ProgramSlot* slot = nullptr;
        Group* group = nullptr;
        Region* region = nullptr;
    };
    void onMidi(ZEZuvu::MidiEvent const* events, std::size_t count);
    bool search(int channel, int key, int velocity, Match& m);
    bool pass(int channel, int key, int velocity, Match& m);
    void select(Match const& m);
    bool learning() const { return size() > 0; }

    Editor& editor_;
    KRLib::notification_registration registration_;
    // Where the last match was; the next search goes on after it.
    std::vector<ProgramSlotRef> const* slots_ = nullptr;
    std::vector<GroupRef> const* groups_ = nullptr;
    std::vector<RegionRef> const* regions_ = nullptr;
    std::ptrdiff_t slot_ = -1, group_ = -1, region_ = -1;
    // status | key << 8 | velocity << 16; 0 when nothing is pending.
    std::atomic<std::uint32_t> pending_{0};
    // The active slot's channel, or -1 without an active slot editor.
    std::atomic<int> channel_{-1};
    std::atomic<bool> learning_{false};
    bool enabled_ = false;
};

} // namespace QX::Ui
