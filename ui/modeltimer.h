#pragma once
// The repeating timers of the models (the repeat of a held button, the reset
// of type-ahead search), on a per-thread clock in milliseconds. Whoever runs
// the thread's event loop moves the clock forward with advance(); tests do
// the same to play out time exactly. Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>

namespace KRUi {

class ModelTimer {
public:
    using Duration = std::chrono::milliseconds;
    using Callback = std::function<void(ModelTimer&)>;

    ModelTimer(Duration period, Callback callback);
    ~ModelTimer();
    ModelTimer(ModelTimer const&) = delete;
    ModelTimer& operator=(ModelTimer const&) = delete;

    // Fires one period after start and every period after that; starting a
    // running timer keeps its schedule.
    void start();
    void stop() noexcept;
    bool running() const noexcept { return running_; }
    Duration period() const noexcept { return period_; }
    // A running timer restarts with the new period.
    void period(Duration p);

    // This thread's clock.
    static Duration now() noexcept;
    // Fires every timer due up to now + by, in time order (timers due at the
    // same moment in the order they were scheduled), then sets the clock.
    static void advance(Duration by);

private:
    void schedule();

    Duration period_;
    Callback callback_;
    Duration due_{};
    std::uint64_t order_ = 0;
    bool running_ = false;
};

} // namespace KRUi
