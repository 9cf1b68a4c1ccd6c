// Timers as run-loop timers in the common modes. The platform's callback
// finds its timer through a table keyed by the handle, so a timer that has
// moved or stopped since the loop chose to fire it is found at its new
// address or not at all.
#include "ui/timer.h"

#include "platform/corefoundation/CFRunLoop.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace KRUi {
namespace {

using TimerTable = std::unordered_map<std::uint64_t, Timer*>;

TimerTable& timerTable() {
    static TimerTable* table = [] {
        auto* t = new TimerTable; // for the process: timers may stop during static destruction
        t->max_load_factor(1.0);
        return t;
    }();
    return *table;
}

std::uint64_t timerKey(void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

void timerCallout(CFRunLoopTimerRef handle, void*) { Timer::fired(handle); }

} // namespace

Timer::Timer(Timer&& other) noexcept
    : callback_(std::move(other.callback_)), platform_(std::exchange(other.platform_, nullptr)), interval_(other.interval_) {
    other.callback_ = nullptr;
    if (platform_) timerTable()[timerKey(platform_)] = this;
}

bool Timer::start() {
    if (running()) return true;
    const double period = double(interval_) / 1000.0;
    CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef t =
        CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + period, period, 0, 0, timerCallout, &context);
    if (!t) return false;
    platform_ = t;
    timerTable()[timerKey(t)] = this;
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), t, kCFRunLoopCommonModes);
    return true;
}

bool Timer::stop() {
    if (!running()) return false;
    auto* t = static_cast<CFRunLoopTimerRef>(std::exchange(platform_, nullptr));
    timerTable().erase(timerKey(t));
    CFRunLoopTimerInvalidate(t);
    CFRelease(t);
    return true;
}

void Timer::fired(void* handle) {
    auto& table = timerTable();
    auto it = table.find(timerKey(handle));
    if (it == table.end()) return;
    Timer* timer = it->second;
    // A timer of no interval fires once, as the platform's does.
    if (timer->interval_ <= 0) timer->stop();
    // The callback may stop, restart or destroy the timer: hold it here.
    Callback callback = timer->callback_;
    if (callback) callback();
}

} // namespace KRUi
