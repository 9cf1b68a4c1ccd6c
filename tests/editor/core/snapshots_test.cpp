// Undo by snapshots: for every editor state an edit of it is undone to the
// bank from before and redone to the bank after, an edit that changes
// nothing leaves nothing, and a long random run of edits undoes and redoes
// exactly.
#include "tests/editor/editorfixture.h"

#include <algorithm>
#include <functional>
#include <random>

namespace {

using editorfixture::BankImage;
using editorfixture::EditorRig;
using QX::Ui::Editing;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using State = Editor::State;

// An entry's states must cover everything its change alters, or the bank after an undo differs
// from the image taken before the edit. slotLevel picks the editor that opens the edit, the slot
// editor or the bank's, while the change gets both the rig and the slot editor either way.
struct Edit {
    const char* title;
    Editor::States states;
    bool slotLevel;
    std::function<void(EditorRig&, SlotEditor&)> change;
};

// The table is built anew on each call. Its lambdas capture nothing and reach the bank through
// their arguments, so the tests can share the entries, and a slot editor replaced between two
// cases leaves no stale reference behind.
std::vector<Edit> edits() {
    using R = EditorRig;
    using S = SlotEditor;
    return {
        {"rename the performance", {State::Performance}, false,
         [](R& r, S&) { r.bank().current->name = "Renamed"; }},
        {"slot volume and transpose", {State::Slot}, true,
         [](R&, S& s) {
             s.slot()->volume = 0.25f;
             s.slot()->transpose = 12;
         }},
        {"program bounds", {State::Program}, true,
         [](R&, S& s) {
             s.program().bounds.highKey = 100;
             s.program().name = "Bounded";
         }},
        {"one of two groups", {State::Group}, true,
         [](R&, S& s) { s.program().groups.back()->volume = 0.5f; }},
        {"a new active performance", {State::PerformanceList}, false,
         [](R& r, S&) {
             auto p = KRLib::make_ref<QX::Performance>();
             p->name = "New Performance";
             // List and active performance change in one edit under PerformanceList alone, so the
             // snapshot for that state has to hold the active performance as well as the list.
             r.bank().performances.push_back(p);
             r.bank().current = p;
         }},
        {"delete the active performance", {State::PerformanceList}, false,
         [](R& r, S&) {
             auto& list = r.bank().performances;
             // The bank must list at least two performances here: after the erase front() is taken
             // as the new active one, and front() of an empty list is undefined.
             list.erase(list.begin());
             r.bank().current = list.front();
         }},
        {"add a slot", {State::SlotList}, false,
         [](R& r, S&) {
             r.bank().current->slots.push_back(
                 KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(2), r.bank().programs.back(), 0));
         }},
        {"remove the slot", {State::SlotList}, false, [](R& r, S&) { r.bank().current->slots.clear(); }},
        {"reorder the programs", {State::ProgramList}, false,
         [](R& r, S&) { std::reverse(r.bank().programs.begin(), r.bank().programs.end()); }},
        {"remove a program", {State::ProgramList}, false, [](R& r, S&) { r.bank().programs.pop_back(); }},
        {"add a group", {State::GroupList}, true,
         [](R&, S& s) { s.program().groups.push_back(KRLib::make_ref<QX::Group>("added")); }},
        {"reorder the groups", {State::GroupList}, true,
         [](R&, S& s) { std::reverse(s.program().groups.begin(), s.program().groups.end()); }},
        {"remove a sound", {State::SoundList}, true, [](R&, S& s) { s.program().sounds.pop_back(); }},
        {"move a region between groups", {State::RegionList}, true,
         [](R&, S& s) {
             // Front and back must be two different groups and the front one must have a region.
             // With a single group the push and the pop would cancel out, and the check that the
             // edit changed something would fail.
             auto& from = s.program().groups.front()->regions;
             auto& to = s.program().groups.back()->regions;
             to.push_back(from.back());
             from.pop_back();
         }},
        {"remove a wave", {State::WaveList}, false,
         [](R& r, S&) { r.bank().waves.erase(r.bank().waves.begin()); }},
        {"add a matrix", {State::MatrixList}, false,
         [](R& r, S&) { r.bank().matrices.push_back(KRLib::make_ref<QX::WaveMatrix>()); }},
        {"add a loop", {State::LoopList}, true,
         [](R&, S& s) { s.wave()->info().loops.push_back(ZEZuvu::Wave::Loop(100, 2000, 1)); }},
        {"bank quality", {State::BankParams}, false, [](R& r, S&) { r.bank().quality = QX::Quality::Higher; }},
        {"an automation value", {State::AutomationParams}, false,
         [](R& r, S&) { r.bank().automationOffsets[5] = 0.25f; }},
        {"an external control", {State::XControls}, false,
         [](R& r, S&) {
             r.bank().xctrl[3].ctrl = 7;
             r.bank().xctrl[15].offset = 0;
         }},
        {"regions and groups together", {State::RegionList, State::GroupList, State::Structure}, true,
         [](R&, S& s) {
             auto g = KRLib::make_ref<QX::Group>("moved");
             // The new group takes its reference to the region before the old group gives its own
             // up, so the region is held throughout. The group itself is not in the list when the
             // edit opens, which is why the region lists and the group list are opened together.
             g->regions.push_back(s.program().groups.front()->regions.front());
             s.program().groups.front()->regions.erase(s.program().groups.front()->regions.begin());
             s.program().groups.push_back(g);
         }},
    };
}

class SnapshotTest : public ::testing::Test {
protected:
    // Region list edits take the selected groups, and the loop edits go through the slot editor's
    // wave. So all groups and the first wave are selected here, before a test opens an edit.
    void SetUp() override {
        slot = std::make_unique<SlotEditor>(ed, rig.bank().current->slots.front());
        slot->groups.select_all();
        slot->waves.insert_at(0, true);
    }
    void TearDown() override { slot.reset(); }

    // The order of these members matters: ed is a reference taken from the rig, so the rig must be
    // built first, and the slot editor, which works on both, is declared last and therefore
    // destroyed before them.
    EditorRig rig;
    Editor& ed = rig.editor();
    std::unique_ptr<SlotEditor> slot;
};

// Each case takes an image of the bank before and after its edit, then walks undo, redo, undo and
// compares the bank with the matching image after every move. The second undo shows that a redo
// leaves the step fit to be undone again.
TEST_F(SnapshotTest, EveryStateUndoesToTheBankBeforeAndRedoesToTheBankAfter) {
    for (Edit const& e : edits()) {
        SCOPED_TRACE(e.title);
        Editor& editor = e.slotLevel ? static_cast<Editor&>(*slot) : ed;
        const BankImage before(rig.bank());
        {
            // The inner scope is what completes the edit: the step is recorded when the Editing
            // object is destroyed, so the image after and the queue checks have to come after the
            // closing brace.
            Editing edit(editor, e.states, e.title);
            e.change(rig, *slot);
        }
        const BankImage after(rig.bank());
        // Without this guard a change that did nothing would make both images equal, and the
        // comparisons with them would hold whatever undo and redo did.
        ASSERT_NE(before.difference(after), "") << "the edit changed nothing";
        ASSERT_TRUE(ed.queue().hasUndo());
        // From the second case on, the queue still holds the undone step of the case before. The
        // new step has to cut that tail off.
        ASSERT_FALSE(ed.queue().hasRedo());
        EXPECT_EQ(ed.queue().undoName(), e.title);
        ed.queue().undo();
        EXPECT_EQ(before.difference(BankImage(rig.bank())), "");
        ed.queue().redo();
        EXPECT_EQ(after.difference(BankImage(rig.bank())), "");
        ed.queue().undo();
        EXPECT_EQ(before.difference(BankImage(rig.bank())), "");
        // The next case starts from the bank it found.
        ed.queue().redo();
        ed.queue().undo();
        // The slot editor and its selections are rebuilt for each case, since a list edit and its
        // undo can leave a selection out of step with the bank. A bank with no slots gets a new,
        // unlisted ProgramSlot, because front() of an empty list is undefined.
        slot = std::make_unique<SlotEditor>(ed, rig.bank().current->slots.empty()
                                                    ? KRLib::make_ref<QX::ProgramSlot>()
                                                    : rig.bank().current->slots.front());
        slot->groups.select_all();
        slot->waves.insert_at(0, true);
    }
}

// Every set of states is opened and closed with no change in between. A snapshot that failed to
// see its copy as equal to the live data would show up as a step in the queue or as a raised
// counter.
TEST_F(SnapshotTest, AnEditThatChangesNothingLeavesNothing) {
    std::vector<std::pair<Editor::States, bool>> opened;
    // Only the states and the level are taken from the table; the changes themselves are not run.
    // Settings, Places and Structure on its own follow because no entry of the table opens them
    // that way.
    for (Edit const& e : edits()) opened.emplace_back(e.states, e.slotLevel);
    opened.emplace_back(Editor::States{State::Settings}, false);
    opened.emplace_back(Editor::States{State::Places}, false);
    opened.emplace_back(Editor::States{State::Structure}, true);
    for (auto const& [states, slotLevel] : opened) {
        Editor& editor = slotLevel ? static_cast<Editor&>(*slot) : ed;
        // The counters are read before the edit opens, so a touch made while opening would be
        // caught as well as one made while closing.
        const std::uint32_t bankCount = rig.bank().modcount();
        const std::uint32_t programCount = slot->program().modcount();
        const std::uint32_t performanceCount = rig.bank().current->modcount();
        { Editing edit(editor, states, "Nothing"); }
        // The queue is not cleared between the cases, so a step left by one of them would fail
        // this check in all the later ones too.
        EXPECT_EQ(ed.queue().size(), 0u);
        EXPECT_EQ(rig.bank().modcount(), bankCount);
        EXPECT_EQ(slot->program().modcount(), programCount);
        EXPECT_EQ(rig.bank().current->modcount(), performanceCount);
    }
}

// What counts is the state at the close of the edit against the state at its opening, not whether
// something was written in between.
TEST_F(SnapshotTest, PutBackWithinOneEditRecordsNothing) {
    QX::Bank& bank = rig.bank();
    {
        Editing edit(ed, State::PerformanceList, "");
        auto first = bank.current;
        bank.current = bank.performances.back();
        // Reversing twice gives the first order back, and the active performance is set back after
        // it, so both parts of the PerformanceList state end as they began.
        std::reverse(bank.performances.begin(), bank.performances.end());
        std::reverse(bank.performances.begin(), bank.performances.end());
        bank.current = first;
    }
    EXPECT_EQ(ed.queue().size(), 0u);
    {
        Editing edit(*slot, State::LoopList, "");
        auto& loops = slot->wave()->info().loops;
        // The pop takes out the very loop that was pushed, so the list ends with its old contents
        // even if its storage has grown.
        loops.push_back(ZEZuvu::Wave::Loop(1, 2, 1));
        loops.pop_back();
    }
    EXPECT_EQ(ed.queue().size(), 0u);
}

// Both groups are selected by SetUp, so the edit takes in both, yet only the last one is altered.
// The first must come out with its counter untouched.
TEST_F(SnapshotTest, OnlyTheChangedGroupIsTouchedAndRestored) {
    auto& groups = slot->program().groups;
    const std::uint32_t firstCount = groups.front()->modcount();
    const std::uint32_t secondCount = groups.back()->modcount();
    {
        Editing edit(*slot, State::Group, "");
        groups.back()->pan = -1.0f;
    }
    EXPECT_EQ(groups.front()->modcount(), firstCount);
    EXPECT_GT(groups.back()->modcount(), secondCount);
    // The plain pointer serves to compare identity. Undo has to write the old values into the
    // group that is there, since a replacement object would leave other holders of the group with
    // the edited one.
    QX::Group* live = groups.back().get();
    ed.queue().undo();
    EXPECT_EQ(groups.back().get(), live) << "the item keeps its identity";
    EXPECT_EQ(groups.back()->pan, 0.0f);
    ed.queue().redo();
    EXPECT_EQ(groups.back()->pan, -1.0f);
}

TEST_F(SnapshotTest, AListUndoneRestoresItsParentsCounter) {
    QX::Bank& bank = rig.bank();
    // reset() marks the bank as it stands as saved, so the count read next is that of a saved bank
    // and the undo has to arrive at exactly that number.
    bank.reset();
    const std::uint32_t count = bank.modcount();
    {
        Editing edit(ed, State::WaveList, "");
        bank.waves.pop_back();
    }
    EXPECT_GT(bank.modcount(), count);
    ed.queue().undo();
    EXPECT_EQ(bank.modcount(), count);
    EXPECT_EQ(bank.savedcount(), 0u);
    ed.queue().redo();
    EXPECT_GT(bank.modcount(), count);
}

// The bank's file holds its parameters, automation values and external
// controls beside its lists: an edit of one leaves the bank to be saved,
// and its undo gives the bank back the count it had, as a list's undo does.
TEST_F(SnapshotTest, AnEditOfTheBanksOwnFieldsMarksTheBankAndItsUndoGivesTheMarkBack) {
    QX::Bank& bank = rig.bank();
    for (Edit const& e : edits()) {
        // The whole set of states is compared, so an entry passes only when it opens one of these
        // three states and nothing else.
        if (e.states != Editor::States{State::BankParams} && e.states != Editor::States{State::AutomationParams} &&
            e.states != Editor::States{State::XControls})
            continue;
        SCOPED_TRACE(e.title);
        bank.reset();
        const std::uint32_t count = bank.modcount();
        {
            Editing edit(ed, e.states, "");
            e.change(rig, *slot);
        }
        EXPECT_GT(bank.modcount(), count) << "the bank is one to save";
        ed.queue().undo();
        EXPECT_EQ(bank.modcount(), count);
        ed.queue().redo();
        EXPECT_GT(bank.modcount(), count);
        // The last undo leaves the bank as the case found it, so the next one starts from the same
        // values.
        ed.queue().undo();
    }
}

// A save between an edit and its undo leaves the document holding the
// edit: the undone state is one to save again, whatever the item's count
// was when the edit began (0 for an item that nothing had touched since it
// was made), and a redo to the saved state reads as saved.
TEST_F(SnapshotTest, AnUndoPastASaveLeavesTheItemToBeSavedAndItsRedoReadsAsSaved) {
    using QX::Ui::detail::CounterAccess;
    // Something is to be saved when the two counters differ in either direction. Taking the base
    // class lets one check serve the bank, the program and the sound.
    auto toSave = [](KRLib::ModCounted const& c) { return c.modcount() != c.savedcount(); };
    struct Case {
        const char* title;
        Editor::States states;
        bool slotLevel;
        // The int is the index of the edit within its round and lets each edit write a new value.
        // The automation value becomes 0.25 and then 0.5, the sound's volume 0.5 and then 0.25. A
        // repeated value would change nothing, record no step and fail the count of steps below.
        std::function<void(EditorRig&, SlotEditor&, int)> change;
        // Gives the object whose counters the case watches: the one that owns the edited data, so
        // the bank for a wave taken from its list.
        std::function<KRLib::ModCounted&(EditorRig&, SlotEditor&)> item;
    };
    // The round with two edits takes a wave out twice, so the bank needs at least two waves. Each
    // round ends undone, which puts them back for the next.
    const std::vector<Case> cases = {
        {"a wave removed", {State::WaveList}, false, [](EditorRig& r, SlotEditor&, int) { r.bank().waves.pop_back(); },
         [](EditorRig& r, SlotEditor&) -> KRLib::ModCounted& { return r.bank(); }},
        {"the program renamed", {State::Program}, true, [](EditorRig&, SlotEditor& s, int i) { s.program().name = "Saved " + std::to_string(i); },
         [](EditorRig&, SlotEditor& s) -> KRLib::ModCounted& { return s.program(); }},
        {"an automation value", {State::AutomationParams}, false,
         [](EditorRig& r, SlotEditor&, int i) { r.bank().automationOffsets[5] = 0.25f + 0.25f * float(i); },
         [](EditorRig& r, SlotEditor&) -> KRLib::ModCounted& { return r.bank(); }},
        {"a sound's volume", {State::Sound}, true,
         [](EditorRig&, SlotEditor& s, int i) { s.program().sounds.front()->volume = 0.5f - 0.25f * float(i); },
         [](EditorRig&, SlotEditor& s) -> KRLib::ModCounted& { return *s.program().sounds.front(); }},
    };
    // SetUp selects groups and a wave but no sound, and the last case edits the selected sound.
    slot->sounds.insert_at(0, true);
    for (Case const& c : cases) {
        // With two edits the saved state lies two steps ahead of the start, so the state between
        // them must read as one to save just like the first one.
        for (int edits = 1; edits <= 2; ++edits) {
            SCOPED_TRACE(std::string(c.title) + (edits == 1 ? ", one edit" : ", two edits"));
            KRLib::ModCounted& item = c.item(rig, *slot);
            // Both counters are put to 0 before each round, so nothing an earlier round left in
            // them can decide the result.
            CounterAccess::set(item, 0, 0);
            Editor& editor = c.slotLevel ? static_cast<Editor&>(*slot) : ed;
            for (int i = 0; i < edits; ++i) {
                Editing edit(editor, c.states, "");
                c.change(rig, *slot, i);
            }
            ASSERT_EQ(ed.queue().size(), std::size_t(edits));
            // This stands for the save: it comes after the last edit and before the first undo, so
            // the saved state is the one with all the edits in it.
            item.reset();
            for (int i = 0; i < edits; ++i) {
                ed.queue().undo();
                EXPECT_TRUE(toSave(item)) << "after undo " << i + 1;
            }
            // Redoing all the steps leads back to the state that was saved, where the counters
            // must agree again; undoing them once more must bring the mark back.
            for (int i = 0; i < edits; ++i) ed.queue().redo();
            EXPECT_FALSE(toSave(item)) << "the redo gives back what was saved";
            for (int i = 0; i < edits; ++i) ed.queue().undo();
            EXPECT_TRUE(toSave(item));
            // Emptying the queue keeps the count of steps in the next round to that round's own
            // edits.
            ed.queue().clear();
        }
    }
}

// A NaN is not equal even to itself, so the copy and the live value compare as different though
// nobody wrote to the bank during the edit. The snapshot therefore stays and leaves one step.
TEST_F(SnapshotTest, AutomationValuesThatAreNotNumbersStayInTheSnapshot) {
    // The NaN is written before the edit opens, so the snapshot copies it and the edit itself
    // changes nothing.
    rig.bank().automationOffsets[9] = std::numeric_limits<float>::quiet_NaN();
    { Editing edit(ed, State::AutomationParams, ""); }
    ASSERT_EQ(ed.queue().size(), 1u);
    EXPECT_EQ(ed.queue().undoName(), "Edit AutomationParam");
}

TEST(UndoNames, ListsAreNamedWithTheirItemsPluralAsEnglishHasIt) {
    struct Case {
        const char* word;
        const char* plural;
    } const cases[] = {
        {"Wave", "Waves"},       {"WaveMatrix", "WaveMatrices"}, {"SoundParams", "SoundParams"},
        {"Performance", "Performances"}, {"ProgramSlot", "ProgramSlots"}, {"Box", "Boxes"},
    };
    // The endings decide: SoundParams already ends in s and stays as it is, while WaveMatrix and
    // Box both end in x, yet one turns into Matrices and the other takes es.
    for (Case const& c : cases) EXPECT_EQ(QX::Ui::plural_word(c.word), c.plural) << c.word;
}

// An empty title makes the step name itself. The name follows the type that is copied and not the
// state: a Group edit reads GroupParams, and a SoundList edit reads SoundParams.
TEST_F(SnapshotTest, DefaultNamesAreTheItemTypes) {
    struct Case {
        State state;
        bool slotLevel;
        std::function<void(EditorRig&, SlotEditor&)> change;
        const char* name;
    };
    const std::vector<Case> cases = {
        {State::Performance, false, [](EditorRig& r, SlotEditor&) { r.bank().current->name = "x"; },
         "Edit Performance"},
        {State::WaveList, false, [](EditorRig& r, SlotEditor&) { r.bank().waves.pop_back(); }, "Edit Waves"},
        {State::MatrixList, false,
         [](EditorRig& r, SlotEditor&) { r.bank().matrices.push_back(KRLib::make_ref<QX::WaveMatrix>()); },
         "Edit WaveMatrices"},
        {State::SoundList, true, [](EditorRig&, SlotEditor& s) { s.program().sounds.pop_back(); },
         "Edit SoundParams"},
        {State::Group, true, [](EditorRig&, SlotEditor& s) { s.program().groups.front()->fine = 3; },
         "Edit GroupParams"},
        {State::XControls, false, [](EditorRig& r, SlotEditor&) { r.bank().xctrl[0].ctrl = 1; }, "Edit XControl"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Editing edit(c.slotLevel ? static_cast<Editor&>(*slot) : ed, c.state, "");
            c.change(rig, *slot);
        }
        EXPECT_EQ(ed.queue().undoName(), c.name);
        // Undoing gives the next case the full bank, with the waves and sounds this one may have
        // removed.
        ed.queue().undo();
    }
}

TEST_F(SnapshotTest, UndoOfTheActivePerformanceReselectsIt) {
    QX::Bank& bank = rig.bank();
    auto first = bank.current;
    {
        Editing edit(ed, State::PerformanceList, "Delete");
        bank.performances.erase(bank.performances.begin());
        bank.current = bank.performances.front();
    }
    // The selection is moved to the new active performance first, as a view would do it. Otherwise
    // it might still stand on the old one, and the check after the undo would prove nothing.
    ed.perfs().reset(bank.performances, bank.current);
    ed.queue().undo();
    EXPECT_EQ(bank.current.get(), first.get());
    ASSERT_FALSE(ed.perfs().empty());
    // The list of performances has to follow the bank: its anchor must be the same object that
    // became active again, not an equal copy.
    EXPECT_EQ(ed.perfs().set().value(ed.perfs().anchor()).get(), first.get());
}

// Choosing a performance is no step: the undo of the list edit that brought
// the chosen one takes it out again and with it the choice, which the redo
// gives back; a choice that the undo leaves in the list stays.
TEST_F(SnapshotTest, UndoOfAListEditChoosesAgainWhereTheChosenPerformanceLeavesTheList) {
    QX::Bank& bank = rig.bank();
    auto const first = bank.current;
    auto const added = KRLib::make_ref<QX::Performance>();
    added->name = "Added";
    {
        Editing edit(ed, State::PerformanceList, "Add");
        bank.performances.push_back(added);
    }
    // The choice is made after the edit has closed, so the step knows nothing of it. The undo then
    // has to deal with an active performance that it is about to take out of the list.
    ed.makeActive(added);
    ASSERT_EQ(bank.current.get(), added.get());
    ed.queue().undo();
    EXPECT_EQ(bank.performances.size(), 2u);
    EXPECT_EQ(bank.current.get(), first.get()) << "the active performance is one the bank lists";
    ASSERT_FALSE(ed.perfs().empty());
    EXPECT_EQ(ed.perfs().set().value(ed.perfs().anchor()).get(), first.get());
    ed.queue().redo();
    EXPECT_EQ(bank.current.get(), added.get());

    // This performance is in the list both with and without the added one, so neither undo nor
    // redo has a reason to change the choice, and the redo must not go back to the added
    // performance.
    ed.makeActive(rig.other);
    ed.queue().undo();
    EXPECT_EQ(bank.current.get(), rig.other.get());
    ed.queue().redo();
    EXPECT_EQ(bank.current.get(), rig.other.get());
}

// Choosing a performance is no edit: a bank saved before reads as saved
// after it, as one changed since reads as changed; the choice made no
// copy of the bank that reads as never saved.
TEST_F(SnapshotTest, ChoosingAPerformanceLeavesTheBanksSaveMarkAsItWas) {
    QX::Bank& bank = rig.bank();
    struct Case {
        const char* what;
        bool touchedSinceSave;
    } const cases[] = {{"saved", false}, {"changed since its save", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The touches and the reset give the bank a history of changes and a save, so counters
        // that started afresh could be told from the ones it had.
        bank.touch();
        bank.touch();
        bank.reset();
        if (c.touchedSinceSave) bank.touch();
        const std::uint32_t count = bank.modcount(), saved = bank.savedcount();
        const bool modified = bank.modified();
        // Picks whichever performance is not active, so that each case really switches: the first
        // one to rig.other, the second one back to the front of the list.
        ed.makeActive(bank.current.get() == rig.other.get() ? bank.performances.front() : rig.other);
        EXPECT_EQ(bank.modcount(), count);
        EXPECT_EQ(bank.savedcount(), saved);
        EXPECT_EQ(bank.modified(), modified);
        // The qualified call asks the counters alone and passes by the bank's own modified(),
        // which is compared with its earlier answer on the line above.
        EXPECT_EQ(bank.KRLib::ModCounted::modified(), c.touchedSinceSave);
    }
}

// The other way round: the redo of a list edit that took a performance out
// finds it chosen after the undo, and makes the edit's own active again.
TEST_F(SnapshotTest, RedoOfAListEditChoosesAgainWhereTheChosenPerformanceLeavesTheList) {
    QX::Bank& bank = rig.bank();
    auto const first = bank.current;
    // The edit below removes rig.other and leaves the active performance alone, which holds only
    // if the two are different.
    ASSERT_NE(first.get(), rig.other.get());
    {
        Editing edit(ed, State::PerformanceList, "Delete");
        std::erase_if(bank.performances, [&](QX::PerformanceRef const& p) { return p.get() == rig.other.get(); });
    }
    ed.queue().undo();
    // rig.other is back in the list after the undo and can be chosen. The redo then removes the
    // performance that is active at that moment.
    ed.makeActive(rig.other);
    ed.queue().redo();
    EXPECT_EQ(bank.performances.size(), 1u);
    EXPECT_EQ(bank.current.get(), first.get()) << "the active performance is one the bank lists";
    ASSERT_FALSE(ed.perfs().empty());
    EXPECT_EQ(ed.perfs().set().value(ed.perfs().anchor()).get(), first.get());
    // This undo brings rig.other back into the list but not the choice of it, since the redo had
    // already settled on the first performance.
    ed.queue().undo();
    EXPECT_EQ(bank.performances.size(), 2u);
    EXPECT_EQ(bank.current.get(), first.get());
    ed.queue().redo();
    EXPECT_EQ(bank.current.get(), first.get());
}

// The step the queue took last.
struct LastPushed {
    // The pointer is borrowed and does not keep the step alive, so it may be followed only while
    // the queue still holds that step.
    KRUi::Undo::Action const* action = nullptr;
    KRLib::notification_registration registration;
    explicit LastPushed(Editor& e) {
        // The listener captures this, so the object must stay where it was built for as long as it
        // is registered.
        registration = e.queue().listeners().add([this](KRUi::Undo::QueueEvent const& ev) {
            // Only a new step counts; events with other codes leave the pointer on the last one
            // added.
            if (ev.code == KRUi::Undo::Queue::Added) action = ev.action;
        });
    }
};

TEST_F(SnapshotTest, ARegionListEditCopiesEachSelectedGroupInOrder) {
    LastPushed last(ed);
    auto& groups = slot->program().groups;
    groups.push_back(KRLib::make_ref<QX::Group>("third"));
    // The third group was added straight to the program, outside an edit, so the selection has to
    // be filled again from the list before it can include that group.
    slot->groups.reset(groups);
    slot->groups.select_all();
    {
        Editing edit(*slot, State::RegionList, "Clear");
        // Every group gets a region, so no copy is dropped as unchanged and all three can be
        // counted.
        for (auto& g : groups) g->regions.push_back(KRLib::make_ref<QX::Region>());
    }
    // Several snapshots from one edit are held together as one step, with its parts in the order
    // of the selected groups.
    auto const* step = dynamic_cast<Editor::Impl::Actions const*>(last.action);
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto const* list = dynamic_cast<QX::Ui::CopyList<QX::RegionRef, QX::Group> const*>(&step->at(i));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(&list->parent(), groups[i].get());
    }
}

TEST_F(SnapshotTest, ASlotEditorSnapshotsBankListsAsTheBankEditorDoes) {
    LastPushed last(ed);
    for (Editor* editor : {static_cast<Editor*>(&ed), static_cast<Editor*>(slot.get())}) {
        {
            Editing edit(*editor, State::WaveList, "");
            rig.bank().waves.pop_back();
        }
        auto const* list =
            dynamic_cast<QX::Ui::CopyList<KRLib::Ref<QX::Wave>, QX::Bank> const*>(last.action);
        // A lone snapshot is not wrapped in an Actions object, so the cast from the queue's step
        // to the list copy succeeds directly, whichever of the two editors opened the edit.
        EXPECT_NE(list, nullptr) << "one list snapshot, pushed as itself";
        ed.queue().undo();
    }
}

TEST_F(SnapshotTest, TheActivePerformanceComesBackBeforeTheList) {
    QX::Bank& bank = rig.bank();
    {
        Editing edit(ed, State::PerformanceList, "Delete Performance");
        bank.performances.erase(bank.performances.begin());
        bank.current = bank.performances.front();
    }
    std::vector<State> announced;
    // The listener is added only after the edit has closed, so the sequence holds the
    // announcements of the undo and none from the edit itself.
    KRLib::notification_registration r = ed.events().add([&](Editor::Event const& e) {
        if (e.code == Editor::EditChange) announced.push_back(e.state);
    });
    ed.queue().undo();
    // The switch is announced as a load announces it, then as the slots.
    const std::vector<State> expected = {State::Bank, State::ActivePerformance, State::SlotList,
                                         State::PerformanceList, State::Structure};
    // The whole sequence is compared, order included. The active performance is announced before
    // PerformanceList, so whoever rebuilds the list on that event already finds the right one
    // active.
    EXPECT_EQ(announced, expected);
}

// A few hundred random edits in rounds of at most the queue's depth: each
// round is undone step by step back to where it started and redone to
// where it ended, checking the bank after every step.
TEST_F(SnapshotTest, RandomEditsUndoAndRedoExactly) {
    // A fixed seed makes each run draw the same edits, and the trace prints it, so a failure can
    // be repeated.
    const unsigned seed = 20261216;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Gives an index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest
    // size_t and the index would be far out of range.
    auto pick = [&](std::size_t n) { return std::size_t(std::uniform_int_distribution<std::size_t>(0, n - 1)(random)); };
    QX::Bank& bank = rig.bank();

    using Change = std::function<void()>;
    struct Kind {
        State state;
        bool slotLevel;
        // Asked just before change, which may pick from a list and so must not run while that list
        // is empty.
        std::function<bool()> possible;
        Change change;
    };
    const std::vector<Kind> kinds = {
        {State::BankParams, false, [] { return true; },
         [&] { bank.quality = QX::Quality(pick(7)); }},
        {State::XControls, false, [] { return true; },
         [&] { bank.xctrl[pick(16)].ctrl = std::uint8_t(pick(128)); }},
        {State::AutomationParams, false, [] { return true; },
         [&] { bank.automationOffsets[pick(128)] = float(pick(101)) / 100.0f; }},
        {State::Performance, false, [] { return true; },
         [&] { bank.current->name = "P" + std::to_string(pick(1000)); }},
        {State::WaveList, false, [&] { return bank.waves.size() > 1; },
         [&] {
             // An erase happens only with two or more waves, so one is always left. The shuffle
             // draws from the same generator, which keeps the whole run tied to the seed.
             if (pick(2)) {
                 bank.waves.erase(bank.waves.begin() + std::ptrdiff_t(pick(bank.waves.size())));
             } else {
                 std::shuffle(bank.waves.begin(), bank.waves.end(), random);
             }
         }},
        {State::ProgramList, false, [&] { return !bank.programs.empty(); },
         [&] {
             if (pick(2)) {
                 bank.programs.push_back(KRLib::make_ref<QX::Program>());
             } else {
                 // This can empty the list; possible then refuses the kind, so neither branch runs
                 // on a list without programs.
                 bank.programs.erase(bank.programs.begin() + std::ptrdiff_t(pick(bank.programs.size())));
             }
         }},
        {State::Slot, true, [] { return true; },
         [&] { slot->slot()->volume = float(pick(200)) / 100.0f; }},
        {State::Group, true, [&] { return !slot->program().groups.empty(); },
         [&] {
             auto& g = slot->program().groups;
             // pick(49) gives 0 to 48, so the value runs from -24 to 24: a draw of 0 becomes -24
             // and a draw of 48 becomes 24.
             g[pick(g.size())]->coarse = std::int8_t(int(pick(49)) - 24);
         }},
        {State::GroupList, true, [] { return true; },
         [&] {
             auto& g = slot->program().groups;
             // A swap needs two groups. With fewer, the second test is not reached, no number is
             // drawn for it, and a group is added instead.
             if (g.size() > 1 && pick(2)) {
                 std::swap(g.front(), g.back());
             } else {
                 g.push_back(KRLib::make_ref<QX::Group>("r" + std::to_string(pick(100))));
             }
         }},
        {State::RegionList, true, [&] { return !slot->groups.empty(); },
         [&] {
             auto& g = slot->program().groups;
             // The group is picked from the whole program, while the edit covers the selected
             // groups only. That agrees because all groups are selected again before each edit; an
             // unselected one would change without a copy to undo it from.
             auto& regions = g[pick(g.size())]->regions;
             if (!regions.empty() && pick(2)) {
                 regions.erase(regions.begin() + std::ptrdiff_t(pick(regions.size())));
             } else {
                 regions.push_back(KRLib::make_ref<QX::Region>());
             }
         }},
        {State::Program, true, [] { return true; },
         [&] { slot->program().bounds.lowKey = std::int8_t(pick(60)); }},
    };

    std::size_t applied = 0;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The views reset their selections after list changes; so does the test.
        slot->groups.reset(slot->program().groups);
        slot->groups.select_all();
        std::vector<BankImage> images{BankImage(bank)};
        // The first image is the start of the round, so the loop ends with UndoDepth steps and one
        // image more. With a depth of 3 that would be 4 images. A further step would exceed the
        // queue's depth, and the start could no longer be reached by undo.
        while (images.size() <= Editor::Impl::UndoDepth) {
            Kind const& k = kinds[pick(kinds.size())];
            if (!k.possible()) continue;
            const std::uint32_t before = ed.changes();
            {
                Editing edit(k.slotLevel ? static_cast<Editor&>(*slot) : ed, k.state, "");
                k.change();
            }
            ++applied;
            // A draw can hit the value already there, and such an edit records no step. Taking an
            // image for it would shift all later images against the steps. It still counts as
            // applied.
            if (ed.changes() == before) continue; // nothing changed
            if (ed.queue().hasRedo()) FAIL() << "a new step kept the redo tail";
            images.emplace_back(bank);
            slot->groups.reset(slot->program().groups);
            slot->groups.select_all();
        }
        // Step i leads from images[i - 1] to images[i]. With three steps the first undo must match
        // images[2] and the last one images[0].
        for (std::size_t i = images.size() - 1; i > 0; --i) {
            ed.queue().undo();
            ASSERT_EQ(images[i - 1].difference(BankImage(bank)), "") << "undo of step " << i;
        }
        // Redoing everything leaves the bank at the last image with no redo left, and the next
        // round goes on from there.
        for (std::size_t i = 1; i < images.size(); ++i) {
            ed.queue().redo();
            ASSERT_EQ(images[i].difference(BankImage(bank)), "") << "redo of step " << i;
        }
    }
    EXPECT_GE(applied, 300u);
}

} // namespace
