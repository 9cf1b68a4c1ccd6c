// Editing the region map with the mouse, through the window driver:
// clicks and rubber bands choose regions, a drag moves or stretches the
// selected ones as one undo step, and the keyboard strip plays notes
// through the instance.
#include "tests/editor/mapping/mapfixture.h"

#include "plugin/channel.h"
#include "sampler/plugin.h"
#include "ui/keycode.h"

#include <gtest/gtest.h>

namespace {

using namespace mapfixture;
using ZEZuvu::Midi::Note;

struct MouseSetup : MapSetup {
    MouseSetup() { win.run(); }
    // The middle of a key and velocity cell of the map.
    Point at(int key, int velocity) const {
        Rect const m = view->map_rect();
        return Point(m.left + 4 * key + 2, m.bottom - 3 * velocity - 1);
    }
    void press(Point p, NSUInteger mods = 0) { win.press(p, mods), win.run(); }
    void drag(Point p, NSUInteger mods = 0) { win.drag(p, mods), win.run(); }
    void release(Point p, NSUInteger mods = 0) { win.release(p, mods), win.run(); }
    void gesture(std::vector<Point> path, NSUInteger mods = 0) {
        press(path.front(), mods);
        for (std::size_t i = 1; i < path.size(); ++i) drag(path[i], mods);
        release(path.back(), mods);
    }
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
    s.slot.regions.insert(s.plain, false);
    ASSERT_EQ(s.selected().size(), 2u);
    s.press(s.at(70, 80));
    EXPECT_EQ(s.selected().size(), 2u);
    EXPECT_EQ(s.slot.region().get(), s.plain.get());
    s.release(s.at(70, 80));
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{s.plain.get()});
}

TEST(RegionMapMouse, DraggingMovesTheSelectionAsOneUndoStep) {
    MouseSetup s;
    std::size_t const before = s.steps();
    s.gesture({s.at(70, 80), s.at(72, 75), s.at(75, 70)});
    EXPECT_EQ(s.plain->bounds, (Bounds{65, 30, 85, 117}));
    EXPECT_EQ(s.plain->fade, (Bounds{65, 30, 85, 117}));
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{s.plain.get()});
    s.win.shot("regionmap-moved");
    ASSERT_EQ(s.steps(), before + 1);
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.plain->bounds, (Bounds{60, 40, 80, 127}));
}

TEST(RegionMapMouse, AMoveStopsAllRegionsWhenTheFirstReachesTheEnd) {
    MouseSetup s;
    s.slot.regions.insert(s.plain, false);
    // The selected region at keys 90..110 can go 17 keys up, no further.
    s.gesture({s.at(70, 80), s.at(100, 80), s.at(120, 80)});
    EXPECT_EQ(s.chosen->bounds, (Bounds{107, 10, 127, 60}));
    EXPECT_EQ(s.plain->bounds, (Bounds{77, 40, 97, 127}));
}

TEST(RegionMapMouse, EdgesStretchAndStopAtTheOppositeEdge) {
    MouseSetup s;
    Rect const r = s.view->bounds(s.plain->bounds);
    auto hit = s.view->on_click(Point(r.left + 1, r.center().y), {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->part, RegionEditor::MapView::Select::LowKey);
    EXPECT_EQ(s.view->on_click(Point(r.center().x, r.bottom - 2), {})->part, RegionEditor::MapView::Select::LowVel);
    EXPECT_EQ(s.view->on_click(r.center(), {})->part, RegionEditor::MapView::Select::Move);

    s.gesture({Point(r.left + 1, r.center().y), s.at(64, 80)});
    EXPECT_EQ(s.plain->bounds.lowKey, 64);
    // Past the high key the low key stops on it.
    s.gesture({s.view->bounds(s.plain->bounds).topLeft() + Point(1, 200), s.at(100, 80)});
    EXPECT_EQ(s.plain->bounds.lowKey, 80);
    EXPECT_EQ(s.plain->bounds.highKey, 80);
    EXPECT_EQ(s.plain->fade.lowKey, 80);
}

TEST(RegionMapMouse, ARubberBandSelectsTheRegionsItMeets) {
    MouseSetup s;
    s.press(s.at(50, 20));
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
    s.gesture({s.at(85, 30), s.at(95, 40), s.at(88, 35)}, NSEventModifierFlagShift);
    EXPECT_EQ(s.selected(), std::vector<QX::Region*>{s.chosen.get()});
}

TEST(RegionMapMouse, TheKeyboardStripPlaysTheKeyUnderThePointer) {
    MouseSetup s;
    auto const& channel = s.rig.q->channel(s.slot.slot()->channel);
    Rect const keys = s.view->keyboard_rect();
    Rect const e = s.view->key_rect(64);
    Point const white(e.center().x, keys.top + 30);
    // The notes go through the instance's MIDI input, which a render hands
    // to the channel and the voices.
    s.press(white);
    s.rig.render(2);
    EXPECT_EQ(s.view->sounding_key(), 64);
    EXPECT_EQ(channel.lowestActiveNote(), 64);
    auto voices = [&](int key, int velocity) {
        int n = 0;
        for (std::size_t i = 0; i < s.rig.q->highWater; ++i) {
            auto const& v = s.rig.q->voices[i];
            n += v.active() && v.playing().slot == s.slot.slot().get() && v.playing().key == key &&
                 v.playing().velocity == velocity;
        }
        return n;
    };
    EXPECT_GT(voices(64, 63), 0);
    // Across to the black key above: the old note stops, the new one starts.
    Point const black(s.view->key_rect(63).center().x, keys.top + 5);
    s.drag(black);
    s.rig.render(1);
    EXPECT_EQ(s.view->sounding_key(), 63);
    EXPECT_EQ(channel.lowestActiveNote(), 63);
    s.release(black);
    s.rig.render(1);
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

TEST(RegionMapMouse, HoveringLightensTheRegionAndMarksTheEdgeInReach) {
    MouseSetup s;
    Rect const r = s.view->bounds(s.plain->bounds);
    Point const body(r.center().x, r.bottom - 20);
    auto at = [](TestImage const& img, Point p) { return img.at(int(p.x), int(p.y)); };
    Rgba const plain = at(s.win.shot("regionmap-no-hover"), body);

    s.win.move(body);
    s.win.run();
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
    EXPECT_TRUE(nearColor(at(s.win.shot("regionmap-hover-gone"), body), plain, 3));
}
