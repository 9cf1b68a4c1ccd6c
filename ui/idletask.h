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
// task is registered and something on screen changed lately or a task had
// work waiting. Once a second of ticks has gone by with nothing asked to be
// redrawn and no task busy it rests, ticking every 100 ms, until a change
// (a view asks to be redrawn, a task finds work) brings the full rate back
// at once. A task still finds what changed at its next tick; only
// the first tick after a rest comes later. Every wake of an idle thread
// costs more than the ticks' own work: a window at rest wakes ten times a
// second, not thirty. Tasks may enable or disable tasks (themselves
// included) from inside onIdle.
class IdleUpdater {
public:
    static constexpr std::int64_t IntervalMs = 33;
    static constexpr std::int64_t RestIntervalMs = 100;
    static constexpr int RestAfterTicks = 30; // quiet ticks at the full rate
    static IdleUpdater& shared();
    bool running() const noexcept { return timer_.running(); }
    bool resting() const noexcept { return resting_; }
    std::int64_t interval() const noexcept { return timer_.interval(); } // ms between ticks now

    // Calls onIdle of every task registered when the tick starts and still
    // registered when its turn comes.
    void tick();
    std::size_t size() const noexcept;
    // Something on screen changed, or a task has work waiting for the next
    // ticks (a pool to refill, background work to complete): the ticks go
    // on at the full rate.
    void stir();

private:
    friend class IdleTask;
    void add(IdleTask* task);
    void remove(IdleTask* task);
    bool contains(IdleTask* task) const;

    IdleUpdater();

    std::vector<IdleTask*> tasks_;
    std::size_t removed_ = 0; // holes in tasks_ while a tick runs
    int ticking_ = 0;          // ticks under way, one inside another
    int quiet_ = 0;            // ticks since the last change, up to the rest
    bool resting_ = false;
    Timer timer_;
};

} // namespace KRUi
