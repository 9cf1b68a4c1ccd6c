// Program, group and sound commands in the cases where their rules decide:
// unique names, the set a new group plays, the neighbour a deleted sound
// hands its groups to, and the commands that refuse while the editor
// cannot change its lists.
#include "editor/commands/matrixcommands.h"
#include "editor/commands/programcommands.h"
#include "editor/commands/regioncommands.h"
#include "editor/commands/soundcommands.h"
#include "editor/core/editing.h"
#include "tests/editor/commands/commandsfixture.h"

using namespace commandsfixture;
using namespace QX::Ui;

namespace {

TEST_F(Commands, AddedGroupsGetTheNextFreeNumber) {
    struct Case {
        std::vector<std::string> existing;
        std::string added, expected;
    };
    // A number already in the added name is counted on from, not wrapped: "Lead (7)" becomes "Lead
    // (8)", not "Lead (7) (1)". Otherwise the first gap is taken, so with (1) and (3) in use
    // "Lead" becomes "Lead (2)". A name nobody has stays as it is.
    std::vector<Case> const cases = {
        {{"Lead", "Lead (1)"}, "Lead", "Lead (2)"},
        {{"Lead (7)"}, "Lead (7)", "Lead (8)"},
        {{"Pad"}, "Lead", "Lead"},
        {{"Lead", "Lead (1)", "Lead (3)"}, "Lead", "Lead (2)"},
    };
    for (Case const& c : cases) {
        program().groups.clear();
        for (std::string const& n : c.existing) {
            auto g = KRLib::make_ref<QX::Group>(n);
            g->name = n;
            program().groups.push_back(g);
        }
        // The groups were swapped behind the editor's back, so its own view of the list has to be
        // set to the new one before a command works on it.
        se->groups.reset(program().groups);
        auto g = KRLib::make_ref<QX::Group>(c.added);
        g->name = c.added;
        addGroup(*se, g, State::GroupList, true);
        EXPECT_EQ(program().groups.back()->name, c.expected);
        // The new group must differ in colour from the one before it. Indexing size() - 2 is valid
        // because each case starts with at least one group.
        EXPECT_NE(program().groups.back()->color, program().groups[program().groups.size() - 2]->color);
    }
}

TEST_F(Commands, ANewGroupPlaysTheProgramsLastSound) {
    newGroup(*se, "Keys");
    EXPECT_EQ(program().groups.back()->name, "Keys");
    // Compared by pointer: the group shares the program's sound object and does not get a copy of
    // it.
    EXPECT_EQ(program().groups.back()->soundParams.get(), program().sounds.back().get());
}

TEST_F(Commands, ANewSoundOnAnEmptySlotNamesTheProgramAfterTheText) {
    rig.sines.slot->program = QX::Program::none();
    // Made after the slot was given the shared empty program, so the command starts from a slot
    // with nothing to add a sound to.
    SlotEditor empty(rig.editor(), rig.sines.slot);
    newSound(empty, "Strings");
    EXPECT_EQ(empty.program().name, "Strings");
    ASSERT_EQ(empty.program().sounds.size(), 1u);
    EXPECT_EQ(empty.program().sounds[0]->name, "New Sound");
    // Creating the program and its first sound counts as a single step.
    EXPECT_EQ(rig.editor().queue().size(), 1u);
}

TEST_F(Commands, BakedPitchCarriesWholeSemitonesOfTuneIntoTheShift) {
    // The note's pitch is shift and coarse semitones plus tune and fine
    // cents; a sum of cents past a region's +-50 moves a semitone across.
    struct Case {
        // The inputs in the order of the table: the group's coarse and fine, then the region's
        // shift and tune.
        int coarse, fine, shift, tune;
        int shiftAfter, tuneAfter;
    };
    // In the first case 100 + 12 semitones and 40 + 30 cents make 112 and 70; 70 is past 50, so it
    // becomes 113 and -30. The shift stops at 127, as with 12 + 120, where the cents stay 30. With
    // the shift already at 127 or -127, 70 cents over cannot be carried and the tune stops at 50
    // or -50.
    std::vector<Case> const cases = {
        {12, 30, 100, 40, 113, -30}, {0, -30, 5, -40, 4, 30},    {0, 50, 0, 50, 1, 0},
        {0, 10, 0, 20, 0, 30},       {0, -50, 0, -50, -1, 0},    {12, 30, 120, 0, 127, 30},
        {0, 30, 127, 40, 127, 50},   {0, -30, -127, -40, -127, -50},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coarse << " " << c.fine << " " << c.shift << " " << c.tune);
        group(0).coarse = std::int8_t(c.coarse);
        group(0).fine = std::int8_t(c.fine);
        region(0, 0).shift = std::int8_t(c.shift);
        region(0, 0).tune = std::int8_t(c.tune);
        groups({0});
        bakePitch(*se);
        // Converted to int because these are 8-bit values, which a failure message would print as
        // characters.
        EXPECT_EQ(int(region(0, 0).shift), c.shiftAfter);
        EXPECT_EQ(int(region(0, 0).tune), c.tuneAfter);
        // The group's share now sits in the regions, so it must be zero here or the note would be
        // transposed twice.
        EXPECT_EQ(int(group(0).coarse), 0);
        EXPECT_EQ(int(group(0).fine), 0);
    }
}

TEST_F(Commands, ADeletedSoundHandsItsGroupsToItsNeighbour) {
    // Sounds "low" and "high", played by groups "low" and "high".
    struct Case {
        // The index of the sound to delete. Index 0 has a following sound to take over; index 1 is
        // the last, so the one before it does.
        std::size_t deleted;
        char const* lowPlays;
        char const* highPlays;
    };
    for (Case const& c : std::vector<Case>{{0, "high", "high"}, {1, "low", "low"}}) {
        se->sounds.clear();
        se->sounds.insert_at(c.deleted, true);
        deleteSound(*se);
        ASSERT_EQ(program().sounds.size(), 1u);
        EXPECT_EQ(group(0).soundParams->name, c.lowPlays);
        EXPECT_EQ(group(1).soundParams->name, c.highPlays);
        // Undo must give the groups their own sounds back, and the next case relies on starting
        // from both sounds again.
        rig.editor().queue().undo();
        EXPECT_EQ(group(0).soundParams->name, "low");
        EXPECT_EQ(group(1).soundParams->name, "high");
    }
    // The only set left gives its groups the shared empty set.
    se->sounds.clear();
    se->sounds.insert_at(0, true);
    deleteSound(*se);
    // The selection is made afresh because the list has changed: index 0 is now the sound that was
    // at index 1, the last one left.
    se->sounds.clear();
    se->sounds.insert_at(0, true);
    deleteSound(*se);
    EXPECT_TRUE(program().sounds.empty());
    // The group still points at a sound set, one that reports itself inactive, so code that
    // follows soundParams meets no null.
    EXPECT_FALSE(group(0).soundParams->active());
}

TEST_F(Commands, DeletingASoundNoGroupUsesLeavesTheGroupsAlone) {
    auto unused = KRLib::make_ref<QX::SoundParams>("Unused");
    program().sounds.push_back(unused);
    // The sound was pushed straight into the program, so the editor's list is set again before the
    // new sound can be selected in it.
    se->sounds.reset(program().sounds);
    se->sounds.insert(unused, true);
    // Comparing the counter shows more than comparing the sound's name would: it also tells
    // whether the group was written with the value it already had.
    std::uint32_t const count = group(0).modcount();
    deleteSound(*se);
    ASSERT_EQ(rig.editor().queue().size(), 1u);
    EXPECT_EQ(program().sounds.size(), 2u);
    EXPECT_EQ(group(0).modcount(), count);
    rig.editor().queue().undo();
    EXPECT_EQ(program().sounds.size(), 3u);
}

TEST_F(Commands, ListCommandsDoNothingWhileAnItemEditIsOpen) {
    // Commands that take further defaulted parameters are wrapped in lambdas, since a function
    // pointer does not carry default arguments and would not fit this element type.
    std::vector<void (*)(SlotEditor&)> const commands = {
        [](SlotEditor& e) { newProgram(e); }, &duplicateProgram, &deleteProgram,
        [](SlotEditor& e) { newGroup(e); },   &deleteGroup,      &duplicateGroup,
        &mergeGroups,                         &bakePitch,        &bakeVolumePan,
        [](SlotEditor& e) { newSound(e); },   &deleteSound,      [](SlotEditor& e) { newRegion(e); },
        [](SlotEditor& e) { newMatrix(e); },
    };
    // Two groups are selected so that commands such as mergeGroups have something to work on, and
    // doing nothing is due to the open edit.
    groups({0, 1});
    snapshotfixture::Image const before(bank());
    {
        // The edit is open for as long as this object lives. The braces end it before the bank is
        // compared.
        Editing open(*se, State::Region);
        for (auto command : commands) command(*se);
    }
    // differs() gives an empty text when the bank equals the snapshot, and otherwise the text
    // shows up in the failure message.
    EXPECT_EQ(before.differs(bank()), "");
    EXPECT_EQ(rig.editor().queue().size(), 0u);
}

TEST_F(Commands, GroupCommandsWithoutAnAnchorGroupDoNothing) {
    se->groups.clear();
    snapshotfixture::Image const before(bank());
    for (auto command : {&deleteGroup, &duplicateGroup, &mergeGroups, &bakePitch, &bakeVolumePan}) command(*se);
    EXPECT_EQ(before.differs(bank()), "");
    EXPECT_EQ(rig.editor().queue().size(), 0u);
}

TEST_F(Commands, DeletingTheSlotsProgramMovesEverySlotThatPlayedIt) {
    // A second slot in the other performance plays the first program too.
    auto extra = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(2), rig.sines.program, 0);
    bank().performances[1]->slots.push_back(extra);
    // Taken after the extra slot was added, so the comparison after undo covers that slot too.
    snapshotfixture::Image const before(bank());
    deleteProgram(*se);
    EXPECT_EQ(rig.sines.slot->program.get(), rig.second.get());
    EXPECT_EQ(extra->program.get(), rig.second.get());
    rig.editor().queue().undo();
    EXPECT_EQ(before.differs(bank()), "");
}

TEST_F(Commands, ACopiedMatrixIsIndependentOfItsSource) {
    se->matrices.insert(grid, true);
    duplicateMatrix(*se);
    ASSERT_EQ(bank().matrices.size(), 2u);
    // Written to the copy directly, without a command. If the two matrices shared their cells, the
    // source would show 99 as well.
    bank().matrices[1]->cell(0, 0).shift = 99;
    EXPECT_EQ(grid->cell(0, 0).shift, 0);
    newMatrix(*se);
    newMatrix(*se);
    // Index 3 follows the source, its copy and the first "New Matrix". The second one gets a
    // number because the plain name is taken.
    EXPECT_EQ(bank().matrices[3]->name, "New Matrix (1)");
}

} // namespace
