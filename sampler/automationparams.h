#pragma once
// The host parameters of automation targets. A parameter refers to the live
// field of its owner, never a copy, so every write changes the sound at once
// and every read shows the field, whoever set it. It keeps its sound set or
// slot alive, so a binding whose owner left the performance writes into an
// orphan until it is pruned, never into freed memory. Reads and writes
// allocate nothing and take no lock (render and host threads).
#include <cstdint>
#include <string>

#include "plugin/parameter.h"

namespace QX {

class Effect;
class ProgramSlot;
class SoundParams;

// How a target's value becomes a host parameter.
enum class TargetKind : std::uint8_t {
    Gain2, Gain1, Bipolar, Unit0, Unit1, Time, Cutoff, Rate,
    Int0To127, IntPm127, IntPm50, Byte0To7, Byte1To32, Int0To4, Switch, Enumeration,
};

// The kind of target 0 to 120 (std::invalid_argument with an empty message
// above).
TargetKind target_kind(std::uint32_t target);

// The parameter of a sound-set target (0 to 100) or of a slot target (101 to
// 120). std::invalid_argument (empty message) above 120.
KRLib::Ref<ZEZuvu::Parameter> make_sound_parameter(SoundParams& sound, std::uint32_t target);
KRLib::Ref<ZEZuvu::Parameter> make_slot_parameter(ProgramSlot& slot, std::uint32_t target);

// Parameter n of a send effect, following whatever unit the effect holds at
// the time of each access; past the unit's list it stands for the shared
// placeholder. `effect` must outlive it or be retargeted.
KRLib::Ref<ZEZuvu::Parameter> make_effect_parameter(Effect& effect, int n);

// The effect an effect parameter refers to, or null for other parameters.
Effect* effect_of(const ZEZuvu::Parameter& p);
// Points an effect parameter at another effect (the same slot of a moved
// performance).
void retarget(ZEZuvu::Parameter& p, Effect& effect) noexcept;

} // namespace QX
