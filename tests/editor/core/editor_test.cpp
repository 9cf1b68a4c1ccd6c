// The editor object of an instance and its slot editors: selections that
// follow one another, bank changes, loads and the active slot editor.
#include "tests/editor/editorfixture.h"

#include <functional>

namespace {

using editorfixture::EditorRig;
using QX::Ui::Editing;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using State = Editor::State;

// Each test gets its own instance and bank. The order of the members matters, since ed and bank
// are references obtained from rig.
class EditorTest : public ::testing::Test {
protected:
    EditorRig rig;
    Editor& ed = rig.editor();
    QX::Bank& bank = rig.bank();
};

TEST_F(EditorTest, TheLogViewShowsWhatTheInstanceLogsAfterTheIdleTick) {
    EXPECT_EQ(ed.logs(), std::nullopt);
    rig.q->logger.info("{} waves loaded", 3);
    // A message logged is not yet text to show: logs() stays empty until an idle tick has passed
    // it on.
    EXPECT_EQ(ed.logs(), std::nullopt);
    ed.onIdle();
    auto text = ed.logs();
    ASSERT_TRUE(text);
    // Searches for the formatted message inside the text, so anything the logger puts around it
    // does not matter.
    EXPECT_NE(text->find("3 waves loaded"), std::string::npos);
}

TEST_F(EditorTest, ABankChangeSelectsTheActivePerformance) {
    ASSERT_FALSE(ed.perfs().empty());
    EXPECT_EQ(ed.perfs().set().value(ed.perfs().anchor()).get(), bank.current.get());
    // Compares addresses: the effects selection must work on the list of the current performance
    // itself, not on a list with the same content.
    EXPECT_EQ(ed.fx().set().container(), &bank.current->effects);
}

TEST_F(EditorTest, SelectingAProgramAssignsItToTheSlot) {
    SlotEditor slot(ed, bank.current->slots.front());
    EXPECT_EQ(ed.slotEditor(), &slot);
    // Stops the test unless the rig's program has its two groups, as the lines below call front()
    // on its lists.
    ASSERT_EQ(slot.program().groups.size(), 2u);
    EXPECT_EQ(slot.group().get(), slot.program().groups.front().get());
    EXPECT_EQ(slot.sound().get(), slot.program().sounds.front().get());

    auto third = KRLib::make_ref<QX::Program>();
    auto g = KRLib::make_ref<QX::Group>("only");
    auto sound = KRLib::make_ref<QX::SoundParams>("only");
    // The new program gets exactly one group and one sound, so the selections that follow the
    // program have just one object each to land on.
    third->groups.push_back(g);
    third->sounds.push_back(sound);
    {
        // The list is changed inside an edit so that the slot editor hears of the new program
        // before it is selected below.
        Editing edit(ed, State::ProgramList, "Add");
        bank.programs.push_back(third);
    }
    slot.programs.insert(third, true);
    // One selection sets off a chain: the program is assigned to the slot, its first group and
    // sound are selected, and the region selection moves to that group's own list.
    EXPECT_EQ(slot.slot()->program.get(), third.get());
    EXPECT_EQ(slot.group().get(), g.get());
    EXPECT_EQ(slot.sound().get(), sound.get());
    EXPECT_EQ(slot.regions.set().container(), &g->regions);
}

TEST_F(EditorTest, SelectingARegionSelectsItsWaveAndLoop) {
    SlotEditor slot(ed, bank.current->slots.front());
    auto& regions = slot.program().groups.front()->regions;
    auto wave = regions.back()->wave();
    wave->info().loops.push_back(ZEZuvu::Wave::Loop(0, 100, 1));
    wave->info().loops.push_back(ZEZuvu::Wave::Loop(100, 200, 1));
    // The region points at the second loop. A selection that just took the first loop of the wave
    // would give anchor 0 instead of the 1 expected below.
    regions.back()->loop(1);
    slot.regions.insert(regions.back(), true);
    EXPECT_EQ(slot.wave().get(), wave.get());
    ASSERT_FALSE(slot.loops.empty());
    EXPECT_EQ(slot.loops.anchor(), 1u);
}

TEST_F(EditorTest, SelectingAWaveWithLoopsSelectsTheFirst) {
    SlotEditor slot(ed, bank.current->slots.front());
    bank.waves.back()->info().loops.push_back(ZEZuvu::Wave::Loop(0, 100, 1));
    slot.waves.insert(bank.waves.back(), true);
    // Again a comparison of addresses: the loop selection must have moved to the list of the wave
    // just chosen.
    EXPECT_EQ(slot.loops.set().container(), &bank.waves.back()->info().loops);
    ASSERT_EQ(slot.loops.set().size(), 1u);
    EXPECT_EQ(slot.loops.anchor(), 0u);
    // A wave without loops selects none.
    slot.waves.insert(bank.waves.front(), true);
    EXPECT_TRUE(slot.loops.empty());
}

TEST_F(EditorTest, SelectingAMatrixSelectsItsFirstCell) {
    SlotEditor slot(ed, bank.current->slots.front());
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    {
        Editing edit(ed, State::MatrixList, "");
        bank.matrices.push_back(matrix);
    }
    // Moves the cell selection away from the start first. Otherwise the check for cell (0, 0)
    // would also pass if choosing the matrix left the cells alone.
    slot.cells.insert_at(SlotEditor::Cell(1, 1), true);
    slot.matrices.insert(matrix, true);
    EXPECT_EQ(slot.matrix().get(), matrix.get());
    EXPECT_EQ(slot.cells.set().container(), &matrix->cells());
    ASSERT_EQ(slot.cells.set().size(), 1u);
    EXPECT_EQ(slot.cells.anchor(), SlotEditor::Cell(0, 0));
}

TEST_F(EditorTest, ListEventsResetTheSlotSelections) {
    SlotEditor slot(ed, bank.current->slots.front());
    // Selects both groups, so that removing the last one leaves an index that no longer fits the
    // list.
    slot.groups.select_all();
    {
        Editing edit(slot, State::GroupList, "");
        slot.program().groups.pop_back();
    }
    // The group list shrank: the selection follows it.
    EXPECT_EQ(slot.groups.set().size(), 1u);
    ed.queue().undo();
    EXPECT_EQ(slot.program().groups.size(), 2u);
    // An upper bound: undo brings the second group back, but whether it is selected again is left
    // open. The selection must just not be larger than the list.
    EXPECT_LE(slot.groups.set().size(), 2u);
}

TEST_F(EditorTest, ChoosingAnotherPerformanceMakesItActive) {
    SlotEditor slot(ed, bank.current->slots.front());
    std::vector<State> changes;
    // Declared after the vector it fills by reference, and so destroyed before it.
    KRLib::notification_registration r = ed.events().add([&](Editor::Event const& e) {
        if (e.code == Editor::EditChange) changes.push_back(e.state);
    });
    auto other = bank.performances.back();
    ASSERT_NE(other.get(), bank.current.get());
    ed.perfs().insert(other, true);
    EXPECT_EQ(bank.current.get(), other.get());
    EXPECT_EQ(bank.performances.size(), 2u);
    // Looks the states up in the list instead of comparing it whole, so the test fixes neither
    // their order nor which other changes are announced.
    EXPECT_NE(std::find(changes.begin(), changes.end(), State::Bank), changes.end());
    EXPECT_NE(std::find(changes.begin(), changes.end(), State::ActivePerformance), changes.end());
    // The slot editor still exists but belongs to a slot of the performance just left, so it is no
    // longer the active one. It becomes active again when asked to, a few lines below.
    EXPECT_EQ(ed.slotEditor(), nullptr);
    EXPECT_EQ(ed.perfs().set().value(ed.perfs().anchor()).get(), other.get());
    slot.activate();
    EXPECT_EQ(ed.slotEditor(), &slot);
}

// Choosing a performance is no edit of the bank: whatever else a load of
// the bank would add or drop stays as it was, so the history still gives
// back what it holds.
TEST_F(EditorTest, ChoosingAnotherPerformanceChangesNothingElse) {
    struct Case {
        const char* what;
        std::function<void(EditorRig&)> prepare;
    };
    const Case cases[] = {
        {"a bank without programs gets no default program",
         [](EditorRig& r) {
             // The slots are emptied before the program list, so no slot is left holding a program
             // the bank does not list.
             for (auto const& p : r.bank().performances) p->slots.clear();
             r.bank().programs.clear();
         }},
        {"the bank's outputs stay while the settings keep them out of loads",
         [](EditorRig& r) {
             r.bank().outputs = {ZEZuvu::BusMode::Stereo, ZEZuvu::BusMode::Mono};
             r.q->settings->loadOutputs.value(QX::Settings::kLoadOutputsNever);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case alters its bank before the test, so it works on a rig of its own and leaves
        // the fixture's bank alone.
        EditorRig r;
        Editor& e = r.editor();
        c.prepare(r);
        // Copies of the references, taken now because current changes with the selection below.
        QX::PerformanceRef const first = r.bank().current, other = r.bank().performances.back();
        ASSERT_NE(first.get(), other.get());
        editorfixture::BankImage const before(r.bank());
        std::vector<ZEZuvu::BusMode> const outputs = r.bank().outputs;
        e.perfs().insert(other, true);
        EXPECT_EQ(r.bank().current.get(), other.get());
        // Goes back to the first performance before comparing, so that both images are taken with
        // the same one active.
        e.perfs().insert(first, true);
        EXPECT_EQ(before.difference(editorfixture::BankImage(r.bank())), "");
        EXPECT_EQ(r.bank().outputs, outputs);
        EXPECT_EQ(e.queue().size(), 0u);
    }
}

TEST_F(EditorTest, ActivationFollowsTheSlotEditors) {
    std::vector<SlotEditor*> heard;
    KRLib::notification_registration r = ed.activation().add([&](SlotEditor* s) { heard.push_back(s); });
    auto first = std::make_unique<SlotEditor>(ed, bank.current->slots.front());
    auto second = std::make_unique<SlotEditor>(ed, bank.current->slots.front());
    // Kept for comparing pointers after the editors are gone; they must not be dereferenced then.
    SlotEditor* a = first.get();
    SlotEditor* b = second.get();
    EXPECT_EQ(ed.slotEditor(), b);
    first->activate();
    first->activate(); // already active: nothing
    EXPECT_EQ(ed.slotEditor(), a);
    ASSERT_FALSE(ed.ss().empty());
    EXPECT_EQ(ed.ss().set().value(ed.ss().anchor()).get(), bank.current->slots.front().get());
    // The first editor is active here, so destroying the second changes nothing that listeners
    // would have to hear.
    second.reset(); // not the active one: nothing
    first.reset();
    EXPECT_EQ(ed.slotEditor(), nullptr);
    EXPECT_TRUE(ed.ss().empty());
    // Two entries come from the constructors, as a new slot editor becomes the active one, the
    // third from the first activate() call and the null from destroying the active editor. The
    // repeated activate() and the end of the second editor add none.
    const std::vector<SlotEditor*> expected = {a, b, a, nullptr};
    EXPECT_EQ(heard, expected);
}

TEST_F(EditorTest, LoadingWithReplaceForgetsTheHistory) {
    struct Case {
        bool replace;
        bool historyKept;
    };
    for (Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.replace);
        {
            Editing edit(ed, State::BankParams, "");
            // Picks whichever quality the bank does not have now. The bank is shared by both
            // passes, and setting the value it already holds would push no step to keep or forget.
            bank.quality = bank.quality == QX::Quality::High ? QX::Quality::Draft : QX::Quality::High;
        }
        ASSERT_TRUE(ed.queue().hasUndo());
        QX::Bank loaded;
        auto p = KRLib::make_ref<QX::Program>();
        loaded.add(p);
        ed.load(loaded, c.replace, false);
        EXPECT_EQ(ed.queue().hasUndo(), c.historyKept);
        // The loaded program has to arrive in both cases; replace decides about the history, not
        // about whether the load happens.
        EXPECT_NE(std::find(bank.programs.begin(), bank.programs.end(), p), bank.programs.end());
    }
}

TEST_F(EditorTest, LoadedOutputBusesFollowTheSetting) {
    struct Case {
        int setting; // "Never", "Project only", "Projects and files"
        bool kept;
    };
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.setting);
        ed.settings().loadOutputs.value(c.setting);
        QX::Bank loaded;
        loaded.outputs = bank.outputs;
        // At least one bus is needed, since with an empty list there would be nothing for the
        // setting to keep or leave out.
        if (loaded.outputs.empty()) loaded.outputs.push_back(ZEZuvu::BusMode::Stereo);
        const std::size_t count = loaded.outputs.size();
        ed.load(loaded, true, true);
        // Setting 1 expects the buses to be left out and 2 expects them kept, so this load counts
        // as one of a file and not of a project.
        EXPECT_EQ(bank.outputs.size() == count, c.kept);
    }
}

} // namespace

namespace {

TEST(EditorPolling, ViewsReadAgainAfterEditsUndoAndAutomation) {
    editorfixture::EditorRig rig;
    QX::Ui::Editor& ed = rig.editor();
    // Counts how often a view would read its values again. The test compares with a base count,
    // not with fixed totals.
    struct Counter : ZEZuvu::PolledModel {
        int polls = 0;
        void poll() override { ++polls; }
    } model;
    ZEZuvu::IdlePollSource& source = ed;
    source.bind(&model);
    // The first tick may poll for reasons from before the test, so the base is taken after it; the
    // second tick then shows that a quiet editor does not poll.
    ed.onIdle();
    const int base = model.polls;
    ed.onIdle();
    EXPECT_EQ(model.polls, base) << "nothing changed";
    {
        QX::Ui::Editing edit(ed, QX::Ui::Editor::State::BankParams, "");
        rig.bank().quality = QX::Quality::Offline1;
    }
    ed.onIdle();
    // A second tick without a new change must not poll again: the edit counts once, however many
    // events it sent.
    ed.onIdle();
    EXPECT_EQ(model.polls, base + 1);
    ed.queue().undo();
    ed.onIdle();
    EXPECT_EQ(model.polls, base + 2);
    // Automation moves its own source, which polls the editor's views.
    rig.q->automation().poller().changed();
    // The editor's own idle tick is not called here. The poll has to arrive through the
    // automation's source alone.
    rig.q->automation().poller().onIdle();
    EXPECT_EQ(model.polls, base + 3);
    // The model is a local that is destroyed before the rig, so it has to leave the source while
    // both still exist.
    source.unbind(&model);
}

} // namespace

namespace {

// A preview started from a slot editor may end after the editor went (the
// slot deleted, the window closed): ending it then, by a new preview or by
// a stop, reaches neither the editor nor what it was asked to tell.
TEST_F(EditorTest, APreviewEndingAfterItsSlotEditorWentReachesNothing) {
    KRLib::Ref<QX::Wave> const wave = bank.waves.front();
    for (bool byNewPreview : {false, true}) {
        SCOPED_TRACE(byNewPreview ? "a new preview" : "a stop");
        // Declared outside the block because the callback refers to it and the preview goes on
        // after the slot editor is destroyed.
        int told = 0;
        {
            auto slot = std::make_unique<SlotEditor>(ed, bank.current->slots.front());
            slot->begin_preview(wave, [&told] { ++told; });
            EXPECT_EQ(slot->preview_wave().get(), wave.get());
        }
        // The preview is still running here without its editor. The first pass ends it by starting
        // another from a new slot editor, which then stops its own; the second stops it through
        // the instance, as there is no slot editor to ask.
        if (byNewPreview) {
            SlotEditor other(ed, bank.current->slots.front());
            other.begin_preview(wave);
            other.kill_preview();
        } else {
            rig.q->kill_preview();
        }
        EXPECT_EQ(told, 0);
    }
    // While the editor lives, the end is told.
    int told = 0;
    SlotEditor slot(ed, bank.current->slots.front());
    // The counterpart to the loop: it shows that the callback does work, so the zeros above are
    // not simply a callback that never runs.
    slot.begin_preview(wave, [&told] { ++told; });
    slot.kill_preview();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(slot.preview_wave().get(), nullptr);
}

} // namespace

namespace {

// A group switched to a transposer that stretches, by an edit, an undo or a
// redo, has its reserve at its first note, which then plays stretched.
TEST_F(EditorTest, AGroupSwitchedToStretchFindsItsReserveAtItsFirstNote) {
    SlotEditor slot(ed, bank.current->slots.front());
    QX::GroupRef const group = slot.program().groups.front();
    using Transposer = QX::GroupParams::Transposer;
    // The starting point has to be no reserve at all, or a stretcher left from before could hide
    // that the switch failed to provide one.
    ASSERT_EQ(rig.q->stretchers.available(), 0u) << "no group stretches yet";
    {
        Editing edit(slot, State::Group);
        group->transposer = Transposer::Pitchshift;
    }
    ASSERT_TRUE(ed.queue().hasUndo());
    // The steps build on each other and must stay in this order. The first does nothing, because
    // the edit was already made above.
    struct Step {
        char const* what;
        std::function<void()> act;
        Transposer expected;
    } const steps[] = {
        {"the edit", [] {}, Transposer::Pitchshift},
        {"its undo", [&] { ed.queue().undo(); }, Transposer::Resample},
        {"its redo", [&] { ed.queue().redo(); }, Transposer::Pitchshift},
    };
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_EQ(slot.program().groups.front()->transposer, s.expected);
        // Misses add up over the life of the instance, so each step compares with the count just
        // before its own note.
        std::size_t const misses = rig.q->stretchers.misses();
        rig.send({enginefixture::on(57, 100)});
        rig.render(4);
        rig.send({enginefixture::off(57)});
        // Renders on after the note off, so the voice has time to end and return what it used
        // before the next step switches the transposer.
        rig.renderSeconds(2);
        EXPECT_EQ(rig.q->stretchers.misses(), misses) << "the note played resampled for want of a reserve";
    }
}

} // namespace
