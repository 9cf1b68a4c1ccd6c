/*
 * Header-only templates, apart from the page mapping behind make_zero_pages(). The grid's editing
 * methods build a new cell vector first and take it over together with the new size at the end, so
 * a failed check or allocation leaves the old grid whole. The set relies on binary search over its
 * sorted vector, and the cache stamps each value with its production time, which get() and gc()
 * compare with the maximum age. None of these types takes a lock, so sharing a changing object
 * between threads needs one outside.
 */
#pragma once
// Small shared value types: a 2-D point, a 2-D grid, a sorted-vector set, a
// cache whose entries expire, a hash for tuples and arrays of zeros straight
// from the system.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KRLib {

// Ordered row-major: by y, then by x.
template <class C>
struct point {
    C x{};
    C y{};
    constexpr point() = default;
    constexpr point(C x, C y) : x(x), y(y) {}
    constexpr bool operator==(const point& o) const { return x == o.x && y == o.y; }
    // The row decides first: (5,1) comes before (0,2), and x only breaks ties, as in (1,2) before
    // (3,2). The other comparisons are derived from this one.
    constexpr bool operator<(const point& o) const { return y < o.y || (y == o.y && x < o.x); }
    constexpr bool operator>(const point& o) const { return o < *this; }
    constexpr bool operator<=(const point& o) const { return !(o < *this); }
    constexpr bool operator>=(const point& o) const { return !(*this < o); }
};

template <class C>
std::ostream& operator<<(std::ostream& out, const point<C>& p) {
    // The unary plus promotes character-sized coordinates to int, so they print as numbers and not
    // as characters.
    return out << '(' << +p.x << ',' << +p.y << ')';
}

// Elements stored row by row: (x, y) is at width * y + x.
template <class I, class E, class A = std::allocator<E>>
class matrix {
public:
    using index_type = I;
    using value_type = E;
    using size_type = point<I>;

    matrix() = default;
    // Both factors are widened before the multiplication, so a narrow index type does not limit
    // the number of cells.
    explicit matrix(size_type size, const E& fill = E())
        : size_(size), cells_(std::size_t(size.x) * std::size_t(size.y), fill) {}

    const size_type& size() const noexcept { return size_; }
    I width() const noexcept { return size_.x; }
    I height() const noexcept { return size_.y; }
    bool empty() const noexcept { return cells_.empty(); }

    // The range check is made on the flat index, so callers keep x below the width themselves: in
    // a grid 3 wide and 2 high, at(3, 0) is cell 3, the same as (0, 1).
    E& at(I x, I y) { return cells_.at(offset(x, y)); }
    const E& at(I x, I y) const { return cells_.at(offset(x, y)); }
    E& at(const point<I>& p) { return at(p.x, p.y); }
    const E& at(const point<I>& p) const { return at(p.x, p.y); }

    // Elements inside both the old and the new size keep their place.
    void resize(size_type newSize) {
        // Cells outside the old grid are value-initialized; the fill given to the constructor is
        // not remembered.
        std::vector<E, A> next(std::size_t(newSize.x) * std::size_t(newSize.y));
        const I w = std::min(size_.x, newSize.x), h = std::min(size_.y, newSize.y);
        for (I y = 0; y < h; ++y)
            for (I x = 0; x < w; ++x)
                next[std::size_t(newSize.x) * y + x] = cells_[offset(x, y)];
        cells_ = std::move(next);
        // Set last, because offset() above still needs the old width to find the source cells.
        size_ = newSize;
    }

    // The inserted columns keep copies of what was there before the move.
    void insertCols(I at, I count) {
        checkInsert(at, count, size_.x);
        const std::size_t w = size_.x, nw = w + count;
        std::vector<E, A> next(nw * size_.y);
        for (std::size_t y = 0; y < size_.y; ++y)
            for (std::size_t x = 0; x < nw; ++x) {
                // Columns before the gap and inside it read their own index, later ones read count
                // to the left. Inserting 2 columns at 1 into a b c gives a b c b c.
                std::size_t from = x < at ? x : (x < std::size_t(at) + count ? x : x - count);
                // Inside the gap the index can pass the old width, as when columns are appended at
                // the right edge; such cells keep their default value.
                if (from < w) next[nw * y + x] = cells_[w * y + from];
            }
        cells_ = std::move(next);
        size_.x = I(nw);
    }

    void insertRows(I at, I count) {
        checkInsert(at, count, size_.y);
        const std::size_t w = size_.x, h = size_.y, nh = h + count;
        std::vector<E, A> next(w * nh);
        for (std::size_t y = 0; y < nh; ++y) {
            // The same mapping as in insertCols(), by whole rows: one row inserted at 1 into rows
            // r0 r1 gives r0 r1 r1, while one appended at 2 is left at default values.
            std::size_t from = y < at ? y : (y < std::size_t(at) + count ? y : y - count);
            if (from < h)
                for (std::size_t x = 0; x < w; ++x) next[w * y + x] = cells_[w * from + x];
        }
        cells_ = std::move(next);
        size_.y = I(nh);
    }

    void removeCols(I at, I count) {
        checkRemove(at, count, size_.x);
        const std::size_t w = size_.x, nw = w - count;
        std::vector<E, A> next(nw * size_.y);
        // Columns from the cut onwards are read count further right: removing 1 column at 1 from a
        // b c reads columns 0 and 2 and leaves a c.
        for (std::size_t y = 0; y < size_.y; ++y)
            for (std::size_t x = 0; x < nw; ++x) next[nw * y + x] = cells_[w * y + (x < at ? x : x + count)];
        cells_ = std::move(next);
        size_.x = I(nw);
    }

    void removeRows(I at, I count) {
        checkRemove(at, count, size_.y);
        const std::size_t w = size_.x, nh = size_.y - count;
        std::vector<E, A> next(w * nh);
        for (std::size_t y = 0; y < nh; ++y) {
            // The width is unchanged, so only the source row shifts past the removed ones.
            const std::size_t from = y < at ? y : y + count;
            for (std::size_t x = 0; x < w; ++x) next[w * y + x] = cells_[w * from + x];
        }
        cells_ = std::move(next);
        size_.y = I(nh);
    }

    bool operator==(const matrix& o) const { return size_ == o.size_ && cells_ == o.cells_; }

    auto begin() noexcept { return cells_.begin(); }
    auto end() noexcept { return cells_.end(); }
    auto begin() const noexcept { return cells_.begin(); }
    auto end() const noexcept { return cells_.end(); }
    const std::vector<E, A>& cells() const noexcept { return cells_; }

private:
    std::size_t offset(I x, I y) const { return std::size_t(size_.x) * std::size_t(y) + std::size_t(x); }
    static void checkInsert(I at, I count, I extent) {
        if (at > extent || std::size_t(extent) + count > std::size_t(std::numeric_limits<I>::max()))
            throw std::out_of_range("matrix: insert outside the grid");
    }
    // The sum is formed in size_t so that it cannot wrap in a 32-bit index and pass for a small
    // value.
    static void checkRemove(I at, I count, I extent) {
        if (std::size_t(at) + count > std::size_t(extent)) throw std::out_of_range("matrix: remove outside the grid");
    }

    // Must match the number of cells, since offset() derives positions from the width; methods
    // that change the shape replace both.
    size_type size_{};
    std::vector<E, A> cells_;
};

// A vector kept sorted, without duplicates.
template <class T, class Less = std::less<T>>
class vector_set {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::const_iterator;
    using const_iterator = iterator;

    vector_set() = default;
    // The values may come in any order and with repeats: {3, 1, 3} is stored as 1, 3.
    vector_set(std::initializer_list<T> values) {
        for (const auto& v : values) insert(v);
    }

    std::pair<iterator, bool> insert(const T& value) {
        auto it = std::lower_bound(items_.begin(), items_.end(), value, Less());
        // lower_bound gives the first element not less than the value; if the value is not less
        // than it either, the two are equivalent and the stored one stays.
        if (it != items_.end() && !Less()(value, *it)) return {it, false};
        // Shifts the later elements and may reallocate, so iterators and references held from
        // before must not be used afterwards.
        return {items_.insert(it, value), true};
    }
    iterator find(const T& value) const {
        auto it = std::lower_bound(items_.begin(), items_.end(), value, Less());
        return (it != items_.end() && !Less()(value, *it)) ? it : items_.end();
    }
    bool contains(const T& value) const { return find(value) != end(); }
    bool erase(const T& value) {
        auto it = find(value);
        if (it == end()) return false;
        items_.erase(it);
        return true;
    }
    void clear() noexcept { items_.clear(); }

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    const T& operator[](std::size_t i) const { return items_[i]; }
    iterator begin() const noexcept { return items_.begin(); }
    iterator end() const noexcept { return items_.end(); }
    bool operator==(const vector_set& o) const { return items_ == o.items_; }

private:
    std::vector<T> items_;
};

// Hash of standard tuples (also tuples of references), golden-ratio combine.
struct tuple_hash {
    // The shifted seed makes the order of the elements count. Stripping const and reference gives
    // a tuple of references the same hash as a tuple of the values, so one can be looked up by the
    // other.
    template <class... Ts>
    std::size_t operator()(const std::tuple<Ts...>& t) const {
        std::size_t seed = 0;
        std::apply(
            [&](const auto&... e) {
                ((seed ^= std::hash<std::remove_cvref_t<decltype(e)>>()(e) + 0x9e3779b97f4a7c15ull + (seed << 6) +
                          (seed >> 2)),
                 ...);
            },
            t);
        return seed;
    }
};

// Values produced on demand and kept for a maximum age; an age of zero means
// that entries never expire.
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>,
          class Clock = std::chrono::steady_clock>
class ExpiringCache {
public:
    using producer = std::function<V(const K&)>;

    ExpiringCache(producer produce, typename Clock::duration maxAge) : produce_(std::move(produce)), maxAge_(maxAge) {}

    // The returned reference stays valid while other keys are added, since the map keeps its nodes
    // in place, but not once this entry is erased by an expired get(), gc() or clear().
    const V& get(const K& key) {
        const auto now = Clock::now();
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            // The limit itself still counts as fresh: with a maximum age of 10 s, an entry aged 10
            // s is served and one aged 11 s is produced again.
            if (maxAge_ == Clock::duration::zero() || now - it->second.first <= maxAge_)
                return it->second.second;
            entries_.erase(it);
        }
        // A producer that throws leaves no entry for the key, as an expired one is already gone.
        // The age counts from before this call, so a slow producer shortens the time its value is
        // kept.
        V value = produce_(key);
        return entries_.insert_or_assign(key, std::make_pair(now, std::move(value))).first->second.second;
    }

    void gc() {
        if (maxAge_ == Clock::duration::zero()) return;
        const auto now = Clock::now();
        // get() drops only the expired entry it is asked for; keys that are not requested again go
        // away here.
        std::erase_if(entries_, [&](const auto& e) { return now - e.second.first > maxAge_; });
    }

    std::size_t size() const noexcept { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    producer produce_;
    typename Clock::duration maxAge_;
    std::unordered_map<K, std::pair<typename Clock::time_point, V>, Hash, Eq> entries_;
};

// An array of zeros in pages straight from the system, which are zero and
// take memory only once they are written: for buffers kept against a need
// that may never come, such as the stream buffers of every note the engine
// may play, which a state that streams nothing never touches.
struct pages_deleter {
    // Must be the size passed to map_zero_pages(): it decides between free and munmap and is the
    // length that is unmapped.
    std::size_t bytes = 0;
    void operator()(void* pages) const noexcept;
};
template <class T>
using zero_pages = std::unique_ptr<T[], pages_deleter>;
// Throws std::bad_alloc when the system has none to give.
void* map_zero_pages(std::size_t bytes);
template <class T>
zero_pages<T> make_zero_pages(std::size_t count) {
    // No constructors or destructors are run on the elements; they begin as zero bytes and their
    // memory is simply given back.
    static_assert(std::is_trivially_copyable_v<T>);
    // A count of zero still asks for one element, because an empty request may yield a null
    // pointer, which would be taken for a failure.
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(T);
    return zero_pages<T>(static_cast<T*>(map_zero_pages(bytes)), pages_deleter{bytes});
}

} // namespace KRLib
