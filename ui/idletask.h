#pragma once
// Periodic work on the main thread: a task registered with the shared idle
// updater has its onIdle called on every idle tick of the event loop.
// Main thread only; nothing here is locked.
#include "ui/timer.h"

#include <cstddef>
#include <vector>

namespace KRUi {

class IdleTask {
public:
    IdleTask() = default;
    IdleTask(IdleTask const&) = delete;
    IdleTask& operator=(IdleTask const&) = delete;
    virtual ~IdleTask();

    virtual void onIdle() {}

    void enableIdle();
    void disableIdle();
    bool idleEnabled() const noexcept { return enabled_; }

private:
    bool enabled_ = false;
};

// The one updater of the process: its timer ticks every 33 ms while any
// task is registered. Tasks may enable or disable tasks (themselves
// included) from inside onIdle.
class IdleUpdater {
public:
    static constexpr std::int64_t IntervalMs = 33;
    static IdleUpdater& shared();
    bool running() const noexcept { return timer_.running(); }

    // Calls onIdle of every task registered when the tick starts and still
    // registered when its turn comes.
    void tick();
    std::size_t size() const noexcept;

private:
    friend class IdleTask;
    void add(IdleTask* task);
    void remove(IdleTask* task);
    bool contains(IdleTask* task) const;

    IdleUpdater();

    std::vector<IdleTask*> tasks_;
    std::size_t removed_ = 0; // holes in tasks_ while a tick runs
    int ticking_ = 0;          // ticks under way, one inside another
    Timer timer_;
};

} // namespace KRUi
