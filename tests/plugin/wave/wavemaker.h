#pragma once
// Memory waves built from a function of (channel, frame) for the analysis,
// loop detection and processing tests.
#include <cstdint>
#include <functional>
#include <memory>

#include "plugin/wave/wavesource.h"

namespace qxtest {

inline std::shared_ptr<ZEZuvu::Wave::RamSource> makeWave(std::uint32_t frames, std::uint8_t channels,
                                                         std::uint32_t rate,
                                                         const std::function<float(unsigned, unsigned)>& sample) {
    ZEZuvu::Wave::DataInfo info;
    info.frames = frames;
    info.channels = channels;
    info.rate = rate;
    info.start = 0;
    info.end = frames;
    info.bits = 32;
    ZEZuvu::Wave::Data data(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < frames; ++i) data.channel(c)[i] = sample(c, i);
    return std::make_shared<ZEZuvu::Wave::RamSource>(info, data);
}

} // namespace qxtest
