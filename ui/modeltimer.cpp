#include "ui/modeltimer.h"

#include <algorithm>
#include <vector>

namespace KRUi {

namespace {
struct ModelTimerThread {
    ModelTimer::Duration now{};
    std::uint64_t order = 0;
    std::vector<ModelTimer*> timers;
};
ModelTimerThread& modelTimerThread() {
    thread_local ModelTimerThread t;
    return t;
}
// A zero period would fire for ever within one advance.
constexpr ModelTimer::Duration ModelTimerShortest{1};
} // namespace

ModelTimer::ModelTimer(Duration period, Callback callback)
    : period_(std::max(period, ModelTimerShortest)), callback_(std::move(callback)) {}

ModelTimer::~ModelTimer() { stop(); }

void ModelTimer::start() {
    if (running_) return;
    running_ = true;
    modelTimerThread().timers.push_back(this);
    schedule();
}

void ModelTimer::schedule() {
    auto& t = modelTimerThread();
    due_ = t.now + period_;
    order_ = ++t.order;
}

void ModelTimer::stop() noexcept {
    if (!running_) return;
    running_ = false;
    auto& timers = modelTimerThread().timers;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void ModelTimer::period(Duration p) {
    period_ = std::max(p, ModelTimerShortest);
    if (running_) schedule();
}

ModelTimer::Duration ModelTimer::now() noexcept { return modelTimerThread().now; }

void ModelTimer::advance(Duration by) {
    auto& t = modelTimerThread();
    Duration const end = t.now + std::max(by, Duration{});
    for (;;) {
        ModelTimer* next = nullptr;
        for (ModelTimer* m : t.timers)
            if (m->due_ <= end && (!next || m->due_ < next->due_ || (m->due_ == next->due_ && m->order_ < next->order_)))
                next = m;
        if (!next) break;
        t.now = next->due_;
        next->schedule();
        // The callback may stop or destroy any timer, this one included.
        Callback cb = next->callback_;
        cb(*next);
    }
    t.now = end;
}

} // namespace KRUi
