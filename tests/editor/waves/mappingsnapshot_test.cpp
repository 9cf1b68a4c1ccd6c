// The users of a wave and the snapshot of their mappings, on a playing
// instance: walk order, voices stopped when a restore changes buffers, and
// snapshots that recorded nothing dropped.
#include <gtest/gtest.h>

#include "tests/editor/waves/wavesfixture.h"

using namespace QX;
using namespace QX::Ui;
using snapshotfixture::Image;
using wavesfixture::Bench;

TEST(MappingSnapshot, HoldsRegionsInProgramOrderThenCellsRowByRow) {
    Bench b;
    auto extra = b.s.region(*b.b1, b.w0, {10, 0, 20, 127}); // in the second program
    MappingSnapshot snapshot(b.editor(), users_of(b.editor(), b.w0.get()));
    // Addresses are compared and not contents, so the handles must lead to the live mappings
    // themselves, in this order.
    std::vector<const Mapping*> seen;
    for (const auto& [handle, copy] : snapshot.pairs()) seen.push_back(&handle.value());
    const std::vector<const Mapping*> expected = {b.r0.get(), extra.get(), &b.matrix->cell(0, 0), &b.matrix->cell(1, 1)};
    EXPECT_EQ(seen, expected) << "the region that plays the matrix is no user; its cells are";
    EXPECT_EQ(snapshot.name(), "Edit Mapping");
    // No mapping differs from its copy, so prune reports that there is nothing worth keeping as an
    // undo step.
    EXPECT_TRUE(snapshot.prune()) << "nothing changed";
}

TEST(MappingSnapshot, HandlesReportMissingItems) {
    Bench b;
    AnyMapping empty;
    EXPECT_THROW(empty.value(), std::bad_variant_access);
    // Making a handle to a cell outside the matrix doesn't fail. The cell is looked up, and the
    // error thrown, only when the value is asked for.
    AnyMapping outside(cell_handle(b.matrix, {5, 5}));
    EXPECT_THROW(outside.value(), std::out_of_range);
}

TEST(MappingSnapshot, UndoOfADeletionStopsTheVoicesOfTheRestoredWave) {
    Bench b;
    b.select({b.w0.get()});
    deleteWave(b.e());
    b.r0->initBuffer();
    b.play(10);
    EXPECT_EQ(b.sounding(), 0) << "the emptied region plays nothing";
    b.editor().queue().undo();
    // The undo has to bring back the same wave object and not an equal copy, hence the comparison
    // of pointers.
    EXPECT_EQ(b.r0->wave().get(), b.w0.get());
    b.play(10);
    ASSERT_GT(b.sounding(), 0);
    // Redo empties the users again: the voice of the wave that went stops
    // with the restore of the list.
    b.editor().queue().redo();
    // No key is played after the redo, only audio rendered, so a count of zero means that the
    // sounding voice was stopped.
    b.rig.render();
    EXPECT_EQ(b.sounding(), 0);
}

TEST(LoadReplacementWave, TheLoadedWaveTakesTheOldOnesPlaceInOneStep) {
    Bench b;
    b.select({b.w0.get()});
    const Image before(b.bank());
    auto loaded = wavesfixture::makeWave(*b.s.context, 3000, 1, 44100, [](unsigned, unsigned) { return 0.2f; }, "new");
    // The callback does the loading, with an edit of its own on the wave list. That edit must
    // merge into the replacement around it, which is why one step is expected below and one undo
    // restores everything.
    loadReplacementWave(b.e(), [&] {
        Editing list(b.e(), Editor::State::WaveList);
        Bank incoming;
        incoming.add(loaded);
        b.editor().load(std::move(incoming), false);
    });
    EXPECT_EQ(b.r0->wave().get(), loaded.get());
    EXPECT_EQ(b.matrix->cell(0, 0).wave().get(), loaded.get());
    // The index with all bits set stands for a wave that isn't in the bank.
    EXPECT_EQ(b.indexOf(b.w0.get()), ~std::size_t(0)) << "the old wave left the bank";
    EXPECT_NE(b.indexOf(loaded.get()), ~std::size_t(0));
    ASSERT_EQ(b.steps(), 1u);
    b.editor().queue().undo();
    EXPECT_EQ(before.differs(b.bank()), "");

    // A load that adds nothing changes nothing.
    loadReplacementWave(b.e(), [] {});
    EXPECT_EQ(before.differs(b.bank()), "");
}

TEST(LoopNames, CollidingNamesCountUp) {
    // A number is counted up only if it ends the name in brackets after a space: "x (9)" becomes
    // "x (10)", while "x(3)" and "x (3) y" get a new " (1)". Numbers already taken are passed
    // over, in whatever order the loops stand.
    struct Case {
        std::vector<std::string> existing;
        std::string added, expected;
    };
    const std::vector<Case> cases = {
        {{"New Loop"}, "New Loop", "New Loop (1)"},
        {{"New Loop", "New Loop (1)"}, "New Loop", "New Loop (2)"},
        {{"New Loop (1)", "New Loop"}, "New Loop", "New Loop (2)"},
        {{"x (9)"}, "x (9)", "x (10)"},
        {{"x(3)"}, "x(3)", "x(3) (1)"},
        {{"x (3) y"}, "x (3) y", "x (3) y (1)"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.w0->info().loops.clear();
        for (const std::string& n : c.existing) b.w0->info().loops.emplace_back(n, 0, 10, 1);
        b.select({b.w0.get()});
        addLoop(b.e(), ZEZuvu::Wave::Loop(c.added, 0, 10, 1));
        EXPECT_EQ(b.w0->info().loops.back().name, c.expected) << c.added;
        // The new loop goes to the end and becomes the anchor of the selection, so its index
        // equals the number of loops before it.
        EXPECT_EQ(b.e().loops.anchor(), c.existing.size());
    }
}
