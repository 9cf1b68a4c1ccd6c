// Background work on threads of its own, its completion on the main thread
// inside the idle tick; failures and cancelled tasks drop the completion,
// and the task list outlives no work.
#include "plugin/uikit/asynctasks.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using ZEZuvu::Uix::AsyncTasks;
using KRUi::IdleUpdater;

namespace {

// Ticks the idle updater until the condition holds; false after a generous
// bound (a hung worker fails the test instead of hanging it).
template <class P>
bool tickTasksUntil(P condition) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        IdleUpdater::shared().tick();
        std::this_thread::yield();
    }
    return true;
}

// A gate the test opens for a waiting worker.
struct WorkGate {
    std::atomic<bool> open{false};
    std::atomic<bool> reached{false};
    void wait() {
        reached.store(true);
        while (!open.load()) std::this_thread::yield();
    }
};

struct CountingTask : AsyncTasks::Task {
    int* polls;
    explicit CountingTask(int* p) : polls(p) {}
    bool poll() override { return ++*polls, true; }
};

} // namespace

TEST(AsyncTasks, TheCompletionGetsTheResultOnTheMainThread) {
    AsyncTasks tasks;
    std::thread::id const main = std::this_thread::get_id();
    std::thread::id worker, completedOn;
    std::string result;
    WorkGate gate;
    tasks.run(
        [&] {
            worker = std::this_thread::get_id();
            gate.wait();
            return std::string("peaks");
        },
        [&](std::string r) {
            completedOn = std::this_thread::get_id();
            result = std::move(r);
        });
    ASSERT_TRUE(tickTasksUntil([&] { return gate.reached.load(); }));
    for (int i = 0; i < 3; ++i) IdleUpdater::shared().tick();
    EXPECT_TRUE(result.empty()) << "still working: polled, not completed";
    EXPECT_EQ(tasks.pending(), 1u);

    gate.open = true;
    ASSERT_TRUE(tickTasksUntil([&] { return !result.empty(); }));
    EXPECT_EQ(result, "peaks");
    EXPECT_EQ(completedOn, main);
    EXPECT_NE(worker, main);
    EXPECT_EQ(tasks.pending(), 0u);
}

TEST(AsyncTasks, IdleCallsRunOnlyWhileTasksArePending) {
    std::size_t const before = IdleUpdater::shared().size();
    AsyncTasks tasks;
    EXPECT_EQ(IdleUpdater::shared().size(), before);
    bool done = false;
    tasks.run([] { return 1; }, [&](int) { done = true; });
    EXPECT_EQ(IdleUpdater::shared().size(), before + 1);
    ASSERT_TRUE(tickTasksUntil([&] { return done; }));
    EXPECT_EQ(IdleUpdater::shared().size(), before);
}

TEST(AsyncTasks, ATaskStartedByACompletionIsPolledInTheSameTick) {
    AsyncTasks tasks;
    int followUpPolls = 0;
    bool done = false;
    tasks.run([] {}, [&] {
        done = true;
        tasks.add(std::make_unique<CountingTask>(&followUpPolls));
    });
    // The tick that runs the completion also polls (and here finishes) the
    // task it added.
    ASSERT_TRUE(tickTasksUntil([&] { return done; }));
    EXPECT_EQ(followUpPolls, 1);
    EXPECT_EQ(tasks.pending(), 0u);
}

TEST(AsyncTasks, AFailingWorkItemIsDroppedWithoutItsCompletion) {
    AsyncTasks tasks;
    bool completed = false, otherDone = false;
    tasks.run([]() -> int { throw std::runtime_error("Could not load wave"); }, [&](int) { completed = true; });
    tasks.run([] { return 2; }, [&](int) { otherDone = true; });
    ASSERT_TRUE(tickTasksUntil([&] { return tasks.pending() == 0; }));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(otherDone) << "the failure touches no other task";
}

TEST(AsyncTasks, ACancelledTaskNeverCompletes) {
    AsyncTasks tasks;
    WorkGate gate;
    bool cancelledRan = false, keptRan = false;
    AsyncTasks::Handle const dropped = tasks.run([&] { gate.wait(); }, [&] { cancelledRan = true; });
    AsyncTasks::Handle const kept = tasks.run([] { return 3; }, [&](int) { keptRan = true; });
    ASSERT_TRUE(tickTasksUntil([&] { return keptRan && gate.reached.load(); }));

    EXPECT_TRUE(tasks.cancel(dropped));
    EXPECT_FALSE(tasks.cancel(dropped)) << "cancelled once";
    EXPECT_FALSE(tasks.cancel(kept)) << "already completed";
    EXPECT_FALSE(tasks.cancel(12345)) << "unknown";
    gate.open = true;
    ASSERT_TRUE(tickTasksUntil([&] { return tasks.pending() == 0; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(AsyncTasks, DestroyingTheListWaitsForRunningWork) {
    WorkGate gate;
    bool completed = false;
    std::thread opener;
    {
        AsyncTasks tasks;
        tasks.run([&] { gate.wait(); return 7; }, [&](int v) { completed = v == 7; });
        opener = std::thread([&] {
            while (!gate.reached.load()) std::this_thread::yield();
            gate.open = true;
        });
    }
    EXPECT_TRUE(completed) << "the completion ran before the list went";
    opener.join();
}

// Work under way keeps the idle ticks at their full rate though nothing on
// screen changes, so its completion is not held back by a rest: a task
// started while they rest wakes them, and they rest again only a second
// after the last completion.
TEST(AsyncTasks, WorkUnderWayKeepsTheIdleTicksAtTheirFullRate) {
    IdleUpdater& updater = IdleUpdater::shared();
    struct Quiet : KRUi::IdleTask {
    } quiet; // the updater's other work, which changes nothing
    quiet.enableIdle();
    auto restAWhile = [&] {
        for (int i = 0; i < IdleUpdater::RestAfterTicks; ++i) updater.tick();
    };
    restAWhile();
    ASSERT_TRUE(updater.resting());

    AsyncTasks tasks;
    WorkGate gate;
    bool completed = false;
    tasks.run([&] { gate.wait(); }, [&] { completed = true; });
    EXPECT_FALSE(updater.resting()) << "a task started";
    EXPECT_EQ(updater.interval(), IdleUpdater::IntervalMs);
    ASSERT_TRUE(tickTasksUntil([&] { return gate.reached.load(); }));
    for (int i = 0; i < 2 * IdleUpdater::RestAfterTicks; ++i) updater.tick();
    EXPECT_FALSE(updater.resting()) << "two seconds of work under way";
    EXPECT_EQ(updater.interval(), IdleUpdater::IntervalMs);

    gate.open = true;
    ASSERT_TRUE(tickTasksUntil([&] { return completed; }));
    EXPECT_FALSE(updater.resting());
    restAWhile();
    EXPECT_TRUE(updater.resting()) << "a second after the completion";
    quiet.disableIdle();
}
