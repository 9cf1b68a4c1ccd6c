#include "ui/idletask.h"

#include <algorithm>
#include <utility>

namespace KRUi {

IdleTask::~IdleTask() { disableIdle(); }

void IdleTask::enableIdle() {
    if (enabled_) return;
    IdleUpdater::shared().add(this);
    enabled_ = true;
}

void IdleTask::disableIdle() {
    if (!enabled_) return;
    IdleUpdater::shared().remove(this);
    enabled_ = false;
}

IdleUpdater::IdleUpdater() : timer_([this] { tick(); }, IntervalMs) {}

IdleUpdater& IdleUpdater::shared() {
    static IdleUpdater* updater = new IdleUpdater; // for the process: tasks may go during static destruction
    return *updater;
}

void IdleUpdater::add(IdleTask* task) {
    if (contains(task)) return;
    tasks_.push_back(task);
    if (tasks_.size() - removed_ == 1) {
        // New work starts at the full rate.
        quiet_ = 0;
        resting_ = false;
        timer_.reset(IntervalMs);
        timer_.start();
    }
}

// Inside a tick a task leaves a hole, so that the tick's walk over the
// list stays in step with it; the holes go when the tick ends.
void IdleUpdater::remove(IdleTask* task) {
    auto const it = std::find(tasks_.begin(), tasks_.end(), task);
    if (it == tasks_.end()) return;
    if (ticking_ > 0) {
        *it = nullptr;
        ++removed_;
    } else {
        tasks_.erase(it);
    }
    if (tasks_.size() == removed_) timer_.stop();
}

bool IdleUpdater::contains(IdleTask* task) const {
    return task && std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

std::size_t IdleUpdater::size() const noexcept { return tasks_.size() - removed_; }

// A task may turn the event loop (a modal session), whose timer ticks again
// inside this tick.
void IdleUpdater::tick() {
    ++ticking_;
    // Tasks registered during the tick wait for the next one.
    std::size_t const due = tasks_.size();
    for (std::size_t i = 0; i < due; ++i)
        if (IdleTask* task = tasks_[i]) {
            try {
                task->onIdle();
            } catch (...) {
                logUiException();
            }
        }
    if (--ticking_ == 0 && removed_) {
        std::erase(tasks_, nullptr);
        removed_ = 0;
    }
    if (!resting_ && ++quiet_ >= RestAfterTicks) {
        resting_ = true;
        timer_.reset(RestIntervalMs);
    }
}

void IdleUpdater::stir() {
    quiet_ = 0;
    if (!std::exchange(resting_, false)) return;
    // The next tick comes a full-rate interval from now.
    timer_.reset(IntervalMs);
}

} // namespace KRUi
