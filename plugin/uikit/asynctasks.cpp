#include "plugin/uikit/asynctasks.h"

#include <thread>

namespace ZEZuvu::Uix {

AsyncTasks::~AsyncTasks() {
    // Closing the plug-in waits for its background work; the destructor may
    // not throw, so a failure here ends the program.
    while (!tasks_.empty()) {
        onIdle();
        if (!tasks_.empty()) std::this_thread::yield();
    }
}

void AsyncTasks::add(std::unique_ptr<Task> task) {
    if (!task) return;
    if (tasks_.empty()) enableIdle();
    tasks_.push_front(std::move(task));
    // Its first poll comes at the full rate, however long the ticks rested.
    KRUi::IdleUpdater::shared().stir();
}

bool AsyncTasks::cancel(Handle handle) {
    auto it = runs_.find(handle);
    if (it == runs_.end()) return false;
    std::shared_ptr<Run> run = it->second.lock();
    runs_.erase(it);
    if (!run || run->completed) return false;
    run->cancelled.store(true, std::memory_order_relaxed);
    return true;
}

std::size_t AsyncTasks::pending() const noexcept {
    std::size_t n = 0;
    for ([[maybe_unused]] auto const& t : tasks_) ++n;
    return n;
}

void AsyncTasks::onIdle() {
    std::forward_list<std::unique_ptr<Task>> walk = std::move(tasks_);
    tasks_.clear();
    std::forward_list<std::unique_ptr<Task>> stayed; // in walk order
    auto stayedTail = stayed.before_begin();
    for (;;) {
        while (!walk.empty()) {
            bool done = true;
            try {
                done = walk.front()->poll();
            } catch (...) {
                // A failed work item: its completion is not called.
            }
            if (done) {
                walk.pop_front();
            } else {
                stayed.splice_after(stayedTail, walk, walk.before_begin());
                ++stayedTail;
            }
        }
        if (tasks_.empty()) break;
        // Completions started new tasks: poll them, then what stayed, again
        // in this tick.
        walk = std::move(tasks_);
        tasks_.clear();
        auto last = walk.before_begin();
        for (auto it = walk.begin(); it != walk.end(); ++it) last = it;
        walk.splice_after(last, stayed);
        stayedTail = stayed.before_begin();
    }
    tasks_ = std::move(stayed);
    for (auto it = runs_.begin(); it != runs_.end();)
        it = it->second.expired() ? runs_.erase(it) : std::next(it);
    // Work still under way keeps the ticks at their full rate, so that its
    // completion runs soon after the work ends, whether or not anything on
    // screen changes meanwhile.
    if (tasks_.empty())
        disableIdle();
    else
        KRUi::IdleUpdater::shared().stir();
}

} // namespace ZEZuvu::Uix
