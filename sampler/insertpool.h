#pragma once
// Processors of the sounds' insert effects, made ahead off the render
// thread. Every note of a sound with an insert starts with a fresh
// processor; the render thread only takes one from the pool and gives it
// back when the note ends, so it never reaches the system allocator. A used
// processor still holds its last note's state and is never handed out
// again. The main thread refills the pool and disposes of the used
// processors when a bank is installed, when the rate or block size changes,
// when an insert is set and at idle; the pool's own refill thread does so
// whenever the render thread has taken half of a sound's processors, so
// hosts that give the main thread no idle time keep fresh processors too.
#include "plugin/dsp/processor.h"
#include "sampler/fxwrapper.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace QX {

class Bank;
class SoundParams;

class InsertPool {
public:
    using Entry = UnitProcessor;

    // Fresh processors kept per sound: one for every voice of the pool.
    explicit InsertPool(std::size_t perSound = 129) : perSound_(perSound) {}
    ~InsertPool();
    InsertPool(InsertPool const&) = delete;
    InsertPool& operator=(InsertPool const&) = delete;

    // Render thread. Without a fresh processor for the sound's insert an
    // empty entry: the note plays without its insert rather than through
    // another note's state. Taking half of a sound's processors wakes the
    // refill thread.
    Entry take(SoundParams const& sound) noexcept;
    void giveBack(Entry&& entry) noexcept;

    // Main thread, with `lock` the plug-in's process lock: brings every
    // sound of the bank with an insert to its full count of fresh
    // processors made for the context and drops what the bank no longer
    // uses. With `rebuild` all fresh processors are made anew (a changed
    // rate or block size).
    void reserve(Bank const& bank, ZEZuvu::DSPContext const& context, std::recursive_mutex& lock,
                 bool rebuild = false);
    // Starts the refill thread, which runs `refill` (a call of `reserve`)
    // each time the render thread wakes it; stopRefill ends it and waits.
    void startRefill(std::function<void()> refill);
    void stopRefill();
    // Refills that the thread has run.
    std::size_t refills() const noexcept { return refills_.load(); }

    // Whether a refill has work to do.
    bool wanted() const noexcept { return starved_.load(std::memory_order_relaxed) || spentCount_.load() > 0; }

    std::size_t fresh(SoundParams const& sound) const noexcept;
    // Whether any sound of the last reserved bank has an insert.
    bool inUse() const noexcept;
    std::size_t spent() const noexcept { return spentCount_.load(); }
    // Note starts that found no fresh processor, since construction.
    std::size_t misses() const noexcept { return misses_.load(std::memory_order_relaxed); }

private:
    struct Bucket {
        SoundParams const* sound = nullptr;
        FXWrapper::UnitPtr unit;
        std::vector<Entry> fresh;
    };
    // The sound by its address only: the refill thread never touches the
    // counts of model objects, which belong to the main thread.
    struct Plan {
        SoundParams const* sound = nullptr;
        FXWrapper::UnitPtr unit;
        std::size_t missing = 0;
        std::vector<Entry> made;
    };

    std::vector<Plan> plan(Bank const& bank, bool rebuild) const;
    // Under the lock: moves the made processors in, and everything to
    // dispose of out into `bin`.
    void install(Bank const& bank, std::vector<Plan>& plans, std::vector<Entry>& bin, std::size_t voices);
    // The sounds of the bank with an insert, in the order of the plans.
    template <class F>
    static void eachInsert(Bank const& bank, F&& f);

    std::size_t perSound_;
    std::vector<Bucket> buckets_;
    std::vector<Entry> spent_; // capacity reserved by the main thread
    std::atomic<std::size_t> spentCount_{0};
    std::atomic<bool> starved_{false};
    std::atomic<std::size_t> misses_{0};

    void wake() noexcept;
    std::thread refiller_;
    std::function<void()> refill_;
    std::counting_semaphore<> wakeup_{0};
    std::atomic<bool> signalled_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> refills_{0};
};

} // namespace QX
