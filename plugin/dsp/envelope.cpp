/*
 * Supplies the starting envelope settings and the factor that scales a stage's pace.
 */
#include "plugin/dsp/envelope.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::Modulation::Env {

AmpParams amplitude_envelope() {
    AmpParams p;
    p.amplitude = 1;
    p.levels = {0.f, 1.f, 1.f, 1.f, 0.f};
    p.times = {0.f, 500.f, 300.f, 50.f};
    return p;
}

ModParams modulation_envelope() {
    ModParams p;
    p.amplitude = 1;
    p.levels = {0.f, 0.f, 0.f, 0.f};
    p.times = {0.f, 0.f, 0.f};
    return p;
}

double time_scale(float x) noexcept {
    if (std::isnan(x)) x = 0;
    x = std::clamp(x, -4.f, 4.f);
    const float n = std::floor(x);
    const double f = double(x) - n;
    // For x = 1.5, n is 1 and f is 0.5, giving 2 * 1.41506 = 2.8301, close to the exact 2.8284.
    return std::ldexp(1 + 0.66023004 * f + 0.33977 * f * f, int(n));
}

} // namespace ZEZuvu::Modulation::Env
