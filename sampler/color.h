#pragma once
// The colour the editor shows a group or a program slot in: four bytes,
// compared byte by byte.
#include <cstdint>

namespace QX {

struct Color {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;
    constexpr bool operator==(const Color&) const = default;
};

inline constexpr Color Blue{0, 0, 255, 255};

} // namespace QX
