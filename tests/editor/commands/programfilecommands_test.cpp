// The file commands through the scripted chooser: what is saved validates
// against the bundle's schemas and loads back equal, loads land where the
// command says in one undoable step, names never lead a file out of the
// chosen folder, and a failed save leaves the former file as it was.
#include "editor/commands/programfilecommands.h"
#include "foundation/nssupport.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/controls.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CFURL.h"
#include "plugin/registry.h"
#include "editor/transfer/preview.h"
#include "sampler/plugin.h"
#include "tests/editor/commands/commandsfixture.h"
#include "tests/editor/idleturns.h"
#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"
#include "sampler/formats/saver.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace commandsfixture;
using namespace QX::Ui;
namespace fs = std::filesystem;

namespace {

// The handler below captures nothing, so it reaches the running test's list through this pointer.
// It is null while no Files fixture exists.
std::vector<std::string>* reports = nullptr;

// Clicks the chooser's accessory button of that title.
void click(NSSavePanel& p, std::string const& title) {
    // A chooser without an accessory view gives a null array, which the loop's condition takes as
    // no buttons.
    CFArrayRef a = p.accessoryView() ? objc::msg<CFArrayRef>(p.accessoryView(), "subviews") : nullptr;
    for (CFIndex i = 0; a && i < CFArrayGetCount(a); ++i) {
        id v = static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(a, i)));
        // Labels and other subviews may have no title, and sending a message an object does not
        // know raises an exception, so it is asked first.
        if (objc::msg<BOOL>(v, "respondsToSelector:", sel_registerName("title")) &&
            KRLib::NSWCS(objc::msg<id>(v, "title")).str() == title) {
            objc::msg<void>(v, "performClick:", id(nullptr));
            return;
        }
    }
    // Reached when no button matched. The failure is recorded and the test runs on, since this is
    // called from inside the open chooser.
    ADD_FAILURE() << "no " << title << " button";
}

// Adds to the commands fixture a temporary folder, scripted chooser answers and a list of the
// messages the program reports. Tests check that reported is empty after a command, because a
// failed load or save shows up there and not as a return value.
struct Files : Commands {
    qxtest::TempDir dir;
    std::vector<std::string> reported;

    Files() {
        formatsfixture::useBundleSchemas();
        reports = &reported;
        ZEZuvu::setExceptionHandler([](std::string const&, std::string const& message) {
            if (reports) reports->push_back(message);
        });
    }
    ~Files() override {
        // An answer left over means that a chooser or alert the test expected did not open.
        EXPECT_EQ(qxpanels::pending(), 0u);
        // Leftover answers are dropped so that a failed test does not answer the choosers of the
        // next one.
        qxpanels::clearScript();
        // The handler goes before the pointer it uses is cleared, and both before the reported
        // list is destroyed with the members.
        ZEZuvu::setExceptionHandler(nullptr);
        reports = nullptr;
    }
    std::string path(std::string const& name) const { return (dir / name).string(); }
    static std::string read(fs::path const& p) {
        // Read as binary so that files are compared byte for byte. A file that cannot be opened
        // reads as empty text.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every file below the folder, relative to it.
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        for (auto const& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir.path()).string());
        // Directory iteration has no defined order, so the names are sorted to give the same list
        // on each run.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string wav(std::string const& name, std::int8_t root = 60) const {
        return modelfixture::writeNote(dir / name, modelfixture::Note{4000, 1, root}).string();
    }
    // Queues the answer to a chooser that a later command opens, so it must be called before that
    // command. Several answers are used in the order they were queued. With confirm false the
    // chooser is cancelled; look runs while it is open and may inspect or operate it.
    void answer(std::vector<std::string> paths, bool confirm = true,
                std::function<void(NSSavePanel&)> look = {}) {
        qxpanels::script(qxpanels::FileAnswer{std::move(paths), confirm, std::move(look)});
    }
};

// What a program sounds like, without the identities of its items.
std::string outline(QX::Program const& p) {
    std::ostringstream out;
    out << p.name << ":";
    for (auto const& s : p.sounds) out << " sound " << s->name;
    // Groups name their sound and regions give the length of their wave, because loading makes new
    // objects and pointers cannot be compared. A region must have a wave, as it is followed
    // without a check. The shift goes through int so that it prints as a number.
    for (auto const& g : p.groups) {
        out << " group " << g->name << " plays " << g->soundParams->name << " [";
        for (auto const& r : g->regions)
            out << r->bounds << " " << int(r->shift) << " " << r->attenuation << " " << r->wave()->info().frames << ";";
        out << "]";
    }
    return out.str();
}

TEST_F(Files, ASavedProgramValidatesAndLoadsBackIntoTheSlotInOneStep) {
    // Two values are changed from what the fixture set up, so that a load which falls back to the
    // fixture's values would not match.
    group(0).coarse = 7;
    region(0, 1).shift = 3;
    std::string const saved = outline(program());
    // The chooser proposes the program's name, without the extension that the chosen path has.
    answer({path("Sines.qxprog")}, true, [](NSSavePanel& p) { EXPECT_EQ(p.nameFieldStringValue, "Sines"); });
    saveProgram(*se, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    std::string lint;
    // A result of 0 means the document is valid. What the validator says is collected in lint and
    // shown on failure.
    EXPECT_EQ(formatsfixture::xmllint(read(dir / "Sines.qxprog"), QX::Kind::program, &lint), 0) << lint;

    // Taken after the save, so undo is measured against the state right before the load.
    snapshotfixture::Image const before(bank());
    // Kept to tell a newly read program from the one in the slot, and to check that undo brings
    // back that very object and not an equal one.
    QX::Program* const former = &program();
    answer({path("Sines.qxprog")});
    // The program just saved is the one in the bank: loaded again as asked.
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, [](NSAlert& a) {
        EXPECT_EQ(a.messageText, "Item already loaded");
    }});
    loadProgram(*se);
    ASSERT_TRUE(reported.empty()) << reported.front();
    EXPECT_NE(&program(), former);
    EXPECT_EQ(outline(program()), saved);
    // The loaded program is appended to the bank, not put in the place of the former one.
    EXPECT_EQ(bank().programs.back().get(), &program());
    ASSERT_EQ(rig.editor().queue().size(), 1u);
    rig.editor().queue().undo();
    EXPECT_EQ(before.differs(bank()), "");
    EXPECT_EQ(&program(), former);
}

TEST_F(Files, ASavedMatrixValidatesAndLoadsAsTheSelectedMatrix) {
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) grid->cell(x, y).wave(bank().waves[std::size_t(x)]);
    se->matrices.insert(grid, true);
    answer({path("Grid.qxmatrix")}, true,
           [](NSSavePanel& p) { EXPECT_EQ(p.nameFieldStringValue, "Grid"); });
    saveMatrix(*se, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(read(dir / "Grid.qxmatrix"), QX::Kind::wavematrix, &lint), 0) << lint;

    // The matrix is taken out of the bank, so the load has to read it from the file. grid itself
    // stays alive for the comparison at the end.
    bank().matrices.clear();
    se->matrices.reset(bank().matrices);
    answer({path("Grid.qxmatrix")});
    loadMatrix(*se);
    ASSERT_TRUE(reported.empty()) << reported.front();
    ASSERT_EQ(bank().matrices.size(), 1u);
    // The loaded matrix is also the selected one, so the next matrix command would work on it.
    EXPECT_EQ(se->matrix().get(), bank().matrices[0].get());
    // Cell x plays wave x, each of its own length.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(se->matrix()->cell(x, y).wave()->info().frames, grid->cell(x, y).wave()->info().frames);
}

TEST_F(Files, ChosenFilesGoWhereTheCommandPutsThem) {
    std::string const a = wav("a.wav"), b = wav("b.wav");
    std::string const matrixFile = path("m.qxmatrix");
    {
        // Written with the saver directly and not through a command, so the cases below get a
        // matrix file without a chooser being opened.
        auto saved = KRLib::make_ref<QX::WaveMatrix>();
        saved->name = "Saved";
        saved->cell(0, 0).wave(bank().waves[2]);
        QX::Saver(bank(), QX::SaveFilter::always(), false).save(*saved, KRLib::FS::Filename(matrixFile));
    }
    struct Case {
        char const* what;
        // Selects the target, queues the answer and gives the command.
        std::function<void(Files&)> run;
        // Looks at the bank after the command and before the undo.
        std::function<void(Files&)> check;
    };
    std::vector<Case> const cases = {
        {"a wave into the selected regions",
         [&](Files& t) {
             t.groups({0});
             t.regions({0, 1});
             t.answer({a});
             loadRegion(*t.se);
         },
         [&](Files& t) {
             // Both selected regions take the file, while the region of the other group keeps its
             // own wave.
             for (std::size_t i : {0u, 1u}) EXPECT_EQ(KRLib::FS::Filename(t.region(0, i).wave()->url).path(), a);
             EXPECT_NE(t.region(1, 0).wave()->url.str(), t.region(0, 0).wave()->url.str());
         }},
        {"a wave into the selected cells",
         [&](Files& t) {
             t.cells({Cell{0, 0}, Cell{1, 0}});
             t.answer({a});
             loadCell(*t.se);
         },
         [&](Files& t) {
             // The file is expected in a cell exactly when y is 0 and x is below 2, the two
             // selected ones. The other cells may have no wave or an inactive one, so both are
             // ruled out before the URL is read.
             for (int y = 0; y < 3; ++y)
                 for (int x = 0; x < 3; ++x)
                     EXPECT_EQ(bool(t.grid->cell(x, y).wave()) && t.grid->cell(x, y).wave()->active() &&
                                   KRLib::FS::Filename(t.grid->cell(x, y).wave()->url).path() == a,
                               y == 0 && x < 2)
                         << x << "," << y;
         }},
        {"a matrix document into the selected regions",
         [&](Files& t) {
             t.groups({0});
             t.regions({0, 1});
             t.answer({matrixFile});
             loadRegion(*t.se);
         },
         [&](Files& t) {
             // The fixture's matrix plus the loaded one. Both regions refer to the same new
             // object, not to one copy each.
             ASSERT_EQ(t.bank().matrices.size(), 2u);
             for (std::size_t i : {0u, 1u}) EXPECT_EQ(t.region(0, i).matrix().get(), t.bank().matrices[1].get());
         }},
        {"several waves into the bank only",
         [&](Files& t) {
             t.answer({a, b});
             loadWave(*t.se);
         },
         [&](Files& t) {
             // The bank's three waves plus two, appended in the order they were chosen. The
             // regions keep playing what they played.
             ASSERT_EQ(t.bank().waves.size(), 5u);
             EXPECT_EQ(KRLib::FS::Filename(t.bank().waves[3]->url).path(), a);
             EXPECT_EQ(KRLib::FS::Filename(t.bank().waves[4]->url).path(), b);
             EXPECT_EQ(t.region(0, 0).wave().get(), t.bank().waves[0].get());
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Files& t = *this;
        rig.editor().queue().clear();
        snapshotfixture::Image const before(bank());
        c.run(t);
        ASSERT_TRUE(reported.empty()) << reported.front();
        c.check(t);
        // One step even where the command touches several things, such as a new matrix and two
        // regions.
        ASSERT_EQ(rig.editor().queue().size(), 1u);
        // Also puts the bank back for the next case, whose indices such as waves[3] count on it.
        rig.editor().queue().undo();
        EXPECT_EQ(before.differs(bank()), "");
    }
}

TEST_F(Files, AProgramLoadedWithoutASlotOnlyJoinsTheBank) {
    answer({path("Sines.qxprog")});
    saveProgram(*se, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    // Counted after the save, so the load alone accounts for the difference.
    std::size_t const programs = bank().programs.size();
    {
        // An editor on the shared empty slot: there is no slot that the program could be put into.
        SlotEditor none(rig.editor(), QX::ProgramSlot::none());
        answer({path("Sines.qxprog")});
        qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
        loadProgram(none);
    }
    ASSERT_TRUE(reported.empty()) << reported.front();
    EXPECT_EQ(bank().programs.size(), programs + 1);
    EXPECT_EQ(rig.sines.slot->program.get(), rig.sines.program.get());
    // The empty slot is shared, so a program written into it would appear wherever a slot is
    // missing.
    EXPECT_FALSE(QX::ProgramSlot::none()->program->active());
}

TEST_F(Files, ACancelledChooserLoadsNothingAndKeepsThePreviewSetting) {
    rig.editor().settings().previewPrograms = false;
    // Cancelled, so the path is not opened and need not exist.
    answer({path("none.qxprog")}, false);
    snapshotfixture::Image const before(bank());
    loadProgram(*se);
    EXPECT_EQ(before.differs(bank()), "");
    EXPECT_FALSE(bool(rig.editor().settings().previewPrograms));
    EXPECT_EQ(rig.editor().queue().size(), 0u);
}

TEST_F(Files, ThePreviewBoxIsRememberedWhenTheChooserIsConfirmed) {
    struct Case {
        bool confirm;
        bool remembered;
    };
    // A document that does not read: the load fails and is reported, and
    // the box is remembered all the same.
    std::string const file = path("broken.qxprog");
    std::ofstream(file) << "not a program";
    // The box starts on and is clicked off in both rounds. Cancelled, the setting stays true;
    // confirmed, it becomes false.
    for (Case const& c : std::vector<Case>{{false, true}, {true, false}}) {
        // Set again in each round, because a confirmed chooser changes it.
        rig.editor().settings().previewPrograms = true;
        answer({file}, c.confirm, [](NSSavePanel& p) { click(p, "Preview"); });
        loadProgram(*se);
        EXPECT_EQ(bool(rig.editor().settings().previewPrograms), c.remembered);
    }
    EXPECT_EQ(rig.editor().queue().size(), 0u);
    EXPECT_EQ(program().name, "Sines");
    // One report for two rounds: the cancelled one did not try to read the file.
    EXPECT_EQ(reported.size(), 1u);
    reported.clear();
}

TEST_F(Files, TheWaveSaveChooserNeverRemembersCopyContent) {
    se->waves.insert_at(0, true);
    // Two rounds, because a remembered box would show in the second: the click would then turn it
    // off instead of on, and the content would not be copied to w1.wav.
    for (int i = 0; i < 2; ++i) {
        answer({path("w" + std::to_string(i) + ".wav")}, true, [](NSSavePanel& p) { click(p, "Copy content"); });
        saveWave(*se, true);
    }
    ASSERT_TRUE(reported.empty()) << reported.front();
    EXPECT_TRUE(fs::exists(dir / "w1.wav"));
    // The program chooser's box is remembered.
    answer({path("p.qxprog")}, true, [](NSSavePanel& p) { click(p, "Copy content"); });
    saveProgram(*se, true);
    EXPECT_TRUE(bool(rig.editor().settings().programSaveCopyContent));
}

TEST_F(Files, ThePlayButtonAuditionsTheWaveUnderTheCursor) {
    std::string const file = wav("kick.wav");
    std::string playing;
    bool stopped = false;
    // The chooser is cancelled in the end; what matters happens in this callback while it is open.
    // It may capture locals by reference because loadWave runs it before returning.
    answer({}, false, [&](NSSavePanel& p) {
        CFStringRef text = CFStringCreateWithCString(nullptr, file.c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
        // The delegate is called as the chooser would call it. A CFURL can be passed as an object
        // because it is bridged to NSURL.
        objc::msg<void>(p.delegate, "start:", reinterpret_cast<id>(const_cast<__CFURL*>(url)));
        // Both objects come from Create functions, so they are owned here and have to be released.
        CFRelease(url);
        CFRelease(text);
        if (auto w = rig.q->preview_wave()) playing = KRLib::FS::Filename(w->url).path();
        // click() compares whole titles, so the blanks around the word are part of the match.
        click(p, "  Stop  ");
        // Noted while the chooser is still open, so that it is the button which ended the sound
        // and not the closing.
        stopped = !rig.q->preview_wave();
    });
    loadWave(*se);
    EXPECT_EQ(playing, file);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(rig.q->preview_wave());
    // A wave that is merely listened to does not join the bank.
    EXPECT_EQ(bank().waves.size(), 3u);
}

TEST_F(Files, NamesNeverLeadASaveOutOfTheChosenFolder) {
    fs::create_directories(dir / "inner");
    // The name has parent folders, slashes and a control character, which must be gone from the
    // proposed file name while "Sines" remains. The escape ends before the S, which is no
    // hexadecimal digit.
    program().name = "../../up/\x01Sines";
    bank().waves[0]->name = "../../wave";
    // A name that is nothing but the parent folder, for a wave the program's save may have to
    // write as a file.
    bank().waves[1]->name = "..";
    answer({path("inner/chosen.qxprog")}, true, [](NSSavePanel& p) {
        EXPECT_EQ(p.nameFieldStringValue.find('/'), std::string::npos) << p.nameFieldStringValue;
        EXPECT_EQ(p.nameFieldStringValue.find('\x01'), std::string::npos);
        EXPECT_NE(p.nameFieldStringValue.find("Sines"), std::string::npos);
    });
    saveProgram(*se, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    // rfind from position 0 tests whether the path starts with "inner/". Another start would mean
    // a file landed outside the chosen folder.
    for (std::string const& f : listing()) EXPECT_EQ(f.rfind("inner/", 0), 0u) << f;
    EXPECT_TRUE(fs::exists(dir / "inner" / "chosen.qxprog"));
}

TEST_F(Files, AFailedSaveLeavesTheFormerFileIntact) {
    answer({path("Sines.qxprog")});
    saveProgram(*se, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    std::string const first = read(dir / "Sines.qxprog");
    // The next save must write a new wave, and cannot make its folder.
    region(0, 0).wave(rig.sines.wave(3000, 64));
    // Makes the new document differ from the old one, so that a replaced file could not pass as
    // the former.
    group(0).name = "changed";
    // With a plain file of that name in its place, the folder cannot be created and the save
    // fails.
    fs::remove_all(dir / "Samples");
    std::ofstream(dir / "Samples") << "in the way";
    // With false the save goes to the program's known file without asking, so no chooser answer is
    // queued.
    saveProgram(*se, false);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(read(dir / "Sines.qxprog"), first);
}

// While the chooser is open with its "Preview" box on, the file under the
// cursor is loaded and sounds in the place the command loads into: the
// slot's program, the anchor region, the anchor cell. Closing the chooser
// takes it back; confirming then loads the file for good, in one step.
// With the box off nothing is placed.
TEST_F(Files, WithThePreviewBoxOnTheChosenFileSoundsInItsPlaceWhileTheChooserIsOpen) {
    answer({path("Played.qxprog")});
    saveProgram(*se, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    std::string const wave = wav("placed.wav", 72);
    QX::Program* const original = &program();
    struct Case {
        char const* name;
        std::string file;
        // A reference to the setting itself, so the loop can switch the box that belongs to the
        // case. settings has to be declared before the table.
        QX::Settings::Flag& box;
        std::function<void()> arrange;
        std::function<void(SlotEditor&)> command;
        // The URL of what the place plays now.
        std::function<std::string()> placed;
        bool asks; // the file is in the bank already: "Item already loaded"
        // Whether a voice of key 72 plays the placed item; none for a cell,
        // which no region of the slot plays.
        std::function<bool(QX::Voice::Playing const&)> plays;
    };
    QX::Settings& settings = rig.editor().settings();
    // The cell has no plays function, so its case checks the URL and skips the note. The program
    // is already in the bank through the save above, which is why it alone brings up the alert.
    std::vector<Case> const cases{
        {"program into the slot", path("Played.qxprog"), settings.previewPrograms, [] {},
         [](SlotEditor& e) { loadProgram(e); }, [&] { return program().url.str(); }, true,
         [&](QX::Voice::Playing const& v) { return v.program == &program(); }},
        {"wave into the anchor region", wave, settings.previewWaves, [&] { regions({0, 1}); },
         [](SlotEditor& e) { loadRegion(e); }, [&] { return se->region()->wave()->url.str(); }, false,
         [&](QX::Voice::Playing const& v) { return v.region == se->region().get(); }},
        {"wave into the anchor cell", wave, settings.previewWaves, [&] { cells({{1, 0}}); },
         [](SlotEditor& e) { loadCell(e); }, [&] { return se->matrix()->cell(1, 0).wave()->url.str(); }, false,
         {}},
    };
    QX::Ui::Preview& preview = rig.editor().preview();
    for (bool box : {true, false})
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (box ? ", box on" : ", box off"));
            c.arrange();
            c.box = box;
            std::string const url = KRLib::URL(KRLib::FS::Filename(c.file)).str();
            // What the place plays before the chooser opens. With the box off it must stay so, and
            // with it on undo must return to it.
            std::string const before = c.placed();
            std::size_t const programs = bank().programs.size(), waves = bank().waves.size();
            bool sounded = false;
            // The chooser is confirmed in the rounds with the box on and cancelled in those with
            // it off.
            answer({c.file}, box, [&](NSSavePanel& p) {
                // The user moves the chooser's cursor onto the file.
                p.chosen = {c.file};
                // The selection has to be set before this call, which tells the delegate to look
                // at it.
                objc::msg<void>(p.delegate, "panelSelectionDidChange:", reinterpret_cast<id>(&p));
                // Loading runs in tasks, so the idle loop is turned until none is left. With the
                // box off this wait gives a mistaken placement time to appear. A failed ASSERT
                // here leaves the callback, not the test.
                ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return rig.editor().tasks().pending() == 0; }));
                if (!box) {
                    EXPECT_FALSE(preview.placed());
                    EXPECT_EQ(c.placed(), before);
                    return;
                }
                // Placing is waited for separately: the tasks can be finished before the loaded
                // item is in its place.
                ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return preview.placed(); }));
                EXPECT_EQ(c.placed(), url);
                if (!c.plays) return;
                // Played, the note sounds what is placed.
                rig.send({enginefixture::on(72, 100)});
                rig.render(4);
                // Several voices may be active, so one match is enough. It must belong to this
                // editor's slot as well as to the placed item.
                for (QX::Voice const& v : rig.q->voices)
                    sounded = sounded || (v.active() && v.playing().slot == se->slot().get() && c.plays(v.playing()));
                rig.send({enginefixture::off(72)});
                // Lets the released note fade before the chooser closes and its item is taken
                // away. The limit of 400 rounds keeps a voice that does not end from hanging the
                // test.
                for (int i = 0; i < 400 && rig.sounding() > 0; ++i) rig.render(4);
            });
            // Cancelled with the box off; with it on the file is loaded.
            if (box && c.asks) qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
            c.command(*se);
            ASSERT_TRUE(reported.empty()) << reported.front();
            EXPECT_FALSE(preview.placed()) << "the chooser took its placement back";
            EXPECT_FALSE(preview.preload()) << "preview loading is as it was";
            if (!box) {
                EXPECT_EQ(c.placed(), before);
                continue;
            }
            if (c.plays) EXPECT_TRUE(sounded) << "the placed item did not sound";
            EXPECT_EQ(c.placed(), url);
            // The load for good adds the file once; the placement left nothing.
            EXPECT_EQ(bank().programs.size() + bank().waves.size(), programs + waves + 1);
            // A single undo must return the place to what it played before, which also prepares
            // the next round.
            rig.editor().queue().undo();
            EXPECT_EQ(c.placed(), before);
        }
    EXPECT_EQ(&program(), original);
}

// A chosen program goes the road of every file from outside: waves the
// bank holds already are reused when the settings say so, and waves it
// names that are not where it says are looked for in a chooser.
TEST_F(Files, AChosenProgramReusesWhatTheBankHoldsAndFindsItsMovedWaves) {
    answer({path("Sines.qxprog")});
    saveProgram(*se, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    QX::Settings& s = rig.editor().settings();
    std::vector<std::string> waves;
    // Several regions may play the same wave, so a URL is added once. The two that result are the
    // number of files the second half has to find again.
    for (auto const& g : program().groups)
        for (auto const& r : g->regions)
            if (std::find(waves.begin(), waves.end(), r->wave()->url.str()) == waves.end())
                waves.push_back(r->wave()->url.str());
    ASSERT_EQ(waves.size(), 2u);
    // Tells by pointer whether a wave is one of the bank's own objects, since an equal copy would
    // have the same URL.
    auto held = [&](QX::Wave const* wave) {
        return std::find_if(bank().waves.begin(), bank().waves.end(),
                            [&](auto const& w) { return w.get() == wave; }) != bank().waves.end();
    };

    // The program is read again, its waves are those the bank holds.
    s.loadExistingPrograms.value(1);
    s.loadExistingWaves.value(2);
    QX::Program const* const former = &program();
    std::size_t const before = bank().waves.size();
    answer({path("Sines.qxprog")});
    loadProgram(*se);
    ASSERT_TRUE(reported.empty()) << reported.front();
    EXPECT_NE(&program(), former);
    // No wave was added, so the regions checked below must have been given the objects the bank
    // already held.
    EXPECT_EQ(bank().waves.size(), before);
    for (auto const& g : program().groups)
        for (auto const& r : g->regions) EXPECT_TRUE(held(r->wave().get())) << r->wave()->url.str();

    // Every item anew; the waves' folder has moved away. The user points
    // at the first wave's new place; the second is then found beside it
    // without a question.
    s.loadExistingWaves.value(1);
    // The program file still names the waves under Samples, so none of those paths leads to a file
    // now.
    fs::rename(dir / "Samples", dir / "Moved");
    answer({path("Sines.qxprog")});
    std::vector<std::string> asked;
    std::string const first = fs::path(KRLib::FS::Filename(KRLib::URL(waves[0])).path()).filename().string();
    // The second answer in the queue is for the chooser that asks for the missing wave. Its title
    // is kept to see which file was asked for and how often.
    answer({(dir / "Moved" / first).string()}, true, [&asked](NSSavePanel& p) { asked.push_back(p.title); });
    loadProgram(*se);
    ASSERT_TRUE(reported.empty()) << reported.front();
    // Two waves are missing but one question is asked. A second chooser would add another title.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Cannot locate file: ", 0), 0u) << asked[0];
    EXPECT_TRUE(asked[0].ends_with("/" + first)) << asked[0];
    // Both waves came in as new objects beside the ones already in the bank.
    EXPECT_EQ(bank().waves.size(), before + 2);
    for (auto const& g : program().groups)
        for (auto const& r : g->regions)
            EXPECT_NE(r->wave()->url.str().find("/Moved/"), std::string::npos) << r->wave()->url.str();
    s.loadExistingPrograms.value(0);
    s.loadExistingWaves.value(0);
}

TEST_F(Files, AnAssignedIconIsOneStepAndTheSameIconNone) {
    auto icon = KRLib::make_ref<QX::Icon>(KRLib::URL("res://icons/piano.png"));
    program().icon = {};
    // Both counters are noted before the step, because undo must give them back along with the
    // icon.
    std::uint32_t const count = program().modcount(), saved = program().savedcount();
    assignIcon(*se, icon);
    EXPECT_EQ(program().icon.get(), icon.get());
    EXPECT_EQ(rig.editor().queue().size(), 1u);
    EXPECT_EQ(rig.editor().queue().undoName(), "Assign Icon");
    rig.editor().queue().undo();
    EXPECT_FALSE(program().icon);
    // If undo restored the icon alone, the program would still count as changed after returning to
    // its former state.
    EXPECT_EQ(program().modcount(), count);
    EXPECT_EQ(program().savedcount(), saved);
    rig.editor().queue().redo();
    EXPECT_EQ(program().icon.get(), icon.get());
    // The same icon, or one of the same picture, changes nothing: the
    // program keeps its icon object and its counter, which no step would
    // give back.
    std::uint32_t const assigned = program().modcount();
    assignIcon(*se, icon);
    // Another icon object with the same URL, so the command has to compare the picture and not the
    // pointer.
    assignIcon(*se, KRLib::make_ref<QX::Icon>(KRLib::URL("res://icons/piano.png")));
    EXPECT_EQ(rig.editor().queue().size(), 1u);
    EXPECT_EQ(program().icon.get(), icon.get());
    EXPECT_EQ(program().modcount(), assigned);
}

} // namespace
