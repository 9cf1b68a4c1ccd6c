// The region panel as a user meets it: its buttons, menu entries and keys
// run the slot editor's region commands, each one undo step that undo
// gives back whole, and the instance plays what they changed; buttons and
// entries follow the group and region selections and the root overrides;
// the drop options are the map's (the automatic remap is the setting too)
// and toggling them makes no step; a remap by tokens replaces the selected
// regions as one step, and a cancelled one changes nothing; a secondary
// press on the panel, the map or the table opens the region menu; and the
// panel's view state comes back as it was saved.
#include "tests/editor/slots/groupregionfixture.h"

#include "editor/mapping/automapdialog.h"
#include "editor/mapping/mapview.h"
#include "editor/mapping/regioneditor.h"
#include "editor/mapping/regionlist.h"
#include "editor/mapping/regiontable.h"
#include "editor/slots/regionpanel.h"
#include "sampler/settings.h"
#include "tests/editor/mapping/dropfixture.h"
#include "tests/editor/mapping/regionlistfixture.h"

#include <cmath>
#include <functional>

using namespace groupregionfixture;

namespace {

using QX::Ui::RegionPanel;
using ZEZuvu::Midi::Bounds;
using RegionModel = QX::Ui::RegionList::RegionModel;
using Action = QX::Ui::AutoMapDialog::Action;

// The first group alone, so that what sounds is what the panel shows: a
// low region (keys 0..59, a wave rooted at A4) and a high one (60..127,
// rooted at C4).
struct RegionRig : PanelRig<RegionPanel> {
    static constexpr double Width = 1300, Height = 640;
    QX::GroupRef group;

    explicit RegionRig(bool withProgram = true) : PanelRig(Point(Width, Height), withProgram, RegionModel::Sound) {
        if (!withProgram) return;
        {
            std::lock_guard lock(q->processLock);
            groups().resize(1);
        }
        slot.groups.reset(groups());
        group = groups().front();
        slot.groups.insert(group, true);
        idle();
    }

    std::vector<QX::RegionRef>& regions() const { return group->regions; }
    QX::Region& region(std::size_t i) const { return *regions().at(i); }
    KRUi::Button& button(char const* id) { return control<KRUi::Button>(id); }
    KRUi::Component& mapSurface() const { return *panel->map().component(); }

    // Frequency of what a note of the key plays, from rising zero crossings.
    double pitch(int key) {
        play(key);
        int crossings = 0;
        std::size_t first = 0, last = 0;
        for (std::size_t i = 1; i < left.size(); ++i)
            if (left[i - 1] <= 0 && left[i] > 0) {
                if (!crossings++) first = i;
                last = i;
            }
        return crossings < 2 ? 0 : (crossings - 1) * q->context().samplerate / double(last - first);
    }
};

double key_frequency(int key) { return 440 * std::pow(2.0, (key - 69) / 12.0); }

} // namespace

// Each command, from its button or its entry, is one step that undo takes
// back whole; the instance plays what it changed.
TEST(RegionPanel, CommandsAreOneStepEachAndUndoGivesTheBankBack) {
    struct Case {
        char const* what;
        std::vector<KRUi::Row> selected;
        std::function<void(RegionRig&)> run;
        std::function<void(RegionRig&)> check;
    };
    auto count = [](std::size_t n) { return [n](RegionRig& r) { EXPECT_EQ(r.regions().size(), n); }; };
    auto bounds = [](std::size_t i, Bounds b) { return [i, b](RegionRig& r) { EXPECT_EQ(r.region(i).bounds, b); }; };
    Case const cases[] = {
        {"new button", {}, [](RegionRig& r) { r.press("new"); },
         [](RegionRig& r) {
             ASSERT_EQ(r.regions().size(), 3u);
             EXPECT_EQ(r.slot.regions.size(), 1u);
             EXPECT_EQ(r.slot.region().get(), r.regions().back().get());
         }},
        {"new entry", {0}, [](RegionRig& r) { r.choose({"New region"}); }, count(3)},
        {"duplicate button", {0}, [](RegionRig& r) { r.press("duplicate"); }, count(3)},
        {"duplicate entry", {0, 1}, [](RegionRig& r) { r.choose({"Duplicate region"}); }, count(4)},
        {"delete button", {0}, [](RegionRig& r) { r.press("delete"); },
         [](RegionRig& r) {
             EXPECT_EQ(r.regions().size(), 1u);
             EXPECT_EQ(r.play(30), 0.f);
         }},
        {"delete entry", {0, 1}, [](RegionRig& r) { r.choose({"Delete region"}); }, count(0)},
        {"align low key", {0, 1}, [](RegionRig& r) { r.press("align-low-key"); }, bounds(1, Bounds{0, 20, 127, 127})},
        {"align high key", {0, 1}, [](RegionRig& r) { r.press("align-high-key"); }, bounds(0, Bounds{0, 0, 127, 100})},
        {"align low vel", {0, 1}, [](RegionRig& r) { r.press("align-low-vel"); }, bounds(1, Bounds{60, 0, 127, 127})},
        {"align high vel", {0, 1}, [](RegionRig& r) { r.press("align-high-vel"); }, bounds(0, Bounds{0, 0, 59, 127})},
        {"align entry", {0, 1}, [](RegionRig& r) { r.choose({"Align", "High key"}); }, bounds(0, Bounds{0, 0, 127, 100})},
        {"distribute", {0, 1}, [](RegionRig& r) { r.choose({"Distribute", "Velocity"}); },
         [](RegionRig& r) {
             EXPECT_EQ(r.region(0).bounds.highVel + 1, r.region(1).bounds.lowVel);
             EXPECT_EQ(r.region(0).bounds.lowVel, 0);
             EXPECT_EQ(r.region(1).bounds.highVel, 127);
         }},
        {"reset fades", {0}, [](RegionRig& r) { r.choose({"Reset fade(s)"}); },
         [](RegionRig& r) { EXPECT_EQ(r.region(0).fade, r.region(0).bounds); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        RegionRig r;
        {
            // What the aligning and fading commands have to change.
            std::lock_guard lock(r.q->processLock);
            r.region(0).bounds.highVel = 100;
            r.region(1).bounds.lowVel = 20;
            r.region(0).fade = Bounds{10, 0, 50, 100};
        }
        r.selectRows(c.selected);
        float const low = r.play(30, 110), high = r.play(80, 110);
        BankImage const image(r.bank());
        c.run(r);
        EXPECT_EQ(r.steps(), 1u);
        c.check(r);
        r.queue().undo();
        r.idle();
        EXPECT_EQ(BankImage(r.bank()).difference(image), "");
        EXPECT_NEAR(r.play(30, 110), low, 1e-4);
        EXPECT_NEAR(r.play(80, 110), high, 1e-4);
    }
}

// The menu and the toolbar in their order, as the user reads them: the
// align entries and buttons differ in order.
TEST(RegionPanel, MenuAndToolbarReadInOrder) {
    RegionRig r;
    EXPECT_EQ(r.menuOrder(),
              (std::vector<std::string>{"New region", "Duplicate region", "Delete region", "-", "Select all", "-",
                                        "Align", "Align/Low key", "Align/Low velocity", "Align/High key",
                                        "Align/High velocity", "-", "Remap by tokens", "-", "Distribute",
                                        "Distribute/Key", "Distribute/Velocity", "-", "Reset fade(s)", "-",
                                        "Clear root override(s)", "Bake root override(s)"}));
    std::vector<std::string> ids;
    for (auto const& [id, tip] : r.tooltips()) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"action-menu", "new", "duplicate", "delete", "map-fixed", "map-velocity",
                                             "map-inverse", "map-automap", "align-low-key", "align-low-vel",
                                             "align-high-vel", "align-high-key", "all-groups", "toggle-grid"}));
    EXPECT_EQ(r.button("map-automap").tooltip(), "Run token auto mapper on drag and drop");
    EXPECT_EQ(r.button("map-inverse").tooltip(),
              "Toggle if dropped sample order is interpreted as ranging from low velocity\nto high or vice versa");
    for (auto [tag, saveable] : {std::pair{RegionPanel::AutomapTag, true}, std::pair{RegionPanel::AllGroupsTag, false},
                                 std::pair{RegionPanel::GridTag, false}}) {
        KRUi::Component* c = r.panel->descendantTagged(tag);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(bool(c->flags() & KRUi::Component::Saveable), saveable);
    }
}

// Aligning the low keys lays the high region over the low keys: a low
// note now plays both.
TEST(RegionPanel, AlignedRegionsPlayWhereTheyNowReach) {
    RegionRig r;
    r.selectRows({0, 1});
    float const alone = r.play(30);
    r.press("align-low-key");
    EXPECT_GT(r.play(30), alone * 1.3f);
}

// Clearing an override gives the wave its own root back and the note its
// pitch; baking it keeps the pitch and moves the root into the wave.
TEST(RegionPanel, RootOverridesClearAndBakeAsTheyPlay) {
    RegionRig r;
    QX::Region& low = r.region(0);
    {
        std::lock_guard lock(r.q->processLock);
        low.root(57); // an octave under the wave's A4
    }
    r.selectRows({0});
    EXPECT_NEAR(r.pitch(57), key_frequency(69), 3);
    r.choose({"Clear root override(s)"});
    EXPECT_FALSE(low.hasRootOverride());
    EXPECT_NEAR(r.pitch(57), key_frequency(57), 3);
    EXPECT_EQ(r.steps(), 1u);
    r.queue().undo();
    r.idle();
    ASSERT_TRUE(low.hasRootOverride());

    r.choose({"Bake root override(s)"});
    EXPECT_FALSE(low.hasRootOverride());
    EXPECT_EQ(low.root(), 57);
    EXPECT_NEAR(r.pitch(57), key_frequency(69), 3);
}

TEST(RegionPanel, ButtonsAndEntriesFollowTheSelections) {
    struct Case {
        char const* what;
        bool groups;
        std::vector<KRUi::Row> selected;
        bool overridden;
    };
    Case const cases[] = {
        {"no group selected", false, {}, false},
        {"a group, no region", true, {}, false},
        {"regions without overrides", true, {0, 1}, false},
        {"a region with an override", true, {0, 1}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        RegionRig r;
        if (c.overridden) r.region(1).root(40);
        if (!c.groups) r.slot.groups.clear();
        r.selectRows(c.selected);
        bool const regions = !c.selected.empty();
        EXPECT_TRUE(r.enabled("new"));
        EXPECT_TRUE(r.enabled("map-automap"));
        EXPECT_TRUE(r.enabled("all-groups"));
        EXPECT_TRUE(r.enabled("toggle-grid"));
        for (char const* id : {"duplicate", "map-fixed", "map-velocity", "map-inverse"})
            EXPECT_EQ(r.enabled(id), c.groups) << id;
        for (char const* id : {"delete", "align-low-key", "align-low-vel", "align-high-vel", "align-high-key"})
            EXPECT_EQ(r.enabled(id), regions) << id;
        Entries const expected{
            {"New region", true},
            {"Duplicate region", regions},
            {"Delete region", regions},
            {"Select all", c.groups},
            {"Align", true},
            {"Align/Low key", regions},
            {"Align/Low velocity", regions},
            {"Align/High key", regions},
            {"Align/High velocity", regions},
            {"Remap by tokens", regions},
            {"Distribute", true},
            {"Distribute/Key", regions},
            {"Distribute/Velocity", regions},
            {"Reset fade(s)", regions},
            {"Clear root override(s)", c.overridden},
            {"Bake root override(s)", c.overridden},
        };
        EXPECT_EQ(r.menuEntries(), expected);
    }
}

// The toggles set the map's options and make no step; the automatic remap
// is the setting, which a panel built later starts from; options the map
// switches itself during a drag show on its next notification.
TEST(RegionPanel, DropOptionsAreTheMapsAndMakeNoStep) {
    RegionRig r;
    QX::Ui::RegionEditor& map = r.panel->map();
    struct Option {
        char const* id;
        std::function<bool()> read;
        bool initially;
    } const options[] = {
        {"map-fixed", [&] { return map.fixed(); }, false},
        {"map-velocity", [&] { return map.velocity(); }, false},
        {"map-inverse", [&] { return map.inverse(); }, false},
        {"all-groups", [&] { return map.allGroups(); }, false},
        {"toggle-grid", [&] { return map.grid(); }, true},
        {"map-automap", [&] { return map.automap(); }, true},
    };
    for (Option const& o : options) {
        SCOPED_TRACE(o.id);
        EXPECT_EQ(o.read(), o.initially);
        EXPECT_EQ(r.button(o.id).state(), o.initially);
        r.press(o.id);
        EXPECT_EQ(o.read(), !o.initially);
        EXPECT_EQ(r.button(o.id).state(), !o.initially);
    }
    EXPECT_EQ(r.steps(), 0u);
    EXPECT_FALSE(bool(r.editor().settings().autoRemapOnDrop));
    r.rebuild();
    EXPECT_FALSE(r.button("map-automap").state());
    EXPECT_FALSE(r.panel->map().automap());
    EXPECT_TRUE(r.panel->map().grid());

    r.panel->map().velocity(true);
    EXPECT_FALSE(r.button("map-velocity").state());
    r.panel->map().notifications().notify();
    EXPECT_TRUE(r.button("map-velocity").state());
}

// A remap by tokens replaces the selected regions by the remapped ones at
// the end of the list, selects exactly those, names the group, and is one
// step that undo takes back; the instance plays the new layout.
TEST(RegionPanel, RemapByTokensReplacesTheSelectedRegions) {
    RegionRig r;
    r.region(0).wave()->name = "Piano_C4";
    r.region(1).wave()->name = "Piano_G4";
    QX::RegionRef const kept = KRLib::make_ref<QX::Region>(r.region(1));
    {
        std::lock_guard lock(r.q->processLock);
        r.regions().insert(r.regions().begin(), kept);
    }
    r.slot.regions.reset(r.regions());
    r.idle();
    r.selectRows({1, 2});
    std::vector<QX::RegionRef> const before = r.regions();
    BankImage const image(r.bank());

    std::vector<dropfixture::DialogScript::Step> steps = dropfixture::choose(r.win, 0, Action::SetName);
    for (auto& s : dropfixture::choose(r.win, 1, Action::SetRootKey)) steps.push_back(s);
    steps.push_back(dropfixture::clickStep(r.win, [](QX::Ui::AutoMapDialog& d) -> KRUi::Component& { return d.ok(); }));
    {
        dropfixture::DialogScript script(r.win, steps);
        r.choose({"Remap by tokens"});
        EXPECT_TRUE(script.done());
    }
    ASSERT_EQ(r.regions().size(), 3u);
    EXPECT_EQ(r.regions()[0].get(), kept.get());
    for (std::size_t i : {1u, 2u}) {
        EXPECT_NE(r.regions()[i].get(), before[1].get());
        EXPECT_NE(r.regions()[i].get(), before[2].get());
        EXPECT_TRUE(r.slot.regions.contains(r.regions()[i]).second);
    }
    EXPECT_EQ(r.slot.regions.size(), 2u);
    EXPECT_EQ(r.region(1).root(), 60);
    EXPECT_EQ(r.region(2).root(), 67);
    EXPECT_EQ(r.group->name, "Piano");
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_EQ(r.panel->remapOptions().actions, (std::vector<Action>{Action::SetName, Action::SetRootKey}));
    // Key 30 had only the low region, which now starts at C4, its root:
    // the A4 wave sounds as recorded there.
    EXPECT_EQ(r.play(30), 0.f);
    EXPECT_NEAR(r.pitch(62), key_frequency(69 + 2), 3);

    r.queue().undo();
    r.idle();
    EXPECT_EQ(BankImage(r.bank()).difference(image), "");
    EXPECT_GT(r.play(30), 0.01f);
}

TEST(RegionPanel, CancelledRemapChangesNothing) {
    RegionRig r;
    r.selectRows({0, 1});
    BankImage const image(r.bank());
    std::vector<QX::RegionRef> const before = r.regions();
    {
        dropfixture::DialogScript script(
            r.win, {dropfixture::clickStep(r.win, [](QX::Ui::AutoMapDialog& d) -> KRUi::Component& { return d.cancel(); })});
        r.choose({"Remap by tokens"});
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(BankImage(r.bank()).difference(image), "");
    EXPECT_EQ(r.regions(), before);
    EXPECT_EQ(r.slot.regions.size(), 2u);
    EXPECT_EQ(r.steps(), 0u);
    EXPECT_FALSE(r.queue().hasUndo());
}

// Command-A and forward delete work while the focus is inside the panel,
// and not before.
TEST(RegionPanel, KeysActWhileTheFocusIsInside) {
    RegionRig r;
    constexpr char16_t ForwardDelete = 0xF728;
    r.win.key(u'a', 0, NSEventModifierFlagCommand);
    r.win.run();
    EXPECT_TRUE(r.slot.regions.empty());
    r.selectRows({0});
    r.slot.regions.clear();
    r.win.key(u'a', 0, NSEventModifierFlagCommand);
    r.win.run();
    EXPECT_EQ(r.slot.regions.size(), 2u);
    EXPECT_EQ(r.steps(), 0u);
    r.win.key(ForwardDelete);
    r.win.run();
    EXPECT_TRUE(r.regions().empty());
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_EQ(r.play(30), 0.f);
}

// The secondary button opens the region menu over the map, the table and
// the panel's own divider, not over the toolbar.
TEST(RegionPanel, SecondaryPressOpensTheRegionMenu) {
    RegionRig r;
    auto titles = [](Entries const& e) {
        std::vector<std::string> out;
        for (auto const& [title, on] : e) out.push_back(title);
        return out;
    };
    auto const menu = titles(r.menuEntries());
    ASSERT_EQ(menu.size(), 16u);
    EXPECT_EQ(titles(r.popupAt(middle(r.mapSurface()))), menu);
    EXPECT_EQ(titles(r.popupAt(r.driver().at(RegionModel::Sound, 1))), menu);
    Rect const map = r.panel->map().localToFrame(r.panel->map().area());
    Rect const table = r.panel->table().localToFrame(r.panel->table().area());
    EXPECT_EQ(titles(r.popupAt(Point(map.center().x, (map.bottom + table.top) / 2))), menu);
    EXPECT_EQ(r.popupAt(middle(r.control<KRUi::Component>("toolbar-separator"))), Entries{});
}

// The view state holds the table's selection, the divider and the
// automatic remap: a panel built anew and given it shows them again.
TEST(RegionPanel, ViewStateComesBackAsSaved) {
    RegionRig r;
    // Both panels compared are built into the open window.
    r.rebuild();
    r.selectRows({1});
    r.press("map-automap");
    Rect const map = r.panel->map().localToFrame(r.panel->map().area());
    Rect const table = r.panel->table().localToFrame(r.panel->table().area());
    Point const handle(map.center().x, (map.bottom + table.top) / 2);
    r.win.press(handle);
    for (int i = 1; i <= 4; ++i) r.win.drag(Point(handle.x, handle.y + 15 * i));
    r.win.release(Point(handle.x, handle.y + 60));
    r.win.run();
    double const mapHeight = r.panel->map().area().height();
    EXPECT_NEAR(mapHeight, map.height() + 60, 2);
    std::vector<std::uint8_t> const saved = r.panel->saveBlob();

    r.editor().settings().autoRemapOnDrop = true;
    r.slot.regions.clear();
    r.rebuild();
    EXPECT_TRUE(r.button("map-automap").state());
    EXPECT_NEAR(r.panel->map().area().height(), map.height(), 2);
    r.panel->restoreBlob(saved);
    r.idle();
    EXPECT_FALSE(r.button("map-automap").state());
    EXPECT_FALSE(r.panel->map().automap());
    EXPECT_FALSE(bool(r.editor().settings().autoRemapOnDrop));
    EXPECT_EQ(r.slot.regions.size(), 1u);
    EXPECT_EQ(r.slot.region().get(), r.regions()[1].get());
    EXPECT_NEAR(r.panel->map().area().height(), mapHeight, 2);
    EXPECT_EQ(r.panel->saveBlob(), saved);
}

// The picture: the toolbar, the regions drawn on the map in the group's
// colour, the table's rows.
TEST(RegionPanel, Picture) {
    RegionRig r;
    r.group->color = KRUi::Color(200, 40, 40);
    r.selectRows({1});
    TestImage const shot = r.win.shot("region-panel");
    Rect const map = r.mapSurface().localToFrame(r.mapSurface().visibleArea());
    int const red = countPixels(shot, map, [](Rgba p) { return p.r > 150 && p.g < 120 && p.b < 120; });
    EXPECT_GT(red, 200);
    Rect const table = r.panel->table().localToFrame(r.panel->table().area());
    EXPECT_GT(countPixels(shot, table, isInk), 100);
}
