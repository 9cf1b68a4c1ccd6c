#pragma once
// What a live render played, kept as a WAV file. The audio thread hands
// each block's frames to a ring and goes on; a writer thread of the
// recorder moves them into the file's bytes, and the file is whole once
// the recording ends. The audio thread neither waits nor allocates: frames
// that find the ring full (the writer was held up for seconds) are lost
// and counted.
#include "host/ring.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qxhost {

class Recorder {
public:
    // `block` is the most frames one call of `record` brings; the ring
    // holds `seconds` of audio.
    Recorder(unsigned channels, std::uint32_t rate, std::uint32_t block, double seconds = 4);
    ~Recorder();
    Recorder(Recorder const&) = delete;
    Recorder& operator=(Recorder const&) = delete;

    // The audio thread: `frames` of each channel's plane.
    void record(float const* const* planes, std::uint32_t frames) noexcept;

    // Ends the recording (the audio thread has stopped): the WAV file of
    // everything recorded. Once only.
    std::vector<std::uint8_t> finish();

    unsigned channels() const noexcept { return channels_; }
    // After `finish`: the frames in the file, those lost on the way, and
    // whether the file reached the most a WAV file holds and stopped there.
    std::uint64_t frames() const noexcept { return frames_; }
    std::uint64_t lost() const noexcept { return lost_.load(std::memory_order_relaxed); }
    bool full() const noexcept { return full_; }

private:
    void write();
    void append(float const* samples, std::size_t n);

    unsigned channels_;
    std::uint32_t rate_, block_;
    SpscRing<float> ring_;
    std::vector<float> interleaved_; // the audio thread's
    std::atomic<std::uint64_t> lost_{0};
    // The writer's, and the caller's once it has stopped.
    std::vector<std::uint8_t> bytes_;
    std::uint64_t frames_ = 0;
    bool full_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread writer_;
};

} // namespace qxhost
