// Deleting a program repoints every slot that plays it, in every
// performance, within the same undo step.
#include "editor/commands/programdeletion.h"
#include "tests/editor/commands/bankcommands_fixture.h"

#include <functional>
#include <vector>

namespace {

using bankcommands_fixture::lists;
using bankcommands_fixture::roundTrip;
using editorfixture::EditorRig;

// Programs A, B and C; performance P1 (active) plays A and B, P2 plays A
// and C.
struct ThreePrograms {
    // Three names build the bank described above. Another count gives both performances one slot
    // on the first program, so the list must hold at least one name. The members below are
    // initialised before this body runs, so ed can be used in it.
    explicit ThreePrograms(std::vector<const char*> names = {"A", "B", "C"}) {
        QX::Bank b;
        for (const char* n : names) {
            auto p = KRLib::make_ref<QX::Program>();
            p->name = n;
            b.add(p);
        }
        // The pairs are a program's index and a channel. The programs must be in b already, as
        // at() throws for an index that is not there.
        auto perf = [&](const char* name, std::vector<std::pair<std::size_t, int>> slots) {
            auto p = KRLib::make_ref<QX::Performance>();
            p->name = name;
            for (auto [program, channel] : slots)
                p->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(channel),
                                                                    b.programs.at(program), 0));
            b.add(p);
        };
        if (names.size() == 3) {
            perf("P1", {{0, 0}, {1, 1}});
            perf("P2", {{0, 2}, {2, 3}});
        } else {
            perf("P1", {{0, 0}});
            perf("P2", {{0, 1}});
        }
        // Makes P1 the active performance, the one marked with a star in the expected texts.
        b.current = b.performances.front();
        ed.load(b, true, false);
    }
    EditorRig rig;
    QX::Ui::Editor& ed = rig.editor();
    QX::Bank& bank = rig.bank();
};

TEST(ProgramDeletion, SlotsOfTheDeletedProgramPlayItsNeighbourAndUndoGivesBoth) {
    struct Case {
        const char* what;
        std::vector<const char*> programs;
        bool autoCreate;
        std::size_t deleted;
        const char* after;
    };
    // The text lists the performances with their slots as program@channel, then the bank's
    // programs after the bar. Deleting A from A, B, C turns P1's A@0 into B@0 and P2's A@2 into
    // B@2, while C@3 stays. A "-" stands for a slot left without a program.
    const Case cases[] = {
        {"first of three: the next one", {"A", "B", "C"}, true, 0, "P1*[B@0 B@1] P2[B@2 C@3] | B C"},
        {"middle: the one before", {"A", "B", "C"}, true, 1, "P1*[A@0 A@1] P2[A@2 C@3] | A C"},
        {"last: the one before", {"A", "B", "C"}, true, 2, "P1*[A@0 B@1] P2[A@2 B@3] | A B"},
        {"only program, creating sound items", {"A"}, true, 0, "P1*[New Program@0] P2[New Program@1] | New Program"},
        {"only program, without", {"A"}, false, 0, "P1*[-@0] P2[-@1] |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreePrograms w(c.programs);
        // Decides what becomes of slots when the last program goes: with it on they share a "New
        // Program", with it off they play none.
        w.ed.settings().autoCreateSoundItems = c.autoCreate;
        // Holds a reference across the deletion, so the program cannot be freed and its address
        // can be compared after the undo.
        const QX::ProgramRef going = w.bank.programs.at(c.deleted);
        EXPECT_EQ(roundTrip(w.ed, w.bank, [&] { QX::Ui::deleteProgram(w.ed, going); }), c.after);
        // Undo brings back the very program object at its place.
        w.ed.queue().undo();
        EXPECT_EQ(w.bank.programs.at(c.deleted).get(), going.get());
    }
}

TEST(ProgramDeletion, AProgramNoSlotPlaysChangesNoSlot) {
    ThreePrograms w;
    auto lonely = KRLib::make_ref<QX::Program>();
    lonely->name = "D";
    // Added straight to the bank after loading, so it is in the list of programs but in no slot.
    w.bank.add(lonely);
    // The expected text would not show a slot that was written with the program it already plays;
    // the counters are collected to catch that.
    std::vector<std::uint32_t> counts;
    for (auto const& p : w.bank.performances)
        for (auto const& s : p->slots) counts.push_back(s->modcount());
    EXPECT_EQ(roundTrip(w.ed, w.bank, [&] { QX::Ui::deleteProgram(w.ed, lonely); }),
              "P1*[A@0 B@1] P2[A@2 C@3] | A B C");
    std::vector<std::uint32_t> now;
    for (auto const& p : w.bank.performances)
        for (auto const& s : p->slots) now.push_back(s->modcount());
    EXPECT_EQ(now, counts);
}

TEST(ProgramDeletion, NothingHappensForNoProgramOrWhileAnItemEditIsOpen) {
    ThreePrograms w;
    // The shared empty program stands for no program and must be ignored, not looked up in the
    // bank.
    QX::Ui::deleteProgram(w.ed, QX::Program::none());
    {
        // While this object lives an item edit is open, so the deletion below must be refused
        // although its program is in the bank.
        QX::Ui::Editing edit(w.ed, QX::Ui::Editor::State::Slot);
        QX::Ui::deleteProgram(w.ed, w.bank.programs.front());
    }
    EXPECT_EQ(lists(w.bank), "P1*[A@0 B@1] P2[A@2 C@3] | A B C");
}

} // namespace
