#include "ui/modeltimer.h"

#include "platform/corefoundation/CFDate.h"
#include "ui/timer.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace KRUi {

namespace {
struct ModelTimerThread {
    ModelTimer::Duration now{};
    std::uint64_t order = 0;
    std::vector<ModelTimer*> timers;
    // While a timer runs, the thread's run loop moves the clock on by the
    // time that passed on its own clock (whole milliseconds; the rest is
    // kept for the next turn).
    std::optional<Timer> pump;
    CFAbsoluteTime pumped = 0;
};
ModelTimerThread& modelTimerThread() {
    thread_local ModelTimerThread t;
    return t;
}
// A zero period would fire for ever within one advance.
constexpr ModelTimer::Duration ModelTimerShortest{1};
// How often the run loop moves the clock while a timer runs.
constexpr std::int64_t ModelTimerPumpMs = 10;

void modelTimerPump() {
    auto& t = modelTimerThread();
    CFAbsoluteTime const at = CFAbsoluteTimeGetCurrent();
    auto const passed = ModelTimer::Duration(std::int64_t((at - t.pumped) * 1000.0));
    if (passed.count() <= 0) return;
    t.pumped += double(passed.count()) / 1000.0;
    ModelTimer::advance(passed);
}

void modelTimerRun(ModelTimerThread& t) {
    if (t.pump && t.pump->running()) return;
    t.pumped = CFAbsoluteTimeGetCurrent();
    if (!t.pump) t.pump.emplace([] { modelTimerPump(); }, ModelTimerPumpMs);
    t.pump->start();
}
} // namespace

ModelTimer::ModelTimer(Duration period, Callback callback)
    : period_(std::max(period, ModelTimerShortest)), callback_(std::move(callback)) {}

ModelTimer::~ModelTimer() { stop(); }

void ModelTimer::start() {
    if (running_) return;
    running_ = true;
    auto& t = modelTimerThread();
    t.timers.push_back(this);
    schedule();
    modelTimerRun(t);
}

void ModelTimer::schedule() {
    auto& t = modelTimerThread();
    due_ = t.now + period_;
    order_ = ++t.order;
}

void ModelTimer::stop() noexcept {
    if (!running_) return;
    running_ = false;
    auto& t = modelTimerThread();
    t.timers.erase(std::remove(t.timers.begin(), t.timers.end(), this), t.timers.end());
    if (t.timers.empty() && t.pump) t.pump->stop();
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
