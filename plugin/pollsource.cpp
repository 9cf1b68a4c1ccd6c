#include "plugin/pollsource.h"

#include <vector>

namespace ZEZuvu {

BasicPollSource::BasicPollSource() { models_.max_load_factor(1.0f); }

void BasicPollSource::bind(PolledModel* model) {
    if (model) models_.insert(model);
}

void BasicPollSource::unbind(PolledModel* model) noexcept { models_.erase(model); }

void BasicPollSource::poll() {
    // A listener of one model may build or drop other models (a panel that
    // rebuilds its widgets): walk a copy, and skip what went meanwhile.
    std::vector<PolledModel*> const walk(models_.begin(), models_.end());
    for (PolledModel* m : walk)
        if (models_.contains(m)) m->poll();
}

IdlePollSource::IdlePollSource() { enableIdle(); }

IdlePollSource::~IdlePollSource() { disableIdle(); }

void IdlePollSource::onIdle() {
    std::uint32_t const now = changes();
    if (now == seen_) return;
    seen_ = now;
    poll();
}

} // namespace ZEZuvu
