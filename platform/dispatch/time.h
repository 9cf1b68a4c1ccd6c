#pragma once
// Points in time of the dispatch layer: nanoseconds of the steady clock.
#include <cstdint>

using dispatch_time_t = std::uint64_t;

inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~dispatch_time_t(0);
inline constexpr std::int64_t NSEC_PER_SEC = 1000000000;
inline constexpr std::int64_t NSEC_PER_MSEC = 1000000;

// `when` (DISPATCH_TIME_NOW for the present) moved by `delta` nanoseconds.
dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t delta);
