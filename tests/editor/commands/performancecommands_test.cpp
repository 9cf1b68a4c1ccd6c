// The commands over the bank's performances, programs and slots: each is
// one undo step whose undo gives back an equal bank and whose redo the
// bank the command made.
#include "editor/commands/performancecommands.h"
#include "sampler/automationtargets.h"
#include "tests/editor/commands/bankcommands_fixture.h"

#include <functional>

namespace {

using bankcommands_fixture::lists;
using bankcommands_fixture::roundTrip;
using editorfixture::EditorRig;
using QX::Ui::Editor;
namespace cmd = QX::Ui;

// The rig's bank with its first performance named.
struct World {
    World() {
        bank.performances.front()->name = "Main";
        EXPECT_EQ(lists(bank), "Main*[Sines@0] Other[Second@1] | Sines Second");
    }
    QX::PerformanceRef main() const { return bank.performances.at(0); }
    QX::PerformanceRef other() const { return bank.performances.at(1); }
    void select(std::size_t slot) { ed.ss().reset(bank.current->slots, bank.current->slots.at(slot)); }

    EditorRig rig;
    Editor& ed = rig.editor();
    QX::Bank& bank = rig.bank();
};

class PerformanceCommands : public ::testing::Test, public World {};

TEST_F(PerformanceCommands, EachCommandIsOneStepThatUndoGivesBack) {
    using F = World;
    struct Case {
        const char* what;
        std::function<void(F&)> prepare; // before the command's step
        std::function<void(F&)> command;
        const char* after;
    };
    const Case cases[] = {
        {"new performance", {}, [](F& f) { cmd::newPerformance(f.ed); },
         "Main[Sines@0] Other[Second@1] New Performance*[] | Sines Second"},
        {"new named performance", {}, [](F& f) { cmd::newPerformance(f.ed, "Other"); },
         "Main[Sines@0] Other[Second@1] Other (1)*[] | Sines Second"},
        {"added performance", {},
         [](F& f) {
             auto p = KRLib::make_ref<QX::Performance>();
             p->name = "Main";
             cmd::addPerformance(f.ed, p);
         },
         "Main[Sines@0] Other[Second@1] Main (1)*[] | Sines Second"},
        {"duplicated inactive performance", {}, [](F& f) { cmd::duplicatePerformance(f.ed, f.other()); },
         "Main[Sines@0] Other[Second@1] Other (1)*[Second@1] | Sines Second"},
        {"second duplicate of the active one", [](F& f) { cmd::duplicatePerformance(f.ed); },
         [](F& f) { cmd::duplicatePerformance(f.ed, f.main()); },
         "Main[Sines@0] Other[Second@1] Main (1)[Sines@0] Main (2)*[Sines@0] | Sines Second"},
        {"deleted second performance", {}, [](F& f) { cmd::deletePerformance(f.ed, f.other()); },
         "Main*[Sines@0] | Sines Second"},
        {"deleted first and active performance", {}, [](F& f) { cmd::deletePerformance(f.ed); },
         "Other*[Second@1] | Sines Second"},
        {"deleted middle of three", [](F& f) { cmd::newPerformance(f.ed, "Third"); },
         [](F& f) { cmd::deletePerformance(f.ed, f.other()); }, "Main*[Sines@0] Third[] | Sines Second"},
        {"deleted new, last and active performance", [](F& f) { cmd::newPerformance(f.ed); },
         [](F& f) { cmd::deletePerformance(f.ed); }, "Main[Sines@0] Other*[Second@1] | Sines Second"},
        {"deleted only performance", [](F& f) { cmd::deletePerformance(f.ed, f.other()); },
         [](F& f) { cmd::deletePerformance(f.ed); }, "no active | Sines Second"},
        {"new program", {}, [](F& f) { cmd::newProgram(f.ed); }, "Main*[Sines@0] Other[Second@1] | Sines Second New Program"},
        {"second new program", [](F& f) { cmd::newProgram(f.ed); }, [](F& f) { cmd::newProgram(f.ed); },
         "Main*[Sines@0] Other[Second@1] | Sines Second New Program New Program (1)"},
        {"duplicated program", {}, [](F& f) { cmd::duplicateProgram(f.ed, f.bank.programs.at(1)); },
         "Main*[Sines@0] Other[Second@1] | Sines Second Second (1)"},
        {"new slot of the first program", {}, [](F& f) { cmd::newSlot(f.ed); },
         "Main*[Sines@0 Sines@1] Other[Second@1] | Sines Second"},
        {"new slot after the last slot's channel", [](F& f) { f.main()->slots.front()->channel = 9; },
         [](F& f) { cmd::newSlot(f.ed, f.bank.programs.at(1)); }, "Main*[Sines@9 Second@10] Other[Second@1] | Sines Second"},
        {"new slot after channels 3 and 15",
         [](F& f) {
             f.main()->slots.front()->channel = 3;
             cmd::newSlot(f.ed);
             f.main()->slots.back()->channel = 15;
         },
         [](F& f) { cmd::newSlot(f.ed); }, "Main*[Sines@3 Sines@15 Sines@15] Other[Second@1] | Sines Second"},
        {"new slot without a performance",
         [](F& f) {
             cmd::deletePerformance(f.ed, f.other());
             cmd::deletePerformance(f.ed);
         },
         [](F& f) { cmd::newSlot(f.ed); }, "New Performance*[Sines@0] | Sines Second"},
        {"added slot", {},
         [](F& f) { cmd::addSlot(f.ed, KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(4), f.bank.programs.at(1), 0)); },
         "Main*[Sines@0 Second@4] Other[Second@1] | Sines Second"},
        {"deleted selected slot", [](F& f) { f.select(0); }, [](F& f) { cmd::deleteSlot(f.ed); },
         "Main*[] Other[Second@1] | Sines Second"},
        {"duplicated slot of the slot editor", {},
         [](F& f) {
             QX::Ui::SlotEditor slot(f.ed, f.main()->slots.front());
             cmd::duplicateSlot(f.ed);
         },
         "Main*[Sines@0 Sines@0] Other[Second@1] | Sines Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World f;
        if (c.prepare) c.prepare(f);
        EXPECT_EQ(roundTrip(f.ed, f.bank, [&] { c.command(f); }), c.after);
    }
}

// A duplicated slot is a slot of its own: what automation or MIDI learn
// binds to the copy's controls drives the copy, not the slot it came from.
TEST_F(PerformanceCommands, ADuplicatedSlotHasAnIdentityOfItsOwn) {
    const QX::ProgramSlotRef original = main()->slots.front();
    {
        QX::Ui::SlotEditor editor(ed, original);
        cmd::duplicateSlot(ed);
    }
    ASSERT_EQ(main()->slots.size(), 2u);
    const QX::ProgramSlotRef copy = main()->slots.back();
    EXPECT_FALSE(copy->uuid == original->uuid);
    const auto volume = std::uint32_t(QX::Mapped::Slot_Volume);
    for (const QX::ProgramSlotRef& slot : {original, copy}) {
        const auto holder = QX::find_holder(*main(), QX::mapping_key{slot->uuid, volume});
        ASSERT_TRUE(holder.has_value());
        EXPECT_EQ(std::get<QX::ProgramSlot*>(*holder), slot.get());
    }
}

// A duplicated program's sets are sets of their own too: played beside the
// original, each set's controls drive that set.
TEST_F(PerformanceCommands, ADuplicatedProgramsSetsHaveIdentitiesOfTheirOwn) {
    const QX::ProgramRef original = main()->slots.front()->program;
    cmd::duplicateProgram(ed, original);
    const QX::ProgramRef copy = bank.programs.back();
    ASSERT_NE(copy.get(), original.get());
    ASSERT_FALSE(copy->sounds.empty());
    ASSERT_EQ(copy->sounds.size(), original->sounds.size());
    cmd::newSlot(ed, copy);
    const auto volume = std::uint32_t(QX::Mapped::Volume);
    for (const QX::ProgramRef& program : {original, copy})
        for (const QX::SoundParamsRef& sound : program->sounds) {
            const auto holder = QX::find_holder(*main(), QX::mapping_key{sound->uuid, volume});
            ASSERT_TRUE(holder.has_value());
            EXPECT_EQ(std::get<QX::SoundParams*>(*holder), sound.get());
        }
}

// A duplicate is a document of its own: saved, it must not replace the
// file of the one it was copied from, which still names that file.
TEST_F(PerformanceCommands, ADuplicateIsANewDocumentWithNoFileOfItsOwnYet) {
    const KRLib::URL programFile(KRLib::FS::Filename("/banks/Second.qxprog"));
    const KRLib::URL performanceFile(KRLib::FS::Filename("/banks/Other.qxperf"));
    const QX::ProgramRef program = bank.programs.at(1);
    program->url = programFile;
    other()->url = performanceFile;
    cmd::duplicateProgram(ed, program);
    cmd::duplicatePerformance(ed, other());
    const QX::ProgramRef programCopy = bank.programs.back();
    const QX::PerformanceRef performanceCopy = bank.performances.back();
    ASSERT_NE(programCopy.get(), program.get());
    ASSERT_NE(performanceCopy.get(), other().get());
    EXPECT_EQ(programCopy->url.str(), "");
    EXPECT_EQ(performanceCopy->url.str(), "");
    EXPECT_FALSE(programCopy->info.has_value());
    EXPECT_FALSE(performanceCopy->info.has_value());
    EXPECT_EQ(program->url.str(), programFile.str());
    EXPECT_EQ(other()->url.str(), performanceFile.str());
}

TEST_F(PerformanceCommands, NewSlotsTakeTheColourAfterTheLastSlotsAndAreSelected) {
    const QX::Color first = main()->slots.front()->color;
    cmd::newSlot(ed);
    ASSERT_EQ(main()->slots.size(), 2u);
    EXPECT_NE(main()->slots.back()->color, first);
    EXPECT_EQ(ed.ss().size(), 1u);
    EXPECT_EQ(ed.ss().anchor(), 1u);
}

TEST_F(PerformanceCommands, DeletingASlotSelectsTheOneNowAtItsPlace) {
    cmd::newSlot(ed);
    cmd::newSlot(ed);
    auto const slots = main()->slots;
    struct Case {
        std::size_t selected;
        std::size_t expectedAnchor; // the new selection, none when empty
        std::size_t left;
    };
    // Deleting the last of three selects the new last; deleting the first
    // of two selects the one that moved up; deleting the only slot leaves
    // nothing selected.
    for (const Case& c : {Case{2, 1, 2}, Case{0, 0, 1}, Case{0, ~std::size_t(0), 0}}) {
        select(c.selected);
        cmd::deleteSlot(ed);
        EXPECT_EQ(main()->slots.size(), c.left);
        if (c.left) {
            EXPECT_EQ(ed.ss().anchor(), c.expectedAnchor);
            EXPECT_EQ(ed.ss().size(), 1u);
        } else {
            EXPECT_TRUE(ed.ss().empty());
        }
    }
    cmd::deleteSlot(ed); // nothing selected: nothing happens
    EXPECT_EQ(ed.queue().size(), 5u);
}

// A program added with a wave the bank does not list (a duplicate of a
// browsed program placed in the slot, whose waves go with the placement)
// lists the wave in the same step, and the undo takes both out again.
TEST_F(PerformanceCommands, AnAddedProgramListsTheWavesItPlays) {
    editorfixture::BankImage const before(bank);
    auto const program = KRLib::make_ref<QX::Program>();
    program->name = "Elsewhere";
    auto const wave = modelfixture::memoryWave(*rig.sines.context, modelfixture::Note{1000, 1, 60}, "mem:///elsewhere.wav");
    auto const group = KRLib::make_ref<QX::Group>(KRLib::make_ref<QX::SoundParams>("g"));
    program->sounds.push_back(group->soundParams);
    program->groups.push_back(group);
    rig.sines.region(*group, wave);
    std::size_t const waves = bank.waves.size();
    cmd::addProgram(ed, program);
    ASSERT_EQ(bank.waves.size(), waves + 1);
    EXPECT_EQ(bank.waves.back().get(), wave.get());
    EXPECT_EQ(bank.programs.back().get(), program.get());
    ed.queue().undo();
    EXPECT_EQ(editorfixture::BankImage(bank).difference(before), "");
}

// So does a performance whose slot plays a program the bank does not list
// (a copy of one whose slot showed a browsed program placed there).
TEST_F(PerformanceCommands, AnAddedPerformanceListsTheProgramsItPlays) {
    editorfixture::BankImage const before(bank);
    auto const program = KRLib::make_ref<QX::Program>();
    program->name = "Elsewhere";
    auto const performance = KRLib::make_ref<QX::Performance>();
    performance->name = "Copy";
    performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
    cmd::addPerformance(ed, performance);
    EXPECT_EQ(bank.programs.back().get(), program.get());
    EXPECT_EQ(bank.performances.back().get(), performance.get());
    ed.queue().undo();
    EXPECT_EQ(editorfixture::BankImage(bank).difference(before), "");
}

TEST_F(PerformanceCommands, ListCommandsDoNothingWhileAnItemEditIsOpen) {
    const std::string was = lists(bank);
    {
        QX::Ui::Editing edit(ed, Editor::State::Region);
        cmd::newProgram(ed);
        cmd::newPerformance(ed);
        cmd::duplicateProgram(ed, bank.programs.front());
        cmd::duplicatePerformance(ed);
        cmd::deletePerformance(ed);
        cmd::newSlot(ed);
        EXPECT_EQ(lists(bank), was);
    }
    // The add commands serve other commands and do not ask.
    {
        QX::Ui::Editing edit(ed, Editor::State::Region);
        cmd::addProgram(ed, KRLib::make_ref<QX::Program>());
    }
    EXPECT_EQ(bank.programs.size(), 3u);
}

} // namespace
