#pragma once
// The small enumerations of sounds, groups, programs, slots and the bank,
// with their name tables for text, menus and documents.
#include <cstdint>
#include <string>

#include "plugin/enumnames.h"

namespace QX {

// How an LFO or step sequencer of a sound follows others.
enum class Sync : std::uint8_t { None = 0, Key = 1, Group = 2, Voice = 3 };
enum class GlideMode : std::uint8_t { Held = 0, All = 1 };
enum class VelMode : std::uint8_t { VelOnly = 0, VelAft = 1, AllPressure = 2 };
// Playback interpolation; Default leaves the choice to the next level.
enum class Quality : std::uint32_t { Default = 0, Draft = 1, Normal = 2, High = 3, Higher = 4, Offline1 = 5, Offline2 = 6 };
enum class ProgChangeMode : std::uint32_t { Performance = 0, Program = 1, Off = 2 };

const ZEZuvu::EnumTable& sync_table();
const ZEZuvu::EnumTable& glide_mode_table();
const ZEZuvu::EnumTable& vel_mode_table();
const ZEZuvu::EnumTable& quality_table();
const ZEZuvu::EnumTable& prog_change_mode_table();

// The quality names, or the interpolation names older documents used;
// std::invalid_argument carrying the text otherwise.
Quality parse_quality(const std::string& text);

} // namespace QX
