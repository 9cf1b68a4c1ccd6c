#pragma once
// Mapping a value from one range into another.
#include <algorithm>
#include <cmath>

namespace KRLib::Math {

// to-low + (to-high - to-low) * t, t the clamped position of the value in the
// source range. An empty source range has no position: it gives to-low.
template <class R, class T>
R remap(T value, T fromLow, T fromHigh, R toLow, R toHigh) {
    if (double(fromLow) == double(toLow) && double(fromHigh) == double(toHigh)) return R(value);
    const double span = double(fromHigh) - double(fromLow);
    if (span == 0) return toLow;
    const double t = std::clamp((double(value) - double(fromLow)) / span, 0.0, 1.0);
    return R(double(toLow) + (double(toHigh) - double(toLow)) * t);
}

// As remap, with the position raised to the exponent. The position is
// clamped before the power, so a fractional exponent never meets a negative
// base. Integer results truncate toward zero.
template <class T>
T remap_exp(double exponent, T value, T fromLow, T fromHigh, T toLow, T toHigh) {
    double t;
    if (fromLow == T(0) && fromHigh == T(1)) {
        t = double(value);
    } else {
        const double span = double(fromHigh) - double(fromLow);
        if (span == 0) return toLow;
        t = (double(value) - double(fromLow)) / span;
    }
    t = std::clamp(t, 0.0, 1.0);
    if (std::isnan(t)) t = 0;
    const double shaped = std::clamp(std::pow(t, exponent), 0.0, 1.0);
    return T(double(toLow) + (double(toHigh) - double(toLow)) * shaped);
}

} // namespace KRLib::Math
