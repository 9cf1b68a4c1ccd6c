#pragma once
// The MIDI state of one channel: held keys in the order they were pressed,
// controllers, pressure and pitch bend. Changes also reach the parent state,
// so an omni state sees every change of its channels. Used on the render
// thread: nothing here allocates.
#include "plugin/midi.h"

#include <array>
#include <cstdint>

namespace ZEZuvu {

class Channel {
public:
    enum Flag : std::uint8_t { Controllers = 2, PitchBend = 4, ChannelPressure = 8, KeyPressure = 16 };

    struct NoteState {
        std::int8_t velocity = 0; // 0 = not held
        std::int8_t pressure = 0;
        std::uint8_t tag = 0; // the note's extra byte, its detune in cents
        std::int8_t older = -1;
        std::int8_t newer = -1;
        // Note-ons of the key since the state last reset it, wrapping at 256:
        // the "MIDI" round-robin counter.
        std::uint8_t count = 0;
    };

    explicit Channel(Midi::Channel channel = Midi::Omni, Channel* parent = nullptr);

    void kill();
    void noteOn(int key, int velocity, std::uint8_t tag);
    void noteOn(MidiEvent const& e) { noteOn(e.data1, e.data2, e.tag); }
    void noteOff(int key);
    void pitchbend(int lsb, int msb);
    void pressure(int v);
    void aftertouch(int key, int v);
    void control(int ctrl, int v);
    void killNotes();
    void killControllers();

    bool active() const;
    int lastActiveNote(int from = -1) const;
    int lastNoteOn(Midi::Bounds const& bounds, int from = -1) const;
    int lastNoteOn(int low, int high, int from = -1) const;
    int lowestActiveNote(Midi::Bounds const& bounds) const;
    int highestActiveNote(Midi::Bounds const& bounds) const;
    int lowestActiveNote() const { return lowestActiveNote(Midi::Bounds{}); }
    int highestActiveNote() const { return highestActiveNote(Midi::Bounds{}); }

    std::uint8_t flags = 0;
    std::array<std::int8_t, 128> controllers{};
    std::array<NoteState, 128> notes{};
    std::uint64_t changes = 0;
    Channel* parent = nullptr;
    Midi::Channel channel = Midi::Omni;
    std::int8_t lastNoteOnKey = -1; // head of the key list
    std::int8_t lastNoteOffKey = -1;
    std::int8_t channelPressure = 0;
    std::int16_t pitchbendValue = 0; // -8192 .. 8191

private:
    void reset();
    void unlink(int key);
    void pushFront(int key);
    void noteOnHere(int key, int velocity, std::uint8_t tag);
    void noteOffHere(int key);
    int next(int from) const { return from < 0 ? lastNoteOnKey : notes[from].older; }
};

} // namespace ZEZuvu
