#pragma once
// The MIDI a render sends: a note list ("KEY:VEL:START:LEN,...", times in
// seconds) or a standard MIDI file, as events at sample frames.
#include "host/tempomap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct TimedEvent {
    std::uint64_t frame;
    std::uint8_t status, data1, data2;
};

std::vector<TimedEvent> parseNotes(std::string const& list, double rate);
// A standard MIDI file: its channel events at their frames, timed through
// the file's tempo map, which the host's transport follows too.
struct Song {
    std::vector<TimedEvent> events;
    TempoMap tempo;
};
Song readMidiFile(std::string const& path, double rate);

} // namespace qxhost
