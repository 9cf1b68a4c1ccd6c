#pragma once
// Arpeggiator patterns from standard MIDI files: each track with notes that
// start after tick 0 becomes one pattern (rate from the smallest distance
// between note starts, size from the track's length, steps on where notes
// start, relative to the track's first note). Main thread only.
#include "plugin/dsp/arpeggiator.h"
#include "plugin/midifile.h"

#include <optional>
#include <vector>

namespace ZEZuvu::FX {

// The pattern of one track, or nothing for a track without a note starting
// after tick 0. A spacing that is no plain 1/n length raises
// std::invalid_argument "Invalid beat modifiers".
std::optional<Arpeggiator::Params> arpeggiator_pattern(MidiFile const& file, MidiFile::Track const& track);

// The patterns of every such track, in file order; the first failing track
// ends the import with its error.
std::vector<Arpeggiator::Params> arpeggiator_patterns(MidiFile const& file);

} // namespace ZEZuvu::FX
