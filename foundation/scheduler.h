#pragma once
// The per-thread cooperative scheduler: it runs the continuations of futures
// one after the other, first in, first out, and when none is queued asks its
// poll queue to wait for outside events (finished reads, filled buffers).
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>

namespace KRLib::Async {

// A point on the steady clock; the zero time point means no deadline.
using Deadline = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

class Task {
public:
    virtual ~Task() = default;
    virtual void run() = 0;
};

class PollQueue {
public:
    struct Op; // the record of one pending operation (asyncio.h)

    virtual ~PollQueue() = default;
    // Waits for outside events and completes them; true when it completed
    // something or wants to be polled again.
    virtual bool poll(Deadline deadline) = 0;
    virtual void attach(Op& op) = 0;
};

// A poll queue with nothing to wait for: poll returns false at once and
// attach ignores the operation.
class NoPoll final : public PollQueue {
public:
    bool poll(Deadline) override { return false; }
    void attach(Op&) override {}
};

class Scheduler {
public:
    // The poll queue must outlive the scheduler.
    explicit Scheduler(PollQueue& pollQueue);
    ~Scheduler(); // queued tasks are destroyed without running
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs tasks and polls until no task is queued and the poll queue has
    // nothing more to complete.
    void run(Deadline deadline);

    // Room for `tasks` queued tasks, so a run that queues no more than that
    // allocates nothing. Call while the scheduler is not running.
    void reserve(std::size_t tasks);

    // Makes a scheduler current on this thread for a scope; scopes nest.
    class Enable {
    public:
        explicit Enable(Scheduler& scheduler) noexcept;
        ~Enable();
        Enable(const Enable&) = delete;
        Enable& operator=(const Enable&) = delete;
    private:
        Scheduler* saved_;
    };

    // The current scheduler of this thread, or null.
    static Scheduler* current() noexcept;

    struct Impl;

private:
    friend void schedule(std::unique_ptr<Task> task);
    friend void attach(PollQueue::Op& op);
    std::unique_ptr<Impl> impl_;
};

// Append to the back of the current scheduler's queue / hand to its poll
// queue. Both throw std::runtime_error "No scheduler active" without one.
void schedule(std::unique_ptr<Task> task);
void attach(PollQueue::Op& op);

// Receive exceptions that no caller can catch any more: of a future that was
// destroyed unread, and of a continuation that could not be scheduled. They
// report on standard error and never throw.
void report_failed_future(std::exception_ptr exception) noexcept;
void fatal_execution_exception(std::exception_ptr exception) noexcept;

} // namespace KRLib::Async
