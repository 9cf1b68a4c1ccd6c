#pragma once
// Reader of standard MIDI files (formats 0 and 1), used to import
// arpeggiator patterns. Every length read from the file is checked against
// the bytes really there: a truncated or hostile file throws, never reads
// past its data.
#include "plugin/midi.h"

#include "foundation/stream.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ZEZuvu {

class MidiFile {
public:
    struct Track {
        std::string name;
        std::int32_t length = 0; // tick of the end-of-track event
        std::vector<MidiEvent> events; // absolute tick times
    };

    // Reads the whole file.
    explicit MidiFile(std::span<const std::uint8_t> bytes);
    explicit MidiFile(KRLib::IO::InStream& in);

    std::uint16_t format = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    double tempo = 120;
    std::vector<Track> tracks;
    std::uint32_t division = 960;
};

} // namespace ZEZuvu
