/*
 * Default text output and input, working on the variant's active alternative; a parsed value goes
 * back through the virtual setter, and a failed parse leaves the parameter unchanged.
 */
#include "plugin/vparam.h"

namespace ZEZuvu {

void VParam::print(std::ostream& out) const {
    std::visit(
        [&](auto x) {
            if constexpr (sizeof(x) == 1)
                out << int(x);
            else
                out << x;
        },
        value());
}

void VParam::read(std::istream& in) {
    ValueVariant v = value();
    switch (v.index()) {
    // Narrow integers are parsed as int32, because a stream would read an int8 or uint8 as one
    // character.
    case 0: case 1: case 2: case 3: case 4: {
        std::int32_t i = 0;
        if (in >> i) value(ValueVariant(i));
        break;
    }
    case 5: {
        std::uint32_t u = 0;
        if (in >> u) value(ValueVariant(u));
        break;
    }
    default:
        std::visit(
            [&](auto x) {
                if (in >> x) value(ValueVariant(x));
            },
            v);
    }
}

} // namespace ZEZuvu
