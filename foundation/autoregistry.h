#pragma once
// Process-wide lists of self-registered objects of one type, in registration
// order (wave file parsers, virtual-file-system providers). Registration
// happens mostly during loading, but some registrants arrive later from other
// threads, so the list is locked.
#include <algorithm>
#include <mutex>
#include <vector>

namespace KRLib {

template <class T> class AutoRegistered;

template <class T>
class AutoRegistry {
public:
    // Appends; the same object may be installed more than once.
    static void install(T* item) {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        s.entries.push_back({item, nullptr});
    }
    // Erases every entry of the object, keeping the order of the rest.
    static void remove(const T* item) {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        std::erase_if(s.entries, [&](const Entry& e) { return e.get() == item; });
    }
    static std::vector<T*> installed() {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        std::vector<T*> items;
        items.reserve(s.entries.size());
        for (const auto& e : s.entries) items.push_back(e.get());
        return items;
    }

private:
    friend class AutoRegistered<T>;
    // Self-registered objects are entered through their base while they are
    // still being constructed; they are converted when the list is read.
    struct Entry {
        T* item;
        AutoRegistered<T>* base;
        T* get() const { return item ? item : static_cast<T*>(base); }
    };
    struct State {
        std::mutex lock;
        std::vector<Entry> entries;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void installBase(AutoRegistered<T>* base) {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        s.entries.push_back({nullptr, base});
    }
    static void removeBase(AutoRegistered<T>* base) {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        std::erase_if(s.entries, [&](const Entry& e) { return e.base == base; });
    }
};

// Base of types whose objects register themselves while they exist.
template <class T>
class AutoRegistered {
protected:
    AutoRegistered() { AutoRegistry<T>::installBase(this); }
    AutoRegistered(const AutoRegistered&) { AutoRegistry<T>::installBase(this); }
    AutoRegistered& operator=(const AutoRegistered&) { return *this; }
    ~AutoRegistered() {
        AutoRegistry<T>::removeBase(this);
    }
};

} // namespace KRLib
