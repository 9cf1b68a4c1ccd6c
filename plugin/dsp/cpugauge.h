#pragma once
// How much of the real time between rendered blocks the plug-in spends
// rendering, as a smoothed percentage. The engine brackets every block with
// startProcess and endProcess on the render thread; other threads read
// `load` for display only.
#include <chrono>
#include <memory>

namespace ZEZuvu {

class CPUGauge {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    // `now` replaces the steady clock (tests).
    explicit CPUGauge(Now now = &Clock::now);
    ~CPUGauge();
    CPUGauge(CPUGauge const&) = delete;
    CPUGauge& operator=(CPUGauge const&) = delete;

    void startProcess() noexcept;
    void endProcess() noexcept;

    float load = 0; // percent, 0..100

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ZEZuvu
