// The MIDI side of the engine: notes to the listening slots, regions under
// the group trigger conditions and play modes, the voice choice with
// polyphony limits, mono, legato and choke groups, note-offs and release
// groups. Render thread, under the plug-in lock; nothing here allocates.
#include "plugin/midiqueue.h"
#include "sampler/model.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <utility>

namespace QX {

bool arpeggiated(ProgramSlot const& slot) noexcept { return slot.arps.on && slot.arpRuntime; }

namespace routing_detail {

bool listens(ProgramSlot const& slot, int channel) noexcept {
    return slot.channel == ZEZuvu::Midi::Omni || int(slot.channel) == channel;
}

bool groupMuted(Group const& g) noexcept { return g.muted != Soloable::Muted::False; }

// A wave region with nothing to play: a voice it took would end at once.
bool silentRegion(Region const& r) noexcept {
    if (r.type() != Mapping::WaveType) return false;
    auto const& info = r.wave()->info();
    return !r.wave()->active() || info.start >= info.end || !r.buffer();
}

std::uint8_t rrCounter(RRSource source, Group const& group, Program const& program, ZEZuvu::Channel const& ch,
                       int key) noexcept {
    switch (source) {
    case RRSource::Program: return program.sequenceCounter;
    case RRSource::MIDI: return ch.notes[std::size_t(key & 0x7F)].count;
    default: return group.sequenceCounter;
    }
}

// A key for the slot's arpeggiator, queued within the queue's room. A full
// queue (a flood of keys at one frame) drops a further press; a release
// takes the place of the latest press, so the arpeggiator never goes on
// holding a key the player let go.
void queueForArpeggiator(SlotArpRuntime& rt, ZEZuvu::MidiEvent const& e) noexcept {
    if (ZEZuvu::MidiQueue::makeRoom(rt.queue, e, [](ZEZuvu::MidiEvent const& q) -> ZEZuvu::MidiEvent const& { return q; }))
        rt.queue.push_back(e);
}

// The arpeggiator plays the key: it holds it, or its press waits in the
// queue. A key pressed before the arpeggiator came on is the player's, and
// its voices end with its note-off like any other.
bool arpeggiatorsKey(ProgramSlot const& slot, int key) noexcept {
    auto const& rt = *slot.arpRuntime;
    if (rt.arpeggiator.held[std::size_t(key & 0x7F)]) return true;
    for (auto const& q : rt.queue)
        if (q.msg() == int(ZEZuvu::Midi::Msg::NoteOn) && q.data2 != 0 && (q.data1 & 0x7F) == key) return true;
    return false;
}

} // namespace routing_detail

using namespace routing_detail;

void Plugin::noteon(ZEZuvu::MidiEvent const& e) {
    ZEZuvu::Instrument::noteon(e);
    noteon(e, false);
}

void Plugin::noteon(ZEZuvu::MidiEvent const& e, bool release) {
    if (!bank_.current || !bank_.current->active()) return;
    for (auto const& slot : bank_.current->slots) {
        if (!slot || !listens(*slot, e.channel())) continue;
        if (arpeggiated(*slot) && !release)
            queueForArpeggiator(*slot->arpRuntime, e);
        else
            noteon(e, slot.get(), release);
    }
}

bool Plugin::triggers(ProgramSlot const& slot, Group const& group, Region const& region, ZEZuvu::Midi::Note note) {
    KeySwitch const* ks = group.keySwitch.get();
    if (!ks || !ks->enabled) return true;
    if (ks->source == Modulation::Source::None) return conditions(slot, group, note);
    return Voice::trigger_test(*this, &slot, &group, &region, note);
}

bool Plugin::conditions(ProgramSlot const& slot, Group const& group, ZEZuvu::Midi::Note note) const {
    KeySwitch const* ks = group.keySwitch.get();
    if (!ks || !ks->enabled) return true;
    auto const& ch = channel(slot.channel);
    if (ks->randHi > ks->randLo && !(ks->randLo <= noteRandom && noteRandom < ks->randHi)) return false;
    if (ks->seqLength != 0 && ks->seqPos != 0) {
        const std::uint32_t c = rrCounter(ks->roundRobinSource, group, *slot.program, ch, note.key);
        if ((c - 1u) % ks->seqLength + 1u != ks->seqPos) return false;
    }
    if (ks->bpmHi > ks->bpmLo) {
        const double tempo = context().tempo;
        if (!(ks->bpmLo <= tempo && tempo < ks->bpmHi)) return false;
    }
    if (ks->keyLo != -1 && ks->keyHi != -1) {
        auto inRange = [&](int k) { return k >= 0 && k >= ks->keyLo && k <= ks->keyHi; };
        if (inRange(ks->keyDown) && ch.notes[std::size_t(ks->keyDown)].velocity == 0) return false;
        if (inRange(ks->keyUp) && ch.notes[std::size_t(ks->keyUp)].velocity != 0) return false;
        if (inRange(ks->keyLast)) {
            const int played = ch.lastNoteOn(ks->keyLo, ks->keyHi);
            if ((played >= 0 ? played : ks->keyDefault) != ks->keyLast) return false;
        }
    }
    return !(ks->keyPrev != -1 && ch.lastNoteOnKey != ks->keyPrev);
}

bool Plugin::noteon(ZEZuvu::MidiEvent const& e, ProgramSlot* slot, bool release) {
    if (!slot || !slot->program || !slot->program->active()) return false;
    Program& program = *slot->program;
    const int key = std::max<int>(e.data1, 0), velocity = std::max<int>(e.data2, 0);
    const int regionKey = key + slot->transpose;
    noteRandom = std::clamp((noise() + 1) * 0.5f, 0.0f, 1.0f);
    if (!release) ++program.sequenceCounter;
    bool sounding = false;
    // A key pushed past the top of the keyboard plays nothing in this slot.
    if (regionKey > 127) return false;
    const int rk = std::max(regionKey, 0);
    const ZEZuvu::Midi::Note note{std::int8_t(key), std::int8_t(velocity)};
    for (auto const& groupRef : program.groups) {
        Group& group = *groupRef;
        if (groupMuted(group)) continue;
        if ((group.playMode == GroupParams::PlayMode::Release) != release) continue;
        // A toggle group's press is weighed once, before it starts a voice:
        // the second press ends every layer the first one started in the
        // slot, and a layer this press starts is no note held from before.
        bool weighed = group.playMode != GroupParams::PlayMode::Toggle;
        // The group takes its round-robin turn once a note: regions layered
        // over the key (a stereo pair, a noise layer) share that turn, where
        // a count per layer would test the second against the next turn.
        bool counted = false;
        for (auto const& regionRef : group.regions) {
            Region const& region = *regionRef;
            if (region.mute || !region.contains(rk, velocity)) continue;
            if (!std::exchange(counted, true)) ++group.sequenceCounter;
            // The conditions choose what a press starts, not what it ends: a
            // loop that a round robin or a random range picked stops on the
            // next press even when that press is not its turn.
            if (!weighed && !silentRegion(region)) {
                weighed = true;
                bool ended = false;
                for (std::size_t i = 0; i < highWater; ++i) {
                    Voice& v = voices[i];
                    Voice::Playing const& p = v.playing();
                    // Another slot of the channel playing the program holds notes of its own.
                    if (!v.releasable() || p.slot != slot || p.group != &group || p.key != key) continue;
                    v.noteoff(*this, false);
                    ended = true;
                }
                if (ended) break;
            }
            if (!triggers(*slot, group, region, note)) break;
            // It takes no voice: in a mono group it would end the note
            // another region of the key plays.
            if (silentRegion(region)) continue;
            Voice* v = next_voice(slot, &group);
            if (!v) continue;
            v->noteon(*this, slot, &group, &region, note, static_cast<signed char>(e.tag), noteSerial++);
            sounding |= v->active();
        }
    }
    changeCounter.fetch_add(1, std::memory_order_relaxed);
    poller_.changed();
    return sounding;
}

Voice* Plugin::next_voice(ProgramSlot const* slot, Group const* group) {
    const std::uint8_t choke = group->chokeGroup;
    const auto poly = group->polyMode;
    const std::uint32_t limit = slot->poly;
    const bool fast = choke == 0 && limit == 0 && poly == GroupParams::PolyMode::Poly;
    Voice *free = nullptr, *oldest = nullptr, *newest = nullptr, *oldestOfAll = nullptr;
    std::uint32_t count = 0;
    for (Voice& v : voices) {
        if (!v.active()) {
            if (!free) free = &v;
            if (fast) break;
            continue;
        }
        Voice::Playing const& p = v.playing();
        const bool mine = p.slot == slot;
        if ((!oldest || v.age() < oldest->age()) && (limit == 0 || mine)) oldest = &v;
        if (!oldestOfAll || v.age() < oldestOfAll->age()) oldestOfAll = &v;
        const bool match =
            (poly != GroupParams::PolyMode::Poly && mine && p.group == group && (!newest || v.age() >= newest->age())) ||
            (choke != 0 && mine && p.group && p.group->chokeGroup == choke);
        if (mine) ++count;
        if (match) {
            if (poly != GroupParams::PolyMode::Legato) {
                newest = &v;
                break;
            }
            newest = &v;
        }
    }
    // A slot below its limit with no voice of its own left in a pool that
    // other slots fill steals the pool's oldest, as an unlimited one would.
    Voice* chosen = newest                                  ? newest
                    : (limit > 0 && count >= limit)         ? oldest
                    : free                                  ? free
                    : oldest                                ? oldest
                                                            : oldestOfAll;
    if (chosen && std::size_t(chosen - voices.data()) == highWater) ++highWater;
    return chosen;
}

void Plugin::noteoff(ZEZuvu::MidiEvent const& e) {
    const int ch = e.channel(), key = e.data1 & 0x7F;
    const int stored = channel(ZEZuvu::Midi::Channel(ch)).notes[std::size_t(key)].velocity;
    ZEZuvu::Instrument::noteoff(e);
    for (std::size_t i = 0; i < highWater; ++i) {
        Voice& v = voices[i];
        if (!v.releasable()) continue;
        Voice::Playing const& p = v.playing();
        if (!p.slot || (arpeggiated(*p.slot) && arpeggiatorsKey(*p.slot, key))) continue;
        if (p.channel != ZEZuvu::Midi::Omni && p.channel != ch) continue;
        if (p.key != key || !p.group || p.group->playMode == GroupParams::PlayMode::Toggle) continue;
        v.noteoff(*this);
    }
    if (bank_.current && bank_.current->active())
        for (auto const& slot : bank_.current->slots)
            if (slot && arpeggiated(*slot) && listens(*slot, ch)) queueForArpeggiator(*slot->arpRuntime, e);
    // Release groups answer keys that were held; the all-notes-off a host
    // sends on stop must not start one voice per key.
    if (stored != 0) {
        ZEZuvu::MidiEvent r(ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::NoteOn, std::uint8_t(ch), std::uint8_t(key),
                                               std::uint8_t(stored)),
                            e.time, e.tag);
        noteon(r, true);
    }
    changeCounter.fetch_add(1, std::memory_order_relaxed);
    poller_.changed();
}

namespace routing_detail {

bool hears(ProgramSlot const* s, ZEZuvu::Midi::Channel ch) noexcept {
    return ch == ZEZuvu::Midi::Omni || (s && (s->channel == ZEZuvu::Midi::Omni || s->channel == ch));
}

// The keys pressed since the arpeggiator last ran wait in its queue, before
// the message that stops it: taken up afterwards they would play on.
void stopArpeggiators(Bank const& bank, ZEZuvu::Midi::Channel ch) noexcept {
    if (!bank.current || !bank.current->active()) return;
    for (auto const& slot : bank.current->slots)
        if (slot && arpeggiated(*slot) && hears(slot.get(), ch)) {
            slot->arpRuntime->arpeggiator.kill();
            slot->arpRuntime->queue.clear();
        }
}

} // namespace routing_detail

void Plugin::controller(ZEZuvu::MidiEvent const& e) {
    ++controllerChanges_;
    ZEZuvu::Instrument::controller(e);
    // All sound off silences the arpeggiator too, which would otherwise
    // start its next step from the keys it holds.
    if (e.data1 == 120) stopArpeggiators(bank_, e.channel());
}

void Plugin::allNotesOff(ZEZuvu::Midi::Channel ch) {
    std::lock_guard lock(processLock);
    stopArpeggiators(bank_, ch);
    for (std::size_t i = 0; i < highWater; ++i) {
        Voice& v = voices[i];
        if (!v.active()) continue;
        // A note-off reaches the note that waits behind the fade, and the
        // one the voice fades out ends anyway. A slot moved to another
        // channel since holds notes of the channel they came on, as their
        // own note-offs find them.
        Voice::Playing const& p = v.playing();
        const bool cameOn = p.slot && (p.channel == ZEZuvu::Midi::Omni || p.channel == ch);
        if (hears(p.slot, ch) || cameOn) v.noteoff(*this, false);
    }
}

} // namespace QX
