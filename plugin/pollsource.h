#pragma once
// Poll sources: views never subscribe to the engine's or the model's data.
// A producer (the render thread, the automation map, the editor) only moves
// a change counter; the idle tick on the main thread sees the counter moved
// and asks every bound model to read its value again. The polled models
// themselves are in plugin/uikit/polledmodel.h; the sources live here, below
// the sampler, so that the engine and the automation map can own one.
//
// Threads: `IdlePollSource::changed` from any thread (the render thread
// included: one relaxed atomic increment, nothing else); everything else on
// the main thread.
#include "ui/idletask.h"

#include <atomic>
#include <cstdint>
#include <unordered_set>

namespace ZEZuvu {

class PolledModel {
public:
    virtual ~PolledModel() = default;
    virtual void poll() = 0;
};

class PollSource {
public:
    virtual ~PollSource() = default;
    // Binding a model twice keeps one entry; unbinding one that is not bound
    // does nothing. Neither may throw on unbind: models unbind in their
    // destructors.
    virtual void bind(PolledModel* model) = 0;
    virtual void unbind(PolledModel* model) noexcept = 0;
};

// The set of bound models; the source does not own them.
class BasicPollSource : public PollSource {
public:
    BasicPollSource();
    void bind(PolledModel* model) override;
    void unbind(PolledModel* model) noexcept override;
    // Polls every bound model, in no promised order. A model bound during
    // the walk waits for the next poll; one unbound during the walk (a
    // listener dropped its widget) is not called any more.
    void poll();
    std::size_t size() const noexcept { return models_.size(); }
    bool bound(PolledModel* model) const { return models_.contains(model); }

private:
    std::unordered_set<PolledModel*> models_;
};

// A change counter compared on every idle tick (33 ms): one poll per tick
// at most, however often the counter moved in between.
class IdlePollSource : public BasicPollSource, private KRUi::IdleTask {
public:
    IdlePollSource();
    ~IdlePollSource() override;

    // Any thread, the render thread included.
    void changed() noexcept { counter_.fetch_add(1, std::memory_order_relaxed); }
    std::uint32_t changes() const noexcept { return counter_.load(std::memory_order_relaxed); }

    void onIdle() override;

private:
    std::atomic<std::uint32_t> counter_{0};
    std::uint32_t seen_ = 0; // main thread only
};

} // namespace ZEZuvu
