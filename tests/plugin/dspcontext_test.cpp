/*
 * Checks the scratch pools of DSPContext as the block size changes, and the rates and names that
 * Beat and SyncBeat give for note lengths.
 */
#include "plugin/beat.h"
#include "plugin/dspcontext.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ZEZuvu;

TEST(DSPContext, StartsWithDefaultsAndResizesPools) {
    DSPContext c(3, 1);
    EXPECT_EQ(c.blocksize, 0);
    EXPECT_DOUBLE_EQ(c.samplerate, 44100);
    EXPECT_DOUBLE_EQ(c.tempo, 120);
    EXPECT_EQ(c.floatWork.size(), 3u);
    c.update_blocksize(256);
    ASSERT_EQ(c.floatWork.frames(), 256u);
    EXPECT_EQ(c.doubleWork.size(), 1u);
    float* first = c.floatWork[0];
    for (int i = 0; i < 256; ++i) EXPECT_EQ(first[i], 0.0f);
    // Leaves a mark in the pool: the same block size must keep the memory, a new one must hand out
    // zeros again.
    first[3] = 1;
    c.update_blocksize(256);
    EXPECT_EQ(c.floatWork[0], first);
    c.update_blocksize(128);
    EXPECT_EQ(c.floatWork.frames(), 128u);
    EXPECT_EQ(c.floatWork[0][3], 0.0f);
}

TEST(Beat, TableRatesAndNames) {
    auto const& t = BeatTraits::table();
    EXPECT_EQ(t[0].name, "16/1.");
    // 16 whole notes, dotted, are 96 quarters, and 1 / (96 * 60) turns beats per minute into
    // hertz.
    EXPECT_FLOAT_EQ(t[0].factor, 1.0f / 5760);
    EXPECT_EQ(t[44].name, "1/128T");
    EXPECT_EQ(t[45].name, "--");
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].length, i);

    // At 120 a quarter lasts 0.5 s (2 Hz), its triplet 1/3 s (3 Hz), the dotted one 0.75 s.
    Beat quarter(1, 4, BeatTraits::Straight);
    EXPECT_NEAR(quarter.hz(120), 2, 1e-6);
    EXPECT_NEAR(quarter.cpq(), 1, 1e-6);
    EXPECT_NEAR(Beat(1, 4, BeatTraits::Triplet).hz(120), 3, 1e-5);
    EXPECT_NEAR(Beat(1, 4, BeatTraits::Dotted).s(120), 0.75, 1e-6);
    EXPECT_THROW(Beat(3, 8, BeatTraits::Straight), std::invalid_argument);
    EXPECT_THROW(Beat(0, 0, BeatTraits::Straight), std::invalid_argument);

    SyncBeat off(0, 0, BeatTraits::Straight);
    EXPECT_EQ(off.s(90), 0);
    EXPECT_EQ(off.s(200), 0);
    // SyncBeat counts from the table's end: index 0 is entry 45, index 45 is entry 0.
    EXPECT_EQ(SyncBeat::name(0), "--");
    EXPECT_EQ(SyncBeat::name(45), "16/1.");
    EXPECT_EQ(Beat::size(), 45u);
    EXPECT_EQ(Beat::name(0), "16/1.");
}
