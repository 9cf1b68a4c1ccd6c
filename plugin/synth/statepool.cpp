/*
 * Keeps a stock of fixed-size blocks in two lists: one owns every block, the other points at those
 * ready to lend. Lending and returning only move pointers in the second list, while reserve
 * rebuilds both and swaps them in. Neither take nor giveBack locks, so callers must hold the lock
 * that reserve is given.
 */
#include "plugin/synth/statepool.h"

#include <algorithm>

namespace ZEZuvu::Synth {

StatePool::~StatePool() = default;

void StatePool::reserve(std::size_t count, std::recursive_mutex& lock) {
    std::size_t have = 0;
    {
        std::lock_guard guard(lock);
        have = owned_.size();
    }
    // The costly part runs while voices play on.
    std::vector<Block> made;
    if (count > have) {
        made.reserve(count - have);
        for (std::size_t i = have; i < count; ++i)
            made.emplace_back(::operator new(BlockBytes, std::align_val_t(Alignment)));
    }
    std::vector<Block> bin;
    {
        std::lock_guard guard(lock);
        // Blocks on loan stay; free ones and new ones fill up to the count.
        std::vector<void*> spare = free_;
        std::sort(spare.begin(), spare.end());
        const std::size_t lent = owned_.size() - free_.size();
        // With 6 blocks owned, 5 of them lent and a count of 4, the target is 5: the lent ones
        // stay and the free one goes to the bin.
        const std::size_t target = std::max(count, lent);
        std::vector<Block> owned;
        std::vector<void*> free;
        owned.reserve(target);
        free.reserve(target);
        // Moving a lent block out leaves a null entry in owned_, which keep skips on the second
        // pass.
        for (auto& b : owned_)
            if (!std::binary_search(spare.begin(), spare.end(), b.get())) owned.push_back(std::move(b));
        auto keep = [&](Block& b) {
            if (!b) return;
            if (owned.size() < target) {
                free.push_back(b.get());
                owned.push_back(std::move(b));
            } else {
                bin.push_back(std::move(b));
            }
        };
        for (auto& b : owned_) keep(b);
        for (auto& b : made) keep(b);
        owned_.swap(owned);
        // The swap also brings over the capacity reserved above, which giveBack relies on.
        free_.swap(free);
        starved_.store(false, std::memory_order_relaxed);
    }
    // Freed here, outside the lock.
}

void* StatePool::take() noexcept {
    if (free_.empty()) {
        missed();
        return nullptr;
    }
    void* block = free_.back();
    free_.pop_back();
    // Written at each loan, since release reads this header to tell pool blocks from heap blocks,
    // whose header is null.
    ownerOf(block) = this;
    return block;
}

void StatePool::missed() noexcept {
    misses_.fetch_add(1, std::memory_order_relaxed);
    starved_.store(true, std::memory_order_relaxed);
}

void StatePool::release(void* block) noexcept {
    if (StatePool* owner = ownerOf(block))
        owner->giveBack(block);
    else
        ::operator delete(block, std::align_val_t(Alignment));
}

void StatePool::giveBack(void* block) noexcept {
    // The capacity covers every block the pool owns.
    if (free_.size() < free_.capacity()) free_.push_back(block);
}

} // namespace ZEZuvu::Synth
