// The beat slicer and the slice commands on drum loops made in code.
#include <gtest/gtest.h>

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
    return b.add(wavesfixture::makeWave(*b.s.context, frames, 1, 44100, [hits](unsigned, unsigned i) {
        for (std::uint32_t h : hits)
            if (i >= h && i < h + 2000) return float(0.8 * std::sin(double(i - h) * 0.9) * std::exp(-double(i - h) / 300.0));
        return 0.0f;
    }, "drums"));
}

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
        Slicer slicer(b.e(), Slicer::Scheme::Beat);
        slicer.update(SliceParams());
    }
    const auto starts = sliceStarts(*drums);
    ASSERT_EQ(starts.size(), hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_NEAR(double(starts[i]), double(hits[i]), 512.0) << i;
    EXPECT_EQ(b.steps(), 1u);
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        p.count = 4;
        slicer.update(p);
    }
    const auto even = sliceStarts(*drums);
    ASSERT_EQ(even.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(double(even[i]), 11025.0 * double(i), 512.0) << i;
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
    const GroupRef group = b.s.program->groups.back();
    ASSERT_EQ(group->regions.size(), 4u);
    EXPECT_EQ(group->regions.front()->bounds.lowKey, 60);
    const Image before(b.bank());
    const std::size_t steps = b.steps();
    {
        Slicer slicer(b.e(), Slicer::Scheme::Even);
        SliceParams p;
        for (std::uint32_t n : {5u, 7u, 3u, 8u}) {
            p.count = n;
            slicer.update(p);
        }
    }
    ASSERT_EQ(group->regions.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(group->regions[k]->bounds.lowKey, 60 + int(k));
        EXPECT_EQ(group->regions[k]->loop(), k);
    }
    EXPECT_EQ(b.steps(), steps + 1);
    b.editor().queue().undo();
    EXPECT_EQ(before.differs(b.bank()), "");
}

TEST(Slicer, LayoutStartsLowEnoughForEverySlice) {
    Bench b;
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
    const std::vector<Case> cases = {
        {"delete all slices keeps pinned ones", [](SlotEditor& e) { deleteAllSlices(e); },
         [](Bench& b) {
             ASSERT_EQ(b.w0->info().loops.size(), 2u);
             EXPECT_EQ(b.w0->info().loops[0].mode, LoopBase::Forward);
             EXPECT_EQ(b.w0->info().loops[1].mode, LoopBase::PinnedSlice);
         }},
        {"slices to waves", [](SlotEditor& e) { slicesToWaves(e); },
         [](Bench& b) {
             ASSERT_EQ(b.live().waves.size(), 2u + 3u);
             EXPECT_EQ(b.live().waves[2]->info().frames, 1000u);
             EXPECT_EQ(b.live().waves[3]->info().frames, 1100u);
         }},
        {"remove slice overlap", [](SlotEditor& e) { removeSliceOverlap(e); },
         [](Bench& b) {
             const auto& l = b.w0->info().loops;
             EXPECT_EQ(l[1].end, 900u);
             EXPECT_EQ(l[2].end, 1800u) << "a pinned slice's start limits the slice before";
             EXPECT_EQ(l[3].end, 5000u) << "a pinned slice keeps its end";
         }},
        {"lay out slices", [](SlotEditor& e) { layoutSlices(e); },
         [](Bench& b) {
             const GroupRef g = b.s.program->groups.back();
             EXPECT_EQ(g->name, b.w0->name);
             ASSERT_EQ(g->regions.size(), 3u);
             EXPECT_EQ(g->regions[2]->bounds.lowKey, 62);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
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
