#include "ui/idletask.h"

#include <algorithm>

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
    if (tasks_.size() == 1) timer_.start();
}

void IdleUpdater::remove(IdleTask* task) {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
    if (tasks_.empty()) timer_.stop();
}

bool IdleUpdater::contains(IdleTask* task) const {
    return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

void IdleUpdater::tick() {
    // A task removed by an earlier one in this tick may already be gone.
    std::vector<IdleTask*> const due = tasks_;
    for (IdleTask* task : due)
        if (contains(task)) {
            try {
                task->onIdle();
            } catch (...) {
                logUiException();
            }
        }
}

} // namespace KRUi
