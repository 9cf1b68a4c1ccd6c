// Standard MIDI files, as the arpeggiator's pattern import reads them.
#include <exception>
#include <span>

#include "plugin/midifile.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // The file is parsed while it is constructed, so the try has to enclose the declaration.
        const ZEZuvu::MidiFile file(std::span<const std::uint8_t>(data, size));
        std::size_t events = 0;
        // Adding up event counts and name lengths visits every track that was parsed.
        for (const auto& track : file.tracks) events += track.events.size() + track.name.size();
        qxfuzz::use(events);
    } catch (const std::exception&) {
    }
    return 0;
}
