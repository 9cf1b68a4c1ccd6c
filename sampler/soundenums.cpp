/*
 * Pairs the numbers of each small enumeration with their names, value and name sharing an index,
 * and turns quality text back into a number. Each table is a function-local static, built on the
 * first call and the same object ever after; parse_quality() reads the quality table that way.
 */
#include "sampler/soundenums.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "plugin/synth/interpolation.h"

namespace QX {

const ZEZuvu::EnumTable& sync_table() {
    static const std::array<int, 4> values{0, 1, 2, 3};
    static const std::array<std::string_view, 4> names{"None", "Key", "Group", "Voice"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

const ZEZuvu::EnumTable& glide_mode_table() {
    static const std::array<int, 2> values{0, 1};
    static const std::array<std::string_view, 2> names{"Held", "All"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

const ZEZuvu::EnumTable& vel_mode_table() {
    static const std::array<int, 3> values{0, 1, 2};
    static const std::array<std::string_view, 3> names{"Vel only", "Vel + Aft", "All Pressure"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

const ZEZuvu::EnumTable& quality_table() {
    static const std::array<int, 7> values{0, 1, 2, 3, 4, 5, 6};
    static const std::array<std::string_view, 7> names{"Default", "Draft",     "Normal",   "High",
                                                       "Higher",  "Offline 1", "Offline 2"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

const ZEZuvu::EnumTable& prog_change_mode_table() {
    static const std::array<int, 3> values{0, 1, 2};
    static const std::array<std::string_view, 3> names{"Performance", "Program", "Off"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

// The comparison is exact, case included, and the first match wins: a text found in both lists
// takes its meaning from the quality table. There "High" sits at index 3 and gives Quality::High.
Quality parse_quality(const std::string& text) {
    const ZEZuvu::EnumTable& t = quality_table();
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == text) return Quality(t.values[i]);
    // The index itself becomes the Quality, so the order of the interpolation names decides the
    // result.
    for (int i = 0; i < ZEZuvu::InterpolationModeCount; ++i)
        if (text == ZEZuvu::InterpolationModeNames[i]) return Quality(i);
    throw std::invalid_argument(text);
}

} // namespace QX
