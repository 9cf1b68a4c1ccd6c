/*
 * Scales 7-bit MIDI values to floats a voice can use as modulation.
 */
#include "sampler/midisources.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace QX::MidiSources {

float externalControl(int c, int o) noexcept {
    c = std::clamp(c, 0, 127);
    o = std::clamp(o, 0, 127);
    // c < o means o is at least 1 here, so nothing divides by 0. With o = 64, c = 32 gives -0.5.
    if (c < o) return -1.0f + std::clamp(float(c) / float(o), 0.0f, 1.0f);
    if (o == 127) return 0.0f;
    return std::clamp(float(c - o) / float(127 - o), 0.0f, 1.0f);
}

float controller(ZEZuvu::Channel const& channel, int n) {
    if (n < 0 || n > 127) throw std::out_of_range("Invalid MIDI controller number: " + std::to_string(n));
    return float(channel.controllers[std::size_t(n)]) / 127.0f;
}

} // namespace QX::MidiSources
