#pragma once
// The two threads of a host: the audio thread pulls the blocks of a render
// while the main thread turns its run loop, so what the plug-in leaves to
// the main thread (timers, idle tasks, deferred frees) runs as it does in a
// digital audio workstation. The two take turns: the audio thread hands
// the main thread one pass of its run loop (what is due runs, nothing
// waits) at fixed points of the render's own time and goes on when that
// pass is over, so a render comes out the same at every run.
#include <cstdint>
#include <functional>

namespace qxhost {

// What the work calls at its turns.
using Turn = std::function<void()>;

// Runs `work` on a thread of its own while the calling thread serves the
// turns it asks for; returns when the work is done and rethrows what it
// threw.
void renderAside(std::function<void(Turn const& turn)> const& work);

// One pass of the calling thread's run loop in the default mode.
void turnRunLoop();

// When a render hands the main thread its turns: every `seconds` of audio,
// the first once that much has rendered. Each turn costs two thread
// switches, more than the engine's own work on a quiet block of 64 frames:
// a turn every 10 ms of audio was a third of a sparse song's render at 512
// frames. A render runs many times faster than real time, so a turn every
// 100 ms of audio still comes far more often than any of the plug-in's
// timers falls due.
class TurnPacer {
public:
    static constexpr double Interval = 0.1; // seconds of audio

    explicit TurnPacer(double rate, double seconds = Interval);
    // True when the render, now at frame `position`, has reached the next
    // turn; the one after it is due at the next whole interval.
    bool due(std::uint64_t position) noexcept;

private:
    std::uint64_t every_, next_;
};

} // namespace qxhost
