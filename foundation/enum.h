#pragma once
// Enumerations whose values are neither contiguous nor in natural order get a
// compile-time list of their accepted values; a value's position in that list
// is its index, and sets and maps over the enumeration follow that order.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

namespace KRLib {

template <class E, E... Values>
struct enum_index {
    static_assert(sizeof...(Values) <= 255, "an enumeration index holds at most 255 values");
    using enum_type = E;
    using int_type = std::uint8_t;
    static constexpr std::size_t size = sizeof...(Values);
    static constexpr std::array<E, size> _Valz{Values...};

    // Position of the value in the list; size when it is not listed.
    static constexpr std::size_t index(E v) noexcept {
        for (std::size_t i = 0; i < size; ++i)
            if (_Valz[i] == v) return i;
        return size;
    }
    static constexpr bool contains(E v) noexcept { return index(v) < size; }
    static constexpr E value(std::size_t i) { return _Valz.at(i); }
};

template <class Index>
class enum_set {
public:
    using enum_type = typename Index::enum_type;
    using value_type = enum_type;
    static constexpr std::size_t N = Index::size;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = enum_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const enum_type*;
        using reference = enum_type;

        const_iterator() = default;
        enum_type operator*() const { return Index::_Valz[i_]; }
        const_iterator& operator++() {
            i_ = set_->next(i_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            auto t = *this;
            ++*this;
            return t;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        std::size_t index() const { return i_; }

    private:
        friend class enum_set;
        const_iterator(const enum_set* s, std::size_t i) : set_(s), i_(i) {}
        const enum_set* set_ = nullptr;
        std::size_t i_ = N;
    };
    using iterator = const_iterator;

    enum_set() = default;
    enum_set(std::initializer_list<enum_type> values) {
        for (enum_type v : values) insert(v);
    }

    // A value outside the index raises out_of_range.
    void insert(enum_type v) { bits_.set(checked(v)); }
    bool erase(enum_type v) {
        const std::size_t i = Index::index(v);
        if (i >= N || !bits_.test(i)) return false;
        bits_.reset(i);
        return true;
    }
    bool contains(enum_type v) const noexcept {
        const std::size_t i = Index::index(v);
        return i < N && bits_.test(i);
    }
    bool test(enum_type v) const noexcept { return contains(v); }
    std::size_t count(enum_type v) const noexcept { return contains(v) ? 1 : 0; }
    void clear() noexcept { bits_.reset(); }
    std::size_t size() const noexcept { return bits_.count(); }
    bool empty() const noexcept { return bits_.none(); }

    const_iterator cbegin() const { return const_iterator(this, next(0)); }
    const_iterator cend() const { return const_iterator(this, N); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    bool operator==(const enum_set& o) const noexcept { return bits_ == o.bits_; }
    enum_set operator|(const enum_set& o) const noexcept {
        enum_set r(*this);
        r.bits_ |= o.bits_;
        return r;
    }
    enum_set operator&(const enum_set& o) const noexcept {
        enum_set r(*this);
        r.bits_ &= o.bits_;
        return r;
    }
    const std::bitset<N>& bits() const noexcept { return bits_; }

private:
    static std::size_t checked(enum_type v) {
        const std::size_t i = Index::index(v);
        if (i >= N) throw std::out_of_range("enum_set: value not in index");
        return i;
    }
    std::size_t next(std::size_t i) const {
        while (i < N && !bits_.test(i)) ++i;
        return i;
    }
    std::bitset<N> bits_;
};

// Fixed array of optional entries, one slot per listed value.
template <class Index, class V>
class enum_map {
public:
    using enum_type = typename Index::enum_type;
    using key_type = enum_type;
    using mapped_type = V;
    using value_type = std::pair<enum_type, V>;
    static constexpr std::size_t N = Index::size;

    template <bool Const>
    class _Iterator {
        using Map = std::conditional_t<Const, const enum_map, enum_map>;
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = enum_map::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        _Iterator() = default;
        operator _Iterator<true>() const { return _Iterator<true>(map_, i_); }
        reference operator*() const { return *map_->slots_[i_]; }
        pointer operator->() const { return &*map_->slots_[i_]; }
        _Iterator& operator++() {
            i_ = map_->next(i_ + 1);
            return *this;
        }
        _Iterator operator++(int) {
            auto t = *this;
            ++*this;
            return t;
        }
        bool operator==(const _Iterator& o) const { return i_ == o.i_; }
        std::size_t index() const { return i_; }

    private:
        friend class enum_map;
        template <bool> friend class _Iterator;
        _Iterator(Map* m, std::size_t i) : map_(m), i_(i) {}
        Map* map_ = nullptr;
        std::size_t i_ = N;
    };
    using iterator = _Iterator<false>;
    using const_iterator = _Iterator<true>;

    enum_map() = default;
    // A repeated key keeps its first value.
    enum_map(std::initializer_list<value_type> entries) {
        for (const auto& e : entries) insert(value_type(e));
    }

    std::pair<iterator, bool> insert(value_type entry) {
        const std::size_t i = checked(entry.first);
        if (slots_[i]) return {iterator(this, i), false};
        slots_[i].emplace(std::move(entry));
        ++count_;
        return {iterator(this, i), true};
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        return insert(value_type(std::forward<Args>(args)...));
    }

    // By position in the index.
    V& at(std::size_t index) { return present(index).second; }
    const V& at(std::size_t index) const { return const_cast<enum_map*>(this)->present(index).second; }
    // By value.
    V& at(enum_type key) { return at(Index::index(key)); }
    const V& at(enum_type key) const { return at(Index::index(key)); }

    // Creates a default entry in an empty slot.
    V& operator[](std::size_t index) {
        if (index >= N) throw std::out_of_range("invalid index");
        if (!slots_[index]) {
            slots_[index].emplace(Index::_Valz[index], V());
            ++count_;
        }
        return slots_[index]->second;
    }
    V& operator[](enum_type key) { return (*this)[Index::index(key)]; }

    template <class D>
    V value_or(enum_type key, D&& fallback) const {
        const std::size_t i = Index::index(key);
        if (i < N && slots_[i]) return slots_[i]->second;
        return V(std::forward<D>(fallback));
    }

    bool contains(enum_type key) const noexcept {
        const std::size_t i = Index::index(key);
        return i < N && slots_[i].has_value();
    }
    std::size_t count(enum_type key) const noexcept { return contains(key) ? 1 : 0; }
    iterator find(enum_type key) {
        const std::size_t i = Index::index(key);
        return (i < N && slots_[i]) ? iterator(this, i) : end();
    }
    const_iterator find(enum_type key) const {
        const std::size_t i = Index::index(key);
        return (i < N && slots_[i]) ? const_iterator(this, i) : end();
    }

    bool erase(enum_type key) {
        const std::size_t i = Index::index(key);
        if (i >= N || !slots_[i]) return false;
        slots_[i].reset();
        --count_;
        return true;
    }
    // Entries already present keep their values.
    void fill(const V& value) {
        for (std::size_t i = 0; i < N; ++i) insert(value_type(Index::_Valz[i], value));
    }
    void clear() noexcept {
        for (auto& s : slots_) s.reset();
        count_ = 0;
    }

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

    iterator begin() { return iterator(this, next(0)); }
    iterator end() { return iterator(this, N); }
    const_iterator begin() const { return const_iterator(this, next(0)); }
    const_iterator end() const { return const_iterator(this, N); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    bool operator==(const enum_map& o) const {
        if (count_ != o.count_) return false;
        auto a = begin(), b = o.begin();
        for (; a != end() && b != o.end(); ++a, ++b)
            if (!(a->first == b->first) || !(a->second == b->second)) return false;
        return a == end() && b == o.end();
    }

private:
    static std::size_t checked(enum_type key) {
        const std::size_t i = Index::index(key);
        if (i >= N) throw std::out_of_range("enum_map: value not in index");
        return i;
    }
    value_type& present(std::size_t index) {
        if (index >= N || !slots_[index]) throw std::out_of_range("invalid index");
        return *slots_[index];
    }
    std::size_t next(std::size_t i) const {
        while (i < N && !slots_[i]) ++i;
        return i;
    }

    std::array<std::optional<value_type>, N> slots_{};
    std::uint64_t count_ = 0;
};

} // namespace KRLib
