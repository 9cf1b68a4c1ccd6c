/*
 * Turns the model's number into a frame index at each paint and ignores the frame it is passed, so
 * no stored index can fall behind the model.
 */
#include "ui/moviebitmap.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace KRUi {

MovieBitmap::MovieBitmap(std::shared_ptr<NumberModel> model, StyleFlags flags)
    : RangedWidget(std::move(model)), UseStyleFlags(flags) {
    styletype(StyleType);
    styleclass(StyleClass);
}

MovieBitmap::~MovieBitmap() = default;

int MovieBitmap::frame() const {
    auto const& m = model();
    if (!m) return 0;
    long long const v = m->typeValue();
    int const frames = background() ? background()->length() : 1;
    if (frames < 1) return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
    long long const lo = m->minValue(), hi = m->maxValue();
    if (hi <= lo) return 0;
    double const t = std::clamp((double(v) - double(lo)) / (double(hi) - double(lo)), 0.0, 1.0);
    // Truncating keeps the last frame for the maximum: with 5 frames over 0 to 100, the value 99
    // gives 4 * 0.99 = 3.96, so frame 3.
    return int(std::trunc(double(frames - 1) * t));
}

void MovieBitmap::paintBackground(Graphics& g, int, PsuedoClass pc) { Component::paintBackground(g, frame(), pc); }

} // namespace KRUi
