/*
 * Moves a live render's audio from the audio thread through a ring to a writer thread, which
 * appends it to a WAV image in memory. The image starts with a header for zero samples, and
 * `finish` stops the writer and puts the real header over it. `stop_` is guarded by the mutex; the
 * audio thread touches only the ring, its own interleaving buffer and the loss counter.
 */
#include "host/recorder.h"

#include "host/wavfile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qxhost {

namespace {
// How often the writer looks into the ring: a small part of what it holds.
constexpr std::chrono::milliseconds writerPeriod{10};
} // namespace

// The ring counts floats, not frames: 4 s of stereo at 48000 Hz ask for 384000, which the ring
// rounds up to 524288. It has room for two blocks at least, however short `seconds` is.
Recorder::Recorder(unsigned channels, std::uint32_t rate, std::uint32_t block, double seconds)
    : channels_(channels), rate_(rate), block_(std::max<std::uint32_t>(block, 1)),
      ring_(std::max<std::size_t>(std::size_t(std::ceil(seconds * rate)), 2 * block_) * channels),
      interleaved_(std::size_t(block_) * channels), bytes_(floatWavHeader(0, channels, rate)) {
    writer_ = std::thread([this] { write(); });
}

Recorder::~Recorder() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
}

void Recorder::record(float const* const* planes, std::uint32_t frames) noexcept {
    for (std::uint32_t done = 0; done < frames;) {
        // A longer call is cut into pieces that fit `interleaved_`, so that never grows here.
        const std::uint32_t n = std::min(frames - done, block_);
        for (std::uint32_t i = 0; i < n; ++i)
            for (unsigned c = 0; c < channels_; ++c) interleaved_[std::size_t(i) * channels_ + c] = planes[c][done + i];
        // All or nothing: a piece taken in part could end inside a frame and swap the channels of
        // everything after it.
        if (!ring_.pushAll(std::span<const float>(interleaved_.data(), std::size_t(n) * channels_)))
            lost_.fetch_add(n, std::memory_order_relaxed);
        done += n;
    }
}

void Recorder::append(float const* samples, std::size_t n) {
    const std::size_t held = bytes_.size() - FloatWavHeaderBytes;
    const std::size_t frameBytes = std::size_t(channels_) * 4;
    // Rounded down to whole frames, so a full file never ends inside one.
    const std::size_t room = (std::size_t(MaxWavBytes) - held) / frameBytes * frameBytes;
    std::size_t bytes = n * 4;
    if (bytes > room) {
        bytes = room;
        full_ = true;
    }
    bytes_.resize(bytes_.size() + bytes);
    std::memcpy(bytes_.data() + FloatWavHeaderBytes + held, samples, bytes);
}

void Recorder::write() {
    std::vector<float> chunk(std::max<std::size_t>(ring_.capacity() / 8, channels_));
    for (;;) {
        bool stopping = false;
        {
            std::lock_guard lock(mutex_);
            // Read before the ring is emptied. Read afterwards, it could end the loop with samples
            // pushed in between still in the ring.
            stopping = stop_;
        }
        // Once stopping, everything the audio thread recorded is in the ring.
        for (std::size_t n; (n = ring_.pop(chunk)) > 0;) append(chunk.data(), n);
        if (stopping) break;
        std::unique_lock lock(mutex_);
        // The audio thread never signals, so new samples are found when the period runs out; only
        // a stop wakes the writer early.
        wake_.wait_for(lock, writerPeriod, [this] { return stop_; });
    }
}

std::vector<std::uint8_t> Recorder::finish() {
    if (!writer_.joinable()) throw std::logic_error("A recording finished twice");
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    const std::uint64_t samples = (bytes_.size() - FloatWavHeaderBytes) / 4;
    frames_ = samples / channels_;
    const std::vector<std::uint8_t> header = floatWavHeader(samples, channels_, rate_);
    std::copy(header.begin(), header.end(), bytes_.begin());
    return std::move(bytes_);
}

} // namespace qxhost
