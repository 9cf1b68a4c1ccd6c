/*
 * Measures on the steady clock, which changes of the system time do not affect; an empty `start_`
 * means nothing is being timed.
 */
#include "ui/timewatch.h"

#include <utility>

namespace KRUi {

TimeWatch::TimeWatch(KRLib::Logger& logger, std::string label, bool start, KRLib::Logger::Level level)
    : label_(std::move(label)), logger_(logger), level_(level) {
    if (start) this->start();
}

TimeWatch::TimeWatch(std::string label, bool start)
    : TimeWatch(KRLib::Logger::global(), std::move(label), start, KRLib::Logger::DEBUG) {}

TimeWatch::~TimeWatch() { stop(); }

void TimeWatch::start() { start_ = std::chrono::steady_clock::now(); }

void TimeWatch::stop() {
    if (!start_) return;
    auto const ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *start_).count();
    // Cleared before logging, so the destructor after an explicit `stop` logs no second line.
    start_.reset();
    if (logger_.enabled(level_)) logger_.print(level_, "{} took {} ms", label_, static_cast<long long>(ms));
}

} // namespace KRUi
