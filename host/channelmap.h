#pragma once
// A bus's planes onto a sound card's channels: channel to channel as far
// as both go, a mono bus on every channel, the bus's channels mixed down on
// a mono card, the card's further channels silent. The audio thread's:
// allocates nothing.
#include <cstdint>

namespace qxhost {

// Frames [0, frames) of the bus go to frames [at, at + frames) of the card.
void mapChannels(float const* const* bus, unsigned busChannels, float* const* card, unsigned cardChannels,
                 std::uint32_t at, std::uint32_t frames) noexcept;

} // namespace qxhost
