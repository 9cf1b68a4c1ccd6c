/*
 * Interns strings in a shared table and checks how entries are counted, freed and taken again.
 * Equal strings share one entry, copies raise its count, and an entry whose count drops to zero
 * keeps its place until a new string takes it. Handles count from 1, so handle 1 is entry 0 of the
 * table, and 0 stands for the empty string. Tests that expect certain numbers clear the table
 * first.
 */
#include "ui/skin/stylehandle.h"

#include <gtest/gtest.h>

#include <string>

using namespace KRUi;

namespace {

// A table of its own, so other tests' names do not show.
using IdHandle = stylehandle<styleelem(9), std::string>;

} // namespace

TEST(StyleHandle, InternsSharesAndReusesEntries) {
    auto& t = IdHandle::table();
    t.clear();
    {
        IdHandle a(std::string("alpha"));
        IdHandle b(std::string("alpha"));
        EXPECT_EQ(a.handle(), b.handle());
        EXPECT_EQ(a.uses(), 2u);
        EXPECT_EQ(b.value(), "alpha");
        IdHandle c = a;
        EXPECT_EQ(c.uses(), 3u);
        IdHandle d = std::move(c);
        // A move hands over the entry and leaves 0 behind, so the count stays at 3 for a, b and d.
        EXPECT_EQ(c.handle(), 0);
        EXPECT_EQ(d.uses(), 3u);
    }
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].uses, 0u);
    IdHandle beta(std::string("beta"));
    EXPECT_EQ(beta.handle(), 1) << "the free entry is reused";
    EXPECT_EQ(beta.value(), "beta");
}

TEST(StyleHandle, NewValueTakesTheFreeEntryNearestTheEnd) {
    auto& t = IdHandle::table();
    t.clear();
    auto a = std::make_unique<IdHandle>(std::string("a"));
    auto b = std::make_unique<IdHandle>(std::string("b"));
    IdHandle c(std::string("c"));
    a.reset();
    b.reset();
    // Entries 1 and 2 are free and 3 is in use, so the new string gets 2.
    IdHandle n(std::string("n"));
    EXPECT_EQ(n.handle(), 2);
    IdHandle stale = IdHandle::adopt(1);
    EXPECT_EQ(stale.value(), "") << "a free entry reads as empty";
    stale = IdHandle();
}

TEST(StyleHandle, EmptyAndStaleValuesReadEmpty) {
    IdHandle none(std::string(""));
    EXPECT_EQ(none.handle(), 0);
    EXPECT_EQ(none.value(), "");
    // A number past the end of the table reads as empty too.
    IdHandle beyond = IdHandle::adopt(60000);
    EXPECT_EQ(beyond.value(), "");
}
