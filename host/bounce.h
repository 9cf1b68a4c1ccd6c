#pragma once
// A bounce written to its WAV file as it renders: each block's frames go
// to the file (through a buffer of a few hundred kilobytes), and the
// header's sizes are set at the end, so a render holds no more of the song
// than that buffer however long it lasts.
#include "tools/cli/output.h"

#include <cstdint>
#include <vector>

namespace qxhost {

class BounceFile {
public:
    // Stages the header of an empty file in `out`.
    BounceFile(QXCli::Output& out, unsigned channels, std::uint32_t rate);

    // `frames` of each channel's plane, after those written before.
    void write(float const* const* planes, std::uint32_t frames);
    // The last frames and the header's sizes; `out` is then ready to commit.
    void finish();

    std::uint64_t frames() const noexcept { return frames_; }

private:
    void flush();

    QXCli::Output& out_;
    unsigned channels_;
    std::uint32_t rate_;
    std::uint64_t frames_ = 0;
    std::vector<float> interleaved_;
    std::size_t held_ = 0; // samples in `interleaved_`
};

} // namespace qxhost
