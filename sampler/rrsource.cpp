/*
 * Builds, on first use, one shared table that pairs the values 0 to 3 with their names.
 */
#include "sampler/rrsource.h"

#include <array>
#include <string_view>

namespace QX {

const ZEZuvu::EnumTable& rr_source_table() {
    static const std::array<int, 4> values{0, 1, 2, 3};
    static const std::array<std::string_view, 4> names{"Default", "Group", "Program", "MIDI"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

} // namespace QX
