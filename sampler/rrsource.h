#pragma once
// Which round-robin counter a wave-matrix axis or a group trigger counts with.
#include <cstdint>

#include "plugin/enumnames.h"

namespace QX {

enum class RRSource : std::uint8_t {
    Default = 0, // the asking object's own counter
    Group = 1,
    Program = 2,
    MIDI = 3, // per key, in the channel's MIDI state
};

const ZEZuvu::EnumTable& rr_source_table();

} // namespace QX
