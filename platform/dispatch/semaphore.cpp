#include "platform/dispatch/semaphore.h"

#include <chrono>

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    if (value < 0) return nullptr;
    auto* semaphore = new dispatch_semaphore_s;
    semaphore->value = value;
    return semaphore;
}

long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t timeout) {
    std::unique_lock lock(semaphore->mutex);
    ++semaphore->waiters;
    auto available = [semaphore] { return semaphore->value > 0; };
    bool taken;
    // A time past the steady clock's range is never reached: a wait until
    // it is a wait forever, not one that ended long ago.
    constexpr auto kLatest = dispatch_time_t(std::chrono::nanoseconds::max().count());
    if (timeout == DISPATCH_TIME_FOREVER || timeout > kLatest) {
        semaphore->wake.wait(lock, available);
        taken = true;
    } else {
        std::chrono::steady_clock::time_point until{std::chrono::nanoseconds(timeout)};
        if (timeout == DISPATCH_TIME_NOW) until = std::chrono::steady_clock::now();
        taken = semaphore->wake.wait_until(lock, until, available);
    }
    --semaphore->waiters;
    if (!taken) return 49; // timed out
    --semaphore->value;
    return 0;
}

long dispatch_semaphore_signal(dispatch_semaphore_t semaphore) {
    // The waiter may release the semaphore as soon as it wakes, so nothing
    // here touches it after the mutex is given up.
    std::lock_guard lock(semaphore->mutex);
    ++semaphore->value;
    bool woke = semaphore->waiters > 0;
    if (woke) semaphore->wake.notify_one();
    return woke ? 1 : 0;
}
