#pragma once
// The scheduler's task queue: a ring buffer of task pointers, first in,
// first out. It allocates only when it grows, so a steady render loop runs
// without touching the heap.
#include "foundation/scheduler.h"

#include <cstddef>
#include <memory>

namespace KRLib::Async {

class TaskRing {
public:
    static constexpr std::size_t kInitialCapacity = 64;

    TaskRing();
    ~TaskRing();
    TaskRing(const TaskRing&) = delete;
    TaskRing& operator=(const TaskRing&) = delete;

    void push(Task* task); // may throw std::bad_alloc when growing
    // Grows the ring to hold at least `tasks` tasks, so pushes up to that
    // many allocate nothing.
    void reserve(std::size_t tasks);
    Task* pop() noexcept;  // null when empty
    bool empty() const noexcept { return count_ == 0; }
    std::size_t size() const noexcept { return count_; }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    std::unique_ptr<Task*[]> slots_;
    std::size_t capacity_ = 0; // a power of two
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace KRLib::Async
