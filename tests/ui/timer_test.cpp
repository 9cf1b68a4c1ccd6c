// Timers and the idle updater on the virtual clock: every date is exact.
#include "ui/idletask.h"
#include "ui/timer.h"
#include "ui/timewatch.h"

#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CFRunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace {

// Each test gets a new fixture and with it a clock that starts at 500. Firings are stored less
// that start, so they read as seconds since the test began.
struct TimerTest : testing::Test {
    cf::VirtualClock clock{500};
    std::vector<double> firings;
    // The last argument keeps the run loop going for the whole time instead of returning after the
    // first source it handles.
    void runFor(double seconds) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }
    double since(double t) const { return t - 500; }
    // The callback refers to the fixture and not to a timer, so it stays valid when a timer is
    // moved.
    Timer::Callback recorder() {
        return [this] { firings.push_back(CFAbsoluteTimeGetCurrent() - 500); };
    }
};

TEST_F(TimerTest, FiresEveryIntervalStartingOneIntervalAfterStart) {
    Timer t(recorder(), 100);
    EXPECT_TRUE(t.start());
    EXPECT_TRUE(t.start()); // already running: still one platform timer
    // Covers the firings at 0.1, 0.2 and 0.3; the next would come at 0.4.
    runFor(0.35);
    ASSERT_EQ(firings.size(), 3u);
    EXPECT_NEAR(firings[0], 0.1, 1e-9);
    EXPECT_NEAR(firings[2], 0.3, 1e-9);
    EXPECT_TRUE(t.stop());
    EXPECT_FALSE(t.stop());
    runFor(1);
    EXPECT_EQ(firings.size(), 3u);
}

TEST_F(TimerTest, MovedTimerKeepsFiringAndTheSourceIsStopped) {
    Timer a(recorder(), 50);
    a.start();
    Timer b(std::move(a));
    EXPECT_FALSE(a.stop());
    // One timer of 50 ms fires at 0.05 and 0.1, the end of the run included. If the source still
    // ran as well, there would be four firings.
    runFor(0.1);
    EXPECT_EQ(firings.size(), 2u);
    Timer c(recorder(), 10);
    c = std::move(b);
    // The assignment brings the interval along and replaces the 10 ms that c was made with.
    EXPECT_EQ(c.interval(), 50);
    runFor(0.1);
    EXPECT_EQ(firings.size(), 4u);
}

TEST_F(TimerTest, CallbackMayStopOrRestartItsOwnTimer) {
    Timer* self = nullptr;
    int calls = 0;
    Timer t(
        [&] {
            firings.push_back(CFAbsoluteTimeGetCurrent() - 500);
            if (++calls == 1) {
                self->stop();
                self->start(); // next firing one full period from now
            } else {
                self->stop();
            }
        },
        200);
    // The callback reaches its timer through this pointer, so it must be set before the start.
    self = &t;
    t.start();
    runFor(1);
    ASSERT_EQ(firings.size(), 2u);
    EXPECT_NEAR(firings[0], 0.2, 1e-9);
    EXPECT_NEAR(firings[1], 0.4, 1e-9);
}

TEST_F(TimerTest, ResetChangesTheIntervalOfARunningOrStoppedTimer) {
    Timer t(recorder(), 100);
    t.reset(300); // stopped: only stored
    EXPECT_FALSE(t.running());
    t.start();
    // Nothing fires in this run, as the stored 300 ms apply; with the old 100 ms there would be a
    // firing at 0.1.
    runFor(0.1);
    t.reset(50); // running: starts over
    runFor(0.12);
    ASSERT_EQ(firings.size(), 2u);
    EXPECT_NEAR(firings[0], 0.15, 1e-9);
    EXPECT_NEAR(firings[1], 0.2, 1e-9);
}

TEST_F(TimerTest, ZeroIntervalFiresOnceOnTheNextPass) {
    Timer t(recorder(), 0);
    t.start();
    runFor(0.5);
    EXPECT_EQ(firings.size(), 1u);
    EXPECT_FALSE(t.running());
    EXPECT_TRUE(t.start());
    runFor(0.5);
    EXPECT_EQ(firings.size(), 2u);
}

struct TimedTask : IdleTask {
    // Has no initial value, so it must be set before the task is enabled.
    std::vector<double>* log;
    bool once = false;
    void onIdle() override {
        log->push_back(CFAbsoluteTimeGetCurrent() - 500);
        if (once) disableIdle();
    }
};

TEST_F(TimerTest, IdleUpdaterTicksEvery33MsWhileTasksAreRegistered) {
    TimedTask a, b;
    a.log = &firings;
    std::vector<double> other;
    b.log = &other;
    b.once = true;
    EXPECT_FALSE(IdleUpdater::shared().running());
    a.enableIdle();
    b.enableIdle();
    EXPECT_TRUE(IdleUpdater::shared().running());
    // Ticks fall at 0.033, 0.066 and 0.099, just inside the run.
    runFor(0.1);
    ASSERT_EQ(firings.size(), 3u);
    EXPECT_NEAR(firings[0], 0.033, 1e-9);
    EXPECT_NEAR(firings[1], 0.066, 1e-9);
    EXPECT_EQ(other.size(), 1u); // took itself out in its first call
    // Removing the last task stops the shared updater, which also leaves it stopped for whoever
    // uses it next.
    a.disableIdle();
    EXPECT_FALSE(IdleUpdater::shared().running());
}

} // namespace

TEST(TimeWatch, LogsOnceWhenStoppedAndOnlyWhenItsLevelIsAdmitted) {
    KRLib::Logger logger("TimeWatchTest", false);
    std::vector<std::string> lines;
    // The registration is only held, never read. Declared after lines, it is destroyed before the
    // vector that its listener fills.
    [[maybe_unused]] auto reg = logger.addListener([&](KRLib::Logger::Record const& r) { lines.push_back(r.message); });
    logger.level(KRLib::Logger::DEBUG);
    {
        TimeWatch watch(logger, "Loading", true, KRLib::Logger::DEBUG);
        EXPECT_TRUE(watch.running());
        watch.stop();
        EXPECT_FALSE(watch.running());
        watch.stop();
    }
    // Neither the second stop nor the destructor of the stopped watch adds a line.
    ASSERT_EQ(lines.size(), 1u);
    // Finding the prefix at index 0 means that the message starts with it.
    EXPECT_EQ(lines[0].rfind("Loading took ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " ms");
    // Destroyed while running, it logs too; at a level the logger leaves
    // out, never.
    { TimeWatch watch(logger, "Styling", true, KRLib::Logger::INFO); }
    { TimeWatch watch(logger, "Tracing", true, KRLib::Logger::TRACE); }
    { TimeWatch idle(logger, "Never started", false, KRLib::Logger::DEBUG); }
    // Of the three watches only the INFO one adds a line: TRACE is below the logger's level, and
    // the last was never started.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("Styling took ", 0), 0u) << lines[1];
}
