#pragma once
// A repeating timer on the UI thread's run loop: the only source of
// time-driven work in the toolkit (deferred calls, the idle updater, the
// animator, tooltips, repeating buttons). It fires first one interval after
// `start`, also inside menus and modal sessions. Movable, not copyable.
#include "foundation/invokable.h"

#include <cstdint>

namespace KRUi {

// Logs the exception being handled on "PlatformFrame". Work driven by the
// run loop (timers, idle tasks, animations, tooltips, repeating buttons)
// catches what its callbacks throw and reports it here: an exception that
// unwinds into the host's run loop would end the host.
void logUiException();

class Timer {
public:
    using Callback = KRLib::invokable<void()>;

    explicit Timer(Callback callback, std::int64_t intervalMs = 0);
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(Timer const&) = delete;
    Timer& operator=(Timer const&) = delete;
    ~Timer();

    // True when the timer runs afterwards; false when the platform refused.
    bool start();
    // True when a running timer was stopped.
    bool stop();
    // A new interval; a running timer starts over with it.
    void reset(std::int64_t intervalMs);
    bool running() const noexcept { return platform_ != nullptr; }
    std::int64_t interval() const noexcept { return interval_; }

    // The platform's firing of the timer whose handle is given.
    static void fired(void* handle);

private:
    Callback callback_;
    void* platform_ = nullptr;
    std::int64_t interval_;
};

} // namespace KRUi
