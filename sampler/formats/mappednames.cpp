/*
 * Converts mapped values between pin numbers and document names, with a separate lookup that
 * prefers a program slot's values.
 */
#include "sampler/formats/mappednames.h"

#include <algorithm>

#include "sampler/automationtargets.h"

namespace QX {

const ZEZuvu::EnumTable& mapped_table() { return mapped_names(); }

std::string text_mapped(std::uint32_t pin) { return std::string(mapped_name(std::min(pin, MappedPin::Count - 1))); }

std::uint32_t read_mapped(std::string_view text) { return parse_mapped(text); }

std::uint32_t read_slot_mapped(std::string_view text) {
    // Starting at 101 passes over the set's names: "Volume" gives 103 here.
    for (std::uint32_t pin = MappedPin::FirstSlotValue; pin < MappedPin::Count; ++pin)
        if (mapped_name(pin) == text) return pin;
    return parse_mapped(text);
}

} // namespace QX
