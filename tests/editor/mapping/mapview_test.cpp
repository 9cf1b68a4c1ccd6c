// The region map as a user sees it: each region's rectangle over exactly
// its key and velocity range, selected regions in their own shade, fades
// fading toward the region's edge, a mark on a region while a note sounds
// it, and names, labels and edges that read on any group colour.
#include "tests/editor/mapping/mapfixture.h"
#include "tests/editor/idleturns.h"
#include "tests/editor/window/windowcheck.h"
#include "tests/ui/repaint.h"
#include "tests/ui/stripes.h"

#include "ui/macos/conversions.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/scrollpane.h"
#include "ui/skin/skin.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace mapfixture;

Rgba centre(TestImage const& img, Rect r) { return img.at(int(r.center().x), int(r.center().y)); }

} // namespace

TEST(RegionMap, GeometryFollowsKeysAndVelocities) {
    MapSetup s;
    Rect const map = s.view->map_rect();
    EXPECT_EQ(map.width(), 128 * 4);
    EXPECT_EQ(map.height(), 127 * 3);
    struct Case {
        Bounds b;
        Rect expected;
    } const cases[] = {
        {{0, 0, 127, 127}, Rect(map.left, map.top, map.right, map.bottom + 1)},
        {{0, 0, 0, 0}, Rect(map.left, map.bottom, map.left + 4, map.bottom + 1)},
        {{60, 40, 80, 127}, Rect(map.left + 240, map.top, map.left + 324, map.bottom - 120 + 1)},
        {{127, 127, 127, 127}, Rect(map.right - 4, map.top, map.right, map.top + 1)},
    };
    for (auto const& c : cases) EXPECT_EQ(s.view->bounds(c.b), c.expected) << int(c.b.lowKey) << ".." << int(c.b.highKey);

    // Notes under points, and the keys of the strip: a black key's upper
    // part is the black key, below it the white neighbour.
    EXPECT_EQ(s.view->point_to_note(Point(map.left + 4 * 60 + 1, map.bottom - 3 * 40 - 1)), (ZEZuvu::Midi::Note{60, 40}));
    EXPECT_EQ(s.view->point_to_note(Point(map.left - 50, map.top - 50)), (ZEZuvu::Midi::Note{0, 127}));
    Rect const keys = s.view->keyboard_rect();
    double const black = map.left + 4 * 61 + 2; // C#4
    EXPECT_EQ(s.view->key_for(Point(black, keys.top + 5)), 61);
    EXPECT_EQ(s.view->key_for(Point(black, keys.top + 30)), 60);
    EXPECT_EQ(s.view->key_for(Point(black, map.bottom - 5)), -1);
}

TEST(RegionMap, RegionsCoverExactlyTheirRanges) {
    MapSetup s;
    TestImage img = s.win.shot("regionmap");
    Rgba const ground = img.at(int(s.view->map_rect().left + 4 * 45), int(s.view->map_rect().top + 20));
    auto painted = [&](int x, int y) { return !nearColor(img.at(x, y), ground, 12); };
    Rect const map = s.view->map_rect();
    for (auto const& region : {s.plain, s.chosen}) {
        // Worked out from the layout, not from the view's own geometry.
        Bounds const& k = region->bounds;
        Rect const r(map.left + 4 * k.lowKey, map.bottom - 3 * k.highVel, map.left + 4 * (k.highKey + 1),
                     map.bottom - 3 * k.lowVel + 1);
        int const cx = int(r.center().x), cy = int(r.center().y);
        int const l = int(r.left), t = int(r.top), rt = int(r.right) - 1, b = int(r.bottom) - 1;
        SCOPED_TRACE(testing::Message() << int(region->bounds.lowKey) << ".." << int(region->bounds.highKey));
        // Inside each edge, one pixel clear of the outline, and two pixels beyond it.
        EXPECT_TRUE(painted(l + 1, cy));
        EXPECT_FALSE(painted(l - 2, cy));
        EXPECT_TRUE(painted(rt - 1, cy));
        EXPECT_FALSE(painted(rt + 2, cy));
        EXPECT_TRUE(painted(cx, b - 1));
        EXPECT_FALSE(painted(cx, b + 2));
        if (region->bounds.highVel < 127) {
            EXPECT_TRUE(painted(cx, t + 1));
            EXPECT_FALSE(painted(cx, t - 2));
        } else {
            EXPECT_TRUE(painted(cx, t + 1));
        }
    }
}

TEST(RegionMap, SelectedRegionsAreDrawnInTheirOwnShadeAndFollowTheSelection) {
    MapSetup s;
    Rect const plain = s.view->bounds(s.plain->bounds);
    Rect const chosen = s.view->bounds(s.chosen->bounds);
    // Away from the names, which are drawn at the top left.
    auto body = [](Rect r) { return Rect(r.left, r.top + 20, r.right, r.bottom); };
    TestImage before = s.win.shot("regionmap-selected");
    Rgba const unselected = centre(before, body(plain));
    Rgba const selected = centre(before, body(chosen));
    EXPECT_FALSE(nearColor(unselected, selected, 12));

    s.slot.regions.insert(s.plain, true);
    TestImage after = s.win.shot("regionmap-selection-moved");
    EXPECT_TRUE(nearColor(centre(after, body(plain)), selected, 6));
    EXPECT_FALSE(nearColor(centre(after, body(chosen)), selected, 12));
}

TEST(RegionMap, FadesFadeTowardTheRegionEdge) {
    MapSetup s;
    TestImage img = s.win.shot("regionmap-fades");
    Rect const r = s.view->bounds(s.faded->bounds);
    Rect const inner = s.view->bounds(s.faded->fade);
    Rgba const ground = img.at(int(s.view->map_rect().left + 4 * 45), int(s.view->map_rect().top + 20));
    int const y = int(r.bottom) - 10;
    Rgba const full = img.at(int(inner.center().x), y);
    auto distance = [&](Rgba p) { return std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b); };
    // Across the left band the colour grows from faint to full strength.
    int const nearEdge = distance(img.at(int(r.left) + 2, y));
    int const midBand = distance(img.at(int((r.left + inner.left) / 2), y));
    int const inside = distance(full);
    EXPECT_LT(nearEdge, midBand);
    EXPECT_LT(midBand, inside);
    // The right band mirrors it.
    EXPECT_LT(distance(img.at(int(r.right) - 3, y)), distance(img.at(int((r.right + inner.right) / 2), y)));
    // Inside the fade range the fill is even.
    EXPECT_TRUE(nearColor(img.at(int(inner.left) + 3, y), full, 6));
}

TEST(RegionMap, ASoundingVoiceIsMarkedOnItsRegionAndKey) {
    MapSetup s;
    Rect const r = s.view->bounds(s.plain->bounds);
    Rect const key = s.view->key_rect(70);
    // The inset outline, as thin as the region's own, runs two pixels
    // inside the left edge: pixels of that column that are not the fill.
    auto marks = [&](TestImage const& img) {
        Rgba const fill = img.at(int(r.left) + 8, int(r.bottom) - 10);
        int n = 0;
        for (int y = int(r.top) + 25; y < int(r.bottom) - 3; ++y) n += !nearColor(img.at(int(r.left) + 2, y), fill, 3);
        return n;
    };
    TestImage quiet = s.win.shot("regionmap-quiet");
    EXPECT_EQ(marks(quiet), 0);
    Rgba const idleKey = centre(quiet, key);

    // The host plays the note; the map learns of it at the idle tick, as
    // in a host's window, from the instance's blocks.
    s.rig.send({enginefixture::on(70, 100)});
    s.rig.render(2);
    ASSERT_GT(s.rig.sounding(), 0);
    TestImage playing = s.win.shot("regionmap-playing");
    ASSERT_TRUE(editorfixture::turnIdleUntil([&] {
        playing = s.win.shot("regionmap-playing");
        return marks(playing) > 20;
    })) << "the sounding voice is not marked";
    EXPECT_FALSE(nearColor(centre(playing, key), idleKey, 24)) << "the held key is not marked";

    // Another region's outline stays plain.
    Rect const other = s.view->bounds(s.chosen->bounds);
    Rgba const otherFill = playing.at(int(other.left) + 8, int(other.bottom) - 10);
    for (int y = int(other.top) + 25; y < int(other.bottom) - 3; ++y)
        ASSERT_TRUE(nearColor(playing.at(int(other.left) + 2, y), otherFill, 3)) << y;

    // Released and rendered on, the marks go again.
    {
        std::lock_guard lock(s.rig.q->processLock);
        s.rig.q->killAllVoices();
    }
    s.rig.send({enginefixture::off(70)});
    s.rig.render(2);
    TestImage quietAgain = s.win.shot("regionmap-quiet-again");
    EXPECT_TRUE(editorfixture::turnIdleUntil([&] {
        quietAgain = s.win.shot("regionmap-quiet-again");
        return marks(quietAgain) == 0 && nearColor(centre(quietAgain, key), idleKey, 6);
    }));
}

// With the grid shown, the key names along the top and the velocities down
// the left are drawn over the regions, and a region's name starts clear of
// them: the labels look the same whatever the region is called.
TEST(RegionMap, RegionNamesLeaveTheGridsLabelsReadable) {
    MapSetup s;
    s.view->grid = true;
    s.plain->bounds = s.plain->fade = Bounds{0, 0, 40, 127};
    Rect const map = s.view->map_rect();
    auto named = [&](std::string const& name) {
        std::get<0>(s.plain->mapped())->name = name;
        s.view->invalid();
        return s.win.shot("regionmap-labels");
    };
    TestImage const plain = named("");
    TestImage const longName = named("A long region name");
    // The velocity column and the key-name row over the region.
    int changed = 0;
    for (int y = int(map.top); y < int(map.bottom); ++y)
        for (int x = int(map.left); x < int(map.left) + 16; ++x) changed += !nearColor(plain.at(x, y), longName.at(x, y), 3);
    for (int y = int(map.top); y < int(map.top) + 10; ++y)
        for (int x = int(map.left); x < int(map.left) + 40 * 4; ++x)
            changed += !nearColor(plain.at(x, y), longName.at(x, y), 3);
    EXPECT_EQ(changed, 0) << "the region's name is drawn over the labels";
    // The name is there, beside them.
    int ink = 0;
    for (int y = int(map.top); y < int(map.top) + 40; ++y)
        for (int x = int(map.left); x < int(map.left) + 40 * 4; ++x) ink += !nearColor(plain.at(x, y), longName.at(x, y), 3);
    EXPECT_GT(ink, 30) << "the name is not drawn";
}

// A voice that begins or ends repaints the rectangle of the region it
// plays (and the key it holds), never the whole map.
TEST(RegionMap, AVoiceRepaintsOnlyItsRegionAndKey) {
    // What the window really paints: the clip of the drawing context.
    struct Recorder : RegionEditor::MapView {
        using MapView::MapView;
        std::vector<Rect> clips;
        void paintComponent(KRUi::Graphics& g) override {
            clips.push_back(KRUi::toRect(CGContextGetClipBoundingBox(g.impl().context())));
            MapView::paintComponent(g);
        }
    };
    MapSetup s;
    WidgetWindow win{Point(Width, Height)};
    auto& view = win.put(KRLib::make_ref<Recorder>(s.slot), Rect(0, 0, Width, Height));
    view.grid = false;
    win.open();
    win.shot("regionmap-repaint-before");
    view.poll();
    win.shot("regionmap-repaint-settled");
    int const whole = view.invalidations();
    Rect const region = view.bounds(s.plain->bounds);
    Rect const key = view.key_rect(70);
    double const w = 1; // the active outline's width, by which every repaint grows
    auto within = [&](Rect const& clip, Rect r) {
        r = Rect(r.left - w - 1, r.top - w - 1, r.right + w + 1, r.bottom + w + 1);
        return clip.left >= r.left && clip.top >= r.top && clip.right <= r.right && clip.bottom <= r.bottom;
    };
    struct Step {
        char const* name;
        std::function<void()> act;
    };
    Step const steps[] = {
        {"a note begins", [&] { s.rig.send({enginefixture::on(70, 100)}); }},
        {"the note ends", [&] {
             s.rig.send({enginefixture::off(70)});
             for (int i = 0; i < 200 && s.rig.sounding() > 0; ++i) s.rig.render(4);
         }},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        view.clips.clear();
        step.act();
        s.rig.render(2);
        view.poll();
        // What the window paints again of its own (a shot paints it all).
        win.run();
        ASSERT_FALSE(view.clips.empty()) << "nothing was painted again";
        Rect both = region;
        both.unite(key);
        for (Rect const& clip : view.clips) {
            EXPECT_TRUE(within(clip, both)) << clip;
            EXPECT_LT(clip.width() * clip.height(), 0.5 * Width * Height) << clip;
        }
        EXPECT_EQ(view.invalidations(), whole) << "the whole map was painted again";
        win.shot("regionmap-repaint");
        // Polled again with nothing new, nothing is painted.
        view.clips.clear();
        view.poll();
        win.run();
        EXPECT_TRUE(view.clips.empty());
    }
    EXPECT_EQ(s.rig.sounding(), 0);
}

TEST(RegionMap, OtherGroupsAreDrawnOnlyWhenShown) {
    MapSetup s;
    // The second group's region spans the whole map.
    Point const empty(s.view->map_rect().left + 4 * 45, s.view->map_rect().top + 20);
    TestImage alone = s.win.shot("regionmap-one-group");
    Rgba const ground = alone.at(int(empty.x), int(empty.y));
    s.view->allGroups = true;
    s.view->invalid();
    TestImage all = s.win.shot("regionmap-all-groups");
    EXPECT_FALSE(nearColor(all.at(int(empty.x), int(empty.y)), ground, 12));
    // A muted group stays hidden.
    s.slot.program().groups.back()->muted = QX::Soloable::Muted::True;
    s.view->invalid();
    EXPECT_TRUE(nearColor(s.win.shot("regionmap-muted-group").at(int(empty.x), int(empty.y)), ground, 3));
}

TEST(RegionMap, PaintsWithItsStyleSheetColours) {
    MapSetup s;
    s.view->grid = true;
    auto skin = KRLib::make_ref<KRUi::Skin>();
    std::istringstream sheet("@import \"@default\";\n"
                             ".region-editor .grid { frame: rgb(0, 160, 0); }\n"
                             ".region-editor .keys { fill: rgb(250, 240, 60); }\n"
                             ".region-editor .root-key { background: rgb(0, 200, 220); }\n"
                             ".region-editor .region:active { frame: solid 3px rgb(20, 20, 230); }\n");
    skin->load(sheet);
    Rect const map = s.view->map_rect();
    Rect const keys = s.view->keyboard_rect();
    Rect const chosen = s.view->bounds(s.chosen->bounds);
    // A grid line at key 48 where no region is; G3 and the anchor's root
    // C4 between the black keys and the octave labels; the left outline of
    // the selected region.
    struct Probe {
        const char* what;
        Point at;
        Rgba styled;
    } const probes[] = {
        // A line one pixel wide on a pixel edge: half of each neighbour.
        {"grid line", Point(map.left + 4 * 48, map.top + 150), Rgba{127, 207, 127, 255}},
        {"white key", Point(s.view->key_rect(55).center().x, keys.top + 22), Rgba{250, 240, 60, 255}},
        {"root key", Point(s.view->key_rect(60).center().x, keys.top + 22), Rgba{0, 200, 220, 255}},
        {"selected outline", Point(chosen.left + 0.5, chosen.center().y + 30), Rgba{20, 20, 230, 255}},
    };
    TestImage const plain = s.win.shot("regionmap-default-look");
    skin->apply(*s.win.frame);
    TestImage const styled = s.win.shot("regionmap-styled");
    for (auto const& p : probes) {
        SCOPED_TRACE(p.what);
        Rgba const before = plain.at(int(p.at.x), int(p.at.y)), after = styled.at(int(p.at.x), int(p.at.y));
        EXPECT_TRUE(nearColor(after, p.styled, 40)) << int(after.r) << " " << int(after.g) << " " << int(after.b);
        EXPECT_FALSE(nearColor(before, p.styled, 40));
    }
}

namespace {

// The map under the product's look, the default skin the build puts into
// the bundle.
void wearDefaultSkin(MapSetup& s) {
    std::string const file = std::string(QX_BUNDLE_DIR) + "/Contents/Resources/default.skin";
    auto skin = KRLib::make_ref<KRUi::Skin>(KRLib::URL(KRLib::FS::Filename(file)));
    skin->apply(*s.win.frame);
    // The window wears it already: a second picture would only repeat it.
    s.win.skinnedShots = false;
}

// Group colours from the primaries to greys and a muted blue.
Color const colours[] = {Color(0, 0, 255), Color(255, 0, 0), Color(0, 255, 0), Color(255, 255, 0),
                         Color(0, 255, 255), Color(40, 40, 40), Color(230, 230, 230), Color(63, 100, 137)};

} // namespace

// On the dark ground of the product's look, whatever a group's colour: a
// region's name and the grid's velocities over it read at 4.5 to 1 or
// better, a plain region's outline is a solid line lighter than its fill,
// and two neighbours of one colour are painted apart.
TEST(RegionMap, NamesLabelsAndEdgesReadOnAnyGroupColour) {
    MapSetup s;
    wearDefaultSkin(s);
    s.view->grid = true;
    s.slot.regions.clear();
    std::get<0>(s.plain->mapped())->name = "Piano";
    s.plain->bounds = s.plain->fade = Bounds{0, 0, 40, 127};
    // A neighbour of the same group just above it.
    s.chosen->bounds = s.chosen->fade = Bounds{41, 0, 80, 127};
    Rect const plain = s.view->bounds(s.plain->bounds), next = s.view->bounds(s.chosen->bounds);
    for (Color const c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        s.group->color = c;
        s.view->invalid();
        TestImage const img = s.win.shot("regionmap-readable");
        // The name, beside the velocity labels at the top of the region.
        Rect const name(plain.left + 30, plain.top + 10, plain.right - 4, plain.top + 30);
        windowcheck::Ink const named = windowcheck::inkIn(img, name);
        EXPECT_GT(named.pixels, 10) << "the name is not drawn";
        EXPECT_GE(named.contrast, windowcheck::TextContrast) << "the name";
        // The velocity 64 down the left, over the region, on its veil.
        double const y = std::floor(s.view->map_rect().bottom - 64 * 3);
        windowcheck::Ink const velocity = windowcheck::inkIn(img, Rect(plain.left + 2, y - 2, plain.left + 18, y + 13));
        EXPECT_GT(velocity.pixels, 5);
        EXPECT_GE(velocity.contrast, windowcheck::TextContrast) << "the velocity label";
        // The outline: one solid line down the left edge, lighter than the fill.
        int const x = int(next.left), fillX = int(next.left) + 8;
        Rgba const edge = img.at(x, int(next.center().y)), fill = img.at(fillX, int(next.center().y));
        EXPECT_GT(windowcheck::luminance(edge), windowcheck::luminance(fill));
        for (int row = int(next.top) + 40; row < int(next.bottom) - 40; row += 7)
            EXPECT_TRUE(nearColor(img.at(x, row), edge, 6)) << "the outline is broken at " << row;
        // The neighbours' fills stand apart.
        Rgba const mine = img.at(int(plain.center().x), int(plain.bottom) - 30);
        Rgba const theirs = img.at(int(next.center().x), int(next.bottom) - 30);
        EXPECT_GT(windowcheck::contrast(mine, theirs), 1.1);
    }
}

// With every group shown, on the product's look and whatever the colours:
// the name of a region of another group reads at 4.5 to 1 or better on
// the faded fill it is painted over, and stands out less than the name of
// a region of the current group in the same colour.
TEST(RegionMap, OtherGroupsNamesReadDimmerThanTheCurrentOnes) {
    MapSetup s;
    wearDefaultSkin(s);
    s.view->allGroups = true;
    s.slot.regions.clear();
    QX::GroupRef const other = s.slot.program().groups.back();
    ASSERT_NE(other, s.group);
    QX::Region& theirs = *other->regions.front();
    theirs.bounds = theirs.fade = Bounds{0, 0, 40, 127};
    // Both regions play one wave, so both bear its name.
    std::get<0>(s.plain->mapped())->name = "Piano";
    ASSERT_EQ(theirs.name(), "Piano");
    s.plain->bounds = s.plain->fade = Bounds{41, 0, 80, 127};
    s.faded->bounds = s.faded->fade = s.chosen->bounds = s.chosen->fade = Bounds{100, 0, 110, 127};
    Rect const their = s.view->bounds(theirs.bounds), mine = s.view->bounds(s.plain->bounds);
    auto name = [](Rect const& r) { return Rect(r.left, r.top, r.right - 4, r.top + 20); };
    for (Color const c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        s.group->color = other->color = c;
        s.view->invalid();
        TestImage const img = s.win.shot("regionmap-other-names");
        windowcheck::Ink const dim = windowcheck::inkIn(img, name(their));
        windowcheck::Ink const full = windowcheck::inkIn(img, name(mine));
        EXPECT_GT(dim.pixels, 10) << "the other group's name is not drawn";
        EXPECT_GE(dim.contrast, windowcheck::TextContrast) << "the other group's name";
        if (full.contrast > 5.5) EXPECT_LT(dim.contrast, full.contrast) << "the other group's name is not dimmer";
    }
}

// Under the product's look with every group shown and none selected, the
// current group's regions out of the way at the top keys: another group's
// regions are alone on the left.
static QX::GroupRef otherGroupAlone(MapSetup& s) {
    wearDefaultSkin(s);
    s.view->allGroups = true;
    s.slot.regions.clear();
    for (QX::RegionRef const& r : s.group->regions) r->bounds = r->fade = Bounds{100, 0, 110, 127};
    return s.slot.program().groups.back();
}

// The regions of a stereo font come in pairs on one place, and a piano's
// groups are faded under the current one: each pair shows one shade, its
// neighbouring pair the other, not one blend everywhere.
TEST(RegionMap, StackedPairsOfOtherGroupsStandApartFromTheirNeighbours) {
    MapSetup s;
    QX::GroupRef const other = otherGroupAlone(s);
    ASSERT_NE(other, s.group);
    QX::RegionRef const low = other->regions.front();
    low->bounds = low->fade = Bounds{0, 0, 40, 127};
    QX::RegionRef const high = KRLib::make_ref<QX::Region>(*low);
    high->bounds = high->fade = Bounds{41, 0, 80, 127};
    for (QX::RegionRef const& twin : {KRLib::make_ref<QX::Region>(*low), high, KRLib::make_ref<QX::Region>(*high)})
        other->regions.push_back(twin);
    Rect const left = s.view->bounds(low->bounds), right = s.view->bounds(high->bounds);
    for (Color const c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        other->color = c;
        s.view->invalid();
        TestImage const img = s.win.shot("regionmap-stacked-pairs");
        Rgba const mine = img.at(int(left.center().x), int(left.bottom) - 30);
        Rgba const theirs = img.at(int(right.center().x), int(right.bottom) - 30);
        EXPECT_GT(windowcheck::contrast(mine, theirs), 1.1);
    }
}

// The velocity layers of a piano, each over the key ranges of its samples:
// every region stands apart from its neighbours beside and above it, though
// it meets their neighbours at its corners.
TEST(RegionMap, LayersOfKeyRangesMakeACheckerboard) {
    MapSetup s;
    QX::GroupRef const other = otherGroupAlone(s);
    ASSERT_NE(other, s.group);
    QX::RegionRef const first = other->regions.front();
    other->regions.clear();
    Bounds const places[2][2] = {{Bounds{0, 0, 40, 63}, Bounds{0, 64, 40, 127}},
                                 {Bounds{41, 0, 80, 63}, Bounds{41, 64, 80, 127}}};
    for (auto const& column : places)
        for (Bounds const& b : column) {
            QX::RegionRef const r = KRLib::make_ref<QX::Region>(*first);
            r->bounds = r->fade = b;
            other->regions.push_back(r);
        }
    for (Color const c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        other->color = c;
        s.view->invalid();
        TestImage const img = s.win.shot("regionmap-layers");
        auto fill = [&](int k, int v) { return centre(img, s.view->bounds(places[k][v])); };
        for (int k = 0; k < 2; ++k) EXPECT_GT(windowcheck::contrast(fill(k, 0), fill(k, 1)), 1.1) << "above " << k;
        for (int v = 0; v < 2; ++v) EXPECT_GT(windowcheck::contrast(fill(0, v), fill(1, v)), 1.1) << "beside " << v;
    }
}

// A region too narrow or too low for its name shows none, and no text cut
// or turned on its side: the name is its tooltip.
TEST(RegionMap, ANarrowRegionsNameIsItsTooltip) {
    MapSetup s;
    wearDefaultSkin(s);
    std::get<0>(s.plain->mapped())->name = "A long region name";
    std::string const name = std::get<0>(s.plain->mapped())->name;
    Rect shown;
    // Two keys wide; four velocities high, over the whole keyboard.
    for (Bounds const b : {Bounds{60, 0, 61, 127}, Bounds{0, 116, 127, 119}}) {
        s.plain->bounds = s.plain->fade = b;
        s.view->invalid();
        Rect const r = s.view->bounds(s.plain->bounds);
        TestImage const img = s.win.shot("regionmap-narrow");
        // Inside the outline only the fill: no letter on its side.
        EXPECT_EQ(windowcheck::inkIn(img, Rect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1)).pixels, 0)
            << int(b.lowKey) << "-" << int(b.highKey) << "/" << int(b.lowVel) << "-" << int(b.highVel);
        Point const inside = r.center() + s.view->area().topLeft();
        EXPECT_EQ(s.view->tooltipAt(inside, shown), name);
    }
    EXPECT_EQ(s.view->tooltipAt(Point(s.view->map_rect().left + 4 * 45, s.view->map_rect().top + 40), shown), "");
}

// The map in a pane that shows part of it, as the slot column does: the key
// names and velocities that stay at the top and left of what shows go with
// every scroll, and no copy of them stays behind in the grid.
TEST(RegionMap, ScrolledItsLabelsStayAtTheEdgeOfTheViewAlone) {
    MapSetup s;
    WidgetWindow win{Point(300, 200)};
    auto view = KRLib::make_ref<RegionEditor::MapView>(s.slot);
    view->grid = true;
    auto column = KRLib::make_ref<Stripes>(Point(Width + 100, Height + 300));
    column->addChild(view);
    auto& pane = win.put(KRLib::make_ref<KRUi::ScrollPane>(column, KRUi::StyleFlags(0x3)), Rect(0, 0, 300, 200));
    win.open();
    view->area(Rect(50, 150, 50 + Width, 150 + Height), true, true);
    win.run();
    struct Step {
        char axis;
        long long to;
    } const steps[] = {{'v', 180}, {'v', 230}, {'v', 200}, {'h', 150}, {'h', 100}};
    for (auto const& step : steps) {
        SCOPED_TRACE(std::string(1, step.axis) + " to " + std::to_string(step.to));
        auto& model = step.axis == 'v' ? *pane.viewport().vertical() : *pane.viewport().horizontal();
        model.typeValue(step.to);
        win.run();
        EXPECT_EQ(differingPixels(windowPixels(win.window), wholeRepaint(*win.frame, win.size), 0), 0);
    }
    win.shot("regionmap-scrolled");
}
