#pragma once
// Wave files as a loader reads them: through the parser the target is for
// first, then through the whole registry (as the tools ask it); then every
// frame of the result is read, the way playback would read it.
#include <cstddef>
#include <cstdint>

#include "plugin/wave/wavesource.h"

namespace qxfuzz {

// `type`: the type code of the registered parser the target is for.
void readWave(std::uint32_t type, const std::uint8_t* data, std::size_t size);

} // namespace qxfuzz
