// Pitch and tempo detection on waves the test makes, and root overrides
// baked into waves or cleared.
#include <gtest/gtest.h>

#include "tests/editor/waves/wavesfixture.h"

using namespace QX;
using namespace QX::Ui;
using snapshotfixture::Image;
using wavesfixture::Bench;
using ZEZuvu::Wave::RootInfo;

// Each command leaves one undo step, so after both have run two undos go back through tempo and
// then root, to the tempo 0 and root -1 the waves had before detection.
TEST(RootCommands, PitchOfASoxSineAndTempoOfAClickTrack) {
    ASSERT_TRUE(qxtest::onPath("sox"));
    qxtest::TempDir dir;
    const auto tone = dir / "d4.wav";
    // D4, key 62: 440 Hz times 2 to the -7/12.
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "24", tone.string(), "synth", "1",
                                  "sine", "293.6648", "vol", "0.5"}),
              0);
    Bench b;
    auto sine = b.add(KRLib::make_ref<Wave>(modelfixture::urlOf(tone), *b.s.context));
    b.select({sine.get()});
    detectPitch(b.e());
    EXPECT_EQ(sine->info().root, 62);
    // The frequency is given to four decimals, so detection may miss the key's exact pitch by at
    // most 2 units of fine tuning, and rounding to a neighbour key would fail the check above.
    EXPECT_LE(std::abs(sine->info().fine), 2);
    EXPECT_EQ(b.steps(), 1u);

    // A click every half second: 120 beats per minute.
    const unsigned rate = 44100, beat = rate / 2;
    // With beat at 22050 frames the wave holds 16 clicks in 8 seconds. The spacing gives 60 *
    // 44100 / 22050 = 120.
    auto clicks = b.add(wavesfixture::makeWave(*b.s.context, beat * 16, 1, rate, [&](unsigned, unsigned i) {
        const unsigned k = i % beat;
        // A click starts at zero, since sin(0) is 0, and has decayed to about 0.03 when it is cut
        // off at frame 200, so its end makes no second onset of note.
        return k < 200 ? float(0.9 * std::sin(double(k) * 0.7) * std::exp(-double(k) / 60.0)) : 0.0f;
    }));
    b.select({clicks.get()});
    detectTempo(b.e());
    EXPECT_NEAR(clicks->info().tempo, 120.0f, 1.0f);
    ASSERT_EQ(b.steps(), 2u);
    b.editor().queue().undo();
    EXPECT_EQ(clicks->info().tempo, 0.0f);
    b.editor().queue().undo();
    EXPECT_EQ(sine->info().root, -1);
}

TEST(RootCommands, BakingMovesTheOverrideIntoTheWaveAndSettlesTheOthers) {
    Bench b;
    // B has no override and reads its root through the wave, so it goes from 60 to 62 with the
    // bake, while D keeps its own 64.
    b.w0->info().root = 60;
    b.w0->info().fine = 0;
    // In group a1: r0 (A) plays w0 with 62 +10; B without override; C with
    // 62 +10; D with 64. The cell (0,0) plays w0 with 62 +10.
    auto B = b.s.region(*b.a1, b.w0, {70, 0, 71, 127});
    auto C = b.s.region(*b.a1, b.w0, {72, 0, 73, 127});
    auto D = b.s.region(*b.a1, b.w0, {74, 0, 75, 127});
    b.r0->root(RootInfo{62, 10});
    C->root(RootInfo{62, 10});
    D->root(RootInfo{64, 0});
    b.matrix->cell(0, 0).root(RootInfo{62, 10});
    b.e().groups.insert(b.a1, true);
    // Only r0 is selected. C and the cell lose their overrides as well, because these equal the
    // values baked into w0; D's differs and has to stay.
    b.e().regions.insert(b.r0, true);
    // The image is taken once the overrides are in place, so undo has to bring them back along
    // with the wave's old root.
    const Image before(b.bank());
    bakeRoots(b.e());
    EXPECT_EQ(b.w0->info().root, 62);
    EXPECT_EQ(b.w0->info().fine, 10);
    EXPECT_FALSE(b.r0->hasRootOverride());
    EXPECT_FALSE(C->hasRootOverride());
    EXPECT_FALSE(b.matrix->cell(0, 0).hasRootOverride());
    EXPECT_EQ(B->root(), 62);
    EXPECT_TRUE(D->hasRootOverride());
    EXPECT_EQ(D->root(), 64);
    ASSERT_EQ(b.steps(), 1u);
    EXPECT_EQ(b.editor().queue().undoName(), "Edit Info");
    b.editor().queue().undo();
    EXPECT_EQ(before.differs(b.bank()), "");
}

TEST(RootCommands, ClearingOverridesLeavesTheWaves) {
    struct Case {
        const char* name;
        std::function<void(Bench&)> setup;
        std::function<void(SlotEditor&)> command;
        // Reads the same region or cell that setup gave its override, once after the command and
        // once after undo.
        std::function<bool(Bench&)> overridden;
    };
    const std::vector<Case> cases = {
        {"regions",
         [](Bench& b) {
             b.r0->root(RootInfo{50, 0});
             b.e().groups.insert(b.a1, true);
             b.e().regions.insert(b.r0, true);
         },
         [](SlotEditor& e) { clearRootOverrides(e); }, [](Bench& b) { return b.r0->hasRootOverride(); }},
        {"cells",
         [](Bench& b) {
             b.matrix->cell(1, 0).root(RootInfo{50, 0});
             b.e().matrices.insert(b.matrix, true);
             b.e().cells.insert_at(SlotEditor::Cell(1, 0), true);
         },
         [](SlotEditor& e) { clearCellRootOverrides(e); }, [](Bench& b) { return b.matrix->cell(1, 0).hasRootOverride(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.setup(b);
        const Image before(b.bank());
        // Cell (1,0) plays w1, so a command that baked the override instead of dropping it would
        // change this root to 50.
        const auto root = b.w1->info().root;
        c.command(b.e());
        EXPECT_FALSE(c.overridden(b));
        EXPECT_EQ(b.w1->info().root, root);
        ASSERT_EQ(b.steps(), 1u);
        b.editor().queue().undo();
        EXPECT_EQ(before.differs(b.bank()), "");
        // The override has to be seen again through the mapping itself, besides the equal images.
        EXPECT_TRUE(c.overridden(b));
    }
}

TEST(RootCommands, BakingThroughAMatrixOrItsCells) {
    struct Case {
        const char* name;
        std::function<void(Bench&)> setup;
        std::function<void(SlotEditor&)> command;
        std::function<void(Bench&)> check;
    };
    const std::vector<Case> cases = {
        {"a region that plays the matrix",
         [](Bench& b) {
             // The region plays a whole matrix, so its one override goes into both waves behind
             // the cells, and afterwards neither the region nor a cell may carry one.
             b.rm->root(RootInfo{60, 0});
             b.e().groups.insert(b.a2, true);
             b.e().regions.insert(b.rm, true);
         },
         [](SlotEditor& e) { bakeRoots(e); },
         [](Bench& b) {
             for (const auto& w : {b.w0, b.w1}) {
                 EXPECT_EQ(w->info().root, 60);
                 EXPECT_EQ(w->info().fine, 0);
             }
             EXPECT_FALSE(b.rm->hasRootOverride());
             // Counts through the 2 by 2 cells: i = 0, 1, 2, 3 gives (0,0), (1,0), (0,1), (1,1).
             for (int i = 0; i < 4; ++i) EXPECT_FALSE(b.matrix->cell(i % 2, i / 2).hasRootOverride()) << i;
         }},
        {"selected cells with overrides",
         [](Bench& b) {
             b.matrix->cell(1, 0).root(RootInfo{48, -20});
             b.e().matrices.insert(b.matrix, true);
             b.e().cells.insert_at(SlotEditor::Cell(1, 0), true);
             // Passing false adds (0,0) to the selection beside (1,0), so the command meets one
             // cell with an override and one without.
             b.e().cells.insert_at(SlotEditor::Cell(0, 0), false);
         },
         [](SlotEditor& e) { bakeCellRoots(e); },
         [](Bench& b) {
             EXPECT_EQ(b.w1->info().root, 48);
             EXPECT_EQ(b.w1->info().fine, -20);
             EXPECT_NE(b.w0->info().root, 48) << "a cell without an override bakes nothing";
             EXPECT_FALSE(b.matrix->cell(1, 0).hasRootOverride());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.setup(b);
        const Image before(b.bank());
        c.command(b.e());
        c.check(b);
        ASSERT_EQ(b.steps(), 1u);
        b.editor().queue().undo();
        EXPECT_EQ(before.differs(b.bank()), "");
    }

    // When the selection holds nothing to bake, the command must not leave an empty step in the
    // undo queue.
    Bench b;
    b.e().matrices.insert(b.matrix, true);
    b.e().cells.insert_at(SlotEditor::Cell(1, 1), true);
    bakeCellRoots(b.e());
    EXPECT_EQ(b.steps(), 0u) << "no selected cell carries an override";
}
