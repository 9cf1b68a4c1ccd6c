// The beat slicer and the slice commands on drum loops made in code.
#include <gtest/gtest.h>

#include <tuple>

#include "editor/waves/slicer.h"
#include "tests/editor/waves/wavesfixture.h"

using namespace QX;
using namespace QX::Ui;
using snapshotfixture::Image;
using wavesfixture::Bench;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;

namespace {

// Decaying clicks at the given frames over silence.
KRLib::Ref<Wave> drumLoop(Bench& b, std::uint32_t frames, std::vector<std::uint32_t> hits) {
    // The generator holds its own copy of the hits. It returns the first hit whose 2000 frames
    // cover i, so hits should lie at least that far apart; the closest here are 5512 frames apart.
    // By its last frame a click has decayed to about a thousandth of its level.
    return b.add(wavesfixture::makeWave(*b.s.context, frames, 1, 44100, [hits](unsigned, unsigned i) {
        for (std::uint32_t h : hits)
            if (i >= h && i < h + 2000) return float(0.8 * std::sin(double(i - h) * 0.9) * std::exp(-double(i - h) / 300.0));
        return 0.0f;
    }, "drums"));
}

// Start frames of the slices in list order. Loops of other modes are left out, so the results can
// be compared with the slices alone.
std::vector<std::uint32_t> sliceStarts(const Wave& w) {
    std::vector<std::uint32_t> starts;
    for (const Loop& l : w.info().loops)
        if (l.slice()) starts.push_back(l.start);
    return starts;
}

} // namespace

TEST(Slicer, SlicesADrumLoopAtItsOnsetsAndByEvenDivision) {
    Bench b;
    const std::vector<std::uint32_t> hits = {0, 11025, 22050, 27562, 33075};
    auto drums = drumLoop(b, 44100, hits);
    b.select({drums.get()});
    {
        // A Slicer stands for one gesture, from its construction to the end of its block. The
        // blocks in these tests end it before the undo queue is looked at or another gesture
        // begins.
        Slicer slicer(b.e(), Slicer::Scheme::Beat);
        slicer.update(SliceParams());
    }
    const auto starts = sliceStarts(*drums);
    ASSERT_EQ(starts.size(), hits.size());
    // Detection may be off by 512 frames, about 12 ms at 44.1 kHz. That is far less than the 5512
    // frames between the two closest hits, so no slice can pass for its neighbour.
    for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(double(starts[i]), double(hits[i]), 512.0) << i;
    EXPECT_EQ(b.steps(), 1u);
    {
        // Slicing again replaces the five beat slices instead of adding to them. Four parts of
        // 44100 frames start 11025 apart.
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 4;
        slicer.update(p);
    }
    const auto even = sliceStarts(*drums);
    ASSERT_EQ(even.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(double(even[i]), 11025.0 * double(i), 512.0) << i;
}

TEST(Slicer, BeatSlicesLieOnTheOnsetsOfAWaveWhoseStartMarkerIsMoved) {
    Bench b;
    const std::vector<std::uint32_t> hits = {0, 11025, 22050, 33075};
    auto drums = drumLoop(b, 44100, hits);
    // The first hit lies before the start marker: the wave plays from 5000.
    drums->info().start = 5000;
    b.select({drums.get()});
    {
        Slicer slicer(b.e(), Slicer::Scheme::Beat);
        slicer.update(SliceParams());
    }
    const auto starts = sliceStarts(*drums);
    ASSERT_EQ(starts.size(), 3u);
    // The hit at 0 gets no slice, so slice i belongs to hit i + 1. Starts are frames of the whole
    // wave: counted from the marker instead, the first would be 6025 rather than 11025, far
    // outside the tolerance.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(double(starts[i]), double(hits[i + 1]), 512.0) << i;
    for (const Loop& l : drums->info().loops) EXPECT_LE(l.end, drums->info().end);
}

TEST(Slicer, AGestureRelaysTheSliceGroupsAndUndoesAsOneStep) {
    Bench b;
    auto drums = drumLoop(b, 44100, {0, 11025, 22050, 33075});
    b.select({drums.get()});
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 4;
        slicer.update(p);
    }
    layoutSlices(b.e());
    // The new group is the last one in the program. The reference is kept through the next
    // gesture, which must change the regions inside this group and not put another group in its
    // place.
    const GroupRef group = b.s.program->groups.back();
    ASSERT_EQ(group->regions.size(), 4u);
    EXPECT_EQ(group->regions.front()->bounds.lowKey, 60);
    // Image and step count are taken after the layout, so what follows measures the second gesture
    // alone.
    const Image before(b.bank());
    const std::size_t steps = b.steps();
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        // The count goes both up and down, so updates have to add regions as well as take them
        // away. Only the last count, 8, may show in the end, and the four updates together make
        // one step.
        for (std::uint32_t n : {5u, 7u, 3u, 8u}) {
            p.count = n;
            slicer.update(p);
        }
    }
    ASSERT_EQ(group->regions.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(group->regions[k]->bounds.lowKey, 60 + int(k));
        // The wave has no loops but its slices, so the k-th region plays loop k.
        EXPECT_EQ(group->regions[k]->loop(), k);
    }
    EXPECT_EQ(b.steps(), steps + 1);
    b.editor().queue().undo();
    EXPECT_EQ(before.differs(b.bank()), "");
}

TEST(Slicer, LayoutStartsLowEnoughForEverySlice) {
    Bench b;
    // Without bounds the layout starts at 60 and goes down by octaves while start plus count is
    // above 127. For 80 slices, 60 gives 140 and 48 gives 128, so it starts at 36; 116 slices have
    // to go down to 0.
    for (const auto& [count, low] : std::vector<std::pair<int, int>>{{1, 60}, {67, 60}, {68, 48}, {80, 36}, {116, 0}}) {
        std::vector<Loop> loops;
        for (int i = 0; i < count; ++i) loops.emplace_back(std::uint32_t(i), std::uint32_t(i + 1), LoopBase::Slice);
        const auto regions = Slicer::layout(b.w0, loops, std::nullopt, 1);
        ASSERT_EQ(regions.size(), std::size_t(count));
        EXPECT_EQ(regions.front()->bounds.lowKey, low) << count;
        EXPECT_EQ(regions.back()->loop(), std::size_t(count - 1));
    }
}

TEST(SliceCommands, EachIsOneUndoStep) {
    struct Case {
        const char* name;
        std::function<void(SlotEditor&)> command;
        std::function<void(Bench&)> check;
    };
    // The checks use the loops set up below: a plain loop f, the slices a and b, which overlap by
    // 100 frames, and the pinned slice c, which begins 200 frames before b ends.
    const std::vector<Case> cases = {
        {"delete all slices keeps pinned ones", [](SlotEditor& e) { deleteAllSlices(e); },
         [](Bench& b) {
             ASSERT_EQ(b.w0->info().loops.size(), 2u);
             EXPECT_EQ(b.w0->info().loops[0].mode, LoopBase::Forward);
             EXPECT_EQ(b.w0->info().loops[1].mode, LoopBase::PinnedSlice);
         }},
        {"slices to waves", [](SlotEditor& e) { slicesToWaves(e); },
         [](Bench& b) {
             // The bank starts with two waves and gets one more per slice, pinned one included.
             // The new waves follow the old ones and have the lengths of a and b.
             ASSERT_EQ(b.live().waves.size(), 2u + 3u);
             EXPECT_EQ(b.live().waves[2]->info().frames, 1000u);
             EXPECT_EQ(b.live().waves[3]->info().frames, 1100u);
         }},
        {"remove slice overlap", [](SlotEditor& e) { removeSliceOverlap(e); },
         [](Bench& b) {
             // Index 0 is the plain loop f, so the slices begin at 1. Slice a is cut where b
             // starts, and b where c starts.
             const auto& l = b.w0->info().loops;
             EXPECT_EQ(l[1].end, 900u);
             EXPECT_EQ(l[2].end, 1800u) << "a pinned slice's start limits the slice before";
             EXPECT_EQ(l[3].end, 5000u) << "a pinned slice keeps its end";
         }},
        {"lay out slices", [](SlotEditor& e) { layoutSlices(e); },
         [](Bench& b) {
             const GroupRef g = b.s.program->groups.back();
             EXPECT_EQ(g->name, b.w0->name);
             // The plain loop gets no region, which leaves the three slices on keys 60 to 62.
             ASSERT_EQ(g->regions.size(), 3u);
             EXPECT_EQ(g->regions[2]->bounds.lowKey, 62);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        // The end marker lies before the end of c at 5000, so a pinned slice has to keep its end
        // even past the marker.
        b.w0->info().end = 4000;
        b.w0->info().loops = {Loop("f", 10, 20, LoopBase::Forward), Loop("a", 0, 1000, LoopBase::Slice),
                              Loop("b", 900, 2000, LoopBase::Slice), Loop("c", 1800, 5000, LoopBase::PinnedSlice)};
        b.select({b.w0.get()});
        const Image before(b.bank());
        c.command(b.e());
        c.check(b);
        ASSERT_EQ(b.steps(), 1u);
        b.editor().queue().undo();
        EXPECT_EQ(before.differs(b.bank()), "");
    }
}

TEST(Slicer, OtherRegionsStayAndTheNewSlicesFollowThem) {
    Bench b;
    auto drums = drumLoop(b, 44100, {0, 22050});
    // The kept loop starts at 44000, behind both slices, so it lands at index 2. With three
    // slices, which start at 0, 14700 and 29400, it moves on to 3.
    drums->info().loops = {Loop("keep", 44000, 44090, LoopBase::Forward)};
    b.select({drums.get()});
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 2;
        slicer.update(p);
    }
    ASSERT_EQ(drums->info().loops.size(), 3u);
    ASSERT_EQ(drums->info().loops[2].name, "keep") << "other loops stay, in start order";
    // A group with a region of another wave up to key 70 and the slices laid
    // out after it; a mapping on the kept loop elsewhere.
    auto g = b.s.group("mixed");
    b.s.region(*g, b.w1, {0, 0, 70, 127});
    auto kept = b.s.region(*b.a1, drums, {100, 0, 101, 127});
    // A mapping refers to its loop by index only. If the gesture didn't rewrite this 2, the region
    // would play the third slice afterwards.
    kept->loop(2);
    for (std::size_t s = 0; s < 2; ++s)
        g->regions.push_back(KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<0>, drums), Mapping::Mode::Slice,
                                                     std::nullopt, ZEZuvu::Midi::Bounds{std::int8_t(71 + s), 0, std::int8_t(71 + s), 127}, s));
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 3;
        slicer.update(p);
    }
    EXPECT_EQ(kept->loop(), 3u) << "a loop that stays takes its users along";
    // The region of the other wave keeps its place, and the new slices start at 71, the lowest key
    // of the old ones, not at the default 60.
    ASSERT_EQ(g->regions.size(), 1u + 3u);
    EXPECT_EQ(g->regions[0]->wave().get(), b.w1.get());
    EXPECT_EQ(g->regions[1]->bounds.lowKey, 71);
    EXPECT_EQ(g->regions[3]->bounds.lowKey, 73);
    EXPECT_EQ(g->regions[1]->bounds.lowVel, 0);
}

TEST(Slicer, AGroupThatComesToPlayTheNewSlicesIsGivenBackByUndo) {
    Bench b;
    auto drums = drumLoop(b, 44100, {0, 11025, 22050, 33075});
    b.select({drums.get()});
    // A layout of no slices, as slicing into 0 parts leaves it: one region
    // on loop 0 of a wave that has no loop yet.
    auto g = b.s.group("slices");
    g->regions = Slicer::layout(drums, drums->info().loops, std::nullopt, 1);
    ASSERT_EQ(g->regions.size(), 1u);
    // At this point the group's region is on no slice, so the group does not yet count as a slice
    // layout.
    const Image before(b.bank());
    const std::size_t steps = b.steps();
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 4;
        slicer.update(p);
    }
    ASSERT_EQ(g->regions.size(), 4u) << "the region now on a slice makes the group a layout";
    ASSERT_EQ(b.steps(), steps + 1);
    // The group joins the gesture only when the update puts a slice at loop 0. A step that kept
    // just the groups that were layouts at the start would miss it, so undo and redo are both
    // compared with full images.
    const Image after(b.bank());
    b.editor().queue().undo();
    EXPECT_EQ(before.differs(b.bank()), "");
    b.editor().queue().redo();
    EXPECT_EQ(after.differs(b.bank()), "");
}

TEST(Slicer, ARegionOfAnotherWaveOnTheKeyOfASliceStaysThroughAGesture) {
    Bench b;
    auto drums = drumLoop(b, 44100, {0, 22050});
    b.select({drums.get()});
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 2;
        slicer.update(p);
    }
    // Another wave's region on the first slice's key and velocities, listed
    // before the slices.
    auto g = b.s.group("shared key");
    // Key and velocities are the same as those of the first slice, so bounds alone can't tell
    // which region belongs to the layout; its wave has to be looked at too.
    const RegionRef other = b.s.region(*g, b.w1, {60, 0, 60, 127});
    for (std::size_t s = 0; s < 2; ++s) {
        const auto key = std::int8_t(60 + s);
        g->regions.push_back(KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<0>, drums), Mapping::Mode::Slice,
                                                     std::nullopt, ZEZuvu::Midi::Bounds{key, 0, key, 127}, s));
    }
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 3;
        slicer.update(p);
    }
    ASSERT_EQ(g->regions.size(), 1u + 3u);
    // Compares the objects, so a copy with the same bounds would not pass.
    EXPECT_EQ(g->regions[0].get(), other.get()) << "the other wave's region is not a slice of the layout";
    for (std::size_t k = 1; k < 4; ++k) {
        EXPECT_EQ(g->regions[k]->wave().get(), drums.get()) << k;
        EXPECT_EQ(g->regions[k]->bounds.lowKey, 60 + int(k)) << k;
    }
}

TEST(LoopRemap, IndicesFollowEqualLoopsOrGoToNone) {
    Bench b;
    const std::vector<Loop> old = {Loop("a", 0, 10, 1), Loop("b", 10, 20, 1), Loop("c", 20, 30, 1)};
    const std::vector<Loop> now = {Loop("c", 20, 30, 1), Loop("a", 0, 10, 1)};
    // The remap works on mappings of this one wave. It looks up the loop at the old index in the
    // old list and finds the equal loop in the new one.
    const LoopRemap remap{b.w0.get(), &now, old};
    struct Case {
        std::size_t loop, release, loopAfter, releaseAfter;
    };
    // From old to new, a goes from 0 to 1 and c from 2 to 0, while b is gone, so a user of b ends
    // on npos. Index 7 was never in the old list and stays as it is. Loop and release are
    // translated independently of each other.
    const std::vector<Case> cases = {
        {0, 2, 1, 0}, {1, Mapping::npos, Mapping::npos, Mapping::npos}, {7, 1, 7, Mapping::npos},
    };
    for (const Case& c : cases) {
        Mapping m(Mapping::Mapped(std::in_place_index<0>, b.w0), Mapping::Mode::RAM);
        m.loop(c.loop);
        m.release(c.release);
        remap(m);
        EXPECT_EQ(m.loop(), c.loopAfter) << c.loop;
        EXPECT_EQ(m.release(), c.releaseAfter) << c.loop;
        Mapping other(Mapping::Mapped(std::in_place_index<0>, b.w1), Mapping::Mode::RAM);
        other.loop(c.loop);
        remap(other);
        EXPECT_EQ(other.loop(), c.loop) << "another wave's mapping stays";
    }
}

TEST(Slicer, WithoutAWaveNothingHappens) {
    Bench b;
    // With no wave selected, making the slicer, updating it and ending it must all do nothing, and
    // leave no empty step behind.
    b.e().waves.clear();
    const Image before(b.bank());
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 4;
        slicer.update(p);
    }
    EXPECT_EQ(before.differs(b.bank()), "");
    EXPECT_EQ(b.steps(), 0u);
}

TEST(Slicer, EachLaidOutRegionPlaysItsOwnSlicePastTheWavesOtherLoops) {
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        // The loop index each region must hold, in key order. Its length is also the number of
        // regions expected.
        std::vector<std::size_t> played;
    };
    // Keys count slices while loop indices count the whole list: in the third case the second
    // region is on key 61 and plays loop 2. Without any slice there is still one region, on loop
    // 0.
    const std::vector<Case> cases = {
        {"slices only", {Loop("a", 0, 10, LoopBase::Slice), Loop("b", 10, 20, LoopBase::Slice)}, {0, 1}},
        {"a sustain loop first",
         {Loop("f", 5, 8, LoopBase::Forward), Loop("a", 0, 10, LoopBase::Slice), Loop("b", 10, 20, LoopBase::Slice)},
         {1, 2}},
        {"a sustain loop between, a pinned slice last",
         {Loop("a", 0, 10, LoopBase::Slice), Loop("f", 12, 14, LoopBase::Forward), Loop("b", 10, 20, LoopBase::Slice),
          Loop("c", 20, 30, LoopBase::PinnedSlice)},
         {0, 2, 3}},
        {"no slice at all", {Loop("f", 5, 8, LoopBase::Forward)}, {0}},
    };
    // One bench serves all cases, since layout only returns regions and takes the loops as an
    // argument. The loops of w0 itself are not set here.
    Bench b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto regions = Slicer::layout(b.w0, c.loops, std::nullopt, 1);
        ASSERT_EQ(regions.size(), c.played.size());
        for (std::size_t k = 0; k < regions.size(); ++k) {
            EXPECT_EQ(regions[k]->loop(), c.played[k]) << k;
            EXPECT_EQ(regions[k]->bounds.lowKey, 60 + int(k)) << k;
        }
    }
}

TEST(Slicer, AGestureRelaysASliceGroupWhoseWaveHasALoopAmongItsSlices) {
    Bench b;
    auto drums = drumLoop(b, 44100, {0, 11025, 22050, 33075});
    drums->info().loops = {Loop("sustain", 20000, 21000, LoopBase::Forward)};
    b.select({drums.get()});
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 4;
        slicer.update(p);
    }
    ASSERT_EQ(drums->info().loops.size(), 5u);
    ASSERT_EQ(drums->info().loops[2].name, "sustain") << "in start order, between the slices";
    layoutSlices(b.e());
    const GroupRef group = b.s.program->groups.back();
    // Start frames of the loops that the group's regions play, in region order. The lambda reads
    // group and wave anew at each call, so it serves both before and after the second gesture.
    auto played = [&] {
        std::vector<std::uint32_t> starts;
        for (const RegionRef& r : group->regions) {
            const Loop& l = drums->info().loop(r->loop());
            EXPECT_TRUE(l.slice()) << "region on key " << int(r->bounds.lowKey) << " plays " << l.name;
            starts.push_back(l.start);
        }
        return starts;
    };
    // Equal lists mean that each slice is played once and in order, with the sustain loop passed
    // over.
    EXPECT_EQ(played(), sliceStarts(*drums));
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 3;
        slicer.update(p);
    }
    // The old regions were on loops 0, 1, 3 and 4. All four have to be recognised as the layout,
    // although the gap at 2 breaks the run of indices and the new list ends at index 3.
    ASSERT_EQ(group->regions.size(), 3u) << "the whole old layout gives way to the new one";
    EXPECT_EQ(played(), sliceStarts(*drums));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(group->regions[k]->bounds.lowKey, 60 + int(k));
}

// A slice count dragged through 0 leaves the group one region on a loop
// that is no slice; the rest of the gesture still lays the group out.
TEST(Slicer, AGestureThroughNoSlicesLaysTheGroupOutAgain) {
    Bench b;
    auto drums = drumLoop(b, 44100, {0, 11025, 22050, 33075});
    b.select({drums.get()});
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 4;
        slicer.update(p);
    }
    layoutSlices(b.e());
    const GroupRef group = b.s.program->groups.back();
    ASSERT_EQ(group->regions.size(), 4u);
    const Image before(b.bank());
    const std::size_t steps = b.steps();
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        // Going through 0 takes all loops from the wave in mid-gesture. The group has to stay
        // known to the slicer as a layout, or the update to 5 would leave it with its single
        // region.
        for (std::uint32_t n : {3u, 0u, 5u}) {
            p.count = n;
            slicer.update(p);
            // This is checked inside the gesture, because the next update replaces the state.
            if (n == 0) ASSERT_EQ(group->regions.size(), 1u);
        }
    }
    ASSERT_EQ(group->regions.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(group->regions[k]->bounds.lowKey, 60 + int(k));
        EXPECT_EQ(group->regions[k]->loop(), k);
    }
    EXPECT_EQ(b.steps(), steps + 1);
    // One undo goes back to the four slices from before the gesture, not to a state in between.
    b.editor().queue().undo();
    EXPECT_EQ(before.differs(b.bank()), "");
}

// Each slice ends at the latest where the next one in the wave starts, in
// frame order whatever the order of the list; a slice past the end marker,
// or one that starts where another does, is not cut to end before its own
// start: such a slice is dropped when the wave is read again.
TEST(SliceCommands, RemovingOverlapNeverEndsASliceBeforeItsStart) {
    struct Case {
        const char* name;
        std::uint32_t endMarker;
        std::vector<Loop> loops;
        // The expected ends, in list order and not in frame order.
        std::vector<std::uint32_t> ends;
    };
    // In the second case the order by frame is a, n, b: a is cut to 500 where n starts, n to 1000
    // where b starts, and b keeps 2000. In the third, b is cut to the marker at 2500, while c
    // starts behind the marker and keeps 4800. In the last, a and b share frame 0, so the next
    // start that limits them is 1500; it cuts b and leaves a at 1000.
    const std::vector<Case> cases = {
        {"in list order", 4000,
         {Loop("a", 0, 1000, LoopBase::Slice), Loop("b", 900, 2000, LoopBase::Slice),
          Loop("c", 1800, 5000, LoopBase::Slice)},
         {900, 1800, 4000}},
        {"a slice made from a loop over the markers, last in the list", 4000,
         {Loop("a", 0, 1000, LoopBase::Slice), Loop("b", 1000, 2000, LoopBase::Slice),
          Loop("n", 500, 4000, LoopBase::Slice)},
         {500, 2000, 1000}},
        {"a slice past a moved end marker", 2500,
         {Loop("a", 0, 1000, LoopBase::Slice), Loop("b", 1000, 3000, LoopBase::Slice),
          Loop("c", 3000, 4800, LoopBase::Slice)},
         {1000, 2500, 4800}},
        {"two slices from one frame", 4000,
         {Loop("a", 0, 1000, LoopBase::Slice), Loop("b", 0, 2000, LoopBase::Slice),
          Loop("c", 1500, 3000, LoopBase::PinnedSlice)},
         {1000, 1500, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.w0->info().end = c.endMarker;
        b.w0->info().loops = c.loops;
        b.select({b.w0.get()});
        removeSliceOverlap(b.e());
        const auto& loops = b.w0->info().loops;
        ASSERT_EQ(loops.size(), c.ends.size());
        for (std::size_t i = 0; i < loops.size(); ++i) {
            // Starts and list order stay as they were; the command changes nothing but ends.
            EXPECT_EQ(loops[i].start, c.loops[i].start) << loops[i].name;
            EXPECT_EQ(loops[i].end, c.ends[i]) << loops[i].name;
        }
    }
}

// Fewer slices, or a trim that drops loops, leave the loop selection on the
// loops that stay, at their new places; the anchor is never past the list,
// where the loop list's columns found no loop to show or set.
TEST(HeldLoops, TheSelectionFollowsItsLoopsThroughASlicingGesture) {
    Bench b;
    auto drums = drumLoop(b, 44100, {0, 11025, 22050, 33075});
    drums->info().loops = {Loop("sustain", 30000, 31000, LoopBase::Forward)};
    b.select({drums.get()});
    // This slicer stays alive to the end of the test, so the selection is checked while the
    // gesture is still open.
    Slicer slicer(b.e(), Slicer::Scheme::Even);
    SliceParams p;
    p.count = 8;
    slicer.update(p);
    ASSERT_EQ(drums->info().loops.size(), 9u);
    // Eight slices start about 5512 frames apart, and six of them come before frame 30000, which
    // puts the sustain loop at 6.
    ASSERT_EQ(drums->info().loops[6].name, "sustain");
    b.e().loops.clear();
    // Selects the sustain loop and the last slice, which starts near 38587.
    b.e().loops.insert_at(6, false);
    b.e().loops.insert_at(8, false);
    p.count = 4;
    slicer.update(p);
    ASSERT_EQ(drums->info().loops.size(), 5u);
    // Four slices leave five loops, with the sustain loop now at 3. The slice near 38587 has no
    // equal among the new ones and drops out of the selection; an anchor left at 8 would be past
    // the list.
    ASSERT_LT(std::size_t(b.e().loops.anchor()), drums->info().loops.size());
    EXPECT_EQ(drums->info().loops.at(std::size_t(b.e().loops.anchor())).name, "sustain");
    EXPECT_EQ(b.e().loops.size(), 1u);
    // The command works through the anchor. Getting back the end that the loop already has shows
    // that the anchor leads to a loop it can set.
    EXPECT_EQ(update_loop_end(b.e(), 31000), 31000u);
}

TEST(HeldLoops, ATrimLeavesTheSelectionOnTheLoopsItKeeps) {
    Bench b;
    auto wave = b.add(wavesfixture::makeWave(*b.s.context, 1000, 1, 44100, [](unsigned, unsigned) { return 0.5f; }));
    wave->info().loops = {Loop("A", 100, 200, LoopBase::Forward), Loop("B", 400, 500, LoopBase::Forward),
                          Loop("C", 700, 800, LoopBase::Forward)};
    b.select({wave.get()});
    // Selects B and C. The trim keeps only B, which moves from index 1 to 0 and from frames 400 to
    // 500 to frames 100 to 200.
    b.e().loops.insert_at(1, false);
    b.e().loops.insert_at(2, false);
    trimWave(b.e(), Range(300, 600));
    ASSERT_EQ(wave->info().loops.size(), 1u);
    ASSERT_LT(std::size_t(b.e().loops.anchor()), wave->info().loops.size());
    EXPECT_EQ(b.e().loops.size(), 1u);
    // 150 lies inside the moved loop, so it comes back as given once the anchor points at B.
    EXPECT_EQ(update_loop_start(b.e(), 150), 150u);
}

// The keyboard ends at key 127: slices past it get no region, rather than
// piling up on the last key, where they all sounded at once and broke the
// layout, so that the next gesture left them behind on no slice.
TEST(Slicer, SlicesPastTheLastKeyGetNoRegion) {
    Bench b;
    std::vector<Loop> loops;
    for (int i = 0; i < 200; ++i) loops.emplace_back(std::uint32_t(100 * i), std::uint32_t(100 * i + 100), LoopBase::Slice);
    // Each entry has the first key, with -1 for no bounds, then the keys per slice and the number
    // of regions expected from 200 slices. A region needs a first key of at most 127: from 100 in
    // steps of 2 the last is 126, which makes 14, and from 0 in steps of 3 it is 126 again, which
    // makes 43.
    for (const auto& [start, keys, count] : std::vector<std::tuple<int, int, std::size_t>>{{-1, 1, 128}, {100, 1, 28}, {100, 2, 14}, {-1, 3, 43}}) {
        SCOPED_TRACE(std::to_string(start) + " " + std::to_string(keys));
        std::optional<ZEZuvu::Midi::Bounds> bounds;
        if (start >= 0) bounds = ZEZuvu::Midi::Bounds{std::int8_t(start), 0, 127, 127};
        const auto regions = Slicer::layout(b.w0, loops, bounds, std::int8_t(keys));
        ASSERT_EQ(regions.size(), count);
        for (std::size_t k = 0; k < regions.size(); ++k) {
            // Without bounds 200 slices don't fit from any key, so the layout starts at the
            // lowest, 0.
            EXPECT_EQ(regions[k]->bounds.lowKey, (start < 0 ? 0 : start) + keys * int(k));
            EXPECT_EQ(regions[k]->loop(), k);
        }
    }
    auto drums = drumLoop(b, 44100, {0, 11025, 22050, 33075});
    drums->info().loops.clear();
    // The 200 slices of 200 frames end at 40000, inside the wave's 44100.
    for (int i = 0; i < 200; ++i) drums->info().loops.emplace_back(std::uint32_t(200 * i), std::uint32_t(200 * i + 200), LoopBase::Slice);
    b.select({drums.get()});
    layoutSlices(b.e());
    const GroupRef group = b.s.program->groups.back();
    ASSERT_EQ(group->regions.size(), 128u);
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        // 150 is still more than the keyboard holds, so the old and the new layout both stop at
        // key 127 and the number of regions stays at 128.
        p.count = 150;
        slicer.update(p);
    }
    ASSERT_EQ(group->regions.size(), 128u) << "the whole old layout gives way to the new one";
    for (std::size_t k = 0; k < group->regions.size(); ++k) {
        EXPECT_EQ(group->regions[k]->bounds.lowKey, int(k));
        // A region left over from the old layout could be on an index that holds no slice any
        // more, so each one is looked up in the new list.
        EXPECT_TRUE(drums->info().loop(group->regions[k]->loop()).slice()) << k;
    }
}
