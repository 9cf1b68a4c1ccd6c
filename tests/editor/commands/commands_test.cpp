// Every list command of the slot editor, run on the same bank: what it
// changes, that it is one step of the history, that undo gives back an
// equal bank and redo the changed one.
#include "editor/commands/matrixcells.h"
#include "editor/commands/matrixcommands.h"
#include "editor/waves/waveactions.h"
#include "editor/commands/programcommands.h"
#include "editor/commands/regioncommands.h"
#include "editor/commands/soundcommands.h"
#include "tests/editor/commands/commandsfixture.h"

#include <functional>

using namespace commandsfixture;
using namespace QX::Ui;

namespace {

// One row of the table: the bank is prepared, one command runs, and its effect is checked. All
// three steps are plain functions, so a new command needs only a new row.
struct Case {
    // Also becomes part of the test's name, so it must stay unique once its spaces have turned
    // into underscores.
    char const* name;
    // May be empty, for a command that works on the selection the fixture starts with; the test
    // looks before it calls. What it changes belongs to the state that undo must give back.
    std::function<void(Commands&)> setup;
    std::function<void(SlotEditor&)> command;
    // Runs after the command and before undo, so it sees the changed bank.
    std::function<void(Commands&)> check;
};

using Tags = std::vector<std::vector<int>>;

// The rows share one starting point: group "low" has two regions, keys 0 to 59 and 60 to 127, and
// group "high" has one. The grid is three by three, and each cell's tag is ten times its row plus
// its column, so an expected table shows where every cell came from. Cell takes the column first,
// then the row: Cell(2, 0) holds tag 2.
std::vector<Case> const cases = {
    {"new program", {}, [](SlotEditor& e) { newProgram(e); },
     [](Commands& t) {
         EXPECT_EQ(t.program().name, "New Program");
         EXPECT_EQ(t.bank().programs.size(), 3u);
         // The new program goes to the end of the bank's list and the slot plays it at once.
         EXPECT_EQ(t.bank().programs.back().get(), t.rig.sines.slot->program.get());
     }},
    {"duplicate program", {}, [](SlotEditor& e) { duplicateProgram(e); },
     [](Commands& t) {
         EXPECT_EQ(t.program().name, "Sines (1)");
         ASSERT_EQ(t.program().groups.size(), 2u);
         // The groups must be objects of their own; a copy that shared them would change along
         // with the original.
         EXPECT_NE(t.program().groups[0].get(), t.rig.sines.program->groups[0].get());
         EXPECT_EQ(t.program().groups[0]->name, "low");
     }},
    {"delete program", {}, [](SlotEditor& e) { deleteProgram(e); },
     [](Commands& t) {
         ASSERT_EQ(t.bank().programs.size(), 1u);
         // The slot may not keep the deleted program, so it moves on to the one that is left.
         EXPECT_EQ(t.program().name, "Second");
     }},
    {"new group takes the selected regions", [](Commands& t) { t.regions({0, 1}); },
     [](SlotEditor& e) { newGroup(e); },
     [](Commands& t) {
         EXPECT_EQ(t.groupNames(), (std::vector<std::string>{"low", "high", "New Group"}));
         // The regions are moved, not copied: "low" loses both and stays in the list as an empty
         // group.
         EXPECT_TRUE(t.group(0).regions.empty());
         ASSERT_EQ(t.group(2).regions.size(), 2u);
         EXPECT_EQ(t.group(2).regions[0]->bounds.highKey, 59);
         EXPECT_EQ(t.group(2).soundParams.get(), t.program().sounds.back().get());
         // The selection follows to the new group, at index 2 behind the two old ones.
         EXPECT_EQ(t.positions(t.se->groups), (std::vector<std::size_t>{2}));
     }},
    {"duplicate groups", [](Commands& t) { t.groups({0, 1}); }, [](SlotEditor& e) { duplicateGroup(e); },
     [](Commands& t) {
         EXPECT_EQ(t.groupNames(), (std::vector<std::string>{"low", "high", "low (1)", "high (1)"}));
         // The copies go behind the originals in the same order, and the selection moves from 0
         // and 1 to 2 and 3.
         EXPECT_EQ(t.positions(t.se->groups), (std::vector<std::size_t>{2, 3}));
         // Another object with an equal value: the first line compares pointers, the second the
         // regions themselves.
         EXPECT_NE(t.group(2).regions[0].get(), t.group(0).regions[0].get());
         EXPECT_EQ(*t.group(2).regions[0], *t.group(0).regions[0]);
     }},
    {"delete group", [](Commands& t) { t.groups({1}); }, [](SlotEditor& e) { deleteGroup(e); },
     [](Commands& t) { EXPECT_EQ(t.groupNames(), (std::vector<std::string>{"low"})); }},
    {"merge groups into the anchor",
     [](Commands& t) {
         t.se->groups.clear();
         t.se->groups.insert_at(0);
         // The group inserted last is the anchor, so the order of these two calls decides which
         // group survives the merge.
         t.se->groups.insert_at(1); // the anchor
     },
     [](SlotEditor& e) { mergeGroups(e); },
     [](Commands& t) {
         EXPECT_EQ(t.groupNames(), (std::vector<std::string>{"high"}));
         ASSERT_EQ(t.group(0).regions.size(), 3u);
         // The anchor's own region stays in front and the two from "low" follow in their old
         // order, which makes three.
         EXPECT_EQ(t.group(0).regions[0]->bounds.lowKey, 0); // its own first
         EXPECT_EQ(t.group(0).regions[1]->bounds.highKey, 59);
         EXPECT_EQ(t.group(0).regions[2]->bounds.lowKey, 60);
         EXPECT_EQ(t.positions(t.se->groups), (std::vector<std::size_t>{0}));
     }},
    {"bake pitch",
     [](Commands& t) {
         t.group(0).coarse = 12;
         t.group(0).fine = 30;
         t.region(0, 0).shift = 100;
         t.region(0, 0).tune = 40;
         t.region(0, 1).shift = 120;
         t.groups({0});
     },
     [](SlotEditor& e) { bakePitch(e); },
     [](Commands& t) {
         // The group's 12 and 30 are added to each region: 100 + 12 = 112 and 40 + 30 = 70. A tune
         // of 70 is nearer to the next semitone, so one is carried over: shift 113, tune 70 - 100
         // = -30.
         EXPECT_EQ(t.region(0, 0).shift, 113);
         EXPECT_EQ(t.region(0, 0).tune, -30);
         // 120 + 12 = 132 is past the last key, so the shift stops at 127. The tune of 30 is small
         // enough to need no carry.
         EXPECT_EQ(t.region(0, 1).shift, 127);
         EXPECT_EQ(t.region(0, 1).tune, 30);
         // The group goes back to neutral, or its pitch would count twice, once in the regions and
         // once in the group.
         EXPECT_EQ(t.group(0).coarse, 0);
         EXPECT_EQ(t.group(0).fine, 0);
     }},
    {"bake volume and pan",
     [](Commands& t) {
         t.group(0).volume = 2;
         t.group(0).pan = 0.5f;
         t.region(0, 0).attenuation = 40;
         t.region(0, 0).pan = 0.8f;
         t.region(0, 1).attenuation = 0.25f;
         t.region(0, 1).pan = -0.25f;
         t.groups({0});
     },
     [](SlotEditor& e) { bakeVolumePan(e); },
     [](Commands& t) {
         // Volume multiplies and pan adds, each held within its range: 40 * 2 = 80 stops at 64,
         // and 0.8 + 0.5 = 1.3 stops at 1.
         EXPECT_EQ(t.region(0, 0).attenuation, 64.0f);
         EXPECT_EQ(t.region(0, 0).pan, 1.0f);
         // Here no limit is reached: 0.25 * 2 = 0.5 and -0.25 + 0.5 = 0.25. These values are exact
         // in binary, so comparing floats for equality holds.
         EXPECT_EQ(t.region(0, 1).attenuation, 0.5f);
         EXPECT_EQ(t.region(0, 1).pan, 0.25f);
         // Neutral means 1 for the factor and 0 for the offset.
         EXPECT_EQ(t.group(0).volume, 1.0f);
         EXPECT_EQ(t.group(0).pan, 0.0f);
     }},
    {"new sound", [](Commands& t) { t.groups({0, 1}); }, [](SlotEditor& e) { newSound(e); },
     [](Commands& t) {
         ASSERT_EQ(t.program().sounds.size(), 3u);
         EXPECT_EQ(t.program().sounds[2]->name, "New Sound");
         // Every selected group is switched to the one new sound, not only the first.
         EXPECT_EQ(t.group(0).soundParams.get(), t.program().sounds[2].get());
         EXPECT_EQ(t.group(1).soundParams.get(), t.program().sounds[2].get());
         EXPECT_EQ(t.positions(t.se->sounds), (std::vector<std::size_t>{2}));
         EXPECT_EQ(t.rig.editor().queue().undoName(), "New Sound");
     }},
    {"duplicate sound", [](Commands& t) { t.groups({1}); }, [](SlotEditor& e) { duplicateSound(e); },
     [](Commands& t) {
         ASSERT_EQ(t.program().sounds.size(), 3u);
         EXPECT_EQ(t.program().sounds[2]->name, "high (1)");
         // Only the selected group changes over to the copy.
         EXPECT_EQ(t.group(1).soundParams.get(), t.program().sounds[2].get());
         // A copy needs an identity of its own; with the same uuid the two sounds could not be
         // told apart by it.
         EXPECT_NE(t.program().sounds[2]->uuid, t.program().sounds[1]->uuid);
         EXPECT_EQ(t.rig.editor().queue().undoName(), "Duplicate Sound");
     }},
    {"delete the first sound", [](Commands& t) {
         t.se->sounds.clear();
         t.se->sounds.insert_at(0);
     },
     [](SlotEditor& e) { deleteSound(e); },
     [](Commands& t) {
         ASSERT_EQ(t.program().sounds.size(), 1u);
         // Group "low" played the deleted sound and must not be left pointing at it; it takes over
         // the remaining one, which has moved from index 1 to 0.
         EXPECT_EQ(t.group(0).soundParams.get(), t.program().sounds[0].get());
         EXPECT_EQ(t.group(0).soundParams->name, "high");
     }},
    {"new region", {}, [](SlotEditor& e) { newRegion(e); },
     [](Commands& t) {
         ASSERT_EQ(t.group(0).regions.size(), 3u);
         // Bounds list low key, low velocity, high key, high velocity, so the new region covers
         // the whole range.
         EXPECT_EQ(t.region(0, 2).bounds, (ZEZuvu::Midi::Bounds{0, 0, 127, 127}));
         EXPECT_EQ(t.positions(t.se->regions), (std::vector<std::size_t>{2}));
     }},
    {"duplicate regions", [](Commands& t) { t.regions({0, 1}); }, [](SlotEditor& e) { duplicateRegion(e); },
     [](Commands& t) {
         ASSERT_EQ(t.group(0).regions.size(), 4u);
         // Compared by value: each copy equals its original, and the copies keep the originals'
         // order.
         EXPECT_EQ(t.region(0, 2), t.region(0, 0));
         EXPECT_EQ(t.region(0, 3), t.region(0, 1));
         EXPECT_EQ(t.positions(t.se->regions), (std::vector<std::size_t>{2, 3}));
     }},
    {"delete region", [](Commands& t) { t.regions({0}); }, [](SlotEditor& e) { deleteRegion(e); },
     [](Commands& t) {
         ASSERT_EQ(t.group(0).regions.size(), 1u);
         EXPECT_EQ(t.region(0, 0).bounds.lowKey, 60);
     }},
    {"align left",
     [](Commands& t) {
         t.region(0, 0).bounds.lowKey = 36;
         // The fade starts inside the bounds, so the check can tell whether it is pulled along
         // with the edge.
         t.region(0, 0).fade.lowKey = 40;
         t.region(0, 1).bounds.lowKey = t.region(0, 1).fade.lowKey = 48;
         t.regions({0, 1});
     },
     [](SlotEditor& e) { alignRegionLeft(e); },
     [](Commands& t) {
         for (std::size_t i : {0u, 1u}) {
             // The outermost edge in the selection wins, here the lower of 36 and 48, and both
             // fades land on it too.
             EXPECT_EQ(t.region(0, i).bounds.lowKey, 36);
             EXPECT_EQ(t.region(0, i).fade.lowKey, 36);
         }
     }},
    {"align right", [](Commands& t) { t.regions({0, 1}); }, [](SlotEditor& e) { alignRegionRight(e); },
     [](Commands& t) {
         EXPECT_EQ(t.region(0, 0).bounds.highKey, 127);
         EXPECT_EQ(t.region(0, 0).fade.highKey, 127);
         // The region is stretched, not moved: its high key goes from 59 to 127 while the low key
         // stays.
         EXPECT_EQ(t.region(0, 0).bounds.lowKey, 0);
     }},
    {"align top",
     [](Commands& t) {
         t.region(0, 0).bounds.highVel = t.region(0, 0).fade.highVel = 100;
         t.regions({0, 1});
     },
     [](SlotEditor& e) { alignRegionTop(e); },
     [](Commands& t) { EXPECT_EQ(t.region(0, 0).bounds.highVel, 127); }},
    {"align bottom",
     [](Commands& t) {
         t.region(0, 1).bounds.lowVel = t.region(0, 1).fade.lowVel = 20;
         t.regions({0, 1});
     },
     [](SlotEditor& e) { alignRegionBottom(e); },
     [](Commands& t) {
         EXPECT_EQ(t.region(0, 1).bounds.lowVel, 0);
         EXPECT_EQ(t.region(0, 1).fade.lowVel, 0);
     }},
    {"distribute keys",
     [](Commands& t) {
         t.region(0, 0).fade.lowKey = 10;
         t.regions({0, 1});
     },
     [](SlotEditor& e) { distributeRegionKey(e); },
     [](Commands& t) {
         // The 128 keys are split evenly between two regions, 64 each: 0 to 63 and 64 to 127. The
         // velocities are left alone.
         EXPECT_EQ(t.region(0, 0).bounds, (ZEZuvu::Midi::Bounds{0, 0, 63, 127}));
         EXPECT_EQ(t.region(0, 1).bounds, (ZEZuvu::Midi::Bounds{64, 0, 127, 127}));
         // The fade set to 10 above is put back on the new edge.
         EXPECT_EQ(t.region(0, 0).fade.lowKey, 0);
     }},
    {"distribute velocities", [](Commands& t) { t.regions({0, 1}); }, [](SlotEditor& e) { distributeRegionVel(e); },
     [](Commands& t) {
         // The same split by velocity, 0 to 63 and 64 to 127, with the key ranges as they were.
         EXPECT_EQ(t.region(0, 0).bounds, (ZEZuvu::Midi::Bounds{0, 0, 59, 63}));
         EXPECT_EQ(t.region(0, 1).bounds, (ZEZuvu::Midi::Bounds{60, 64, 127, 127}));
     }},
    {"reset fades",
     [](Commands& t) {
         t.region(0, 0).fade = ZEZuvu::Midi::Bounds{5, 5, 50, 120};
         t.regions({0});
     },
     [](SlotEditor& e) { resetRegionFade(e); },
     [](Commands& t) { EXPECT_EQ(t.region(0, 0).fade, t.region(0, 0).bounds); }},
    {"new matrix", {}, [](SlotEditor& e) { newMatrix(e); },
     [](Commands& t) {
         ASSERT_EQ(t.bank().matrices.size(), 2u);
         EXPECT_EQ(t.bank().matrices[1]->name, "New Matrix");
         // The new matrix is also the one the slot editor now shows.
         EXPECT_EQ(t.se->matrix().get(), t.bank().matrices[1].get());
         EXPECT_EQ(t.bank().matrices[1]->columns(), 1);
     }},
    {"duplicate matrix", [](Commands& t) { t.se->matrices.insert(t.grid, true); },
     [](SlotEditor& e) { duplicateMatrix(e); },
     [](Commands& t) {
         ASSERT_EQ(t.bank().matrices.size(), 2u);
         EXPECT_EQ(t.bank().matrices[1]->name, "Grid (1)");
         EXPECT_EQ(Commands::tags(*t.bank().matrices[1]), Commands::tags(*t.grid));
         EXPECT_EQ(t.se->matrix().get(), t.bank().matrices[1].get());
     }},
    {"delete matrix", [](Commands& t) { t.se->matrices.insert(t.grid, true); },
     [](SlotEditor& e) { deleteMatrix(e); }, [](Commands& t) { EXPECT_TRUE(t.bank().matrices.empty()); }},
    {"delete unused matrices",
     [](Commands& t) {
         auto used = KRLib::make_ref<QX::WaveMatrix>();
         used->name = "Used";
         t.bank().add(used);
         // A region that refers to the matrix is what makes it used; no region refers to the grid,
         // so the grid goes.
         t.region(1, 0).matrix(used);
     },
     [](SlotEditor& e) { deleteUnusedMatrices(e); },
     [](Commands& t) {
         ASSERT_EQ(t.bank().matrices.size(), 1u);
         EXPECT_EQ(t.bank().matrices[0]->name, "Used");
     }},
    {"delete matrix rows", [](Commands& t) { t.cells({Cell(1, 1)}); }, [](SlotEditor& e) { deleteMatrixRows(e); },
     [](Commands& t) { EXPECT_EQ(Commands::tags(*t.grid), (Tags{{0, 1, 2}, {20, 21, 22}})); }},
    {"delete matrix columns", [](Commands& t) { t.cells({Cell(0, 0), Cell(2, 1)}); },
     [](SlotEditor& e) { deleteMatrixColumns(e); },
     [](Commands& t) {
         // The cells lie in columns 0 and 2, and each takes its whole column with it, whatever its
         // row. Only column 1 is left.
         EXPECT_EQ(Commands::tags(*t.grid), (Tags{{1}, {11}, {21}}));
         // The remaining column is now the first, so it has to begin at 0.
         EXPECT_EQ(t.grid->xthreshold(0), 0);
     }},
    {"reverse matrix rows", [](Commands& t) { t.cells({Cell(0, 1)}); }, [](SlotEditor& e) { reverseMatrixRows(e); },
     [](Commands& t) { EXPECT_EQ(Commands::tags(*t.grid), (Tags{{0, 1, 2}, {12, 11, 10}, {20, 21, 22}})); }},
    {"reverse matrix columns", [](Commands& t) { t.cells({Cell(2, 0)}); },
     [](SlotEditor& e) { reverseMatrixColumns(e); },
     [](Commands& t) { EXPECT_EQ(Commands::tags(*t.grid), (Tags{{0, 1, 22}, {10, 11, 12}, {20, 21, 2}})); }},
    {"swap matrix rows", [](Commands& t) { t.cells({Cell(0, 0), Cell(1, 2)}); },
     [](SlotEditor& e) { swapMatrixRows(e); },
     [](Commands& t) { EXPECT_EQ(Commands::tags(*t.grid), (Tags{{20, 21, 22}, {10, 11, 12}, {0, 1, 2}})); }},
    {"swap matrix columns", [](Commands& t) { t.cells({Cell(0, 0), Cell(1, 0)}); },
     [](SlotEditor& e) { swapMatrixColumns(e); },
     [](Commands& t) { EXPECT_EQ(Commands::tags(*t.grid), (Tags{{1, 0, 2}, {11, 10, 12}, {21, 20, 22}})); }},
    {"rotate matrix rows", [](Commands& t) { t.cells({Cell(1, 0)}); }, [](SlotEditor& e) { rotateMatrixRows(e); },
     [](Commands& t) { EXPECT_EQ(Commands::tags(*t.grid), (Tags{{1, 2, 0}, {10, 11, 12}, {20, 21, 22}})); }},
    {"rotate matrix columns", [](Commands& t) { t.cells({Cell(1, 0)}); },
     [](SlotEditor& e) { rotateMatrixColumns(e); },
     [](Commands& t) { EXPECT_EQ(Commands::tags(*t.grid), (Tags{{0, 11, 2}, {10, 21, 12}, {20, 1, 22}})); }},
    {"distribute matrix rows", [](Commands& t) { t.cells({}); }, [](SlotEditor& e) { distributeMatrixRows(e); },
     [](Commands& t) { EXPECT_EQ(Commands::breakpoints(*t.grid, false), (std::vector<int>{0, 42, 85})); }},
    {"distribute matrix columns", [](Commands& t) { t.cells({}); },
     [](SlotEditor& e) { distributeMatrixColumns(e); },
     [](Commands& t) { EXPECT_EQ(Commands::breakpoints(*t.grid, true), (std::vector<int>{0, 42, 85})); }},
    {"shift matrix cells", [](Commands& t) { t.cells({Cell(0, 0), Cell(1, 0)}); },
     [](SlotEditor& e) { shiftMatrixCells(e, Cell(1, 0)); },
     [](Commands& t) {
         // Both cells move one column to the right. Tag 2, which stood in their way, goes to the
         // place they left, so no cell is lost and the other rows keep still.
         EXPECT_EQ(Commands::tags(*t.grid), (Tags{{2, 0, 1}, {10, 11, 12}, {20, 21, 22}}));
         EXPECT_EQ(t.positions(t.se->cells).size(), 2u);
         // The selection travels with the cells, from columns 0 and 1 to 1 and 2.
         EXPECT_TRUE(t.se->cells.set().selection().contains(Cell(1, 0)));
         EXPECT_TRUE(t.se->cells.set().selection().contains(Cell(2, 0)));
     }},
};

// WithParamInterface only adds the parameter; the test fixture itself has to come from Commands.
class EveryCommand : public Commands, public ::testing::WithParamInterface<Case> {};

// The first image is taken after the setup and before the command, so undo is measured against the
// prepared bank. An ASSERT that fails inside a check leaves only that function, and the steps
// below still run.
TEST_P(EveryCommand, ChangesTheBankInOneStepThatUndoGivesBackAndRedoMakesAgain) {
    Case const& c = GetParam();
    if (c.setup) c.setup(*this);
    snapshotfixture::Image const before(bank());
    std::size_t const steps = rig.editor().queue().size();
    c.command(*se);
    c.check(*this);
    // Without this, a command that did nothing to the bank would pass the undo and redo
    // comparisons trivially.
    EXPECT_NE(before.differs(bank()), "") << "the command changed nothing";
    // Fatal, because a single undo proves nothing unless the command added exactly one step.
    ASSERT_EQ(rig.editor().queue().size(), steps + 1);
    // No edit may stay open once the command has returned.
    EXPECT_FALSE(rig.editor().editing());
    snapshotfixture::Image const after(bank());
    rig.editor().queue().undo();
    EXPECT_EQ(before.differs(bank()), "");
    rig.editor().queue().redo();
    EXPECT_EQ(after.differs(bank()), "");
}

// GoogleTest takes only letters, digits and underscores in these names and refuses duplicates, so
// every other character is replaced: "new group" becomes new_group.
INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, ::testing::ValuesIn(cases),
                         [](::testing::TestParamInfo<Case> const& info) {
                             std::string name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can have.
                             for (char const* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
