// Wave, data, info and loop snapshots and the walk over the bank's
// mappings, on a playing instance.
#include "editor/core/wavesnapshots.h"

#include <gtest/gtest.h>

#include "tests/editor/snapshotfixture.h"

using namespace QX;
using namespace QX::Ui;
using snapshotfixture::Image;
using snapshotfixture::World;

namespace {

// An edit inside a snapshot: the snapshot taken before, the change, the end
// of the edit; then the caller checks undo and redo.
template <class Snapshot>
struct SnapshotEdit {
    Snapshot pairs;
    bool dropped = false;
    // The member initializer builds pairs before the body runs, so the snapshot records the state
    // from before change(). Everything after the editor is forwarded to the snapshot's own
    // constructor: a list of waves, or a wave and its loop indices.
    template <class Change, class... Args>
    SnapshotEdit(Change change, QX::Ui::Editor& editor, Args&&... args) : pairs(editor, std::forward<Args>(args)...) {
        change();
        // prune() returns true when no pair is left, which means nothing the snapshot compares has
        // changed. Tests that go on to undo() assert that dropped is false first.
        dropped = pairs.prune();
    }
};

} // namespace

TEST(CollectMappings, RegionsInListOrderThenCellsRowByRow) {
    World w;
    std::vector<std::string> seen;
    const Wave* w1 = w.w1.get();
    // The filter compares the wave a mapping holds by address, so a mapping without a wave, such
    // as the region that maps the matrix, can't match w1.
    const CollectedMappings playing = collect_mappings(w.plugin(), [&](const Mapping& m) { return m.wave().get() == w1; });
    for (Region& r : playing.regions()) seen.push_back(&r == w.r1.get() ? "r1" : &r == w.rb.get() ? "rb" : "other");
    // Cells come out with x running inside y, so (1,0) in the first row precedes (0,1) in the
    // second.
    for (auto it = playing.cells().begin(); it != playing.cells().end(); ++it)
        seen.push_back("cell " + std::to_string(it.position().x) + "," + std::to_string(it.position().y));
    // The region that maps the matrix never matches; its cells do.
    EXPECT_EQ(seen, (std::vector<std::string>{"r1", "rb", "cell 1,0", "cell 0,1"}));

    int visited = 0;
    // With {} in place of a predicate nothing is filtered out, so the region that maps the matrix
    // counts here although the wave filter above passed it over.
    for_each(collect_mappings(w.bank(), {}), [&](Mapping&) { ++visited; });
    EXPECT_EQ(visited, 4 + 4); // r0, r1, rm, rb and four cells
}

TEST(CollectMappings, SkipsEmptyProgramsGroupsAndMatrices) {
    World w;
    // The empty program, group and matrix go in at the front, so the walk has to step past each of
    // them to reach the mappings behind. At the end of the lists they could not show that the walk
    // carries on.
    w.live().programs.insert(w.live().programs.begin(), KRLib::make_ref<Program>());
    w.s.program->groups.insert(w.s.program->groups.begin(), KRLib::make_ref<Group>("empty"));
    w.live().matrices.insert(w.live().matrices.begin(), KRLib::make_ref<WaveMatrix>());
    int regions = 0, cells = 0;
    const CollectedMappings all = collect_mappings(w.bank(), [](const Mapping&) { return true; });
    for ([[maybe_unused]] Region& r : all.regions()) ++regions;
    for ([[maybe_unused]] Mapping& c : all.cells()) ++cells;
    EXPECT_EQ(regions, 4);
    // The fixture's matrix gives four cells and the inserted one gives its single cell, which
    // counts although no wave was put into it.
    EXPECT_EQ(cells, 4 + 1) << "a new matrix holds one cell";
}

TEST(WaveDataSnapshot, MarkersMoveTheBuffersOfEveryMappingThatPlaysTheWave) {
    // Each case names one field of the wave's info and says which of the two streaming mappings
    // must get another buffer for it. Only a marker at which a mapping starts to stream does that,
    // so root, tune and loops leave both alone.
    struct Case {
        const char* what;
        std::function<void(ZEZuvu::Wave::DataInfo&)> change;
        bool regionMoves, cellMoves;
    };
    // Region r0 streams forwards from the start marker, cell (0,0) streams
    // backwards from the end marker; both play wave 0.
    const Case cases[] = {
        {"start marker", [](auto& i) { i.start = 500; }, true, false},
        {"end marker", [](auto& i) { i.end = 40000; }, false, true},
        {"root key", [](auto& i) { i.root = 60; }, false, false},
        {"fine tune", [](auto& i) { i.fine = 12; }, false, false},
        {"loops", [](auto& i) { i.loops.pop_back(); }, false, false},
    };
    for (const Case& c : cases) {
        // A fresh World for each case keeps one marker's change from showing up in the next case's
        // buffers or images.
        World w(8192);
        w.r0->mode(Mapping::Mode::DFD);
        w.r0->initBuffer();
        Mapping& backwards = w.matrix->cell(0, 0);
        backwards.mode(Mapping::Mode::DFD);
        // The direction is set before initBuffer(), so that the buffer is made for backward play
        // and depends on the end marker, not on the start.
        backwards.reverse(true);
        backwards.initBuffer();
        // This image is taken after the streaming setup, so undo is measured against the mappings
        // as set up here, not as the fixture made them.
        const Image before(w.bank());
        const auto r0Buffer = w.r0->buffer(), r1Buffer = w.r1->buffer(), cellBuffer = w.matrix->cell(0, 0).buffer(),
                   otherCell = w.matrix->cell(1, 0).buffer();
        // Undo may bring back the same frames in a different buffer object, so for mappings of the
        // edited wave the range is compared. Mappings of the other wave must keep the very same
        // buffer, which is compared directly.
        const ZEZuvu::Wave::Range range = r0Buffer->range(), cellRange = cellBuffer->range();
        // Both waves go into the snapshot but only wave 0 is edited, so prune() has one pair to
        // throw away and one to keep.
        SnapshotEdit<WaveDataSnapshot> edit([&] { c.change(w.w0->info()); }, w.editor(), std::vector<WaveRef>{w.w0, w.w1});
        ASSERT_FALSE(edit.dropped) << c.what;
        EXPECT_EQ(edit.pairs.pairs().size(), 1u) << c.what << ": the unchanged wave leaves no pair";
        // The end of the edit already gave the mappings the new frames.
        EXPECT_EQ(w.r0->buffer() != r0Buffer, c.regionMoves) << c.what;
        EXPECT_EQ(w.matrix->cell(0, 0).buffer() != cellBuffer, c.cellMoves) << c.what;
        EXPECT_EQ(w.r1->buffer(), r1Buffer) << c.what << ": another wave's region";
        EXPECT_EQ(w.matrix->cell(1, 0).buffer(), otherCell) << c.what << ": another wave's cell";
        const ZEZuvu::Wave::Range edited = w.r0->buffer()->range();
        const Image after(w.bank());

        // undo() exchanges the kept state with the current one. The first call therefore goes back
        // to the image before the edit, and the same call made again goes forward to the image
        // after it.
        edit.pairs.undo(); // undo
        EXPECT_EQ(before.differs(w.bank()), "") << c.what;
        EXPECT_TRUE(w.r0->buffer()->range() == range) << c.what;
        EXPECT_TRUE(w.matrix->cell(0, 0).buffer()->range() == cellRange) << c.what;
        EXPECT_EQ(w.r1->buffer(), r1Buffer) << c.what;

        edit.pairs.undo(); // redo
        EXPECT_EQ(after.differs(w.bank()), "") << c.what;
        EXPECT_TRUE(w.r0->buffer()->range() == edited) << c.what;
    }
}

TEST(WaveDataSnapshot, DataFieldsAloneDoNotCountAsAChange) {
    World w;
    // The info does differ afterwards, but only in a field that this snapshot leaves out of its
    // comparison, so prune() reports that nothing is left.
    SnapshotEdit<WaveDataSnapshot> edit([&] { w.w0->info().bits = 24; }, w.editor(), std::vector<WaveRef>{w.w0});
    EXPECT_TRUE(edit.dropped);
}

TEST(WaveInfoSnapshot, RestoresTheInfoWithoutTouchingBuffersVoicesOrCounters) {
    World w;
    w.play(40);
    ASSERT_EQ(w.sounding(), 1);
    const Image before(w.bank());
    const auto buffer = w.r0->buffer();
    // Buffer and counter are read before the edit and compared after undo, so neither prune() nor
    // undo() may disturb them. WaveSnapshot differs here: its prune() raises the counter of a kept
    // wave.
    const auto count = w.w0->modcount();
    SnapshotEdit<WaveInfoSnapshot> edit(
        [&] {
            auto& i = w.w0->info();
            i.root = 48;
            i.fine = -7;
            i.start = 10;
            i.tempo = 120;
            i.loops.clear();
        },
        w.editor(), waves_of({w.w0.get()}));
    ASSERT_FALSE(edit.dropped);
    const Image after(w.bank());
    edit.pairs.undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    EXPECT_EQ(w.r0->buffer(), buffer);
    EXPECT_EQ(w.sounding(), 1);
    EXPECT_EQ(w.w0->modcount(), count);
    edit.pairs.undo();
    EXPECT_EQ(after.differs(w.bank()), "");
}

TEST(WaveSnapshot, NewSamplesStayAndTheirUndoStopsTheWavesVoices) {
    World w;
    const Image before(w.bank());
    const auto oldFile = w.w0->waveFile();
    WaveSnapshot pairs(w.editor(), std::vector<WaveRef>{w.w0, w.w1});
    // The info is copied before the source is replaced. The new sine is made with the same frame
    // count, so the description still fits the samples.
    const ZEZuvu::Wave::DataInfo info = w.w0->info();
    w.w0->source(std::make_shared<ZEZuvu::Wave::RamSource>(info, modelfixture::sine(info.frames, 1, 220.0)));
    // Read after source(), so the rise of one checked below belongs to prune() alone.
    const auto count = w.w0->modcount();
    ASSERT_FALSE(pairs.prune());
    EXPECT_EQ(pairs.pairs().size(), 1u);
    EXPECT_EQ(w.w0->modcount(), count + 1) << "the kept wave is touched";
    const Image after(w.bank());

    // The notes start after the edit, so the first one sounds with the new samples. Undo takes
    // those samples away and has to stop that voice, while the voice of wave 1, which has no pair,
    // plays on.
    w.play(40); // wave 0
    w.play(80); // wave 1
    ASSERT_EQ(w.sounding(), 2);
    pairs.undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    EXPECT_TRUE(w.w0->waveFile() == oldFile);
    EXPECT_EQ(w.sounding(), 1) << "only the voice of the restored wave stops";

    pairs.undo();
    EXPECT_EQ(after.differs(w.bank()), "");
}

TEST(WaveSnapshot, UnchangedWavesLeaveNothing) {
    World w;
    WaveSnapshot pairs(w.editor(), std::vector<WaveRef>{w.w0, w.w1});
    const auto count = w.w0->modcount();
    EXPECT_TRUE(pairs.prune());
    // Without a kept pair, prune() must not raise the wave's counter.
    EXPECT_EQ(w.w0->modcount(), count);
}

TEST(LoopSnapshot, RestoresLoopsAndFailsWhenTheListShrankUnderIt) {
    World w;
    const Image before(w.bank());
    // The snapshot covers loops 0 and 1 by index. Only loop 1 is edited, so one pair survives
    // prune() and later writes to index 1.
    LoopSnapshot pairs(w.editor(), w.w0, {0, 1});
    w.w0->info().loops[1].end = 5000;
    w.w0->info().loops[1].name = "moved";
    ASSERT_FALSE(pairs.prune());
    EXPECT_EQ(pairs.pairs().size(), 1u);
    const Image after(w.bank());
    pairs.undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    pairs.undo();
    EXPECT_EQ(after.differs(w.bank()), "");

    // With the last loop gone the kept pair's index no longer exists. undo() has to throw instead
    // of writing beyond the list.
    w.w0->info().loops.pop_back();
    EXPECT_THROW(pairs.undo(), std::out_of_range);
    // The lock was given back on the way out.
    EXPECT_TRUE(w.plugin().processLock.try_lock());
    // The successful try_lock() took the lock, so it must be released before the World is torn
    // down.
    w.plugin().processLock.unlock();
}

TEST(LoopSnapshot, LoopsChangedAndChangedBackLeaveNothing) {
    World w;
    LoopSnapshot pairs(w.editor(), w.w0, {0});
    w.w0->info().loops[0].start = 7;
    // The start goes from 100 to 7 and back to 100. prune() compares the values at the end of the
    // edit, not whether there were writes in between.
    w.w0->info().loops[0].start = 100;
    EXPECT_TRUE(pairs.prune());
}
