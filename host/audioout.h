#pragma once
// Where a live render's blocks go, as a workstation's engine runs: to the
// sound card through RtAudio (ALSA, PulseAudio or PipeWire's stand-in for
// it, JACK), whose thread asks for each block when the card needs it; or,
// where there is no card (or none is wanted), to a clock of the host's own
// that asks for them at the pace of their time and plays them into
// nothing. Either way the blocks are rendered on that thread, never on the
// main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qxhost {

// The audio thread's work.
class BlockSource {
public:
    virtual ~BlockSource() = default;
    // Renders `frames` into the output's `channels` planes (none for the
    // clock), the block starting to be made at `now` (steady-clock
    // nanoseconds). False once the render is over: the output then stops.
    virtual bool fill(float* const* planes, unsigned channels, std::uint32_t frames, std::int64_t now) noexcept = 0;
};

// What the user asked for: "--audio" ("auto", "none" or an API's name),
// "--audio-device" (a part of a device's name), "--rate" and "--block".
struct AudioRequest {
    std::string api = "auto";
    std::string device;
    std::optional<double> rate;
    std::uint32_t block = 512;
};

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // What the output runs at once opened; the block is the most frames one
    // fill of a card asks for (the clock asks for a few blocks at a time).
    double rate() const noexcept { return rate_; }
    std::uint32_t block() const noexcept { return block_; }
    // "the clock", "ALSA \"hw:0,0\"" and the like, for what the host reports.
    std::string const& name() const noexcept { return name_; }
    bool clock() const noexcept { return clock_; }

    // Asks `source` for blocks until it says the render is over or `stop`.
    virtual void start(BlockSource& source) = 0;
    // Waits for the audio thread to leave; the source is free again.
    virtual void stop() = 0;
    // True once the source said the render is over (or the card failed).
    bool done() const noexcept { return done_.load(std::memory_order_acquire); }
    // The card's underruns (the clock's blocks that came late).
    std::uint64_t underruns() const noexcept { return underruns_.load(std::memory_order_relaxed); }
    // What stopped the card, when it failed on the way; empty otherwise.
    virtual std::string failure() const { return {}; }

protected:
    double rate_ = 44100;
    std::uint32_t block_ = 512;
    std::string name_;
    bool clock_ = true;
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> underruns_{0};
};

// The output the request means, opened for a bus of `channels`: the card
// the request names, or the default output of the first audio system that
// has one; the clock with "none", or (saying so on standard error) when
// "auto" finds no card that opens. A card the user named that does not
// open is an error: std::runtime_error with the audio system's words.
std::unique_ptr<AudioOut> openAudioOut(AudioRequest const& request, unsigned channels);

// The clock alone, at `rate` in blocks of `block` frames.
std::unique_ptr<AudioOut> clockOut(double rate, std::uint32_t block);

// The audio systems RtAudio was built with ("alsa", "pulse", "jack"), and
// the output devices of each, for "qxhost audio-devices".
std::vector<std::string> audioApis();
std::vector<std::string> audioDevices(std::string const& api);

} // namespace qxhost
