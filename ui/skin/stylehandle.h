#pragma once
// Interned style names. Type names, ids, class names and whole class sets
// live in four process-wide, use-counted tables, and components and
// selectors hold 16-bit handles into them, so that matching a selector
// compares small integers. Handle 0 is "none"; handle n is entry n - 1.
//
// The tables are unguarded: everything that styles runs on the user
// interface thread.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace KRUi {

enum class styleelem : std::uint8_t { Type = 0, Id = 1, ClassSet = 2, Class = 3 };

template <styleelem E, class V, class Int = unsigned short>
class stylehandle;

using style_type_handle = stylehandle<styleelem::Type, std::string>;
using style_id_handle = stylehandle<styleelem::Id, std::string>;
using style_class_handle = stylehandle<styleelem::Class, std::string>;
// Class handles ascending by number; a component's holds each once, a
// selector's repeats a name written twice.
using style_classes = std::vector<style_class_handle>;
using style_classset_handle = stylehandle<styleelem::ClassSet, style_classes>;

namespace detail {

template <class V>
struct InternEntry {
    std::uint64_t uses = 0;
    V value;
};

// Never destroyed: class sets hold class handles, and handles in static
// objects may be released after any table would be gone.
template <styleelem E, class V>
std::vector<InternEntry<V>>& internTable() {
    static auto* const table = new std::vector<InternEntry<V>>;
    return *table;
}

} // namespace detail

template <styleelem E, class V, class Int>
class stylehandle {
public:
    using value_type = V;

    stylehandle() noexcept = default;
    explicit stylehandle(V const& value) : h_(intern(V(value))) {}
    explicit stylehandle(V&& value) : h_(intern(std::move(value))) {}
    stylehandle(stylehandle const& o) noexcept : h_(o.h_) { use(h_); }
    stylehandle(stylehandle&& o) noexcept : h_(std::exchange(o.h_, 0)) {}
    stylehandle& operator=(stylehandle const& o) noexcept {
        use(o.h_);
        release(h_);
        h_ = o.h_;
        return *this;
    }
    stylehandle& operator=(stylehandle&& o) noexcept {
        if (this != &o) {
            release(h_);
            h_ = std::exchange(o.h_, 0);
        }
        return *this;
    }
    ~stylehandle() { release(h_); }

    Int handle() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != 0; }
    bool operator==(stylehandle const& o) const noexcept { return h_ == o.h_; }

    // The empty value for handle 0, a handle past the table or a free entry.
    V const& value() const {
        static V const empty{};
        auto const& t = table();
        if (h_ == 0 || h_ > t.size() || t[h_ - 1].uses == 0) return empty;
        return t[h_ - 1].value;
    }

    // The use count of the handle's entry, 0 for handle 0.
    std::uint64_t uses() const noexcept {
        auto const& t = table();
        return h_ == 0 || h_ > t.size() ? 0 : t[h_ - 1].uses;
    }

    // Adopts a handle number that already owns one use of its entry.
    static stylehandle adopt(Int h) noexcept {
        stylehandle s;
        s.h_ = h;
        return s;
    }
    // Adds a use to the number's entry and holds it.
    static stylehandle share(Int h) noexcept {
        use(h);
        return adopt(h);
    }

    static std::vector<detail::InternEntry<V>>& table() { return detail::internTable<E, V>(); }

private:
    // A new value goes into the free entry nearest the end, else at the end.
    static Int intern(V&& value) {
        if (value.empty()) return 0;
        auto& t = table();
        std::size_t freeAt = t.size();
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].uses == 0) {
                freeAt = i;
            } else if (t[i].value == value) {
                ++t[i].uses;
                return Int(i + 1);
            }
        }
        if (freeAt == t.size() && t.size() >= MaxEntries)
            throw std::length_error("too many distinct style names");
        if (freeAt < t.size()) {
            t[freeAt].uses = 1;
            t[freeAt].value = std::move(value);
        } else {
            t.push_back({1, std::move(value)});
        }
        return Int(freeAt + 1);
    }
    static void use(Int h) noexcept {
        auto& t = table();
        if (h != 0 && h <= t.size()) ++t[h - 1].uses;
    }
    static void release(Int h) noexcept {
        auto& t = table();
        if (h != 0 && h <= t.size() && t[h - 1].uses > 0) --t[h - 1].uses;
    }

    static constexpr std::size_t MaxEntries = std::numeric_limits<Int>::max();

    Int h_ = 0;
};

} // namespace KRUi
