#pragma once
// Mute and solo of a group or a program slot.
#include <cstdint>

namespace QX {

struct Soloable {
    // "false", "true", or muted because another item is soloed ("by-solo").
    enum class Muted : std::uint8_t { False = 0, True = 1, BySolo = 2 };
    Muted muted = Muted::False;
    bool solo = false;
    bool operator==(const Soloable&) const = default;
};

} // namespace QX
