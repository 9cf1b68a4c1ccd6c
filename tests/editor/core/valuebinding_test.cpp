// Widgets bound to a field across a selection: one gesture over three
// selected regions is one transaction and one undo step, the bound value
// follows selection and state changes, sub-objects are made on first
// write, and change bindings drive component setters from editor
// conditions.
#include "editor/core/valuebinding.h"
#include "sampler/modelparams.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/button.h"
#include "ui/dial.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using editorfixture::BankImage;
using editorfixture::EditorRig;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using State = Editor::State;

// The first group of the rig's first program holds three regions.
struct BindingRig : EditorRig {
    BindingRig() {
        auto& regions = bank().programs.front()->groups.front()->regions;
        regions.push_back(KRLib::make_ref<QX::Region>(*regions.back()));
        regions[0]->shift = 0;
        regions[1]->shift = 3;
        regions[2]->shift = -7;
    }
};

std::vector<int> shifts(SlotEditor& s) {
    std::vector<int> out;
    for (auto const& r : s.program().groups.front()->regions) out.push_back(r->shift);
    return out;
}

struct EditEvents {
    int edits = 0;
    KRLib::notification_registration registration;
    explicit EditEvents(Editor& e) {
        registration = e.events().add([this](Editor::Event const& ev) {
            if (ev.code == Editor::EditEdit && ev.state == State::Region) ++edits;
        });
    }
};

class ValueBinding : public ::testing::Test {
protected:
    BindingRig rig;
    Editor& ed = rig.editor();
    SlotEditor slot{ed, rig.bank().current->slots.front()};
};

// A panel that edits regions.
struct RegionPanel : QX::Ui::WidgetController<QX::Region, SlotEditor> {
    using WidgetController::WidgetController;
};

TEST_F(ValueBinding, DialDraggedOverThreeRegionsWritesAllInOneUndoStep) {
    slot.regions.select_all();
    ASSERT_EQ(slot.regions.size(), 3u);
    BankImage const before(rig.bank());
    RegionPanel panel(slot);
    auto dial = panel.listen(
        QX::Ui::bind_select<KRUi::Dial, QX::Semitones>(ed, slot.regions, QX::Ui::member_field(&QX::Region::shift)),
        State::Region);
    EXPECT_EQ(dial->model()->value().text(), "-7") << "the anchor is the region selected last";

    WidgetWindow win{KRUi::Point(100, 80)};
    win.put(dial, KRUi::Rect(20, 20, 60, 60));
    win.open();
    EditEvents events(ed);
    std::size_t const steps = ed.queue().size();
    win.move({50, 50});
    win.press({50, 50});
    for (int y = 48; y >= 20; y -= 4) win.drag({50, double(y)});
    win.run();
    EXPECT_TRUE(panel.editing());
    win.release({50, 20});
    win.run();
    EXPECT_FALSE(panel.editing());

    std::vector<int> const now = shifts(slot);
    EXPECT_GT(now[0], 0);
    EXPECT_EQ(now, std::vector<int>(3, now[0])) << "every selected region takes the value";
    EXPECT_GT(events.edits, 0) << "the drag reports itself while it goes on";
    EXPECT_EQ(ed.queue().size(), steps + 1);
    TestImage const img = win.shot("valuebinding-dial-three-regions");
    EXPECT_GT(countPixels(img, KRUi::Rect(20, 20, 60, 60), isInk), 0);

    ed.queue().undo();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_EQ(shifts(slot), (std::vector<int>{0, 3, -7}));
}

// Opening the edit tells the editor, and a listener may take the panel
// away then (the end of a preview the panel shows): the edit closes at once
// and nothing lands in the panel that went.
TEST_F(ValueBinding, APanelTakenAwayAsItsEditOpensLeavesNoEditOpen) {
    slot.regions.select_all();
    auto panel = std::make_unique<RegionPanel>(slot);
    auto dial = panel->listen(
        QX::Ui::bind_select<KRUi::Dial, QX::Semitones>(ed, slot.regions, QX::Ui::member_field(&QX::Region::shift)),
        State::Region);
    KRLib::notification_registration const drop = ed.events().add([&](Editor::Event const& e) {
        if (e.code == Editor::EditBegin) panel.reset();
    });
    std::size_t const steps = ed.queue().size();
    dial->beginEdit();
    EXPECT_EQ(panel, nullptr);
    EXPECT_FALSE(ed.editing());
    dial->endEdit();
    EXPECT_EQ(ed.queue().size(), steps);
}

// Or the listener takes the widget away, whose bracket then ends while the
// edit is still opening (a table's cell editor goes with the rows of a
// placed program): the edit must not stay open after that end.
TEST_F(ValueBinding, AWidgetWhoseBracketEndsAsItsEditOpensLeavesNoEditOpen) {
    slot.regions.select_all();
    RegionPanel panel(slot);
    auto dial = panel.listen(
        QX::Ui::bind_select<KRUi::Dial, QX::Semitones>(ed, slot.regions, QX::Ui::member_field(&QX::Region::shift)),
        State::Region);
    KRLib::notification_registration const end = ed.events().add([&](Editor::Event const& e) {
        if (e.code == Editor::EditBegin) dial->endEdit();
    });
    dial->modified();
    EXPECT_FALSE(panel.editing());
    EXPECT_FALSE(ed.editing()) << "every later edit would join the one left open, and none would be an undo step";
}

TEST_F(ValueBinding, ModelFollowsSelectionAndEditsMadeElsewhere) {
    auto model =
        std::make_shared<QX::Ui::SelectionModel<decltype(QX::Ui::wrap_selection<QX::Semitones>(
                                                    ed, slot.regions, QX::Ui::member_field(&QX::Region::shift))),
                                                SlotEditor::RegionSelection>>(
            ed, slot.regions,
            QX::Ui::wrap_selection<QX::Semitones>(ed, slot.regions, QX::Ui::member_field(&QX::Region::shift)));
    std::vector<std::string> heard;
    auto r = model->addChangeListener([&](KRUi::ValueModelEvent const& e) { heard.push_back(e.value->text()); });
    auto& regions = slot.program().groups.front()->regions;

    struct Step {
        char const* what;
        std::function<void()> act;
        std::vector<std::string> heard;
    };
    std::vector<Step> const steps = {
        {"selecting the third region reads it at once", [&] { slot.regions.insert(regions[2], true); }, {"-7"}},
        {"emptying the selection keeps the value", [&] { slot.regions.clear(); }, {}},
        {"selecting the second region", [&] { slot.regions.insert(regions[1], true); }, {"3"}},
        {"an edit elsewhere waits for the idle tick",
         [&] {
             QX::Ui::Editing edit(slot, State::Region);
             regions[1]->shift = 11;
         },
         {}},
        {"the idle tick reads it", [&] { ed.onIdle(); }, {"11"}},
        {"undo reaches it at the next tick",
         [&] {
             ed.queue().undo();
             ed.onIdle();
         },
         {"3"}},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        heard.clear();
        s.act();
        EXPECT_EQ(heard, s.heard);
    }
}

TEST_F(ValueBinding, SettingThroughAnEmptySelectionWritesNothing) {
    auto pair = QX::Ui::wrap_selection<QX::Semitones>(ed, slot.regions, QX::Ui::member_field(&QX::Region::shift));
    slot.regions.clear();
    EXPECT_EQ(pair.read().value(), QX::Region::none()->shift) << "the empty region is read";
    pair.write(QX::Semitones(9));
    EXPECT_EQ(shifts(slot), (std::vector<int>{0, 3, -7}));
}

TEST_F(ValueBinding, KeySwitchFieldMakesTheRecordOnFirstWrite) {
    auto find = [](QX::Group const& g) -> QX::KeySwitch const* { return g.keySwitch.get(); };
    auto make = [](QX::Group& g) -> QX::KeySwitch& {
        g.keySwitch.reset(new QX::KeySwitch());
        return *g.keySwitch;
    };
    auto pair =
        QX::Ui::wrap_selection(ed, slot.groups, QX::Ui::sub_field<QX::Group>(&QX::KeySwitch::keyLo, find, make));
    slot.groups.select_all();
    for (auto const& g : slot.program().groups) ASSERT_FALSE(g->keySwitch);
    EXPECT_EQ(pair.read(), -1) << "a group without a record reads the defaults";
    pair.write(36);
    for (auto const& g : slot.program().groups) {
        ASSERT_TRUE(g->keySwitch);
        EXPECT_EQ(g->keySwitch->keyLo, 36);
        EXPECT_EQ(g->keySwitch->keyHi, -1) << "the rest of the record keeps its defaults";
        EXPECT_FALSE(g->keySwitch->enabled);
    }
}

TEST_F(ValueBinding, ChangeBindingAppliesEditorConditionsToComponents) {
    bool allowed = true;
    auto binding = QX::Ui::make_change_binding([&] { return allowed; }, false);
    binding->bind(ed.events());
    auto button = KRLib::make_ref<KRUi::Button>();
    int applied = 0;
    {
        auto bind = binding->binder([&](KRUi::Component& c, bool on) {
            ++applied;
            c.enabled(on);
        });
        bind(button);
    }
    EXPECT_EQ(applied, 1) << "the binder's end hands over the current value";
    EXPECT_TRUE(button->enabled());

    allowed = false;
    EXPECT_TRUE(button->enabled()) << "nothing happens before an event";
    ed.notify(State::Structure, Editor::EditChange);
    EXPECT_FALSE(button->enabled());
    EXPECT_EQ(applied, 2);
    ed.notify(State::Structure, Editor::EditChange);
    EXPECT_EQ(applied, 2) << "an unchanged condition is not applied again";
    EXPECT_FALSE(binding->value());
}

TEST_F(ValueBinding, ChangeBindingOverTheEditorsOwnCondition) {
    auto binding = QX::Ui::make_change_binding([this] { return ed.editing(); }, true);
    binding->bind(ed.events());
    auto button = KRLib::make_ref<KRUi::Button>();
    binding->binder(QX::Ui::set_visible)(button);
    EXPECT_FALSE(button->visible()) << "no edit is open";
    {
        QX::Ui::Editing edit(ed, State::Group);
        EXPECT_TRUE(button->visible()) << "the begin event of the edit shows it";
    }
    EXPECT_FALSE(button->visible());
}

} // namespace
