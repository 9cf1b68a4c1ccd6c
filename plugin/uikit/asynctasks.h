#pragma once
// Slow editor work (loading a browsed item, building a wave's peaks,
// preparing a dropped item) runs on a thread of its own; its result comes
// back on the main thread, where the completion runs inside the idle tick.
// While any work is under way the idle ticks keep their full rate.
// No lock in user-interface code: the result crosses threads only through
// the work's future.
//
// Threads: the work runs on its own thread and must not touch interface
// objects. `add`, `run`, `cancel`, the completions and the destructor run on
// the main thread.
#include "ui/idletask.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <forward_list>
#include <future>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace ZEZuvu::Uix {

class AsyncTasks : private KRUi::IdleTask {
public:
    class Task {
    public:
        virtual ~Task() = default;
        // True when the task has finished and may be destroyed.
        virtual bool poll() = 0;
    };
    // Names a task started by `run`, for `cancel`.
    using Handle = std::uint64_t;

    AsyncTasks() = default;
    // Waits until every work item has finished and its completion has run.
    ~AsyncTasks() override;

    void add(std::unique_ptr<Task> task);

    // Starts the work on a new thread; the completion gets its result on the
    // main thread. A work item that throws is dropped: no completion.
    template <class Work, class Completion>
    Handle run(Work&& work, Completion&& completion);

    // Drops a task whose completion has not run: the completion never runs,
    // and work that has not started yet is skipped. Work already running
    // runs to its end; the task leaves the list once it has (so the
    // destructor still waits for its thread). False when the task already
    // completed, was cancelled before or is unknown.
    bool cancel(Handle handle);

    std::size_t pending() const noexcept;

    void onIdle() override;

private:
    template <class R, class C>
    class TaskImpl;
    struct Run; // what the work's thread and the task share

    std::forward_list<std::unique_ptr<Task>> tasks_; // newest first
    std::unordered_map<Handle, std::weak_ptr<Run>> runs_;
    Handle nextHandle_ = 1;
};

struct AsyncTasks::Run {
    std::atomic<bool> cancelled{false}; // read by the work's thread
    bool completed = false;             // main thread only
};

template <class R, class C>
class AsyncTasks::TaskImpl final : public Task {
public:
    TaskImpl(std::future<R> result, C completion, std::shared_ptr<Run> run)
        : result_(std::move(result)), completion_(std::move(completion)), run_(std::move(run)) {}

    bool poll() override {
        if (result_.wait_until(std::chrono::steady_clock::now()) != std::future_status::ready) return false;
        if (run_->cancelled.load(std::memory_order_relaxed)) return true; // finished, nobody waits for it
        run_->completed = true;
        if constexpr (std::is_void_v<R>) {
            result_.get();
            completion_();
        } else {
            completion_(result_.get());
        }
        return true;
    }

private:
    std::future<R> result_;
    C completion_;
    std::shared_ptr<Run> run_;
};

template <class Work, class Completion>
AsyncTasks::Handle AsyncTasks::run(Work&& work, Completion&& completion) {
    using R = std::invoke_result_t<std::decay_t<Work>&>;
    auto state = std::make_shared<Run>();
    Handle const handle = nextHandle_++;
    runs_.emplace(handle, state);
    std::future<R> result = std::async(std::launch::async, [state, work = std::forward<Work>(work)]() mutable -> R {
        if (state->cancelled.load(std::memory_order_relaxed)) throw std::future_error(std::future_errc::broken_promise);
        return work();
    });
    add(std::make_unique<TaskImpl<R, std::decay_t<Completion>>>(std::move(result),
                                                                std::forward<Completion>(completion), std::move(state)));
    return handle;
}

} // namespace ZEZuvu::Uix
