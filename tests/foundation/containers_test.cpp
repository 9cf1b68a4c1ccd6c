/*
 * Checks small containers against hand-worked results: a matrix with byte-sized coordinates, a
 * sorted set, an expiring cache, a tuple hash and zero-filled arrays. Matrix tests build a grid
 * from a string and compare it again as text, so each expected string is the cells read row by
 * row. Cache tests run on a hand-moved clock and count calls of the producing function, which
 * tells a stored value from a fresh one.
 */
#include "foundation/containers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

namespace {

using Grid = KRLib::matrix<std::uint8_t, char>;
using P = KRLib::point<std::uint8_t>;

// The string must hold at least w * h characters, row after row. The index is computed in int, so
// it does not wrap at 256 although both sizes are single bytes.
Grid grid(std::uint8_t w, std::uint8_t h, const char* cells) {
    Grid g(P(w, h));
    for (std::uint8_t y = 0; y < h; ++y)
        for (std::uint8_t x = 0; x < w; ++x) g.at(x, y) = cells[w * y + x];
    return g;
}

std::string text(const Grid& g) { return std::string(g.begin(), g.end()); }

TEST(Point, OrdersByRowThenColumn) {
    std::set<P> s{P(2, 0), P(0, 1), P(1, 0)};
    // The row is compared first: (2, 0) precedes (0, 1) despite its larger column.
    EXPECT_EQ(std::vector<P>(s.begin(), s.end()), (std::vector<P>{P(1, 0), P(2, 0), P(0, 1)}));
}

TEST(Matrix, ResizeKeepsOverlap) {
    Grid g = grid(3, 2, "abcdef");
    // Rows "abc" and "def" are cut to "ab" and "de", and the new third row is filled with zeros.
    // Cells keep their coordinates, not their place in the storage.
    g.resize(P(2, 3));
    EXPECT_EQ(g.width(), 2);
    EXPECT_EQ(text(g), std::string("abde") + std::string(2, '\0'));
}

TEST(Matrix, InsertAndRemove) {
    Grid g = grid(3, 1, "abc");
    // The inserted column holds what stood at that position: "abc" becomes "abbc". The second
    // argument is a count, so removing 2 from column 1 takes out both b's.
    g.insertCols(1, 1);
    EXPECT_EQ(text(g), "abbc");
    g.removeCols(1, 2);
    EXPECT_EQ(text(g), "ac");

    Grid r = grid(2, 2, "abcd");
    // Rows behave alike: a second "cd" appears at row 1, and removing two rows from the top leaves
    // the last one.
    r.insertRows(1, 1);
    EXPECT_EQ(text(r), "abcdcd");
    r.removeRows(0, 2);
    EXPECT_EQ(text(r), "cd");
    EXPECT_EQ(r.height(), 1);

    Grid two = grid(2, 2, "abcd");
    two.removeRows(0, 1);
    EXPECT_EQ(text(two), "cd");
}

TEST(Matrix, BadRangesAndPositionsThrow) {
    Grid g = grid(2, 2, "abcd");
    EXPECT_THROW(g.at(0, 2), std::out_of_range);
    EXPECT_THROW(g.removeCols(1, 2), std::out_of_range);
    EXPECT_THROW(g.insertRows(3, 1), std::out_of_range);
    // 2 + 254 is 256, which would wrap to 0 in the byte that holds the width, so the sum must be
    // checked before it is stored.
    EXPECT_THROW(g.insertCols(0, 254), std::out_of_range); // beyond 255 columns
    // None of the refused calls may have changed the grid.
    EXPECT_EQ(g, grid(2, 2, "abcd"));
}

TEST(VectorSet, SortedWithoutDuplicates) {
    KRLib::vector_set<int> s{5, 1, 3};
    EXPECT_FALSE(s.insert(3).second);
    EXPECT_TRUE(s.insert(2).second);
    EXPECT_EQ(std::vector<int>(s.begin(), s.end()), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(s.find(4), s.end());
    EXPECT_EQ(*s.find(5), 5);
}

struct FakeClock {
    using duration = std::chrono::milliseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<FakeClock>;
    static constexpr bool is_steady = true;
    // Static and never reset, so its value carries over from one test to the next. Tests may rely
    // on differences in time only.
    static inline time_point current{};
    static time_point now() { return current; }
};

TEST(ExpiringCache, AgeZeroNeverExpires) {
    int calls = 0;
    KRLib::ExpiringCache<int, int, std::hash<int>, std::equal_to<int>, FakeClock> cache(
        [&](int k) { ++calls; return k * 2; }, FakeClock::duration::zero());
    EXPECT_EQ(cache.get(4), 8);
    // However far the clock moves, a maximum age of zero means no limit, and the producer runs
    // once.
    FakeClock::current += std::chrono::hours(100);
    EXPECT_EQ(cache.get(4), 8);
    EXPECT_EQ(calls, 1);
}

TEST(ExpiringCache, StaleEntriesAreProducedAgainAndCollected) {
    int calls = 0;
    // The value contains the call number, so it shows which call made it: 1 + 1 = 2 at first, 1 +
    // 2 = 3 after renewal.
    KRLib::ExpiringCache<int, int, std::hash<int>, std::equal_to<int>, FakeClock> cache(
        [&](int k) { ++calls; return k + calls; }, std::chrono::milliseconds(10));
    EXPECT_EQ(cache.get(1), 2);
    FakeClock::current += std::chrono::milliseconds(10);
    EXPECT_EQ(cache.get(1), 2); // not older than the maximum age
    FakeClock::current += std::chrono::milliseconds(1);
    EXPECT_EQ(cache.get(1), 3);
    cache.get(2);
    // Both entries, for keys 1 and 2, are now 11 ms old against a limit of 10, so the collection
    // leaves nothing.
    FakeClock::current += std::chrono::milliseconds(11);
    cache.gc();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(TupleHash, KeysUnorderedMaps) {
    std::unordered_map<std::tuple<long, long>, std::string, KRLib::tuple_hash> ranges;
    ranges[{0, 100}] = "a";
    ranges[{100, 0}] = "b";
    EXPECT_EQ(ranges.size(), 2u);
    EXPECT_EQ((ranges[{0, 100}]), "a");
    const std::string name = "x";
    // A tuple of references must hash like a tuple of values, so that a key can be looked up
    // without copying its parts.
    EXPECT_EQ(KRLib::tuple_hash()(std::tie(name)), KRLib::tuple_hash()(std::make_tuple(std::string("x"))));
}

} // namespace

// Small and large, mapped or from the heap, the array holds zeros and
// keeps what is written into it; an empty one still has a place.
TEST(ZeroPages, AreZerosThatKeepWhatIsWritten) {
    for (std::size_t n : {std::size_t(0), std::size_t(3), std::size_t(4095), std::size_t(8192), std::size_t(1) << 20}) {
        SCOPED_TRACE(n);
        KRLib::zero_pages<float> a = KRLib::make_zero_pages<float>(n);
        ASSERT_NE(a.get(), nullptr);
        // Bad elements are counted and checked once, so that a failure gives one message instead
        // of up to a million.
        std::size_t nonzero = 0;
        for (std::size_t i = 0; i < n; ++i) nonzero += a[i] != 0.0f;
        EXPECT_EQ(nonzero, 0u);
        // Written completely before it is checked, so that elements sharing storage would show.
        // Floats hold integers exactly up to 2^24, well above the largest index here.
        for (std::size_t i = 0; i < n; ++i) a[i] = float(i);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i) wrong += a[i] != float(i);
        EXPECT_EQ(wrong, 0u);
    }
}
