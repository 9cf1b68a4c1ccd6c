#include "plugin/instrument.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace ZEZuvu {

Instrument::Instrument(std::shared_ptr<ParameterHandler> parameters, Busses busses, int presets,
                       KRLib::ProductInfo const& product, int latency, Flags flags, std::size_t floatWorkBuffers,
                       std::size_t doubleWorkBuffers)
    : AudioPlugin(Type::Instrument, std::move(parameters), std::move(busses), presets, product, latency, flags,
                  floatWorkBuffers, doubleWorkBuffers),
      MidiHandlers(flags.contains(Flag::PerChannelMidi)) {}

void Instrument::processMidiEvents(MidiEvent const* events, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!ignore(events[i])) queue_.push(events[i]);
}

void Instrument::process(int frames) {
    if (frames < 1) return;
    startBlock(frames);
    if (blocked_) queue_.clear();
    queue_.process(
        frames, [this](int offset, int n) { process(offset, n); }, [this](MidiEvent const& e) { dispatch(e); });
}

void Instrument::block(bool on) {
    std::lock_guard lock(processLock);
    bool was = blocked_;
    blocked_ = on;
    if (!was) {
        allNotesOff(Midi::Omni);
        killVoices(Midi::Omni);
    }
}

namespace Async {

Instrument::Instrument(KRLib::Async::PollQueue& pollQueue, std::shared_ptr<ParameterHandler> parameters,
                       Busses busses, int presets, KRLib::ProductInfo const& product, int latency, Flags flags,
                       std::size_t floatWorkBuffers, std::size_t doubleWorkBuffers)
    : ZEZuvu::Instrument(std::move(parameters), std::move(busses), presets, product, latency, flags,
                         floatWorkBuffers, doubleWorkBuffers),
      scheduler_(pollQueue) {}

void Instrument::reserveTasks(std::size_t tasks) {
    {
        std::lock_guard lock(processLock);
        scheduler_.reserve(tasks);
    }
    tasks_.resize(tasks);
}

// A negative share, like an offline render, waits for the disk as long as
// it takes: tests that render faster than real time and compare what
// streamed notes play ask for that.
void Instrument::startBlock(int frames) {
    deadline_ = {};
    const double rate = context().samplerate;
    if (!offline && frames > 0 && rate > 0 && diskWait >= 0) {
        const auto share = std::chrono::duration<double>(diskWait * double(frames) / rate);
        // Never the zero time point, which means no deadline.
        deadline_ = std::max(KRLib::Async::Deadline(std::chrono::nanoseconds(1)),
                             std::chrono::steady_clock::now() +
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(share));
    }
}

void Instrument::process(int offset, int frames) {
    if (frames == 0) return;
    KRLib::Async::Scheduler::Enable enable(scheduler_);
    KRLib::Async::Future<> f = parallel_process(offset, frames);
    scheduler_.run(deadline_);
    // The streamer settles every fill at the deadline; what may still wait
    // is some other read, and the block cannot end before it.
    if (!f.available()) scheduler_.run(KRLib::Async::Deadline{});
    f.get();
}

} // namespace Async
} // namespace ZEZuvu
