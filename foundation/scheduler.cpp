/*
 * Keeps one current scheduler per thread and runs its queued tasks. schedule() and attach() find
 * that scheduler through t_current, which an Enable scope must have set beforehand; run() does not
 * set it. The ring holds raw pointers that the scheduler owns until they are popped.
 */
#include "foundation/scheduler.h"

#include "foundation/taskring.h"

#include <cstdio>
#include <stdexcept>

namespace KRLib::Async {

namespace {

thread_local Scheduler* t_current = nullptr;

Scheduler& currentOrThrow() {
    if (!t_current) throw std::runtime_error("No scheduler active");
    return *t_current;
}

void report(const char* what, std::exception_ptr exception) noexcept {
    try {
        // Rethrowing recovers the type behind the pointer; a null pointer prints nothing.
        if (exception) std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[Async] ERROR %s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "[Async] ERROR %s: unknown exception\n", what);
    }
}

} // namespace

struct Scheduler::Impl {
    explicit Impl(PollQueue& queue) : pollQueue(queue) {}
    TaskRing tasks;
    PollQueue& pollQueue;
};

Scheduler::Scheduler(PollQueue& pollQueue) : impl_(std::make_unique<Impl>(pollQueue)) {}

Scheduler::~Scheduler() {
    // Destroying a task may break promises whose continuations land here
    // again; keep going until the ring stays empty.
    while (Task* task = impl_->tasks.pop()) delete task;
}

void Scheduler::run(Deadline deadline) {
    for (;;) {
        while (Task* next = impl_->tasks.pop()) {
            // Owned before it runs, so a task that throws is still deleted; the exception leaves
            // run() with the later tasks still queued.
            std::unique_ptr<Task> task(next);
            task->run();
        }
        // A poll that returns false may still have queued tasks, so the ring is checked again
        // before leaving.
        if (!impl_->pollQueue.poll(deadline) && impl_->tasks.empty()) return;
    }
}

void Scheduler::reserve(std::size_t tasks) { impl_->tasks.reserve(tasks); }

Scheduler::Enable::Enable(Scheduler& scheduler) noexcept : saved_(t_current) { t_current = &scheduler; }
Scheduler::Enable::~Enable() { t_current = saved_; }

Scheduler* Scheduler::current() noexcept { return t_current; }

void schedule(std::unique_ptr<Task> task) {
    Scheduler& scheduler = currentOrThrow();
    // push comes before release: if push throws, the unique_ptr still owns the task.
    scheduler.impl_->tasks.push(task.get());
    task.release();
}

void attach(PollQueue::Op& op) { currentOrThrow().impl_->pollQueue.attach(op); }

void report_failed_future(std::exception_ptr exception) noexcept {
    report("Exceptional future ignored", exception);
}

void fatal_execution_exception(std::exception_ptr exception) noexcept {
    report("Could not schedule continuation", exception);
}

} // namespace KRLib::Async
