#pragma once
// What the time-stretch oscillators share about the sample oscillator they
// wrap: the wave they bind (with the stream source, null for a wave in
// memory), and how the inner reader is made and started. The inner reader
// takes the sample at the integer position; the wrapper does all shaping.
// The inner reader and its play state are built in the note's state memory.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "plugin/synth/oscillator.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/statepool.h"
#include "plugin/synth/streamoscillator.h"

namespace ZEZuvu::Wave {
class Streamer;
class Source;
} // namespace ZEZuvu::Wave

namespace ZEZuvu::Synth {

struct SourcedWaveSelection {
    const Wave::Source* source = nullptr; // null: the wave plays from memory
    const Wave::DataInfo* info = nullptr;
    Wave::Range range;
    std::uint64_t loop = NoLoop;
    const Wave::Data* data = nullptr;
};

// The bytes of state memory the inner reader and its play state take.
constexpr std::size_t InnerReaderBytes =
    std::max(sizeof(SingleWaveStreamOscillator), sizeof(SingleWaveRamSampleOscillator));

// A stream oscillator when the wave has a stream source, else a memory one;
// the root of the note's state memory.
StateRoot<AbstractSampleOscillator> makeInnerOscillator(StateMemory& memory, Wave::Streamer& streamer,
                                                        const SourcedWaveSelection& selection);

// Where in the wave the inner reader is; once it has read to its end (the
// wrapper still plays what it buffered), the frame where it stopped.
double innerPosition(const AbstractSampleOscillator& inner, const Oscillator::PlayState& innerState);

// Starts the inner reader with the outer trigger at quality 0.
// False when the inner oscillator found nothing to play (or no stream buffer).
bool startInnerOscillator(const DSPContext& ctx, const AbstractSampleOscillator& inner,
                          Oscillator::PlayState& innerState, Oscillator::Trigger trigger);

} // namespace ZEZuvu::Synth
