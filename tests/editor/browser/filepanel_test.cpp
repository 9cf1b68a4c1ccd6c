// The editor's file browser as a user uses it: the places it offers, the
// favourite button, clicks on waves that audition them through the
// instance, double clicks that load files into the bank, and its picture.
#include "editor/browser/filepanel.h"
#include "editor/commands/places.h"
#include "editor/core/sloteditor.h"
#include "plugin/registry.h"
#include "plugin/uikit/filebrowserimpl.h"
#include "sampler/formats/saver.h"
#include "sampler/plugin.h"
#include "tests/editor/idleturns.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "ui/idletask.h"
#include "ui/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using KRUi::Point;
using KRUi::Rect;
using QX::Ui::FilePanel;

// The browser in a 420 by 420 window over a folder holding drums, kick.wav, notes.txt and
// strings.qxprog. The members are built in the order they stand: slot and preview need the base
// rig's editor, and the panel is made in the constructor body once the files exist.
struct PanelRig : transferfixture::TransferRig {
    fs::path folder;
    QX::Ui::SlotEditor slot{editor(), bank().current->slots.front()};
    QX::Ui::Preview preview{editor(), editor().settings().autoplayWavesInBrowser};
    WidgetWindow win{Point(420, 420)};
    KRLib::Ref<FilePanel> panel;

    PanelRig() : folder(dir.path() / "sounds") {
        // Settings carry over from one rig to the next, as the preview volume test shows, so
        // autoplay and the places are reset here before the panel is made and again in the
        // destructor.
        editor().settings().autoplayWavesInBrowser = false;
        setPlaces({});
        fs::create_directories(folder / "drums");
        transferfixture::soxWave(dir, "sounds/kick.wav", 440, 0.3);
        qxtest::writeFile(folder / "notes.txt", "tuning notes\n");
        {
            // A second rig supplies the program to save, so the bank and undo queue under test
            // stay untouched. It is gone before the panel opens the folder.
            transferfixture::TransferRig maker;
            QX::Saver saver(maker.bank(), QX::SaveFilter::always(), false);
            saver.save(*maker.bank().programs.front(), KRLib::FS::Filename((folder / "strings.qxprog").string()));
        }
        panel = KRLib::make_ref<FilePanel>(editor(), preview);
        win.put(panel, Rect(0, 0, 420, 420));
        win.open();
        panel->open(item(folder));
        // The listing arrives over idle turns, so the rig is ready only when both rows are found.
        // A gtest ASSERT cannot be used in a constructor, so a failed wait is recorded and the
        // test body still runs.
        EXPECT_TRUE(turnUntil([&] { return rowOf("strings.qxprog") != KRUi::NoRow && rowOf("kick.wav") != KRUi::NoRow; }));
        win.run();
    }
    ~PanelRig() {
        editor().settings().autoplayWavesInBrowser = false;
        setPlaces({});
    }
    void setPlaces(QX::Ui::Places places) { editor().settings().places = std::move(places); }
    // "font.sf2" in the folder: presets of one sine sample, numbered in turn.
    void writeFont(std::vector<std::string> const& presets) const {
        // All presets share one instrument and one sample and differ only in name and number:
        // {"Soft Sine", "Loud Sine"} get the numbers 0 and 1. The browser does not notice the new
        // file by itself in these tests; the caller lists the folder again.
        sf2fixture::FontSpec font;
        font.samples.push_back({"Sine", sf2fixture::sine(2000, 100.0), 44100, 69});
        font.instruments.push_back({"Sine", {sf2fixture::Zone{{sf2fixture::Gen{53, 0}}}}});
        for (std::size_t i = 0; i < presets.size(); ++i)
            font.presets.push_back(
                {presets[i], std::uint16_t(i), 0, {sf2fixture::Zone{{sf2fixture::Gen{41, 0}}}}});
        qxtest::writeFile(folder / "font.sf2", sf2fixture::build(font));
    }

    static KRLib::VFS::ItemRef item(fs::path const& p) { return KRLib::VFS::open(std::string_view(p.string())); }

    template <class P>
    bool turnUntil(P condition) {
        return editorfixture::turnIdleUntil(condition);
    }
    bool idle() {
        // True once the editor has no task pending. Tests call it before they check what a load
        // did to the bank, and at their end so that no task is left running.
        return turnUntil([this] { return editor().tasks().pending() == 0; });
    }

    // The entry's row in the table, or none while it is not listed.
    KRUi::Row rowOf(std::string const& name) const {
        // Matches the full name and gives the row as the table shows it, not the index in
        // entries(): an entry at index 2 that is sorted to the top gives 0. When the sorter has no
        // view row for it, the index itself is used. The row holds only until the next listing or
        // sort, so it is looked up afresh for each click.
        auto const& es = panel->engine().entries();
        auto const it = std::find_if(es.begin(), es.end(), [&](auto const& e) { return e.name == name; });
        if (it == es.end()) return KRUi::NoRow;
        KRUi::Row const model = KRUi::Row(it - es.begin());
        KRUi::Row const view = panel->table().sorter()->model2view(model);
        return view == KRUi::NoRow ? model : view;
    }
    Point cell(unsigned long column, KRUi::Row row) const {
        // The cell's rectangle is relative to the table's area, so the area's corner is added
        // before the conversion to window coordinates. The row must be a listed one; wait for
        // rowOf to find it first.
        auto& t = panel->table();
        Rect const r = t.cellRect(KRUi::Cell(column, (unsigned long)row));
        return t.localToFrame(r.center() + t.area().topLeft());
    }
    // A click on the entry's name and a double click, as a user opens it.
    void doubleClick(std::string const& name) {
        // The point is taken once, so both clicks land on the same spot. The first is an ordinary
        // click and selects the row, with whatever a selection sets off; the second carries click
        // count 2 and opens the entry.
        Point const p = cell(1, rowOf(name));
        win.click(p);
        win.click(p, 0, appkit::Driver::Left, 2);
        win.run();
    }
    static Point centre(KRUi::Component& c) { return c.localToFrame(c.area().center()); }
    std::vector<std::string> placeNames() const {
        std::vector<std::string> out;
        for (auto const& i : panel->places().shown()) out.push_back(i->path());
        return out;
    }
};

TEST(FilePanel, OffersHomeLibraryAndThePlacesAndTheFavouriteButtonTogglesThem) {
    PanelRig r;
    std::string const home = KRLib::VFS::open(KRLib::VFS::Home)->path();
    std::string const library = KRLib::VFS::open(KRLib::VFS::Library)->path();
    // The rig emptied the stored places, so these two are the fixed ones. The user's own places
    // follow them, which is why the new one is looked for at index 2 below.
    EXPECT_EQ(r.placeNames(), (std::vector<std::string>{home, library}));
    // The folder shown becomes a place, through one undoable edit.
    r.win.click(PanelRig::centre(r.panel->favouriteButton()));
    r.win.run();
    ASSERT_EQ(r.placeNames().size(), 3u);
    EXPECT_EQ(fs::path(r.placeNames()[2]), r.folder);
    EXPECT_TRUE(QX::Ui::isPlace(r.editor(), PanelRig::item(r.folder)));
    EXPECT_EQ(r.queue().size(), 1u);
    // Pressed again, it is no place any more.
    r.win.click(PanelRig::centre(r.panel->favouriteButton()));
    r.win.run();
    EXPECT_EQ(r.placeNames(), (std::vector<std::string>{home, library}));
    // The home folder stays what it is.
    r.panel->open(KRLib::VFS::open(KRLib::VFS::Home));
    // Opening takes effect over idle turns. A press before the home folder is current would toggle
    // the folder shown before it.
    ASSERT_TRUE(r.turnUntil([&] { return r.panel->engine().current()->url() == r.panel->places().fixed()[0]->url(); }));
    r.win.click(PanelRig::centre(r.panel->favouriteButton()));
    r.win.run();
    EXPECT_EQ(r.placeNames().size(), 2u);
    // Home is already offered as a fixed place, so the press neither stores it a second time nor
    // takes it away.
    EXPECT_TRUE(r.editor().settings().places.empty());
    ASSERT_TRUE(r.idle());
}

// A fresh window's browser shows the first place, the home folder, with
// what a user keeps there and without the hidden entries.
TEST(FilePanel, AFreshPanelListsTheHomeFolder) {
    fs::path const home = KRLib::VFS::open(KRLib::VFS::Home)->path();
    fs::path const music = home / "Music", kept = home / "take.wav", hidden = home / ".cache";
    // The entries are made before the panel, because its first listing starts without any call to
    // open.
    fs::create_directories(music);
    fs::create_directories(hidden);
    qxtest::writeFile(kept, "RIFF");
    {
        // The plain transfer rig is used here, since PanelRig sends its panel to the sounds folder
        // and would hide where a new panel starts.
        transferfixture::TransferRig rig;
        QX::Ui::Preview preview{rig.editor(), rig.editor().settings().autoplayWavesInBrowser};
        auto panel = KRLib::make_ref<FilePanel>(rig.editor(), preview);
        ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return !panel->engine().entries().empty(); }));
        ASSERT_TRUE(panel->engine().current());
        EXPECT_EQ(fs::path(panel->engine().current()->path()), home);
        std::vector<std::string> names;
        for (auto const& e : panel->engine().entries()) names.push_back(e.name);
        EXPECT_NE(std::find(names.begin(), names.end(), "Music"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "take.wav"), names.end());
        EXPECT_EQ(std::find(names.begin(), names.end(), ".cache"), names.end()) << "hidden entries stay out";
    }
    // The entries were put in the real folder that the file system layer calls home, so later
    // tests would find them there.
    fs::remove_all(music);
    fs::remove_all(hidden);
    fs::remove(kept);
}

TEST(FilePanel, AClickedWaveAutoplaysThroughTheInstanceAndAPictureIsTaken) {
    PanelRig r;
    r.win.click(PanelRig::centre(r.panel->autoButton()));
    r.win.run();
    EXPECT_TRUE(bool(r.editor().settings().autoplayWavesInBrowser));
    r.win.click(r.cell(1, r.rowOf("kick.wav")));
    r.win.run();
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.playing(); }));
    // Twice the length of the 0.3 second wave, so that both its start and its end fall inside the
    // rendered audio.
    r.renderSeconds(0.6);
    // The range starts out reversed: if no sample exceeds 0.01, first stays at the size and last
    // at 0, and the check after the loop fails instead of measuring silence.
    std::size_t first = r.left.size(), last = 0;
    for (std::size_t i = 0; i < r.left.size(); ++i)
        if (std::fabs(r.left[i]) > 0.01f) {
            first = std::min(first, i);
            last = i + 1;
        }
    ASSERT_LT(first, last) << "nothing sounded";
    // The sounding stretch is measured in seconds at the instance's own rate. At 44100 Hz, 0.3
    // seconds are 13230 samples, and the tolerance allows 882 either way.
    EXPECT_NEAR(double(last - first) / r.q->context().samplerate, 0.3, 0.02);
    EXPECT_GT(enginefixture::peak(r.left), 0.2f);
    ASSERT_TRUE(r.turnUntil([&] { return !r.preview.playing(); }));
    r.win.run();

    TestImage const img = r.win.shot("file-panel");
    auto at = [&](Point p) { return img.at(int(p.x), int(p.y)); };
    // "auto" is on and "preview" is off: the two look different.
    EXPECT_FALSE(nearColor(at(PanelRig::centre(r.panel->autoButton())), at(PanelRig::centre(r.panel->previewButton())), 8));
    // The clicked row is marked.
    EXPECT_FALSE(nearColor(at(r.cell(2, r.rowOf("kick.wav"))), at(r.cell(2, r.rowOf("notes.txt"))), 8));
    // The names are written.
    Rect const name = r.panel->table().cellRect(KRUi::Cell(1, (unsigned long)r.rowOf("notes.txt")));
    // The same conversion as in cell(), but from the corner, so the ink count covers the whole
    // name cell. The row of notes.txt serves because it is not the marked one.
    Point const o = r.panel->table().localToFrame(name.topLeft() + r.panel->table().area().topLeft());
    EXPECT_GT(countPixels(img, Rect(o, name.size()), isInk), 10);
    ASSERT_TRUE(r.idle());
}

TEST(FilePanel, ADoubleClickedProgramLoadsIntoTheActiveSlotInOneStep) {
    PanelRig r;
    // Counted before the double click, so the test does not depend on how many programs a new bank
    // holds.
    std::size_t const programs = r.bank().programs.size();
    r.doubleClick("strings.qxprog");
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(r.bank().programs.size(), programs + 1);
    EXPECT_EQ(r.slot.slot()->program->name, "strings");
    EXPECT_EQ(r.queue().size(), 1u);
    r.queue().undo();
    EXPECT_EQ(r.bank().programs.size(), programs);
}

namespace {
// The handlers below capture nothing and reach the running test's list through this pointer. It
// points at a local vector, so it is set before the handler is installed and cleared after the
// handler is removed.
std::vector<std::string>* alerts = nullptr;
} // namespace

TEST(FilePanel, ADoubleClickedFileThatCannotBeOpenedSaysSoInTheEditorsAlert) {
    std::vector<std::string> shown;
    alerts = &shown;
    ZEZuvu::setExceptionHandler([](std::string const&, std::string const& message) { alerts->push_back(message); });
    PanelRig r;
    std::size_t const programs = r.bank().programs.size();
    r.doubleClick("notes.txt");
    // EXPECT rather than ASSERT, because returning here would leave the handler installed with a
    // pointer to a vector that no longer exists.
    EXPECT_TRUE(r.idle());
    ZEZuvu::setExceptionHandler(nullptr);
    alerts = nullptr;
    // Comparing the whole list also proves that the message came exactly once and that setting up
    // the rig raised no alert.
    EXPECT_EQ(shown, std::vector<std::string>{"Could not open notes.txt: Unhandled file type"});
    EXPECT_EQ(r.bank().programs.size(), programs);
    EXPECT_EQ(r.queue().size(), 0u);
}

// A SoundFont opens as a folder of its presets: one that cannot be read
// says so as every other file does, and the browser stays where it was.
TEST(FilePanel, ADoubleClickedSoundFontThatCannotBeReadSaysSoInTheEditorsAlert) {
    std::vector<std::string> shown;
    alerts = &shown;
    ZEZuvu::setExceptionHandler([](std::string const&, std::string const& message) { alerts->push_back(message); });
    {
        PanelRig r;
        fs::create_directories(r.folder / "fonts");
        // The length is given because the text contains zero bytes, at which a plain C string
        // would end. The header announces 16 bytes after its size field, but only 8 follow.
        qxtest::writeFile(r.folder / "fonts" / "broken.sf2", std::string("RIFF\x10\0\0\0sfbkLIST", 16));
        qxtest::writeFile(r.folder / "fonts" / "empty.sf2", "");
        r.panel->open(r.item(r.folder / "fonts"));
        ASSERT_TRUE(r.turnUntil([&] { return r.rowOf("broken.sf2") != KRUi::NoRow && r.rowOf("empty.sf2") != KRUi::NoRow; }));
        r.win.run();
        for (char const* name : {"broken.sf2", "empty.sf2"}) {
            SCOPED_TRACE(name);
            // Cleared for each file, so that the count of one alert belongs to this double click.
            shown.clear();
            r.doubleClick(name);
            EXPECT_TRUE(r.idle());
            ASSERT_EQ(shown.size(), 1u) << "the user is not told";
            // rfind from position 0 tests for a prefix: the file must be named, while the wording
            // of the reason is left open.
            EXPECT_EQ(shown.front().rfind("Could not open " + std::string(name) + ": ", 0), 0u) << shown.front();
            // Had the browser entered the font, its folder's entries would have been replaced and
            // the name would no longer be found.
            EXPECT_NE(r.rowOf(name), KRUi::NoRow) << "the browser left the folder";
        }
        EXPECT_EQ(r.queue().size(), 0u);
    }
    ZEZuvu::setExceptionHandler(nullptr);
    alerts = nullptr;
}

// The volume dial of the previews keeps the user's setting: turned in one
// instance, it is where the user left it in the next.
TEST(FilePanel, ThePreviewVolumeOutlivesTheInstance) {
    int turned = 0;
    {
        PanelRig r;
        // The test relies on starting from full volume, which is why its last line puts the
        // setting back to 100.
        ASSERT_FLOAT_EQ(r.q->preview_volume().value(), 1.f);
        for (int i = 0; i < 3; ++i) r.win.wheel(r.centre(r.panel->volumeDial()), -1);
        r.win.run();
        // The setting is a whole percentage and the instance's volume a float, so the product is
        // rounded: 0.29f times 100 lies just under 29 and would be cut to 28.
        turned = int(std::lround(double(r.q->preview_volume().value()) * 100));
        ASSERT_NE(turned, 100) << "the wheel did not turn the dial";
        EXPECT_EQ(r.editor().settings().previewVolume.value(), turned);
    }
    {
        PanelRig r;
        EXPECT_NEAR(r.q->preview_volume().value(), float(turned) / 100.f, 1e-6f) << "the previews play at the default";
        r.editor().settings().previewVolume = 100;
    }
}

TEST(FilePanel, AWavesPeaksAreComputedOnceAndFoundInTheirFileTheNextTime) {
    PanelRig r;
    KRLib::URL const url(KRLib::FS::Filename((r.folder / "kick.wav").string()));
    r.win.click(r.cell(1, r.rowOf("kick.wav")));
    r.win.run();
    ASSERT_TRUE(r.turnUntil([&] { return r.panel->strip().peaks() != nullptr; }));
    // By the time the strip shows the peaks, their file must already be written; the last part of
    // the test depends on it.
    EXPECT_TRUE(fs::is_regular_file(r.editor().peaks_path(url, false)));
    ASSERT_TRUE(r.idle());
    // Anything but a wave clears the picture.
    r.win.click(r.cell(1, r.rowOf("notes.txt")));
    r.win.run();
    EXPECT_EQ(r.panel->strip().peaks(), nullptr);
    r.win.click(r.cell(1, r.rowOf("strings.qxprog")));
    r.win.run();
    EXPECT_EQ(r.panel->strip().peaks(), nullptr);
    ASSERT_TRUE(r.idle());
    // The peak file serves at once, and nothing is loaded for it.
    r.win.click(r.cell(1, r.rowOf("kick.wav")));
    r.win.run();
    // Unlike after the first click, there is no wait for the peaks here: they must be there at
    // once, and the next check shows that no task was started to compute them.
    EXPECT_NE(r.panel->strip().peaks(), nullptr);
    EXPECT_EQ(r.editor().tasks().pending(), 0u);
}

TEST(FilePanel, ThePlayButtonPlaysTheSelectedWaveWhileItIsHeld) {
    PanelRig r;
    r.win.click(r.cell(1, r.rowOf("kick.wav")));
    r.win.run();
    // The rig switched autoplay off, so selecting the wave is silent and only the button can start
    // it.
    EXPECT_FALSE(r.preview.playing());
    Point const play = PanelRig::centre(r.panel->playButton());
    r.win.press(play);
    r.win.run();
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.playing(); }));
    // Shorter than the 0.3 second wave, so the stop checked below comes from letting go and not
    // from the wave's end.
    r.renderSeconds(0.1);
    EXPECT_GT(enginefixture::peak(r.left), 0.2f);
    r.win.release(play);
    r.win.run();
    EXPECT_FALSE(r.preview.playing());
    ASSERT_TRUE(r.idle());
}

TEST(FilePanel, SelectingSomethingElseStopsTheWave) {
    PanelRig r;
    r.editor().settings().autoplayWavesInBrowser = true;
    // Three seconds long, so that it cannot simply have run out when the other row is clicked.
    transferfixture::soxWave(r.dir, "sounds/long.wav", 440, 3.0);
    // The file was written after the folder had been listed, so without a new listing it would
    // have no row.
    r.panel->engine().reload();
    ASSERT_TRUE(r.turnUntil([&] { return r.rowOf("long.wav") != KRUi::NoRow; }));
    r.win.run();
    r.win.click(r.cell(1, r.rowOf("long.wav")));
    r.win.run();
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.playing(); }));
    r.win.click(r.cell(1, r.rowOf("notes.txt")));
    r.win.run();
    EXPECT_FALSE(r.preview.playing());
    EXPECT_FALSE(r.panel->strip().peaks());
    ASSERT_TRUE(r.idle());
}

// A wave without a peak file shows no other wave's picture while it
// loads, nor after its load fails: a damaged file left the picture of the
// wave chosen before it.
TEST(FilePanel, AWaveWithoutPeaksShowsNoOtherWavesPicture) {
    PanelRig r;
    qxtest::writeFile(r.folder / "broken.wav", "RIFF\x04\x00\x00\x00WAVEjunk");
    r.panel->engine().reload();
    ASSERT_TRUE(r.turnUntil([&] { return r.rowOf("broken.wav") != KRUi::NoRow; }));
    r.win.run();
    r.win.click(r.cell(1, r.rowOf("kick.wav")));
    r.win.run();
    // The strip must show a picture first, otherwise its being empty later would prove nothing.
    ASSERT_TRUE(r.turnUntil([&] { return r.panel->strip().peaks() != nullptr; }));
    ASSERT_TRUE(r.idle());
    r.win.click(r.cell(1, r.rowOf("broken.wav")));
    r.win.run();
    // Checked twice: here right after the click, before the pending work is waited for, and again
    // below once the load has ended.
    EXPECT_EQ(r.panel->strip().peaks(), nullptr);
    ASSERT_TRUE(r.idle());
    r.win.run();
    EXPECT_EQ(r.panel->strip().peaks(), nullptr);
}

} // namespace

// A SoundFont the test writes: opening it in the browser lists its
// presets like a folder's files, and opening a preset loads it into the
// active slot as one step.
TEST(FilePanel, AnOpenedSoundFontListsItsPresetsAndAnOpenedPresetLoads) {
    PanelRig r;
    r.writeFont({"Soft Sine", "Loud Sine"});
    // Away and back: the folder is listed again, with the new file.
    r.panel->open(PanelRig::item(r.folder / "drums"));
    // The drums folder is empty, so the loss of kick.wav tells that its listing has replaced the
    // old one. Only then does going back list the sounds folder anew.
    ASSERT_TRUE(r.turnUntil([&] { return r.rowOf("kick.wav") == KRUi::NoRow; }));
    r.panel->open(PanelRig::item(r.folder));
    ASSERT_TRUE(r.turnUntil([&] { return r.rowOf("font.sf2") != KRUi::NoRow; }));

    Point const file = r.cell(1, r.rowOf("font.sf2"));
    r.win.click(file);
    r.win.click(file, 0, appkit::Driver::Left, 2);
    r.win.run();
    // Looks for part of a name, so the test does not fix how the browser writes a preset's full
    // entry.
    auto listed = [&](std::string const& part) {
        for (auto const& e : r.panel->engine().entries())
            if (e.name.find(part) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(r.turnUntil([&] { return listed("Soft Sine") && listed("Loud Sine"); }))
        << "the SoundFont's presets are not listed";
    r.win.shot("filepanel-soundfont");

    std::size_t const programs = r.bank().programs.size();
    editorfixture::BankImage const before(r.bank());
    KRUi::Row row = KRUi::NoRow;
    for (auto const& e : r.panel->engine().entries())
        if (e.name.find("Loud Sine") != std::string::npos) row = r.rowOf(e.name);
    ASSERT_NE(row, KRUi::NoRow);
    Point const preset = r.cell(1, row);
    r.win.click(preset);
    r.win.click(preset, 0, appkit::Driver::Left, 2);
    r.win.run();
    // Waits for the program itself and then for the tasks, so the slot, the queue and the undo are
    // checked on a finished load.
    ASSERT_TRUE(r.turnUntil([&] { return r.bank().programs.size() == programs + 1; })) << "the preset did not load";
    ASSERT_TRUE(r.idle());
    EXPECT_NE(r.slot.slot()->program->name.find("Loud Sine"), std::string::npos) << r.slot.slot()->program->name;
    EXPECT_EQ(r.queue().size(), 1u);
    r.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(r.bank())), "");
}

namespace {

// With a region selected and the regions the preview's target, a preset
// opened in the browser puts its sample in the region's place, as one step
// that undo takes back whole: the region plays its own wave again and the
// preset's wave leaves the bank.
TEST(FilePanel, AnOpenedPresetReplacesTheSelectedRegionsSampleAndUndoGivesItBack) {
    PanelRig r;
    r.writeFont({"Soft Sine"});
    r.panel->engine().reload();
    ASSERT_TRUE(r.turnUntil([&] { return r.rowOf("font.sf2") != KRUi::NoRow; }));
    r.win.run();
    Point const file = r.cell(1, r.rowOf("font.sf2"));
    r.win.click(file);
    r.win.click(file, 0, appkit::Driver::Left, 2);
    r.win.run();
    KRUi::Row row = KRUi::NoRow;
    // The condition also stores the row it finds, so the wait ends with the preset's position in
    // hand; while the row is NoRow, the wait goes on.
    ASSERT_TRUE(r.turnUntil([&] {
        for (auto const& e : r.panel->engine().entries())
            if (e.name.find("Soft Sine") != std::string::npos) row = r.rowOf(e.name);
        return row != KRUi::NoRow;
    }));

    // The slot is made active, then its first group and first region are selected. slot.region()
    // is read after that, since it gives the selected region.
    r.slot.activate();
    r.slot.groups.insert_at(0, true);
    r.slot.regions.insert_at(0, true);
    QX::RegionRef const region = r.slot.region();
    KRLib::Ref<QX::Wave> const own = std::get<0>(region->mapped());
    r.preview.preload(true);
    // This sets the case apart from the test before it, where an opened preset loads as a new
    // program. Here it goes to the selected region.
    r.preview.reset(QX::Ui::Preview::Target::Regions);
    // Taken after the selection and the preview are set up, so that only what opening the preset
    // changes can show up as a difference.
    editorfixture::BankImage const before(r.bank());

    Point const preset = r.cell(1, row);
    r.win.click(preset);
    r.win.click(preset, 0, appkit::Driver::Left, 2);
    r.win.run();
    ASSERT_TRUE(r.idle());
    // The step covers both adding the wave to the bank and mapping it to the region; two steps
    // would let a single undo leave one half behind.
    ASSERT_EQ(r.queue().size(), 1u);
    KRLib::Ref<QX::Wave> const placed = std::get<0>(region->mapped());
    EXPECT_NE(placed.get(), own.get()) << "the preset's sample did not replace the region's";
    EXPECT_NE(std::find(r.bank().waves.begin(), r.bank().waves.end(), placed), r.bank().waves.end());

    r.queue().undo();
    r.win.run();
    EXPECT_EQ(std::get<0>(region->mapped()).get(), own.get());
    EXPECT_EQ(before.difference(editorfixture::BankImage(r.bank())), "");
    r.queue().redo();
    // Waves are compared by identity: redo must bring back the very wave that was placed, not load
    // another copy of it.
    EXPECT_EQ(std::get<0>(region->mapped()).get(), placed.get());
    ASSERT_TRUE(r.idle());
}

} // namespace
