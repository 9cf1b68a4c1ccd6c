#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KRUi;

namespace {

struct Counter : IdleTask {
    int ticks = 0;
    IdleTask* stop = nullptr; // disabled from inside onIdle
    void onIdle() override {
        ++ticks;
        if (stop) stop->disableIdle();
    }
};

} // namespace

TEST(IdleTask, RunsOnlyWhileEnabled) {
    Counter c;
    IdleUpdater::shared().tick();
    EXPECT_EQ(c.ticks, 0);
    c.enableIdle();
    c.enableIdle(); // once registered is registered
    IdleUpdater::shared().tick();
    EXPECT_EQ(c.ticks, 1);
    c.disableIdle();
    IdleUpdater::shared().tick();
    EXPECT_EQ(c.ticks, 1);
}

TEST(IdleTask, DestructionUnregisters) {
    std::size_t const before = IdleUpdater::shared().size();
    {
        auto c = std::make_unique<Counter>();
        c->enableIdle();
        EXPECT_EQ(IdleUpdater::shared().size(), before + 1);
    }
    EXPECT_EQ(IdleUpdater::shared().size(), before);
    IdleUpdater::shared().tick();
}

TEST(IdleTask, TaskDisabledDuringATickIsNotCalled) {
    Counter first, second;
    first.stop = &second;
    first.enableIdle();
    second.enableIdle();
    IdleUpdater::shared().tick();
    EXPECT_EQ(first.ticks, 1);
    EXPECT_EQ(second.ticks, 0);
    first.disableIdle();
}

// A second of ticks in which nothing asked to be redrawn lets the updater
// rest at the longer interval, still calling its tasks; a change brings the
// full rate back at once, and a task that changes something at every tick
// keeps it.
TEST(IdleUpdater, RestsAfterASecondWithoutAChangeAndAChangeWakesIt) {
    IdleUpdater& updater = IdleUpdater::shared();
    struct Stirring : Counter {
        bool stirs = false;
        void onIdle() override {
            Counter::onIdle();
            if (stirs) IdleUpdater::shared().stir();
        }
    } task;
    task.enableIdle();
    updater.stir();
    ASSERT_TRUE(updater.running());
    for (int i = 1; i < IdleUpdater::RestAfterTicks; ++i) updater.tick();
    EXPECT_FALSE(updater.resting()) << "before a second of quiet ticks";
    updater.tick();
    EXPECT_TRUE(updater.resting());
    EXPECT_EQ(updater.interval(), IdleUpdater::RestIntervalMs);
    updater.tick();
    EXPECT_EQ(task.ticks, IdleUpdater::RestAfterTicks + 1) << "a resting updater still ticks its tasks";
    updater.stir();
    EXPECT_FALSE(updater.resting());
    EXPECT_EQ(updater.interval(), IdleUpdater::IntervalMs);
    task.stirs = true;
    for (int i = 0; i < 2 * IdleUpdater::RestAfterTicks; ++i) updater.tick();
    EXPECT_FALSE(updater.resting()) << "a change at every tick";
    task.disableIdle();
}

