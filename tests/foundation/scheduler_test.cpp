/*
 * Checks the order in which a scheduler runs and destroys its tasks, and the ring buffer of task
 * pointers. schedule() queues on the scheduler made current by an Enable scope, and run() takes
 * tasks from the front and polls its PollQueue. Recorder tasks write their runs and destructions
 * to one log, so a single comparison shows both order and lifetime.
 */
#include "foundation/scheduler.h"
#include "foundation/taskring.h"

#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace KRLib::Async;

// A task that records its name when it runs and when it is destroyed.
class Recorder : public Task {
public:
    // The log is held by reference and written to by the destructor too, so it must outlive a task
    // that is still queued.
    Recorder(std::vector<std::string>& log, std::string name, std::function<void()> body = {})
        : log_(log), name_(std::move(name)), body_(std::move(body)) {}
    ~Recorder() override { log_.push_back("~" + name_); }
    void run() override {
        log_.push_back(name_);
        if (body_) body_();
    }
private:
    std::vector<std::string>& log_;
    std::string name_;
    std::function<void()> body_;
};

// Answers true a given number of times, then false.
class CountingPoll : public PollQueue {
public:
    explicit CountingPoll(int trues) : trues_(trues) {}
    bool poll(Deadline) override {
        ++polls;
        // The count is tested before it is lowered: a start value of 2 answers true, true, false.
        return trues_-- > 0;
    }
    void attach(Op&) override {}
    int polls = 0;
private:
    int trues_;
};

TEST(Scheduler, RunOverNoPollWithNothingQueuedReturnsAtOnce) {
    NoPoll none;
    Scheduler scheduler(none);
    scheduler.run(Deadline{});
}

TEST(Scheduler, TasksRunFirstInFirstOutIncludingTasksTheyQueue) {
    NoPoll none;
    Scheduler scheduler(none);
    Scheduler::Enable enable(scheduler);
    std::vector<std::string> log;
    // The task queues c while it runs, which puts c behind b, already waiting. In the same way d
    // lands behind c, and e comes last.
    schedule(std::make_unique<Recorder>(log, "a", [&] {
        schedule(std::make_unique<Recorder>(log, "c", [&] { schedule(std::make_unique<Recorder>(log, "e")); }));
    }));
    schedule(std::make_unique<Recorder>(log, "b", [&] { schedule(std::make_unique<Recorder>(log, "d")); }));
    scheduler.run(Deadline{});
    // A task is destroyed right after its run, before the next one starts.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "~a", "b", "~b", "c", "~c", "d", "~d", "e", "~e"}));
}

TEST(Scheduler, EnableScopesNestAndRestore) {
    NoPoll none;
    CountingPoll counting(0);
    Scheduler outer(none), inner(counting);
    EXPECT_EQ(Scheduler::current(), nullptr);
    {
        Scheduler::Enable a(outer);
        {
            Scheduler::Enable b(inner);
            EXPECT_EQ(Scheduler::current(), &inner);
        }
        EXPECT_EQ(Scheduler::current(), &outer);
    }
    EXPECT_EQ(Scheduler::current(), nullptr);
    std::vector<std::string> log;
    try {
        schedule(std::make_unique<Recorder>(log, "lost"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No scheduler active");
    }
    // The task was handed over by value, so it is destroyed, without having run, although queueing
    // it failed.
    EXPECT_EQ(log, std::vector<std::string>{"~lost"});
}

TEST(Scheduler, PollThatReportsProgressIsPolledAgain) {
    CountingPoll counting(2);
    Scheduler scheduler(counting);
    scheduler.run(Deadline{});
    // Two polls report progress and the third reports none, which ends the run.
    EXPECT_EQ(counting.polls, 3);
}

TEST(Scheduler, FailingTaskLeavesRunAndTheRestStayQueued) {
    NoPoll none;
    Scheduler scheduler(none);
    Scheduler::Enable enable(scheduler);
    std::vector<std::string> log;
    schedule(std::make_unique<Recorder>(log, "bad", [] { throw std::runtime_error("boom"); }));
    schedule(std::make_unique<Recorder>(log, "next"));
    EXPECT_THROW(scheduler.run(Deadline{}), std::runtime_error);
    // The exception leaves run(), but the failed task has been taken off the queue and destroyed,
    // so it will not be tried again.
    EXPECT_EQ(log, (std::vector<std::string>{"bad", "~bad"}));
    // A second call carries on with what is left. It also empties the queue before the log,
    // declared after the scheduler, goes out of scope.
    scheduler.run(Deadline{});
    EXPECT_EQ(log, (std::vector<std::string>{"bad", "~bad", "next", "~next"}));
}

TEST(Scheduler, DestroyingItDestroysQueuedTasksWithoutRunningThem) {
    // Declared outside the block because the queued tasks write to it when the scheduler is
    // destroyed.
    std::vector<std::string> log;
    {
        NoPoll none;
        Scheduler scheduler(none);
        Scheduler::Enable enable(scheduler);
        schedule(std::make_unique<Recorder>(log, "a"));
        schedule(std::make_unique<Recorder>(log, "b"));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"~a", "~b"}));
}

// Only the addresses of these tasks matter to the ring test, which never runs them.
class Nothing : public Task {
public:
    void run() override {}
};

TEST(TaskRing, KeepsOrderAcrossWrapAndGrowthAndAllocatesNothingInSteadyState) {
    TaskRing ring;
    // The vector owns the tasks and the ring sees plain pointers. It is filled before the
    // allocation scope opens, so its own memory is not counted.
    std::vector<Nothing> tasks(TaskRing::kInitialCapacity * 3);
    // Wrap around the initial storage many times.
    {
        qxtest::AllocationScope scope;
        // 400 pushes in total with at most 40 pointers held at a time, so the slots must be reused
        // without growing.
        for (int round = 0; round < 10; ++round) {
            for (std::size_t i = 0; i < 40; ++i) ring.push(&tasks[i]);
            for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(ring.pop(), &tasks[i]);
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(ring.pop(), nullptr);
    // Grow while the contents wrap: order survives.
    for (std::size_t i = 0; i < 50; ++i) ring.push(&tasks[i]);
    // Taking 30 out moves the start of the contents into the storage, so the pushes that follow
    // wrap before the ring is full and has to grow.
    for (std::size_t i = 0; i < 30; ++i) ring.pop();
    for (std::size_t i = 50; i < tasks.size(); ++i) ring.push(&tasks[i]);
    EXPECT_GT(ring.capacity(), TaskRing::kInitialCapacity);
    // The first 30 are gone, so the order continues at task 30, across the old and the new
    // storage.
    for (std::size_t i = 30; i < tasks.size(); ++i) ASSERT_EQ(ring.pop(), &tasks[i]);
    EXPECT_TRUE(ring.empty());
}

} // namespace
