// Wave and loop commands over a bank the test makes: each is one undo step
// whose undo gives back an equal bank and whose redo the changed one.
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

#include "sampler/formats/quillostate.h"
#include "tests/editor/waves/wavesfixture.h"

using namespace QX;
using namespace QX::Ui;
using snapshotfixture::Image;
using wavesfixture::Bench;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;

namespace {

// Runs the wave and loop commands on small banks built for the purpose and compares images of the
// whole bank around them. A table of cases supplies setup, command and check; one loop gives each
// case a fresh bench, takes an image on both sides of the command, then undoes and redoes it.
// Setups edit the bank directly, outside the undo queue, so they must be done before the first
// image and step count are taken. The other tests cover what does not fit that pattern: commands
// that must add no step, where the selection lands, name building, loop point limits and the
// release of sample buffers.
struct Case {
    const char* name;
    std::function<void(Bench&)> setup;
    std::function<void(Bench&)> command;
    std::function<void(Bench&)> check;
};

// Hands the cell out as const, so a check can only read it; setups that change a cell go through
// b.matrix instead.
const Mapping& cell(Bench& b, int x, int y) { return b.matrix->cell(x, y); }

// Six loops on w0; r0 on loop 4 with release 1, rb (on w1) untouched, the
// cells of w0 on loops 5 and 3.
void sixLoops(Bench& b) {
    auto& loops = b.w0->info().loops;
    // The bench's own loops go first, so that index and name agree: loop i is "Li" and runs from
    // 100 * i to 100 * i + 50, which puts L4 at 400 to 450.
    loops.clear();
    for (int i = 0; i < 6; ++i) loops.emplace_back("L" + std::to_string(i), 100 * i, 100 * i + 50, LoopBase::Forward);
    // Users sit at 1, 3, 4 and 5, so an insertion or removal in between has to move some of them
    // and leave others. The expected indices in the cases below depend on these exact numbers.
    b.r0->loop(4);
    b.r0->release(1);
    b.matrix->cell(0, 0).loop(5);
    b.matrix->cell(1, 1).loop(3);
    // Only the wave is selected here; a case that needs a selected loop adds it afterwards.
    b.select({b.w0.get()});
}

// Built on the first call and handed out by reference. The lambdas capture nothing, so whatever a
// check needs to know about its setup has to be in the Bench.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"duplicate a wave", [](Bench& b) { b.select({b.w0.get()}); }, [](Bench& b) { duplicateWave(b.e()); },
         [](Bench& b) {
             ASSERT_EQ(b.live().waves.size(), 3u);
             const auto& copy = b.live().waves.back();
             EXPECT_EQ(copy->name, b.w0->name + " (1)");
             EXPECT_TRUE(copy->waveFile() == b.w0->waveFile()) << "both play the same samples";
             EXPECT_TRUE(copy->info().loops.empty()) << "the file's loops, not the ones edited since";
         }},
        {"duplicate a frame range",
         [](Bench& b) {
             // The command takes no range of its own: the markers are the range, and the copy gets
             // 2000 - 1000 = 1000 frames.
             b.w0->info().start = 1000;
             b.w0->info().end = 2000;
             b.select({b.w0.get()});
         },
         [](Bench& b) { duplicateWaveRange(b.e()); },
         [](Bench& b) {
             ASSERT_EQ(b.live().waves.size(), 3u);
             const auto& copy = b.live().waves.back();
             ASSERT_EQ(copy->info().frames, 1000u);
             EXPECT_EQ(copy->info().start, 0u);
             EXPECT_EQ(copy->info().end, 1000u);
             // "one" ran from 100 to 2000: clipped and moved by 1000.
             ASSERT_EQ(copy->info().loops.size(), 1u);
             // Clipping 100..2000 to the markers gives 1000..2000, and moving it by the start
             // marker gives 0..1000. w0 has two loops in the bench, so the other one is dropped
             // rather than kept empty.
             EXPECT_EQ(copy->info().loops[0].start, 0u);
             EXPECT_EQ(copy->info().loops[0].end, 1000u);
             const auto ours = wavesfixture::samples(*copy, 0);
             const auto theirs = wavesfixture::samples(*b.w0, 0);
             // A stride of 37 compares 28 frames, the first and the last (27 * 37 = 999) among
             // them. The tolerance is one step of a 16-bit sample.
             for (unsigned i = 0; i < 1000; i += 37) EXPECT_NEAR(ours[i], theirs[1000 + i], 1.0 / 32768) << i;
         }},
        {"delete a matrix empties the regions that play it",
         [](Bench& b) {
             // The selection is given the bank's list before the matrix is looked up in it.
             b.e().matrices.reset(b.live().matrices);
             b.e().matrices.insert(b.matrix, true);
         },
         [](Bench& b) { deleteMatrix(b.e()); },
         [](Bench& b) {
             EXPECT_TRUE(b.live().matrices.empty());
             EXPECT_EQ(b.rm->type(), Mapping::WaveType) << "a region on a matrix the bank no longer lists";
             EXPECT_FALSE(b.rm->wave()->active());
             // r0 plays a wave directly, so it shows that regions not on the matrix are left
             // alone.
             EXPECT_EQ(b.r0->wave().get(), b.w0.get());
         }},
        {"delete a wave empties its users",
         [](Bench& b) { b.select({b.w0.get()}); }, [](Bench& b) { deleteWave(b.e()); },
         [](Bench& b) {
             ASSERT_EQ(b.live().waves.size(), 1u);
             EXPECT_EQ(b.live().waves[0].get(), b.w1.get());
             EXPECT_FALSE(b.r0->wave()->active());
             EXPECT_FALSE(cell(b, 0, 0).wave()->active());
             EXPECT_FALSE(cell(b, 1, 1).wave()->active());
             // The cell on w1 is the control: only users of the deleted wave are emptied.
             EXPECT_EQ(cell(b, 1, 0).wave().get(), b.w1.get());
             // The selection does not end up empty: it moves to the wave that is left, now at
             // index 0.
             EXPECT_EQ(b.e().waves.size(), 1u);
             EXPECT_EQ(b.e().waves.anchor(), 0u);
         }},
        {"replace a wave in every mapping",
         [](Bench& b) {
             // A loop index and a root override are set on the region first, because replacing the
             // wave must change nothing else in the mapping.
             b.r0->loop(1);
             b.r0->root(ZEZuvu::Wave::RootInfo{50, 3});
             // The order counts: users of w0, selected first, end up on w1, selected last.
             b.select({b.w0.get(), b.w1.get()});
         },
         [](Bench& b) { replaceWaves(b.e()); },
         [](Bench& b) {
             EXPECT_EQ(b.r0->wave().get(), b.w1.get());
             EXPECT_EQ(b.r0->loop(), 1u) << "keeps its loop index";
             EXPECT_TRUE(b.r0->hasRootOverride());
             EXPECT_EQ(cell(b, 0, 0).wave().get(), b.w1.get());
             EXPECT_EQ(cell(b, 1, 1).wave().get(), b.w1.get());
             EXPECT_EQ(b.live().waves.size(), 2u) << "the replaced wave stays";
         }},
        {"delete unused waves",
         [](Bench& b) { b.add(b.s.wave()); }, [](Bench& b) { deleteUnusedWaves(b.e()); },
         [](Bench& b) { EXPECT_EQ(b.live().waves.size(), 2u); }},
        {"new loop within the markers",
         [](Bench& b) {
             b.w0->info().start = 1000;
             b.w0->info().end = 5000;
             b.select({b.w0.get()});
         },
         [](Bench& b) { newLoop(b.e(), Range(0, 3000)); },
         [](Bench& b) {
             const auto& loops = b.w0->info().loops;
             ASSERT_EQ(loops.size(), 3u);
             // The loop is the overlap of the range asked for and the markers: 0..3000 within
             // 1000..5000 gives 1000..3000.
             EXPECT_EQ(loops[2], Loop("New Loop", 1000, 3000, LoopBase::Forward));
             // The new loop becomes the only one selected, so a following loop command works on
             // it.
             EXPECT_EQ(b.e().loops.size(), 1u);
             EXPECT_EQ(b.e().loops.anchor(), 2u);
         }},
        {"duplicate a loop",
         [](Bench& b) {
             b.select({b.w0.get()});
             b.e().loops.insert_at(0, true);
         },
         [](Bench& b) { duplicateLoop(b.e()); },
         [](Bench& b) {
             const auto& loops = b.w0->info().loops;
             ASSERT_EQ(loops.size(), 3u);
             // The copy goes right after its source, not at the end of the list, which is why
             // indices held by mappings may need to move.
             EXPECT_EQ(loops[1].name, "one (1)");
             EXPECT_EQ(loops[1].start, 100u);
             EXPECT_EQ(b.e().loops.anchor(), 1u);
         }},
        {"duplicate a loop keeps the users of the loops after it on them",
         [](Bench& b) {
             sixLoops(b);
             b.e().loops.insert_at(2, true);
         },
         [](Bench& b) { duplicateLoop(b.e()); },
         [](Bench& b) {
             // The copy of L2 takes index 3, so indices from 3 up grow by one (3 to 4, 4 to 5, 5
             // to 6) and those below stay.
             ASSERT_EQ(b.w0->info().loops.size(), 7u);
             EXPECT_EQ(b.w0->info().loops[3].name, "L2 (1)");
             EXPECT_EQ(b.r0->loop(), 5u) << "L4 moved up";
             EXPECT_EQ(b.w0->info().loops[b.r0->loop()].name, "L4");
             EXPECT_EQ(b.r0->release(), 1u) << "L1 stays where it was";
             EXPECT_EQ(cell(b, 0, 0).loop(), 6u);
             // The boundary: an index equal to the insertion point has to move too, or this cell
             // would play the copy instead of L3.
             EXPECT_EQ(cell(b, 1, 1).loop(), 4u);
             EXPECT_EQ(b.rb->loop(), Mapping::npos) << "other waves' users stay";
             EXPECT_EQ(b.e().loops.anchor(), 3u);
         }},
        {"a loop inserted before others, as a split makes its second half, keeps their users on them",
         [](Bench& b) { sixLoops(b); },
         [](Bench& b) { addLoop(b.e(), Loop("half", 110, 150, LoopBase::Forward), 1); },
         [](Bench& b) {
             // Inserting at 1 shifts every index from 1 up, so here the release loop moves as
             // well, from 1 to 2. Loop and release indices follow the same rule.
             ASSERT_EQ(b.w0->info().loops.size(), 7u);
             EXPECT_EQ(b.w0->info().loops[1].name, "half");
             EXPECT_EQ(b.r0->loop(), 5u);
             EXPECT_EQ(b.r0->release(), 2u) << "L1 moved up";
             EXPECT_EQ(cell(b, 0, 0).loop(), 6u);
             EXPECT_EQ(cell(b, 1, 1).loop(), 4u);
         }},
        {"delete loops remaps the indices",
         [](Bench& b) {
             sixLoops(b);
             // Selected out of list order, the higher index first, so the remapping cannot lean on
             // the order of selection.
             b.e().loops.insert_at(3, true);
             b.e().loops.insert_at(1, false);
         },
         [](Bench& b) { deleteLoop(b.e()); },
         [](Bench& b) {
             ASSERT_EQ(b.w0->info().loops.size(), 4u);
             // An index drops by the number of deleted loops below it: with 1 and 3 gone, 4
             // becomes 2 and 5 becomes 3. A user of a deleted loop gets npos, no loop, rather than
             // the neighbour that slid into its place.
             EXPECT_EQ(b.r0->loop(), 2u) << "loop 4 moved down by two";
             EXPECT_EQ(b.r0->release(), Mapping::npos) << "loop 1 went";
             EXPECT_EQ(cell(b, 0, 0).loop(), 3u);
             EXPECT_EQ(cell(b, 1, 1).loop(), Mapping::npos);
             // L0, L2, L4 and L5 remain, and one loop stays selected: index 1, which is now L2.
             EXPECT_EQ(b.e().loops.size(), 1u);
             EXPECT_EQ(b.e().loops.anchor(), 1u);
         }},
        {"assign a loop to every user",
         [](Bench& b) {
             sixLoops(b);
             b.e().loops.insert_at(2, true);
         },
         [](Bench& b) { assignLoop(b.e()); },
         [](Bench& b) {
             // Both the loop and the release index are overwritten, whatever they were: r0 had 4
             // and 1. The cell at (1, 1) had no release set by the setup and gets one too.
             EXPECT_EQ(b.r0->loop(), 2u);
             EXPECT_EQ(b.r0->release(), 2u);
             EXPECT_EQ(cell(b, 0, 0).loop(), 2u);
             EXPECT_EQ(cell(b, 1, 1).release(), 2u);
             EXPECT_EQ(b.rb->loop(), Mapping::npos) << "other waves' users stay";
         }},
        {"merge a slice with its neighbour",
         [](Bench& b) {
             b.w0->info().loops = {Loop("a", 100, 200, LoopBase::Slice), Loop("b", 200, 300, LoopBase::Slice)};
             b.select({b.w0.get()});
             b.e().loops.insert_at(0, true);
         },
         [](Bench& b) { mergeLoops(b.e(), Loop("b", 200, 300, LoopBase::Slice)); },
         [](Bench& b) {
             // The neighbour was passed as a separate Loop with equal contents, so it has to be
             // found by value and not by address. The result keeps the anchor's name and covers
             // both slices.
             ASSERT_EQ(b.w0->info().loops.size(), 1u);
             EXPECT_EQ(b.w0->info().loops[0], Loop("a", 100, 300, LoopBase::Slice));
         }},
        {"merge a loop into the anchor: its users play the merged loop, the others follow theirs",
         [](Bench& b) {
             sixLoops(b);
             b.e().loops.insert_at(1, true);
         },
         [](Bench& b) { mergeLoops(b.e(), b.w0->info().loops.at(4)); },
         [](Bench& b) {
             // L1 (100..150) and L4 (400..450) become one loop of 100..450 at index 1. Users of 4
             // go to 1, 5 drops to 4 because a loop below it went, and 3 stays since the removed
             // one lay above it.
             ASSERT_EQ(b.w0->info().loops.size(), 5u);
             EXPECT_EQ(b.w0->info().loops[1].end, 450u);
             EXPECT_EQ(b.r0->loop(), 1u);
             EXPECT_EQ(b.r0->release(), 1u);
             EXPECT_EQ(cell(b, 0, 0).loop(), 4u) << "L5 moves down";
             EXPECT_EQ(cell(b, 1, 1).loop(), 3u);
         }},
        {"detect a loop",
         [](Bench& b) { b.select({b.w0.get()}); }, [](Bench& b) { findLoop(b.e()); },
         [](Bench& b) {
             // Like a loop made by hand, the detected one goes after the two already there and
             // becomes the anchor.
             ASSERT_EQ(b.w0->info().loops.size(), 3u);
             EXPECT_EQ(b.w0->info().loops[2].name, "New Loop");
             EXPECT_EQ(b.e().loops.anchor(), 2u);
         }},
    };
    return all;
}

} // namespace

TEST(WaveCommands, EachIsOneUndoStepThatGivesBackAnEqualBank) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Bench b;
        c.setup(b);
        // Taken after the setup: undo takes back only the command, so an earlier image would
        // differ by the setup's own edits.
        const Image before(b.bank());
        const std::size_t steps = b.steps();
        c.command(b);
        // An ASSERT inside a check returns from that lambda alone, so the steps below still run
        // for a case that has already failed.
        c.check(b);
        ASSERT_EQ(b.steps(), steps + 1);
        // Has to be taken before the undo, as it is what the redo is measured against.
        const Image after(b.bank());
        b.editor().queue().undo();
        // differs() returns a text that is empty for equal banks; comparing it with "" makes a
        // failure print the difference.
        EXPECT_EQ(before.differs(b.bank()), "");
        b.editor().queue().redo();
        EXPECT_EQ(after.differs(b.bank()), "");
    }
}

// Each command runs with no wave selected and must return without touching the bank or adding an
// empty undo step.
TEST(WaveCommands, GuardsLeaveNoStep) {
    const std::vector<std::pair<const char*, std::function<void(Bench&)>>> commands = {
        {"duplicate", [](Bench& b) { duplicateWave(b.e()); }},
        {"duplicate range", [](Bench& b) { duplicateWaveRange(b.e()); }},
        {"delete", [](Bench& b) { deleteWave(b.e()); }},
        {"replace", [](Bench& b) { replaceWaves(b.e()); }},
        {"new loop", [](Bench& b) { newLoop(b.e()); }},
        {"delete loop", [](Bench& b) { deleteLoop(b.e()); }},
        {"normalize", [](Bench& b) { normalizeWave(b.e()); }},
        {"pitch", [](Bench& b) { detectPitch(b.e()); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        Bench b;
        b.e().waves.clear();
        const Image before(b.bank());
        command(b);
        EXPECT_EQ(b.steps(), 0u);
        EXPECT_EQ(before.differs(b.bank()), "");
    }
}

// Deleting the unused waves moves the waves after them up the list: the
// selection stays on the waves it held, so the next command works on them,
// and one on a wave that went moves to a wave still in the list.
TEST(WaveCommands, DeletingUnusedWavesKeepsTheSelectionOnItsWaves) {
    // Hides the outer Case within this test.
    struct Case {
        const char* name;
        std::size_t spareAt;                  // where the unused wave lies
        bool spareSelected, spareIsAnchor;
        std::vector<const char*> selected;    // afterwards, in list order
        const char* anchor;
    };
    // In the third row the list is w0, spare, w1 with w0 and the spare selected. The spare goes,
    // leaving w0 as both the selection and the anchor; w1 was never selected and must not slip in
    // through its changed index.
    const std::vector<Case> cases = {
        {"unused before the selected waves", 0, false, false, {"w0", "w1"}, "w1"},
        {"unused between them", 1, false, false, {"w0", "w1"}, "w1"},
        {"the unused anchor", 1, true, true, {"w0"}, "w0"},
        {"an unused wave among the selection", 0, true, false, {"w0", "w1"}, "w1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        auto spare = wavesfixture::makeWave(*b.s.context, 100, 1, 44100, [](unsigned, unsigned) { return 0.1f; }, "spare");
        // A reference to the live list, so after the command the same name shows what is left.
        auto& waves = b.live().waves;
        waves.insert(waves.begin() + std::ptrdiff_t(c.spareAt), spare);
        // Only after the insertion, so that the selection counts the spare in its indices.
        b.e().waves.reset(waves);
        // Waves are inserted in this order and the last one becomes the anchor, so w1 or the spare
        // has to come last.
        std::vector<const Wave*> chosen = {b.w0.get()};
        if (c.spareSelected && !c.spareIsAnchor) chosen.push_back(spare.get());
        chosen.push_back(b.w1.get());
        // Puts the spare in the place of w1, which leaves w1 unselected.
        if (c.spareIsAnchor) chosen.back() = spare.get();
        b.e().waves.clear();
        for (const Wave* w : chosen) b.e().waves.insert_at(b.indexOf(w), false);
        deleteUnusedWaves(b.e());
        ASSERT_EQ(waves.size(), 2u);
        auto name = [&](const Wave* w) { return w == b.w0.get() ? "w0" : w == b.w1.get() ? "w1" : "other"; };
        std::vector<std::string> got;
        for (const auto& w : selected_waves(b.e())) got.push_back(name(w.get()));
        EXPECT_EQ(got, std::vector<std::string>(c.selected.begin(), c.selected.end()));
        // Guards the indexing below. A negative anchor turns into a huge unsigned value and fails
        // here as well.
        ASSERT_LT(std::size_t(b.e().waves.anchor()), waves.size());
        EXPECT_EQ(std::string(name(waves[std::size_t(b.e().waves.anchor())].get())), c.anchor);
    }
}

// Joining a slice with the one before it removes a loop before the anchor:
// the selection stays on the joined slice, not on the slice after it, nor
// past the end of the list when it was the last.
TEST(WaveCommands, MergingWithTheSliceBeforeKeepsTheJoinedSliceSelected) {
    struct Case {
        std::size_t anchor, other, joined;
    };
    // Joining 1 with 0 or 2 with 1 removes a loop below the anchor, so the anchor steps down by
    // one; left at 2 in the second case, it would be past the end of a list of two. Joining 0 with
    // 1 removes the loop after it and the anchor stays.
    for (const Case& c : {Case{1, 0, 0}, Case{2, 1, 1}, Case{0, 1, 0}}) {
        SCOPED_TRACE(c.anchor);
        Bench b;
        b.w0->info().loops = {Loop("a", 0, 100, LoopBase::Slice), Loop("b", 100, 200, LoopBase::Slice),
                              Loop("c", 200, 300, LoopBase::Slice)};
        b.select({b.w0.get()});
        b.e().loops.insert_at(c.anchor, true);
        mergeLoops(b.e(), b.w0->info().loops.at(c.other));
        ASSERT_EQ(b.w0->info().loops.size(), 2u);
        ASSERT_EQ(b.e().loops.size(), 1u);
        EXPECT_EQ(std::size_t(b.e().loops.anchor()), c.joined);
        const Loop& joined = b.w0->info().loops[c.joined];
        // A follow-up edit through the selection: setting the end to where it already is must
        // return it unchanged.
        EXPECT_EQ(update_loop_end(b.e(), joined.end), joined.end);
    }
}

TEST(WaveCommands, NoLoopOfNoFrames) {
    // Markers that have met, as a cut of the whole wave leaves them, and a
    // range outside the markers leave nothing to loop.
    const std::vector<std::tuple<const char*, std::uint32_t, std::uint32_t, std::optional<Range>>> ranges = {
        {"markers met", 0, 0, std::nullopt},
        {"markers met inside", 2000, 2000, std::nullopt},
        {"range past the end marker", 1000, 5000, Range(6000, 7000)},
        {"range before the start marker", 1000, 5000, Range(0, 500)},
    };
    for (const auto& [name, start, end, range] : ranges) {
        SCOPED_TRACE(name);
        Bench b;
        b.w0->info().start = start;
        b.w0->info().end = end;
        b.select({b.w0.get()});
        const Image before(b.bank());
        // The query and the command have to agree: where one says no, the other must add neither a
        // loop nor a step.
        EXPECT_FALSE(can_new_loop(b.e(), range)) << "the command shows as one that does nothing";
        newLoop(b.e(), range);
        EXPECT_EQ(b.steps(), 0u);
        EXPECT_EQ(before.differs(b.bank()), "");
    }
}

TEST(WaveCommands, NewLoopIsOfferedOnlyWhereItAddsALoop) {
    Bench b;
    b.w0->info().start = 1000;
    b.w0->info().end = 5000;
    b.select({b.w0.get()});
    EXPECT_TRUE(can_new_loop(b.e()));
    // Ends are exclusive: 0..1001 shares just frame 1000 with the markers, which is enough. A
    // range starting at 5000, the end marker, shares none.
    EXPECT_TRUE(can_new_loop(b.e(), Range(0, 1001))) << "one frame inside the markers";
    EXPECT_FALSE(can_new_loop(b.e(), Range(5000, 6000)));
    // "Cut range" with no range selected cuts what lies between the markers:
    // over the whole wave, it leaves no frames.
    b.w0->info().start = 0;
    // The markers are set directly, with no undo step, so the undo further down takes back the cut
    // alone and returns to the whole wave.
    b.w0->info().end = b.w0->info().frames;
    cutWaveRange(b.e());
    ASSERT_EQ(b.w0->info().start, b.w0->info().end);
    EXPECT_FALSE(can_new_loop(b.e()));
    b.editor().queue().undo();
    EXPECT_TRUE(can_new_loop(b.e()));
    b.e().waves.clear();
    EXPECT_FALSE(can_new_loop(b.e())) << "no wave selected";
}

TEST(WaveCommands, NewWavesGetUniqueNames) {
    struct Name {
        std::vector<std::string> existing;
        std::string base, expected;
    };
    // A counter is a space and a number in brackets at the end. "Pad (9)" is counted on from 9,
    // past the taken 10, to 11; "Kick(1)" has no space, so it is all name and gets a counter of
    // its own. A free name comes back as it is.
    const std::vector<Name> names = {
        {{"Pad", "Pad (1)"}, "Pad", "Pad (2)"},
        {{"Pad (9)", "Pad (10)"}, "Pad (9)", "Pad (11)"},
        {{"Kick(1)"}, "Kick(1)", "Kick(1) (1)"},
        {{"Snare"}, "Hat", "Hat"},
    };
    for (const Name& n : names) {
        // A bare bank is enough, as only the names of its waves are looked at.
        Bank bank;
        for (const std::string& s : n.existing) {
            auto w = KRLib::make_ref<Wave>();
            w->name = s;
            bank.waves.push_back(w);
        }
        EXPECT_EQ(new_wave_name(bank, n.base), n.expected) << n.base;
    }
}

TEST(WaveCommands, DeletingOnlyPinnedSlicesChangesNothing) {
    Bench b;
    b.w0->info().loops = {Loop("p", 0, 100, LoopBase::PinnedSlice), Loop("s", 100, 200, LoopBase::Slice)};
    b.select({b.w0.get()});
    // Only the pinned slice is selected. It is not deleted, and with nothing else to delete the
    // command must not leave an empty step behind.
    b.e().loops.insert_at(0, true);
    deleteLoop(b.e());
    EXPECT_EQ(b.w0->info().loops.size(), 2u);
    EXPECT_EQ(b.steps(), 0u);
}

TEST(WaveCommands, LoopPointsStayWithinTheMarkers) {
    struct Point {
        bool start;
        std::uint32_t value, expected, xfade;
    };
    // The loop runs from 2000 to 3000 with a crossfade of 800; markers at 1000 and 5000.
    // A loop keeps a frame: one of none is dropped when a state is read
    // again, and the loops after it move up under the regions that use them.
    const std::vector<Point> points = {
        {true, 10, 1000, 800}, {true, 4000, 2999, 1}, {true, 3000, 2999, 1}, {true, 2500, 2500, 500},
        {false, 100, 2001, 1}, {false, 2000, 2001, 1}, {false, 9000, 5000, 800}, {false, 2300, 2300, 300},
    };
    for (const Point& p : points) {
        // A new bench for each point, because a shortened crossfade would carry over into the next
        // one.
        Bench b;
        b.w0->info().start = 1000;
        b.w0->info().end = 5000;
        Loop l("x", 2000, 3000, LoopBase::Forward);
        l.xfade = 800;
        b.w0->info().loops = {l};
        b.select({b.w0.get()});
        b.e().loops.insert_at(0, true);
        const std::uint32_t got = p.start ? update_loop_start(b.e(), p.value) : update_loop_end(b.e(), p.value);
        EXPECT_EQ(got, p.expected) << p.start << " " << p.value;
        EXPECT_EQ(b.w0->info().loops[0].xfade, p.xfade) << p.start << " " << p.value;
    }
}

// The waves of a state the host restored keep their samples in the
// restore's own buffers. Deleted in the editor, their samples go as soon as
// no undo step and no voice holds them, not when the host next restores a
// state, which may be never.
TEST(WaveCommands, ADeletedWaveOfARestoredStateFreesItsSamplesOnceNothingHoldsIt) {
    QX::install_quillo_state();
    editorfixture::EditorRig rig;
    {
        // Saves the rig's state and loads it back, so that its waves are restored ones. The block
        // ends the life of the streams and bytes before anything is counted.
        KRLib::IO::ByteStream out;
        ASSERT_TRUE(rig.q->storeChunk(out, "", true));
        out.flush();
        // Named and kept, since the input stream is given only a pointer and a size.
        std::vector<std::uint8_t> const state = out.data();
        KRLib::IO::ByteInStream in(state.data(), state.size());
        ASSERT_TRUE(rig.q->loadChunk(in, "", true));
    }
    QX::DeferredWaveContext& restored = QX::quillostate_waves();
    // Nothing may be waiting beforehand, or the final zero would not speak for the deleted waves.
    ASSERT_EQ(restored.pending(), 0u);
    ASSERT_FALSE(rig.bank().waves.empty());
    std::size_t held = 0;
    // Counts the buffers that belong to the restore's context. The locks are temporary, so
    // counting leaves no reference that would keep samples alive later.
    for (auto const& w : rig.bank().waves)
        for (auto const& [key, buffer] : w->buffers())
            if (auto b = buffer.lock()) held += b->context.lock().get() == static_cast<QX::WaveContext*>(&restored) ? 1 : 0;
    // Without this the test could pass on waves that never used the restore's buffers.
    ASSERT_GT(held, 0u) << "the restored waves play from buffers of their own";

    SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    slot.waves.reset(rig.bank().waves);
    // Selects all the waves, so a single delete empties the bank.
    for (std::size_t i = 0; i < rig.bank().waves.size(); ++i) slot.waves.insert_at(i, false);
    deleteWave(slot);
    ASSERT_TRUE(rig.bank().waves.empty());
    // Undo could give them back until the steps go.
    rig.editor().queue().clear();
    // With the queue cleared, the undo steps no longer hold the waves, and the count has to be
    // zero with no further loadChunk in between.
    EXPECT_EQ(restored.pending(), 0u) << "held until the next restore";
}
