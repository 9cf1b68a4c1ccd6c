// Mappable controls as a user meets them: a secondary click opens the
// assignment menu (answered by the panels' script), its choices bind the
// control's key to a MIDI controller, a host automation slot or MIDI learn
// as undoable steps, and the bound parameter then moves with the MIDI input
// and the host's automation, audibly; a dragged control whose key is
// automated sends the host one begin, changes and one end.
#include "editor/core/mappablecontrol.h"
#include "editor/core/valuebinding.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "sampler/automation.h"
#include "sampler/mix.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/dial.h"
#include "tests/plugin/testhost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using editorfixture::EditorRig;
using enginefixture::off;
using enginefixture::on;
using QX::mapping_key;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using ZEZuvu::MidiEvent;

// The host's side of the gestures: what the plug-in told it, in order.
class HostLog final : public qxtest::QuietHost {
public:
    explicit HostLog(ZEZuvu::AudioPlugin& p) : QuietHost(&p) {}
    // Emptied in the derived destructor, so the member no longer points at the plug-in by the time
    // the QuietHost destructor runs.
    ~HostLog() override { plugin = {}; }
    void beginEditParameter(int i) override { heard.push_back("begin " + std::to_string(i)); }
    void endEditParameter(int i) override { heard.push_back("end " + std::to_string(i)); }
    // Repeats of the same change in a row fold into one entry, so a drag with any number of steps
    // reads as a single "change 5". A change after a begin or an end is logged afresh, which keeps
    // the order of the gesture visible.
    void notifyEditedParameter(int i, double) override {
        if (heard.empty() || heard.back() != "change " + std::to_string(i))
            heard.push_back("change " + std::to_string(i));
    }
    std::string hostname() const override { return "test host"; }
    std::vector<std::string> heard;
};

// What a test keeps of a menu entry. The values are copied while the menu is at hand, so they can
// be checked after it has closed.
struct Shown {
    std::string title;
    bool enabled;
    bool checked;
};
// Entries keep their menu order, so tests can address them by index. Any state other than 0 counts
// as checked, the mixed state included.
std::vector<Shown> shown(NSMenu const& m) {
    std::vector<Shown> out;
    for (auto const* i : m.items) out.push_back({i->title, bool(i->enabled), i->state != 0});
    return out;
}

class MappableControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The model built next works on the editor's slot selection, so without this the dial
        // would have no slot to show or change.
        ed.ss().insert(slotRef, true);
        auto model =
            QX::Ui::select_model<ZEZuvu::Mix::LinearGain>(ed, ed.ss(), QX::Ui::member_field(&QX::ProgramSlot::volume));
        dial = &win.put(QX::Ui::make_mappable<KRUi::Dial>(ed, key, model), KRUi::Rect(20, 20, 60, 60));
        win.open();
    }
    // A scripted answer that was not used means that a menu the test expected never opened, so it
    // fails the test here. The script outlives the fixture object and is cleared so that nothing
    // leaks into the next test.
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }

    // A secondary click on the dial (or on what stands at `at`), the menu
    // answered along the path.
    std::vector<Shown> rightClick(std::vector<std::string> path, KRUi::Point at = {50, 50}) {
        // Filled by the callback when the menu opens, before the answer's choice takes effect. The
        // list therefore shows the state from before the choice, and stays empty if no menu
        // opened.
        std::vector<Shown> seen;
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), [&](NSMenu& m) { seen = shown(m); }});
        win.click(at, 0, appkit::Driver::Right);
        win.run();
        return seen;
    }
    // The level of a note played now.
    float level() {
        // The rig keeps appending its output, so the current size marks where this note begins and
        // earlier, perhaps louder, notes stay out of the peak.
        std::size_t const from = rig.left.size();
        rig.send({on(48, 100)});
        rig.render(8);
        rig.send({off(48)});
        rig.render(40);
        return enginefixture::peak(rig.left, from);
    }
    // Looked up at each call instead of being stored, so checks after an undo read the bank's
    // current performance.
    QX::Performance& perf() const { return *rig.bank().current; }

    // Order matters from here on: the editor, the host log and the slot are taken from the rig,
    // and the key from the slot. Destruction runs the other way, so the window and its controls go
    // before the editor and the rig they refer to.
    EditorRig rig;
    Editor& ed = rig.editor();
    HostLog host{*rig.q};
    QX::ProgramSlotRef slotRef = rig.bank().current->slots.front();
    mapping_key const key{slotRef->uuid, std::uint32_t(QX::Mapped::Slot_Volume)};
    WidgetWindow win{KRUi::Point(100, 80)};
    // Not owned: the window holds the control, and this pointer is for looking at it.
    KRUi::Dial* dial = nullptr;
};

TEST_F(MappableControl, OnlyASecondaryClickOpensTheMenu) {
    EXPECT_EQ(dial->tag(), KRUi::Tag(QX::Mapped::Slot_Volume)) << "the tag is the key's target";
    int menus = 0;
    // This answer is meant to stay unused. Its callback would count a menu opened by the single or
    // the double primary click.
    qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu&) { ++menus; }});
    win.click({50, 50});
    win.click({50, 50}, 0, appkit::Driver::Left, 2);
    win.run();
    EXPECT_EQ(menus, 0);
    // Takes away the unused answer, which would otherwise be waiting when the next menu opens.
    qxpanels::clearScript();

    // An empty path chooses nothing, so this just looks at the menu; the two checks for empty
    // bindings below rely on that.
    std::vector<Shown> const seen = rightClick({});
    // Stops the test before entries 0 to 4 are indexed in a shorter list.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_FALSE(seen[0].enabled) << "the parameter's name is a title";
    EXPECT_FALSE(seen[0].title.empty());
    EXPECT_EQ(seen[2].title, "Midi CC");
    EXPECT_EQ(seen[3].title, "Auto");
    EXPECT_EQ(seen[4].title, "Listen");
    EXPECT_TRUE(seen[4].enabled);
    EXPECT_EQ(seen.size(), 5u) << "an unbound key lists no bindings";
    EXPECT_TRUE(perf().controllers.empty());
    EXPECT_TRUE(perf().automation.empty());
    TestImage const img = win.shot("mappable-dial");
    EXPECT_GT(countPixels(img, KRUi::Rect(20, 20, 60, 60), isInk), 0);
}

TEST_F(MappableControl, ControllerOfASlotEditorsControlIsLimitedToItsSlotAndProgramAndMovesTheSound) {
    SlotEditor slot(ed, slotRef);
    auto model =
        QX::Ui::select_model<ZEZuvu::Mix::LinearGain>(ed, ed.ss(), QX::Ui::member_field(&QX::ProgramSlot::volume));
    // Same key and model as the fixture's dial. What differs is the editor handed to
    // make_mappable, and that decides whether a binding is limited to a slot or to a MIDI channel.
    auto& slotDial = win.put(QX::Ui::make_mappable<KRUi::Dial>(slot, key, model), KRUi::Rect(0, 0, 16, 16));
    std::size_t const steps = ed.queue().size();
    qxpanels::script(qxpanels::MenuAnswer{{"Midi CC", "", "", "074: Sound Brightness"}, {}});
    win.click({8, 8}, 0, appkit::Driver::Right);
    win.run();
    (void)slotDial;

    auto const it = perf().controllers.byKey.find(key);
    ASSERT_NE(it, perf().controllers.byKey.end());
    EXPECT_EQ(it->second, 74);
    // Several keys may share one controller, so the lookup by number yields a range. It has to be
    // checked for emptiness before its first entry is read.
    auto const [first, last] = perf().controllers.byControl.equal_range(74);
    ASSERT_NE(first, last);
    auto const* filter = std::get_if<QX::SlotFilter>(&std::get<2>(first->second));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->slot, slotRef->uuid);
    EXPECT_EQ(filter->program.get(), slotRef->program.get()) << "the program the slot plays, as a document keeps it";
    EXPECT_EQ(ed.queue().size(), steps + 1) << "one undoable step";

    // Measured before the controller moves, as the reference for the silent level. The comparison
    // below allows one percent of it instead of asking for exact silence.
    float const loud = level();
    rig.send({enginefixture::cc(74, 0)});
    rig.render();
    EXPECT_EQ(slotRef->volume, 0.0f) << "the controller moved the slot's volume";
    EXPECT_GT(loud, 0.01f);
    EXPECT_LT(level(), loud * 0.01f);

    // The binding was made for the program the slot showed: once the slot
    // plays another, the controller leaves the slot alone.
    QX::ProgramRef const shown = slotRef->program;
    {
        std::lock_guard lock(rig.q->processLock);
        slotRef->program = KRLib::make_ref<QX::Program>();
    }
    // The controller has already brought the volume to 0. Raising it to 1 first makes the next
    // check meaningful, since a controller value of 0 that was wrongly obeyed would otherwise
    // change nothing.
    slotRef->volume = 1.0f;
    rig.send({enginefixture::cc(74, 0)});
    rig.render();
    EXPECT_EQ(slotRef->volume, 1.0f) << "the slot plays another program";
    {
        std::lock_guard lock(rig.q->processLock);
        slotRef->program = shown;
    }
    // The volume is still 1 from the step above, so reaching 0 now can come from this message
    // alone.
    rig.send({enginefixture::cc(74, 0)});
    rig.render();
    EXPECT_EQ(slotRef->volume, 0.0f) << "back on its program, the slot follows the controller again";

    // A single undo is enough, which also shows that the controller moves in between put no steps
    // of their own on top of the binding.
    ed.queue().undo();
    EXPECT_TRUE(perf().controllers.empty()) << "undo takes the binding back";
}

// Choosing a binding's checked entry lets it go, an undoable step as
// making it was: undo brings the binding back.
TEST_F(MappableControl, LettingABindingGoIsAStepUndoBringsBack) {
    struct Case {
        std::vector<std::string> bind, unbind;
        bool controller;
    };
    // Binding goes through a submenu, while the bound entry is then found in the menu itself under
    // another title: "005: 5" becomes "Param 5".
    for (auto const& c : {Case{{"Midi CC", "", "", "074: Sound Brightness"}, {"Sound Brightness"}, true},
                          Case{{"Auto", "005: 5"}, {"Param 5"}, false}}) {
        SCOPED_TRACE(c.unbind.front());
        auto bound = [&] { return c.controller ? !perf().controllers.empty() : !perf().automation.empty(); };
        rightClick(c.bind);
        ASSERT_TRUE(bound());
        // Counted after binding, so the one extra step below is the unbinding alone.
        std::size_t const steps = ed.queue().size();
        rightClick(c.unbind);
        EXPECT_FALSE(bound());
        EXPECT_EQ(ed.queue().size(), steps + 1) << "one undoable step";
        ed.queue().undo();
        EXPECT_TRUE(bound()) << "undo brings the binding back";
        // The second undo reverts the binding itself, which also leaves the key unbound for the
        // next case.
        ed.queue().undo();
        EXPECT_FALSE(bound());
    }
}

// Learning started on a slot editor's control belongs to that editor: when
// the editor goes (its slot undone, its view rebuilt) the learning ends, and
// a controller moved afterwards binds nothing. Learning the top-level editor
// started outlives any slot editor.
TEST_F(MappableControl, LearningEndsWithTheSlotEditorThatStartedIt) {
    // Held by pointer so that the test can end the editor's life halfway through.
    auto slot = std::make_unique<SlotEditor>(ed, slotRef);
    auto model =
        QX::Ui::select_model<ZEZuvu::Mix::LinearGain>(ed, ed.ss(), QX::Ui::member_field(&QX::ProgramSlot::volume));
    auto* slotDial = &win.put(QX::Ui::make_mappable<KRUi::Dial>(*slot, key, model), KRUi::Rect(0, 0, 16, 16));
    rightClick({"Listen"}, {8, 8});
    ASSERT_EQ(ed.qx().automation().listening(), key);
    // The control was made for the slot editor, so it leaves the window before that editor is
    // destroyed.
    win.frame->removeChild(slotDial);
    slot.reset();
    EXPECT_FALSE(ed.qx().automation().listening()) << "the control no longer shows learning";
    rig.send({enginefixture::cc(20, 64)});
    rig.render();
    // A controller heard while rendering becomes a binding in onIdle, which the test calls itself.
    // Without this call the check below would pass even if learning were still on.
    ed.qx().automation().onIdle();
    EXPECT_TRUE(perf().controllers.empty()) << "nothing learned for an editor that went";

    // Now the fixture's dial, made with the top-level editor. The controller steps that follow
    // repeat those above, so the different outcome comes from who started the learning.
    rightClick({"Listen"});
    ASSERT_EQ(ed.qx().automation().listening(), key);
    { SlotEditor passing(ed, slotRef); }
    EXPECT_EQ(ed.qx().automation().listening(), key) << "a slot editor ends only its own learning";
    rig.send({enginefixture::cc(20, 64)});
    rig.render();
    ed.qx().automation().onIdle();
    EXPECT_EQ(perf().controllers.byKey.count(key), 1u);
}

TEST_F(MappableControl, AutomationSlotDrivesTheSoundAndGesturesReachTheHost) {
    std::size_t const steps = ed.queue().size();
    rightClick({"Auto", "005: 5"});
    auto const it = perf().automation.byKey.find(key);
    ASSERT_NE(it, perf().automation.byKey.end());
    EXPECT_EQ(it->second, 5);
    EXPECT_EQ(ed.queue().size(), steps + 1);
    EXPECT_EQ(ed.qx().automation().parameter(key), 5);

    ZEZuvu::ParameterHandler& params = *rig.q->parameters();
    // The host's range of 0 to 1 maps linearly to a gain of 0 to 2: 1.0 gives 2.0 and 0.25 gives
    // 0.5. The two peaks should therefore stand at 0.5 / 2.0 = 0.25.
    params.value(5, 1.0);
    EXPECT_FLOAT_EQ(slotRef->volume, 2.0f);
    float const full = level();
    params.value(5, 0.25);
    EXPECT_FLOAT_EQ(slotRef->volume, 0.5f);
    float const quarter = level();
    EXPECT_GT(full, 0.01f);
    EXPECT_NEAR(quarter / full, 0.25, 0.02) << "the host's automation slot sets the slot's gain";

    // A drag of the automated control is one gesture for the host.
    host.heard.clear();
    win.move({50, 50});
    win.press({50, 50});
    // Five moves, at y 48, 42, 36, 30 and 24, which the log folds into one change. Dragging
    // upwards raises the value, so the volume ends above the 0.5 it started from.
    for (int y = 48; y >= 24; y -= 6) win.drag({50, double(y)});
    win.release({50, 24});
    win.run();
    EXPECT_EQ(host.heard, (std::vector<std::string>{"begin 5", "change 5", "end 5"}));
    EXPECT_GT(slotRef->volume, 0.5f);

    std::vector<Shown> const seen = rightClick({"Param 5"});
    // An unbound key shows five entries; the binding adds the sixth, at index 5. It is still
    // checked here because the list was copied before the choice removed it.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[4].title, "Listen");
    EXPECT_FALSE(seen[4].enabled) << "a host-automated key cannot learn";
    EXPECT_EQ(seen[5].title, "Param 5");
    EXPECT_TRUE(seen[5].checked);
    EXPECT_TRUE(perf().automation.empty()) << "choosing the bound slot removes it";

    host.heard.clear();
    win.press({50, 50});
    win.drag({50, 40});
    win.release({50, 40});
    win.run();
    EXPECT_TRUE(host.heard.empty()) << "a key without a host parameter makes no gestures";
}

TEST_F(MappableControl, ListenLearnsTheNextControllerAndASecondListenStops) {
    rightClick({"Listen"});
    EXPECT_EQ(ed.qx().automation().listening(), key);
    // The menu is copied while learning is still on, hence the checked entry, and choosing it then
    // switches learning off.
    std::vector<Shown> const again = rightClick({"Listen"});
    ASSERT_GE(again.size(), 5u);
    EXPECT_TRUE(again[4].checked) << "learning this key shows checked";
    EXPECT_FALSE(ed.qx().automation().listening());
    rig.send({enginefixture::cc(20, 64)});
    rig.render();
    ed.qx().automation().onIdle();
    EXPECT_TRUE(perf().controllers.empty()) << "stopped learning assigns nothing";

    std::size_t const steps = ed.queue().size();
    rightClick({"Listen"});
    rig.send({enginefixture::cc(20, 64, 0, 3)});
    rig.render();
    ed.qx().automation().onIdle();
    auto const it = perf().controllers.byKey.find(key);
    ASSERT_NE(it, perf().controllers.byKey.end());
    EXPECT_EQ(it->second, 20);
    auto const [first, last] = perf().controllers.byControl.equal_range(20);
    ASSERT_NE(first, last);
    // The filter is a variant: a channel for a control of the top-level editor, a SlotFilter for
    // one of a slot editor.
    auto const* channel = std::get_if<ZEZuvu::Midi::Channel>(&std::get<2>(first->second));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(*channel, ZEZuvu::Midi::Omni) << "the top-level editor's controls listen on every channel";
    // Although the binding is made in onIdle and not by a menu choice, it is still one undoable
    // step.
    EXPECT_EQ(ed.queue().size(), steps + 1);

    std::vector<Shown> const bound = rightClick({"Continuous controller 20"});
    ASSERT_EQ(bound.size(), 6u);
    EXPECT_TRUE(bound[5].checked);
    EXPECT_TRUE(perf().controllers.empty()) << "choosing the bound controller removes it";
}

} // namespace
