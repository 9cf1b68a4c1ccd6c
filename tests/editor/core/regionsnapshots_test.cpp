// Region, wave-matrix and cell snapshots on a playing instance: what they
// restore and which voices a restore stops.
#include "editor/core/regionsnapshots.h"

#include <gtest/gtest.h>

#include "tests/editor/snapshotfixture.h"

using namespace QX;
using namespace QX::Ui;
using snapshotfixture::Image;
using snapshotfixture::World;

// Each case takes the snapshot first, starts a voice, changes r0 and then ends the edit with
// prune. The rows marked true are those that make the region play from another buffer; a voice
// already sounding survives the rest.
TEST(RegionSnapshot, RestoresEachKindOfFieldAndStopsVoicesOnlyForAnotherBuffer) {
    struct Case {
        const char* what;
        std::function<void(World&)> change;
        bool stops; // the voice on r0 stops at the end of the edit and at undo and redo
    };
    const Case cases[] = {
        {"key range", [](World& w) { w.r0->update_high_key(50); }, false},
        {"velocity range", [](World& w) { w.r0->update_low_vel(10); }, false},
        {"fades", [](World& w) { w.r0->update_low_fade_key(20); }, false},
        {"level", [](World& w) { w.r0->attenuation = 0.5f; }, false},
        {"pan", [](World& w) { w.r0->pan = -0.5f; }, false},
        {"root override", [](World& w) { w.r0->root(60); }, false},
        {"loop", [](World& w) { w.r0->loop(1); }, false},
        {"mute", [](World& w) { w.r0->mute = true; }, false},
        {"another wave", [](World& w) { w.r0->wave(w.w1); }, true},
        {"another mode", [](World& w) { w.r0->mode(Mapping::Mode::DFD); }, true},
    };
    for (const Case& c : cases) {
        // A fresh world for each case, so neither voices nor changes carry over from the previous
        // one.
        World w(8192);
        const Image before(w.bank());
        // Both regions are captured though just r0 changes; after prune a single pair must be
        // left.
        RegionSnapshot pairs(w.editor(), std::vector<RegionRef>{w.r0, w.r1});
        w.play(40);
        ASSERT_EQ(w.sounding(), 1) << c.what;
        const auto count = w.r0->modcount();
        c.change(w);
        // prune drops the pairs whose region did not change and returns true when none are left,
        // so false means there is something to undo.
        ASSERT_FALSE(pairs.prune()) << c.what;
        EXPECT_EQ(pairs.pairs().size(), 1u) << c.what;
        EXPECT_GT(w.r0->modcount(), count) << c.what;
        EXPECT_EQ(w.sounding(), c.stops ? 0 : 1) << c.what << " (end of the edit)";
        const Image after(w.bank());

        // In the stopping cases the edit has already silenced the first voice, so a new one is
        // needed to see what undo does. The count is taken instead of assuming 1, as in the other
        // cases the earlier voice may still sound.
        w.play(40);
        const int playing = w.sounding();
        pairs.undo();
        EXPECT_EQ(before.differs(w.bank()), "") << c.what;
        EXPECT_EQ(w.sounding(), c.stops ? 0 : playing) << c.what << " (undo)";

        w.play(40);
        const int again = w.sounding();
        // undo swaps the stored state with the present one, so calling it a second time is the
        // redo.
        pairs.undo();
        EXPECT_EQ(after.differs(w.bank()), "") << c.what;
        EXPECT_EQ(w.sounding(), c.stops ? 0 : again) << c.what << " (redo)";
    }
}

// Without a change prune leaves no pair and must not raise the region's modification count either.
TEST(RegionSnapshot, UnchangedRegionsLeaveNothingAndAreNotTouched) {
    World w;
    RegionSnapshot pairs(w.editor(), regions_at(w.s.program->groups[0]->regions, {0, 1}));
    const auto count = w.r0->modcount();
    EXPECT_TRUE(pairs.prune());
    EXPECT_EQ(w.r0->modcount(), count);
    // An index past the end throws instead of being skipped.
    EXPECT_THROW(regions_at(w.a1->regions, {2}), std::out_of_range);
}

TEST(RegionSnapshot, ARegionOfAMatrixStopsNothing) {
    World w;
    w.play(110); // the matrix region
    const int playing = w.sounding();
    // With no voice sounding, the final comparison would hold as 0 == 0 and show nothing.
    ASSERT_GT(playing, 0);
    RegionSnapshot pairs(w.editor(), std::vector<RegionRef>{w.rm});
    // The whole matrix is exchanged, yet neither prune nor undo may stop the voice started through
    // the old one.
    w.rm->matrix(KRLib::make_ref<WaveMatrix>());
    ASSERT_FALSE(pairs.prune());
    pairs.undo();
    EXPECT_EQ(w.sounding(), playing);
}

TEST(MatrixSnapshot, RestoresAxesThresholdsAndGridWithoutStoppingVoices) {
    World w;
    const Image before(w.bank());
    MatrixSnapshot pairs(w.editor(), w.matrix);
    w.play(110);
    const int playing = w.sounding();
    // Kept to show that undo gives the untouched cell the very same buffer, not a newly loaded
    // one.
    const auto buffer = w.matrix->cell(0, 0).buffer();
    const auto count = w.matrix->modcount();
    w.matrix->xaxis.source = Modulation::Source::Vel;
    w.matrix->xaxis.curve = ZEZuvu::Modulation::Curve::ModMapping::curve(ZEZuvu::Modulation::Curve::Exponential2);
    w.matrix->xinsert(64);
    // Written after the insert, so the coordinates address the grid as xinsert left it.
    w.matrix->cell(2, 1).wave(w.w0);
    ASSERT_FALSE(pairs.prune());
    EXPECT_GT(w.matrix->modcount(), count);
    const Image after(w.bank());
    pairs.undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    EXPECT_EQ(w.sounding(), playing);
    EXPECT_EQ(w.matrix->cell(0, 0).buffer(), buffer);
    pairs.undo();
    EXPECT_EQ(after.differs(w.bank()), "");
}

TEST(CellSnapshot, HoldsCellsRowByRowAndTouchesTheCellNotTheMatrix) {
    World w;
    // Makes sure that column 2 exists before cell (2, 0) is asked for.
    w.matrix->xensure(3);
    // Given out of order on purpose: the handles come back sorted by row and then by column, so
    // (1, 0) and (2, 0) precede (0, 1).
    const std::vector<CellHandle> handles = cells_of(w.matrix, {{2, 0}, {0, 1}, {1, 0}});
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_TRUE((handles[0].key == Cell{1, 0}));
    EXPECT_TRUE((handles[1].key == Cell{2, 0}));
    EXPECT_TRUE((handles[2].key == Cell{0, 1}));
    // Grid elements 1, 2 and 3 of a grid three wide.
    EXPECT_EQ(&handles[2].get(), &w.matrix->cells().at(0, 1));

    const Image before(w.bank());
    CellSnapshot pairs(w.editor(), w.matrix, {{2, 0}, {0, 1}, {1, 0}});
    const auto matrixCount = w.matrix->modcount();
    const auto cellCount = w.matrix->cell(0, 1).modcount();
    w.matrix->cell(0, 1).pan = 0.25f;
    ASSERT_FALSE(pairs.prune());
    EXPECT_EQ(pairs.pairs().size(), 1u);
    // The change is counted on the cell and not on its matrix, so the matrix does not pass for
    // modified.
    EXPECT_EQ(w.matrix->modcount(), matrixCount);
    EXPECT_GT(w.matrix->cell(0, 1).modcount(), cellCount);
    const Image after(w.bank());
    pairs.undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    pairs.undo();
    EXPECT_EQ(after.differs(w.bank()), "");
}

// The edit ends before the note starts, so the voice can be stopped by the undo alone. It sounds
// through r0, not through the cell: what counts is the wave, not who plays it.
TEST(CellSnapshot, AnotherWaveInACellStopsTheVoicesOfTheWaveItPlaysAfterTheRestore) {
    World w;
    CellSnapshot pairs(w.editor(), w.matrix, {{0, 0}});
    w.matrix->cell(0, 0).wave(w.w1);
    ASSERT_FALSE(pairs.prune());
    w.play(40); // r0 plays wave 0
    ASSERT_EQ(w.sounding(), 1);
    pairs.undo(); // the cell plays wave 0 again, from another buffer
    EXPECT_EQ(w.sounding(), 0);
}

TEST(CellSnapshot, ACellPastTheGridFails) {
    World w;
    CellSnapshot pairs(w.editor(), w.matrix, {{1, 1}});
    // Shrinks the grid after the snapshot was taken, so the stored coordinates (1, 1) no longer
    // exist when undo looks the cell up.
    w.matrix->cells().resize({1, 1});
    EXPECT_THROW(pairs.undo(), std::out_of_range);
    // The lock has to be free again after the throw. A successful try_lock takes it, so it must be
    // released on the next line.
    EXPECT_TRUE(w.plugin().processLock.try_lock());
    w.plugin().processLock.unlock();
    // A cell outside the grid already fails when the snapshot is made, not first at undo.
    EXPECT_THROW(CellSnapshot(w.editor(), w.matrix, {{0, 3}}), std::out_of_range);
}
