// The group panel as a user meets it: its buttons and menu entries run the
// slot editor's group commands, each one undo step that undo gives back
// whole, and the instance plays what they changed; the buttons and entries
// follow whether the slot has a program and which groups are selected;
// the program's bounds fields edit the program as one step per gesture;
// the key switch editor opens under the table as a view change only; a
// secondary press on the panel or the table opens the group menu; and the
// panel's view state comes back as it was saved.
#include "tests/editor/slots/groupregionfixture.h"

#include "editor/groups/grouplist.h"
#include "editor/groups/grouptable.h"
#include "editor/groups/keyswitcheditor.h"
#include "editor/slots/grouppanel.h"
#include "tests/editor/mapping/regionlistfixture.h"
#include "sampler/modentry.h"
#include "sampler/soundparams.h"
#include "ui/checkbox.h"
#include "ui/textslider.h"

#include <cmath>

#include <functional>

using namespace groupregionfixture;

namespace {

using QX::Ui::GroupPanel;
using GroupModel = QX::Ui::GroupList::GroupModel;

struct GroupRig : PanelRig<GroupPanel> {
    static constexpr double Width = 1100, Height = 420;
    explicit GroupRig(bool withProgram = true) : PanelRig(Point(Width, Height), withProgram, GroupModel::Name) {}

    KRUi::TextSlider& bound(char const* id) { return control<KRUi::TextSlider>(id); }
    // Every group's level follows the velocity within the program's bounds.
    void scaleVolumeByProgramVelocity() {
        std::lock_guard lock(q->processLock);
        for (auto const& g : groups()) {
            QX::Modulation::Entry& e = g->soundParams->entries[0];
            e.source = QX::Modulation::Source::VelP;
            e.destination = QX::Modulation::Dest::Volume;
            e.amount = 1;
        }
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto const& g : groups()) out.push_back(g->name);
        return out;
    }
    // A point of the panel below the table that nothing covers.
    Point emptyArea() const {
        Rect const t = panel->table().localToFrame(panel->table().area());
        return Point(t.left + 20, (t.bottom + Height) / 2);
    }
};

} // namespace

// Each command, from its button or its entry, is one step; undo gives the
// bank back and the instance plays what it played before.
TEST(GroupPanel, CommandsAreOneStepEachAndUndoGivesTheBankBack) {
    struct Case {
        char const* what;
        std::vector<KRUi::Row> selected;
        std::function<void(GroupRig&)> run;
        std::vector<std::string> names; // the program's groups afterwards
    };
    Case const cases[] = {
        {"new button", {0}, [](GroupRig& r) { r.press("new"); }, {"low", "high", "New Group"}},
        {"new entry", {1}, [](GroupRig& r) { r.choose({"New"}); }, {"low", "high", "New Group"}},
        {"duplicate button", {1}, [](GroupRig& r) { r.press("duplicate"); }, {"low", "high", "high (1)"}},
        {"duplicate entry", {0}, [](GroupRig& r) { r.choose({"Duplicate"}); }, {"low", "high", "low (1)"}},
        {"delete button", {0}, [](GroupRig& r) { r.press("delete"); }, {"high"}},
        {"delete entry", {0, 1}, [](GroupRig& r) { r.choose({"Delete"}); }, {}},
        {"merge entry", {0, 1}, [](GroupRig& r) { r.choose({"Merge"}); }, {"high"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        GroupRig r;
        r.selectRows(c.selected);
        float const before = r.play(30);
        ASSERT_GT(before, 0.01f);
        BankImage const image(r.bank());
        c.run(r);
        EXPECT_EQ(r.steps(), 1u);
        EXPECT_EQ(r.names(), c.names);
        EXPECT_EQ(r.panel->table().model()->rows(), c.names.size());
        // Without groups nothing sounds.
        if (c.names.empty()) {
            EXPECT_EQ(r.play(30), 0.f);
        }
        r.queue().undo();
        r.idle();
        EXPECT_EQ(BankImage(r.bank()).difference(image), "");
        EXPECT_NEAR(r.play(30), before, 1e-4);
    }
}

// The menu and the toolbar in their order, as the user reads them.
TEST(GroupPanel, MenuAndToolbarReadInOrder) {
    GroupRig r;
    EXPECT_EQ(r.menuOrder(), (std::vector<std::string>{"New", "Duplicate", "Delete", "-", "Select all", "-", "Merge",
                                                       "Bake", "Bake/Pitch", "Bake/Volume/pan"}));
    using Tip = std::pair<std::string, std::string>;
    EXPECT_EQ(r.tooltips(), (std::vector<Tip>{{"action-menu", "Group menu"},
                                              {"new", "Create new group"},
                                              {"duplicate", "Duplicate group(s)"},
                                              {"delete", "Delete group"},
                                              {"program-low-key", "Program MIDI bounds low key"},
                                              {"program-low-vel", "Program MIDI bounds low velocity"},
                                              {"program-high-key", "Program MIDI bounds high key"},
                                              {"program-high-vel", "Program MIDI bounds high velocity"},
                                              {"toggle-keyswitch-editor", "Open key switch editor"}}));
}

// Merging keeps the last selected group with every region of the others;
// the merged program plays as before.
TEST(GroupPanel, MergeMovesTheRegionsIntoTheLastSelectedGroup) {
    GroupRig r;
    r.selectRows({1, 0});
    std::size_t const regions = r.groups()[0]->regions.size() + r.groups()[1]->regions.size();
    float const before = r.play(70);
    r.choose({"Merge"});
    ASSERT_EQ(r.names(), std::vector<std::string>{"low"});
    EXPECT_EQ(r.groups()[0]->regions.size(), regions);
    EXPECT_EQ(r.slot.groups.size(), 1u);
    EXPECT_NEAR(r.play(70), before, 1e-4);
}

// Baking moves the group's level and pan into its regions: the values
// move, the sound stays.
TEST(GroupPanel, BakeVolumePanMovesTheLevelsAndKeepsTheSound) {
    GroupRig r;
    QX::Group& low = *r.groups()[0];
    {
        std::lock_guard lock(r.q->processLock);
        low.volume = 0.5f;
    }
    r.selectRows({0});
    float const before = r.play(30);
    r.choose({"Bake", "Volume/pan"});
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_EQ(low.volume, 1.f);
    for (auto const& region : low.regions) EXPECT_FLOAT_EQ(region->attenuation, 0.5f);
    EXPECT_NEAR(r.play(30), before, 1e-3);
}

// "Select all" selects every group without a step, and says nothing when
// all are selected already.
TEST(GroupPanel, SelectAllSelectsEveryGroupWithoutAStep) {
    GroupRig r;
    r.choose({"Select all"});
    EXPECT_EQ(r.slot.groups.size(), 2u);
    EXPECT_EQ(r.steps(), 0u);
    int heard = 0;
    KRLib::notification_registration const listening = r.slot.groups.add([&](auto&) { ++heard; });
    r.choose({"Select all"});
    EXPECT_EQ(heard, 0);
}

TEST(GroupPanel, ButtonsAndEntriesFollowTheProgramAndTheSelection) {
    struct Case {
        char const* what;
        bool program;
        std::vector<KRUi::Row> selected;
        bool duplicate, remove, fields;
        Entries menu;
    };
    auto menu = [](bool group, bool program, bool several) {
        return Entries{{"New", true},          {"Duplicate", group},  {"Delete", group},
                       {"Select all", program}, {"Merge", several},    {"Bake", true},
                       {"Bake/Pitch", group},   {"Bake/Volume/pan", group}};
    };
    Case const cases[] = {
        {"no program", false, {}, false, false, false, menu(false, false, false)},
        {"no group selected", true, {}, true, false, true, menu(false, true, false)},
        {"one group", true, {1}, true, true, true, menu(true, true, false)},
        {"two groups", true, {0, 1}, true, true, true, menu(true, true, true)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        GroupRig r(c.program);
        if (c.selected.empty()) r.slot.groups.clear();
        r.selectRows(c.selected);
        EXPECT_TRUE(r.enabled("new"));
        EXPECT_EQ(r.enabled("duplicate"), c.duplicate);
        EXPECT_EQ(r.enabled("delete"), c.remove);
        for (char const* id : {"program-low-key", "program-low-vel", "program-high-key", "program-high-vel"})
            EXPECT_EQ(r.bound(id).enabled(), c.fields) << id;
        EXPECT_TRUE(r.enabled("toggle-keyswitch-editor"));
        EXPECT_EQ(r.menuEntries(), c.menu);
    }
}

// Duplicate is pressable with a program but no selected group: it changes
// nothing and leaves no step.
TEST(GroupPanel, DuplicateWithoutASelectedGroupChangesNothing) {
    GroupRig r;
    r.slot.groups.clear();
    BankImage const image(r.bank());
    r.press("duplicate");
    EXPECT_EQ(BankImage(r.bank()).difference(image), "");
    EXPECT_EQ(r.steps(), 0u);
}

// "New" on a slot without a program gives it one with "New Group", and
// the fields follow the new program.
TEST(GroupPanel, NewOnASlotWithoutAProgramMakesOne) {
    GroupRig r(false);
    r.press("new");
    ASSERT_TRUE(r.slot.program().active());
    EXPECT_EQ(r.names(), std::vector<std::string>{"New Group"});
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_TRUE(r.enabled("duplicate"));
    EXPECT_TRUE(r.enabled("delete"));
    EXPECT_TRUE(r.bound("program-low-key").enabled());
}

// With regions selected the new group takes them over.
TEST(GroupPanel, NewTakesTheSelectedRegions) {
    GroupRig r;
    QX::GroupRef const low = r.groups()[0];
    QX::RegionRef const moved = low->regions[1];
    r.slot.regions.insert(moved, true);
    r.press("new");
    ASSERT_EQ(r.groups().size(), 3u);
    EXPECT_EQ(low->regions.size(), 1u);
    ASSERT_EQ(r.groups()[2]->regions.size(), 1u);
    EXPECT_EQ(r.groups()[2]->regions[0].get(), moved.get());
}

// A typed bound is one step of the program, stored as entered; rejected
// text changes nothing. The instance hears the bounds through the sounds'
// velocity scaled into the program's range.
TEST(GroupPanel, BoundsFieldsEditTheProgramOneStepEach) {
    GroupRig r;
    r.scaleVolumeByProgramVelocity();
    QX::Program& program = r.slot.program();
    float const before = r.play(60, 64);
    ASSERT_GT(before, 0.01f);
    BankImage const image(r.bank());
    r.type(r.bound("program-high-vel"), "64");
    r.idle();
    EXPECT_EQ(program.bounds.highVel, 64);
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_GT(std::abs(r.play(60, 64) - before), before * 0.1f);

    // A low key above the high key is kept as typed.
    r.type(r.bound("program-low-key"), "72");
    r.type(r.bound("program-high-key"), "C4");
    EXPECT_EQ(program.bounds.lowKey, 72);
    EXPECT_EQ(program.bounds.highKey, 60);
    r.type(r.bound("program-low-vel"), "many");
    EXPECT_EQ(program.bounds.lowVel, 0);
    EXPECT_EQ(r.steps(), 3u);

    for (int i = 0; i < 3; ++i) r.queue().undo();
    r.idle();
    EXPECT_EQ(BankImage(r.bank()).difference(image), "");
    EXPECT_EQ(r.bound("program-high-vel").model()->typeValue(), 127);
    EXPECT_NEAR(r.play(60, 64), before, 1e-4);
}

// A drag on a field is one step of the program.
TEST(GroupPanel, BoundsDragIsOneStep) {
    GroupRig r;
    QX::Program& program = r.slot.program();
    r.dragUp(r.bound("program-low-vel"), 40);
    r.idle();
    EXPECT_GT(program.bounds.lowVel, 0);
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_EQ(r.bound("program-low-vel").model()->typeValue(), program.bounds.lowVel);
    r.queue().undo();
    r.idle();
    EXPECT_EQ(program.bounds.lowVel, 0);
}

// Choosing another program shows its bounds at once; an undone edit shows
// on the next idle poll.
TEST(GroupPanel, FieldsFollowTheProgramSelectionAndUndo) {
    GroupRig r;
    r.second->bounds = ZEZuvu::Midi::Bounds{24, 10, 96, 100};
    auto& lowKey = r.bound("program-low-key");
    auto& highVel = r.bound("program-high-vel");
    r.slot.programs.insert(r.second, true);
    EXPECT_EQ(lowKey.model()->typeValue(), 24);
    EXPECT_EQ(highVel.model()->typeValue(), 100);
    r.type(lowKey, "30");
    EXPECT_EQ(r.second->bounds.lowKey, 30);
    r.queue().undo();
    r.idle();
    EXPECT_EQ(lowKey.model()->typeValue(), 24);
}

// The toggle shows the key switch editor under the table and hides it
// again, with no step; a panel built anew starts with it hidden.
TEST(GroupPanel, KeySwitchEditorOpensUnderTheTableAsAViewChange) {
    GroupRig r;
    auto& toggle = r.control<KRUi::Button>("toggle-keyswitch-editor");
    EXPECT_EQ(toggle.tag(), GroupPanel::ToggleTag);
    EXPECT_FALSE(r.panel->switches().visible());
    r.click(toggle);
    r.idle();
    EXPECT_TRUE(r.panel->switches().visible());
    EXPECT_TRUE(toggle.state());
    EXPECT_GE(r.panel->switches().area().top, r.panel->table().area().bottom);
    EXPECT_GT(r.panel->switches().area().height(), 20);
    EXPECT_EQ(r.steps(), 0u);
    TestImage const shot = r.win.shot("group-panel");
    Rect const switches = r.panel->switches().localToFrame(r.panel->switches().area());
    EXPECT_GT(countPixels(shot, switches, isInk), 100);
    Rect const table = r.panel->table().localToFrame(r.panel->table().area());
    EXPECT_GT(countPixels(shot, table, isInk), 100);

    // A gesture in it is one step on the selected group's conditions.
    KRUi::Checkbox* enabled = nullptr;
    r.panel->switches().enumerate([&](KRUi::Component& c) {
        if (!enabled) enabled = dynamic_cast<KRUi::Checkbox*>(&c);
    });
    ASSERT_NE(enabled, nullptr);
    r.click(*enabled);
    r.idle();
    ASSERT_TRUE(r.groups()[0]->keySwitch);
    EXPECT_TRUE(r.groups()[0]->keySwitch->enabled);
    EXPECT_EQ(r.steps(), 1u);

    r.click(toggle);
    EXPECT_FALSE(r.panel->switches().visible());
    r.click(toggle);
    r.rebuild();
    EXPECT_FALSE(r.panel->switches().visible());
    EXPECT_FALSE(r.control<KRUi::Button>("toggle-keyswitch-editor").state());
}

// The secondary button opens the group menu over the panel's free area
// and the table's rows, not over the toolbar; the primary button opens
// nothing.
TEST(GroupPanel, SecondaryPressOpensTheGroupMenu) {
    GroupRig r;
    Entries const menu = r.menuEntries();
    EXPECT_EQ(r.popupAt(r.emptyArea()), menu);
    EXPECT_EQ(r.popupAt(r.driver().at(GroupModel::Name, 1)), menu);
    Point const bar = middle(r.control<KRUi::Component>("toolbar-separator"));
    EXPECT_EQ(r.popupAt(bar), Entries{});

    // A primary press opens nothing and gives the panel the keyboard focus.
    qxpanels::script(qxpanels::MenuAnswer{{}, {}});
    r.win.click(r.emptyArea());
    r.win.run();
    EXPECT_EQ(qxpanels::pending(), 1u);
    EXPECT_TRUE(r.panel->hasFocus());
}

// The view state holds the table's selection with its anchor: a panel
// built anew and given the saved state selects the same groups again, and
// saves the same.
TEST(GroupPanel, ViewStateComesBackAsSaved) {
    GroupRig r;
    // Both panels compared are built into the open window.
    r.rebuild();
    r.selectRows({1, 0});
    ASSERT_EQ(r.slot.group().get(), r.groups()[0].get());
    std::vector<std::uint8_t> const saved = r.panel->saveBlob();

    r.slot.groups.clear();
    r.rebuild();
    EXPECT_TRUE(r.slot.groups.empty());
    r.panel->restoreBlob(saved);
    r.idle();
    EXPECT_EQ(r.slot.groups.size(), 2u);
    EXPECT_EQ(r.slot.group().get(), r.groups()[0].get());
    EXPECT_FALSE(r.panel->switches().visible());
    EXPECT_EQ(r.panel->saveBlob(), saved);
}
