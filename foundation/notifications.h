#pragma once
// Listener lists for one event signature. Listeners may add or remove
// listeners, or start a nested notification, while a notification runs.
// A list has no lock of its own: owners that notify from several threads
// guard it themselves.
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

#include "foundation/invokable.h"

namespace KRLib {

class notification_registration;

class notification_removable {
public:
    virtual ~notification_removable() = default;
    virtual void remove(std::uint64_t key) = 0;
    virtual void put(std::uint64_t key, notification_registration* handle) = 0;
};

using notification_key = std::pair<notification_removable*, std::uint64_t>;

// Owned by the subscriber: destroying it removes the listener.
class notification_registration {
public:
    notification_registration() noexcept = default;
    notification_registration(notification_key added) : list_(added.first), key_(added.second) {
        if (list_) list_->put(key_, this);
    }
    notification_registration(notification_registration&& o) : list_(o.list_), key_(o.key_) {
        o.list_ = nullptr;
        if (list_) list_->put(key_, this);
    }
    notification_registration& operator=(notification_registration&& o) {
        if (this == &o) return *this;
        release();
        list_ = std::exchange(o.list_, nullptr);
        key_ = o.key_;
        if (list_) list_->put(key_, this);
        return *this;
    }
    notification_registration(const notification_registration&) = delete;
    notification_registration& operator=(const notification_registration&) = delete;
    ~notification_registration() { release(); }

    // Removes the listener now.
    void release() {
        if (auto* list = std::exchange(list_, nullptr)) list->remove(key_);
    }
    explicit operator bool() const noexcept { return list_ != nullptr; }
    std::uint64_t key() const noexcept { return key_; }

    // The list went first: the handle has nothing left to remove.
    void _detach() noexcept { list_ = nullptr; }

private:
    notification_removable* list_ = nullptr;
    std::uint64_t key_ = 0;
};

template <class... Args>
class Notifications : public notification_removable {
public:
    using callable = invokable<void(Args...)>;

    Notifications() = default;
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;
    ~Notifications() override {
        for (auto& [key, entry] : entries_)
            if (entry.handle) entry.handle->_detach();
    }

    // The key is one above the largest in use, or 1 for an empty list.
    template <class F>
    notification_key add(F&& listener) {
        const std::uint64_t key = entries_.empty() ? 1 : entries_.rbegin()->first + 1;
        entries_.emplace(key, Entry{callable(std::forward<F>(listener)), nullptr});
        return {this, key};
    }

    void put(std::uint64_t key, notification_registration* handle) override {
        auto it = entries_.find(key);
        if (it != entries_.end()) it->second.handle = handle;
    }

    // Passes about to visit the entry move on to its successor first.
    void remove(std::uint64_t key) override {
        auto it = entries_.find(key);
        if (it == entries_.end()) return;
        for (Pass* pass = passes_; pass; pass = pass->outer)
            if (pass->next == it) ++pass->next;
        entries_.erase(it);
    }

    void notify(Args... args) const {
        auto& entries = const_cast<Map&>(entries_);
        Pass pass{entries.begin(), passes_};
        passes_ = &pass;
        struct Pop {
            const Notifications* list;
            Pass* pass;
            ~Pop() { list->passes_ = pass->outer; }
        } pop{this, &pass};
        auto pos = entries.begin();
        while (pos != entries.end()) {
            pass.next = std::next(pos);
            // The copy keeps the body alive if the listener removes itself.
            const callable listener = pos->second.listener;
            listener(args...);
            pos = pass.next;
        }
    }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

private:
    struct Entry {
        callable listener;
        notification_registration* handle;
    };
    using Map = std::map<std::uint64_t, Entry>;
    // One per running notification of this list, innermost first.
    struct Pass {
        typename Map::iterator next;
        Pass* outer;
    };

    Map entries_;
    mutable Pass* passes_ = nullptr;
};

} // namespace KRLib
