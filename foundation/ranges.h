#pragma once
// Iterator ranges that transform, filter and flatten containers without
// copying them, and a few small sequence helpers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace KRLib {

template <class It>
class range {
public:
    using iterator = It;
    range(It b, It e) : b_(std::move(b)), e_(std::move(e)) {}
    It begin() const { return b_; }
    It end() const { return e_; }
    bool empty() const { return b_ == e_; }

private:
    It b_, e_;
};

template <class It> range<It> make_range(It b, It e) { return range<It>(std::move(b), std::move(e)); }
template <class It> range<It> range_for(It b, It e) { return range<It>(std::move(b), std::move(e)); }
template <class C> auto range_for(C& c) { return make_range(std::begin(c), std::end(c)); }

template <class It, class R>
class transform_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::remove_cvref_t<R>;
    using difference_type = std::ptrdiff_t;
    using reference = R;
    using pointer = void;
    using function = std::function<R(typename std::iterator_traits<It>::reference)>;

    transform_iterator() = default;
    transform_iterator(It it, function f) : it_(std::move(it)), f_(std::move(f)) {}
    R operator*() const { return f_(*it_); }
    transform_iterator& operator++() {
        ++it_;
        return *this;
    }
    transform_iterator operator++(int) {
        auto t = *this;
        ++it_;
        return t;
    }
    bool operator==(const transform_iterator& o) const { return it_ == o.it_; }
    const It& base() const { return it_; }

private:
    It it_{};
    function f_;
};

template <class C, class F>
auto make_transformed_range(C& c, F f) {
    using It = decltype(std::begin(c));
    using R = std::invoke_result_t<F&, typename std::iterator_traits<It>::reference>;
    using TI = transform_iterator<It, R>;
    typename TI::function fn(std::move(f));
    return make_range(TI(std::begin(c), fn), TI(std::end(c), fn));
}

template <class It>
class filter_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename std::iterator_traits<It>::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = typename std::iterator_traits<It>::reference;
    using pointer = typename std::iterator_traits<It>::pointer;
    using predicate = std::function<bool(reference)>;

    filter_iterator() = default;
    filter_iterator(It it, It end, predicate p) : it_(std::move(it)), end_(std::move(end)), p_(std::move(p)) {
        find_next();
    }
    reference operator*() const { return *it_; }
    filter_iterator& operator++() {
        ++it_;
        find_next();
        return *this;
    }
    filter_iterator operator++(int) {
        auto t = *this;
        ++*this;
        return t;
    }
    bool operator==(const filter_iterator& o) const { return it_ == o.it_; }

private:
    void find_next() {
        while (it_ != end_ && !p_(*it_)) ++it_;
    }
    It it_{}, end_{};
    predicate p_;
};

template <class C, class P>
auto make_filtered_range(C& c, P p) {
    using It = decltype(std::begin(c));
    typename filter_iterator<It>::predicate pred(std::move(p));
    return make_range(filter_iterator<It>(std::begin(c), std::end(c), pred),
                      filter_iterator<It>(std::end(c), std::end(c), pred));
}

// Presents the elements of the inner ranges of an outer range as one
// sequence, skipping outer elements whose inner range is empty.
template <class Outer, class Inner>
class ranges_iterator {
public:
    using inner_range = Inner;
    using inner_iterator = decltype(std::declval<Inner&>().begin());
    using iterator_category = std::forward_iterator_tag;
    using reference = decltype(*std::declval<inner_iterator&>());
    using value_type = std::remove_cvref_t<reference>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using mapper = std::function<Inner(typename std::iterator_traits<Outer>::reference)>;

    ranges_iterator() = default;
    ranges_iterator(Outer it, Outer end, mapper m) : outer_(std::move(it)), end_(std::move(end)), map_(std::move(m)) {
        settle();
    }
    reference operator*() const { return *inner_; }
    ranges_iterator& operator++() {
        next();
        return *this;
    }
    ranges_iterator operator++(int) {
        auto t = *this;
        next();
        return t;
    }
    bool operator==(const ranges_iterator& o) const {
        if (!(outer_ == o.outer_)) return false;
        if (outer_ == end_) return true; // both at the end
        return inner_ == o.inner_;
    }

    void next() {
        ++inner_;
        if (inner_ == current_->end()) {
            ++outer_;
            settle();
        }
    }

private:
    // Moves to the first element of the current or a later outer element.
    void settle() {
        for (; outer_ != end_; ++outer_) {
            current_.emplace(map_(*outer_));
            inner_ = current_->begin();
            if (!(inner_ == current_->end())) return;
        }
        current_.reset();
    }
    Outer outer_{}, end_{};
    mapper map_;
    std::optional<Inner> current_;
    inner_iterator inner_{};
};

template <class C, class F>
auto from_ranges(C& outer, F f) {
    using Outer = decltype(std::begin(outer));
    using Inner = std::invoke_result_t<F&, typename std::iterator_traits<Outer>::reference>;
    using RI = ranges_iterator<Outer, Inner>;
    typename RI::mapper m(std::move(f));
    return make_range(RI(std::begin(outer), std::end(outer), m), RI(std::end(outer), std::end(outer), m));
}

// Flattens a container of containers.
template <class C>
auto flatten_ranges(C& outer) {
    return from_ranges(outer, [](auto& inner) { return range_for(inner); });
}

template <class Container, class R>
Container make_container(const R& r) {
    Container c;
    for (auto&& e : r) c.insert(c.end(), e);
    return c;
}

template <std::size_t... I, class F>
auto make_array_op(std::index_sequence<I...>, F f) {
    return std::array<std::invoke_result_t<F&, std::size_t>, sizeof...(I)>{f(I)...};
}

constexpr std::uint64_t npos = ~std::uint64_t(0);

template <class It, class T>
std::uint64_t indexOf(It first, It last, const T& value) {
    for (std::uint64_t i = 0; first != last; ++first, ++i)
        if (*first == value) return i;
    return npos;
}

template <class T, class A>
bool equal(const std::vector<T, A>& a, const std::vector<T, A>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

} // namespace KRLib
