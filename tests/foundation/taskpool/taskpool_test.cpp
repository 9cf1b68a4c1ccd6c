// The continuation task pool: blocks are reused, what does not fit comes
// from the heap and is counted, continuations of pending futures queue and
// run without the system allocator once the pool and the scheduler's queue
// are reserved, and threads taking and giving blocks at once never share
// one.
#include "foundation/future.h"
#include "foundation/taskpool.h"

#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace KRLib::Async;

constexpr std::size_t kReserve = 2 * TaskPool::kChunkBlocks;

} // namespace

TEST(TaskPool, BlocksComeBackAndOversizedTasksUseTheHeap) {
    TaskPool::reserve(kReserve);
    ASSERT_GE(TaskPool::capacity(), kReserve);
    const std::size_t before = TaskPool::available();
    const std::uint64_t misses = TaskPool::misses();
    {
        qxtest::AllocationScope scope;
        void* a = TaskPool::allocate(TaskPool::kBlockSize);
        void* b = TaskPool::allocate(1);
        EXPECT_NE(a, b);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % TaskPool::kBlockAlign, 0u);
        std::memset(a, 0xA5, TaskPool::kBlockSize);
        EXPECT_EQ(TaskPool::available(), before - 2);
        TaskPool::release(a);
        TaskPool::release(b);
        EXPECT_EQ(TaskPool::available(), before);
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(TaskPool::misses(), misses);

    // Too large for a block: the heap, counted, and given back to the heap
    // (the sanitizer sees a mismatched free otherwise).
    void* large = TaskPool::allocate(TaskPool::kBlockSize + 1);
    EXPECT_EQ(TaskPool::misses(), misses + 1);
    EXPECT_EQ(TaskPool::available(), before);
    std::memset(large, 0, TaskPool::kBlockSize + 1);
    TaskPool::release(large);
    EXPECT_EQ(TaskPool::available(), before);

    // Reserving what is there already adds nothing.
    const std::size_t capacity = TaskPool::capacity();
    TaskPool::reserve(1);
    EXPECT_EQ(TaskPool::capacity(), capacity);
}

TEST(TaskPool, ASpentPoolFallsBackToTheHeapAndRecovers) {
    TaskPool::reserve(kReserve);
    const std::size_t free = TaskPool::available();
    const std::uint64_t misses = TaskPool::misses();
    std::vector<void*> taken;
    taken.reserve(free + 3);
    for (std::size_t i = 0; i < free + 3; ++i) taken.push_back(TaskPool::allocate(64));
    EXPECT_EQ(TaskPool::available(), 0u);
    EXPECT_EQ(TaskPool::misses(), misses + 3);
    for (void* p : taken) TaskPool::release(p);
    EXPECT_EQ(TaskPool::available(), free);

    // More room at the next chance, as the main thread grows it after a miss.
    TaskPool::reserve(TaskPool::capacity() + 1);
    EXPECT_EQ(TaskPool::available(), free + TaskPool::kChunkBlocks);
}

TEST(TaskPool, PendingContinuationsQueueAndRunWithoutTheSystemAllocator) {
    constexpr int kPending = 300;
    TaskPool::reserve(kReserve);
    NoPoll none;
    Scheduler scheduler(none);
    Scheduler::Enable enable(scheduler);
    scheduler.reserve(kPending);
    std::vector<Promise<int>> promises(kPending);
    std::vector<Future<int>> results;
    results.reserve(kPending);
    const std::uint64_t misses = TaskPool::misses();
    int sum = 0;
    {
        qxtest::AllocationScope scope;
        for (auto& p : promises)
            results.push_back(p.get_future().then([&sum](int v) { sum += v; return v * 2; }).then([](int v) {
                return v + 1;
            }));
        for (int i = 0; i < kPending; ++i) promises[std::size_t(i)].set_value(i);
        scheduler.run(Deadline{});
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(TaskPool::misses(), misses);
    EXPECT_EQ(sum, kPending * (kPending - 1) / 2);
    for (int i = 0; i < kPending; ++i) EXPECT_EQ(results[std::size_t(i)].get(), 2 * i + 1);
}

TEST(TaskPool, ThreadsTakingAndGivingAtOnceNeverShareABlock) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    constexpr int kHeld = 8;
    TaskPool::reserve(kReserve);
    const std::size_t free = TaskPool::available();
    std::atomic<int> shared{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            void* held[kHeld];
            for (int round = 0; round < kRounds; ++round) {
                for (int k = 0; k < kHeld; ++k) {
                    held[k] = TaskPool::allocate(TaskPool::kBlockSize);
                    std::memset(held[k], t + 1, TaskPool::kBlockSize);
                }
                for (int k = 0; k < kHeld; ++k) {
                    const auto* bytes = static_cast<const unsigned char*>(held[k]);
                    if (bytes[0] != t + 1 || bytes[TaskPool::kBlockSize - 1] != t + 1) shared.fetch_add(1);
                    TaskPool::release(held[k]);
                }
            }
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(TaskPool::available(), free);
}
