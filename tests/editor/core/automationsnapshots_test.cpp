// Automation-map and effect-parameter snapshots: bindings of deleted
// targets go with them and come back on undo, filters alone are no change,
// MIDI learn ends with the edit, and an effect moved back records nothing.
#include "editor/core/automationsnapshots.h"

#include <gtest/gtest.h>

#include "editor/core/editing.h"
#include "sampler/automationparams.h"
#include "sampler/automationtargets.h"
#include "tests/editor/snapshotfixture.h"

using namespace QX;
using QX::Ui::Editing;
using QX::Ui::Editor;
using snapshotfixture::Image;
using snapshotfixture::World;
using State = Editor::State;

namespace {

// Slot B's volume on host parameter 3 and controller 20; sound 0's pan on
// host parameter 4.
void mapSome(World& w) {
    // The helper writes straight into the current performance's tables with no Editing open, so
    // these bindings are the starting state of each test and not a step to undo.
    Performance& p = *w.live().current;
    const mapping_key slotVolume{w.slotB->uuid, std::uint32_t(QX::Mapped::Slot_Volume)};
    const mapping_key soundPan{w.s.program->sounds[0]->uuid, std::uint32_t(QX::Mapped::Pan)};
    // One key, the target's uuid with a parameter id, serves both tables. Slot B's volume
    // therefore sits under the same key in automation and in controllers, and a deletion has to
    // clear it from both.
    p.automation.map(slotVolume, 3, make_slot_parameter(*w.slotB, std::uint32_t(QX::Mapped::Slot_Volume)));
    p.automation.map(soundPan, 4, make_sound_parameter(*w.s.program->sounds[0], std::uint32_t(QX::Mapped::Pan)));
    p.controllers.map(slotVolume, 20, make_slot_parameter(*w.slotB, std::uint32_t(QX::Mapped::Slot_Volume)),
                      ControllerFilter(ZEZuvu::Midi::Channel(16)));
}

} // namespace

// The edit touches nothing but the slot list. That the bindings go too is the work of the Editing
// scope, which ends before the checks begin.
TEST(AutomationSnapshot, DeletingAMappedSlotTakesItsBindingsAlongAndUndoBringsThemBack) {
    World w;
    mapSome(w);
    Editor& editor = w.editor();
    Performance& p = *w.live().current;
    const Image before(w.bank());
    {
        Editing edit(editor, State::SlotList, "");
        std::erase(p.slots, w.slotB);
    }
    // The key is built from w.slotB again, since the erase took the slot out of p.slots only.
    const mapping_key slotVolume{w.slotB->uuid, std::uint32_t(QX::Mapped::Slot_Volume)};
    EXPECT_FALSE(p.automation.byKey.contains(slotVolume));
    EXPECT_FALSE(p.controllers.byKey.contains(slotVolume));
    // mapSome put two bindings in this table, on host parameters 3 and 4. Taking away the slot's
    // leaves the one on 4.
    EXPECT_EQ(p.automation.byKey.size(), 1u) << "the sound's binding stays";
    const Image after(w.bank());

    editor.queue().undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    EXPECT_TRUE(p.automation.byKey.contains(slotVolume));
    editor.queue().redo();
    EXPECT_EQ(after.differs(w.bank()), "");
    // The redo has to clear the controller table as well, not just drop the slot from the list
    // again.
    EXPECT_FALSE(p.controllers.byKey.contains(slotVolume));
}

// A binding whose target has gone (a document may hold one) is dropped by
// the next mapping edit, and the binding that edit assigns stays; undo
// gives back the table as it was before, redo the one the edit left.
TEST(AutomationSnapshot, AnAssignmentBesideABindingWhoseTargetHasGoneStays) {
    World w;
    mapSome(w);
    Editor& editor = w.editor();
    Performance& p = *w.live().current;
    const mapping_key slotVolume{w.slotB->uuid, std::uint32_t(QX::Mapped::Slot_Volume)};
    // The uuid is made here and given to no object, so nothing in the performance answers to this
    // key. The parameter mapped under it below is slot B's and does exist: it is the key that
    // makes the binding stale.
    const mapping_key gone{KRLib::UUID(), std::uint32_t(QX::Mapped::Pan)};
    p.automation.map(gone, 9, make_slot_parameter(*w.slotB, std::uint32_t(QX::Mapped::Slot_Volume)));
    const mapping_key slotPan{w.slotB->uuid, std::uint32_t(QX::Mapped::Slot_Pan)};
    // Taken with the stale binding still in the table, so undo must bring that one back too, not
    // only remove the new one.
    const Image before(w.bank());
    {
        Editing edit(editor, State::Automation, "");
        // Host parameter 5 is free, as 3, 4 and 9 are in use, so the new binding displaces none of
        // the others.
        p.automation.map(slotPan, 5, make_slot_parameter(*w.slotB, std::uint32_t(QX::Mapped::Slot_Pan)));
    }
    EXPECT_TRUE(p.automation.byKey.contains(slotPan)) << "the assigned binding stays";
    EXPECT_FALSE(p.automation.byKey.contains(gone)) << "the binding whose target has gone goes";
    EXPECT_TRUE(p.automation.byKey.contains(slotVolume));
    const Image after(w.bank());
    editor.queue().undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    editor.queue().redo();
    EXPECT_EQ(after.differs(w.bank()), "");
    EXPECT_TRUE(p.automation.byKey.contains(slotPan));
}

TEST(AutomationSnapshot, AFilterAloneIsNoChange) {
    World w;
    mapSome(w);
    Editor& editor = w.editor();
    Performance& p = *w.live().current;
    const mapping_key slotVolume{w.slotB->uuid, std::uint32_t(QX::Mapped::Slot_Volume)};
    const std::size_t steps = editor.queue().size();
    {
        Editing edit(editor, State::Automation, "");
        // Same key and same controller 20 as in mapSome; only the channel filter goes from 16 to
        // 2. That difference must not count as a change.
        p.controllers.map(slotVolume, 20, make_slot_parameter(*w.slotB, std::uint32_t(QX::Mapped::Slot_Volume)),
                          ControllerFilter(ZEZuvu::Midi::Channel(2)));
    }
    EXPECT_EQ(editor.queue().size(), steps);

    {
        Editing edit(editor, State::Automation, "");
        // The filter is the one passed just before, so the move from controller 20 to 21 is what
        // makes the step.
        p.controllers.map(slotVolume, 21, make_slot_parameter(*w.slotB, std::uint32_t(QX::Mapped::Slot_Volume)),
                          ControllerFilter(ZEZuvu::Midi::Channel(2)));
    }
    EXPECT_EQ(editor.queue().size(), steps + 1);
    EXPECT_EQ(editor.queue().undoName(), "Automation Mapping");
}

TEST(AutomationSnapshot, AnEditEndsMidiLearn) {
    World w;
    Automation& automation = w.rig.q->automation();
    automation.listen([](Automation::Learned) {}, mapping_key{w.slotB->uuid, 103});
    ASSERT_TRUE(automation.listening().has_value());
    { Editing edit(w.editor(), State::Automation, ""); }
    // The edit scope had no statements in it: opening and closing it is enough to end listening,
    // whether or not anything changed.
    EXPECT_FALSE(automation.listening().has_value());
}

TEST(EffectSnapshot, ValuesMovedBackRecordNothingAndAChangeUndoes) {
    World w;
    Effect& fx = w.live().current->effects[1];
    // The type is set before the start value is read, because the parameters belong to the unit
    // the type selects.
    fx = Effect::Type::Chorus;
    Editor& editor = w.editor();
    // The effect is put in the selection before any edit opens. The last test here shows the
    // parameter snapshot throwing on a world where no effect was inserted.
    editor.fx().insert_at(1, true);
    const double start = fx.param(0).normalized();
    const std::size_t steps = editor.queue().size();
    {
        Editing edit(editor, State::Effects, "");
        fx.param(0).normalized(0.9);
        // Two writes within one scope, ending on the value read at the start. What counts is the
        // state at both ends of the edit, not that writes took place.
        fx.param(0).normalized(start);
    }
    EXPECT_EQ(editor.queue().size(), steps);

    const Image before(w.bank());
    // Read after the first edit, whose writes may have moved the count, so the comparisons below
    // concern the second edit alone.
    const auto count = fx.modcount();
    {
        Editing edit(editor, State::Effects, "");
        fx.param(0).normalized(0.9);
    }
    ASSERT_EQ(editor.queue().size(), steps + 1);
    EXPECT_EQ(editor.queue().undoName(), "Effect parameters");
    EXPECT_GT(fx.modcount(), count);
    editor.queue().undo();
    EXPECT_EQ(before.differs(w.bank()), "");
    // Undo gives back the count itself. An undo that merely wrote the old values through the
    // parameters could leave it higher.
    EXPECT_EQ(fx.modcount(), count);
}

TEST(EffectSnapshot, UndoGivesBackEveryFrequencyToTheHertz) {
    // Frequencies reach the controls on a remapped scale; undo must not
    // take them through it.
    World w;
    Effect& fx = w.live().current->effects[2];
    fx = Effect::Type::Equalizer;
    Editor& editor = w.editor();
    editor.fx().insert_at(2, true);
    std::vector<std::int32_t> before;
    // stored() reads the value as the unit keeps it, without the normalized scale, and as a whole
    // number. A round trip that turned 880 into 879 would show here.
    for (std::uint64_t i = 0; i < fx.num_params(); ++i)
        if (fx.unit().remapped(i)) before.push_back(ZEZuvu::detail::from_variant<std::int32_t>(fx.unit().stored(i)));
    // Also makes sure that the loop found the two frequencies; otherwise the last comparison could
    // pass on two empty lists.
    ASSERT_EQ(before, (std::vector<std::int32_t>{880, 5000}));
    {
        // Both writes share one scope, so the single undo below takes both back.
        Editing edit(editor, State::Effects, "");
        fx.param(5).normalized(0.37);
        fx.param(2).normalized(0.8);
    }
    editor.queue().undo();
    std::vector<std::int32_t> after;
    for (std::uint64_t i = 0; i < fx.num_params(); ++i)
        if (fx.unit().remapped(i)) after.push_back(ZEZuvu::detail::from_variant<std::int32_t>(fx.unit().stored(i)));
    EXPECT_EQ(after, before);
}

TEST(EffectSnapshot, AnAnchorPastTheSixEffectsFails) {
    World w;
    // No effect was inserted into the selection, and the constructor itself throws, before there
    // is any snapshot to keep.
    EXPECT_THROW(QX::Ui::CopyEffectParams{w.editor()}, std::out_of_range);
}
