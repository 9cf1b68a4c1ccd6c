/*
 * Checks how wave frames are held in memory and how the description that goes with them is edited.
 * The first tests work on Data: one block with silent guard frames around its channels, shared by
 * copies and handed over by moves. The later ones work on DataInfo, Info, Loop and RootInfo, where
 * extract and cut return a new description while clampToFrames and normalize change the object
 * itself. Two small helpers turn ranges into a DataInfo and back, so that expected loops can be
 * written as start and end pairs.
 */
#include "plugin/wave/wavedata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace ZEZuvu::Wave;

TEST(WaveData, GuardFramesSurroundEveryChannel) {
    Data d(1000, 2);
    // The stride is the 1000 frames plus 64 guards. The block has one more run of 64 in front, 64
    // + 2 * 1064 = 2192, so neighbouring channels share the guards between them.
    EXPECT_EQ(d.stride, 1064u);
    EXPECT_EQ(Data::blockSize(d.frames, d.channels), 2192u);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 1000; ++i) d.channel(c)[i] = 1.0f;
    // This is the first guard after channel 0, the same place as channel(0)[1000]. Index 1063 of
    // channel 1 is 64 + 1064 + 1063 = 2191, the last float of the block.
    EXPECT_EQ(d.channel(1)[-64], 0.0f);
    EXPECT_EQ(d.channel(1)[1063], 0.0f);
    EXPECT_EQ(d.channel(0)[1000], 0.0f);
    EXPECT_EQ(d.channel(1)[-1], 0.0f);
}

// Small blocks come from the heap, large ones (a SoundFont's long samples)
// straight from the system: both start silent, and an unfilled one has its
// guards silent; each is given back when its last copy goes.
TEST(WaveData, NewFramesStartSilent) {
    // With their guards, 32000 and 33000 mono frames take 128512 and 132512 bytes, just below and
    // just above 128 KiB.
    struct Case {
        std::uint32_t frames;
        std::uint8_t channels;
    } const cases[] = {{500, 1}, {32000, 1}, {33000, 1}, {200000, 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames");
        // Later rounds may be handed memory that an earlier one filled with 1, so a block that was
        // not cleared would show old samples.
        for (int round = 0; round < 3; ++round) {
            Data d(c.frames, c.channels);
            for (unsigned ch = 0; ch < c.channels; ++ch)
                for (unsigned i = 0; i < c.frames; ++i) ASSERT_EQ(d.channel(ch)[i], 0.0f);
            Data u(c.frames, c.channels, Data::Unfilled{});
            for (unsigned ch = 0; ch < c.channels; ++ch) {
                // The frames of an Unfilled block are written before anything reads them; its
                // guards must be zero from the start.
                std::fill(u.channel(ch), u.channel(ch) + c.frames, 1.0f);
                ASSERT_EQ(u.channel(ch)[-1], 0.0f);
                ASSERT_EQ(u.channel(ch)[c.frames], 0.0f);
            }
            Data copy = u;
            // This drops u's hold on the block, which now lives through copy alone.
            u = Data();
            EXPECT_EQ(copy.channel(c.channels - 1u)[c.frames - 1], 1.0f) << "a copy keeps the block alive";
        }
    }
}

// Large blocks come and go independently, each giving its pages back as it
// goes: no block may lose frames to another's going, nor be handed memory
// that another still uses or once used.
TEST(WaveData, LargeBlocksKeepTheirFramesWhileOthersComeAndGo) {
    struct Shape {
        std::uint32_t frames;
        std::uint8_t channels;
    } const shapes[] = {{20000, 1}, {300000, 2}, {600000, 1}, {17000, 2}, {3000000, 1}, {700000, 2}, {540000, 1}};
    std::vector<std::pair<Data, float>> blocks;
    // An ASSERT inside a lambda leaves just the lambda: a block that fails is not stored, and the
    // test goes on with the others.
    auto make = [&](std::size_t i) {
        const Shape& s = shapes[i % std::size(shapes)];
        Data d(s.frames, s.channels);
        for (unsigned c = 0; c < s.channels; ++c) {
            ASSERT_TRUE(std::all_of(d.channel(c) - GuardFrames, d.channel(c) + s.frames + GuardFrames,
                                    [](float v) { return v == 0.0f; }))
                << "block " << i << " channel " << c << " starts silent";
            // Values start at 1 and differ from block to block, so a stray sample tells whose it
            // is and cannot pass for silence.
            std::fill(d.channel(c), d.channel(c) + s.frames, float(i + 1));
        }
        blocks.emplace_back(std::move(d), float(i + 1));
    };
    auto check = [&](const char* when) {
        for (const auto& [d, value] : blocks)
            for (unsigned c = 0; c < d.channels; ++c) {
                ASSERT_EQ(d.channel(c)[-1], 0.0f) << when;
                ASSERT_EQ(d.channel(c)[d.frames], 0.0f) << when;
                ASSERT_TRUE(std::all_of(d.channel(c), d.channel(c) + d.frames, [v = value](float x) { return x == v; }))
                    << when << ": the block of " << value << " channel " << c;
            }
    };
    for (std::size_t i = 0; i < 28; ++i) make(i);
    check("all made");
    // Going from the back keeps the lower indices valid while erasing. The odd ones go, which
    // leaves 14 blocks with the values 1, 3, 5 up to 27.
    for (std::size_t i = blocks.size(); i-- > 0;)
        if (i % 2) blocks.erase(blocks.begin() + std::ptrdiff_t(i));
    check("every other one gone");
    for (std::size_t i = 28; i < 42; ++i) make(i);
    check("more made after");
}

TEST(WaveData, DefaultSharesOneEmptyBlockThatIsNeverFreed) {
    float* block = nullptr;
    for (int i = 0; i < 100; ++i) {
        Data d;
        EXPECT_EQ(d.frames, 0u);
        EXPECT_EQ(d.channels, 2);
        // The first round has nothing to compare with. From then on d must show the address seen
        // before, although the previous d is already gone.
        if (block) {
            EXPECT_EQ(d.block(), block);
        }
        block = d.block();
    }
    Data after;
    EXPECT_EQ(after.block(), block);
    // With no frames the stride is 64 and channel 1 starts at 128, so index 63 is the last of 192
    // floats: the empty block has its full guards too.
    EXPECT_EQ(after.channel(1)[63], 0.0f);
}

TEST(WaveData, CopiesShareMovesEmpty) {
    Data d(10, 1);
    Data copy = d;
    EXPECT_EQ(copy.block(), d.block());
    Data moved = std::move(d);
    EXPECT_EQ(moved.block(), copy.block());
    // A moved-from Data has no block at all, unlike a default one, so there is nothing to read
    // through it.
    EXPECT_EQ(d.block(), nullptr);
}

TEST(WaveData, FrameRangeCopyStopsAtTheEnd) {
    Data d(100, 2);
    for (unsigned i = 0; i < 100; ++i) d.channel(1)[i] = float(i);
    // From frame 90 there are 10 left, so the count of 50 is cut to 10 and index 10 is already a
    // guard.
    Data part(d, 90, 50);
    EXPECT_EQ(part.frames, 10u);
    EXPECT_EQ(part.channel(1)[0], 90.0f);
    EXPECT_EQ(part.channel(1)[10], 0.0f);
    // An offset equal to the frame count is still valid and gives an empty copy; one more throws.
    EXPECT_EQ(Data(d, 100, 10).frames, 0u);
    try {
        Data(d, 101, 10);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid offset");
    }
}

TEST(WaveData, ValidateLimitsCounts) {
    DataInfo info;
    info.frames = 100;
    // The result is the number of frames usable from the offset: none at the very end, and 10 of
    // the 50 asked for at 90.
    EXPECT_EQ(info.validate(100, 5), 0u);
    EXPECT_EQ(info.validate(90, 50), 10u);
    try {
        info.validate(101, 5);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Invalid offset");
    }
}

TEST(WaveData, InfoDefaultsAndClamps) {
    // A root below -1 becomes -1, which is also the default, and a fine tune of 70 is limited to
    // 50.
    Info i(-5, 70, 44100, 0, 100);
    EXPECT_EQ(i.root, -1);
    EXPECT_EQ(i.fine, 50);
    EXPECT_EQ(Info().rate, 0xFFFFFFFFu);
    EXPECT_EQ(Info().root, -1);
}

TEST(WaveData, LoopLookupAndModes) {
    Info i;
    i.loops.push_back(Loop("a", 10, 20, LoopBase::Forward));
    EXPECT_EQ(i.loop(1).name, "<none>");
    EXPECT_EQ(i.loop(1).mode, LoopBase::None);
    // Indices past the end share one placeholder loop, so the caller gets a valid reference
    // without checking the index first.
    EXPECT_EQ(&i.loop(1), &i.loop(7));
    EXPECT_EQ(i.loop_index(Loop("a", 10, 20, LoopBase::Forward)), 0);
    // The name counts in the comparison: the same range and mode under another name is not found.
    EXPECT_EQ(i.loop_index(Loop("b", 10, 20, LoopBase::Forward)), -1);
    EXPECT_FALSE(i.hasSlices());
    i.loops.push_back(Loop(30, 40, LoopBase::PinnedSlice));
    EXPECT_TRUE(i.hasSlices());
    EXPECT_THROW(Loop(1, 2, 6), std::out_of_range);
    EXPECT_THROW(Loop(1, 2, -1), std::out_of_range);
}

namespace {
// Ranges are taken as given, without clamping, so a test can place markers and loops beyond the
// end.
DataInfo wave(std::uint32_t frames, Range markers, std::vector<Range> loops) {
    DataInfo d;
    d.frames = frames;
    d.start = markers.start;
    d.end = markers.end;
    for (Range r : loops) d.loops.push_back(Loop(r.start, r.end, LoopBase::Forward));
    return d;
}
std::vector<Range> loopsOf(const DataInfo& d) {
    std::vector<Range> out;
    for (const Loop& l : d.loops) out.emplace_back(l.start, l.end);
    return out;
}
} // namespace

TEST(WaveData, ExtractKeepsOverlappingLoopsAndMarkers) {
    const DataInfo d = wave(1000, {0, 1000}, {{150, 400}, {300, 400}});
    // The loop 150 to 400 is clipped to 150 to 200 and moved down by 100, giving 50 to 100. The
    // loop 300 to 400 lies outside and goes.
    const DataInfo e = d.extract(Range(100, 200));
    EXPECT_EQ(e.frames, 100u);
    EXPECT_EQ(e.start, 0u);
    EXPECT_EQ(e.end, 100u);
    EXPECT_EQ(loopsOf(e), (std::vector<Range>{{50, 100}}));
    EXPECT_EQ(d.frames, 1000u);
    // Two numbers mean an offset and a count. Taken as a start and an end, 50 and 100 would leave
    // 50 frames.
    EXPECT_EQ(d.extract(50u, 100u).frames, 100u);
}

TEST(WaveData, ExtractOutsideTheMarkersResetsThem) {
    const DataInfo e = wave(1000, {500, 900}, {}).extract(Range(100, 200));
    EXPECT_EQ(e.start, 0u);
    EXPECT_EQ(e.end, 100u);
}

TEST(WaveData, CutRemovesAndShifts) {
    const DataInfo d = wave(1000, {120, 180}, {{150, 180}, {50, 150}, {300, 400}});
    // The loop 150 to 180 lies inside the cut and goes, 50 to 150 loses its tail, and 300 to 400
    // moves down by 100. The markers 120 to 180 vanish with the cut, so they are reset to the
    // whole wave.
    const DataInfo c = d.cut(Range(100, 200));
    EXPECT_EQ(c.frames, 900u);
    EXPECT_EQ(loopsOf(c), (std::vector<Range>{{50, 100}, {200, 300}}));
    EXPECT_EQ(c.start, 0u);
    EXPECT_EQ(c.end, 900u);
    const DataInfo m = wave(1000, {50, 500}, {}).cut(Range(100, 200));
    EXPECT_EQ(m.start, 50u);
    EXPECT_EQ(m.end, 400u);
    // A cut reaching past the last frame is refused, whereas extract accepts such a range.
    EXPECT_THROW(d.cut(Range(900, 1001)), std::out_of_range);
}

// The editor moves the users of a cut or trimmed wave by these lists, so
// each must name exactly the loops the new info holds, in its order: a loop
// left without frames is kept by no file, and goes.
TEST(WaveData, CutAndExtractNameTheLoopsTheyKeep) {
    // Frames 1000; loops 0..4; loop 4 holds no frames.
    const DataInfo d = wave(1000, {0, 1000}, {{50, 150}, {120, 180}, {300, 400}, {150, 350}, {600, 600}});
    struct Case {
        const char* name;
        bool cut;
        Range range;
        std::vector<std::size_t> kept;
        std::vector<Range> loops;
    };
    // In the first case loop 3, 150 to 350, loses its first 50 frames and moves to 100 to 250.
    // Loop 4 is dropped even by the cut of nothing. Ends are exclusive: extracting 180 to 300
    // keeps neither loop 1, which ends at 180, nor loop 2, which starts at 300.
    const std::vector<Case> cases = {
        {"cut inside", true, {100, 200}, {0, 2, 3}, {{50, 100}, {200, 300}, {100, 250}}},
        {"cut before the loops", true, {0, 40}, {0, 1, 2, 3}, {{10, 110}, {80, 140}, {260, 360}, {110, 310}}},
        {"cut of nothing", true, {500, 500}, {0, 1, 2, 3}, {{50, 150}, {120, 180}, {300, 400}, {150, 350}}},
        {"cut of all", true, {0, 1000}, {}, {}},
        {"extract", false, {130, 320}, {0, 1, 2, 3}, {{0, 20}, {0, 50}, {170, 190}, {20, 190}}},
        {"extract after", false, {360, 1000}, {2}, {{0, 40}}},
        {"extract touching a loop's end", false, {180, 300}, {3}, {{0, 120}}},
        {"extract of no frames", false, {130, 130}, {}, {}},
        {"extract past the end", false, {990, 2000}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cut ? d.keptByCut(c.range) : d.keptByExtract(c.range), c.kept);
        EXPECT_EQ(loopsOf(c.cut ? d.cut(c.range) : d.extract(c.range)), c.loops);
    }
    EXPECT_THROW((void)d.keptByCut(Range(900, 1001)), std::out_of_range);
}

// Half a semitone either way is a fine tune already: moved into the root it
// would come back the other way at the next normalisation, so a document
// holding one would change at every save and load.
TEST(WaveData, NormalizeMovesSemitonesIntoTheRoot) {
    struct Case { int root, fine, root2, fine2; };
    // A fine tune of 51 becomes one semitone up and -49. Roots -1 and 127 stay where they are
    // while the fine tune still wraps, 75 to -25 and 99 to -1.
    for (Case c : {Case{60, 75, 61, -25}, Case{60, -50, 60, -50}, Case{60, 50, 60, 50}, Case{60, 51, 61, -49},
                   Case{60, -51, 59, 49}, Case{60, 100, 61, 0}, Case{60, 127, 61, 27}, Case{-1, 75, -1, -25},
                   Case{60, 49, 60, 49}, Case{127, 99, 127, -1}}) {
        RootInfo r{std::int8_t(c.root), std::int8_t(c.fine)};
        r.normalize();
        EXPECT_EQ(r.root, c.root2) << c.root << " " << c.fine;
        EXPECT_EQ(r.fine, c.fine2) << c.root << " " << c.fine;
    }
    // The counter is an int because an int8_t could not go past 127 to end the loop.
    for (int fine = -128; fine <= 127; ++fine) {
        RootInfo once{60, std::int8_t(fine)};
        once.normalize();
        RootInfo twice = once;
        twice.normalize();
        EXPECT_EQ(twice.root, once.root) << fine;
        EXPECT_EQ(twice.fine, once.fine) << fine;
        // Root and fine tune together keep their pitch in cents: -128 gives root 59 and fine -28,
        // and 5900 - 28 = 5872.
        EXPECT_EQ(once.root * 100 + once.fine, 6000 + fine) << fine;
    }
}

TEST(WaveData, ClampKeepsMarkersAndLoopsInsideAndDropsEmptyLoops) {
    // The first loop is shortened to 10 to 100. The second starts beyond frame 100 and has nothing
    // left, and the third was empty from the start.
    DataInfo d = wave(100, {50, 500}, {{10, 200}, {150, 300}, {40, 40}});
    d.clampToFrames();
    EXPECT_EQ(d.start, 50u);
    EXPECT_EQ(d.end, 100u);
    EXPECT_EQ(loopsOf(d), (std::vector<Range>{{10, 100}}));
}
