#pragma once
// The names of the values that MIDI learn and host automation can drive,
// as performance documents write a mapping's "pin". The model numbers a
// mapped value by its position in this list: 0 to 100 are values of a
// sound-parameter set, 101 to 120 values of a program slot. Names repeat
// (the slot's volume is "Volume" like the set's); reading takes the first.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uuid.h"
#include "plugin/enumnames.h"
#include "sampler/automationmapping.h"

namespace QX {

struct MappedPin {
    static constexpr std::uint32_t Count = 121;
    static constexpr std::uint32_t FirstSlotValue = 101;
    static constexpr std::uint32_t Transpose = 101;
    static constexpr std::uint32_t Detune = 102;
    static constexpr std::uint32_t Volume = 103;
    static constexpr std::uint32_t Pan = 104;
    static constexpr std::uint32_t SendLevel1 = 106; // then 108, 110 for sends 2, 3

    static constexpr std::uint32_t sendLevel(std::size_t send) { return SendLevel1 + 2 * std::uint32_t(send); }
    static constexpr bool soundValue(std::uint32_t pin) { return pin < FirstSlotValue; }
};


const ZEZuvu::EnumTable& mapped_table();
// The name of a pin, clamped into the list.
std::string text_mapped(std::uint32_t pin);
// The first pin of that name; std::invalid_argument "Could not match
// input: " and the text otherwise.
std::uint32_t read_mapped(std::string_view text);
// The pin of a slot's own value of that name ("Send Pre Fader 1" is the
// slot's, 105, not the set's, 93), else as read_mapped.
std::uint32_t read_slot_mapped(std::string_view text);

} // namespace QX
