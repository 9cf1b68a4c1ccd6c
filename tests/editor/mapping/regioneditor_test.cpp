// The region editor pane: the map in a zooming scroll pane whose buttons
// widen and heighten it, and the view and drop options it keeps, the
// automatic remap among them persisting as a setting.
#include "tests/editor/mapping/dropfixture.h"

#include "ui/button.h"

#include <gtest/gtest.h>

namespace {

using namespace dropfixture;

TEST(RegionEditorPane, OptionsStartFromTheSettingsAndKeepWhatIsSet) {
    DropSetup s;
    RegionEditor& p = *s.pane;
    EXPECT_TRUE(p.grid());
    EXPECT_FALSE(p.allGroups());
    EXPECT_FALSE(p.fixed());
    EXPECT_FALSE(p.velocity());
    EXPECT_FALSE(p.inverse());
    EXPECT_FALSE(p.automap()) << "the region panel sets it from the settings";
    struct Case {
        const char* what;
        std::function<void(bool)> set;
        std::function<bool()> get;
    } const cases[] = {
        {"all groups", [&](bool on) { p.allGroups(on); }, [&] { return p.allGroups(); }},
        {"grid", [&](bool on) { p.grid(on); }, [&] { return p.grid(); }},
        {"fixed", [&](bool on) { p.fixed(on); }, [&] { return p.fixed(); }},
        {"velocity", [&](bool on) { p.velocity(on); }, [&] { return p.velocity(); }},
        {"inverse", [&](bool on) { p.inverse(on); }, [&] { return p.inverse(); }},
        {"automap", [&](bool on) { p.automap(on); }, [&] { return p.automap(); }},
    };
    for (auto const& c : cases) {
        for (bool on : {true, false, true}) {
            c.set(on);
            EXPECT_EQ(c.get(), on) << c.what;
        }
    }
    EXPECT_TRUE(bool(s.rig.editor().settings().autoRemapOnDrop));
    p.automap(false);
    EXPECT_FALSE(bool(s.rig.editor().settings().autoRemapOnDrop));

    // A new map takes the fixed option from "forceFixedKeyMapping".
    s.rig.editor().settings().forceFixedKeyMapping = true;
    RegionEditor other(s.slot);
    EXPECT_TRUE(other.fixed());
}

TEST(RegionEditorPane, TheGridAndOtherGroupsShowAsTheOptionsSay) {
    DropSetup s;
    // The second group's region spans the whole map; the first is empty.
    Point const empty = s.at(45, 100);
    Point const gridLine = s.at(48, 100);
    TestImage const plain = s.win.shot("regioneditor-grid");
    s.pane->grid(false);
    TestImage const bare = s.win.shot("regioneditor-no-grid");
    EXPECT_FALSE(nearColor(plain.at(int(gridLine.x - 2), int(gridLine.y)), bare.at(int(gridLine.x - 2), int(gridLine.y)), 30) &&
                 nearColor(plain.at(int(gridLine.x - 1), int(gridLine.y)), bare.at(int(gridLine.x - 1), int(gridLine.y)), 30));
    s.pane->allGroups(true);
    TestImage const all = s.win.shot("regioneditor-all-groups");
    EXPECT_FALSE(nearColor(all.at(int(empty.x), int(empty.y)), bare.at(int(empty.x), int(empty.y)), 12));
}

TEST(RegionEditorPane, ZoomButtonsWidenAndHeightenTheMap) {
    DropSetup s;
    RegionEditor& p = *s.pane;
    double const width = s.view->area().width(), height = s.view->area().height();
    struct Case {
        bool horizontal;
        bool in;
        int x, y; // the levels afterwards
    } const cases[] = {
        {true, true, 1, 1}, {true, true, 2, 1}, {false, true, 2, 2}, {true, false, 1, 2}, {false, false, 1, 1},
        {false, false, 1, 1}, // at its lowest the height stays
    };
    for (auto const& c : cases) {
        KRUi::Button& b = c.in ? *p.zoomIn(c.horizontal) : *p.zoomOut(c.horizontal);
        clickOn(s.win.driver, b);
        s.win.run();
        std::int64_t const levels = s.view->zoom();
        EXPECT_EQ(ZEZuvu::Uix::Zoomed::levelX(levels), c.x);
        EXPECT_EQ(ZEZuvu::Uix::Zoomed::levelY(levels), c.y);
    }
    // At level 1 a key is ten pixels wide.
    EXPECT_NEAR(s.view->map_rect().width(), 1280, 1);
    EXPECT_GT(s.view->area().width(), width);
    EXPECT_GE(s.view->area().height(), height);
    s.win.shot("regioneditor-zoomed");
}

} // namespace

// Zoomed in and scrolled along the keys, a click on a region selects that
// region, and a click beside it clears the selection, as on the whole map.
TEST(RegionEditorPane, AClickOnTheZoomedMapSelectsTheRegionUnderIt) {
    DropSetup s;
    RegionEditor& p = *s.pane;
    auto region = [&](Bounds b) {
        auto r = KRLib::make_ref<QX::Region>(*s.slot.program().groups.back()->regions.front());
        r->bounds = r->fade = b;
        s.group->regions.push_back(r);
        return r;
    };
    QX::RegionRef const low = region(Bounds{10, 0, 20, 127});
    QX::RegionRef const high = region(Bounds{96, 0, 104, 127});
    s.slot.regions.reset(s.group->regions);
    s.slot.regions.insert(low, true);
    for (int n = 0; n < 2; ++n) {
        clickOn(s.win.driver, *p.zoomIn(true));
        s.win.run();
    }
    auto const& keys = p.viewport().horizontal();
    keys->typeValue(std::min(keys->maxValue(), (long long)(s.view->map_rect().width() * 90 / 128)));
    s.win.run();
    ASSERT_LT(s.view->area().left, 0) << "the map did not scroll";
    Point const over = s.at(100, 64);
    ASSERT_TRUE(p.localToFrame(p.visibleArea()).contains(over));
    s.win.click(over);
    s.win.run();
    EXPECT_TRUE(s.slot.regions.contains(high).second) << "the click did not select the region under it";
    EXPECT_FALSE(s.slot.regions.contains(low).second);
}

// Zooming in keeps the keys in the middle of the pane there, rather than
// going back to the lowest key.
TEST(RegionEditorPane, ZoomingKeepsTheKeysInTheMiddleInView) {
    DropSetup s;
    RegionEditor& p = *s.pane;
    clickOn(s.win.driver, *p.zoomIn(true));
    s.win.run();
    auto const& keys = p.viewport().horizontal();
    keys->typeValue(std::min(keys->maxValue(), (long long)(s.view->map_rect().width() * 80 / 128)));
    s.win.run();
    auto middleKey = [&] {
        Rect const seen = s.view->visibleArea();
        return int(s.view->point_to_note(seen.center() - s.view->area().topLeft()).key);
    };
    int const before = middleKey();
    ASSERT_GT(before, 64);
    for (int n = 0; n < 2; ++n) {
        clickOn(s.win.driver, *p.zoomIn(true));
        s.win.run();
        EXPECT_NEAR(middleKey(), before, 1) << "zoom step " << n;
    }
}
