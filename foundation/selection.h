/*
 * Tracks which elements of a container are selected and tells listeners about changes, in three
 * layers. selection_set does the set arithmetic on bare positions and the anchor;
 * wrapped_selection_set ties it to a container, translating values to positions through
 * selection_positions; notifier_selection_set runs its changes through apply(), which notifies
 * when the operation reports one. The container is held by pointer and not owned, so it must
 * outlive its use here. Code that resizes it has to call reset() afterwards, which drops positions
 * that no longer exist.
 */
#pragma once
// Selections of the editor: positions in a model container plus an anchor,
// the position selected last, from which range selections start.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/containers.h"
#include "foundation/notifications.h"

namespace KRLib {

// "No position": all bits set.
template <class P> struct position_traits {
    static constexpr P none = P(~P(0));
};
template <class C> struct position_traits<point<C>> {
    static constexpr point<C> none{C(~C(0)), C(~C(0))};
};

// Holds at most one position; inserting replaces it.
template <class P>
class singleton_set {
public:
    using value_type = P;
    using const_iterator = const P*;
    using iterator = const_iterator;

    // Follows std::set::insert so that selection_set can use either type. The flag is true for a
    // replacement too: with 3 held, inserting 5 returns true and the size stays 1.
    std::pair<const_iterator, bool> insert(const P& p) {
        const bool added = !(value_ && *value_ == p);
        value_ = p;
        return {begin(), added};
    }
    std::size_t erase(const P& p) {
        if (!value_ || !(*value_ == p)) return 0;
        value_.reset();
        return 1;
    }
    std::size_t count(const P& p) const { return value_ && *value_ == p ? 1 : 0; }
    bool contains(const P& p) const { return count(p) == 1; }
    void clear() noexcept { value_.reset(); }
    std::size_t size() const noexcept { return value_ ? 1 : 0; }
    bool empty() const noexcept { return !value_; }
    const_iterator begin() const noexcept { return value_ ? &*value_ : nullptr; }
    const_iterator end() const noexcept { return value_ ? &*value_ + 1 : nullptr; }
    auto rbegin() const noexcept { return std::reverse_iterator<const_iterator>(end()); }
    auto rend() const noexcept { return std::reverse_iterator<const_iterator>(begin()); }
    bool operator==(const singleton_set& o) const { return value_ == o.value_; }

private:
    std::optional<P> value_;
};

template <class P, class S = std::set<P>>
class selection_set {
public:
    using position = P;
    using set_type = S;
    static constexpr P none = position_traits<P>::none;

    // With the exclusive flag, a selection that is not exactly this one
    // position is cleared first.
    bool insert(const P& pos, bool exclusive = false) {
        bool changed = false;
        // A selection that is already exactly pos is left alone: with {5} and anchor 5, insert(5,
        // true) returns false, while {3, 5} is cleared and becomes {5}.
        if (exclusive && !(positions_.size() == 1 && positions_.count(pos))) {
            changed = !positions_.empty() || !(anchor_ == none);
            clear();
        }
        // An exclusive insert of none thus amounts to clear(), and a plain one does nothing.
        if (pos == none) return changed;
        const bool moved = !(anchor_ == pos);
        anchor_ = pos;
        const bool added = positions_.insert(pos).second;
        return changed || moved || added;
    }
    // Leaves the anchor where it was, even on the erased position. wrapped_selection_set::reset()
    // relies on this: an empty set that still has an anchor makes it select the last element.
    bool erase(const P& pos) { return positions_.erase(pos) > 0; }
    bool toggle(const P& pos) { return contains(pos) ? erase(pos) : insert(pos, false); }
    bool clear() {
        const bool changed = !positions_.empty() || !(anchor_ == none);
        positions_.clear();
        anchor_ = none;
        return changed;
    }

    // Turns the selection into one contiguous run from the clicked position
    // (for cells: a rectangle, the rule applied to x and y separately).
    bool toggle_range(const P& k) {
        if (positions_.empty()) {
            toggle(k);
            return true;
        }
        if constexpr (std::is_arithmetic_v<P>) {
            const auto [from, to] = run(k, *positions_.begin(), *std::prev(positions_.end()), anchor_);
            select_run(from, to);
        } else {
            // The first and last cells in set order need not hold the extremes of both
            // coordinates, so the bounding box is gathered over all cells. Gaps inside it take
            // part in the new rectangle.
            auto lo = *positions_.begin(), hi = lo;
            for (const auto& p : positions_) {
                lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
                hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
            }
            // Take cells (1,1) to (3,2) with anchor (1,1) and a click on (4,1): x runs from 1 to 4
            // because 4 lies past 3, and y keeps 1 to 2 because the click is on the anchor's row.
            // With a std::set the result is eight cells.
            const auto [x0, x1] = run(k.x, lo.x, hi.x, anchor_.x);
            const auto [y0, y1] = run(k.y, lo.y, hi.y, anchor_.y);
            positions_.clear();
            if constexpr (std::is_same_v<S, singleton_set<P>>) {
                positions_.insert(P(x1, y1));
            } else {
                for (auto y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
                    for (auto x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
                        positions_.insert(P(x, y));
                        // Leaves before ++x, which would wrap to 0 and never end if the last
                        // column is the largest value of an unsigned type. The row loop does the
                        // same.
                        if (x == std::max(x0, x1)) break;
                    }
                    if (y == std::max(y0, y1)) break;
                }
            }
        }
        // The next range starts from this click: after a click on 9 gave 3 to 9, a click on 6
        // finds the anchor above it and keeps 3 to 6.
        anchor_ = k;
        return true;
    }

    bool contains(const P& pos) const { return positions_.count(pos) > 0; }
    std::size_t size() const noexcept { return positions_.size(); }
    bool empty() const noexcept { return positions_.empty(); }
    const P& anchor() const noexcept { return anchor_; }
    // The smallest selected position, none when empty.
    P first() const { return positions_.empty() ? none : *positions_.begin(); }
    const S& positions() const noexcept { return positions_; }
    auto begin() const { return positions_.begin(); }
    auto end() const { return positions_.end(); }

    // Drops positions that fail the test; true when any was dropped.
    template <class Keep>
    bool _Normalize(Keep keep) {
        // Collected first, because erasing the element a range-for stands on would invalidate its
        // iterator. The anchor is not adjusted here.
        std::vector<P> drop;
        for (const auto& p : positions_)
            if (!keep(p)) drop.push_back(p);
        for (const auto& p : drop) positions_.erase(p);
        return !drop.empty();
    }

private:
    template <class V>
    static std::pair<V, V> run(V k, V f, V l, V a) {
        // k is the click, f and l the ends of the present run, a the anchor. A click outside
        // extends from the anchor, or from the far end if the anchor is at the near end. For 3 to
        // 7, a click on 1 gives 1 to 7 with anchor 3 or 7, and 1 to 5 with anchor 5.
        if (k < f) return {k, a == f ? l : a};
        if (k > l) return {a == l ? f : a, k};
        // Inside the run, the part on the anchor's side is dropped: 3 to 7 clicked on 5 leaves 5
        // to 7 with anchor 3, and 3 to 5 with anchor 7. A click on the anchor keeps the whole run.
        if (a < k) return {k, l};
        if (a > k) return {f, k};
        return {f, l};
    }
    void select_run(P from, P to) {
        positions_.clear();
        if constexpr (std::is_same_v<S, singleton_set<P>>) {
            positions_.insert(to);
        } else {
            // The bounds may come in either order, and the break ahead of ++p lets a run end at
            // the largest value without wrapping.
            for (P p = std::min(from, to);; ++p) {
                positions_.insert(p);
                if (p == std::max(from, to)) break;
            }
        }
    }

    S positions_;
    P anchor_ = none;
};

// How selections address a container: linear containers by index, grids by cell.
template <class C>
struct selection_positions {
    using position = std::uint64_t;
    static constexpr position none = position_traits<position>::none;
    static std::size_t count(const C& c) { return std::size(c); }
    static bool valid(const C& c, position p) { return p < std::size(c); }
    static position last(const C& c) { return std::size(c) ? std::size(c) - 1 : none; }
    // With 5 elements, 7 becomes 4. none is out of range too and becomes the last position, or
    // stays none when the container is empty.
    static position clip(const C& c, position p) { return p < std::size(c) ? p : last(c); }
    static decltype(auto) at(C& c, position p) {
        if (p >= std::size(c)) throw std::out_of_range("selection position outside the container");
        return c[std::size_t(p)];
    }
    // Callers rely on the ascending order: find() takes the first match, and select_all() ends
    // with the anchor on the last element.
    template <class F> static void each(const C& c, F f) {
        for (position i = 0; i < std::size(c); ++i) f(i);
    }
};

template <class I, class E, class A>
struct selection_positions<matrix<I, E, A>> {
    using C = matrix<I, E, A>;
    using position = point<I>;
    static constexpr position none = position_traits<position>::none;
    // Widened before multiplying: 70000 by 70000 cells would overflow 32 bits.
    static std::size_t count(const C& c) { return std::size_t(c.width()) * c.height(); }
    static bool valid(const C& c, position p) { return p.x < c.width() && p.y < c.height(); }
    static position last(const C& c) {
        return count(c) ? position(I(c.width() - 1), I(c.height() - 1)) : none;
    }
    static position clip(const C& c, position p) { return valid(c, p) ? p : last(c); }
    static decltype(auto) at(C& c, position p) {
        if (!valid(c, p)) throw std::out_of_range("cell outside the grid");
        return c.at(p);
    }
    template <class F> static void each(const C& c, F f) {
        for (I y = 0; y < c.height(); ++y)
            for (I x = 0; x < c.width(); ++x) f(position(x, y));
    }
};

// Methods that take a value act on the first element equal to it, found by a linear scan, so later
// duplicates are reached by position. insert_at and toggle_at store a position unchecked;
// indexed_if() skips one the container does not have, and value() throws for it.
template <class C, class S = std::set<typename selection_positions<C>::position>,
          class Eq = std::equal_to<typename C::value_type>>
class wrapped_selection_set {
public:
    using traits = selection_positions<C>;
    using position = typename traits::position;
    using value_type = typename C::value_type;
    static constexpr position none = traits::none;

    wrapped_selection_set() = default;
    explicit wrapped_selection_set(C& container) { reset(container); }

    // An absent value is found as none: a plain insert then does nothing, an exclusive one clears
    // the selection.
    bool insert(const value_type& value, bool exclusive = false) { return sel_.insert(find(value), exclusive); }
    bool insert_at(const position& pos, bool exclusive = false) { return sel_.insert(pos, exclusive); }
    bool erase(const value_type& value) { return sel_.erase(find(value)); }
    bool erase_at(const position& pos) { return sel_.erase(pos); }
    bool toggle(const value_type& value) { return sel_.toggle(find(value)); }
    bool toggle_at(const position& pos) { return sel_.toggle(pos); }
    bool toggle_range(const position& pos) { return sel_.toggle_range(pos); }
    bool clear() { return sel_.clear(); }
    std::pair<position, bool> contains(const value_type& value) const {
        const position pos = find(value);
        return {pos, !(pos == none) && sel_.contains(pos)};
    }

    value_type& value(const position& pos) const { return traits::at(*checked(), pos); }

    std::vector<std::pair<position, value_type>> indexed() const {
        return indexed_if([](const value_type&) { return true; });
    }
    template <class Pred>
    std::vector<std::pair<position, value_type>> indexed_if(Pred pred) const {
        std::vector<std::pair<position, value_type>> out;
        if (!container_) return out;
        for (const auto& p : sel_)
            if (traits::valid(*container_, p) && pred(value(p))) out.emplace_back(p, value(p));
        return out;
    }

    bool select_all() {
        bool changed = false;
        // Each insert moves the anchor, so selecting all again reports a change once there are two
        // or more elements.
        if (container_) traits::each(*container_, [&](const position& p) { changed |= sel_.insert(p, false); });
        return changed;
    }
    template <class Pred>
    bool insert_if(Pred pred) {
        bool changed = false;
        if (container_)
            traits::each(*container_, [&](const position& p) {
                if (pred(value(p))) changed |= sel_.insert(p, false);
            });
        return changed;
    }

    // Removes the positions from the container, highest first, then selects
    // the former anchor position clipped to the new size.
    std::size_t delete_set(std::vector<std::pair<position, value_type>> items) {
        C& c = *checked();
        // From a b c d e, removing 3 and then 1 gives a b c e, then a c e; going upward, 3 would
        // hit e instead of d. A position must appear only once, or the element that slid into its
        // place goes too.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
        std::size_t removed = 0;
        for (const auto& [pos, v] : items) {
            if (pos < std::size(c)) {
                c.erase(std::begin(c) + std::ptrdiff_t(pos));
                ++removed;
            }
        }
        // Copied before clear() resets it. An anchor of 3 with 3 elements left selects 2; if
        // nothing is left, clip() returns none and the selection stays empty.
        const position anchor = sel_.anchor();
        sel_.clear();
        sel_.insert(traits::clip(c, anchor), true);
        size_ = traits::count(c);
        return removed;
    }
    std::size_t delete_selected() { return delete_set(indexed()); }

    // A new container clears the selection; the same container keeps it,
    // drops positions past its end, and selects the last element when the
    // user had a selection (an anchor) that is now empty.
    bool reset(C& container) {
        bool changed = false;
        const bool same = &container == container_;
        if (!same) {
            sel_.clear();
            container_ = &container;
            changed = true;
        } else if (traits::count(container) != size_) {
            changed = true;
        }
        size_ = traits::count(container);
        changed |= sel_._Normalize([&](const position& p) { return traits::valid(container, p); });
        // With only 4 selected and the container cut to 3 elements, nothing is left and 2 gets
        // selected. If the container is now empty, last() is none and this insert clears the
        // anchor as well.
        if (same && !(sel_.anchor() == none) && sel_.empty()) changed |= sel_.insert(traits::last(container), true);
        // An anchor the container no longer reaches moves to the last of the
        // positions kept, the nearest to where it was: a range from it would
        // run past the end.
        if (!sel_.empty() && !(sel_.anchor() == none) && !traits::valid(container, sel_.anchor()))
            changed |= sel_.insert(*std::prev(sel_.end()), false);
        return changed;
    }
    bool reset(C& container, const value_type& v) {
        bool changed = reset(container);
        const position pos = find(v);
        // A value that is not in the container gives none, so the selection ends up empty. If v is
        // already the sole selection, the anchor is left as it is too.
        if (!(sel_.size() == 1 && sel_.contains(pos))) changed |= sel_.insert(pos, true);
        return changed;
    }

    const selection_set<position, S>& selection() const noexcept { return sel_; }
    const position& anchor() const noexcept { return sel_.anchor(); }
    position first() const { return sel_.first(); }
    std::size_t size() const noexcept { return sel_.size(); }
    bool empty() const noexcept { return sel_.empty(); }
    C* container() const noexcept { return container_; }
    std::size_t container_size() const noexcept { return size_; }
    auto begin() const { return sel_.begin(); }
    auto end() const { return sel_.end(); }

private:
    C* checked() const {
        if (!container_) throw std::logic_error("selection without a container");
        return container_;
    }
    position find(const value_type& v) const {
        position found = none;
        if (!container_) return found;
        bool done = false;
        traits::each(*container_, [&](const position& p) {
            if (!done && Eq()(traits::at(*container_, p), v)) {
                found = p;
                done = true;
            }
        });
        return found;
    }

    selection_set<position, S> sel_;
    C* container_ = nullptr;
    std::size_t size_ = 0;
};

// A wrapped selection that notifies its listeners after every change.
template <class C, class S = std::set<typename selection_positions<C>::position>,
          class Eq = std::equal_to<typename C::value_type>>
class notifier_selection_set {
public:
    using wrapped = wrapped_selection_set<C, S, Eq>;
    using position = typename wrapped::position;
    using value_type = typename wrapped::value_type;
    using listeners_type = Notifications<notifier_selection_set&>;
    static constexpr position none = wrapped::none;

    notifier_selection_set() = default;
    notifier_selection_set(const notifier_selection_set&) = delete;
    notifier_selection_set& operator=(const notifier_selection_set&) = delete;

    template <class F> notification_key add(F&& listener) { return listeners_.add(std::forward<F>(listener)); }
    listeners_type& listeners() noexcept { return listeners_; }

    bool clear() { return apply([&] { return set_.clear(); }); }
    bool insert(const value_type& v, bool exclusive = false) { return apply([&] { return set_.insert(v, exclusive); }); }
    bool insert_at(const position& p, bool exclusive = false) {
        return apply([&] { return set_.insert_at(p, exclusive); });
    }
    template <class Pred> bool insert_if(Pred pred) { return apply([&] { return set_.insert_if(pred); }); }
    bool erase(const value_type& v) { return apply([&] { return set_.erase(v); }); }
    bool erase_at(const position& p) { return apply([&] { return set_.erase_at(p); }); }
    bool toggle(const value_type& v) { return apply([&] { return set_.toggle(v); }); }
    bool toggle_at(const position& p) { return apply([&] { return set_.toggle_at(p); }); }
    bool toggle_range(const position& p) { return apply([&] { return set_.toggle_range(p); }); }
    bool select_all() { return apply([&] { return set_.select_all(); }); }
    std::size_t delete_selected() {
        std::size_t n = 0;
        apply([&] { return (n = set_.delete_selected()) > 0; });
        return n;
    }
    std::size_t delete_set(std::vector<std::pair<position, value_type>> items) {
        std::size_t n = 0;
        apply([&] { return (n = set_.delete_set(std::move(items))) > 0; });
        return n;
    }
    bool reset(C& container) {
        // Stays set while the listeners run, since apply() notifies before r is destroyed; they
        // can ask resetting() to tell a reset from a direct change of the selection.
        Resetting r(resetting_);
        return apply([&] { return set_.reset(container); });
    }
    bool reset(C& container, const value_type& v) {
        Resetting r(resetting_);
        return apply([&] { return set_.reset(container, v); });
    }

    // Positions the last change may have affected, as [begin, end).
    std::pair<std::size_t, std::size_t> prev_krange() const {
        // The range starts at the smaller of the old and new first positions. In 10 elements,
        // going from {3, 4} to {6} gives [3, 10), and clearing after that gives [6, 10). The old
        // values come from the latest apply(), which records them for index positions but not for
        // grid cells.
        const std::size_t size = set_.container_size();
        std::size_t begin = std::min(prevFirst_, size);
        std::size_t end;
        if (!set_.empty()) {
            begin = std::min<std::size_t>(begin, std::size_t(set_.first()));
            end = size;
        } else {
            end = std::min(prevSize_, size);
        }
        return {begin, end};
    }

    // Notifies on exit when the anchor or the number of selected positions moved.
    class _Modified {
    public:
        // Serves changes made through _set(), which bypass apply(). Replacing one position by
        // another under the same anchor goes unnoticed, as only anchor and count are compared.
        explicit _Modified(notifier_selection_set& s) : s_(s), anchor_(s.set_.anchor()), size_(s.set_.size()) {}
        // noexcept(false) lets an exception from a listener reach the caller; one thrown while
        // another is unwinding ends the program.
        ~_Modified() noexcept(false) {
            if (!(s_.set_.anchor() == anchor_) || s_.set_.size() != size_) s_.listeners_.notify(s_);
        }
        _Modified(const _Modified&) = delete;
        _Modified& operator=(const _Modified&) = delete;

    private:
        notifier_selection_set& s_;
        position anchor_;
        std::size_t size_;
    };

    bool resetting() const noexcept { return resetting_; }
    const wrapped& set() const noexcept { return set_; }
    wrapped& _set() noexcept { return set_; }
    const position& anchor() const noexcept { return set_.anchor(); }
    position first() const { return set_.first(); }
    std::size_t size() const noexcept { return set_.size(); }
    bool empty() const noexcept { return set_.empty(); }
    std::pair<position, bool> contains(const value_type& v) const { return set_.contains(v); }
    value_type& value(const position& p) const { return set_.value(p); }
    auto indexed() const { return set_.indexed(); }
    template <class Pred> auto indexed_if(Pred pred) const { return set_.indexed_if(pred); }
    C* container() const noexcept { return set_.container(); }
    auto begin() const { return set_.begin(); }
    auto end() const { return set_.end(); }

private:
    struct Resetting {
        explicit Resetting(bool& f) : flag(f), old(f) { flag = true; }
        // Restores the earlier value and not false, so a reset() called by a listener leaves the
        // outer one's flag set.
        ~Resetting() { flag = old; }
        bool& flag;
        bool old;
    };
    template <class Op>
    bool apply(Op op) {
        if constexpr (std::is_arithmetic_v<position>) {
            // Recorded before op() so that listeners can use prev_krange(). A listener that
            // changes the selection again overwrites both values.
            prevFirst_ = set_.empty() ? 0 : std::size_t(set_.first());
            prevSize_ = set_.empty() ? 0 : set_.container_size();
        }
        const bool changed = op();
        if (changed) listeners_.notify(*this);
        return changed;
    }

    wrapped set_;
    listeners_type listeners_;
    std::size_t prevFirst_ = 0;
    std::size_t prevSize_ = 0;
    bool resetting_ = false;
};

} // namespace KRLib
