#pragma once
// A 32-bit float WAV file written from interleaved frames, to a temporary
// name first so an existing file is replaced only by a complete one.
#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

void writeFloatWav(std::string const& path, std::vector<float> const& interleaved, unsigned channels,
                   std::uint32_t rate);

} // namespace qxhost
