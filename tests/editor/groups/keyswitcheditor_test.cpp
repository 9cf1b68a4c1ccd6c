// The key switch editor as a user works it: it shows the active group's
// conditions, writes every selected group and gives groups without
// conditions a default record on the first write, keeps every control but
// "Enabled" off while the conditions are not in force, removes the records
// of all selected groups at once, one undo step per gesture, and the
// conditions decide whether the group sounds.
#include "tests/editor/groups/groupsfixture.h"

#include "ui/checkbox.h"
#include "ui/textslider.h"

namespace {

using namespace groupsfixture;
using editorfixture::BankImage;

// Puts the editor in a window over the fixture's slot and reaches its controls by style id. Clicks
// and typing go through the window as real events, while the tests read results from the groups
// themselves. The base class is built first, so the slot exists when the editor is made for it.
struct SwitchSetup : GroupsSetup {
    WidgetWindow win{Point(760, 110)};
    KRLib::Ref<QX::Ui::KeySwitchEditor> editor = KRLib::make_ref<QX::Ui::KeySwitchEditor>(slot);

    SwitchSetup() {
        win.put(editor, Rect(0, 0, 760, 110));
        win.open();
        win.run();
    }
    // Looks through the direct children only. An unknown id throws, so a misspelled one fails the
    // test instead of passing as a control that did nothing.
    KRUi::Component& control(char const* id) const {
        for (auto const& c : editor->children())
            if (c->styleid() == id) return *c;
        throw std::out_of_range(id);
    }
    KRUi::Point centre(char const* id) const {
        KRUi::Component& c = control(id);
        // A control's area is in its parent's coordinates, so the parent does the conversion to
        // the frame coordinates that clicks use.
        return c.parent()->localToFrame(c.area().center());
    }
    void click(char const* id) {
        win.click(centre(id));
        win.run();
    }
    // A double click starts typing over the whole text; Return commits.
    void type(char const* id, std::string const& text) {
        KRUi::Point const p = centre(id);
        win.click(p);
        // The last argument is the click count: this is the second click at the same point, which
        // makes it a double click.
        win.click(p, 0, appkit::Driver::Left, 2);
        win.run();
        win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
    // The cast is unchecked, so the id has to be that of a text slider; the check box and the
    // Remove button do not qualify.
    std::string text(char const* id) const { return static_cast<KRUi::TextSlider&>(control(id)).text(); }
    // Samples some of the controls that follow the conditions. True means all sampled ones are on;
    // false means at least one is off, not that all are.
    bool enabledControls() const {
        for (char const* id : {"keyswitch-remove", "keyswitch-rr-src", "keyswitch-seq-pos", "keyswitch-rand-hi",
                               "keyswitch-source", "keyswitch-bpm-lo", "keyswitch-key-lo", "keyswitch-key-prev"})
            if (!control(id).enabled()) return false;
        return true;
    }
};

// The controls that are off while no conditions are in force. "keyswitch-enable" is left out on
// purpose, as it stays usable to turn them on.
char const* const rule[] = {"keyswitch-remove",    "keyswitch-rr-src",   "keyswitch-seq-pos", "keyswitch-seq-range",
                            "keyswitch-rand-lo",   "keyswitch-rand-hi",  "keyswitch-source",  "keyswitch-range-lo",
                            "keyswitch-range-hi",  "keyswitch-bpm-lo",   "keyswitch-bpm-hi",  "keyswitch-key-lo",
                            "keyswitch-key-hi",    "keyswitch-key-down", "keyswitch-key-up",  "keyswitch-key-last",
                            "keyswitch-key-prev"};

// With nothing selected there is no group to write to. "Enabled" can still be clicked, but the
// click must neither create a record nor leave an undo step.
TEST(KeySwitchEditor, WithoutAGroupItShowsTheDefaultsAndChangesNothing) {
    SwitchSetup s;
    s.slot.groups.clear();
    s.win.run();
    for (char const* id : rule) EXPECT_FALSE(s.control(id).enabled()) << id;
    EXPECT_TRUE(s.control("keyswitch-enable").enabled());
    // The default key is -1, meaning none, and is shown as an empty text rather than as a number.
    EXPECT_EQ(s.text("keyswitch-key-lo"), "") << "no key shows empty";
    EXPECT_EQ(s.text("keyswitch-seq-pos"), "0");
    BankImage const before(s.rig.bank());
    s.click("keyswitch-enable");
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
    EXPECT_FALSE(s.queue().hasUndo());
    for (auto const& g : s.groups) EXPECT_FALSE(g->keySwitch);
}

TEST(KeySwitchEditor, EnablingGivesEverySelectedGroupARecord) {
    SwitchSetup s;
    // Passing true starts a new selection and false adds to it, so the first two groups are
    // selected and the third serves as the control.
    s.slot.groups.insert_at(0, true);
    s.slot.groups.insert_at(1, false);
    s.win.run();
    EXPECT_FALSE(s.enabledControls());
    TestImage const off = s.win.shot("keyswitch-editor-off");
    BankImage const before(s.rig.bank());
    s.click("keyswitch-enable");
    for (std::size_t i : {0u, 1u}) {
        ASSERT_TRUE(s.groups[i]->keySwitch) << i;
        EXPECT_TRUE(s.groups[i]->keySwitch->enabled);
        EXPECT_EQ(s.groups[i]->keySwitch->keyLo, -1) << "a default record";
    }
    EXPECT_FALSE(s.groups[2]->keySwitch);
    s.win.run();
    EXPECT_TRUE(s.enabledControls());
    TestImage const on = s.win.shot("keyswitch-editor");
    KRUi::Point const remove = s.centre("keyswitch-remove");
    // Compares a box of 25 by 11 pixels around the middle of the Remove button, with a small
    // tolerance per pixel. Both shots are of the same window, so one position fits both.
    auto const same = [&](TestImage const& a, TestImage const& b) {
        for (int y = int(remove.y) - 5; y <= int(remove.y) + 5; ++y)
            for (int x = int(remove.x) - 12; x <= int(remove.x) + 12; ++x)
                if (!nearColor(a.at(x, y), b.at(x, y), 4)) return false;
        return true;
    };
    EXPECT_FALSE(same(on, off)) << "the enabled Remove button looks disabled";

    // Clearing "Enabled" keeps the records and turns the controls off.
    s.click("keyswitch-enable");
    EXPECT_TRUE(s.groups[1]->keySwitch);
    EXPECT_FALSE(s.groups[1]->keySwitch->enabled);
    EXPECT_FALSE(s.enabledControls());
    // Two gestures, two steps: the first undo turns the conditions on again, the second removes
    // the records that enabling had created.
    s.queue().undo();
    s.queue().undo();
    EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
}

// One group has a record and two have none. A single typed value must reach all three, add default
// records where they are missing and leave the other fields of the existing record alone.
TEST(KeySwitchEditor, AWriteCreatesMissingRecordsAndKeepsTheOthersFields) {
    SwitchSetup s;
    // Written straight into the group and so outside the history: the undo below takes back only
    // the typing and this record survives it.
    s.groups[0]->keySwitch = KRLib::copy_ptr<QX::KeySwitch>(new QX::KeySwitch());
    s.groups[0]->keySwitch->enabled = true;
    s.groups[0]->keySwitch->seqPos = 3;
    s.slot.groups.select_all();
    // The controls follow the active group, so the one whose conditions are enabled has to be
    // active for the field to accept typing.
    s.slot.groups.insert_at(0, false); // the group with a record active
    s.win.run();
    s.type("keyswitch-range-hi", "100");
    for (auto const& g : s.groups) {
        ASSERT_TRUE(g->keySwitch);
        EXPECT_EQ(g->keySwitch->rangeHi, 100);
    }
    EXPECT_EQ(s.groups[0]->keySwitch->seqPos, 3);
    EXPECT_EQ(s.groups[1]->keySwitch->seqPos, 0);
    // A record made by writing a value starts with the defaults, which means disabled; only the
    // check box turns conditions on.
    EXPECT_FALSE(s.groups[1]->keySwitch->enabled);
    s.queue().undo();
    // Undo restores a record as a copy: compare values, not identities.
    EXPECT_FALSE(s.groups[1]->keySwitch);
    EXPECT_FALSE(s.groups[2]->keySwitch);
    ASSERT_TRUE(s.groups[0]->keySwitch);
    EXPECT_EQ(s.groups[0]->keySwitch->rangeHi, 0);
    EXPECT_EQ(s.groups[0]->keySwitch->seqPos, 3);
}

// A click into a field, a gesture of a slider that comes back to where it
// started, or a commit of the same text changes nothing: no undo step, for
// groups with records and for groups that have none yet.
TEST(KeySwitchEditor, AGestureThatChangesNothingLeavesNoUndoStep) {
    // Each gesture runs on a setup of its own with all groups selected. With records set, the
    // conditions are enabled first, so the gesture meets working controls.
    struct Case {
        char const* name;
        bool records;
        std::function<void(SwitchSetup&)> gesture;
    } const cases[] = {
        {"click and Escape in a key field", true,
         [](SwitchSetup& s) {
             s.click("keyswitch-key-lo");
             s.win.key(27, 53);
             s.win.run();
         }},
        {"click into a slider", true, [](SwitchSetup& s) { s.click("keyswitch-seq-pos"); }},
        {"the same text typed again", true, [](SwitchSetup& s) { s.type("keyswitch-bpm-lo", "0"); }},
        {"click into a slider of a group without a record", false,
         [](SwitchSetup& s) { s.click("keyswitch-seq-pos"); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchSetup s;
        s.slot.groups.select_all();
        if (c.records) {
            s.click("keyswitch-enable");
            ASSERT_TRUE(s.groups[0]->keySwitch);
        }
        s.win.run();
        // Counted after the preparation, because enabling has already put a step of its own into
        // the history.
        std::size_t const steps = s.queue().size();
        BankImage const before(s.rig.bank());
        c.gesture(s);
        EXPECT_EQ(BankImage(s.rig.bank()).difference(before), "");
        EXPECT_EQ(s.queue().size(), steps) << s.queue().undoName();
        // In the case without records this also shows that a mere click does not create them.
        for (auto const& g : s.groups) EXPECT_EQ(bool(g->keySwitch), c.records);
    }
}

// Values are limited when stored and rounded only for display: 0.12345 is kept in full and shown
// as "0.123", while 700 beats per minute is stored as 500. Text that is no number leaves 0, which
// is also the default. Keys are typed as note names, C1 being key 24.
TEST(KeySwitchEditor, TypedValuesStayWithinTheirRanges) {
    struct Case {
        char const* id;
        char const* typed;
        std::function<double(QX::KeySwitch const&)> field;
        double stored;
        char const* shown;
    } const cases[] = {
        {"keyswitch-rand-hi", "2", [](QX::KeySwitch const& k) { return k.randHi; }, 1, "1"},
        {"keyswitch-rand-lo", "0.12345", [](QX::KeySwitch const& k) { return k.randLo; }, 0.12345, "0.123"},
        {"keyswitch-bpm-hi", "700", [](QX::KeySwitch const& k) { return k.bpmHi; }, 500, "500"},
        {"keyswitch-bpm-lo", "120.456", [](QX::KeySwitch const& k) { return k.bpmLo; }, 120.456, "120"},
        {"keyswitch-seq-pos", "250", [](QX::KeySwitch const& k) { return k.seqPos; }, 100, "100"},
        {"keyswitch-bpm-lo", "fast", [](QX::KeySwitch const& k) { return k.bpmLo; }, 0, "0"},
        {"keyswitch-key-down", "C1", [](QX::KeySwitch const& k) { return k.keyDown; }, 24, "C1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.typed);
        SwitchSetup s;
        s.slot.groups.insert_at(1, true);
        // Comes before the typing because the other controls are off until the conditions are in
        // force.
        s.click("keyswitch-enable");
        s.type(c.id, c.typed);
        ASSERT_TRUE(s.groups[1]->keySwitch);
        // The tolerance is finer than the display: storing the rounded 0.123 would miss 0.12345 by
        // 0.00045 and fail.
        EXPECT_NEAR(c.field(*s.groups[1]->keySwitch), c.stored, 0.0001);
        EXPECT_EQ(s.text(c.id), c.shown);
    }
}

// The value typed before removing differs from the default, so undo has to bring back the old
// contents and not just fresh records.
TEST(KeySwitchEditor, RemoveDeletesTheRecordsOfEverySelectedGroupInOneStep) {
    SwitchSetup s;
    s.slot.groups.select_all();
    s.click("keyswitch-enable");
    s.type("keyswitch-seq-range", "4");
    std::size_t const steps = s.queue().size();
    s.click("keyswitch-remove");
    // Exactly one more step, although three records go.
    EXPECT_EQ(s.queue().size(), steps + 1);
    for (auto const& g : s.groups) EXPECT_FALSE(g->keySwitch);
    s.win.run();
    EXPECT_FALSE(s.enabledControls());
    s.queue().undo();
    for (auto const& g : s.groups) {
        ASSERT_TRUE(g->keySwitch);
        EXPECT_EQ(g->keySwitch->seqLength, 4);
        EXPECT_TRUE(g->keySwitch->enabled);
    }
}

// Shows that the condition reaches the engine: the same note is played before it is set, with the
// switch key up, with it held and after everything is undone.
TEST(KeySwitchEditor, AKeyDownConditionSilencesTheGroupUntilUndone) {
    SwitchSetup s;
    // Set directly and so not in the history; undoing everything at the end leaves the first group
    // muted, and what is heard is still the second one.
    s.groups[0]->muted = QX::Soloable::Muted::True; // only the second group sounds
    s.slot.groups.insert_at(1, true);
    EXPECT_GT(s.play(70), 0.05f);
    s.click("keyswitch-enable");
    // The switch keys lie within the keyboard range of the selectors.
    s.type("keyswitch-key-lo", "C0");
    // C0 to C2 is key 12 to 36, which takes in the switch key C1, key 24.
    s.type("keyswitch-key-hi", "C2");
    s.type("keyswitch-key-down", "C1");
    ASSERT_EQ(s.groups[1]->keySwitch->keyDown, 24);
    EXPECT_EQ(s.play(70), 0.0f) << "the group sounds without its switch key held";
    // Held across the next play() and rendered briefly first, so that the engine knows of it
    // before key 70 starts. play() clears the output buffer, so this lead-in is not measured.
    s.rig.send({enginefixture::on(24, 100)});
    s.rig.render(2);
    EXPECT_GT(s.play(70), 0.05f) << "the held switch key does not let the group sound";
    s.rig.send({enginefixture::off(24)});
    // Lets the released switch key run out before the last measurement, which is to show that no
    // key is needed any more.
    s.rig.render(40);
    while (s.queue().hasUndo()) s.queue().undo();
    EXPECT_FALSE(s.groups[1]->keySwitch);
    EXPECT_GT(s.play(70), 0.05f);
}

} // namespace
