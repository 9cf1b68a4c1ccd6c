#pragma once
// What host automation and MIDI learn can drive: the 121 targets of sounds
// and program slots (`Mapped`), the parameters of the send effects, how a
// key finds its owner in a performance, the host parameter made for a key,
// and the removal of bindings whose owner has left the performance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "plugin/enumnames.h"
#include "plugin/parameter.h"
#include "sampler/automationmapping.h"

namespace QX {

class Effect;
class Performance;
class ProgramSlot;
class SoundParams;

// The targets in their stored order: 0 to 100 values of a sound-parameter
// set, 101 to 120 values of a program slot.
enum class Mapped : std::int32_t {
    Volume = 0, Pan, Glide, Velocity, VelocityOffset, Start, Delay,
    Filter_1_Cutoff, Filter_1_Resonance, Filter_1_Drive, Filter_1_Type, Filter_1_Slope,
    Filter_2_Cutoff, Filter_2_Resonance, Filter_2_Drive, Filter_2_Type, Filter_2_Slope,
    AEG_Amp, AEG_Attack, AEG_Attack_Curve, AEG_Decay_1, AEG_Decay_1_Curve, AEG_Level_1, AEG_Decay_2,
    AEG_Decay_2_Curve, AEG_Sustain, AEG_Release, AEG_Release_Curve,
    Env_1_Amp = 28, Env_2_Amp = 39,  // then levels, times and curves as the names say
    Lfo_1_Mode = 50, Lfo_2_Mode = 58, // then rate, beat, fade-in, pos, sync, type, amp
    Seq_1_Mode = 66, Seq_2_Mode = 75, Seq_3_Mode = 84,
    Send_Pre_Fader_1 = 93, Send_Level_1, Send_Pre_Fader_2, Send_Level_2, Send_Pre_Fader_3, Send_Level_3,
    Insert_Param_1 = 99, Insert_Param_2 = 100,
    Transpose = 101, Detune, Slot_Volume, Slot_Pan,
    Slot_Send_Pre_Fader_1 = 105, Slot_Send_Level_1, Slot_Send_Pre_Fader_2, Slot_Send_Level_2,
    Slot_Send_Pre_Fader_3, Slot_Send_Level_3,
    ArpOn = 111, ArpHold, ArpPattern, ArpRate, ArpSize, ArpMode, ArpOctave, ArpLength, ArpShuffle, ArpStrum,
};

inline constexpr std::uint32_t MappedCount = 121;
inline constexpr std::uint32_t FirstSlotTarget = 101;

constexpr bool sound_target(std::uint32_t v) noexcept { return v < FirstSlotTarget; }
constexpr bool slot_target(std::uint32_t v) noexcept { return v >= FirstSlotTarget && v < MappedCount; }

// The 121 names ("Filter 1 Cutoff", "Seq 3 Step Interpolation"), built once.
// Names repeat between the sound and the slot ("Volume" is 0 and 103);
// reading a name gives the first.
const ZEZuvu::EnumTable& mapped_names();
std::string_view mapped_name(std::uint32_t value);
// std::invalid_argument "Could not match input: " and the text when no name
// is the whole text.
std::uint32_t parse_mapped(std::string_view text);

// The owner a key names in a performance.
using AutomationHolder = std::variant<SoundParams*, ProgramSlot*, Effect*>;

// The owner of the key in the performance: one of its send effects by
// identity, else a sound set (targets 0 to 100) of a program its slots play,
// else one of its slots (targets 101 to 120); nothing when it has none.
std::optional<AutomationHolder> find_holder(const Performance& performance, const mapping_key& key);

// The key of a target of the owner with that identity. A target above 120
// raises std::invalid_argument with an empty message; an owner that the
// performance does not hold for that target, std::invalid_argument with the
// identity's text.
mapping_key find_automation_target(const Performance& performance, std::uint32_t target, const KRLib::UUID& owner);

// The key of parameter n of a send effect.
mapping_key effect_key(const Effect& effect, int n);

// A new host parameter that reads and writes the target of a key in the
// performance: std::invalid_argument (as find_automation_target) when the
// key names no owner there, std::bad_variant_access when the owner's kind
// does not carry the target.
KRLib::Ref<ZEZuvu::Parameter> key_to_parameter(const Performance& performance, const mapping_key& key);
KRLib::Ref<ZEZuvu::Parameter> key_to_parameter(const AutomationHolder& holder, const mapping_key& key);

// Drops the bindings of both tables whose owner the performance no longer
// holds and gives the others fresh parameters over the performance's own
// owners. True when a binding was dropped. Main thread, under the plug-in
// lock when the performance is live.
bool prune(Performance& performance);
// Fresh parameters for the bindings whose owner the performance holds (a
// copy with its own slots or effects); the others are kept as they are.
void rebind(Performance& performance);
// After a move: effect parameters that pointed at `from`'s effects point at
// the same slots of `to`. Allocates nothing.
void retarget_effects(Performance& to, const Performance& from) noexcept;

} // namespace QX
