// Editing a wave on the wave editor's view with the mouse and keys,
// through the window driver: markers, loops and slices dragged within
// their limits, slices split and merged, ranges selected, auditioned
// through the instance and cut; each gesture one undo step, and undo gives
// back the bank as it was.
#include "tests/editor/views/waveeditorfixture.h"

#include "platform/appkit/cursor.h"
#include "sampler/previewer.h"

#include <gtest/gtest.h>

namespace {

using namespace waveeditorfixture;

// The modifier flags are AppKit's own, handed as they stand to the window driver with each press,
// drag and release.
constexpr NSUInteger Shift = NSEventModifierFlagShift;
constexpr NSUInteger Alt = NSEventModifierFlagOption;
constexpr NSUInteger Command = NSEventModifierFlagCommand;
// The character AppKit reports for the forward delete key, NSDeleteFunctionKey; the Backspace key
// sends a different one.
constexpr char16_t ForwardDelete = 0xF728;

// The current cursor belongs to the whole application, not to one view, so the window must have
// run after the last pointer move before this is asked.
std::string cursor() { return appkit::cursorName(objc::msg<id>(NSCursorClass(), "currentCursor")); }

// The markers are written straight into the wave, not through the undo queue, so they add no step
// to a count taken before or after. The view keeps positions of its own, which is why it has to
// reload before a press can find a marker at its new place.
void markers(WaveSetup& s, std::uint32_t start, std::uint32_t end) {
    s.wave->info().start = start;
    s.wave->info().end = end;
    s.view->reload(true);
}

// Frames of the main output that carry sound: the first and the last.
std::pair<std::size_t, std::size_t> audible(std::vector<float> const& x) {
    // With no sound at all first stays at the size and last at 0, so first < last is false and
    // callers report a length of 0. A single sounding frame gives 0 too.
    std::size_t first = x.size(), last = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 1e-6f) {
            first = std::min(first, i);
            last = i;
        }
    return {first, last};
}

// The length the preview plays of a range, measured in what the instance
// renders while the button is held: 44.1 kHz frames at 48 kHz.
double heardFrames(WaveSetup& s, std::uint32_t frames) {
    // Output of earlier renders would otherwise count as part of this sound.
    s.rig.left.clear();
    // For 12050 frames this is 13115 output frames, 25 whole blocks of 512, plus 8. The spare
    // blocks make up for the fraction cut off and leave room for a sound that runs on too long to
    // show itself.
    s.rig.render(int(frames * 48000.0 / 44100 / 512) + 8);
    const auto [first, last] = audible(s.rig.left);
    // The distance is taken back from 48 kHz to 44.1 kHz, so that it compares directly with wave
    // frames. Where the sound begins in the output does not matter, only how long it lasts.
    return first < last ? double(last - first) * 44100 / 48000 : 0;
}

// The start and end of every loop of the active wave.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges(WaveSetup const& s) {
    // The order is that of the loop list, not of the positions in the wave, so a test that
    // compares it also checks that no loop changed its place in the list.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> r;
    for (const Loop& l : s.wave->info().loops) r.emplace_back(l.start, l.end);
    return r;
}

// Runs one gesture and checks it made exactly one undo step that gives the
// bank back as it was.
template <class Gesture>
void oneUndoStep(WaveSetup& s, Gesture&& gesture) {
    // The image covers the whole bank, so a gesture that also touched another wave or loop would
    // show up after the undo.
    const editorfixture::BankImage before = s.image();
    const std::size_t steps = s.steps();
    gesture();
    // A gesture has to include its release, or the step may not be there yet. A failure here
    // leaves only this helper: the calling test goes on with its own checks.
    ASSERT_EQ(s.steps(), steps + 1);
    const editorfixture::BankImage after = s.image();
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.image().difference(before), "");
    // The redo leaves the bank edited and the step in the queue, so callers check the result of
    // the gesture afterwards and may undo it once more themselves.
    s.rig.editor().queue().redo();
    EXPECT_EQ(s.image().difference(after), "");
}

} // namespace

TEST(WaveEditorMouse, MarkersAndLoopEdgesStopAtTheirLimits) {
    struct Case {
        const char* what;
        // A height of 5 is on the marker flags at the top of the view, 100 is down in the wave,
        // where loop edges are taken. The frames pressed are one or two pixels inside the mark:
        // 10100 is one pixel right of the loop start at 10000, 19800 two pixels left of the end at
        // 20000.
        double pressFrame, pressY, to;
        // The crossfade never exceeds the loop's length: 10000..15000 holds 5000 frames, so 8000
        // becomes 5000, and 19999..20000 leaves 1. A loop that grows to 5000..20000 keeps its
        // 8000.
        std::uint32_t start, end, loopStart, loopEnd, xfade;
    };
    // Markers 5000 and 30000; the loop 10000..20000 with a crossfade of 8000.
    const Case cases[] = {
        {"the start marker stops at the end marker", 5200, 5, 35000, 30000, 30000, 10000, 20000, 8000},
        {"the end marker stops at the start marker", 29800, 5, 2000, 5000, 5000, 10000, 20000, 8000},
        {"the loop start stops at the start marker", 10100, 100, 1000, 5000, 30000, 5000, 20000, 8000},
        {"the loop start stops a frame before the loop end", 10100, 100, 25000, 5000, 30000, 19999, 20000, 1},
        {"a shorter loop has a shorter crossfade", 19800, 100, 15000, 5000, 30000, 10000, 15000, 5000},
        {"the loop end stops at the end marker", 19800, 100, 45000, 5000, 30000, 10000, 30000, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a rig of its own, so neither the edits nor the undo queue of one case
        // reach the next.
        WaveSetup s;
        markers(s, 5000, 30000);
        Loop loop("Loop", 10000, 20000, LoopBase::Forward);
        loop.xfade = 8000;
        s.loops({loop});
        oneUndoStep(s, [&] { s.gesture({s.at(c.pressFrame, c.pressY), s.at(c.to, c.pressY)}); });
        // This refers to the wave's own info and is no copy, so it shows the state after the redo
        // at the end of oneUndoStep.
        const auto& info = s.wave->info();
        EXPECT_EQ(info.start, c.start);
        EXPECT_EQ(info.end, c.end);
        EXPECT_EQ(s.loop(0).start, c.loopStart);
        EXPECT_EQ(s.loop(0).end, c.loopEnd);
        EXPECT_EQ(s.loop(0).xfade, c.xfade);
        // The view's flags and loop edges follow the wave.
        EXPECT_EQ(s.cached(Marker::Start), c.start);
        EXPECT_EQ(s.cached(Marker::End), c.end);
        EXPECT_EQ(s.cached(Marker::LoopStart), c.loopStart);
        EXPECT_EQ(s.cached(Marker::LoopEnd), c.loopEnd);
        // And go back with an undo.
        s.rig.editor().queue().undo();
        // Neither a reload nor a turn of the window comes between the undo and these checks: the
        // view has to follow the queue by itself.
        EXPECT_EQ(s.cached(Marker::Start), 5000u);
        EXPECT_EQ(s.cached(Marker::End), 30000u);
        EXPECT_EQ(s.cached(Marker::LoopStart), 10000u);
        EXPECT_EQ(s.cached(Marker::LoopEnd), 20000u);
    }
}

TEST(WaveEditorMouse, TheStartMarkerDraggedInShortensTheNoteTheInstancePlays) {
    WaveSetup s;
    QX::Program& program = s.slot.program();
    {
        // The instance reads the bank while it renders, so the regions are exchanged under its
        // process lock.
        std::lock_guard lock(s.rig.q->processLock);
        QX::GroupRef const first = program.groups.front();
        // Holding a reference keeps the region alive while the group's list is replaced by one
        // that holds it alone.
        QX::RegionRef const region = first->regions.front();
        region->wave(s.wave);
        // Both ranges span 0 to 127, so the note sent below, key 60 at velocity 127, falls into
        // the region.
        region->bounds = region->fade = ZEZuvu::Midi::Bounds{0, 0, 127, 127};
        first->regions = {region};
        // Regions of the other groups could sound with the same key and hide where the wave's own
        // sound ends.
        for (std::size_t g = 1; g < program.groups.size(); ++g) program.groups[g]->regions.clear();
    }
    // The root key held past the wave's end: the note lasts as long as the
    // frames from the start marker on.
    auto noteFrames = [&] {
        s.rig.left.clear();
        // Key 60 is the root given to the test wave, so it plays at its own pitch and its length
        // can be measured in wave frames. The wave has no loop, so a held note ends with the wave.
        s.rig.send({enginefixture::on(60, 127)});
        // The time is always that of the whole wave, also after the start marker has moved, so a
        // note that ignored the marker would be heard at its full length.
        s.rig.render(int(s.frames * 48000.0 / 44100 / 512) + 8);
        s.rig.send({enginefixture::off(60)});
        // The note is let go and given time to end, so that nothing of it sounds into the next
        // measurement.
        s.rig.render(8);
        const auto [first, last] = audible(s.rig.left);
        return first < last ? double(last - first) * 44100 / 48000 : 0.0;
    };
    // The second note is compared with this measured length rather than a computed one, so
    // whatever the instance adds or trims at the ends of a note cancels out.
    const double whole = noteFrames();
    EXPECT_NEAR(whole, s.frames, 200);
    oneUndoStep(s, [&] { s.gesture({s.at(200, 5), s.at(30000, 5)}); });
    ASSERT_EQ(s.wave->info().start, 30000u);
    EXPECT_NEAR(noteFrames(), whole - 30000, 200);
}

TEST(WaveEditorMouse, ALoopMovesWholeWithinTheMarkers) {
    WaveSetup s;
    markers(s, 5000, 30000);
    s.loops({Loop("Loop", 10000, 20000, LoopBase::Forward)});
    oneUndoStep(s, [&] {
        // The gesture is played by hand instead of through gesture(), because the loop has to be
        // looked at while the button is still down. Both drags still belong to one undo step.
        s.press(s.at(15000));
        s.drag(s.at(27000));
        // 12000 to the right would pass the end marker: 10000 it is.
        EXPECT_EQ(s.loop(0).start, 20000u);
        EXPECT_EQ(s.loop(0).end, 30000u);
        // The pointer is now 13000 left of the press, which would start the loop at -3000. It
        // stops at the start marker, 5000, and keeps its length of 10000.
        s.drag(s.at(2000));
        s.release(s.at(2000));
    });
    EXPECT_EQ(s.loop(0).start, 5000u);
    EXPECT_EQ(s.loop(0).end, 15000u);
    s.win.shot("waveeditor-loop-moved");
}

TEST(WaveEditorMouse, ADragMovesTheShownLoopAloneWhenTheListSelectsMore) {
    struct Case {
        const char* what;
        double press, to;
        std::pair<std::uint32_t, std::uint32_t> shown;
    };
    // Markers 5000 and 50000; the shown loop 10000..20000, loop 1 30000..40000
    // selected with it in the loop list.
    const Case cases[] = {
        {"the loop start", 10100, 12000, {12000, 20000}},
        {"the loop end", 19800, 25000, {10000, 25000}},
        {"the whole loop", 15000, 17000, {12000, 22000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSetup s;
        markers(s, 5000, 50000);
        s.loops({Loop("A", 10000, 20000, LoopBase::Forward), Loop("B", 30000, 40000, LoopBase::Forward)}, 1);
        // Loop 0 joins loop 1 in the selection without replacing it, and as the last one added it
        // becomes the loop the view shows. The two assertions below make sure of this, since with
        // only one loop selected the test would prove nothing.
        s.slot.loops.insert_at(0, false);
        ASSERT_EQ(s.slot.loops.size(), 2u);
        ASSERT_EQ(s.view->currentLoop(), 0u);
        oneUndoStep(s, [&] { s.gesture({s.at(c.press), s.at(c.to)}); });
        // An edge goes to the frame under the pointer, a whole loop moves by the distance dragged:
        // 15000 to 17000 makes 10000..20000 into 12000..22000. Loop 1 has to stay put in each
        // case.
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{c.shown, {30000, 40000}};
        EXPECT_EQ(ranges(s), expected);
    }
}

TEST(WaveEditorMouse, AMarkerDragMovesTheShownWaveAloneWhenTheListSelectsMore) {
    struct Case {
        const char* what;
        double press, to;
        std::uint32_t start, end;
    };
    const Case cases[] = {
        {"the start marker", 5200, 8000, 8000, 30000},
        {"the end marker", 29800, 26000, 5000, 26000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSetup s;
        markers(s, 5000, 30000);
        // Another wave, selected in the wave list with the shown one.
        KRLib::Ref<QX::Wave> other = makeTestWave(*s.rig.sines.context, s.frames, 1, tone, "mem:///other.wav");
        // These differ from the shown wave's markers, so a drag applied to both waves could not go
        // unnoticed.
        other->info().start = 1000;
        other->info().end = 40000;
        {
            std::lock_guard lock(s.rig.q->processLock);
            s.rig.bank().add(other);
        }
        s.slot.waves.reset(s.rig.bank().waves);
        s.slot.waves.insert(other, true);
        // The shown wave is added last and without clearing the selection, which makes it the
        // active one while the other stays selected.
        s.slot.waves.insert(s.wave, false);
        s.win.run();
        ASSERT_EQ(s.view->wave().get(), s.wave.get());
        // The view has changed waves in between, so the markers are set again and its positions
        // reloaded before the drag.
        markers(s, 5000, 30000);
        oneUndoStep(s, [&] { s.gesture({s.at(c.press, 5), s.at(c.to, 5)}); });
        EXPECT_EQ(s.wave->info().start, c.start);
        EXPECT_EQ(s.wave->info().end, c.end);
        EXPECT_EQ(other->info().start, 1000u);
        EXPECT_EQ(other->info().end, 40000u);
    }
}

TEST(WaveEditorMouse, SliceEdgesMoveTheirNeighbours) {
    struct Case {
        const char* what;
        std::vector<Loop> slices;
        // The index of the slice whose edges can be taken; its neighbours only move as a result.
        std::uint64_t current;
        double press, to;
        NSUInteger mods;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    const auto slice = [](std::uint32_t a, std::uint32_t b, LoopBase::Mode m = LoopBase::Slice) {
        return Loop("S" + std::to_string(a), a, b, m);
    };
    // The two edges differ: a joined previous slice follows the start edge without any modifier,
    // while a joined next slice follows a shrinking end edge only with Alt. Overlap is never left
    // in place. An unpinned neighbour is pushed down to one frame, so an end dragged to 35000
    // against 20000..30000 stops at 29999, and a pinned neighbour stops the edge at its own
    // boundary.
    const Case cases[] = {
        {"a start edge onto the previous slice pushes its end back",
         {slice(0, 9000), slice(10000, 20000)}, 1, 10100, 8000, 0, {{0, 8000}, {8000, 20000}}},
        {"the end of a joined previous slice follows the start edge",
         {slice(0, 10000), slice(10000, 20000)}, 1, 10100, 12000, 0, {{0, 12000}, {12000, 20000}}},
        {"a previous slice with a gap keeps its end",
         {slice(0, 9000), slice(10000, 20000)}, 1, 10100, 12000, 0, {{0, 9000}, {12000, 20000}}},
        {"an end edge away from a joined next slice opens a gap",
         {slice(10000, 20000), slice(20000, 30000)}, 0, 19800, 18000, 0, {{10000, 18000}, {20000, 30000}}},
        {"with Alt the next slice follows",
         {slice(10000, 20000), slice(20000, 30000)}, 0, 19800, 18000, Alt, {{10000, 18000}, {18000, 30000}}},
        {"an end edge into the next slice pushes its start",
         {slice(10000, 20000), slice(20000, 30000)}, 0, 19800, 22000, 0, {{10000, 22000}, {22000, 30000}}},
        {"an unpinned neighbour keeps one frame",
         {slice(10000, 20000), slice(20000, 30000)}, 0, 19800, 35000, 0, {{10000, 29999}, {29999, 30000}}},
        {"a start edge stops one frame after the previous slice's start",
         {slice(5000, 10000), slice(10000, 20000)}, 1, 10100, 1000, 0, {{5000, 5001}, {5001, 20000}}},
        {"an end edge stops at a pinned neighbour",
         {slice(10000, 20000), slice(25000, 30000, LoopBase::PinnedSlice)}, 0, 19800, 35000, 0,
         {{10000, 25000}, {25000, 30000}}},
        {"a start edge stops at a pinned neighbour",
         {slice(0, 9000, LoopBase::PinnedSlice), slice(10000, 20000)}, 1, 10100, 5000, 0, {{0, 9000}, {9000, 20000}}},
        {"a plain drag of a slice's body moves it after auditioning it",
         {slice(10000, 20000), slice(20000, 30000)}, 0, 15000, 17000, 0, {{12000, 22000}, {22000, 30000}}},
        {"a whole slice pushes the next one",
         {slice(10000, 20000), slice(20000, 30000)}, 0, 15000, 18000, Alt, {{13000, 23000}, {23000, 30000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSetup s;
        s.loops(c.slices, c.current);
        // The modifier is held through press, drag and release alike.
        oneUndoStep(s, [&] { s.gesture({s.at(c.press), s.at(c.to)}, c.mods); });
        EXPECT_EQ(ranges(s), c.expected);
    }
}

TEST(WaveEditorMouse, PressingAnotherSliceMakesItTheCurrentLoopAndAuditionsIt) {
    WaveSetup s;
    // The second slice holds 22050 - 10000 = 12050 frames. The press lands inside it at 15000, so
    // playing from the pointer would give only 7050: the length heard tells the two apart.
    s.loops({Loop("A", 0, 10000, LoopBase::Slice), Loop("B", 10000, 22050, LoopBase::Slice)}, 0);
    const std::size_t steps = s.steps();
    s.press(s.at(15000));
    EXPECT_EQ(s.slot.loops.anchor(), 1u);
    EXPECT_EQ(s.view->currentLoop(), 1u);
    // The instance plays the slice's frames, and no more.
    EXPECT_NEAR(heardFrames(s, 12050), 12050, 3);
    // The button was held during the rendering above, as the preview lasts only until the release.
    s.release(s.at(15000));
    EXPECT_FALSE(s.rig.q->preview_wave());
    // A press that moved nothing leaves nothing to undo.
    EXPECT_EQ(s.steps(), steps);
}

TEST(WaveEditorMouse, AltDoubleClickSplitsASliceAndMergesJoinedSlices) {
    {
        WaveSetup s;
        s.loops({Loop("A", 0, 10000, LoopBase::Slice), Loop("B", 10000, 20000, LoopBase::Slice),
                 Loop("C", 20000, 30000, LoopBase::Slice)},
                1);
        // The split falls on the frame under the pointer: 10000..20000 becomes 10000..14000 and
        // 14000..20000, and the new part follows directly in the list, ahead of C.
        oneUndoStep(s, [&] { s.doubleClick(s.at(14000), Alt); });
        const auto& loops = s.wave->info().loops;
        // The checks below index up to the third loop, and loop() throws when there is none at
        // that index.
        ASSERT_EQ(loops.size(), 4u);
        EXPECT_EQ(s.loop(1).start, 10000u);
        EXPECT_EQ(s.loop(1).end, 14000u);
        EXPECT_EQ(s.loop(2).start, 14000u);
        EXPECT_EQ(s.loop(2).end, 20000u);
        EXPECT_EQ(s.loop(2).mode, LoopBase::Slice);
        EXPECT_EQ(s.loop(2).name, "B (1)");
        // A plain double click selects a range; with Alt on a slice it must not.
        EXPECT_FALSE(s.selection());
        s.win.shot("waveeditor-slice-split");
    }
    struct Case {
        const char* what;
        double at;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    const Case merges[] = {
        {"the start edge merges with the previous slice", 10100, {{0, 20000}, {21000, 30000}}},
        {"the end edge does not merge across a gap", 19800, {{0, 10000}, {10000, 20000}, {21000, 30000}}},
    };
    for (const Case& c : merges) {
        SCOPED_TRACE(c.what);
        WaveSetup s;
        // A and B meet at 10000 and can merge into 0..20000, while 1000 frames lie between B and
        // C.
        s.loops({Loop("A", 0, 10000, LoopBase::Slice), Loop("B", 10000, 20000, LoopBase::Slice),
                 Loop("C", 21000, 30000, LoopBase::Slice)},
                1);
        const std::size_t steps = s.steps();
        s.doubleClick(s.at(c.at), Alt);
        EXPECT_EQ(ranges(s), c.expected);
        // Two ranges left mean that a merge took place and made one step. With all three still
        // there the queue must not have grown, not even by a step that changes nothing.
        EXPECT_EQ(s.steps(), steps + (c.expected.size() == 2 ? 1 : 0));
    }
}

TEST(WaveEditorMouse, AClickAuditionsFromThePointerAndLeavesNoSelection) {
    WaveSetup s;
    const std::size_t steps = s.steps();
    s.press(s.at(20000));
    // Asked before the release, while the preview still holds its wave.
    EXPECT_EQ(s.rig.q->preview_wave().get(), s.wave.get());
    EXPECT_NEAR(heardFrames(s, s.frames - 20000), s.frames - 20000, 3);
    s.release(s.at(20000));
    EXPECT_FALSE(s.selection());
    EXPECT_EQ(s.steps(), steps);
    // The preview stops with the release.
    s.press(s.at(1000));
    // Two blocks are far less than the rest of the wave, so the preview cannot have ended by
    // itself: it is the release that stops it.
    s.rig.render(2);
    s.release(s.at(1000));
    EXPECT_FALSE(s.rig.q->preview_wave());
}

TEST(WaveEditorMouse, RangesAreSelectedExtendedSnappedAndMoved) {
    WaveSetup s;
    // The loop start at 40000 is what the snapping case below is drawn to.
    s.loops({Loop("Loop", 40000, 50000, LoopBase::Forward)});
    const std::size_t steps = s.steps();
    struct Case {
        const char* what;
        std::vector<double> path;
        NSUInteger mods;
        std::optional<Range> expected;
    };
    // The cases run in order on one view, each starting from the selection the last one left. From
    // 10000..30000 the end edge is taken at 29900 and dragged past the fixed 10000 to 5000, giving
    // 5000..10000. Its end, dragged with Shift to 39700, is three pixels short of the loop start
    // and snaps to 40000.
    const Case cases[] = {
        {"a drag selects", {10000, 15000, 25000}, 0, Range(10000, 25000)},
        {"Shift and a press extend", {30000}, Shift, Range(10000, 30000)},
        {"an edge dragged past the other swaps them", {29900, 20000, 5000}, 0, Range(5000, 10000)},
        {"Shift snaps an edge to a marker within five pixels", {10000, 39700}, Shift, Range(5000, 40000)},
        {"without Shift it does not snap", {39900, 39700}, 0, Range(5000, 39700)},
        {"the body moves", {20000, 25000}, 0, Range(10000, 44700)},
        {"a click into the selection clears it", {20000}, 0, std::nullopt},
        {"a fresh drag", {1000, 8000}, 0, Range(1000, 8000)},
        // Past the view's right edge, over the scroll bar beside it.
        {"the selection stops at the wave's end", {8000 - 150, -1}, 0, Range(1000, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Point> path;
        // A negative frame stands for a point 1000 frames, ten pixels, beyond the wave's end. The
        // wave's length depends on the width of the view and is not known when the table is
        // written.
        for (double f : c.path) path.push_back(s.at(f < 0 ? s.frames + 1000 : f));
        s.gesture(path, c.mods);
        std::optional<Range> expected = c.expected;
        if (expected && expected->end == 0) expected->end = s.frames;
        EXPECT_EQ(s.selection(), expected);
    }
    // The selection is the view's own: none of it is an edit.
    EXPECT_EQ(s.steps(), steps);
    s.win.shot("waveeditor-selection");
}

TEST(WaveEditorMouse, DoubleClicksSelectTheRangeAroundThePointer) {
    struct Case {
        const char* what;
        // Without a loop, the markers alone divide the wave into ranges.
        bool loop;
        std::optional<Range> selection;
        double at;
        NSUInteger mods;
        std::optional<Range> expected; // end 0: the wave's end
    };
    // Markers 5000 and 50000; the loop 20000..30000.
    const Case cases[] = {
        {"inside the loop: the loop", true, std::nullopt, 25000, 0, Range(20000, 30000)},
        {"before the loop: from the start marker", true, std::nullopt, 10000, 0, Range(5000, 20000)},
        {"after the loop: to the end marker", true, std::nullopt, 40000, 0, Range(30000, 50000)},
        {"before the start marker", false, std::nullopt, 2000, 0, Range(0, 5000)},
        {"between the markers", false, std::nullopt, 10000, 0, Range(5000, 50000)},
        {"after the end marker", false, std::nullopt, 55000, 0, Range(50000, 0)},
        {"inside the selection: the whole wave", false, Range(8000, 12000), 10000, 0, Range(0, 0)},
        {"Shift joins the selection", true, Range(1000, 2000), 25000, Shift, Range(1000, 30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSetup s;
        markers(s, 5000, 50000);
        if (c.loop) s.loops({Loop("Loop", 20000, 30000, LoopBase::Forward)});
        // The first click of a pair, taken alone, clears a selection it lands in. The double click
        // still has to give the whole wave there, although 10000 also lies between the markers.
        // With Shift the result spans both ranges and the gap between them: 1000..2000 and
        // 20000..30000 make 1000..30000.
        if (c.selection) s.view->select(c.selection->start, c.selection->end);
        const std::size_t steps = s.steps();
        s.doubleClick(s.at(c.at), c.mods);
        std::optional<Range> expected = c.expected;
        if (expected && expected->end == 0) expected->end = s.frames;
        EXPECT_EQ(s.selection(), expected);
        EXPECT_EQ(s.steps(), steps);
    }
}

TEST(WaveEditorMouse, KeysSelectAllCutTheSelectionDeleteTheLoopAndZoomToTheSelection) {
    WaveSetup s;
    s.loops({Loop("Loop", 30000, 40000, LoopBase::Forward), Loop("Other", 1000, 2000, LoopBase::Forward)});
    s.win.key(u'a', 0, Command);
    s.win.run();
    EXPECT_EQ(s.selection(), Range(0, s.frames));

    // Delete cuts the selected frames out of the wave, as one undo step.
    const std::uint32_t frames = s.frames;
    // A click into the selection takes it away; a drag makes a new one.
    s.gesture({s.at(5000)});
    s.gesture({s.at(10000), s.at(20000)});
    // Frame 20000 is the first one after the selection, so once 10000 frames are cut it has to be
    // found at frame 10000.
    const float after = s.wave->load(20000, 1).channel(0)[0];
    oneUndoStep(s, [&] {
        s.win.key(ForwardDelete);
        s.win.run();
    });
    EXPECT_EQ(s.wave->info().frames, frames - 10000);
    EXPECT_FLOAT_EQ(s.wave->load(10000, 1).channel(0)[0], after);
    // This also prepares the next step: the same key deletes a loop only when nothing is selected.
    EXPECT_FALSE(s.selection());
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.wave->info().frames, frames);
    s.rig.editor().queue().redo();

    // Without a selection it deletes the selected loop.
    ASSERT_EQ(s.slot.loops.anchor(), 0u);
    // The loop edit comes on top of the cut that was redone just before, so undoing it must give
    // back the shortened wave and not the original one.
    oneUndoStep(s, [&] {
        s.win.key(ForwardDelete);
        s.win.run();
    });
    ASSERT_EQ(s.wave->info().loops.size(), 1u);
    EXPECT_EQ(s.loop(0).name, "Other");

    // Command+F: a selection of 100 pixels fills the visible width as far
    // as whole zoom steps go (400 of about 620 pixels), and is in view.
    s.view->select(30000, 40000);
    s.win.key(u'f', 0, Command);
    s.win.run();
    // At this level the 10000 selected frames take 400 pixels, 25 frames to a pixel instead of
    // 100.
    EXPECT_EQ(s.view->zoomH(), 2);
    const Rect sel = s.view->handle(EditorView::mark{Marker::Selection});
    const Rect seen = s.view->visibleArea();
    EXPECT_GE(sel.left, seen.left);
    EXPECT_LE(sel.right, seen.right + 1);
    s.win.shot("waveeditor-zoomed-to-selection");
}

TEST(WaveEditorMouse, ASelectionPastTheEndOfAShortenedWaveKeepsToItsFrames) {
    struct Case {
        const char* what;
        // Both are counted back from the old end. The range 12000 to 1000 before it reaches across
        // the new end, which lies 10000 before the old one: 12000 - 10000 = 2000 frames of it
        // remain.
        std::uint32_t fromEnd, toEnd; // frames before the wave's end, before it is shortened
        std::optional<std::pair<std::uint32_t, std::uint32_t>> expected; // frames before the new end
    };
    // The redo of a cut takes 10000 frames out of the wave.
    const Case cases[] = {
        {"wholly past the new end: none", 3000, 1000, std::nullopt},
        {"across the new end: up to it", 12000, 1000, std::pair<std::uint32_t, std::uint32_t>{2000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSetup s;
        const std::uint32_t frames = s.frames;
        // The cut is made and undone first only to have a redo waiting, which can then shorten the
        // wave while a later selection stands.
        s.view->select(10000, 20000);
        s.win.key(ForwardDelete);
        s.win.run();
        ASSERT_EQ(s.wave->info().frames, frames - 10000);
        s.rig.editor().queue().undo();
        s.win.run();
        ASSERT_EQ(s.wave->info().frames, frames);
        // Selecting is no edit, so the waiting redo survives it.
        s.view->select(frames - c.fromEnd, frames - c.toEnd);
        s.rig.editor().queue().redo();
        s.win.run();
        const std::uint32_t now = s.wave->info().frames;
        ASSERT_EQ(now, frames - 10000);
        std::optional<Range> expected;
        if (c.expected) expected = Range(now - c.expected->first, now - c.expected->second);
        EXPECT_EQ(s.selection(), expected);
        // Delete cuts what the wave holds of it, or the loop list's loop.
        s.win.key(ForwardDelete);
        s.win.run();
        // In the first case nothing is selected and the wave has no loops, so the key leaves its
        // length alone. In the second, the remaining 2000 frames go.
        EXPECT_EQ(s.wave->info().frames, now - (c.expected ? c.expected->first - c.expected->second : 0));
    }
}

TEST(WaveEditorMouse, HoverShowsWhatAPressWouldTake) {
    WaveSetup s;
    markers(s, 5000, 55000);
    s.loops({Loop("A", 10000, 20000, LoopBase::Slice), Loop("B", 20000, 30000, LoopBase::Slice),
             Loop("P", 40000, 50000, LoopBase::PinnedSlice)},
            0);
    struct Case {
        const char* what;
        double frame, y;
        std::optional<Marker> marker;
        std::string cursor;
        // Left empty where the index is of no interest to the case.
        std::optional<std::uint64_t> index = std::nullopt;
    };
    // The pointer travels through these points in order over one view, so what a case finds may
    // depend on the one before it, as with the second slice's edge after the first's.
    const Case cases[] = {
        {"the start flag", 5200, 5, Marker::Start, "resizeLeftRightCursor"},
        {"the current slice's body", 15000, 100, Marker::Slice, "openHandCursor"},
        {"the current slice's start edge", 10100, 100, Marker::SliceStart, "resizeLeftRightCursor", 0},
        // Another slice's start edge is the same marker: the hover stays.
        {"another slice's start edge", 20100, 100, Marker::SliceStart, "resizeLeftRightCursor", 0},
        {"empty space", 35000, 100, std::nullopt, "arrowCursor"},
        {"a pinned slice that is not current is empty space", 45000, 100, std::nullopt, "arrowCursor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.win.move(s.at(c.frame, c.y));
        s.win.run();
        const auto h = s.view->hovered();
        EXPECT_EQ(h.has_value(), c.marker.has_value());
        if (h && c.marker) {
            EXPECT_EQ(h->marker, *c.marker);
        }
        if (h && c.index) {
            EXPECT_EQ(h->index, *c.index);
        }
        EXPECT_EQ(cursor(), c.cursor);
    }

    // The body of the current loop, when it is a pinned slice, takes nothing.
    s.slot.loops.insert_at(2, true);
    s.win.run();
    s.win.move(s.at(45000));
    s.win.run();
    // Unlike empty space, where nothing is hovered, the body does count as hovered, but with the
    // marker None.
    ASSERT_TRUE(s.view->hovered());
    EXPECT_EQ(s.view->hovered()->marker, Marker::None);
    EXPECT_EQ(cursor(), "arrowCursor");
    const std::size_t steps = s.steps();
    // On empty space the same drag would select a range. Here it must neither move the slice nor
    // select, nor leave an undo step.
    s.gesture({s.at(45000), s.at(47000)});
    EXPECT_EQ(s.loop(2).start, 40000u);
    EXPECT_FALSE(s.selection());
    EXPECT_EQ(s.steps(), steps);
}

// Markers, a loop and a selection dragged across a view whose frames fall
// between pixels: what the window shows after the gestures' repaints of
// the strips they left and entered is what a whole repaint shows, without
// seams or lines where a strip ended inside a pixel.
TEST(WaveEditorMouse, DraggedMarksLeaveTheWindowAsAWholeRepaintShowsIt) {
    // At 77.3 frames to a pixel most frames fall inside a pixel: the loop start at 9000 lies about
    // 116.4 pixels in. The wave is cut to the view's width at this scale, so the points below are
    // all inside it.
    WaveSetup s(640, 2, tone, 77.3);
    s.loops({Loop("Loop", 9000, 21000, LoopBase::Forward)});
    auto matchesWholeRepaint = [&](char const* what) {
        SCOPED_TRACE(what);
        // The repaints the gesture asked for have to be done before the window is copied.
        s.win.run();
        // The copy is taken before shot(), which repaints everything and would wipe out the traces
        // looked for. It is owned by the caller and released once its pixels are read.
        CGImageRef shot = appkit::copyWindowImage(s.win.window);
        TestImage const shown = pixelsOf(shot);
        CGImageRelease(shot);
        TestImage const whole = s.win.shot(std::string("wave-editor-after-") + what);
        EXPECT_EQ(differingPixels(shown, whole, 8), 0);
    };
    // The stop halfway makes the mark leave a strip it had itself entered during the same drag,
    // not only the one where it began.
    s.gesture({s.at(200, 5), s.at(4321, 5), s.at(7777, 5)});
    matchesWholeRepaint("start");
    s.gesture({s.at(21000, 100), s.at(25555, 100), s.at(30333, 100)});
    matchesWholeRepaint("loop-end");
    s.gesture({s.at(33333, 100), s.at(36666, 100), s.at(40001, 100)}, Shift);
    matchesWholeRepaint("selection");
}
