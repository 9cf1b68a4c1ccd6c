#pragma once
// A 32-bit float WAV file made from interleaved frames.
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

// The most sample bytes a WAV file's 32-bit sizes leave room for.
constexpr std::uint64_t MaxWavBytes = 0xFFFFFF00u;

std::vector<std::uint8_t> floatWav(std::vector<float> const& interleaved, unsigned channels, std::uint32_t rate);

// The header alone, for a file whose samples follow it: always of this size.
constexpr std::size_t FloatWavHeaderBytes = 58;
std::vector<std::uint8_t> floatWavHeader(std::uint64_t samples, unsigned channels, std::uint32_t rate);

} // namespace qxhost
