/*
 * Checks an index that maps listed enum values to positions, and the set and map built on it.
 * Positions come from the order of the template list, not from the numeric values, and both
 * containers iterate in that order whatever the order of insertion. One index is full of gaps and
 * the other is reversed, so confusing a value with its position shows up.
 */
#include "foundation/enum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bad is a real enumerator left out of the index below, to stand for an unlisted value.
enum class Mode : unsigned char { Mono = 1, Stereo = 2, Quad = 4, S50 = 5, S51 = 6, S70 = 7, S71 = 8, M70 = 119, M71 = 120, Bad = 3 };
using ModeIndex = KRLib::enum_index<Mode, Mode::Mono, Mode::Stereo, Mode::Quad, Mode::S50, Mode::S51, Mode::S70,
                                    Mode::S71, Mode::M70, Mode::M71>;

// The index below lists these backwards, so K3 has position 0 and K0 position 3.
enum Kind { K0, K1, K2, K3 };
using KindIndex = KRLib::enum_index<Kind, K3, K2, K1, K0>;

TEST(EnumIndex, PositionsFollowTheList) {
    EXPECT_EQ(ModeIndex::size, 9u);
    // The value is 119, but it is the eighth entry in the list.
    EXPECT_EQ(ModeIndex::index(Mode::M70), 7u);
    // An unlisted value gives the size, one past the last position, instead of throwing.
    EXPECT_EQ(ModeIndex::index(Mode::Bad), 9u);
    EXPECT_EQ(KindIndex::index(K3), 0u);
}

TEST(EnumSet, IteratesInIndexOrder) {
    KRLib::enum_set<ModeIndex> s{Mode::M70, Mode::Mono};
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(std::vector<Mode>(s.begin(), s.end()), (std::vector<Mode>{Mode::Mono, Mode::M70}));
    EXPECT_TRUE(s.contains(Mode::M70));
    EXPECT_FALSE(s.contains(Mode::Stereo));
    // Asking about an unlisted value is allowed and gives false; only putting one in throws.
    EXPECT_FALSE(s.contains(Mode::Bad));

    KRLib::enum_set<KindIndex> k{K0, K1, K3};
    EXPECT_EQ(std::vector<Kind>(k.begin(), k.end()), (std::vector<Kind>{K3, K1, K0}));
    k.clear();
    EXPECT_EQ(k.size(), 0u);
    EXPECT_EQ(k.begin(), k.end());
}

TEST(EnumSet, UnlistedValueIsOutOfRange) {
    EXPECT_THROW((KRLib::enum_set<ModeIndex>{Mode::Bad}), std::out_of_range);
}

using KindMap = KRLib::enum_map<KindIndex, std::string>;

TEST(EnumMap, FirstInsertWinsAndIterationFollowsIndex) {
    // K1 appears twice. The later "uno" is dropped, which leaves two entries.
    KindMap m{{K1, "one"}, {K3, "three"}, {K1, "uno"}};
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.at(K1), "one");
    auto [it, inserted] = m.insert({K3, "drei"});
    EXPECT_FALSE(inserted);
    // A refused insert returns the entry already there, unchanged.
    EXPECT_EQ(it->second, "three");
    std::vector<Kind> keys;
    for (const auto& [k, v] : m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<Kind>{K3, K1}));
}

TEST(EnumMap, AtOnEmptySlotThrowsButSubscriptCreates) {
    KindMap m;
    try {
        // The size_t cast selects access by position instead of by key.
        m.at(std::size_t(1));
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid index");
    }
    // Subscript fills the empty slot with a default string, where at threw above.
    EXPECT_EQ(m[std::size_t(1)], "");
    EXPECT_EQ(m.size(), 1u);
    EXPECT_TRUE(m.contains(K2)); // position 1 of the reversed list
    // Four keys give positions 0 to 3, so even subscript cannot create this one.
    EXPECT_THROW(m[std::size_t(4)], std::out_of_range);
}

TEST(EnumMap, FillKeepsPresentEntriesEraseAndValueOr) {
    KindMap m{{K2, "two"}};
    // Only the three empty slots get "x"; K2 keeps its value.
    m.fill("x");
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m.at(K2), "two");
    EXPECT_EQ(m.at(K0), "x");
    EXPECT_TRUE(m.erase(K0));
    // The second erase finds nothing and says so.
    EXPECT_FALSE(m.erase(K0));
    EXPECT_EQ(m.value_or(K0, ""), "");
    EXPECT_EQ(m.value_or(K2, ""), "two");
    m.clear();
    EXPECT_TRUE(m.empty());
}

TEST(EnumMap, EqualityIgnoresInsertionOrder) {
    KindMap a{{K0, "a"}, {K3, "b"}};
    KindMap b{{K3, "b"}, {K0, "a"}};
    EXPECT_EQ(a, b);
    b[K0] = "c";
    EXPECT_FALSE(a == b);
    // With K0 gone the maps differ in their keys, no longer just in a value.
    b.erase(K0);
    EXPECT_FALSE(a == b);
}

} // namespace
