// Program slots, performances and the bank: defaults, equality, copies and
// clones, adding with dependencies, merging, removing, pruning, finding and
// change tracking through the whole tree.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/ustring.h"
#include "sampler/model.h"
#include "tests/sampler/modelfixture.h"

namespace {

using B = ZEZuvu::Midi::Bounds;
using Mapped = QX::Mapping::Mapped;

struct BankTest : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();

    KRLib::Ref<QX::Wave> wave(const std::string& name) {
        return modelfixture::memoryWave(*context, modelfixture::Note{100}, "mem:///" + name + ".wav");
    }
    static QX::RegionRef regionOf(Mapped m) {
        return KRLib::make_ref<QX::Region>(std::move(m), QX::Mapping::Mode::RAM, std::nullopt, B{});
    }
    // The variant's alternative is picked by index, so each overload states which kind of source
    // the region maps.
    static Mapped of(const KRLib::Ref<QX::Wave>& w) { return Mapped(std::in_place_index<QX::Mapping::WaveType>, w); }
    static Mapped of(const KRLib::Ref<QX::WaveMatrix>& m) {
        return Mapped(std::in_place_index<QX::Mapping::MatrixType>, m);
    }
    // The sound goes into the program's list and into the group by the same Ref, so sounds[0] is
    // the very object the group was made with. The sources are taken by value because each one is
    // moved into its region; an empty list gives a group without regions.
    static KRLib::Ref<QX::Program> program(const std::string& name, std::vector<Mapped> mapped) {
        auto p = KRLib::make_ref<QX::Program>(KRLib::URL("mem:///" + name + ".qxprog"));
        auto s = KRLib::make_ref<QX::SoundParams>(name);
        auto g = KRLib::make_ref<QX::Group>(s);
        for (auto& m : mapped) g->regions.push_back(regionOf(std::move(m)));
        p->sounds.push_back(s);
        p->groups.push_back(g);
        return p;
    }
    // Channels count up from 0 in the order of the programs, so slots[i] sits on channel i and
    // holds programs[i].
    static KRLib::Ref<QX::Performance> performance(const std::string& name, std::vector<KRLib::Ref<QX::Program>> programs) {
        auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("mem:///" + name + ".qxperf"), name));
        ZEZuvu::Midi::Channel ch = 0;
        for (auto& p : programs) perf->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ch++, p, 0));
        return perf;
    }
};

// Channels are stored from 0 but named from 1: channel 15 becomes Ch16, and Omni comes out as
// Ch17.
TEST_F(BankTest, ANewSlotIsNamedAfterItsChannelAndHasTheDefaults) {
    auto p = program("p", {});
    QX::ProgramSlot s(15, p, 2);
    EXPECT_EQ(s.name, "Ch16");
    EXPECT_EQ(QX::ProgramSlot(ZEZuvu::Midi::Omni, p, 0).name, "Ch17");
    EXPECT_EQ(s.output, 2);
    EXPECT_EQ(s.volume, 1.0f);
    EXPECT_EQ(s.pan, 0.0f);
    EXPECT_EQ(s.transpose, 0);
    EXPECT_EQ(s.detune, 0);
    EXPECT_EQ(s.quality, QX::Quality::Default);
    EXPECT_EQ(s.poly, 0u);
    EXPECT_FALSE(s.arps.on);
    EXPECT_EQ(s.arps.pattern, 0);
    for (const QX::Send& send : s.sends) EXPECT_EQ(send.dest, -1);
    EXPECT_EQ(s.color, KRUi::Color::Blue);
    // The uuid is new for each construction and does not follow from the arguments: the same
    // channel, program and output give a different one.
    EXPECT_NE(QX::ProgramSlot(15, p, 2).uuid, s.uuid);
    EXPECT_EQ(QX::ProgramSlot::none()->program.get(), QX::Program::none().get());
}

// A copy keeps the uuid and the settings, and equality looks at those; the arpeggiator's runtime
// is a separate object and does not count.
TEST_F(BankTest, SlotCopiesAreEqualButRunTheirOwnArpeggiator) {
    auto p = program("p", {});
    QX::ProgramSlot s(0, p, 0);
    QX::ProgramSlot copy(s);
    EXPECT_TRUE(copy == s);
    EXPECT_EQ(copy.uuid, s.uuid);
    EXPECT_NE(copy.arpRuntime.get(), s.arpRuntime.get());
    // An entry queued in the copy must not turn up in the original, or two slots would work on one
    // queue.
    copy.arpRuntime->queue.emplace_back();
    EXPECT_TRUE(s.arpRuntime->queue.empty());
    copy.arps.hold = true;
    EXPECT_TRUE(copy == s) << "hold is a playing switch";
    copy.arps.on = true;
    EXPECT_FALSE(copy == s);
    QX::ProgramSlot moved(std::move(copy));
    EXPECT_TRUE(moved.arpRuntime);
}

// modified() answers for the slot and its program together, while reset() clears the slot's part
// only. After a slot's reset the answer can therefore still be true.
TEST_F(BankTest, SlotModifiedIncludesItsProgramButResetLeavesTheProgram) {
    auto p = program("p", {});
    QX::ProgramSlot s(0, p, 0);
    s.reset();
    EXPECT_FALSE(s.modified()) << "a program with no file of its own is modified only by an edit";
    p->touch();
    EXPECT_TRUE(s.modified());
    s.reset();
    EXPECT_TRUE(s.modified()) << "the slot's reset leaves its program modified";
    // The qualified call skips any override and asks the ModCounted base alone, which shows that
    // the program's own mark outlived the slot's reset.
    EXPECT_TRUE(p->KRLib::ModCounted::modified());
    EXPECT_FALSE(QX::ProgramSlot::none()->modified());
}

TEST_F(BankTest, PolyTextsReadDashAndUnlimitedAsNoLimit) {
    using T = QX::ProgramSlot::poly_traits;
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    for (const Case c : {Case{"unlimited", 0}, Case{"-", 0}, Case{"16", 16}}) {
        // Starts at 99 so that a read which left the value untouched would not pass for a 0.
        std::uint32_t v = 99;
        std::istringstream in(c.text);
        T::read(in, v);
        EXPECT_EQ(v, c.value) << c.text;
    }
    std::uint32_t v = 0;
    std::istringstream bad("many");
    // Text that is neither a number nor one of the two spellings of no limit throws instead of
    // falling back to 0.
    EXPECT_THROW(T::read(bad, v), KRLib::bad_lexical_cast);
    std::ostringstream out;
    // Zero is written as a dash, not as the word; the dash reads back as 0, so the value survives
    // a round trip.
    T::write(out, 0);
    out << ' ';
    T::write(out, 8);
    EXPECT_EQ(out.str(), "- 8");
}

// Both lookups go by uuid and hand back the held item itself, not a copy of it.
TEST_F(BankTest, PerformancesFindSlotsAndSoundsAndCloneTheirSlots) {
    auto a = program("a", {}), b = program("b", {});
    auto perf = performance("perf", {a, b});
    EXPECT_EQ(perf->findSlot(perf->slots[1]->uuid).get(), perf->slots[1].get());
    EXPECT_EQ(perf->findSound(b->sounds[0]->uuid).get(), b->sounds[0].get());
    const KRLib::UUID stranger;
    // The message has to name the uuid that was not found, which EXPECT_THROW could not check;
    // FAIL() ends the test if nothing is thrown.
    try {
        perf->findSlot(stranger);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), stranger.str());
    }
    EXPECT_THROW(perf->findSound(stranger), std::invalid_argument);

    QX::Performance copy(*perf);
    EXPECT_TRUE(copy == *perf);
    // clone() makes new slot objects that keep their uuids and still point at the same programs:
    // an edit to a cloned slot stays out of the original, an edit to a program shows in both.
    QX::Performance clone = perf->clone();
    ASSERT_EQ(clone.slots.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(clone.slots[i].get(), perf->slots[i].get());
        EXPECT_EQ(clone.slots[i]->uuid, perf->slots[i]->uuid);
        EXPECT_EQ(clone.slots[i]->program.get(), perf->slots[i]->program.get());
    }
    // Matching uuids and programs are not enough: the plain copy above compares equal, the clone
    // with its own slots does not.
    EXPECT_FALSE(clone == *perf);
    EXPECT_FALSE(QX::Performance::none()->modified());
    EXPECT_EQ(QX::Performance::none()->name, "<none>");
}

TEST_F(BankTest, PerformanceEqualityComparesBothAutomationTables) {
    auto perf = performance("perf", {});
    QX::Performance copy(*perf);
    const QX::mapping_key key{KRLib::UUID(), 3};
    copy.automation.byKey.emplace(key, 7);
    EXPECT_FALSE(copy == *perf);
    // Emptied again so that the controller table is the only difference left; otherwise the next
    // check would pass on the old one.
    copy.automation.byKey.clear();
    copy.controllers.byControl.emplace(std::uint8_t(1), QX::ControllerAutomation::Binding{key, nullptr, QX::ControllerFilter(ZEZuvu::Midi::Channel(2))});
    EXPECT_FALSE(copy == *perf) << "the controller bindings count too";
    QX::Performance again(copy);
    EXPECT_TRUE(again == copy);
    // Control number and key stay as they are and only the binding's third element changes, from a
    // channel filter to a slot filter, so equality has to look inside the binding.
    std::get<2>(again.controllers.byControl.begin()->second) = QX::ControllerFilter(QX::SlotFilter{KRLib::UUID()});
    EXPECT_FALSE(again == copy);
}

TEST_F(BankTest, ANewBankHasTheDocumentedDefaults) {
    QX::Bank bank;
    EXPECT_EQ(bank.name, "New Bank");
    EXPECT_TRUE(bank.empty());
    // current points at the shared placeholder instead of being null.
    EXPECT_EQ(bank.current.get(), QX::Performance::none().get());
    // An entry starts with ctrl 0 and offset 64, so a zeroed entry is not the default.
    for (const QX::XControl& x : bank.xctrl) EXPECT_EQ(x, (QX::XControl{0, 64}));
    for (float f : bank.automationOffsets) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(bank.programChangeMode, QX::ProgChangeMode::Performance);
    EXPECT_EQ(bank.quality, QX::Quality::Default);
    EXPECT_FALSE(bank.useBankSelect);
}

// Placeholders are dropped without an error, while an empty Loaded throws from add and addAll
// alike.
TEST_F(BankTest, AddKeepsEachItemOnceAndRefusesPlaceholders) {
    QX::Bank bank;
    auto p = program("p", {});
    bank.add(p).add(p).add(QX::Program::none()).add(QX::Wave::none()).add(QX::WaveMatrix::none());
    bank.add(QX::Performance::none());
    EXPECT_EQ(bank.programs.size(), 1u);
    EXPECT_TRUE(bank.waves.empty());
    EXPECT_TRUE(bank.matrices.empty());
    EXPECT_TRUE(bank.performances.empty());
    EXPECT_THROW(bank.add(QX::Bank::Loaded()), std::invalid_argument);
    EXPECT_THROW(bank.addAll(QX::Bank::Loaded()), std::invalid_argument);
    bank.add(QX::Bank::Loaded(wave("w")));
    EXPECT_EQ(bank.waves.size(), 1u);
}

// The list is searched in blocks: a wave already listed at any place (in a
// whole block or in the tail behind the last one), also one a loader put
// straight into the list, is not listed twice, and a new one goes last.
TEST_F(BankTest, AddingAListedWaveAtAnyPlaceInAListOfManyKeepsItOnce) {
    QX::Bank bank;
    std::vector<KRLib::Ref<QX::Wave>> made;
    for (int i = 0; i < 21; ++i) made.push_back(wave("w" + std::to_string(i)));
    // Eleven waves go in through add and ten straight into the list, so the search has to go by
    // the list itself and not by anything add might have noted down.
    for (int i = 0; i < 11; ++i) bank.add(made[std::size_t(i)]);
    for (int i = 11; i < 21; ++i) bank.waves.push_back(made[std::size_t(i)]);
    // n runs from 0 to 21 inclusive: the first round checks the list as built, the last one adds
    // every wave back.
    for (std::size_t n = 0; n <= made.size(); ++n) {
        SCOPED_TRACE(n);
        // Adding back the first n waves changes nothing, in either form.
        for (std::size_t i = 0; i < n; ++i) bank.add(made[i]);
        // The condition compares i before lowering it, so the body sees n - 1 down to 0 and the
        // unsigned index never wraps inside it; n = 0 skips the loop.
        for (std::size_t i = n; i-- > 0;) bank.addAll(made[i]);
        EXPECT_EQ(bank.waves, made);
    }
    const auto extra = wave("extra");
    bank.add(extra).add(extra);
    ASSERT_EQ(bank.waves.size(), made.size() + 1);
    EXPECT_EQ(bank.waves.back(), extra);
}

TEST_F(BankTest, AddAllPutsDependenciesFirstAlsoForItemsAlreadyListed) {
    auto w1 = wave("w1"), w2 = wave("w2"), w3 = wave("w3");
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    // The insert gives the matrix a second cell along x, so it can bring two waves of its own.
    matrix->xinsert(64);
    matrix->cell(0, 0).wave(w2);
    matrix->cell(1, 0).wave(w3);
    auto p = program("p", {of(w1), of(matrix)});
    QX::Bank bank;
    bank.addAll(p);
    // The order follows the regions: w1 from the first, then the matrix's cells w2 and w3.
    EXPECT_EQ(bank.waves, (std::vector<KRLib::Ref<QX::Wave>>{w1, w2, w3}));
    EXPECT_EQ(bank.matrices.size(), 1u);
    EXPECT_EQ(bank.programs.size(), 1u);

    QX::Bank partial;
    // The program is listed before addAll sees it, so an addAll that stopped at a listed item
    // would leave the three waves out.
    partial.add(p);
    partial.addAll(p);
    EXPECT_EQ(partial.waves.size(), 3u) << "a listed program still brings what it maps";
    EXPECT_EQ(partial.programs.size(), 1u);

    auto perf = performance("perf", {p});
    QX::Bank fromPerformance;
    // From a performance the walk goes through slot, program, region and matrix before it reaches
    // the waves.
    fromPerformance.addAll(QX::Bank::Loaded(perf));
    EXPECT_EQ(fromPerformance.performances.size(), 1u);
    EXPECT_EQ(fromPerformance.programs.size(), 1u);
    EXPECT_EQ(fromPerformance.waves.size(), 3u);
}

TEST_F(BankTest, RemovingAPerformanceMovesCurrentOnlyWhenItWasCurrent) {
    QX::Bank bank;
    auto a = performance("a", {}), b = performance("b", {}), c = performance("c", {});
    bank.add(a).add(b).add(c);
    bank.current = a;
    bank.remove(b);
    EXPECT_EQ(bank.current.get(), a.get()) << "another performance went";
    // b goes back in at the end, so the list now reads a, c, b.
    bank.add(b);
    bank.current = c;
    bank.remove(c);
    EXPECT_EQ(bank.current.get(), b.get()) << "the last one went: the new last";
    bank.current = a;
    // a stands at index 0 of a, b; once it is gone b moves to index 0 and becomes current.
    bank.remove(a);
    EXPECT_EQ(bank.current.get(), b.get()) << "the one now at its place";
    bank.remove(b);
    EXPECT_EQ(bank.current.get(), QX::Performance::none().get());
    // a is no longer listed here, and removing it again must pass quietly.
    bank.remove(a);
}

// The two ways to merge run in opposite directions. + and += append what is new and keep the left
// bank's name, settings and listed current; add(bank) puts the other bank's items in front and
// takes over its name, settings and current.
TEST_F(BankTest, MergingAppendsNewItemsAndKeepsAListedCurrent) {
    auto w = wave("w");
    auto p1 = program("p1", {of(w)}), p2 = program("p2", {});
    auto perf1 = performance("one", {p1}), perf2 = performance("two", {p2});
    QX::Bank a, b;
    a.addAll(perf1);
    a.current = perf1;
    a.xctrl[0].ctrl = 7;
    b.addAll(perf2).addAll(perf1);
    b.name = "B";
    QX::Bank sum = a + b;
    EXPECT_EQ(sum.performances, (std::vector<KRLib::Ref<QX::Performance>>{perf1, perf2}));
    EXPECT_EQ(sum.programs.size(), 2u);
    EXPECT_EQ(sum.current.get(), perf1.get());
    EXPECT_EQ(sum.name, "New Bank");
    EXPECT_EQ(sum.xctrl[0].ctrl, 7);

    QX::Bank same(a);
    same += a;
    EXPECT_EQ(same.performances.size(), 1u);

    QX::Bank into(a);
    // Set only now, so that add has a current to take over; during the sum above b still had the
    // placeholder.
    b.current = perf2;
    into.add(b);
    EXPECT_EQ(into.performances.front().get(), perf2.get()) << "the other bank's items come first";
    EXPECT_EQ(into.name, "B");
    EXPECT_EQ(into.current.get(), perf2.get());
    // The 7 set in a gives way to b's default of 0.
    EXPECT_EQ(into.xctrl[0].ctrl, 0);

    QX::Bank stray;
    // This current is not in stray's own list, so the merge does not keep it and takes a's
    // instead.
    stray.current = performance("elsewhere", {});
    stray += a;
    EXPECT_EQ(stray.current.get(), perf1.get());
}

// Taking a bank's own content in front of itself leaves it as it was: the
// move that keeps the previous content must not empty what it copies from.
TEST_F(BankTest, AddingABankToItselfKeepsItsItemsNameAndSettings) {
    auto perf = performance("one", {program("p", {of(wave("w"))})});
    QX::Bank b;
    b.url = KRLib::URL("mem:///mine.qxbank");
    b.name = "Mine";
    b.addAll(perf);
    b.current = perf;
    // One output and one changed controller are enough to show a list that was doubled or a
    // setting that fell back to its default.
    b.outputs.push_back(ZEZuvu::BusMode{});
    b.xctrl[2].ctrl = 9;
    b.add(b);
    EXPECT_EQ(b.name, "Mine");
    EXPECT_EQ(b.url.str(), "mem:///mine.qxbank");
    EXPECT_EQ(b.current.get(), perf.get());
    EXPECT_EQ(b.performances.size(), 1u);
    EXPECT_EQ(b.programs.size(), 1u);
    EXPECT_EQ(b.waves.size(), 1u);
    EXPECT_EQ(b.outputs.size(), 1u);
    EXPECT_EQ(b.xctrl[2].ctrl, 9);
}

TEST_F(BankTest, PruneRemovesPlaceholdersAndClearEmptiesTheBank) {
    QX::Bank bank;
    auto a = program("a", {}), b = program("b", {});
    // Assigned straight to the lists, because add would turn the placeholders away.
    bank.programs = {a, QX::Program::none(), b};
    bank.waves = {QX::Wave::none(), wave("w")};
    bank.matrices = {QX::WaveMatrix::none()};
    bank.performances = {QX::Performance::none()};
    bank.prune();
    // The remaining items keep their order.
    EXPECT_EQ(bank.programs, (std::vector<KRLib::Ref<QX::Program>>{a, b}));
    EXPECT_EQ(bank.waves.size(), 1u);
    EXPECT_TRUE(bank.matrices.empty());
    EXPECT_TRUE(bank.performances.empty());

    bank.xctrl[3].offset = 10;
    bank.automationOffsets[5] = 0.5f;
    bank.quality = QX::Quality::High;
    bank.clear();
    EXPECT_TRUE(bank.empty());
    // Clearing leaves the name empty and does not bring back the New Bank of a fresh one.
    EXPECT_TRUE(bank.name.empty());
    // The offset returns to its default of 64, not to zero.
    EXPECT_EQ(bank.xctrl[3].offset, 64);
    EXPECT_EQ(bank.automationOffsets[5], 0.0f);
    EXPECT_EQ(bank.quality, QX::Quality::High) << "parameters stay";
}

TEST_F(BankTest, FindGoesByUrlInTheListOfTheKind) {
    QX::Bank bank;
    auto p = program("p", {});
    auto w = wave("w");
    bank.add(p).add(w);
    EXPECT_EQ(bank.find<QX::Program>(KRLib::URL("mem:///p.qxprog")).get(), p.get());
    // A miss in the typed form is an empty Ref; the form that takes the kind at run time answers
    // with monostate instead.
    EXPECT_FALSE(bank.find<QX::Program>(KRLib::URL("mem:///q.qxprog")));
    EXPECT_EQ(std::get<KRLib::Ref<QX::Wave>>(bank.find(QX::Bank::Item::Wave, KRLib::URL("mem:///w.wav"))).get(), w.get());
    // The URL belongs to a listed wave, but only the programs are searched, so nothing is found.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(bank.find(QX::Bank::Item::Program, KRLib::URL("mem:///w.wav"))));
    // A value that names no kind counts as a miss and does not throw.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(bank.find(QX::Bank::Item(9), KRLib::URL("mem:///w.wav"))));
}

// One tree with shared parts goes through copy, merge and prune. The counts show that nothing is
// listed twice, the pointers that the items stay the same objects.
TEST_F(BankTest, ABankInCodeSurvivesCopyMergeAndPruneWithItsIdentities) {
    auto w1 = wave("w1"), w2 = wave("w2"), w3 = wave("w3");
    auto matrix = KRLib::make_ref<QX::WaveMatrix>(ZEZuvu::SoundItem(KRLib::URL("mem:///m.qxmatrix"), "m"));
    matrix->yinsert(64);
    matrix->cell(0, 0).wave(w2);
    matrix->cell(0, 1).wave(w3);
    auto piano = program("piano", {of(w1), of(matrix)});
    // bass and pad map waves that the matrix already holds, and piano sits in both performances,
    // so the bank ends with three waves and three programs and not more.
    auto bass = program("bass", {of(w2)});
    auto pad = program("pad", {of(w3)});
    auto live = performance("live", {piano, bass}), studio = performance("studio", {pad, piano});
    live->effects[0] = QX::Effect::Type::Reverb;
    studio->effects[5] = QX::Effect::Type::Delay;
    piano->sounds[0]->insert = QX::Insert::Type::Chorus;
    QX::Bank bank;
    bank.addAll(live).addAll(studio);
    bank.current = studio;
    EXPECT_EQ(bank.performances.size(), 2u);
    EXPECT_EQ(bank.programs.size(), 3u);
    EXPECT_EQ(bank.waves.size(), 3u);
    EXPECT_EQ(bank.matrices.size(), 1u);

    QX::Bank copy(bank);
    EXPECT_EQ(copy.programs, bank.programs) << "copies share the items";
    EXPECT_EQ(copy.current.get(), studio.get());

    QX::Bank other;
    auto extra = program("extra", {of(wave("w4"))});
    // piano is listed in the copy already, so the merge adds one performance, one program and one
    // wave.
    other.addAll(performance("extra", {extra, piano}));
    copy += other;
    EXPECT_EQ(copy.performances.size(), 3u);
    EXPECT_EQ(copy.programs.size(), 4u);
    EXPECT_EQ(copy.waves.size(), 4u);
    EXPECT_EQ(copy.current.get(), studio.get());
    EXPECT_EQ(bank.programs.size(), 3u) << "the original is untouched";

    copy.programs.push_back(QX::Program::none());
    copy.prune();
    EXPECT_EQ(copy.programs.size(), 4u);
    EXPECT_EQ(copy.programs[0].get(), piano.get());
    EXPECT_EQ(copy.performances[0]->effects[0].type(), QX::Effect::Type::Reverb) << "send slots ride with their performance";
    EXPECT_EQ(copy.performances[1]->effects[5].type(), QX::Effect::Type::Delay);
    EXPECT_EQ(copy.programs[0]->sounds[0]->insert.type(), QX::Insert::Type::Chorus);

    // Cloning goes deeper than copying: effects and inserts compare equal by value but each sits
    // on a unit of its own.
    QX::Performance duplicate = live->clone();
    EXPECT_TRUE(duplicate.effects[0] == live->effects[0]);
    EXPECT_NE(duplicate.effects[0].shared_unit(), live->effects[0].shared_unit()) << "a duplicate edits its own effects";
    QX::Program cloned = piano->clone();
    EXPECT_NE(cloned.sounds[0]->insert.shared_unit(), piano->sounds[0]->insert.shared_unit());
    EXPECT_TRUE(cloned.sounds[0]->insert == piano->sounds[0]->insert);
}

// Marks one level of the tree at a time and resets the bank in between, so that each true answer
// can only come from the level just touched.
TEST_F(BankTest, ModifiedAndResetReachEveryItem) {
    qxtest::TempDir dir;
    // Gives the item a real file in the temporary directory and points it there, so it no longer
    // counts as an item without a file.
    auto saved = [&](ZEZuvu::SoundItem& item, const std::string& name) {
        qxtest::writeFile(dir / (name + ".x"), "x");
        item.update(KRLib::FS::Filename((dir / (name + ".x")).string()), name);
    };
    auto w = modelfixture::fileWave(*context, dir / "w.wav", modelfixture::Note{100});
    auto p = program("p", {of(w)});
    auto perf = performance("perf", {p});
    QX::Bank bank;
    bank.addAll(perf);
    saved(bank, "bank");
    saved(*p, "p");
    saved(*perf, "perf");
    // Starts the checks from a clean state after the items were filled and renamed.
    bank.reset();
    EXPECT_FALSE(bank.modified());
    bank.xctrl[1].ctrl = 11;
    bank.reset();
    // reset() accepts the current values as unmodified; it does not undo them.
    EXPECT_EQ(bank.xctrl[1].ctrl, 11);
    EXPECT_FALSE(bank.modified());
    p->groups[0]->regions[0]->pan = 0.5f;
    // The mark is set on the region alone, and the bank has to find it by asking downwards.
    p->groups[0]->regions[0]->touch();
    EXPECT_TRUE(bank.modified()) << "through performance, slot, program, group and region";
    bank.reset();
    EXPECT_FALSE(bank.modified());
    perf->slots[0]->touch();
    EXPECT_TRUE(perf->modified());
    bank.reset();
    perf->effects[2] = QX::Effect::Type::Delay;
    perf->effects[2].touch();
    EXPECT_TRUE(bank.modified()) << "through a send slot";
    bank.reset();
    EXPECT_FALSE(perf->effects[2].modified());
    p->sounds[0]->insert.touch();
    EXPECT_TRUE(bank.modified()) << "through a sound's insert";
    bank.reset();
    EXPECT_FALSE(bank.modified());
    // No touch() here: the wave has to notice by itself that its loops differ from what was read.
    w->info().loops.emplace_back("l", 0, 50, ZEZuvu::Wave::LoopBase::Forward);
    EXPECT_TRUE(bank.modified()) << "a wave edited since it was read";
}

} // namespace
