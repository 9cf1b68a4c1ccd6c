// The questions of loads and saves: an item the bank holds already is
// loaded again or reused as the user answers, once or for all that follow,
// and the answer can become the setting; an existing file is overwritten,
// saved elsewhere or skipped; a failed file stops the load or is passed.
#include "tests/editor/transfer/transferfixture.h"

#include "editor/commands/performancecommands.h"
#include "sampler/formats/saver.h"

#include <algorithm>
#include <filesystem>

namespace {

using namespace transferfixture;
using QX::Ui::GlobalTransferHandler;
using What = QX::SaveFilter::What;

// Paths are compared as exact strings, so pass the path in the form the fixture returned it. Each
// entry of the list counts: 2 means the same file stands in the bank as two waves.
std::size_t copiesOf(QX::Bank const& b, std::string const& path) {
    return std::size_t(std::count_if(b.waves.begin(), b.waves.end(),
                                     [&](auto const& w) { return std::string(w->url.path()) == path; }));
}

TEST(LoadQuestions, ItemAlreadyLoadedIsLoadedAgainOrReusedAsAnswered) {
    // Every case loads a.wav and b.wav a second time. A plain "Yes" is asked for a and again for
    // b, so 2 alerts and 2 copies of each file; "Yes to All" is asked for a alone and covers b, so
    // 1 alert and still 2 copies.
    struct Case {
        char const* answer;
        bool tick;
        std::size_t alerts;
        std::size_t copies; // of each file afterwards
        int setting;        // the wave setting afterwards: 0 ask, 1 yes, 2 no
    } const cases[] = {
        {"Yes", false, 2, 2, 0},        {"No", false, 2, 1, 0},        {"Yes to All", false, 1, 2, 0},
        {"No to All", false, 1, 1, 0},  {"Yes", true, 1, 2, 1},        {"No", true, 1, 1, 2},
    };
    for (Case const& c : cases) {
        // A rig for each case, because the copies are counted from a bank that holds neither file
        // yet.
        TransferRig r;
        std::string const a = r.wave("a.wav", 300), b = r.wave("b.wav", 600);
        // Neither file is in the bank at this point, so this first load has nothing to ask and
        // needs no scripted answer.
        GlobalTransferHandler::load(r.editor(), urls({a, b}), QX::URLFilter(), nullptr, {});
        ASSERT_EQ(copiesOf(r.bank(), a), 1u);
        Alerts alerts;
        // Each question the same answer; a ticked box asks no more.
        alerts.answer(c.answer, c.tick);
        // Two answers are queued, one for each file, even where one question is expected; the one
        // left over is what tells the cases apart.
        alerts.answer(c.answer, c.tick);
        GlobalTransferHandler::load(r.editor(), urls({a, b}), QX::URLFilter(), nullptr, {});
        // Answers not used stay pending: after "No to All" one is left, and 2 - 1 gives the single
        // question asked.
        std::size_t const asked = 2 - qxpanels::pending();
        EXPECT_EQ(asked, c.alerts) << c.answer << (c.tick ? " ticked" : "");
        // An ASSERT, since the checks below index the first alert.
        ASSERT_FALSE(alerts.shown.empty());
        EXPECT_EQ(alerts.shown[0].title, "Item already loaded");
        // The question names the file by its URL string, not by its plain path, and the first one
        // is about a.wav because the files are loaded in the order given.
        EXPECT_EQ(alerts.shown[0].text,
                  KRLib::URL(KRLib::FS::Filename(a)).str() +
                      " is already loaded. Really load new version? (this can cause problems when saving)");
        EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Yes", "No", "Yes to All", "No to All"}));
        EXPECT_EQ(copiesOf(r.bank(), a), c.copies) << c.answer;
        EXPECT_EQ(copiesOf(r.bank(), b), c.copies) << c.answer;
        // An answer "to All" holds for the load and leaves the setting at 0; the ticked box is
        // what writes 1 or 2 into it.
        EXPECT_EQ(r.editor().settings().loadExistingWaves.value(), c.setting) << c.answer;
        // The script outlives the case, so an unused answer would be taken by the first question
        // of the next one.
        qxpanels::clearScript();
    }
}

TEST(LoadQuestions, ABankThatReplacesTheContentLoadsItsItemsAgainWhateverTheSettingsSay) {
    // "Never load a performance again" kept the performance of the content
    // that goes, whose slots play programs that go with it.
    TransferRig r;
    std::string const a = r.wave("a.wav", 300);
    std::string const sfz = (r.dir.path() / "Kit.sfz").string();
    qxtest::writeFile(sfz, "<region> sample=a.wav lokey=36 hikey=71 pitch_keycenter=60\n");
    GlobalTransferHandler::load(r.editor(), urls({sfz}), QX::URLFilter(), nullptr, {});
    // With the program in a slot, the saved bank has a performance that refers to a program, which
    // is the link the loops at the end follow.
    QX::Ui::newSlot(r.editor(), r.bank().programs.back());
    std::string const file = (r.dir.path() / "Set.qxbank").string();
    // The bank is saved while it stays loaded, so the performances in the file are ones the bank
    // already holds when the file is loaded, and the setting has something to act on. The filter
    // that always writes keeps overwrite questions out of the test.
    QX::Saver(r.bank(), QX::SaveFilter::always(), false).save(r.bank(), KRLib::FS::Filename(file));
    QX::Settings& s = r.editor().settings();
    // 2 is the "no" of the setting: an item already loaded is reused without a question.
    s.loadExistingPerformances.value(2);
    Alerts alerts;
    alerts.answer("Yes"); // replace the content
    GlobalTransferHandler::load(r.editor(), urls({file}), QX::URLFilter(), nullptr, {});
    // Set back to 0, which asks, ahead of the ASSERTs below, since a failing ASSERT leaves the
    // test at once.
    s.loadExistingPerformances.value(0);
    // One alert in all: the question about replacing the content, and none about single items.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Replace content?");
    QX::Bank const& bank = r.bank();
    // Without a performance the loops below would pass with nothing checked. They compare programs
    // by address, so a program of the same name left from the old content does not count as
    // listed.
    ASSERT_FALSE(bank.performances.empty());
    for (QX::PerformanceRef const& p : bank.performances)
        for (QX::ProgramSlotRef const& slot : p->slots)
            EXPECT_TRUE(std::any_of(bank.programs.begin(), bank.programs.end(),
                                    [&](auto const& q) { return q.get() == slot->program.get(); }))
                << "a slot plays program \"" << slot->program->name << "\", which the bank does not list";
}

TEST(SaveQuestions, ExistingFilesAreOverwrittenSavedElsewhereOrSkipped) {
    TransferRig r;
    std::string const elsewhere = (r.dir / "elsewhere.wav").string();
    std::string const file = r.wave("kept.wav");
    struct Step {
        // What the dialog is asked about: a file that exists, or one modified on disk. The two are
        // answered separately.
        What what;
        char const* answer; // null: no question expected
        bool chooser;       // "Save As" picks `elsewhere`
        // True if the item is written at all, be it over the file or to the one chosen instead.
        bool write;
        bool replaced;
    };
    struct Case {
        char const* name;
        // 0 asks, 1 overwrites without a question, 2 skips without a question.
        int policy;
        // The steps run in order on one dialog. After "Yes to All" for an existing file the next
        // existing file raises no question, yet a file modified on disk still does. After "No to
        // All" the chooser opens for the first file, and the next existing file is skipped without
        // alert or chooser.
        std::vector<Step> steps;
    } const cases[] = {
        {"always", 1, {{What::Exists, nullptr, false, true, false}, {What::ModifiedOnDisk, nullptr, false, true, false}}},
        {"never", 2, {{What::Exists, nullptr, false, false, false}}},
        {"yes", 0, {{What::Exists, "Yes", false, true, false}, {What::Exists, "Yes", false, true, false}}},
        {"yes to all", 0,
         {{What::Exists, "Yes to All", false, true, false}, {What::Exists, nullptr, false, true, false},
          {What::ModifiedOnDisk, "Yes", false, true, false}}},
        {"no, saved elsewhere", 0, {{What::Exists, "No", true, true, true}}},
        {"no to all", 0,
         {{What::Exists, "No to All", true, true, true}, {What::Exists, nullptr, false, false, false},
          {What::ModifiedOnDisk, "No", false, false, false}}},
    };
    for (Case const& c : cases) {
        // Made once for each case and not for each step, because it is the dialog that remembers
        // an answer "to All".
        QX::Ui::SaveFilterDialog dialog(r.editor(), c.policy);
        for (Step const& s : c.steps) {
            // New for each step, so that the number shown is that of this step: 0 or 1.
            Alerts alerts;
            if (s.answer) alerts.answer(s.answer);
            // The prefix test matches both "No" and "No to All". Either one leads on to a file
            // chooser, which needs an answer of its own: the other file with true when one is
            // picked, an empty list with false when the user cancels.
            if (s.answer && std::string(s.answer).rfind("No", 0) == 0)
                qxpanels::script(qxpanels::FileAnswer{s.chooser ? std::vector<std::string>{elsewhere}
                                                                : std::vector<std::string>{},
                                                      s.chooser, {}});
            QX::SaveFilter::Answer const a = dialog.overwrite(file, s.what);
            EXPECT_EQ(alerts.shown.size(), s.answer ? 1u : 0u) << c.name;
            // Steps that expect no question have no first alert to look at.
            if (!alerts.shown.empty()) {
                EXPECT_EQ(alerts.shown[0].title, "Overwrite item?");
                EXPECT_EQ(alerts.shown[0].text,
                          file + " " + (s.what == What::Exists ? "already exists" : "modified on disk") +
                              " . Do you want to overwrite it?");
            }
            EXPECT_EQ(a.write, s.write) << c.name;
            // An empty replacement means no other file was chosen. That holds for a plain
            // overwrite as well as for a skipped item, so it has to be read together with the
            // write flag.
            EXPECT_EQ(a.replacement, s.replaced ? elsewhere : std::string()) << c.name;
            // The alert and the chooser draw on the same script, so this also shows that a "No"
            // did open the chooser.
            EXPECT_EQ(qxpanels::pending(), 0u) << c.name << ": a question was not asked";
            qxpanels::clearScript();
        }
    }
}

TEST(LoadQuestions, FailedFileStopsTheLoadOrIsPassedAsAnswered) {
    TransferRig r;
    KRLib::URL const url(KRLib::FS::Filename((r.dir / "gone.wav").string()));
    {
        // Each answer is tested on a dialog of its own, since a dialog keeps its answer for the
        // failures that follow.
        QX::Ui::FindMissingDialog dialog(r.editor());
        Alerts alerts;
        alerts.answer("Abort");
        // The call is made inside a catch block because the dialog takes its text from the
        // exception being handled; it is passed nothing but the URL.
        try {
            throw std::runtime_error("Could not parse source");
        } catch (...) {
            // "Abort" leaves by an exception the first time; further calls return false instead.
            EXPECT_THROW(dialog.failIgnore(url), QX::AbortLoading);
        }
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].title, url.str());
        EXPECT_EQ(alerts.shown[0].text, "Error: Could not parse source");
        EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Abort", "Continue loading"}));
        // Aborted once: every later failure of the load gives up at once.
        EXPECT_FALSE(dialog.failIgnore(url));
        EXPECT_EQ(alerts.shown.size(), 1u);
    }
    {
        QX::Ui::FindMissingDialog dialog(r.editor());
        Alerts alerts;
        alerts.answer("Continue loading", true);
        // No exception is being handled here, which is why the text below falls back to "Unknown
        // problem".
        EXPECT_TRUE(dialog.failIgnore(url));
        EXPECT_EQ(alerts.shown.at(0).text, "Error: Unknown problem");
        EXPECT_TRUE(dialog.ignoring());
        // Not prompted for any more files: failures pass, missing files are not looked for.
        EXPECT_TRUE(dialog.failIgnore(url));
        // No chooser answer is scripted: the ticked box makes the dialog give up on a missing file
        // without opening one.
        EXPECT_EQ(dialog.findMissing(std::nullopt, url), std::nullopt);
        EXPECT_EQ(alerts.shown.size(), 1u);
    }
}

TEST(LoadQuestions, MissingFileIsLookedForInAChooser) {
    TransferRig r;
    std::string const found = r.wave("moved.wav");
    KRLib::URL const missing(KRLib::FS::Filename((r.dir / "gone.wav").string()));
    QX::Ui::FindMissingDialog dialog(r.editor());
    std::string title, folder;
    // The callback receives the panel and copies its title and folder out for the checks below.
    // The prompt counts whether it was set as the title or as the message.
    qxpanels::script(qxpanels::FileAnswer{{found}, true, [&](NSSavePanel& p) {
                                              title = p.title.empty() ? p.message : p.title;
                                              folder = p.directory;
                                          }});
    auto const answer = dialog.findMissing(std::nullopt, missing);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::string(answer->path()), found);
    EXPECT_NE(title.find("Cannot locate file: "), std::string::npos) << title;
    // The chooser starts in the folder the missing file was expected in.
    EXPECT_EQ(folder, r.dir.path().string());
    // Cancelled: no answer.
    qxpanels::script(qxpanels::FileAnswer{{}, false, {}});
    EXPECT_EQ(dialog.findMissing(std::nullopt, missing), std::nullopt);
    qxpanels::clearScript();
}

TEST(LoadQuestions, TheChooserForAMissingFileNamesItAndItsFolderAsOnDisk) {
    TransferRig r;
    // The folder exists and the file does not. Percent signs and spaces matter because a URL
    // encodes them: "50% off" becomes "50%25%20off", which must show up neither in the title nor
    // in the folder.
    std::filesystem::create_directories(r.dir / "50% off");
    std::string const folder = (r.dir / "50% off").string();
    KRLib::URL const missing(KRLib::FS::Filename(folder + "/gone 100%.wav"));
    QX::Ui::FindMissingDialog dialog(r.editor());
    std::string title, directory;
    qxpanels::script(qxpanels::FileAnswer{{}, false, [&](NSSavePanel& p) {
                                              title = p.title.empty() ? p.message : p.title;
                                              directory = p.directory;
                                          }});
    // The chooser is cancelled, as this test looks at how the panel was set up and not at a chosen
    // file.
    EXPECT_EQ(dialog.findMissing(std::nullopt, missing), std::nullopt);
    qxpanels::clearScript();
    EXPECT_EQ(title, "Cannot locate file: " + folder + "/gone 100%.wav");
    EXPECT_EQ(directory, folder) << "the chooser did not open where the file was";
}

} // namespace

namespace {

TEST(Playback, ChooserAuditionsTheSelectedFile) {
    TransferRig r;
    std::string const file = r.wave("audition.wav", 440);
    QX::Ui::PlaybackCallbacks playback(r.editor());
    KRUi::FileSelector chooser;
    EXPECT_EQ(playback.playPosition(chooser, 0), -1.0) << "a position without a preview";
    // The token names this preview in the later calls for its position and its end.
    int const token = playback.beginPlay(chooser, file);
    ASSERT_TRUE(r.q->preview_wave());
    EXPECT_EQ(std::string(r.q->preview_wave()->url.path()), file);
    // The position moves as the engine renders, so without this step there would be no progress to
    // measure.
    r.render(2);
    double const at = playback.playPosition(chooser, token);
    EXPECT_GT(at, 0.0);
    EXPECT_LE(at, 1.0);
    playback.endPlay(chooser, token);
    // Rendered once more after the end, then the same token must report -1, as it did before
    // anything played.
    r.render(2);
    EXPECT_EQ(playback.playPosition(chooser, token), -1.0);
}

// The chooser auditions whatever the user selects while its autoplay is
// on: a file that is no sound, a folder, a file gone since it was listed.
TEST(Playback, ASelectionThatIsNoSoundPlaysNothingAndSaysSo) {
    TransferRig r;
    std::string const wave = r.wave("audition.wav", 440);
    // A folder with the extension of a sound, so the name alone does not give it away.
    std::filesystem::create_directories(r.dir / "folder.wav");
    std::string const cases[] = {r.file("notes.txt", "not a sound"), r.file("fake.wav", "RIFF and nothing else"),
                                 (r.dir / "folder.wav").string(), (r.dir / "gone.wav").string()};
    QX::Ui::PlaybackCallbacks playback(r.editor());
    KRUi::FileSelector chooser;
    for (std::string const& path : cases) {
        SCOPED_TRACE(path);
        // A sound plays first: what follows must end it.
        ASSERT_GE(playback.beginPlay(chooser, wave), 0);
        r.render(1);
        // Starts at 0 so that the -1 below can come from nothing but the call itself.
        int token = 0;
        EXPECT_NO_THROW(token = playback.beginPlay(chooser, path));
        EXPECT_EQ(token, -1) << "a token for nothing that plays";
        r.render(2);
        EXPECT_EQ(playback.playPosition(chooser, token), -1.0);
        // Either outcome will do: no preview wave at all, or one that is no longer active.
        EXPECT_FALSE(r.q->preview_wave() && r.q->preview_wave()->active()) << "the last sound plays on";
        // Ending with the token -1 has to be harmless too, since the next case starts a sound with
        // the same objects.
        playback.endPlay(chooser, token);
    }
}

} // namespace
