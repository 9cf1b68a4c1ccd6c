/*
 * Starts, restarts, moves and ends a run-loop timer through `start` and `stop`, and turns a caught
 * exception into a log line.
 */
#include "ui/timer.h"

#include "foundation/coresupport.h"
#include "foundation/log.h"

#include <exception>
#include <sstream>
#include <utility>

namespace KRUi {

void logUiException() {
    static KRLib::Logger logger("PlatformFrame");
    std::ostringstream text;
    ::operator<<(text, std::current_exception());
    logger.error("{}", text.str());
}

Timer::Timer(Callback callback, std::int64_t intervalMs) : callback_(std::move(callback)), interval_(intervalMs) {}

Timer::~Timer() { stop(); }

void Timer::reset(std::int64_t intervalMs) {
    if (intervalMs == interval_) return;
    interval_ = intervalMs;
    if (running()) {
        stop();
        start();
    }
}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // Destruction stops the timer this object still runs before the other one's callback and
        // handle take its place.
        this->~Timer();
        new (this) Timer(std::move(other));
    }
    return *this;
}

} // namespace KRUi
