// Sound, key-switch, modulation and arpeggiator snapshots through a slot
// editor: what each restores and leaves alone, and how sounding voices
// follow a restored modulation curve.
#include "editor/core/soundsnapshots.h"

#include <gtest/gtest.h>

#include "editor/core/editing.h"
#include "editor/core/sloteditor.h"
#include "tests/editor/snapshotfixture.h"

using namespace QX;
using QX::Ui::Editing;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using snapshotfixture::World;
using State = Editor::State;
using Curve = ZEZuvu::Modulation::Curve::ModMapping;

namespace {

// How many modulation rows of sounding voices apply the curve.
int rowsOn(World& w, const Curve* curve) {
    int n = 0;
    for (const Voice& v : w.plugin().voices) {
        if (!v.active()) continue;
        // A row that uses the curve both for its source and for its via adds two. Curves are
        // compared by address, so another object of the same shape does not count.
        for (const auto& row : v.rows()) n += (row.sourceCurve == curve) + (row.viaCurve == curve);
    }
    return n;
}

} // namespace

TEST(ModulationSnapshot, SoundingVoicesFollowTheCurveTheEntryHolds) {
    World w;
    Modulation::Entry& entry = w.s.program->sounds[0]->entries[0];
    entry.source = Modulation::Source::ModWheel;
    entry.destination = Modulation::Dest::Pan;
    entry.amount = 0.5f;
    entry.src_curve = Curve::curve(ZEZuvu::Modulation::Curve::Exponential2);
    // The address serves as the curve's identity in the checks below, which ask for this very
    // object and not for an equal one.
    const Curve* first = entry.src_curve.get();
    // The note starts after the entry is set up, so the voice's rows are built with the first
    // curve. The assertion after it makes sure there is a row to follow.
    w.play(40); // group a1, sound 0
    ASSERT_GT(rowsOn(w, first), 0);

    SlotEditor editor(w.editor(), w.s.slot);
    // The edit works on the selected entry of the selected sound, so both selections must be made
    // before it opens.
    editor.sounds.insert_at(0, true);
    editor.entries.insert_at(0, true);
    {
        Editing edit(editor, State::ModEntry, "");
        entry.src_curve = Curve::curve(ZEZuvu::Modulation::Curve::Logarithmic1);
    }
    const Curve* second = entry.src_curve.get();
    // The note sounds throughout: closing the edit must already have moved its rows from the first
    // curve to the second, without a new note being played.
    EXPECT_EQ(rowsOn(w, first), 0);
    EXPECT_GT(rowsOn(w, second), 0);

    editor.queue().undo();
    EXPECT_EQ(entry.src_curve.get(), first) << "the curve object itself comes back";
    EXPECT_EQ(rowsOn(w, second), 0);
    EXPECT_GT(rowsOn(w, first), 0);
    editor.queue().redo();
    EXPECT_GT(rowsOn(w, second), 0);

    // An amount change re-points nothing.
    const int before = rowsOn(w, second);
    {
        Editing edit(editor, State::ModEntry, "");
        entry.amount = 0.75f;
    }
    editor.queue().undo();
    // The second curve was in place before and after this edit, so the rows stay on it while the
    // amount goes from 0.75 back to 0.5.
    EXPECT_EQ(rowsOn(w, second), before);
    EXPECT_EQ(entry.amount, 0.5f);
}

TEST(ModulationSnapshot, KeepsOnlyTheChangedEntriesAndTouchesTheSound) {
    World w;
    SoundParams& sound = *w.s.program->sounds[0];
    // The snapshot is built by hand, without an Editing, so the test itself calls prune() and
    // undo() and can look at the entries in between.
    QX::Ui::CopyModEntry snapshot(w.editor(), State::ModMatrix, sound, sound.entries);
    EXPECT_EQ(snapshot.entries().size(), 16u);
    const auto count = sound.modcount();
    sound.entries[7].amount = 0.3f;
    // false means there is something to keep. Of the 16 copied entries only the one for index 7
    // remains, and the sound's counter has gone up.
    EXPECT_FALSE(snapshot.prune());
    EXPECT_EQ(snapshot.entries().size(), 1u);
    EXPECT_GT(sound.modcount(), count);
    snapshot.undo();
    EXPECT_EQ(sound.entries[7].amount, 0.0f);
    EXPECT_EQ(sound.modcount(), count);

    QX::Ui::CopyModEntry untouched(w.editor(), State::ModMatrix, sound, sound.entries);
    EXPECT_TRUE(untouched.prune());
}

TEST(ModulationSnapshot, WithNoSoundSelectedTheEmptySoundsMatrixIsTaken) {
    World w;
    SlotEditor editor(w.editor(), w.s.slot);
    editor.sounds.clear();
    const std::size_t steps = editor.queue().size();
    { Editing edit(editor, State::ModMatrix, ""); }
    // With no sound selected the edit still opens and closes in good order, and as nothing was
    // changed it leaves no step.
    EXPECT_EQ(editor.queue().size(), steps);
}

TEST(SoundSnapshot, UndoLeavesTheModulationMatrixAndIdentityAlone) {
    World w;
    SoundParams& sound = *w.s.program->sounds[0];
    const KRLib::UUID uuid = sound.uuid;
    SlotEditor editor(w.editor(), w.s.slot);
    editor.sounds.insert_at(0, true);
    {
        Editing edit(editor, State::Sound, "");
        sound.volume = 0.25f;
        sound.filter1.cutoff = 500.0f;
        // This change falls inside the edit, but State::Sound does not cover the entries. The undo
        // resets volume to 1 and leaves this amount at 0.5.
        sound.entries[1].amount = 0.5f; // not the sound block's
    }
    editor.queue().undo();
    EXPECT_EQ(sound.volume, 1.0f);
    EXPECT_EQ(sound.entries[1].amount, 0.5f);
    EXPECT_TRUE(sound.uuid == uuid);
}

TEST(KeySwitchSnapshot, AGroupWithAKeySwitchAlwaysLeavesAStepAndAGroupWithoutGetsNoneBack) {
    World w;
    auto* k = new KeySwitch;
    // A value to recognise the copy by when it comes back after the undo.
    k->keyLo = 10;
    w.a1->keySwitch.reset(k);
    SlotEditor editor(w.editor(), w.s.slot);
    editor.groups.insert_at(0, true);
    editor.groups.insert_at(1);
    const std::size_t steps = editor.queue().size();
    { Editing edit(editor, State::KeySwitch, ""); }
    // With no way to compare two key switches, the snapshot cannot find them unchanged and is
    // kept, even though this edit did nothing.
    EXPECT_EQ(editor.queue().size(), steps + 1) << "key switches have no equality";
    EXPECT_EQ(editor.queue().undoName(), "Edit KeySwitch");

    {
        Editing edit(editor, State::KeySwitch, "");
        w.a2->keySwitch.reset(new KeySwitch);
    }
    editor.queue().undo();
    // The group had no key switch when the edit opened, so the undo has to remove the new one
    // rather than leave it with older values.
    EXPECT_EQ(w.a2->keySwitch.get(), nullptr);
    // The other group gets the copy taken when the edit opened.
    ASSERT_NE(w.a1->keySwitch.get(), nullptr);
    // The value is compared and not the address, since the undo hands back a copy.
    EXPECT_EQ(w.a1->keySwitch->keyLo, 10);
}

TEST(ArpSnapshot, DroppedWhenNothingChanged) {
    World w;
    QX::Ui::CopyArp snapshot(w.editor(), *w.s.slot);
    w.s.slot->arps.patterns[0].steps[0].semi = 3;
    // The step is written and then put back to 0, so prune() finds the contents equal and reports
    // that the snapshot can be dropped.
    w.s.slot->arps.patterns[0].steps[0].semi = 0;
    EXPECT_TRUE(snapshot.prune());
    EXPECT_EQ(snapshot.name(), "Arpeggiator settings");
}
