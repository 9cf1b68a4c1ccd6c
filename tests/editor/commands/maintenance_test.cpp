// Bank maintenance: deleting what nothing uses, clearing the bank and the
// history after asking, and a new disk-streaming head size with notes
// streaming through the instance.
#include "editor/commands/maintenance.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/commands/bankcommands_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using editorfixture::EditorRig;
using QX::Ui::Editor;
using State = Editor::State;
namespace cmd = QX::Ui;

// Program A (played) maps wave w0; program U (no slot plays it) maps w1
// and matrix M1, whose cells play w2; matrix M2 (mapped by nothing) plays
// w3; nothing plays w4.
struct Unused {
    // The bank is put together as a local value and handed to the editor by load() at the end, so
    // the building itself leaves no undo step; the second test relies on a queue of size 0.
    explicit Unused(bool everythingUsed = false) {
        QX::Bank b;
        std::vector<KRLib::Ref<QX::Wave>> w;
        for (int i = 0; i < 5; ++i) {
            w.push_back(modelfixture::memoryWave(ed.waveContext(),
                                                 modelfixture::Note{2000, 1, 60},
                                                 "mem:///w" + std::to_string(i) + ".wav"));
            w.back()->name = "w" + std::to_string(i);
            b.add(w.back());
        }
        // Both cells map the same wave, so that wave is reached through the matrix alone and
        // becomes unused once the matrix is gone.
        auto matrix = [&](const char* name, KRLib::Ref<QX::Wave> const& wave) {
            auto m = KRLib::make_ref<QX::WaveMatrix>();
            m->name = name;
            m->xensure(2);
            m->yensure(1);
            for (int x = 0; x < 2; ++x)
                m->cell(x, 0) = QX::Mapping(QX::Mapping::Mapped(std::in_place_index<0>, wave), QX::Mapping::Mode::RAM);
            b.add(m);
            return m;
        };
        auto m1 = matrix("M1", w[2]);
        // M2 is the last matrix added, which is why b.matrices.back() finds it further down.
        matrix("M2", w[3]);
        auto program = [&](const char* name, std::vector<QX::Mapping::Mapped> mapped) {
            auto p = KRLib::make_ref<QX::Program>();
            p->name = name;
            auto g = KRLib::make_ref<QX::Group>(std::string("g"));
            for (auto const& m : mapped)
                g->regions.push_back(KRLib::make_ref<QX::Region>(m, QX::Mapping::Mode::RAM, std::nullopt,
                                                                 ZEZuvu::Midi::Bounds{0, 0, 127, 127}));
            p->groups.push_back(g);
            b.add(p);
            return p;
        };
        using M = QX::Mapping::Mapped;
        // Index 0 of the mapped variant holds a wave, index 1 a matrix.
        auto a = program("A", {M(std::in_place_index<0>, w[0])});
        auto u = program("U", {M(std::in_place_index<0>, w[1]), M(std::in_place_index<1>, m1)});
        auto perf = KRLib::make_ref<QX::Performance>();
        perf->name = "P";
        perf->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), a, 0));
        // The slot on channel 1 plays U, which brings in w1, M1 and, through M1, w2. The two
        // regions added to A reach M2 with w3, and w4, so nothing is left over.
        if (everythingUsed) {
            perf->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(1), u, 0));
            a->groups.front()->regions.push_back(KRLib::make_ref<QX::Region>(
                M(std::in_place_index<1>, b.matrices.back()), QX::Mapping::Mode::RAM, std::nullopt, ZEZuvu::Midi::Bounds{}));
            a->groups.front()->regions.push_back(KRLib::make_ref<QX::Region>(
                M(std::in_place_index<0>, w[4]), QX::Mapping::Mode::RAM, std::nullopt, ZEZuvu::Midi::Bounds{}));
        }
        b.add(perf);
        b.current = perf;
        ed.load(b, true, false);
    }
    // Names come in bank order within one string, so a comparison also catches an item that came
    // back at the wrong place.
    std::string items() const {
        std::string out = "programs:";
        for (auto const& p : bank.programs) out += " " + p->name;
        out += " matrices:";
        for (auto const& m : bank.matrices) out += " " + m->name;
        out += " waves:";
        for (auto const& w : bank.waves) out += " " + w->name;
        return out;
    }
    // rig must be declared before ed and bank: members are initialised in order of declaration,
    // and both references are bound to what rig returns.
    EditorRig rig;
    Editor& ed = rig.editor();
    QX::Bank& bank = rig.bank();
};

TEST(DeleteUnused, LeavesOnlyWhatIsReferencedAndOneUndoBringsItBack) {
    struct Case {
        const char* what;
        // Without a value the command covers programs, matrices and waves.
        std::optional<Editor::States> kinds;
        const char* after;
    };
    // The results depend on going from programs to matrices to waves. Deleting U frees w1 and M1,
    // deleting M1 and M2 frees w2 and w3, so one pass leaves only A and w0. With waves alone just
    // w4 goes, since U, M1 and M2 still hold w1 to w3. With matrices and waves M2 goes first and
    // w3 follows, while w1 and w2 stay because U stays.
    const Case cases[] = {
        {"everything, in order", std::nullopt, "programs: A matrices: waves: w0"},
        {"programs only", Editor::States{State::ProgramList}, "programs: A matrices: M1 M2 waves: w0 w1 w2 w3 w4"},
        {"waves only", Editor::States{State::WaveList}, "programs: A U matrices: M1 M2 waves: w0 w1 w2 w3"},
        {"matrices only", Editor::States{State::MatrixList}, "programs: A U matrices: M1 waves: w0 w1 w2 w3 w4"},
        {"matrices and waves", Editor::States{State::MatrixList, State::WaveList},
         "programs: A U matrices: M1 waves: w0 w1 w2"},
        {"other states are ignored", Editor::States{State::ProgramList, State::Region, State::SlotList},
         "programs: A matrices: M1 M2 waves: w0 w1 w2 w3 w4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unused u;
        ASSERT_EQ(u.items(), "programs: A U matrices: M1 M2 waves: w0 w1 w2 w3 w4");
        bankcommands_fixture::roundTrip(u.ed, u.bank, [&] { cmd::deleteUnused(u.ed, c.kinds); });
        EXPECT_EQ(u.items(), c.after);
        // A single undo has to restore all three lists, which shows that the deletions were
        // recorded together as one step.
        u.ed.queue().undo();
        EXPECT_EQ(u.items(), "programs: A U matrices: M1 M2 waves: w0 w1 w2 w3 w4");
    }
}

TEST(DeleteUnused, ABankWhereEverythingIsUsedChangesNoListAndRecordsNothing) {
    Unused u(true);
    const std::string before = u.items();
    cmd::deleteUnused(u.ed);
    EXPECT_EQ(u.items(), before);
    EXPECT_EQ(u.ed.queue().size(), 0u);
}

// Runs commands that ask before they act, with scripted answers in place of a user. The text of
// each alert is collected in asked, in the order shown.
class Questions : public ::testing::Test {
protected:
    // The settings file outlives an instance: start from the defaults.
    void SetUp() override { rig.q->settings->autoCreateSoundItems = true; }
    // An answer still pending here means that an expected question was never asked. The script is
    // emptied so that nothing carries over into the next test.
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }
    // The next question gets the button; its title and text are kept.
    void answer(std::string button) {
        // The callback captures this, so it must not outlive the fixture; TearDown clears the
        // script in time. Each answer serves one question, so a test calls this before each
        // command that asks.
        qxpanels::script(qxpanels::AlertAnswer{std::move(button), false, [this](NSAlert& a) {
                                                   asked.push_back(a.messageText + ": " + a.informativeText);
                                               }});
    }
    // Adds exactly one step by dropping the last program, so the program list must not be empty.
    // In the clearing test the bank is reloaded after the first case, and the other two cases then
    // take one program each from its two.
    void makeHistory() {
        cmd::killAllVoices(ed); // not a step
        QX::Ui::Editing edit(ed, State::ProgramList);
        bank.programs.pop_back();
    }
    EditorRig rig;
    Editor& ed = rig.editor();
    QX::Bank& bank = rig.bank();
    std::vector<std::string> asked;
};

TEST_F(Questions, ClearingAsksAndCancelChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(Editor&)> command;
        const char* question;
        bool bankCleared;
    };
    const Case cases[] = {
        {"bank", cmd::clearBank, "Clear bank: Really clear bank? This cannot be undone.", true},
        {"undo", cmd::clearUndo, "Clear undo: Really clear undo queue? This cannot be undone.", false},
        {"buffer size", [](Editor& e) { cmd::changeDFDBufferSize(e, 8192); },
         "Change DFD buffer size: Change DFD buffer size? This will clear undo queue and kill all sounds.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeHistory();
        ASSERT_EQ(ed.queue().size(), 1u);
        // Taken after makeHistory(), so the comparison is with the bank that already lacks the
        // dropped program.
        const std::string was = bankcommands_fixture::lists(bank);
        asked.clear();
        answer("Cancel");
        c.command(ed);
        EXPECT_EQ(ed.queue().size(), 1u);
        EXPECT_EQ(bankcommands_fixture::lists(bank), was);
        answer("Yes");
        c.command(ed);
        // The cancelled and the confirmed run both ask, hence the same question twice.
        EXPECT_EQ(asked, (std::vector<std::string>{c.question, c.question}));
        EXPECT_EQ(ed.queue().size(), 0u);
        if (c.bankCleared) {
            // The settings create a program and a performance with a slot.
            EXPECT_EQ(bank.programs.size(), 1u);
            ASSERT_EQ(bank.performances.size(), 1u);
            EXPECT_EQ(bank.performances[0]->slots.size(), 1u);
            EXPECT_TRUE(bank.waves.empty());
            // The cases share one rig, so the next one needs the full bank back.
            rig.editor().load(rig.sines.bank, true, false);
        } else {
            EXPECT_EQ(bankcommands_fixture::lists(bank), was);
        }
    }
    EXPECT_EQ(rig.q->settings->dfdBufferSize, 8192u);
}

TEST_F(Questions, AMissingManualIsShownInAnAlert) {
    answer("Ok");
    cmd::showHelp(ed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("The user manual is missing: "), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find(std::string(cmd::ManualFile)), std::string::npos) << asked[0];
}

// A streamed note, played to its end, rendered through the instance with
// the head size the settings give.
struct Streamed {
    // Far longer than both head sizes used here: even with a head of 16384 frames, 79616 frames
    // are left to stream.
    static constexpr std::uint32_t Frames = 96000;
    Streamed() {
        // Set before the bank is loaded, so that the region's buffer starts with a head of 4096
        // frames whatever size the settings held before.
        rig.editor().settings().dfdBufferSize = 4096;
        wave = modelfixture::fileWave(rig.editor().waveContext(), dir / "long.wav", modelfixture::Note{Frames, 1, 69});
        // The bank is copied but its programs are shared references, so the changes made to
        // rig.sines.program below reach the loaded bank too.
        QX::Bank b = rig.sines.bank;
        b.waves.clear();
        b.add(wave);
        auto& g = rig.sines.program->groups.front();
        g->regions.clear();
        region = KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, wave), QX::Mapping::Mode::DFD,
                                             std::nullopt, ZEZuvu::Midi::Bounds{0, 0, 127, 127});
        g->regions.push_back(region);
        // Without the other groups one key starts one voice, which the test counts on when it
        // expects exactly one sounding.
        rig.sines.program->groups.resize(1);
        rig.editor().load(b, true, false);
    }
    // Renders one note from its start until its voice ends by itself.
    std::vector<float> note() {
        // Output piles up in rig.left, so the start is remembered and only this note's samples are
        // returned.
        const std::size_t from = rig.left.size();
        rig.send({enginefixture::on(69, 127)});
        // The first pass renders unconditionally to let the note start. The limit of 1000 turns a
        // voice that never ends into a failure instead of an endless loop.
        for (int i = 0; i < 1000 && (i == 0 || rig.sounding()); ++i) rig.render();
        EXPECT_EQ(rig.sounding(), 0) << "the note did not end";
        return std::vector<float>(rig.left.begin() + std::ptrdiff_t(from), rig.left.end());
    }
    // Declared first and therefore destroyed last, so the directory with the streamed file
    // outlives the wave and the rig that use it.
    qxtest::TempDir dir;
    EditorRig rig;
    KRLib::Ref<QX::Wave> wave;
    KRLib::Ref<QX::Region> region;
};

TEST(KillAllVoices, EveryVoiceStopsAtOnceAndNoStepIsRecorded) {
    EditorRig rig;
    rig.send({enginefixture::on(60, 100), enginefixture::on(72, 100)});
    rig.render();
    ASSERT_GT(rig.sounding(), 0);
    cmd::killAllVoices(rig.editor());
    EXPECT_EQ(rig.sounding(), 0);
    rig.render();
    // Looks at the last 512 samples only and demands exact silence, so a release tail would fail.
    EXPECT_EQ(enginefixture::peak(rig.left, rig.left.size() - 512), 0.0f);
    EXPECT_EQ(rig.editor().queue().size(), 0u);
}

TEST_F(Questions, ANewBufferSizeStopsSoundingNotesAndLaterNotesStreamToTheirEnd) {
    Streamed s;
    ASSERT_TRUE(s.region->dfd());
    EXPECT_EQ(s.region->buffer()->frames, 4096u);
    // The reference, played with the old head. The length check that follows multiplies in size_t
    // because 96000 * 48000 = 4608000000 does not fit in 32 bits; it yields 104489 / 2 = 52244
    // samples, more than either head holds.
    const std::vector<float> before = s.note();
    // Longer than the wave: it streams past the head all the way.
    ASSERT_GT(before.size(), std::size_t(Streamed::Frames) * 48000 / 44100 / 2);

    // This note is left sounding on purpose, so the size changes while a voice is streaming.
    s.rig.send({enginefixture::on(69, 127)});
    s.rig.render(4);
    ASSERT_EQ(s.rig.sounding(), 1);
    // The script belongs to no particular rig, so this answer also serves the question asked by
    // the editor inside Streamed.
    answer("Yes");
    cmd::changeDFDBufferSize(s.rig.editor(), 16384);
    EXPECT_EQ(s.rig.sounding(), 0) << "the question says every sound stops";
    EXPECT_FALSE(s.rig.q->blocked());
    EXPECT_EQ(s.region->buffer()->frames, 16384u);
    s.rig.render(2);

    const std::vector<float> after = s.note();
    // Must stop the test on a mismatch, since the loop below indexes both vectors with one
    // counter.
    ASSERT_EQ(after.size(), before.size());
    float worst = 0;
    for (std::size_t i = 0; i < after.size(); ++i) worst = std::max(worst, std::fabs(after[i] - before[i]));
    EXPECT_LT(worst, 1e-5f) << "a note streamed with the new head plays as before";
    // Two runs that both fell silent early would still match each other, so the last 2048 samples
    // are checked for sound as well.
    EXPECT_GT(enginefixture::peak(after, after.size() - 4 * 512), 0.0f) << "it sounds until its end";
}

} // namespace
