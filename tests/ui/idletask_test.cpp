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
