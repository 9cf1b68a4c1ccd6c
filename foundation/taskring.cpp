/*
 * Wraps positions with a mask, which works only while doubling keeps the capacity a power of two;
 * tasks still queued at destruction are deleted.
 */
#include "foundation/taskring.h"

namespace KRLib::Async {

TaskRing::TaskRing() : slots_(new Task*[kInitialCapacity]), capacity_(kInitialCapacity) {}

TaskRing::~TaskRing() {
    while (Task* task = pop()) delete task;
}

void TaskRing::reserve(std::size_t tasks) {
    std::size_t capacity = capacity_;
    while (capacity < tasks) capacity *= 2;
    if (capacity == capacity_) return;
    std::unique_ptr<Task*[]> grown(new Task*[capacity]);
    // The oldest task moves to slot 0: with capacity 64 and head_ 60, i = 5 reads slot (60 + 5) &
    // 63 = 1.
    for (std::size_t i = 0; i < count_; ++i) grown[i] = slots_[(head_ + i) & (capacity_ - 1)];
    slots_ = std::move(grown);
    capacity_ = capacity;
    head_ = 0;
}

void TaskRing::push(Task* task) {
    if (count_ == capacity_) reserve(capacity_ * 2);
    slots_[(head_ + count_) & (capacity_ - 1)] = task;
    ++count_;
}

Task* TaskRing::pop() noexcept {
    if (count_ == 0) return nullptr;
    Task* task = slots_[head_];
    head_ = (head_ + 1) & (capacity_ - 1);
    --count_;
    return task;
}

} // namespace KRLib::Async
