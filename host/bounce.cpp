/*
 * Gathers the rendered planes as interleaved floats and appends them to the output whenever the
 * buffer fills. A header with zero sizes goes out first to hold its place; finish() flushes the
 * remainder and writes the real header over it, so it has to be the last call.
 */
#include "host/bounce.h"

#include "host/wavfile.h"

#include <algorithm>

namespace qxhost {

namespace {
// Samples gathered before they go to the file: few writes, little memory.
constexpr std::size_t BufferSamples = 1 << 16;

std::span<const std::uint8_t> bytesOf(float const* samples, std::size_t n) {
    // The machine is little-endian, as WAV is.
    return {reinterpret_cast<const std::uint8_t*>(samples), n * sizeof(float)};
}
} // namespace

// The buffer holds whole frames only: six channels give 65536 / 6 = 10922 frames, 65532 samples.
// write() can therefore test for a full buffer once per frame.
BounceFile::BounceFile(QXCli::Output& out, unsigned channels, std::uint32_t rate)
    : out_(out), channels_(channels), rate_(rate),
      interleaved_(std::max<std::size_t>(BufferSamples / channels, 1) * channels) {
    out_.append(floatWavHeader(0, channels_, rate_));
}

void BounceFile::write(float const* const* planes, std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (held_ == interleaved_.size()) flush();
        for (unsigned c = 0; c < channels_; ++c) interleaved_[held_++] = planes[c][i];
    }
    frames_ += frames;
}

void BounceFile::flush() {
    out_.append(bytesOf(interleaved_.data(), held_));
    held_ = 0;
}

void BounceFile::finish() {
    flush();
    out_.overwrite(0, floatWavHeader(frames_ * channels_, channels_, rate_));
}

} // namespace qxhost
