#pragma once
// The instance's MIDI output as a host receives it: every packet of the
// output callback at its block's sample time plus its frame offset, then
// written as a standard MIDI file (format 0, 480 ticks per quarter note,
// with the session's tempo).
#include "platform/audiounit/AudioUnit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

class MidiOut {
public:
    struct Event {
        std::uint64_t frame;
        std::vector<std::uint8_t> bytes;
    };

    // Asks the unit to pass its MIDI output here.
    void attach(AudioUnit unit);
    static OSStatus receive(void* self, const AudioTimeStamp* ts, UInt32 output, const MIDIPacketList* list);

    std::vector<Event> const& events() const { return events_; }
    // The standard MIDI file of the events.
    std::vector<std::uint8_t> bytes(double rate, double tempo) const;

private:
    std::vector<Event> events_;
};

} // namespace qxhost
