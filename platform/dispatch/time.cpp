/*
 * Moves a point in time and clamps the result away from the two reserved values.
 */
#include "platform/dispatch/time.h"

#include <chrono>

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t delta) {
    if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    if (when == DISPATCH_TIME_NOW) {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        when = dispatch_time_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    }
    // From 100, a delta of -30 gives 70, while -100 gives 1, because 0 would mean now.
    if (delta < 0) return dispatch_time_t(-delta) >= when ? 1 : when - dispatch_time_t(-delta);
    if (DISPATCH_TIME_FOREVER - when <= dispatch_time_t(delta)) return DISPATCH_TIME_FOREVER - 1;
    return when + dispatch_time_t(delta);
}
