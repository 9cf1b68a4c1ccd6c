#pragma once
// The audio a host feeds into the instance's input bus: a WAV file read
// whole (PCM 8 to 32 bits or 32-bit float), handed out block by block from
// the input render callback at the block's sample time.
#include "platform/audiounit/AudioUnit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxhost {

class InputFile {
public:
    // Throws std::runtime_error naming the file when it is no WAV file we can read.
    explicit InputFile(std::string const& path);

    unsigned channels() const { return unsigned(planes_.size()); }
    std::uint32_t rate() const { return rate_; }
    std::uint64_t frames() const { return planes_.empty() ? 0 : planes_[0].size(); }
    std::vector<float> const& channel(unsigned c) const { return planes_.at(c); }

    // Connects the file to input element 0 of the unit.
    void attach(AudioUnit unit);

    // The input render callback: the frames at the time stamp's sample time,
    // silence past the end; a mono file feeds every channel.
    static OSStatus render(void* self, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                           UInt32 frames, AudioBufferList* list);

private:
    std::vector<std::vector<float>> planes_;
    std::uint32_t rate_ = 0;
};

} // namespace qxhost
