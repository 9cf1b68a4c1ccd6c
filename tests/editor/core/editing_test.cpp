// Edit transactions: what one edit leaves in the undo queue, the events the
// views see, nesting, failures inside a command and the queue's depth.
#include "tests/editor/editorfixture.h"

#include <stdexcept>

namespace {

using editorfixture::EditorRig;
using QX::Ui::Editing;
using QX::Ui::Editor;
using State = Editor::State;

// Sets an integer; changes nothing when it already held the value.
struct SetInt : Editor::Action {
    // The old value is read from the target at construction, so an action has to be built just
    // before it runs: with the target at 3, SetInt(value, 4) records from 3 and to 4.
    SetInt(int& t, int v, std::string n = "Set") : target(t), from(t), to(v), label(std::move(n)) {}
    void apply() override { target = to; }
    void undo() override { target = from; }
    std::string name() const override { return label; }
    // Compares the two recorded values and not the target, so the answer is the same before and
    // after apply. Built for 4 on a target already at 4, the action reports that it can be
    // dropped.
    bool prune() override { return from == to; }
    // The queue may call undo long after the action was made, so the int referred to has to
    // outlive the steps that use it.
    int& target;
    int from, to;
    std::string label;
};

// Keeps the events in the order they arrive, so that a test can compare whole sequences. The
// listener captures this, so a recorder must stay where it was built; registration is declared
// after seen and is therefore destroyed before it.
struct Recorder {
    std::vector<std::pair<Editor::Code, State>> seen;
    KRLib::notification_registration registration;
    explicit Recorder(Editor& e) {
        registration = e.events().add([this](Editor::Event const& ev) { seen.emplace_back(ev.code, ev.state); });
    }
};

class EditingTest : public ::testing::Test {
protected:
    // Declaration order matters, as ed is obtained from rig. GoogleTest builds a fresh fixture for
    // each test, so each starts with its own rig and with value at 0.
    EditorRig rig;
    Editor& ed = rig.editor();
    int value = 0;
};

TEST_F(EditingTest, StepNamesFollowTheTransaction) {
    struct Case {
        const char* title;
        std::string transaction;
        std::vector<std::pair<int, std::string>> actions; // value, name
        bool pushed;
        std::string shown;
    };
    // The cases run in this order on one value, which goes 1, 2, 3, 4, 4, 5. The fourth expects no
    // step because the third left 4 behind, so moving or inserting a case changes what its
    // neighbours check.
    const std::vector<Case> cases = {
        {"named, one action", "Rename", {{1, "Set A"}}, true, "Rename"},
        {"unnamed, one action", "", {{2, "Set A"}}, true, "Set A"},
        {"unnamed, two actions", "", {{3, "First"}, {4, "Second"}}, true, "First"},
        {"named, nothing changed", "Rename", {{4, "Same"}}, false, ""},
        {"unnamed after an empty named one", "", {{5, "Plain"}}, true, "Plain"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        const std::size_t before = ed.queue().size();
        {
            Editing edit(ed, State::Structure, c.transaction);
            // Each action is created after the one before it ran, so in the two-action case the
            // second records 3 as its old value, not 2.
            for (auto const& [v, name] : c.actions) ed.run(std::make_unique<SetInt>(value, v, name));
        }
        // Read after the inner block, because the step is pushed when edit is destroyed.
        EXPECT_EQ(ed.queue().size(), before + (c.pushed ? 1 : 0));
        // Without a push the top of the queue is still the step of an earlier case, so its name
        // says nothing about this one.
        if (c.pushed) {
            EXPECT_EQ(ed.queue().undoName(), c.shown);
        }
    }
    // Undo runs the steps back in order.
    ed.queue().undo();
    EXPECT_EQ(value, 4);
    // This step holds two actions. Undone last to first, the value goes from 4 to 3 to 2; undone
    // in the order they ran, it would end at 3.
    ed.queue().undo();
    EXPECT_EQ(value, 2);
    ed.queue().redo();
    EXPECT_EQ(value, 4);
}

TEST_F(EditingTest, QueueKeepsTheLatestTwentySteps) {
    // The counter is static and other tests in the same process may have raised it, so the test
    // looks at the difference.
    const std::uint64_t deleted = Editor::deleted_actions.load();
    // Pushing 25 steps into a queue that keeps 20 drops Step 1 to Step 5, which the counter shows
    // as 5 deletions.
    for (int i = 1; i <= 25; ++i) ed.run(std::make_unique<SetInt>(value, i, "Step " + std::to_string(i)));
    EXPECT_EQ(ed.queue().size(), 20u);
    EXPECT_EQ(Editor::deleted_actions.load() - deleted, 5u);
    EXPECT_EQ(ed.queue().undoName(), "Step 25");
    int undone = 0;
    while (ed.queue().hasUndo()) {
        ed.queue().undo();
        ++undone;
    }
    EXPECT_EQ(undone, 20);
    // The last step undone is Step 6, whose recorded old value is 5. Nothing leads back to 0 any
    // more, and Step 6 is the next to redo.
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ed.queue().redoName(), "Step 6");
}

TEST_F(EditingTest, RunRecordsInsideATransactionAndPushesOutside) {
    const std::size_t before = ed.queue().size();
    {
        Editing edit(ed, State::Structure, "");
        // Inside the scope the action is applied at once, but the queue grows only when the scope
        // closes.
        ed.run(std::make_unique<SetInt>(value, 7));
        EXPECT_EQ(value, 7);
        EXPECT_EQ(ed.queue().size(), before);
        EXPECT_TRUE(ed.editing());
    }
    EXPECT_EQ(ed.queue().size(), before + 1);
    // With no transaction open, run makes a step of the single action itself.
    ed.run(std::make_unique<SetInt>(value, 8));
    EXPECT_EQ(ed.queue().size(), before + 2);
    // An action that changed nothing is dropped at once.
    ed.run(std::make_unique<SetInt>(value, 8));
    EXPECT_EQ(ed.queue().size(), before + 2);
}

TEST_F(EditingTest, NestedStructuralScopesSendOnlyTheOuterPair) {
    Recorder rec(ed);
    {
        Editing outer(ed, State::Structure, "Outer");
        {
            // The inner scope closes without an event or a step of its own. Its action goes into
            // the outer transaction, whose name the step then gets.
            Editing inner(ed, State::Structure, "Inner");
            ed.run(std::make_unique<SetInt>(value, 1));
        }
        EXPECT_TRUE(ed.editing());
        EXPECT_EQ(ed.queue().size(), 0u);
    }
    EXPECT_FALSE(ed.editing());
    ASSERT_EQ(ed.queue().size(), 1u);
    EXPECT_EQ(ed.queue().undoName(), "Outer");
    const std::vector<std::pair<Editor::Code, State>> expected = {
        {Editor::EditBegin, State::Structure},
        {Editor::EditEnd, State::Structure},
        {Editor::EditChange, State::Structure}, // from the queue's push
    };
    EXPECT_EQ(rec.seen, expected);
}

TEST_F(EditingTest, SetsOpenInPositionOrderAndCloseHighestFirst) {
    Recorder rec(ed);
    {
        // The set is written in another order on purpose: opening goes by the position of the
        // states, here WaveList, BankParams, Structure, and closing runs the other way round.
        Editing edit(ed, Editor::States{State::Structure, State::WaveList, State::BankParams}, "");
        rig.bank().quality = QX::Quality::High;
    }
    std::vector<std::pair<Editor::Code, State>> expected = {
        {Editor::EditBegin, State::WaveList},   {Editor::EditBegin, State::BankParams},
        {Editor::EditBegin, State::Structure},  {Editor::EditEnd, State::Structure},
        {Editor::EditChange, State::Structure}, {Editor::EditEnd, State::BankParams},
        {Editor::EditChange, State::BankParams}, {Editor::EditEnd, State::WaveList},
    };
    // The transaction ends on the lowest state: the unchanged wave list is
    // dropped, the bank parameters are pushed and announced, and the queue
    // tells everybody.
    ASSERT_GE(rec.seen.size(), expected.size());
    // Cuts off what follows the closing of the wave list. The size check above comes first because
    // resize would otherwise pad a short list with default pairs.
    rec.seen.resize(expected.size());
    EXPECT_EQ(rec.seen, expected);
    ASSERT_EQ(ed.queue().size(), 1u);
    EXPECT_EQ(ed.queue().undoName(), "Edit BankParams");
}

TEST_F(EditingTest, AnUnchangedEditEndsWithItsOwnChangeEvent) {
    // Nothing is changed in the scope, so no step is pushed whose push could announce the edit;
    // the closing scope sends the change event itself.
    Recorder rec(ed);
    { Editing edit(ed, State::BankParams, "Quality"); }
    const std::vector<std::pair<Editor::Code, State>> expected = {
        {Editor::EditBegin, State::BankParams},
        {Editor::EditEnd, State::BankParams},
        {Editor::EditChange, State::BankParams},
    };
    EXPECT_EQ(rec.seen, expected);
    EXPECT_EQ(ed.queue().size(), 0u);
    // The name died with the empty transaction.
    {
        Editing edit(ed, State::BankParams, "");
        // Flipping the flag is a change whatever its value was, so this edit must leave a step.
        // The step gets the default name made from its state, not the earlier "Quality".
        rig.bank().useBankSelect = !rig.bank().useBankSelect;
    }
    EXPECT_EQ(ed.queue().undoName(), "Edit BankParams");
}

TEST_F(EditingTest, AThrowingCommandStillEndsItsTransaction) {
    QX::Bank& bank = rig.bank();
    // An image of the whole bank, so that the comparisons after undo also notice a change outside
    // the quality.
    const editorfixture::BankImage before(bank);
    const auto high = QX::Quality::High;
    // Leaving the block by the exception destroys edit, which closes the transaction. The quality
    // was set before the throw, so that change becomes a step that can be undone instead of
    // staying in the bank without one.
    EXPECT_THROW(
        {
            Editing edit(ed, State::BankParams, "Fails");
            bank.quality = high;
            throw std::runtime_error("Could not load wave");
        },
        std::runtime_error);
    EXPECT_FALSE(ed.editing());
    ASSERT_EQ(ed.queue().size(), 1u);
    EXPECT_EQ(ed.queue().undoName(), "Fails");
    ed.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(bank)), "");
    // The queue goes on working.
    {
        Editing edit(ed, State::BankParams, "Again");
        bank.useBankSelect = !bank.useBankSelect;
    }
    // The undone "Fails" was waiting for redo until this push dropped it.
    EXPECT_EQ(ed.queue().undoName(), "Again");
    EXPECT_FALSE(ed.queue().hasRedo());
    ed.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(bank)), "");
}

TEST_F(EditingTest, ASnapshotThatFailsClosesTheEditAgain) {
    // No wave is selected: the loop list has no wave to copy.
    QX::Ui::SlotEditor slot(ed, rig.bank().current->slots.front());
    slot.waves.clear();
    // The exception comes out of the constructor, so no Editing object is left to close anything
    // later. A state opened before the failing one has to be closed on the way out, or the editor
    // would stay in an edit.
    EXPECT_THROW(Editing(slot, Editor::States{State::WaveList, State::LoopList}, "Loops"), std::out_of_range);
    EXPECT_FALSE(ed.editing());
    EXPECT_TRUE(ed.canModifySets());
    EXPECT_EQ(ed.queue().size(), 0u);
}

TEST_F(EditingTest, ListsMayChangeOnlyOutsideItemEdits) {
    struct Case {
        State state;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {State::Performance, false}, {State::Slot, false},       {State::Program, false},
        {State::Group, false},       {State::Sound, false},      {State::Region, false},
        {State::Wave, false},        {State::Loop, false},       {State::Reserved15, false},
        {State::ModMatrix, true},    {State::KeySwitch, true},   {State::WaveData, true},
        {State::Matrix, true},       {State::Effects, true},     {State::WaveList, true},
        {State::Structure, true},    {State::BankParams, true},  {State::AutomationParams, true},
    };
    EXPECT_TRUE(ed.canModifySets());
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.state));
        // The states are opened directly, without a scope object. The check in between is an
        // EXPECT and does not return, so endEdit is reached and the next case starts with no edit
        // open.
        ed.beginEdit(c.state, "");
        EXPECT_EQ(ed.canModifySets(), c.allowed);
        ed.endEdit(c.state);
    }
    EXPECT_TRUE(ed.canModifySets());
}

TEST_F(EditingTest, ListsStayFixedWhileAStepIsUndone) {
    // Starts as true so that a probe whose undo is never called fails the test.
    bool during = true;
    struct Probe : SetInt {
        // Goes from 0 to 1, so the action is not pruned and reaches the queue.
        Probe(int& t, Editor& e, bool& d) : SetInt(t, 1), editor(e), during(d) {}
        void undo() override {
            SetInt::undo();
            during = editor.canModifySets();
        }
        Editor& editor;
        bool& during;
    };
    ed.run(std::make_unique<Probe>(value, ed, during));
    ed.queue().undo();
    EXPECT_FALSE(during);
    EXPECT_TRUE(ed.canModifySets());
}

TEST_F(EditingTest, UndoTellsTheViewsOnce) {
    // Run before the recorder exists, so that the events of this push stay out of the list.
    ed.run(std::make_unique<SetInt>(value, 3));
    const std::uint32_t changes = ed.changes();
    Recorder rec(ed);
    ed.queue().undo();
    EXPECT_EQ(ed.changes(), changes + 1);
    const std::vector<std::pair<Editor::Code, State>> expected = {{Editor::EditChange, State::Structure}};
    EXPECT_EQ(rec.seen, expected);
}

TEST_F(EditingTest, AGestureInProgressIsAnnouncedForEveryOpenState) {
    // Opened before the recorder and closed after it is gone, so neither the begin nor the end
    // events are seen. The expected order is again by position, not as written here.
    Editing edit(ed, Editor::States{State::XControls, State::BankParams}, "Drag");
    Recorder rec(ed);
    edit.notify();
    const std::vector<std::pair<Editor::Code, State>> expected = {{Editor::EditEdit, State::BankParams},
                                                                  {Editor::EditEdit, State::XControls}};
    EXPECT_EQ(rec.seen, expected);
}

TEST_F(EditingTest, MovedScopesCloseOnce) {
    Recorder rec(ed);
    {
        Editing a(ed, State::BankParams, "");
        Editing b(std::move(a));
        Editing c(ed, State::XControls, "");
        // For a moment two scopes are open, BankParams in b and XControls in c. The assignment has
        // to end the state c held before taking over the other; the quality set below then belongs
        // to BankParams.
        c = std::move(b); // closes XControls, then holds BankParams
        EXPECT_TRUE(ed.editing());
        rig.bank().quality = QX::Quality::Draft;
    }
    EXPECT_FALSE(ed.editing());
    EXPECT_EQ(ed.queue().size(), 1u);
    // One end comes from the assignment and one from c at the end of the block. If the emptied a
    // and b closed as well, the count would be 4.
    int ends = 0;
    for (auto const& [code, state] : rec.seen) ends += code == Editor::EditEnd;
    EXPECT_EQ(ends, 2);
}

} // namespace
