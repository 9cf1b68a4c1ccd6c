/*
 * Tests sets of selected positions and the views built on them. The plain set works on positions
 * with an anchor, the wrapped set ties positions to the items of a container, and the notifier set
 * also calls listeners after a change. The anchor is the last position acted on, and range
 * selection runs from it to the clicked one. Range helpers such as flattening and filtering are
 * tested at the end.
 */
#include "foundation/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ranges.h"

namespace {

using Set = KRLib::selection_set<std::uint64_t>;
using Positions = std::vector<std::uint64_t>;

Positions positions(const Set& s) { return Positions(s.begin(), s.end()); }
// Both ends are included: run(2, 5) is 2, 3, 4, 5.
Positions run(std::uint64_t a, std::uint64_t b) {
    Positions p;
    for (auto i = a; i <= b; ++i) p.push_back(i);
    return p;
}

// Selects both ends and what lies between. The last insert adds nothing when the anchor is in the
// range, but moves the anchor there from the end of the run.
Set selected(std::uint64_t from, std::uint64_t to, std::uint64_t anchor) {
    Set s;
    for (auto i = from; i <= to; ++i) s.insert(i);
    s.insert(anchor);
    return s;
}

// A click inside the selection shortens it from the anchor's side, and the clicked position stays:
// with 2 to 8 selected and the anchor at 8, a click on 5 leaves 2 to 5. A click beyond it extends
// it: from anchor 8, a click on 10 gives 2 to 10. The clicked position becomes the anchor in
// either case.
TEST(SelectionSet, ToggleRangeFromTheAnchor) {
    struct Case {
        std::uint64_t anchor, clicked;
        Positions expected;
    };
    const Case cases[] = {
        {2, 0, run(0, 8)}, {2, 5, run(5, 8)}, {8, 5, run(2, 5)}, {5, 5, run(2, 8)},
        {8, 10, run(2, 10)}, {5, 10, run(5, 10)}, {8, 0, run(0, 8)},
    };
    for (const auto& c : cases) {
        Set s = selected(2, 8, c.anchor);
        EXPECT_TRUE(s.toggle_range(c.clicked));
        EXPECT_EQ(positions(s), c.expected) << "anchor " << c.anchor << " click " << c.clicked;
        EXPECT_EQ(s.anchor(), c.clicked);
    }
    Set empty;
    // With no anchor to start from, the click selects its own position alone.
    empty.toggle_range(4);
    EXPECT_EQ(positions(empty), Positions{4});
}

TEST(SelectionSet, ExclusiveInsertOfTheOnlyPositionIsNoChange) {
    Set s;
    EXPECT_TRUE(s.insert(3, true));
    // The result tells whether anything changed, and 3 was already the only position.
    EXPECT_FALSE(s.insert(3, true));
    EXPECT_TRUE(s.insert(4, false));
    EXPECT_TRUE(s.insert(4, true)); // drops 3
    EXPECT_EQ(positions(s), Positions{4});
    // Inserting none exclusively drops the rest and adds nothing, which clears the set and its
    // anchor.
    EXPECT_TRUE(s.insert(Set::none, true));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.anchor(), Set::none);
}

TEST(SelectionSet, CellRangesAreRectangles) {
    using P = KRLib::point<std::uint8_t>;
    KRLib::selection_set<P> s;
    s.insert(P(1, 1));
    s.toggle_range(P(2, 3));
    // The corners (1, 1) and (2, 3) span 2 by 3 cells, including ones such as (2, 1) that lie on
    // no line between them.
    EXPECT_EQ(s.size(), 6u);
    EXPECT_TRUE(s.contains(P(1, 3)));
    EXPECT_TRUE(s.contains(P(2, 1)));
    EXPECT_EQ(s.anchor(), P(2, 3));
}

TEST(SelectionSet, SingletonKeepsTheEndOfTheRun) {
    KRLib::selection_set<std::uint64_t, KRLib::singleton_set<std::uint64_t>> s;
    s.insert(3);
    s.insert(5);
    EXPECT_EQ(s.size(), 1u);
    // The run from 5 to 9 passes through a set that can hold one position, so only the last one
    // inserted remains.
    s.toggle_range(9);
    EXPECT_EQ(s.size(), 1u);
    EXPECT_TRUE(s.contains(9));
}

using Items = std::vector<std::string>;
using Wrapped = KRLib::wrapped_selection_set<Items>;

TEST(WrappedSelection, ValuesOutsideTheContainerClearWithExclusiveFlag) {
    Items items{"a", "b", "c"};
    Wrapped w(items);
    w.insert("b");
    // The value has no position in the container, so with the exclusive flag the insert only
    // clears b.
    EXPECT_TRUE(w.insert("zz", true));
    EXPECT_TRUE(w.empty());
    // The answer pairs the position of the value with whether it is selected: "a" is found at 0
    // but is not selected.
    EXPECT_EQ(w.contains("a"), std::make_pair(std::uint64_t(0), false));
    EXPECT_THROW(w.value(3), std::out_of_range);
}

TEST(WrappedSelection, ResetDropsPositionsPastTheEndAndSelectsTheLast) {
    Items items{"a", "b", "c", "d"};
    Wrapped w(items);
    w.insert("d", true);
    items.pop_back();
    // "d" was at position 3, which no longer exists, so the selection moves to the new last item,
    // "c" at 2.
    EXPECT_TRUE(w.reset(items));
    EXPECT_EQ(Positions(w.begin(), w.end()), Positions{2});

    // The user toggled the only position off: the anchor stays.
    w.toggle("c");
    EXPECT_TRUE(w.empty());
    // Nothing is selected, but the anchor is still at 2, so the reset selects that position again.
    // The next reset finds nothing left to do and returns false.
    EXPECT_TRUE(w.reset(items));
    EXPECT_EQ(Positions(w.begin(), w.end()), Positions{2});
    EXPECT_FALSE(w.reset(items));

    Items other{"x"};
    // In a different container position 2 means nothing, so the selection is cleared and not moved
    // to the last item.
    EXPECT_TRUE(w.reset(other));
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(w.anchor(), Wrapped::none);
}

// A list that shrank under a selection of several items: a Shift-click ran
// from an anchor past the end and selected items the list no longer had.
TEST(WrappedSelection, ResetMovesAnAnchorPastTheEndOntoTheSelection) {
    Items items{"a", "b", "c"};
    Wrapped w(items);
    w.insert_at(0);
    // The second insert puts the anchor on position 2, the one that pop_back() takes away.
    w.insert_at(2);
    items.pop_back();
    EXPECT_TRUE(w.reset(items));
    EXPECT_EQ(Positions(w.begin(), w.end()), Positions{0});
    EXPECT_EQ(w.anchor(), 0u);
    // From the anchor at 0 this selects 0 and 1. A stale anchor at 2 would have brought back a
    // position past the end.
    w.toggle_range(1);
    EXPECT_EQ(Positions(w.begin(), w.end()), (Positions{0, 1}));
}

TEST(WrappedSelection, DeleteSelectedSelectsTheClippedAnchor) {
    for (auto [anchor, expected] : {std::pair<std::uint64_t, std::uint64_t>{3, 2}, {1, 1}}) {
        Items items{"a", "b", "c", "d", "e"};
        Wrapped w(items);
        // The other position goes in first so that the wanted one ends up as the anchor. In both
        // rounds 1 and 3 are selected, so b and d are deleted.
        w.insert_at(anchor == 3 ? 1 : 3);
        w.insert_at(anchor);
        EXPECT_EQ(w.delete_selected(), 2u);
        EXPECT_EQ(items, (Items{"a", "c", "e"}));
        // Three items remain, so an anchor of 3 is clipped to the last position, 2, while an
        // anchor of 1 still fits and stays.
        EXPECT_EQ(Positions(w.begin(), w.end()), Positions{expected});
    }
    Items one{"a"};
    Wrapped w(one);
    w.insert("a");
    w.delete_selected();
    EXPECT_TRUE(w.empty());
}

TEST(WrappedSelection, GridCells) {
    using Grid = KRLib::matrix<std::uint8_t, int>;
    using P = KRLib::point<std::uint8_t>;
    Grid g(P(2, 2));
    g.at(1, 1) = 7;
    KRLib::wrapped_selection_set<Grid> w(g);
    w.insert(7, true);
    EXPECT_EQ(w.first(), P(1, 1));
    // A 2 by 2 grid has the coordinates 0 and 1, so 2 is one past the end.
    EXPECT_THROW(w.value(P(2, 0)), std::out_of_range);
    EXPECT_TRUE(w.select_all());
    EXPECT_EQ(w.size(), 4u);
}

TEST(NotifierSelection, NotifiesOnlyOnChange) {
    Items items{"a", "b", "c"};
    KRLib::notifier_selection_set<Items> s;
    int calls = 0;
    KRLib::notification_registration reg = s.add([&](auto&) { ++calls; });
    s.reset(items);
    EXPECT_EQ(calls, 1);
    s.insert("b", true);
    EXPECT_EQ(calls, 2);
    s.insert("b", true);
    s.erase("a");
    s.reset(items);
    // The three calls before this repeat a selection, erase an item that was not selected and
    // reset to the same items, so none of them notifies.
    EXPECT_EQ(calls, 2);
    s.select_all();
    EXPECT_EQ(calls, 3);
    {
        // Changes made directly on the inner set do not pass through the notifying methods, so the
        // guard reports them when its block ends.
        decltype(s)::_Modified guard(s);
        s._set().insert_at(0);
    }
    EXPECT_EQ(calls, 4);
}

TEST(NotifierSelection, PrevKrangeCoversTheChange) {
    Items items{"a", "b", "c", "d", "e"};
    KRLib::notifier_selection_set<Items> s;
    s.reset(items);
    s.insert_at(3, true);
    s.insert_at(1, true);
    // The selection moves from 3 to 1, so the range must cover both. It may be wider than the
    // change: clearing position 1 below gives the same pair.
    EXPECT_EQ(s.prev_krange(), std::make_pair(std::size_t(1), std::size_t(5)));
    s.clear();
    EXPECT_EQ(s.prev_krange(), std::make_pair(std::size_t(1), std::size_t(5)));
}

TEST(Ranges, FlattenSkipsEmptyInnerRanges) {
    std::vector<std::vector<int>> nested{{1, 2}, {}, {3}};
    std::vector<int> flat;
    for (int v : KRLib::flatten_ranges(nested)) flat.push_back(v);
    EXPECT_EQ(flat, (std::vector<int>{1, 2, 3}));
    std::vector<std::vector<int>> allEmpty{{}, {}};
    auto r = KRLib::flatten_ranges(allEmpty);
    // With nothing but empty inner ranges, begin() has to skip them and arrive at the end, or the
    // first dereference would read from an empty vector.
    EXPECT_TRUE(r.begin() == r.end());
}

TEST(Ranges, TransformFilterAndHelpers) {
    std::vector<int> v{1, 2, 3, 4};
    auto doubled = KRLib::make_container<std::vector<int>>(KRLib::make_transformed_range(v, [](int x) { return 2 * x; }));
    EXPECT_EQ(doubled, (std::vector<int>{2, 4, 6, 8}));
    auto even = KRLib::make_container<std::vector<int>>(KRLib::make_filtered_range(v, [](int x) { return x % 2 == 0; }));
    EXPECT_EQ(even, (std::vector<int>{2, 4}));
    EXPECT_EQ(KRLib::indexOf(v.begin(), v.end(), 3), 2u);
    // A value that is not found gives npos and not the length of the range.
    EXPECT_EQ(KRLib::indexOf(v.begin(), v.end(), 9), KRLib::npos);
    auto squares = KRLib::make_array_op(std::make_index_sequence<3>(), [](std::size_t i) { return int(i * i); });
    EXPECT_EQ(squares[2], 4);
    EXPECT_TRUE(KRLib::equal(v, std::vector<int>{1, 2, 3, 4}));
    // The first three items match, so only the difference in length makes these unequal.
    EXPECT_FALSE(KRLib::equal(v, std::vector<int>{1, 2, 3}));
}

} // namespace
