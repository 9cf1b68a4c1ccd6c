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

struct BarSetup {
    editorfixture::EditorRig rig;
    qxtest::TempDir dir;
    QX::Ui::Presets store{KRLib::FS::Filename(dir.path().string())};
    Arpeggiator::Params edited;
    WidgetWindow win{Point(260, 30)};
    PresetBrowser* bar = nullptr;
    std::vector<std::string> calls;
    bool usable = true;
    bool failRemove = false;

    BarSetup() {
        auto c = QX::Ui::store_callbacks<Arpeggiator::Params>(
            store.arpPresets(), [this] { return edited; }, [this](Arpeggiator::Params const& p) { edited = p; },
            [this] { return usable; });
        auto select = c.onSelect;
        c.onSelect = [this, select](PresetBrowser::Row r) {
            calls.push_back("select " + std::to_string(r));
            select(r);
        };
        auto remove = c.onRemove;
        c.onRemove = [this, remove](PresetBrowser::Row r) {
            calls.push_back("remove " + std::to_string(r));
            if (failRemove) throw std::runtime_error("no");
            remove(r);
        };
        auto made = KRLib::make_ref<PresetBrowser>(rig.editor(), store.arpPresets().model(), c, 14u);
        bar = &win.put(made, Rect(0, 0, 260, 30));
        win.open();
    }
    void press(Button& b) {
        win.run();
        const Rect r = b.area();

        win.click(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        win.run();
    }
    void changed() { rig.editor().notify(QX::Ui::Editor::State::Arpeggiator, QX::Ui::Editor::EditChange); }
    int ink(std::string const& name) { return countPixels(win.shot(name), bar->list().area(), isInk); }
};

class PresetBarTest : public ::testing::Test {
protected:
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
    s.press(s.bar->saveButton());
    EXPECT_TRUE(s.calls.empty());
}

TEST_F(PresetBarTest, CreatingShowsTheNewPresetAndMarksItWhileTheSettingsDiffer) {
    BarSetup s;
    const int empty = s.ink("presetbrowser-none");
    s.edited.size = 7;
    s.press(s.bar->createButton());
    EXPECT_EQ(s.calls, std::vector<std::string>{"select 0"});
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
    EXPECT_EQ(int(s.store.arpPresets().at(0).value.size), 9);
}

TEST_F(PresetBarTest, ChoosingFromTheListAppliesThePreset) {
    BarSetup s;
    s.edited.size = 3;
    s.press(s.bar->createButton());
    s.edited.size = 5;
    s.press(s.bar->createButton());
    s.calls.clear();
    std::vector<std::string> titles;
    qxpanels::script(qxpanels::MenuAnswer{{"New Preset"}, [&](NSMenu& m) {
                                              for (auto const* i : m.items) titles.push_back(i->title);
                                          }});
    const Rect list = s.bar->list().area();
    s.win.click(Point((list.left + list.right) / 2, (list.top + list.bottom) / 2));
    s.win.run();
    EXPECT_EQ(titles, (std::vector<std::string>{"New Preset", "New Preset (1)"}));
    EXPECT_EQ(s.calls, std::vector<std::string>{"select 0"});
    EXPECT_EQ(int(s.edited.size), 3);
    EXPECT_EQ(s.bar->selected(), 0);
    s.win.shot("presetbrowser-chosen");
}

TEST_F(PresetBarTest, DeletingSurvivesAFailingOwnerAndClearsTheRowItRemoved) {
    BarSetup s;
    s.press(s.bar->createButton());
    s.failRemove = true;
    s.press(s.bar->deleteButton());
    EXPECT_EQ(s.store.arpPresets().size(), 1u);
    EXPECT_EQ(s.bar->selected(), 0) << "the selection stays";
    s.failRemove = false;
    s.press(s.bar->deleteButton());
    EXPECT_EQ(s.store.arpPresets().size(), 0u);
    EXPECT_EQ(s.bar->selected(), PresetBrowser::NoRow);
    EXPECT_FALSE(s.bar->saveButton().enabled());
    EXPECT_TRUE(std::filesystem::is_empty(s.dir.path()) || !std::filesystem::exists(s.dir.path() / "presets"))
        << "a created preset removed before any save never reaches disk";
}

TEST_F(PresetBarTest, TheOwnersConditionEnablesTheWholeBar) {
    BarSetup s;
    s.press(s.bar->createButton());
    s.usable = false;
    s.changed();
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
