#include "plugin/channel.h"

namespace ZEZuvu {

Channel::Channel(Midi::Channel ch, Channel* p) : parent(p), channel(ch) {
    reset();
    kill();
}

void Channel::reset() {
    notes.fill(NoteState{});
    controllers.fill(0);
    channelPressure = 0;
    pitchbendValue = 0;
    lastNoteOnKey = -1;
    lastNoteOffKey = -1;
    flags = 0;
}

void Channel::kill() {
    reset();
    ++changes;
}

void Channel::unlink(int key) {
    NoteState& n = notes[key];
    if (n.newer >= 0) notes[n.newer].older = n.older;
    if (n.older >= 0) notes[n.older].newer = n.newer;
    if (lastNoteOnKey == key) lastNoteOnKey = n.older;
    n.older = n.newer = -1;
}

void Channel::pushFront(int key) {
    if (lastNoteOnKey == key) return;
    unlink(key);
    NoteState& n = notes[key];
    n.older = lastNoteOnKey;
    if (lastNoteOnKey >= 0) notes[lastNoteOnKey].newer = std::int8_t(key);
    lastNoteOnKey = std::int8_t(key);
}

void Channel::noteOnHere(int key, int velocity, std::uint8_t tag) {
    NoteState& n = notes[key];
    n.velocity = std::int8_t(velocity);
    n.pressure = 0;
    n.tag = tag;
    ++n.count;
    pushFront(key);
    ++changes;
}

void Channel::noteOn(int key, int velocity, std::uint8_t tag) {
    if (key < 0 || key > 127) return;
    if (velocity == 0) return noteOff(key);
    noteOnHere(key, velocity, tag);
    for (Channel* p = parent; p; p = p->parent) p->noteOnHere(key, velocity, 0);
}

void Channel::noteOffHere(int key) {
    lastNoteOffKey = std::int8_t(key);
    notes[key].velocity = 0;
    notes[key].pressure = 0;
    ++changes;
    if (!active()) channelPressure = 0;
}

void Channel::noteOff(int key) {
    if (key < 0 || key > 127) return;
    for (Channel* c = this; c; c = c->parent) c->noteOffHere(key);
}

void Channel::pitchbend(int lsb, int msb) {
    for (Channel* c = this; c; c = c->parent) {
        c->pitchbendValue = std::int16_t((lsb & 0x7F) + 128 * (msb & 0x7F) - 8192);
        c->flags |= PitchBend;
        ++c->changes;
    }
}

void Channel::pressure(int v) {
    for (Channel* c = this; c; c = c->parent) {
        c->channelPressure = std::int8_t(v);
        c->flags |= ChannelPressure;
        ++c->changes;
    }
}

void Channel::aftertouch(int key, int v) {
    if (key < 0 || key > 127) return;
    for (Channel* c = this; c; c = c->parent) {
        c->notes[key].pressure = std::int8_t(v);
        c->flags |= KeyPressure;
        ++c->changes;
    }
}

void Channel::control(int ctrl, int v) {
    if (ctrl < 0 || ctrl > 127) return;
    for (Channel* c = this; c; c = c->parent) {
        c->controllers[ctrl] = std::int8_t(v);
        c->flags |= Controllers;
    }
}

void Channel::killNotes() {
    for (NoteState& n : notes) n = NoteState{};
    lastNoteOnKey = -1;
    channelPressure = 0;
}

void Channel::killControllers() { controllers.fill(0); }

bool Channel::active() const { return lastActiveNote() >= 0; }

int Channel::lastActiveNote(int from) const {
    for (int k = next(from); k >= 0; k = notes[k].older)
        if (notes[k].velocity > 0) return k;
    return -1;
}

int Channel::lastNoteOn(Midi::Bounds const& b, int from) const {
    for (int k = next(from); k >= 0; k = notes[k].older) {
        int v = notes[k].velocity;
        if (k >= b.lowKey && k <= b.highKey && v >= b.lowVel && v <= b.highVel) return k;
    }
    return -1;
}

int Channel::lastNoteOn(int low, int high, int from) const {
    return lastNoteOn(Midi::Bounds{std::int8_t(low < 0 ? 0 : low), 0, std::int8_t(high < 0 ? 0 : high), 127}, from);
}

int Channel::lowestActiveNote(Midi::Bounds const& b) const {
    for (int k = b.lowKey < 0 ? 0 : b.lowKey; k <= b.highKey && k < 128; ++k) {
        int v = notes[k].velocity;
        if (v > 0 && v >= b.lowVel && v <= b.highVel) return k;
    }
    return -1;
}

int Channel::highestActiveNote(Midi::Bounds const& b) const {
    for (int k = b.highKey; k >= 0 && k >= b.lowKey; --k) {
        int v = notes[k].velocity;
        if (v > 0 && v >= b.lowVel && v <= b.highVel) return k;
    }
    return -1;
}

} // namespace ZEZuvu
