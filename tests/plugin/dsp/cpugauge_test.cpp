// The CPU gauge on a clock the test moves by hand.
#include "plugin/dsp/cpugauge.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;

namespace {

// Shared by the tests below, so each one sets it before building its gauge.
CPUGauge::Clock::time_point gaugeNow{};

CPUGauge::Clock::time_point fakeNow() { return gaugeNow; }

// One block: `busy` ms of rendering inside a `period` ms cycle.
void block(CPUGauge& g, int busyMs, int periodMs) {
    // The idle part comes first, so consecutive endProcess calls lie periodMs apart. busyMs must
    // not exceed periodMs, or the clock would run backwards.
    gaugeNow += std::chrono::milliseconds(periodMs - busyMs);
    g.startProcess();
    gaugeNow += std::chrono::milliseconds(busyMs);
    g.endProcess();
}

} // namespace

TEST(CPUGauge, FullBlocksApproachButNeverPassOneHundred) {
    gaugeNow = CPUGauge::Clock::time_point(std::chrono::hours(1));
    CPUGauge g(&fakeNow);
    block(g, 10, 10);
    EXPECT_LT(g.load, 1.f) << "the first period runs from the clock's zero";
    // Each block keeps 0.4 of the old load and adds 0.6 of the new, so the gap to 100 shrinks to
    // 0.4 of itself every time.
    for (int i = 0; i < 40; ++i) block(g, 10, 10);
    EXPECT_NEAR(g.load, 100.f, 1e-3);
    EXPECT_LE(g.load, 100.f);
}

TEST(CPUGauge, IdleBlocksApproachZeroAndOneFullBlockReadsSixty) {
    gaugeNow = CPUGauge::Clock::time_point(std::chrono::hours(1));
    CPUGauge g(&fakeNow);
    for (int i = 0; i < 40; ++i) block(g, 10, 10);
    for (int i = 0; i < 40; ++i) block(g, 0, 10);
    EXPECT_NEAR(g.load, 0.f, 1e-3);
    block(g, 10, 10);
    EXPECT_NEAR(g.load, 60.f, 1e-3);
    block(g, 5, 10);
    EXPECT_NEAR(g.load, 0.4f * 60 + 0.6f * 50, 1e-3);
}

TEST(CPUGauge, ABlockWithoutAPeriodCountsAsIdle) {
    gaugeNow = CPUGauge::Clock::time_point(std::chrono::hours(1));
    CPUGauge g(&fakeNow);
    block(g, 10, 10);
    // The clock stands still here: no busy time over no period, then an end without its own start.
    // A NaN load would fail both comparisons.
    g.startProcess();
    g.endProcess();
    g.endProcess();
    EXPECT_GE(g.load, 0.f);
    EXPECT_LE(g.load, 100.f);
    CPUGauge real;
    real.startProcess();
    real.endProcess();
    EXPECT_GE(real.load, 0.f);
}
