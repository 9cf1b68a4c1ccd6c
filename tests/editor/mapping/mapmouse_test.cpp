// Editing the region map with the mouse, through the window driver:
// clicks and rubber bands choose regions, a drag moves or stretches the
// selected ones as one undo step, and the keyboard strip plays notes
// through the instance.
#include "tests/editor/mapping/mapfixture.h"

#include "plugin/channel.h"
#include "tests/support/testenv.h"
#include "sampler/plugin.h"
#include "ui/keycode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace mapfixture;
using ZEZuvu::Midi::Note;

// Adds the mouse to the map fixture. Each helper runs the window after its event, so a test can
// check the view straight after the call.
struct MouseSetup : MapSetup {
    qxtest::TempDir dir;
    MouseSetup() { win.run(); }
    // The middle of a key and velocity cell of the map.
    Point at(int key, int velocity) const {
        // A key is 4 pixels wide and a velocity step 3 high, counted upwards from the bottom edge:
        // key 70 at velocity 80 is 282 pixels from the left and 241 above the bottom.
        Rect const m = view->map_rect();
        return Point(m.left + 4 * key + 2, m.bottom - 3 * velocity - 1);
    }
    void press(Point p, NSUInteger mods = 0) { win.press(p, mods), win.run(); }
    void drag(Point p, NSUInteger mods = 0) { win.drag(p, mods), win.run(); }
    void release(Point p, NSUInteger mods = 0) { win.release(p, mods), win.run(); }
    // A press on the first point, a drag to each further one and a release on the last, with the
    // same modifiers throughout. One point makes a click; an empty path is not allowed, as front()
    // needs an element.
    void gesture(std::vector<Point> path, NSUInteger mods = 0) {
        press(path.front(), mods);
        for (std::size_t i = 1; i < path.size(); ++i) drag(path[i], mods);
        release(path.back(), mods);
    }
    // Plain pointers, so the tests compare the identity of regions and not their contents. That
    // matters where a copy has the same values as its original.
    std::vector<QX::Region*> selected() const {
        std::vector<QX::Region*> v;
        for (auto const& [pos, r] : slot.regions.indexed()) v.push_back(r.get());
        return v;
    }
    std::size_t steps() const { return rig.editor().queue().size(); }
};

} // namespace

TEST(RegionMapMouse, ClicksChooseRegions) {
    MouseSetup s;
    QX::Region* plain = s.plain.get();
    QX::Region* chosen = s.chosen.get();
    QX::Region* faded = s.faded.get();
    // Run in order on one setup: each click starts from the selection the one before left, so that
    // the second Shift click finds the region it takes out.
    struct Case {
        const char* what;
        Point where;
        NSUInteger mods;
        std::vector<QX::Region*> expected;
    } const cases[] = {
        {"a click picks one region", s.at(70, 80), 0, {plain}},
        {"Shift adds another", s.at(100, 30), NSEventModifierFlagShift, {plain, chosen}},
        {"Shift again takes it out", s.at(100, 30), NSEventModifierFlagShift, {plain}},
        {"a plain click replaces", s.at(20, 50), 0, {faded}},
        {"an empty spot clears", s.at(45, 100), 0, {}},
    };
    // Read after the setup, so only steps added by the clicks would count.
    std::size_t const steps = s.steps();
    for (auto const& c : cases) {
        s.gesture({c.where}, c.mods);
        EXPECT_EQ(s.selected(), c.expected) << c.what;
    }
    // Choosing changes no region, so it leaves nothing to undo.
    EXPECT_EQ(s.steps(), steps);
    s.win.shot("regionmap-clicked");
}

TEST(RegionMapMouse, PressingASelectedRegionKeepsTheOthersUntilRelease) {
    MouseSetup s;
    // Adds to the selection. The fixture has already selected the other region, so two are
    // selected now.
    s.slot.regions.insert(s.plain, false);
    ASSERT_EQ(s.selected().size(), 2u);
    // The press alone must not drop the other region, since it may be the start of a drag that
    // moves both. It only makes the pressed one current; the release without a drag then narrows
    // the selection to it.
    s.press(s.at(70, 80));
    EXPECT_EQ(s.selected().size(), 2u);
    EXPECT_EQ(s.slot.region().get(), s.plain.get());
    s.release(s.at(70, 80));
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{s.plain.get()});
}

// The plain region is not selected at first, so the press selects it in place of the fixture's
// choice, and the drag then moves it.
TEST(RegionMapMouse, DraggingMovesTheSelectionAsOneUndoStep) {
    MouseSetup s;
    std::size_t const before = s.steps();
    // From (70, 80) to (75, 70) is 5 keys up and 10 velocity steps down, so keys 60..80 become
    // 65..85 and velocities 40..127 become 30..117. The fade range moves by the same amount, and
    // the two drag events still make one step.
    s.gesture({s.at(70, 80), s.at(72, 75), s.at(75, 70)});
    EXPECT_EQ(s.plain->bounds, (Bounds{65, 30, 85, 117}));
    EXPECT_EQ(s.plain->fade, (Bounds{65, 30, 85, 117}));
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{s.plain.get()});
    s.win.shot("regionmap-moved");
    ASSERT_EQ(s.steps(), before + 1);
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.plain->bounds, (Bounds{60, 40, 80, 127}));
}

// The selection moves as a block. The first region to reach the end of the map limits the shift
// for the others, which keeps their distances.
TEST(RegionMapMouse, AMoveStopsAllRegionsWhenTheFirstReachesTheEnd) {
    MouseSetup s;
    s.slot.regions.insert(s.plain, false);
    // The selected region at keys 90..110 can go 17 keys up, no further.
    s.gesture({s.at(70, 80), s.at(100, 80), s.at(120, 80)});
    // The pointer went 50 keys up, but 110 + 17 = 127 is the last key. Both regions therefore
    // moved by 17, though the plain one had room for more.
    EXPECT_EQ(s.chosen->bounds, (Bounds{107, 10, 127, 60}));
    EXPECT_EQ(s.plain->bounds, (Bounds{77, 40, 97, 127}));
}

TEST(RegionMapMouse, EdgesStretchAndStopAtTheOppositeEdge) {
    MouseSetup s;
    Rect const r = s.view->bounds(s.plain->bounds);
    // Asks the view what lies under a point without pressing there. One pixel inside the left edge
    // counts as the edge.
    auto hit = s.view->on_click(Point(r.left + 1, r.center().y), {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, RegionEditor::MapView::Select::LowKey);
    // Low velocities are at the bottom of the map, so the lower edge is the low velocity bound.
    EXPECT_EQ(s.view->on_click(Point(r.center().x, r.bottom - 2), {})->part, RegionEditor::MapView::Select::LowVel);
    EXPECT_EQ(s.view->on_click(r.center(), {})->part, RegionEditor::MapView::Select::Move);

    s.gesture({Point(r.left + 1, r.center().y), s.at(64, 80)});
    EXPECT_EQ(s.plain->bounds.lowKey, 64);
    // Past the high key the low key stops on it.
    s.gesture({s.view->bounds(s.plain->bounds).topLeft() + Point(1, 200), s.at(100, 80)});
    // The result is a range one key wide. The low key must not pass the high key, which would turn
    // the range inside out.
    EXPECT_EQ(s.plain->bounds.lowKey, 80);
    EXPECT_EQ(s.plain->bounds.highKey, 80);
    // The low fade edge lay on the bound, so it was carried along.
    EXPECT_EQ(s.plain->fade.lowKey, 80);
}

TEST(RegionMapMouse, ARubberBandSelectsTheRegionsItMeets) {
    MouseSetup s;
    // An empty spot, below and to the left of the plain region, so the press starts a band and not
    // a move.
    s.press(s.at(50, 20));
    // The band covers keys 50 to 95 and velocities 20 to 50. It has to touch a region, not enclose
    // it, and it selects while the button is still down.
    s.drag(s.at(95, 50));
    EXPECT_EQ(s.selected(), (std::vector<QX::Region*>{s.plain.get(), s.chosen.get()}));
    s.win.shot("regionmap-band");
    s.release(s.at(95, 50));
    // Without Shift a new band replaces the selection.
    s.gesture({s.at(5, 30), s.at(12, 40)});
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{s.faded.get()});
    // Without a modifier every step replaces the selection, so a band that
    // grows over a region and shrinks back drops it again; with Shift what
    // the band met stays selected.
    s.gesture({s.at(85, 30), s.at(95, 40), s.at(88, 35)});
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{});
    // The band before left nothing selected, so the region found here can only come from this one.
    s.gesture({s.at(85, 30), s.at(95, 40), s.at(88, 35)}, NSEventModifierFlagShift);
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{s.chosen.get()});
}

TEST(RegionMapMouse, TheKeyboardStripPlaysTheKeyUnderThePointer) {
    MouseSetup s;
    // The channel the slot listens on, which shows whether a note arrived in the engine and not
    // only in the view.
    auto const& channel = s.rig.q->channel(s.slot.slot()->channel);
    Rect const keys = s.view->keyboard_rect();
    Rect const e = s.view->key_rect(64);
    // 30 pixels down is below the black keys, where a column of the strip belongs to a white key.
    Point const white(e.center().x, keys.top + 30);
    // The notes go through the instance's MIDI input, which a render hands
    // to the channel and the voices.
    s.press(white);
    // A press only queues the note. Without a render the channel and the voices would not know it
    // yet.
    s.rig.render(2);
    EXPECT_EQ(s.view->sounding_key(), 64);
    EXPECT_EQ(channel.lowestActiveNote(), 64);
    // Counts the voices now playing this slot at exactly this key and velocity. The comparison
    // adds 0 or 1 per voice. The tests ask for more than none and leave open how many voices a
    // note takes.
    auto voices = [&](int key, int velocity) {
        int n = 0;
        for (std::size_t i = 0; i < s.rig.q->highWater; ++i) {
            auto const& v = s.rig.q->voices[i];
            n += v.active() && v.playing().slot == s.slot.slot().get() && v.playing().key == key &&
                 v.playing().velocity == velocity;
        }
        return n;
    };
    // 63 is the velocity of a press without a modifier; Command gives 32 and Shift 96 below.
    EXPECT_GT(voices(64, 63), 0);
    // Across to the black key above: the old note stops, the new one starts.
    Point const black(s.view->key_rect(63).center().x, keys.top + 5);
    s.drag(black);
    s.rig.render(1);
    EXPECT_EQ(s.view->sounding_key(), 63);
    EXPECT_EQ(channel.lowestActiveNote(), 63);
    s.release(black);
    s.rig.render(1);
    // -1 stands for no key, both in the view and in the channel.
    EXPECT_EQ(s.view->sounding_key(), -1);
    EXPECT_EQ(channel.lowestActiveNote(), -1);
    // Soft with Command, louder with Shift.
    s.press(white, NSEventModifierFlagCommand);
    s.rig.render(1);
    EXPECT_GT(voices(64, 32), 0);
    s.release(white);
    s.press(white, NSEventModifierFlagShift);
    s.rig.render(1);
    EXPECT_GT(voices(64, 96), 0);
    s.release(white);
}

// The colours are compared with a picture taken before the pointer came near, so the test does not
// depend on the exact fill colour of the region.
TEST(RegionMapMouse, HoveringLightensTheRegionAndMarksTheEdgeInReach) {
    MouseSetup s;
    Rect const r = s.view->bounds(s.plain->bounds);
    // 20 pixels above the lower edge, inside the body and out of reach of that edge.
    Point const body(r.center().x, r.bottom - 20);
    auto at = [](TestImage const& img, Point p) { return img.at(int(p.x), int(p.y)); };
    Rgba const plain = at(s.win.shot("regionmap-no-hover"), body);

    s.win.move(body);
    // The hover has to be handled and painted before it is checked.
    s.win.run();
    // Guards the access through the optional hit in the next check.
    ASSERT_TRUE(s.view->hovered());
    EXPECT_EQ(s.view->hovered()->region, s.plain.get());
    TestImage over = s.win.shot("regionmap-hover");
    EXPECT_FALSE(nearColor(at(over, body), plain, 12));

    // Near the left edge the edge line takes the highlight colour.
    s.win.move(Point(r.left + 2, body.y));
    s.win.run();
    EXPECT_EQ(s.view->hovered()->part, RegionEditor::MapView::Select::LowKey);
    TestImage edge = s.win.shot("regionmap-hover-edge");
    EXPECT_TRUE(nearColor(at(edge, Point(r.left + 0.5, body.y)), Rgba{200, 160, 145, 255}, 40));

    s.win.move(s.at(45, 100));
    s.win.run();
    EXPECT_FALSE(s.view->hovered());
    // A tighter tolerance than for the change above, as the region has to return to the colour it
    // had.
    EXPECT_TRUE(nearColor(at(s.win.shot("regionmap-hover-gone"), body), plain, 3));
}

TEST(RegionMapMouse, OptionDragDuplicatesOncePerHoldAsOneUndoStep) {
    MouseSetup s;
    editorfixture::BankImage const before(s.rig.bank());
    std::size_t const steps = s.steps();
    // Refers to the group's own list, so its size is current at each check.
    auto const& list = s.group->regions;
    NSUInteger const option = NSEventModifierFlagOption;
    s.press(s.at(70, 80));
    // The copies are made at this step, and from here on the drag moves them. The original has not
    // moved yet and stays at 60..80.
    s.drag(s.at(72, 80), option);
    ASSERT_EQ(list.size(), 4u) << "the first Option step copies the selection";
    s.drag(s.at(74, 80), option);
    EXPECT_EQ(list.size(), 4u) << "holding Option on copies once";
    s.drag(s.at(75, 80));
    // By now the first copy has moved 5 keys, from key 70 to 75, and stands at 65..85. The new
    // copy starts from there and goes the last 2 keys to 67..87.
    s.drag(s.at(77, 80), option);
    ASSERT_EQ(list.size(), 5u) << "pressing Option again copies again";
    s.release(s.at(77, 80));
    s.win.shot("regionmap-duplicated");
    struct Case {
        std::size_t index;
        Bounds bounds;
    } const cases[] = {
        {1, {60, 40, 80, 127}}, // the original stays
        {3, {65, 40, 85, 127}}, // the first copy moved until Option was let go
        {4, {67, 40, 87, 127}}, // the second copy moved from there
    };
    for (auto const& c : cases) EXPECT_EQ(list[c.index]->bounds, c.bounds) << c.index;
    // The newest copy is the one being dragged, so it alone is selected at the end.
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{list[4].get()});
    // Both copies and the moves between them belong to one press and release, so one undo has to
    // remove them together.
    ASSERT_EQ(s.steps(), steps + 1);
    s.rig.editor().queue().undo();
    EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(before), "");
}

// A fade edge lying on a bound follows it: the plain region's high key goes from 80 to 85 and its
// fade with it. A fade edge further in stays: the low key goes from 10 to 12 and the fade stays at
// 16. Command reaches the fade edges themselves, and these stop at each other: 16 dragged to 27
// ends on 23.
TEST(RegionMapMouse, EdgesAndFadeEdgesStretchAsOneUndoStepEach) {
    struct Case {
        const char* what;
        bool fadedRegion; // else the plain one
        bool fadeEdge;    // grab the fade range's left (or right) edge
        bool left;
        NSUInteger mods;
        int toKey;
        Bounds bounds, fade;
    } const cases[] = {
        {"a bound takes a fade edge that sat on it along", false, false, false, 0, 85, {60, 40, 85, 127}, {60, 40, 85, 127}},
        {"Command grabs the fade edge on the bound", false, true, false, NSEventModifierFlagCommand, 75,
         {60, 40, 80, 127}, {60, 40, 75, 127}},
        {"Command grabs a fade edge inside", true, true, true, NSEventModifierFlagCommand, 20, {10, 20, 29, 90},
         {20, 20, 23, 90}},
        {"a fade edge inside stays when the bound moves", true, false, true, 0, 12, {12, 20, 29, 90}, {16, 20, 23, 90}},
        {"a fade edge stops at the other fade edge", true, true, true, NSEventModifierFlagCommand, 27,
         {10, 20, 29, 90}, {23, 20, 23, 90}},
        {"without Command a fade edge is not reached", true, false, true, 0, 14, {14, 20, 29, 90}, {16, 20, 23, 90}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        MouseSetup s;
        // The case names the region by a flag because the regions exist only once its setup is
        // built.
        QX::Region& r = c.fadedRegion ? *s.faded : *s.plain;
        editorfixture::BankImage const before(s.rig.bank());
        std::size_t const steps = s.steps();
        // The rectangle of the range whose edge is grabbed, which for a fade edge may lie inside
        // the region.
        Rect const edge = s.view->bounds(c.fadeEdge ? r.fade : r.bounds);
        // Half the region's height, away from the velocity edges, and kept during the drag so that
        // only keys change.
        double const y = s.view->bounds(r.bounds).center().y;
        // One pixel inside the edge, on whichever side the case names.
        Point const from(c.left ? edge.left + 1 : edge.right - 1, y);
        auto hit = s.view->on_click(from, KRUi::ButtonState{0, KRUi::MouseButton::Left});
        ASSERT_TRUE(hit);
        s.gesture({from, Point(s.at(c.toKey, 0).x, y)}, c.mods);
        EXPECT_EQ(r.bounds, c.bounds);
        EXPECT_EQ(r.fade, c.fade);
        ASSERT_EQ(s.steps(), steps + 1);
        s.rig.editor().queue().undo();
        EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(before), "");
    }
}

// The root is dragged on the keyboard strip, and every selected region takes the key under the
// pointer. Going by way of key 64 to 63 shows that the last key counts, and that both white and
// black keys can be reached.
TEST(RegionMapMouse, DraggingTheRootKeyOnTheStripReRootsTheSelection) {
    MouseSetup s;
    s.slot.regions.insert(s.plain, false);
    s.slot.regions.insert(s.chosen, false);
    // The drag has to start on the root's mark, so the test is pointless if the root is not 60.
    ASSERT_EQ(s.chosen->root(), 60);
    std::size_t const steps = s.steps();
    Rect const keys = s.view->keyboard_rect();
    // The root key's own part of the strip: below the black keys for C.
    Point const root(s.view->key_rect(60).center().x, keys.top + 30);
    auto hit = s.view->on_click(root, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, RegionEditor::MapView::Select::Root);
    // The strip tells keys apart by height as well: close to the top this column belongs to the
    // black key, so the root of C is not hit.
    EXPECT_FALSE(s.view->on_click(Point(root.x, keys.top + 5), {})) << "the upper part of C is C#'s";
    Point const black(s.view->key_rect(63).center().x, keys.top + 5);
    s.gesture({root, Point(s.view->key_rect(64).center().x, keys.top + 30), black});
    TestImage const img = s.win.shot("regionmap-rerooted");
    for (auto const* r : {s.plain.get(), s.chosen.get()}) {
        // Both selected regions get the same new root, and it is stored as an override of their
        // own.
        EXPECT_EQ(r->root(), 63);
        EXPECT_TRUE(r->hasRootOverride());
    }
    EXPECT_EQ(s.faded->root(), 69) << "an unselected region keeps its root";
    // The new root is marked on its black key.
    EXPECT_TRUE(nearColor(img.at(int(black.x), int(black.y)), Rgba{203, 147, 131, 255}, 30));
    ASSERT_EQ(s.steps(), steps + 1);
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.chosen->root(), 60);
    // The undo has to remove the override itself, not merely set the root back to the same number.
    EXPECT_FALSE(s.chosen->hasRootOverride());
}

TEST(RegionMapMouse, PressingAnotherShownGroupsRegionMakesItsGroupCurrent) {
    MouseSetup s;
    // The two groups must differ, or a switch between them could not be seen.
    QX::GroupRef const other = s.slot.program().groups.back();
    ASSERT_NE(other.get(), s.group.get());
    // The other group's only region covers the whole map.
    struct Case {
        const char* what;
        bool allGroups;
        bool band;
        bool switches;
    } const cases[] = {
        {"a group that is not shown is not reached", false, false, false},
        {"a press on an empty spot of the current group", true, false, true},
        {"a rubber band that meets only the other group's regions", true, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one setup, so the current group and the selection are put back before
        // each of them.
        s.slot.groups.insert(s.group, true);
        s.slot.regions.insert(s.chosen, true);
        s.view->allGroups = c.allGroups;
        // Keys 40 to 44 lie between the current group's regions, which end at 29 and start again
        // at 60, so the band can meet only the other group.
        if (c.band) s.gesture({s.at(40, 100), s.at(44, 110)});
        else s.gesture({s.at(45, 100)});
        EXPECT_EQ(s.slot.group().get(), c.switches ? other.get() : s.group.get());
        if (c.band && c.switches) {
            EXPECT_EQ(s.selected().size(), 1u) << "the band selects in the new current group";
        }
        if (!c.band) {
            // Holds with and without a switch: the press makes the group current but does not
            // select its region.
            EXPECT_TRUE(s.selected().empty());
        }
    }
}

TEST(RegionMapMouse, TheStripSoundsTheKeyAtItsPitch) {
    // The plain region plays a 440 Hz sine recorded at root 60 over keys
    // 60 to 80.
    struct Case {
        const char* what;
        // A column of the map, 4 pixels wide, which is not always the key that sounds: low on the
        // strip, the column of key 66 belongs to its white neighbour 65.
        int column;
        double depth; // below the top of the strip
        int key;
    } const cases[] = {
        {"a white key", 64, 30, 64},
        {"a black key's own part", 66, 5, 66},
        {"below a black key its white neighbour", 66, 30, 65},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        MouseSetup s;
        Rect const keys = s.view->keyboard_rect();
        // The same horizontal position as at() gives for that key, but on the strip.
        Point const p(s.view->map_rect().left + 4 * c.column + 2, keys.top + c.depth);
        s.press(p);
        EXPECT_EQ(s.view->sounding_key(), c.key);
        std::size_t const from = s.rig.left.size();
        s.rig.renderSeconds(0.5);
        // Skips the first tenth of a second, the attack. It may run to the end of the output
        // because the key is still held.
        std::vector<float> const note(s.rig.left.begin() + std::ptrdiff_t(from) + 4800, s.rig.left.end());
        // The recording is 440 Hz at root 60, so key 64 gives about 554 Hz, 65 about 587 and 66
        // about 622. The two percent allowed below keeps neighbours apart.
        double const expected = 440 * std::pow(2.0, (c.key - 60) / 12.0);
        EXPECT_NEAR(enginefixture::soxFrequency(note, 48000, s.dir.path()), expected, expected * 0.02);
        s.release(p);
    }
}

TEST(RegionMapMouse, EscapeWhileHeldPutsTheRegionsBackWithoutAnUndoStep) {
    NSUInteger const option = NSEventModifierFlagOption, command = NSEventModifierFlagCommand;
    struct Case {
        const char* what;
        // Where the press goes and the steps the drag takes, with the
        // modifiers of each.
        std::function<std::vector<std::pair<Point, NSUInteger>>(MouseSetup&)> path;
    } const cases[] = {
        {"a move of two regions",
         [](MouseSetup& s) {
             // Adds the plain region to the fixture's selection, so the Escape has to put back two
             // regions.
             s.slot.regions.insert(s.plain, false);
             return std::vector<std::pair<Point, NSUInteger>>{{s.at(100, 30), 0}, {s.at(95, 35), 0}, {s.at(90, 40), 0}};
         }},
        {"a stretch of a key edge",
         [](MouseSetup& s) {
             Rect const r = s.view->bounds(s.plain->bounds);
             return std::vector<std::pair<Point, NSUInteger>>{{Point(r.left + 1, r.center().y), 0},
                                                              {Point(s.at(50, 0).x, r.center().y), 0}};
         }},
        {"a stretch of a fade edge",
         [command](MouseSetup& s) {
             Rect const f = s.view->bounds(s.faded->fade);
             double const y = s.view->bounds(s.faded->bounds).center().y;
             return std::vector<std::pair<Point, NSUInteger>>{{Point(f.left + 1, y), command},
                                                              {Point(s.at(20, 0).x, y), command}};
         }},
        {"the copies of an Option-drag",
         [option](MouseSetup& s) {
             // Option is let go and pressed again, so two sets of copies exist when Escape comes,
             // and both have to disappear.
             return std::vector<std::pair<Point, NSUInteger>>{
                 {s.at(70, 80), 0}, {s.at(72, 80), option}, {s.at(75, 80), 0}, {s.at(77, 80), option}};
         }},
        {"a new root key",
         [](MouseSetup& s) {
             s.slot.regions.insert(s.plain, false);
             double const y = s.view->keyboard_rect().top + 30;
             return std::vector<std::pair<Point, NSUInteger>>{{Point(s.view->key_rect(60).center().x, y), 0},
                                                              {Point(s.view->key_rect(64).center().x, y), 0}};
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        MouseSetup s;
        // Called before anything is recorded, because some of the cases also change the selection
        // while they build their path.
        auto const path = c.path(s);
        // As just saved, with saved marks past 0: a cancelled hold leaves
        // the counters and the marks of the group and its regions alone.
        s.group->touch();
        for (auto const& r : s.group->regions) r->touch();
        s.group->reset();
        // The group's counters come first, then those of each region in order. A copy left behind
        // would make the list longer and be noticed too.
        auto const marks = [&s] {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> v{{s.group->modcount(), s.group->savedcount()}};
            for (auto const& r : s.group->regions) v.emplace_back(r->modcount(), r->savedcount());
            return v;
        };
        auto const saved = marks();
        s.press(path.front().first, path.front().second);
        // Taken after the press and not before it, since the press itself may change the selection
        // and the current region, and Escape returns to the state at the press.
        editorfixture::BankImage const pressed(s.rig.bank());
        std::vector<QX::Region*> const chosen = s.selected();
        QX::Region const* anchor = s.slot.region().get();
        std::size_t const steps = s.steps();
        for (std::size_t i = 1; i < path.size(); ++i) s.drag(path[i].first, path[i].second);
        // Without this check a drag that did nothing would pass the rest of the case unnoticed.
        ASSERT_NE(editorfixture::BankImage(s.rig.bank()).difference(pressed), "") << "the drag changed nothing";
        // Escape arrives with the mouse button still down.
        s.win.key(27, 53);
        s.win.run();
        EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(pressed), "");
        // Compared by identity: after an Option-drag the originals have to be selected again, not
        // the copies.
        EXPECT_EQ(s.selected(), chosen);
        EXPECT_EQ(s.slot.region().get(), anchor);
        // The rest of the hold and the release change nothing either.
        Point const further = path.back().first + Point(12, -9);
        s.drag(further, path.back().second);
        s.release(further, path.back().second);
        EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(pressed), "");
        EXPECT_EQ(s.selected(), chosen);
        EXPECT_EQ(s.steps(), steps);
        // The edit begun by the hold has to be closed as well, not only emptied of its changes.
        EXPECT_FALSE(s.rig.editor().editing());
        // Putting the values back must not count as a change, or a bank just saved would look
        // modified after a cancelled drag.
        EXPECT_EQ(marks(), saved);
        s.win.shot("regionmap-escaped");
    }
}
