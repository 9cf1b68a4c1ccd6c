#pragma once
// The plug-in base of instruments: queues host MIDI between blocks, renders
// each block in sub-blocks cut at the events' times and dispatches every
// event to its handler. Async::Instrument renders each sub-block as
// cooperative tasks on a scheduler it installs on the render thread.
#include "foundation/future.h"
#include "foundation/scheduler.h"
#include "foundation/taskpool.h"
#include "plugin/audioplugin.h"
#include "plugin/mididispatch.h"
#include "plugin/midiqueue.h"

namespace ZEZuvu {

class Instrument : public AudioPlugin, public MidiHandlers {
public:
    Instrument(std::shared_ptr<ParameterHandler> parameters, Busses busses, int presets,
               KRLib::ProductInfo const& product, int latency, Flags flags, std::size_t floatWorkBuffers,
               std::size_t doubleWorkBuffers);

    using AudioPlugin::process;
    void process(int frames) override;
    void processMidiEvents(MidiEvent const* events, std::size_t count) override;
    // Renders the sub-block [offset, offset + frames).
    virtual void process(int offset, int frames) = 0;

    // While blocked, every block starts by dropping the queue.
    void block(bool on);
    bool blocked() const { return blocked_; }
    MidiQueue const& queue() const { return queue_; }

protected:
    // Called as a block of `frames` frames starts, before its first sub-block.
    virtual void startBlock(int frames) { (void)frames; }

private:
    MidiQueue queue_;
    bool blocked_ = false;
};

namespace Async {

class Instrument : public ZEZuvu::Instrument {
public:
    Instrument(KRLib::Async::PollQueue& pollQueue, std::shared_ptr<ParameterHandler> parameters, Busses busses,
               int presets, KRLib::ProductInfo const& product, int latency, Flags flags,
               std::size_t floatWorkBuffers, std::size_t doubleWorkBuffers);

    using ZEZuvu::Instrument::process;
    // Unless the render is offline, the sub-blocks of a block wait for the
    // disk until `diskWait` times the block's duration after its start,
    // then play what has arrived.
    void process(int offset, int frames) override;
    // Starts the work of one sub-block; the future completes when it is done.
    virtual KRLib::Async::Future<> parallel_process(int offset, int frames) = 0;

    // Main thread: room for `tasks` continuations pending at once in a
    // render pass (the scheduler's queue and this instrument's share of the
    // task pool), so passes that wait for the disk allocate nothing.
    void reserveTasks(std::size_t tasks);
    std::size_t reservedTasks() const noexcept { return tasks_.size(); }

    // The share of a block's duration the render thread waits for the disk
    // at most; an offline render waits as long as it takes.
    double diskWait = 0.5;

protected:
    void startBlock(int frames) override;

private:
    KRLib::Async::Deadline deadline_{};
    KRLib::Async::Scheduler scheduler_;
    KRLib::Async::TaskPool::Reservation tasks_;
};

} // namespace Async
} // namespace ZEZuvu
