#pragma once
// The host tempo as the synchronised modulators use it, and the saturating
// conversions of their phase arithmetic: a host may report a tempo of 0 or
// one that is not a number, which must not reach an integer conversion.
#include "plugin/dspcontext.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ZEZuvu::Modulation {

// Quarter notes per minute, or 0 when the host gives no usable tempo.
inline double usable_tempo(DSPContext const& ctx) noexcept {
    const double t = ctx.tempo;
    return std::isfinite(t) && t > 0 ? t : 0;
}

// trunc(v) limited to the 32-bit range; NaN gives 0.
inline std::int32_t saturate_int32(double v) noexcept {
    if (!(v == v)) return 0;
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

// trunc(v) modulo 2^32 as an unsigned phase; values that are not finite give 0.
inline std::uint32_t wrap_phase(double v) noexcept {
    if (!std::isfinite(v)) return 0;
    const double m = std::fmod(std::trunc(v), 4294967296.0);
    return std::uint32_t(std::int64_t(m < 0 ? m + 4294967296.0 : m));
}

} // namespace ZEZuvu::Modulation
