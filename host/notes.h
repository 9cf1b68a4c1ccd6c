#pragma once
// The MIDI a render sends: a note list ("KEY:VEL:START:LEN,...", times in
// seconds) or a standard MIDI file, as events at sample frames.
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

struct TimedEvent {
    std::uint64_t frame;
    std::uint8_t status, data1, data2;
};

std::vector<TimedEvent> parseNotes(std::string const& list, double rate);
std::vector<TimedEvent> readMidiFile(std::string const& path, double rate);

} // namespace qxhost
