// What a list of files loads, in which order, and what it reports: bank
// files ask first and replace everything, other kinds load kind by kind,
// a file of a kind not accepted stops the list before anything loads.
#include "tests/editor/transfer/transferfixture.h"

#include "sampler/formats/saver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace transferfixture;
using editorfixture::BankImage;
using QX::Ui::GlobalTransferHandler;
using State = QX::Ui::Editor::State;
using States = QX::Ui::Editor::States;

// Documents of every kind, written by the saver of another instance.
struct Documents {
    // Kept as a member because the tests compare what they loaded with this rig's bank, long after
    // the files were written.
    TransferRig maker;
    std::string w1, w2, text, program, performance, bank;
    Documents() {
        // The two waves are files only. The saved bank does not hold them, so the tests can tell a
        // wave loaded from its own file from the content of the bank file.
        w1 = maker.wave("one.wav", 330);
        w2 = maker.wave("two.wav", 440);
        text = maker.file("notes.txt", "not a sound");
        QX::Saver saver(maker.bank(), QX::SaveFilter::always(), false);
        program = (maker.dir / "sines.qxprog").string();
        saver.save(*maker.bank().programs.front(), KRLib::FS::Filename(program));
        performance = (maker.dir / "other.qxperf").string();
        saver.save(*maker.bank().performances.back(), KRLib::FS::Filename(performance));
        bank = (maker.dir / "all.qxbank").string();
        saver.save(maker.bank(), KRLib::FS::Filename(bank));
    }
};

// Writes the documents once for the whole suite instead of once per test. The tests share them, so
// they may read the files and the maker's bank but must not change them.
class GlobalLoad : public ::testing::Test {
public:
    static void SetUpTestSuite() { docs = new Documents; }
    static void TearDownTestSuite() {
        delete docs;
        docs = nullptr;
    }
    // Set only between the suite's set-up and tear-down. documents() dereferences it without a
    // check, so it may be called only from tests of this fixture.
    static inline Documents* docs = nullptr;
};

Documents& documents() { return *GlobalLoad::docs; }

// Records the order in which a load reaches its items.
struct Order final : QX::LoadFilter {
    // Mutable because loaded() is const but has to add to the list.
    mutable std::vector<std::string> paths;
    QX::Bank::Loaded loaded(QX::Bank::Item, KRLib::URL const& url) const override {
        paths.emplace_back(url.path());
        // A default answer lets the load go on: with this filter in place the "waves" case still
        // finds both waves in the bank.
        return {};
    }
    // The position at which a path was first reached, or -1 if it never was. As -1 is less than
    // every real position, a caller has to rule it out before it compares two results.
    std::ptrdiff_t at(std::string const& path) const {
        auto it = std::find(paths.begin(), paths.end(), path);
        return it == paths.end() ? -1 : it - paths.begin();
    }
};

// Finds a wave by the path it was loaded from, so another wave of the same name does not count.
bool holdsWave(QX::Bank const& b, std::string const& path) {
    return std::any_of(b.waves.begin(), b.waves.end(), [&](auto const& w) { return std::string(w->url.path()) == path; });
}

TEST_F(GlobalLoad, ListsLoadKindByKindAndBankFilesReplaceAfterAsking) {
    Documents& d = documents();
    // One list of files with the outcome expected of it. The bank cases put the bank file first
    // and last, because its place must not matter: waves listed before it are left out just like
    // those after it.
    struct Case {
        char const* name;
        std::vector<std::string> files;
        char const* answer; // to the bank question; null: none expected
        States states;
        bool throws;
        // Only the paths named here are checked. The program case names none and relies on its
        // states to show that waves came along.
        std::vector<std::string> loaded, notLoaded; // waves by path
    } const cases[] = {
        {"nothing", {}, nullptr, {}, false, {}, {}},
        {"bank first", {d.bank, d.w1, d.w2}, "Yes", {State::Structure, State::WaveList, State::ProgramList, State::PerformanceList},
         false, {}, {d.w1, d.w2}},
        {"bank cancelled", {d.bank, d.w1}, "Cancel", {}, false, {}, {d.w1}},
        {"bank last", {d.w1, d.w2, d.bank}, "Yes",
         {State::Structure, State::WaveList, State::ProgramList, State::PerformanceList}, false, {}, {d.w1, d.w2}},
        {"unaccepted last", {d.w1, d.w2, d.text}, nullptr, {}, true, {}, {d.w1, d.w2}},
        {"waves", {d.w2, d.w1}, nullptr, {State::WaveList}, false, {d.w1, d.w2}, {}},
        {"program brings its waves", {d.program}, nullptr, {State::ProgramList, State::WaveList}, false, {}, {}},
    };
    for (Case const& c : cases) {
        // Each case gets its own rig, alerts and bank, so nothing loaded or answered in one case
        // shows up in the next.
        TransferRig target;
        Alerts alerts;
        if (c.answer) alerts.answer(c.answer);
        // The load fills this separate bank and not the target's own, which is why the checks
        // below look here.
        QX::Bank bank;
        Order order;
        States states;
        bool threw = false;
        try {
            // If this throws, states keeps its empty value. The "unaccepted last" case therefore
            // also reaches the check for an empty bank at the end of the loop.
            states = GlobalTransferHandler::Impl::load(target.editor(), urls(c.files), QX::URLFilter(), bank, &order);
        } catch (std::runtime_error const& e) {
            threw = true;
            // Only a std::runtime_error is caught, and its text must match too. An exception of
            // another kind leaves the loop and fails the test.
            EXPECT_STREQ(e.what(), "Unhandled file type") << c.name;
        }
        EXPECT_EQ(threw, c.throws) << c.name;
        EXPECT_TRUE(states == c.states) << c.name;
        // Exactly one question for a list with a bank file, even if other files stand beside it,
        // and no alert at all for the other lists.
        EXPECT_EQ(alerts.shown.size(), c.answer ? 1u : 0u) << c.name;
        if (c.answer && !alerts.shown.empty()) {
            EXPECT_EQ(alerts.shown[0].title, "Replace content?") << c.name;
            EXPECT_EQ(alerts.shown[0].text, "Load bank? This will replace all sampler content.") << c.name;
        }
        for (auto const& p : c.loaded) EXPECT_TRUE(holdsWave(bank, p)) << c.name << ": " << p;
        for (auto const& p : c.notLoaded) EXPECT_FALSE(holdsWave(bank, p)) << c.name << ": " << p;
        // In the table, Structure is expected only where a bank file was loaded. The bank must
        // then have as many programs and performances as the one that was saved.
        if (c.states.contains(State::Structure)) {
            EXPECT_EQ(bank.programs.size(), d.maker.bank().programs.size()) << c.name;
            EXPECT_EQ(bank.performances.size(), d.maker.bank().performances.size()) << c.name;
        }
        // No states must mean that nothing came in: the empty list, the cancelled bank and the
        // list with the text file.
        if (c.states.empty()) {
            EXPECT_TRUE(bank.empty()) << c.name;
        }
    }
}

TEST_F(GlobalLoad, PerformancesLoadBeforeProgramsBeforeWaves) {
    Documents& d = documents();
    TransferRig target;
    QX::Bank bank;
    Order order;
    // The list names the kinds in the reverse of the expected order, so loading in list order
    // would fail the comparisons below.
    States const states =
        GlobalTransferHandler::Impl::load(target.editor(), urls({d.w1, d.program, d.performance}), QX::URLFilter(), bank, &order);
    EXPECT_TRUE(states == (States{State::PerformanceList, State::ProgramList, State::WaveList}));
    // These three come first because a path that was never reached gives -1, and -1 would pass as
    // "earlier" in the comparisons.
    ASSERT_GE(order.at(d.performance), 0);
    ASSERT_GE(order.at(d.program), 0);
    ASSERT_GE(order.at(d.w1), 0);
    EXPECT_LT(order.at(d.performance), order.at(d.program));
    EXPECT_LT(order.at(d.program), order.at(d.w1));
}

TEST_F(GlobalLoad, ItemsOfAFilterOnlyAndNothingOfAListWithAnotherKind) {
    Documents& d = documents();
    TransferRig target;
    BankImage const before(target.bank());
    QX::URLFilter const waves({QX::Bank::Item::Wave});
    // The wave would pass the filter and comes first in the list, yet it must not load, because
    // the program after it is refused.
    EXPECT_THROW(GlobalTransferHandler::load(target.editor(), urls({d.w1, d.program}), waves, nullptr, {}),
                 std::runtime_error);
    EXPECT_EQ(BankImage(target.bank()).difference(before), "");
    // A load that throws must not leave a step in the history either, not even an empty one.
    EXPECT_FALSE(target.queue().hasUndo());
}

TEST_F(GlobalLoad, BankFileReplacesTheContentAndForgetsTheHistory) {
    Documents& d = documents();
    TransferRig target;
    // Gives the target content to lose and a step to forget. Without it the checks at the end
    // would hold even if the bank file did neither.
    GlobalTransferHandler::load(target.editor(), urls({d.w1}), QX::URLFilter(), nullptr, {});
    ASSERT_TRUE(target.queue().hasUndo());
    Alerts alerts;
    alerts.answer("Yes");
    bool called = false;
    // The flag is set only if the loaded bank already has programs when the callback runs, so a
    // call with an empty bank would fail as well.
    GlobalTransferHandler::load(target.editor(), urls({d.bank}), QX::URLFilter(), nullptr,
                                [&](QX::Bank& loaded) { called = !loaded.programs.empty(); });
    EXPECT_TRUE(called);
    EXPECT_FALSE(holdsWave(target.bank(), d.w1)) << "the bank did not replace the content";
    ASSERT_EQ(target.bank().programs.size(), d.maker.bank().programs.size());
    EXPECT_EQ(target.bank().programs.front()->name, d.maker.bank().programs.front()->name);
    // The earlier step is gone, and loading the bank has added none of its own, so a replaced bank
    // cannot be brought back by undo.
    EXPECT_FALSE(target.queue().hasUndo());
}

// A wave file, a program document that gives the wave a loop, and an
// instance that holds the wave unedited: its setting keeps a wave already
// loaded rather than loading it again.
struct HeldWave {
    TransferRig maker, target;
    std::string file, program;
    KRLib::Ref<QX::Wave> held;
    HeldWave() {
        file = maker.wave("looped.wav");
        GlobalTransferHandler::load(maker.editor(), urls({file}), QX::URLFilter(), nullptr, {});
        EXPECT_TRUE(holdsWave(maker.bank(), file));
        KRLib::Ref<QX::Wave> const looped = maker.bank().waves.back();
        // The loop is set on the maker's wave in memory, after the file was written. It reaches
        // the program document but not the wave file, so the target's wave starts without loops.
        looped->info().loops.push_back(ZEZuvu::Wave::Loop("held", 100, 1000, ZEZuvu::Wave::LoopBase::Forward));
        // The region makes the program use the wave, so the saved program describes the wave with
        // its loop.
        maker.sines.region(*maker.bank().programs.front()->groups.front(), looped);
        program = (maker.dir / "looped.qxprog").string();
        QX::Saver(maker.bank(), QX::SaveFilter::always(), false)
            .save(*maker.bank().programs.front(), KRLib::FS::Filename(program));
        // Set before the program document is loaded, which happens in the tests. The destructor
        // puts the value back to 0, also when a test stops early at a failed assertion.
        target.editor().settings().loadExistingWaves.value(2);
        GlobalTransferHandler::load(target.editor(), urls({file}), QX::URLFilter(), nullptr, {});
        EXPECT_TRUE(holdsWave(target.bank(), file));
        held = target.bank().waves.back();
        // The tests depend on this: a loop found later must have come from the program document.
        EXPECT_TRUE(held->info().loops.empty());
    }
    ~HeldWave() { target.editor().settings().loadExistingWaves.value(0); }
};

// A program document that describes a wave the bank holds unedited gives
// that wave its loops as it loads; the undo of the load takes them back
// with the program, and its redo brings them again.
TEST_F(GlobalLoad, UndoOfALoadTakesBackWhatTheDocumentGaveTheBanksWaves) {
    HeldWave w;
    TransferRig& target = w.target;
    std::string const& program = w.program;
    // Held across load, undo and redo, so the checks look at the very wave the bank had before and
    // not at one that took its place.
    KRLib::Ref<QX::Wave> const held = w.held;
    // Taken when the wave is already in the bank, so undo must remove the program and the loop but
    // keep the wave.
    BankImage const before(target.bank());
    GlobalTransferHandler::load(target.editor(), urls({program}), QX::URLFilter(), nullptr, {});
    ASSERT_EQ(held->info().loops.size(), 1u) << "the document's loop applies to the wave nobody edited";
    BankImage const after(target.bank());
    EXPECT_EQ(target.queue().undoName(), "Edit Waves") << "named after its lists";
    target.queue().undo();
    EXPECT_EQ(BankImage(target.bank()).difference(before), "");
    // Besides the comparison of the banks, this shows that undo changed the held wave itself.
    EXPECT_TRUE(held->info().loops.empty());
    target.queue().redo();
    EXPECT_EQ(BankImage(target.bank()).difference(after), "");
}

// The wave that a program document describes may be one a note plays,
// whose loops the engine reads as it renders: the document's loops come in
// while no block renders.
TEST_F(GlobalLoad, ADocumentDescribesAWaveThatMayBePlayingWhileNoBlockRenders) {
    HeldWave w;
    TransferRig& target = w.target;
    std::string const& program = w.program;
    KRLib::Ref<QX::Wave> const held = w.held;

    // Blocks that render one after the other while the load runs, each
    // long enough that a change made without the lock lands inside one.
    std::atomic<bool> loading{true};
    std::atomic<bool> changedWhileRendering{false}, started{false};
    // Stands in for the engine. Each pass holds the process lock for about 2 ms and reads the
    // number of loops at both ends. A change made under the same lock has to wait until the pass
    // is over, so the two counts agree; a change made without it can fall between them and sets
    // the flag.
    std::thread render([&] {
        while (loading.load(std::memory_order_acquire)) {
            std::lock_guard lock(target.q->processLock);
            started.store(true, std::memory_order_release);
            const std::size_t before = held->info().loops.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (held->info().loops.size() != before) changedWhileRendering.store(true);
        }
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
    // Starts only after the thread has reported its first pass under the lock, so the load runs
    // against a render loop that is already going.
    GlobalTransferHandler::load(target.editor(), urls({program}), QX::URLFilter(), nullptr, {});
    // The thread stops after its current pass. It is joined before the flag is read, so no pass
    // can still set it.
    loading.store(false, std::memory_order_release);
    render.join();
    EXPECT_FALSE(changedWhileRendering.load()) << "the loops changed under a block that was rendering";
    // The loop did arrive. Otherwise the check before this one would also pass if nothing had
    // changed at all.
    EXPECT_EQ(held->info().loops.size(), 1u);
}

} // namespace

namespace {

TEST_F(GlobalLoad, PerformanceDroppedOnTheWindowBecomesTheSelectedOne) {
    Documents& d = documents();
    TransferRig target;
    WidgetWindow win{KRUi::Point(160, 100)};
    // A panel of the window without a handler of its own.
    win.put(KRLib::make_ref<KRUi::Panel>(), KRUi::Rect(0, 0, 160, 100));
    // Installing the handler also makes this frame the editor's window, as the check after open()
    // shows.
    QX::Ui::install_window_transfer_handler(*win.frame, target.editor());
    win.open();
    EXPECT_EQ(QX::Ui::editor_window(target.editor()), win.frame.get());
    std::size_t const performances = target.bank().performances.size();

    win.driver.beginDrag(filesDrag({d.performance}), NSDragOperationCopy);
    // The middle of the window, over the panel without a handler, so the drop has to be taken by
    // the window's own handler.
    ASSERT_EQ(win.driver.dragOver(win.window, NSMakePoint(80, 50)), NSUInteger(NSDragOperationCopy));
    EXPECT_EQ(win.driver.dragDrop(), NSUInteger(NSDragOperationCopy));

    // Stops the test if nothing was added, because back() below would then be an older
    // performance.
    ASSERT_EQ(target.bank().performances.size(), performances + 1);
    QX::PerformanceRef const dropped = target.bank().performances.back();
    EXPECT_EQ(std::string(dropped->url.path()), d.performance);
    ASSERT_FALSE(target.editor().perfs().empty());
    // The anchor of the selection must be the same object as the new last entry of the bank, not
    // just one with the same name.
    EXPECT_EQ(target.editor().perfs().value(target.editor().perfs().anchor()).get(), dropped.get());
    // Passing null takes the window off the editor again while both still exist.
    QX::Ui::editor_window(target.editor(), nullptr);
    EXPECT_EQ(QX::Ui::editor_window(target.editor()), nullptr);
}

} // namespace
