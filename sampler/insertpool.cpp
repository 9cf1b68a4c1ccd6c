/*
 * Hands ready-made insert processors to the render thread and collects them after their note.
 * reserve works in three steps: plan counts under the lock what each sound lacks, the processors
 * are made without the lock, and install moves them in under the lock again. take and giveBack use
 * the same buckets and spent list and take no lock themselves, so they must not run at the same
 * time as plan or install. take wakes the refill thread through a semaphore, and that thread runs
 * the stored callback.
 */
#include "sampler/insertpool.h"

#include "sampler/model.h"

#include <algorithm>

namespace QX {

// Destroying a std::thread that is still joinable ends the program, so the refill thread is joined
// first.
InsertPool::~InsertPool() { stopRefill(); }

void InsertPool::startRefill(std::function<void()> refill) {
    // Assigning to a joinable std::thread would end the program too, and the old thread must be
    // done with refill_ before it is replaced.
    stopRefill();
    refill_ = std::move(refill);
    stopping_.store(false);
    refiller_ = std::thread([this] {
        for (;;) {
            wakeup_.acquire();
            if (stopping_.load()) return;
            // Cleared before the refill, not after it: a take that runs low while the refill is
            // under way can then post another wakeup, which would otherwise be lost.
            signalled_.store(false);
            refill_();
            refills_.fetch_add(1);
        }
    });
}

void InsertPool::stopRefill() {
    if (!refiller_.joinable()) return;
    // Set before the release, so that the thread sees it on waking. A refill under way runs to its
    // end first, so a caller that holds the lock the refill needs would wait forever.
    stopping_.store(true);
    wakeup_.release();
    refiller_.join();
    refill_ = nullptr;
}

void InsertPool::wake() noexcept {
    // The exchange lets one release through until the thread clears signalled_, so a burst of
    // takes costs one wakeup.
    if (refiller_.joinable() && !signalled_.exchange(true)) wakeup_.release();
}

void InsertPool::reserve(Bank const& bank, ZEZuvu::DSPContext const& context, std::recursive_mutex& lock,
                         bool rebuild) {
    std::vector<Plan> plans;
    double rate;
    int block;
    {
        std::lock_guard guard(lock);
        plans = plan(bank, rebuild);
        rate = context.samplerate;
        block = context.blocksize;
    }
    // The costly part runs while voices play on. The unit, taken under the
    // lock, stays the one the processors read however the sound changes.
    for (auto& p : plans) {
        p.made.reserve(p.missing);
        for (std::size_t i = 0; i < p.missing; ++i) p.made.push_back(Entry{p.unit, p.unit->effect().newProcessor(context)});
    }
    std::vector<Entry> bin;
    {
        std::lock_guard guard(lock);
        // Made for a rate or block size that has changed since: the rebuild
        // that came with the change has filled the pool.
        if (context.samplerate != rate || context.blocksize != block)
            for (auto& p : plans)
                for (auto& e : p.made) bin.push_back(std::move(e));
        else
            install(bank, plans, bin, perSound_);
    }
    // What was used or left over is freed here, outside the lock.
}

InsertPool::Entry InsertPool::take(SoundParams const& sound) noexcept {
    for (auto& b : buckets_) {
        if (b.sound != &sound) continue;
        // Once an insert is changed, its bucket still holds processors of the old unit. They stay
        // there for install to dispose of, and the take counts as a miss.
        if (b.unit != sound.insert.shared_unit() || b.fresh.empty()) break;
        Entry e = std::move(b.fresh.back());
        b.fresh.pop_back();
        if (b.fresh.empty()) starved_.store(true, std::memory_order_relaxed);
        // With 129 per sound the limit is 64, so the 65th take from a full bucket is the first to
        // wake the thread.
        if (b.fresh.size() <= perSound_ / 2) wake();
        return e;
    }
    starved_.store(true, std::memory_order_relaxed);
    misses_.fetch_add(1, std::memory_order_relaxed);
    wake();
    return {};
}

void InsertPool::giveBack(Entry&& entry) noexcept {
    if (!entry.processor && !entry.unit) return;
    // The capacity covers every processor handed out since the last refill,
    // so this never grows the vector.
    if (spent_.size() < spent_.capacity()) {
        spent_.push_back(std::move(entry));
        spentCount_.store(spent_.size());
    } else {
        entry = {};
    }
}

bool InsertPool::inUse() const noexcept { return !buckets_.empty(); }

std::size_t InsertPool::fresh(SoundParams const& sound) const noexcept {
    for (auto const& b : buckets_)
        if (b.sound == &sound && b.unit == sound.insert.shared_unit()) return b.fresh.size();
    return 0;
}

template <class F>
void InsertPool::eachInsert(Bank const& bank, F&& f) {
    auto visit = [&](SoundParamsRef const& s) {
        if (s && s->active() && !s->insert.empty()) f(*s);
    };
    for (auto const& program : bank.programs) {
        if (!program) continue;
        for (auto const& s : program->sounds) visit(s);
        for (auto const& g : program->groups)
            if (g) visit(g->soundParams);
    }
}

std::vector<InsertPool::Plan> InsertPool::plan(Bank const& bank, bool rebuild) const {
    std::vector<Plan> plans;
    eachInsert(bank, [&](SoundParams const& s) {
        // A sound that is reached more than once gets one plan, since take stops at the first
        // bucket with its address.
        for (auto const& p : plans)
            if (p.sound == &s) return;
        std::size_t have = 0;
        if (!rebuild)
            for (auto const& b : buckets_)
                if (b.sound == &s && b.unit == s.insert.shared_unit()) have = b.fresh.size();
        // With 129 per sound and 64 left, 65 are missing; on a rebuild have stays 0 and all 129
        // are.
        plans.push_back(Plan{&s, s.insert.shared_unit(), perSound_ > have ? perSound_ - have : 0, {}});
    });
    return plans;
}

void InsertPool::install(Bank const& bank, std::vector<Plan>& plans, std::vector<Entry>& bin, std::size_t voices) {
    // A sound may have left the bank while its processors were made.
    std::vector<SoundParams const*> live;
    eachInsert(bank, [&](SoundParams const& s) { live.push_back(&s); });
    std::vector<Bucket> next;
    next.reserve(plans.size());
    std::size_t total = 0;
    for (auto& p : plans) {
        Bucket b;
        b.sound = p.sound;
        b.unit = p.unit;
        // The order of the tests matters: a sound that left the bank may be gone, so its address
        // is looked up among the live ones before it is dereferenced.
        const bool current = std::find(live.begin(), live.end(), p.sound) != live.end() &&
                             p.sound->insert.shared_unit() == p.unit;
        if (current) {
            auto old = std::find_if(buckets_.begin(), buckets_.end(),
                                    [&](Bucket const& o) { return o.sound == b.sound && o.unit == b.unit; });
            b.fresh.reserve(perSound_);
            // Made for another context: a rebuild leaves the old ones behind.
            if (old != buckets_.end() && p.made.size() < perSound_)
                for (auto& e : old->fresh) b.fresh.push_back(std::move(e));
            for (auto& e : p.made) {
                // Another reserve may have filled the bucket since the plan was made. If both
                // planned 65 for a bucket of 64, the first brings it to 129 and the second one's
                // 65 go to the bin.
                if (b.fresh.size() < perSound_)
                    b.fresh.push_back(std::move(e));
                else
                    bin.push_back(std::move(e));
            }
            p.made.clear();
            total += b.fresh.size();
            next.push_back(std::move(b));
        }
    }
    // What remains here belongs to dropped sounds, replaced units or, after a rebuild, the former
    // context.
    for (auto& b : buckets_)
        for (auto& e : b.fresh)
            if (e) bin.push_back(std::move(e));
    buckets_.swap(next);
    for (auto& e : spent_) bin.push_back(std::move(e));
    std::vector<Entry> fresh;
    // Room for every fresh processor plus those still playing: two full sounds of 129 and 129
    // voices give 387.
    fresh.reserve(total + voices);
    spent_.swap(fresh);
    for (auto& e : fresh)
        if (e) bin.push_back(std::move(e));
    spentCount_.store(0);
    starved_.store(false, std::memory_order_relaxed);
}

} // namespace QX
