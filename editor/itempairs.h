#pragma once
// The body of an item snapshot: pairs of a handle on a live item and a
// saved copy of it. Undo and redo exchange each copy with its live item
// under the plug-in lock (the render thread reads the items while it holds
// that lock); the end of the edit drops the pairs the edit left alone.
//
// A kind says what its pairs hold and how they behave:
//   Handle, Item                          the handle type and the saved type
//   static Item& live(const Handle&)      finds the live item (may throw)
//   static Item copy(const Item&)         the saved copy
//   static void exchange(Item&, Item&)    live and saved change places
//   static bool same(const Item& saved, const Item& live)
//   static void touch(Item& live)         marks a changed item modified
//   static void check(Plugin&, pairs)     after every exchange and at the
//                                         end of the edit, outside the lock
// Main thread only.
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "sampler/plugin.h"

namespace QX::Ui {

template <class Kind>
class ItemPairs {
public:
    using Handle = typename Kind::Handle;
    using Item = typename Kind::Item;
    using Pair = std::pair<Handle, Item>;

    ItemPairs() = default;
    template <class It>
    ItemPairs(It first, It last) {
        for (; first != last; ++first) add(*first);
    }
    template <class Range>
    explicit ItemPairs(const Range& handles) : ItemPairs(std::begin(handles), std::end(handles)) {}

    void add(const Handle& handle) { pairs_.emplace_back(handle, Kind::copy(Kind::live(handle))); }

    void swap(Plugin& plugin) {
        {
            std::lock_guard lock(plugin.processLock);
            for (Pair& p : pairs_) Kind::exchange(Kind::live(p.first), p.second);
        }
        Kind::check(plugin, pairs_);
    }

    // True when the edit changed none of the items.
    bool prune(Plugin& plugin) {
        std::erase_if(pairs_, [](Pair& p) { return Kind::same(p.second, Kind::live(p.first)); });
        if (pairs_.empty()) return true;
        for (Pair& p : pairs_) Kind::touch(Kind::live(p.first));
        Kind::check(plugin, pairs_);
        return false;
    }

    const std::vector<Pair>& pairs() const noexcept { return pairs_; }
    std::size_t size() const noexcept { return pairs_.size(); }

private:
    std::vector<Pair> pairs_;
};

// Kinds whose items are exchanged by moves.
template <class T>
void move_exchange(T& live, T& saved) {
    T temporary(std::move(live));
    live = std::move(saved);
    saved = std::move(temporary);
}

// Kinds whose items only copy.
template <class T>
void copy_exchange(T& live, T& saved) {
    T temporary(live);
    live = saved;
    saved = temporary;
}

struct NoCheck {
    template <class Pairs>
    static void check(Plugin&, const Pairs&) {}
};

} // namespace QX::Ui
