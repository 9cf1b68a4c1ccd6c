#include "plugin/mididispatch.h"

#include "foundation/log.h"

namespace ZEZuvu {

namespace {
// The instrument's log, made when the library loads so that the render
// thread only tests its level.
KRLib::Logger instrumentLog("Instrument");
} // namespace

KRLib::Logger& MidiHandlers::log() noexcept { return instrumentLog; }

MidiHandlers::MidiHandlers(bool perChannel) : omni_(Midi::Omni, nullptr) {
    if (perChannel) {
        channels_.reserve(16);
        for (Midi::Channel c = 0; c < 16; ++c) channels_.emplace_back(c, &omni_);
    }
}

void MidiHandlers::dispatch(MidiEvent const& e) {
    switch (e.status >> 4) {
    case 0x8: noteoff(e); break;
    case 0x9:
        if (e.data2 != 0)
            noteon(e);
        else
            noteoff(e);
        break;
    case 0xA: aftertouch(e); break;
    case 0xB: controller(e); break;
    case 0xC: programChange(e); break;
    case 0xD: pressure(e); break;
    case 0xE: pitchbend(e); break;
    default: break;
    }
}

void MidiHandlers::noteon(MidiEvent const& e) {
    instrumentLog.debug("NoteOn: {} @{}", int(e.data1), e.time);
    channel(e.channel()).noteOn(e.data1, e.data2, 0);
}

void MidiHandlers::noteoff(MidiEvent const& e) {
    instrumentLog.debug("NoteOff: {} @{}", int(e.data1), e.time);
    channel(e.channel()).noteOff(e.data1);
}

void MidiHandlers::aftertouch(MidiEvent const& e) { channel(e.channel()).aftertouch(e.data1, e.data2); }

void MidiHandlers::pressure(MidiEvent const& e) { channel(e.channel()).pressure(e.data1); }

void MidiHandlers::pitchbend(MidiEvent const& e) { channel(e.channel()).pitchbend(e.data1, e.data2); }

namespace {
// Lets go of a channel's held keys, here and in the states above it (the
// omni state), as their note-offs would. The keys stay in the channel's
// order with their counts: a key switch on the last key pressed and the
// "MIDI" round robin go on as the song left them, where hosts send these
// at every stop of the transport.
void killNotesOf(Channel& state) {
    for (int k = 0; k < 128; ++k)
        if (state.notes[std::size_t(k)].velocity > 0) state.noteOff(k);
    state.channelPressure = 0;
}
} // namespace

void MidiHandlers::controller(MidiEvent const& e) {
    Midi::Channel ch = e.channel();
    Channel& state = channel(ch);
    int n = e.data1;
    if (n <= 119) state.control(n, e.data2);
    switch (n) {
    case 66: sustenuto(ch, state.controllers[66] > 63); break;
    case 120:
        killVoices(ch);
        killNotesOf(state);
        break;
    case 121: state.killControllers(); break;
    case 123:
        allNotesOff(ch);
        killNotesOf(state);
        break;
    default: break;
    }
}

} // namespace ZEZuvu
