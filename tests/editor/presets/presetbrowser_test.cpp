// The preset bar as a user drives it: creating, choosing, saving and
// deleting presets of a store, the "*" of a preset the settings left, and
// the enabled states of its controls.
#include "editor/presets/presetbrowser.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace KRUi;
using QX::Ui::PresetBrowser;
using ZEZuvu::FX::Arpeggiator;

namespace {

// Puts a preset bar into a real window and drives it with mouse and key events. A press reaches
// the bar, the bar runs a callback, the wrapper notes it in calls, and the store or edited
// changes; tests then compare the log, the store, the shown text and the disk. Writing edited
// tells the bar nothing, so changed() has to follow before the marker or the enabled states are
// checked. The callbacks hold this object's address, so it must stay where it was built, and dir
// must be declared before store, which is built from its path.
struct BarSetup {
    editorfixture::EditorRig rig;
    qxtest::TempDir dir;
    QX::Ui::Presets store{KRLib::FS::Filename(dir.path().string())};
    Arpeggiator::Params edited;
    WidgetWindow win;
    PresetBrowser* bar = nullptr;
    std::vector<std::string> calls;
    bool usable = true;
    bool failRemove = false;

    // Room for a second bar below the first.
    explicit BarSetup(int height = 30) : win(Point(260, height)) {
        // edited and usable are read when a callback runs, not now, so a test steers the bar by
        // setting the fields later.
        auto c = QX::Ui::store_callbacks<Arpeggiator::Params>(
            store.arpPresets(), [this] { return edited; }, [this](Arpeggiator::Params const& p) { edited = p; },
            [this] { return usable; });
        // The store's own callback is saved first: a wrapper that went through c.onSelect would
        // end up calling itself. Each wrapper logs before it forwards, so a call that throws still
        // shows in calls.
        auto select = c.onSelect;
        c.onSelect = [this, select](PresetBrowser::Row r) {
            calls.push_back("select " + std::to_string(r));
            select(r);
        };
        auto create = c.onCreate;
        c.onCreate = [this, create] {
            calls.push_back("create");
            create();
        };
        auto rename = c.onRename;
        c.onRename = [this, rename](PresetBrowser::Row r, std::string const& n) {
            calls.push_back("rename " + std::to_string(r) + " " + n);
            rename(r, n);
        };
        auto save = c.onSave;
        c.onSave = [this, save](PresetBrowser::Row r) {
            calls.push_back("save " + std::to_string(r));
            save(r);
        };
        auto remove = c.onRemove;
        c.onRemove = [this, remove](PresetBrowser::Row r) {
            calls.push_back("remove " + std::to_string(r));
            // Thrown before the store is reached, so a failed removal is logged yet leaves the
            // preset where it was.
            if (failRemove) throw std::runtime_error("no");
            remove(r);
        };
        // The wrappers must be in c by now, as the bar is made from it.
        auto made = KRLib::make_ref<PresetBrowser>(rig.editor(), store.arpPresets().model(), c, 14u);
        bar = &win.put(made, Rect(0, 0, 260, 30));
        win.open();
    }
    // localToFrame makes this work for a button of either bar. The click is sent whether or not
    // the button is enabled, which lets tests prove that a disabled one calls nothing.
    void press(Button& b) {
        win.run();
        const Rect r = b.localToFrame(b.area());

        win.click(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        win.run();
    }
    // Types a name into the drop-down's field, as a user does.
    void type(std::string const& name) {
        // The area is used as window coordinates without conversion, which fits because the first
        // bar sits at 0,0.
        Rect const field = bar->list().area();
        win.click(Point(field.left + 20, (field.top + field.bottom) / 2));
        win.run();
        // Command-A selects the old text so that the new name replaces it instead of joining it.
        // Character 13 with key code 36 is Return, which enters the name.
        win.key(u'a', 0, NSEventModifierFlagCommand);
        win.driver.type(win.window, name);
        win.key(13, 36);
        win.run();
    }
    // Opens the pop-up with the arrow and clicks a row, as a user does.
    void pick(Row row) {
        Dropdown& d = bar->list();
        // The arrow's area is relative to the drop-down, so the drop-down's corner is added before
        // the click.
        Rect const arrow = d.arrow().area().offset(d.area().topLeft());
        win.click(arrow.center());
        win.run();
        List const& list = d.list();
        Rect const rr = list.rowRect(row);
        Point const p = list.localToFrame(Point(rr.left + 20, rr.center().y) + list.area().topLeft());
        // The pop-up has a window of its own, so the row's point is worked out in the list's frame
        // and the events go there, not to win.window. The run after the arrow click gives the
        // pop-up time to open before its handle is asked for.
        id const popup = objc::msg<id>(static_cast<id>(d.popup().windowHandle()), "window");
        win.driver.moveTo(popup, NSMakePoint(p.x, p.y));
        win.run();
        win.driver.click(popup, NSMakePoint(p.x, p.y));
        win.run();
    }
    // A second bar over the same presets, for settings of its own, as
    // another editor of the instance shows.
    PresetBrowser& another(Arpeggiator::Params& settings) {
        // settings is captured by reference, so the caller keeps it alive as long as this bar can
        // call back. These callbacks are not wrapped: what the second bar does never shows in
        // calls. It lies from 30 to 60, so the setup needs a height of 60.
        auto c = QX::Ui::store_callbacks<Arpeggiator::Params>(
            store.arpPresets(), [&settings] { return settings; },
            [&settings](Arpeggiator::Params const& p) { settings = p; });
        PresetBrowser& other =
            win.put(KRLib::make_ref<PresetBrowser>(rig.editor(), store.arpPresets().model(), c, 14u), Rect(0, 30, 260, 60));
        win.run();
        return other;
    }
    // Announces an edit of the arpeggiator, which makes the bar compare edited with the shown
    // preset again and ask usable again.
    void changed() { rig.editor().notify(QX::Ui::Editor::State::Arpeggiator, QX::Ui::Editor::EditChange); }
    // Counts painted pixels in the drop-down alone, so the look of the buttons plays no part. A
    // count means something only against another from the same bar.
    int ink(std::string const& name) { return countPixels(win.shot(name), bar->list().area(), isInk); }
};

class PresetBarTest : public ::testing::Test {
protected:
    // Runs once the test body's BarSetup is gone. A scripted panel answer that was not used fails
    // the test, and EXPECT rather than ASSERT lets clearScript run even then, so nothing is left
    // over for the next test.
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }
};

} // namespace

TEST_F(PresetBarTest, AFreshBarShowsNothingAndOnlyCreates) {
    BarSetup s;

    EXPECT_EQ(s.bar->shownText(), "");
    EXPECT_FALSE(s.bar->saveButton().enabled());
    EXPECT_FALSE(s.bar->deleteButton().enabled());
    EXPECT_TRUE(s.bar->createButton().enabled());
    EXPECT_TRUE(s.bar->list().enabled());
    EXPECT_EQ(s.bar->list().tooltip(), "Available presets");
    EXPECT_EQ(s.bar->saveButton().styleid(), "preset-save");
    s.win.shot("presetbrowser-empty");
    // A click on the disabled button must not come through to onSave.
    s.press(s.bar->saveButton());
    EXPECT_TRUE(s.calls.empty());
}

TEST_F(PresetBarTest, CreatingShowsTheNewPresetAndMarksItWhileTheSettingsDiffer) {
    BarSetup s;
    // Taken while no preset is shown, as the count that the painted name has to exceed.
    const int empty = s.ink("presetbrowser-none");
    s.edited.size = 7;
    s.press(s.bar->createButton());
    // The new row is selected right after it is made, so it is shown without a pick from the list.
    EXPECT_EQ(s.calls, (std::vector<std::string>{"create", "select 0"}));
    EXPECT_EQ(s.store.arpPresets().size(), 1u);
    EXPECT_TRUE(s.bar->saveButton().enabled());
    EXPECT_TRUE(s.bar->deleteButton().enabled());
    // Created but not yet written: marked.
    EXPECT_EQ(s.bar->shownText(), "New Preset*");
    s.press(s.bar->saveButton());
    EXPECT_EQ(s.bar->shownText(), "New Preset");
    const int named = s.ink("presetbrowser-saved");
    EXPECT_GT(named, empty) << "the name is painted";

    s.edited.size = 9;
    s.changed();
    EXPECT_EQ(s.bar->shownText(), "New Preset*");
    EXPECT_GT(s.ink("presetbrowser-modified"), named) << "the marker is painted after the name";
    s.press(s.bar->saveButton());
    EXPECT_EQ(s.bar->shownText(), "New Preset");
    // The save replaced the value in row 0: 7 went in first, then 9.
    EXPECT_EQ(int(s.store.arpPresets().at(0).value.size), 9);
}

TEST_F(PresetBarTest, ChoosingFromTheListAppliesThePreset) {
    BarSetup s;
    s.edited.size = 3;
    s.press(s.bar->createButton());
    s.edited.size = 5;
    s.press(s.bar->createButton());
    s.calls.clear();
    // edited holds 5 from the second create, so a 3 afterwards can only have come from row 0.
    s.pick(0);
    EXPECT_EQ(s.calls, std::vector<std::string>{"select 0"});
    EXPECT_EQ(int(s.edited.size), 3);
    EXPECT_EQ(s.bar->selected(), 0);
    EXPECT_EQ(s.bar->list().list().rows(), 2u);
    s.win.shot("presetbrowser-chosen");
    // The preset shown, picked again after an edit, gives its settings back.
    s.edited.size = 7;
    s.calls.clear();
    s.pick(0);
    EXPECT_EQ(s.calls, std::vector<std::string>{"select 0"});
    EXPECT_EQ(int(s.edited.size), 3);
}

TEST_F(PresetBarTest, ATypedNameMakesOrRenamesAPresetAndStoresTheSettings) {
    BarSetup s;
    s.edited.size = 6;
    // Nothing shown: a preset of that name, holding the settings.
    s.type("Warm pad");
    // Renaming comes before saving, so the settings are written under the typed name.
    EXPECT_EQ(s.calls, (std::vector<std::string>{"create", "rename 0 Warm pad", "save 0", "select 0"}));
    ASSERT_EQ(s.store.arpPresets().size(), 1u);
    EXPECT_EQ(s.store.arpPresets().at(0).name, "Warm pad");
    EXPECT_EQ(int(s.store.arpPresets().at(0).value.size), 6);
    EXPECT_EQ(s.bar->shownText(), "Warm pad");
    EXPECT_TRUE(std::filesystem::exists(s.dir.path() / "presets" / "arpeggiator" / "Warm pad.preset"));
    s.win.shot("presetbrowser-typed");

    // Over the shown preset: renamed through the list, then stored.
    s.calls.clear();
    s.edited.size = 8;
    s.type("Cold pad");
    // No rename in the log: the new name goes in through the list's model, and the bar has only
    // the save left to ask for.
    EXPECT_EQ(s.calls, std::vector<std::string>{"save 0"});
    ASSERT_EQ(s.store.arpPresets().size(), 1u);
    EXPECT_EQ(s.store.arpPresets().at(0).name, "Cold pad");
    EXPECT_EQ(int(s.store.arpPresets().at(0).value.size), 8);
    EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "presets" / "arpeggiator" / "Warm pad.preset"));
    EXPECT_TRUE(std::filesystem::exists(s.dir.path() / "presets" / "arpeggiator" / "Cold pad.preset"));

    // A change of the list made elsewhere is no typing.
    s.calls.clear();
    // Sets the name straight in the model, past the field. Were the bar to take this for typing,
    // it would save the settings over the preset unasked.
    s.store.arpPresets().model()->value(KRUi::Value(std::string("Elsewhere")), 0);
    EXPECT_TRUE(s.calls.empty());
}

TEST_F(PresetBarTest, DeletingSurvivesAFailingOwnerAndClearsTheRowItRemoved) {
    BarSetup s;
    s.press(s.bar->createButton());
    s.failRemove = true;
    // The exception must stop within the bar: the press returns, and the row and its selection are
    // still there for the second try.
    s.press(s.bar->deleteButton());
    EXPECT_EQ(s.store.arpPresets().size(), 1u);
    EXPECT_EQ(s.bar->selected(), 0) << "the selection stays";
    s.failRemove = false;
    s.press(s.bar->deleteButton());
    EXPECT_EQ(s.store.arpPresets().size(), 0u);
    EXPECT_EQ(s.bar->selected(), PresetBrowser::NoRow);
    EXPECT_FALSE(s.bar->saveButton().enabled());
    // Both halves come to the same, no presets folder on disk, since an empty dir has none either.
    EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()) || !std::filesystem::exists(s.dir.path() / "presets"))
        << "a created preset removed before any save never reaches disk";
}

TEST_F(PresetBarTest, TheOwnersConditionEnablesTheWholeBar) {
    BarSetup s;
    // With a preset shown, save and delete start out enabled, so finding them off below is the
    // condition's doing.
    s.press(s.bar->createButton());
    s.usable = false;
    s.changed();
    // The casts give the braced list one element type; pointers to the drop-down and to the
    // buttons would not deduce together.
    for (Component* c : {static_cast<Component*>(&s.bar->list()), static_cast<Component*>(&s.bar->createButton()),
                         static_cast<Component*>(&s.bar->saveButton()),
                         static_cast<Component*>(&s.bar->deleteButton())})
        EXPECT_FALSE(c->enabled());
    s.win.shot("presetbrowser-disabled");
    s.usable = true;
    s.changed();
    EXPECT_TRUE(s.bar->saveButton().enabled());
    EXPECT_TRUE(s.bar->list().enabled());
}

// Three presets of sizes 3, 5 and 7, the middle one shown: whatever leaves
// the list, the bar shows that preset or none, never its neighbour, and a
// save never reaches a preset the user did not choose.
struct ThreeShown {
    BarSetup s{60};
    Arpeggiator::Params other;
    // Saving after each create puts 3, 5 and 7 into rows 0, 1 and 2; pick(1) then brings 5 into
    // edited.
    ThreeShown() {
        for (int size : {3, 5, 7}) {
            s.edited.size = size;
            s.press(s.bar->createButton());
            s.press(s.bar->saveButton());
        }
        s.pick(1);
        EXPECT_EQ(s.bar->shownText(), "New Preset (1)");
    }
    // Reads by row, not by preset: once row 1 is deleted, stored(1) gives 7, the former row 2.
    int stored(std::size_t row) { return int(s.store.arpPresets().at(row).value.size); }
};

TEST_F(PresetBarTest, DeletingTheShownPresetShowsNoneAndSaveTouchesNoOther) {
    ThreeShown t;
    // 9 matches no stored size, so a save that hits the wrong preset shows up in stored().
    t.s.edited.size = 9;
    t.s.changed();
    t.s.press(t.s.bar->deleteButton());
    ASSERT_EQ(t.s.store.arpPresets().size(), 2u);
    EXPECT_EQ(t.s.bar->selected(), PresetBrowser::NoRow);
    EXPECT_EQ(t.s.bar->shownText(), "") << "the next preset took the deleted one's place";
    EXPECT_FALSE(t.s.bar->saveButton().enabled());
    EXPECT_FALSE(t.s.bar->deleteButton().enabled());
    t.s.win.shot("presetbrowser-deleted-shown");
    t.s.calls.clear();
    t.s.press(t.s.bar->saveButton());
    t.s.press(t.s.bar->deleteButton());
    EXPECT_TRUE(t.s.calls.empty());
    EXPECT_EQ(t.stored(0), 3);
    EXPECT_EQ(t.stored(1), 7) << "the preset after the deleted one was overwritten";
    EXPECT_EQ(int(t.s.edited.size), 9) << "the settings are the user's still";
}

TEST_F(PresetBarTest, APresetDeletedByAnotherBarLeavesTheShownOneShown) {
    // shown is the row where the first bar's preset ends up. Deleting row 0 moves it from 1 to 0,
    // so saving 9 gives {9, 7}; deleting row 2 leaves it in 1 and gives {3, 9}. When it is itself
    // deleted the save button is off, and the press changes nothing: {3, 7}.
    struct Case {
        const char* what;
        PresetBrowser::Row deleted;
        PresetBrowser::Row shown; // afterwards; NoRow: none
        const char* text;
        std::vector<int> after; // the stored sizes after a save of the first bar
    } const cases[] = {
        {"an earlier preset", 0, 0, "New Preset (1)", {9, 7}},
        {"the shown preset", 1, PresetBrowser::NoRow, "", {3, 7}},
        {"a later preset", 2, 1, "New Preset (1)", {3, 9}},
    };
    for (auto const& c : cases) {
        ThreeShown t;
        PresetBrowser& other = t.s.another(t.other);
        // Whatever this selection loads goes to t.other; t.s.edited must still hold 5 after the
        // deletion.
        other.select(c.deleted);
        t.s.press(other.deleteButton());
        ASSERT_EQ(t.s.store.arpPresets().size(), 2u) << c.what;
        EXPECT_EQ(t.s.bar->selected(), c.shown) << c.what;
        EXPECT_EQ(t.s.bar->shownText(), c.text) << c.what;
        EXPECT_EQ(t.s.bar->saveButton().enabled(), c.shown != PresetBrowser::NoRow) << c.what;
        EXPECT_EQ(int(t.s.edited.size), 5) << c.what;
        t.s.edited.size = 9;
        t.s.changed();
        t.s.press(t.s.bar->saveButton());
        EXPECT_EQ((std::vector<int>{t.stored(0), t.stored(1)}), c.after) << c.what;
    }
}
