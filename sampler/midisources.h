#pragma once
// Modulation source values a voice reads from a channel's MIDI state.
#include "plugin/channel.h"

namespace QX::MidiSources {

// An external control: value c of its controller around the user's offset
// o: -1..0 below the offset, 0..1 from it to the top. An offset at the top
// leaves no range above it, which reads as 0 rather than 0 / 0.
float externalControl(int c, int o) noexcept;

// Controller n / 127; numbers outside 0..127 raise std::out_of_range.
float controller(ZEZuvu::Channel const& channel, int n);

} // namespace QX::MidiSources
