#include "plugin/dsp/cpugauge.h"

#include <algorithm>

namespace ZEZuvu {

struct CPUGauge::Impl {
    explicit Impl(Now n) : now(n), start(n()) {}

    // The weight of the previous smoothed value; the newest block weighs 0.6.
    static constexpr double Smoothing = 0.4;

    Now now;
    Clock::time_point start;
    Clock::time_point previousEnd{};
    Clock::duration busy{};
    Clock::duration period{};
    double smoothed = 0.0;
};

CPUGauge::CPUGauge(Now now) : impl_(std::make_unique<Impl>(now)) {}
CPUGauge::~CPUGauge() = default;

void CPUGauge::startProcess() noexcept { impl_->start = impl_->now(); }

void CPUGauge::endProcess() noexcept {
    Impl& g = *impl_;
    const auto now = g.now();
    g.busy = now - g.start;
    g.period = now - g.previousEnd;
    g.previousEnd = now;
    // Two readings of the same instant give no period: count the block as idle.
    const double ratio = g.period.count() > 0 ? double(g.busy.count()) / double(g.period.count()) : 0.0;
    g.smoothed = Impl::Smoothing * g.smoothed + (1 - Impl::Smoothing) * ratio;
    load = std::clamp(float(g.smoothed * 100), 0.f, 100.f);
}

} // namespace ZEZuvu
