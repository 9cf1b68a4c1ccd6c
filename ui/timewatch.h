#pragma once
// A stop watch that logs how long something took: "{label} took {n} ms",
// whole milliseconds, once, when stopped or destroyed while running.
#include "foundation/log.h"

#include <chrono>
#include <optional>
#include <string>

namespace KRUi {

class TimeWatch {
public:
    TimeWatch(KRLib::Logger& logger, std::string label, bool start, KRLib::Logger::Level level);
    // On the library's global logger, at the debug level.
    TimeWatch(std::string label, bool start);
    ~TimeWatch();
    TimeWatch(TimeWatch const&) = delete;
    TimeWatch& operator=(TimeWatch const&) = delete;

    void start();
    void stop();
    bool running() const noexcept { return start_.has_value(); }

private:
    std::string label_;
    std::optional<std::chrono::steady_clock::time_point> start_;
    KRLib::Logger& logger_;
    KRLib::Logger::Level level_;
};

} // namespace KRUi
