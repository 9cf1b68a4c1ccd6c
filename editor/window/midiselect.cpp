/*
 * Note-ons travel from the MIDI callback to the main thread through a single pending word, so a
 * newer note replaces one not yet taken. The idle step hands the note to the learn listeners if
 * there are some; otherwise it searches slots, groups and regions from the remembered place and
 * selects the match. The listener is added and dropped under the plugin's processLock, while the
 * callback itself takes no lock and relies on the atomics.
 */
#include "editor/window/midiselect.h"

#include "editor/core/sloteditor.h"
#include "sampler/group.h"
#include "sampler/performance.h"
#include "sampler/plugin.h"
#include "sampler/program.h"
#include "sampler/programslot.h"
#include "sampler/region.h"

#include <mutex>

namespace QX::Ui {

namespace {

constexpr std::uint8_t NoteOn = 0x90;

// The data bytes pass through uint8_t so that a negative one cannot spread its sign bits over its
// neighbours. Status 0x91, key 60 and velocity 100 give 0x00643C91. A stored note-on is never 0,
// which leaves 0 free to mean nothing pending.
std::uint32_t pack(ZEZuvu::MidiEvent const& e) {
    return std::uint32_t(e.status) | std::uint32_t(std::uint8_t(e.data1)) << 8 |
           std::uint32_t(std::uint8_t(e.data2)) << 16;
}

bool switched_on(Group const& g) { return g.keySwitch && g.keySwitch->enabled; }

} // namespace

MidiSelect::MidiSelect(Editor& editor) : editor_(editor) {}

MidiSelect::~MidiSelect() {
    disableIdle();
    std::lock_guard lock(editor_.plugin().processLock);
    registration_ = {};
}

void MidiSelect::enabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    update();
}

void MidiSelect::update() {
    // Flag and channel are stored before the listener is registered, so its first call already
    // filters by current values.
    learning_.store(learning(), std::memory_order_relaxed);
    refreshChannel();
    if (!enabled_ && !learning()) {
        {
            std::lock_guard lock(editor_.plugin().processLock);
            registration_ = {};
        }
        disableIdle();
        return;
    }
    if (registration_) return;
    enableIdle();
    Plugin& p = editor_.plugin();
    std::lock_guard lock(p.processLock);
    registration_ = p.addMidiListener(
        [this](ZEZuvu::AudioPlugin&, ZEZuvu::MidiEvent const* events, std::size_t count) { onMidi(events, count); });
}

void MidiSelect::refreshChannel() {
    SlotEditor* active = editor_.slotEditor();
    channel_.store(active && active->slot() ? int(active->slot()->channel) : -1, std::memory_order_relaxed);
}

// The MIDI thread: reads only the atomics, writes only the pending word.
void MidiSelect::onMidi(ZEZuvu::MidiEvent const* events, std::size_t count) {
    const int channel = channel_.load(std::memory_order_relaxed);
    const bool learn = learning_.load(std::memory_order_relaxed);
    // Learning takes notes of any channel, also with no slot being edited.
    if (count == 0 || (channel < 0 && !learn)) return;
    // Walking backwards makes the last fitting note-on of the block win.
    for (std::size_t i = count; i-- > 0;) {
        ZEZuvu::MidiEvent const& e = events[i];
        if ((e.status & 0xF0) != NoteOn) continue;
        // Omni is 16, which a status's low four bits cannot reach, so it needs its own test.
        if (learn || (e.status & 0x0F) == channel || channel == Omni) {
            pending_.store(pack(e), std::memory_order_release);
            return;
        }
    }
}

void MidiSelect::onIdle() {
    refreshChannel();
    learning_.store(learning(), std::memory_order_relaxed);
    // Taking and clearing in one exchange means a note arriving meanwhile is neither lost nor
    // handled twice.
    const std::uint32_t note = pending_.exchange(0, std::memory_order_acquire);
    const std::uint8_t status = std::uint8_t(note & 0xFF);
    if ((status & 0xF0) != NoteOn) return;
    const int channel = status & 0x0F;
    int key = int((note >> 8) & 0xFF), velocity = int((note >> 16) & 0xFF);
    if (key >= 128) key = 0;
    if (velocity >= 128) velocity = 0;
    if (learning()) {
        notify(ZEZuvu::Midi::Channel(channel), ZEZuvu::Midi::Note{std::int8_t(key), std::int8_t(velocity)});
        return;
    }
    // The note has already been taken from the pending word, so one played during editing is
    // dropped, not postponed.
    if (editor_.editing() || !editor_.slotEditor()) return;
    // Reached when the last learn listener left without a call to update() and the switch is off.
    if (!enabled_) {
        std::lock_guard lock(editor_.plugin().processLock);
        registration_ = {};
        return;
    }
    Match m;
    if (search(channel, key, velocity, m)) select(m);
}

bool MidiSelect::search(int channel, int key, int velocity, Match& m) {
    auto const& slots = editor_.performance().slots;
    if (slots_ != &slots) {
        slots_ = &slots;
        slot_ = group_ = region_ = -1;
        groups_ = nullptr;
        regions_ = nullptr;
    }
    const bool fresh = slot_ < 0;
    if (pass(channel, key, velocity, m)) return true;
    // A fresh walk has covered the whole list. A resumed one saw only the rest, so a second pass
    // wraps round; with a single matching region, that pass finds it again.
    if (fresh) return false;
    return pass(channel, key, velocity, m);
}

// One walk from the remembered place to the end of the slot list; at the
// end every cursor is empty, so a second walk starts afresh.
bool MidiSelect::pass(int channel, int key, int velocity, Match& m) {
    auto const& slots = *slots_;
    Plugin& plugin = editor_.plugin();
    const ZEZuvu::Midi::Note note{std::int8_t(key), std::int8_t(velocity)};
    for (std::size_t s = slot_ < 0 ? 0 : std::size_t(slot_); s < slots.size(); ++s) {
        ProgramSlot& slot = *slots[s];
        if (slot.channel != Omni && int(slot.channel) != channel) continue;
        slot_ = std::ptrdiff_t(s);
        auto const& groups = slot.program->groups;
        if (groups_ != &groups) {
            groups_ = &groups;
            group_ = region_ = -1;
            regions_ = nullptr;
        }
        for (std::size_t g = group_ < 0 ? 0 : std::size_t(group_); g < groups.size(); ++g) {
            Group& group = *groups[g];
            if (switched_on(group) && !plugin.conditions(slot, group, note)) continue;
            group_ = std::ptrdiff_t(g);
            auto const& regions = group.regions;
            if (regions_ != &regions) {
                regions_ = &regions;
                region_ = -1;
            }
            // The remembered slot and group are entered again, but regions go on one further:
            // after a match at slot 0, group 1, region 2, the next press tries region 3. With
            // region_ at -1 this starts at 0.
            for (std::size_t r = std::size_t(region_ + 1); r < regions.size(); ++r) {
                ZEZuvu::Midi::Bounds const& b = regions[r]->bounds;
                if (key >= b.lowKey && key <= b.highKey && velocity >= b.lowVel && velocity <= b.highVel) {
                    region_ = std::ptrdiff_t(r);
                    m = {&slot, &group, regions[r].get()};
                    return true;
                }
            }
            region_ = -1;
            regions_ = nullptr;
        }
        group_ = -1;
        groups_ = nullptr;
    }
    slot_ = -1;
    return false;
}

void MidiSelect::select(Match const& m) {
    for (ProgramSlotRef const& s : *slots_)
        if (s.get() == m.slot) editor_.ss().insert(s, true);
    // Read only after the slot is inserted, since that may change which slot editor is active.
    SlotEditor* active = editor_.slotEditor();
    if (!active) return;
    for (GroupRef const& g : m.slot->program->groups)
        if (g.get() == m.group) active->groups.insert(g, true);
    for (RegionRef const& r : m.group->regions)
        if (r.get() == m.region) active->regions.insert(r, true);
    refreshChannel();
}

} // namespace QX::Ui
