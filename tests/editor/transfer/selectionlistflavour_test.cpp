// The in-process payload of items: its layout, which payloads a reader
// refuses, and the deep copies that items of another bank become.
#include "tests/editor/transfer/transferfixture.h"

#include <cstring>

namespace {

using namespace transferfixture;
using QX::Ui::deep_clone_foreign;

// The any_cast asks for exactly std::vector<T*>, so a flavour that unpacked to anything else would
// end in std::bad_any_cast. The result is plain pointers that own nothing: they are good only
// while the rig whose bank holds the items is alive.
template <class T, class S>
std::vector<T*> unpacked(QX::Ui::SelectionListFlavour<T, S> const& f, KRUi::Bytes const& b) {
    return std::any_cast<std::vector<T*>>(f.unpack(KRUi::ByteRange(b.data(), b.data() + b.size())));
}

// Pins the byte layout: 28 bytes of header, then eight per item, so three waves take 28 + 3 * 8 =
// 52. The process id sits at offset 0 and the item count at offset 20. A change to the header has
// to change these numbers and the cut sizes in the refusal test below.
TEST(SelectionListFlavour, ThreeWavesPackToFiftyTwoBytesAndReadBackInOrder) {
    TransferRig r;
    auto const& waves = r.bank().waves;
    ASSERT_EQ(waves.size(), 3u);
    // The order 2, 0, 1 differs from the bank's, so a reader that returned the waves in bank order
    // would fail the comparison below.
    QX::Ui::SelectionListFlavour<QX::Wave>::Source const source{waves[2], waves[0], waves[1]};
    KRUi::Bytes const bytes = QX::Ui::wave_flavour.pack(std::any(source));
    ASSERT_EQ(bytes.size(), 52u);
    std::int32_t pid;
    std::memcpy(&pid, bytes.data(), 4);
    EXPECT_EQ(pid, KRLib::processId());
    std::uint64_t count;
    // Copied out rather than read through a cast pointer: offset 20 is no multiple of eight, so
    // the count is not aligned for a 64-bit read.
    std::memcpy(&count, bytes.data() + 20, 8);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(unpacked(QX::Ui::wave_flavour, bytes),
              (std::vector<QX::Wave*>{waves[2].get(), waves[0].get(), waves[1].get()}));
    EXPECT_EQ(QX::Ui::wave_flavour.name(), "application-x/quillo-wave");
}

// Two kinds of refusal are told apart: a complete payload with the wrong origin or item type gives
// std::invalid_argument, one that ends too early gives std::ios_base::failure.
TEST(SelectionListFlavour, ForeignTruncatedAndWrongPayloadsAreRefused) {
    TransferRig r;
    QX::Ui::SelectionListFlavour<QX::Region>::Source const regions{r.bank().programs[0]->groups[0]->regions[0]};
    KRUi::Bytes const asRegions = QX::Ui::region_flavour.pack(std::any(regions));
    // Another flavour's payload.
    try {
        // A try block instead of EXPECT_THROW, because the message is checked too. Without the
        // ADD_FAILURE a call that threw nothing would pass unnoticed.
        unpacked(QX::Ui::wave_flavour, asRegions);
        ADD_FAILURE() << "a region payload read as waves";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Cannot read foreign memory");
    }
    // Another process's payload.
    KRUi::Bytes other = asRegions;
    // The first byte belongs to the process id, and XOR with a nonzero value is sure to change it.
    // The payload's length and the rest of its content stay valid, so nothing but the id can cause
    // the refusal.
    other[0] ^= 0x55;
    EXPECT_THROW(unpacked(QX::Ui::region_flavour, other), std::invalid_argument);
    // Cut short, in the header and in the items.
    for (std::size_t size : {std::size_t(3), std::size_t(27), asRegions.size() - 1}) {
        // One region packs to 28 + 8 = 36 bytes. Three bytes end inside the process id, 27 are one
        // short of the header, and 35 lack the last byte of the item's pointer.
        KRUi::Bytes const cut(asRegions.begin(), asRegions.begin() + std::ptrdiff_t(size));
        EXPECT_THROW(unpacked(QX::Ui::region_flavour, cut), std::ios_base::failure) << size;
    }
    // A value of another type.
    try {
        QX::Ui::region_flavour.pack(std::any(std::string("regions")));
        ADD_FAILURE() << "packed a string";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Could not pack value");
    }
    // A transferable of the flavour that is not a list of items.
    KRUi::SimpleSelection<std::string> const text(KRUi::DataFlavour::text(), "x");
    EXPECT_FALSE(QX::Ui::region_flavour.is_supported(text));
}

TEST(SelectionListFlavour, EmptySelectionMakesNoTransferable) {
    TransferRig r;
    QX::Ui::SlotEditor::WaveSelection set;
    // Ties the selection to the bank's wave list with nothing selected yet, which is the empty
    // case. The insert_at(1) below then selects the second wave.
    set.reset(r.bank().waves);
    EXPECT_EQ(QX::Ui::make_raw_list_transferable(QX::Ui::wave_flavour, set), nullptr);
    set.insert_at(1);
    auto t = QX::Ui::make_raw_list_transferable(QX::Ui::wave_flavour, set);
    ASSERT_TRUE(t);
    EXPECT_EQ(QX::Ui::wave_flavour.get(*t), (std::vector<QX::Wave*>{r.bank().waves[1].get()}));
    // The transferable answers for the flavour it was made with; asking it for another throws
    // instead of giving back an empty list.
    EXPECT_THROW(t->data(QX::Ui::region_flavour), std::invalid_argument);
}

// What follows the last "::" is kept, so a name that ends in the separator comes out empty, and
// one without a separator is unchanged.
TEST(SelectionListFlavour, TypeNamesLoseTheirQualification) {
    struct Case {
        char const* in;
        char const* out;
    } const cases[] = {{"QX::Program", "Program"}, {"Program", "Program"}, {"a::b::", ""}, {"", ""}};
    for (Case const& c : cases) EXPECT_EQ(QX::Ui::unqualified(c.in), c.out) << c.in;
}

// Two rigs give two banks in one process, which is what makes a region foreign here. The wave
// count is the measure: it stays put for an own region and grows by one for a foreign one.
TEST(DeepCopy, ItemsOfThisBankKeepTheirPartsAndForeignOnesBringCopies) {
    TransferRig here, there;
    QX::Region const& own = *here.bank().programs[0]->groups[0]->regions[0];
    QX::Region const& foreign = *there.bank().programs[0]->groups[0]->regions[0];
    std::size_t const waves = here.bank().waves.size();

    auto ownCopy = deep_clone_foreign(here.editor(), own);
    EXPECT_NE(ownCopy.get(), &own);
    EXPECT_EQ(ownCopy->wave().get(), own.wave().get()) << "a region of this bank changed its wave";
    EXPECT_EQ(here.bank().waves.size(), waves);

    auto foreignCopy = deep_clone_foreign(here.editor(), foreign);
    EXPECT_NE(foreignCopy->wave().get(), foreign.wave().get());
    ASSERT_EQ(here.bank().waves.size(), waves + 1);
    EXPECT_EQ(here.bank().waves.back().get(), foreignCopy->wave().get()) << "the new wave did not join the bank";
    // The cast turns the editor's context into the base type that the wave points to, so the same
    // base address is compared on both sides.
    EXPECT_EQ(foreignCopy->wave()->context(), &static_cast<QX::WaveContext&>(here.editor().waveContext()));

    // Empty and inactive items stay the shared empty ones.
    EXPECT_EQ(deep_clone_foreign(here.editor(), *QX::Wave::none()).get(), QX::Wave::none().get());
    // Compared by address: a clone that merely looked empty would fail. The wave count below is
    // still the one left by the foreign region.
    EXPECT_EQ(deep_clone_foreign(here.editor(), *QX::Region::none()).get(), QX::Region::none().get());
    EXPECT_EQ(deep_clone_foreign(here.editor(), *QX::Program::none()).get(), QX::Program::none().get());
    EXPECT_EQ(here.bank().waves.size(), waves + 1);
}

// Whether the sound is copied depends on the program of the slot editor that is passed in, not on
// the bank: both programs here belong to the same one.
TEST(DeepCopy, GroupBringsItsSoundIntoAnotherProgramOnly) {
    TransferRig r;
    QX::ProgramRef const sines = r.bank().programs[0], second = r.bank().programs[1];
    QX::GroupRef const group = sines->groups[0];
    // The slot editor of the program that owns the group: its sound stays.
    {
        QX::Ui::SlotEditor own(r.editor(), r.bank().performances[0]->slots[0]);
        ASSERT_EQ(&own.program(), sines.get());
        std::size_t const sounds = sines->sounds.size();
        auto copy = deep_clone_foreign(own, *group);
        EXPECT_EQ(copy->soundParams.get(), group->soundParams.get());
        EXPECT_EQ(sines->sounds.size(), sounds);
        ASSERT_EQ(copy->regions.size(), group->regions.size());
        // The regions are new objects even where the sound is shared, so editing the copy's
        // regions leaves the original group's alone.
        EXPECT_NE(copy->regions[0].get(), group->regions[0].get());
    }
    // Another program: a copy of the sound joins it, in one undo step.
    {
        QX::Ui::SlotEditor other(r.editor(), r.bank().performances[1]->slots[0]);
        ASSERT_EQ(&other.program(), second.get());
        std::size_t const sounds = second->sounds.size();
        auto copy = deep_clone_foreign(other, *group);
        EXPECT_NE(copy->soundParams.get(), group->soundParams.get());
        ASSERT_EQ(second->sounds.size(), sounds + 1);
        EXPECT_EQ(second->sounds.back().get(), copy->soundParams.get());
        r.queue().undo();
        EXPECT_EQ(second->sounds.size(), sounds);
    }
}

// Copying the groups one at a time would add two sounds to the second program. The list extraction
// remembers what it has copied, so a and b add one between them and still share it.
TEST(DeepCopy, GroupsThatShareASoundBringOneCopyOfIt) {
    TransferRig r;
    QX::ProgramRef const sines = r.bank().programs[0], second = r.bank().programs[1];
    ASSERT_GE(sines->groups.size(), 2u);
    QX::GroupRef const a = sines->groups[0], b = sines->groups[1];
    b->soundParams = a->soundParams;
    QX::Ui::SlotEditor other(r.editor(), r.bank().performances[1]->slots[0]);
    ASSERT_EQ(&other.program(), second.get());
    std::size_t const sounds = second->sounds.size();
    KRUi::SimpleSelection<QX::Ui::SelectionListFlavour<QX::Group>::Source> const dragged(QX::Ui::group_flavour,
                                                                                         {a, b});
    auto const copies = QX::Ui::extract_deep_copy_list(other, QX::Ui::group_flavour, dragged);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0]->soundParams.get(), a->soundParams.get());
    EXPECT_EQ(copies[0]->soundParams.get(), copies[1]->soundParams.get()) << "the copies play two sounds";
    EXPECT_EQ(second->sounds.size(), sounds + 1);
}

// The slot is a new object in both cases; the difference lies in its program. An own program is
// referenced again, a foreign one is copied and appended to the bank's list.
TEST(DeepCopy, ProgramSlotKeepsAProgramOfThisBankAndCopiesAForeignOne) {
    TransferRig here, there;
    QX::ProgramSlot const& own = *here.bank().performances[0]->slots[0];
    QX::ProgramSlot const& foreign = *there.bank().performances[0]->slots[0];
    std::size_t const programs = here.bank().programs.size();
    EXPECT_EQ(deep_clone_foreign(here.editor(), own)->program.get(), own.program.get());
    EXPECT_EQ(here.bank().programs.size(), programs);
    auto copy = deep_clone_foreign(here.editor(), foreign);
    EXPECT_NE(copy->program.get(), foreign.program.get());
    ASSERT_EQ(here.bank().programs.size(), programs + 1);
    EXPECT_EQ(here.bank().programs.back().get(), copy->program.get());
}

TEST(DeepCopy, ForeignSlotsThatShareAProgramBringOneCopyOfIt) {
    TransferRig here, there;
    QX::Performance& performance = *there.bank().performances[0];
    // A second slot that plays the first one's program.
    performance.slots.push_back(KRLib::make_ref<QX::ProgramSlot>(*performance.slots[0]));
    // Sets the new slot apart from the one it was copied from, so the two share a program but not
    // an identity. Index 1 is the slot just added because the performance starts with a single
    // one.
    performance.slots[1]->uuid = KRLib::UUID();
    std::size_t const programs = here.bank().programs.size();
    auto const pasted = deep_clone_foreign(here.editor(), performance);
    ASSERT_EQ(pasted->slots.size(), performance.slots.size());
    EXPECT_NE(pasted->slots[0]->program.get(), performance.slots[0]->program.get());
    EXPECT_EQ(pasted->slots[0]->program.get(), pasted->slots[1]->program.get()) << "the slots play two programs";
    EXPECT_EQ(here.bank().programs.size(), programs + 1);
    // So do slots dragged from another instance's slot list.
    KRUi::SimpleSelection<QX::Ui::SelectionListFlavour<QX::ProgramSlot>::Source> const dragged(
        QX::Ui::slot_flavour, {performance.slots[0], performance.slots[1]});
    // Sharing holds within one paste. This second one does not reuse the program that the
    // performance brought, so the bank ends with two more programs than it began with, not one.
    auto const slots = QX::Ui::extract_deep_copy_list(here.editor(), QX::Ui::slot_flavour, dragged);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]->program.get(), slots[1]->program.get());
    EXPECT_EQ(here.bank().programs.size(), programs + 2);
}

// Pasted slots and sound sets are items of their own: automation and MIDI
// learn find them by identity. A pasted performance keeps the identities
// its automation tables name.
TEST(DeepCopy, PastedSlotsAndSetsTakeNewIdentitiesAndPerformancesKeepTheirs) {
    TransferRig here, there;
    QX::ProgramSlot const& own = *here.bank().performances[0]->slots[0];
    // The new identity goes to the slot even though its program, being of this bank, is not
    // copied.
    EXPECT_FALSE(deep_clone_foreign(here.editor(), own)->uuid == own.uuid);
    QX::ProgramSlot const& foreign = *there.bank().performances[0]->slots[0];
    auto slot = deep_clone_foreign(here.editor(), foreign);
    EXPECT_FALSE(slot->uuid == foreign.uuid);
    ASSERT_FALSE(slot->program->sounds.empty());
    EXPECT_FALSE(slot->program->sounds[0]->uuid == foreign.program->sounds[0]->uuid);

    QX::SoundParams const& sound = *here.bank().programs[0]->sounds[0];
    EXPECT_FALSE(deep_clone_foreign(here.editor(), sound)->uuid == sound.uuid);
    QX::Program const& program = *there.bank().programs[0];
    auto copy = deep_clone_foreign(here.editor(), program);
    for (std::size_t i = 0; i < copy->sounds.size(); ++i)
        EXPECT_FALSE(copy->sounds[i]->uuid == program.sounds[i]->uuid) << i;

    // The performance goes through the same cloning of slots and programs, yet the identities must
    // survive at both levels: the slots' own and those of the sounds in their programs.
    QX::Performance const& performance = *there.bank().performances[0];
    auto pasted = deep_clone_foreign(here.editor(), performance);
    ASSERT_EQ(pasted->slots.size(), performance.slots.size());
    for (std::size_t i = 0; i < pasted->slots.size(); ++i) {
        EXPECT_TRUE(pasted->slots[i]->uuid == performance.slots[i]->uuid) << i;
        auto const& theirs = performance.slots[i]->program->sounds;
        auto const& ours = pasted->slots[i]->program->sounds;
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_TRUE(ours[k]->uuid == theirs[k]->uuid) << i << " " << k;
    }
}

} // namespace

namespace {

// Finds a cell from its coordinates when the handle is used, not when it is built. The lookup goes
// through at(), so a handle outside the grid can be made and fails only once it is resolved.
QX::Mapping& cellOf(QX::WaveMatrix& m, QX::Ui::Cell const& c) { return m.cells().at(c); }

TEST(SelectionListFlavour, CellsTravelAsTheMappingsOfTheirGrid) {
    TransferRig r;
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    // Three by two, so the first coordinate runs from 0 to 2 and the second from 0 to 1. {2, 1} is
    // the last cell, and {0, 2} below is one step past the second bound.
    matrix->cells().resize({3, 2});
    std::vector<QX::Ui::CellHandle> const cells{{matrix, {2, 1}, &cellOf}, {matrix, {0, 0}, &cellOf}};
    KRUi::Bytes const bytes = QX::Ui::cell_flavour.pack(std::any(cells));
    // The same layout as for waves: 28 + 2 * 8 = 44. The handles do not travel; each is resolved
    // to the address of its mapping inside the matrix, which therefore has to outlive the payload.
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(unpacked(QX::Ui::cell_flavour, bytes), (std::vector<QX::Mapping*>{&matrix->cell(2, 1), &matrix->cell(0, 0)}));
    EXPECT_EQ(QX::Ui::cell_flavour.name(), "application-x/quillo-matrix-cell");
    // A cell outside the grid cannot be packed.
    std::vector<QX::Ui::CellHandle> const outside{{matrix, {0, 2}, &cellOf}};
    EXPECT_THROW(QX::Ui::cell_flavour.pack(std::any(outside)), std::out_of_range);
}

} // namespace
