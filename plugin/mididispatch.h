#pragma once
// The instrument's MIDI handlers: every event is turned into a call of a
// virtual handler by its status, while the channel states follow the events.
// Runs on the render thread between sub-blocks; nothing here allocates.
#include "plugin/channel.h"
#include "plugin/midi.h"

#include <vector>

namespace KRLib {
class Logger;
}

namespace ZEZuvu {

class MidiHandlers {
public:
    // With perChannel, 16 channel states sit under the omni state.
    explicit MidiHandlers(bool perChannel);
    virtual ~MidiHandlers() = default;

    // In line: every voice asks for its channel on every pass.
    Channel& channel(Midi::Channel c) { return c >= Midi::Omni || channels_.empty() ? omni_ : channels_[c]; }
    Channel const& channel(Midi::Channel c) const {
        return c >= Midi::Omni || channels_.empty() ? omni_ : channels_[c];
    }

    // Calls the handler for the event's status; bytes outside 0x80..0xEF are consumed without a call.
    void dispatch(MidiEvent const& e);

    virtual void killVoices(Midi::Channel channel) = 0;
    virtual void noteon(MidiEvent const& e);
    virtual void noteoff(MidiEvent const& e);
    virtual void programChange(MidiEvent const& e) {}
    virtual void allNotesOff(Midi::Channel channel) {}
    virtual void controller(MidiEvent const& e);
    virtual void aftertouch(MidiEvent const& e);
    virtual void pressure(MidiEvent const& e);
    virtual void pitchbend(MidiEvent const& e);
    virtual void sustenuto(Midi::Channel channel, bool on) {}
    virtual bool ignore(MidiEvent const& e) const { return false; }

    // The "Instrument" log of the default handlers.
    static KRLib::Logger& log() noexcept;

private:
    Channel omni_;
    std::vector<Channel> channels_;
};

} // namespace ZEZuvu
