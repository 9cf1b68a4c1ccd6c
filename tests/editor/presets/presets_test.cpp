// The preset store over real folders: what it lists, what it writes and
// when, where renamed presets go, and two stores sharing one folder.
#include "editor/presets/presets.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using QX::Ui::Presets;
using ZEZuvu::FX::Arpeggiator;

namespace {

// Creates the missing parent folders first, so a test can place a file at any depth, such as
// deep/two.preset, in one call. Folders that already exist are left alone.
void put(fs::path const& file, std::string const& text) {
    fs::create_directories(file.parent_path());
    qxtest::writeFile(file, text);
}

// A temporary data folder and the store opened on it. The folder is declared before the store, so
// the store is destroyed first and whatever it writes on closing still finds the folder. arps()
// dereferences the optional, so it may be called only between open() and close().
struct Rig {
    qxtest::TempDir dir;
    fs::path arpFolder() const { return dir.path() / "presets" / "arpeggiator"; }
    std::optional<Presets> store;
    // emplace destroys a store that is still open before it builds the new one. After close(),
    // opening again reads everything from disk, which is how the tests prove that a value was
    // really written.
    void open() { store.emplace(KRLib::FS::Filename(dir.path().string())); }
    void close() { store.reset(); }
    Presets::ArpPresets& arps() { return store->arpPresets(); }
};

// The size serves as a fingerprint: a test gives each preset its own size and finds it again after
// a reload. The cast keeps only values from 0 to 255 intact.
Arpeggiator::Params arpOfSize(int size) {
    Arpeggiator::Params p;
    p.size = static_cast<unsigned char>(size);
    return p;
}

// Names come in the store's own order. Tests that load several files sort the result or avoid
// relying on the order, since a directory walk promises none.
std::vector<std::string> names(Presets::ArpPresets const& w) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < w.size(); ++i) out.push_back(w.at(i).name);
    return out;
}

// Every file below the folder, relative to it.
std::set<std::string> filesBelow(fs::path const& folder) {
    std::set<std::string> out;
    // A missing folder gives an empty set, because the directory iterator would throw on it. Only
    // regular files are collected, so empty subfolders do not show up either.
    if (!fs::exists(folder)) return out;
    for (auto const& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).string());
    return out;
}

// Returns the first match when names repeat. An absent name gives nullopt, so a comparison with a
// number fails cleanly instead of reading past the end of the list.
std::optional<int> sizeNamed(Presets::ArpPresets const& w, std::string const& name) {
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w.at(i).name == name) return int(w.at(i).value.size);
    return std::nullopt;
}

} // namespace

TEST(PresetStore, ListsParsableFilesAtAnyDepthAndRewritesNothingUnchanged) {
    Rig rig;
    const auto folder = rig.arpFolder();
    // The comment lines would vanish if the store rewrote these files.
    const std::string one = "; mine\n[Global]\nSize=4\n";
    const std::string two = "; mine\n[Global]\nSize=9\n";
    // Sideways is no mode the parser accepts. The file has to be missing from the list and yet
    // stay on disk byte for byte.
    const std::string broken = "[Global]\nMode=Sideways\n";
    put(folder / "one.preset", one);
    put(folder / "deep" / "two.preset", two);
    put(folder / "broken.preset", broken);
    // An empty file is a valid preset that keeps every default, hence the size of 16 expected
    // below. The text file after it holds valid preset text but has the wrong extension, so it
    // must not be listed.
    put(folder / "empty.preset", "");
    put(folder / "notes.txt", "[Global]\nSize=2\n");

    rig.open();
    auto listed = names(rig.arps());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"empty", "one", "two"}));
    EXPECT_EQ(sizeNamed(rig.arps(), "two"), 9);
    EXPECT_EQ(sizeNamed(rig.arps(), "empty"), 16);
    // The store does its delayed writing when it closes, so the files can be compared only after
    // this.
    rig.close();

    EXPECT_EQ(qxtest::readFile(folder / "one.preset"), one);
    EXPECT_EQ(qxtest::readFile(folder / "deep" / "two.preset"), two);
    EXPECT_EQ(qxtest::readFile(folder / "broken.preset"), broken);
    EXPECT_EQ(qxtest::readFile(folder / "empty.preset"), "");
    EXPECT_EQ(filesBelow(folder),
              (std::set<std::string>{"one.preset", "deep/two.preset", "broken.preset", "empty.preset", "notes.txt"}));
}

TEST(PresetStore, CurvePresetsWithoutAStepWidthAreLeftOutWithAWarning) {
    Rig rig;
    const auto folder = rig.dir.path() / "presets" / "curves";
    put(folder / "none.preset", "[Global]\nSize=0\nSteps=\n");
    // The curve with 4 steps below gets a step width of 64, which matches 256 / 4. The same
    // integer division gives 0 for 512 steps, and a size of 0 cannot be a divisor at all.
    put(folder / "many.preset", "[Global]\nSize=512\n");
    put(folder / "fine.preset", "[Global]\nSize=4\nSteps=1 2 3 4 \n");
    // The store reads its files while it is being built, so the capture has to start before open()
    // to catch the warnings.
    testing::internal::CaptureStderr();
    rig.open();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rig.store->modCurvePresets().size(), 1u);
    EXPECT_EQ(rig.store->modCurvePresets().at(0).value.table.step, 64u);
    for (const char* file : {"none.preset is left out: Invalid curve size: 0",
                             "many.preset is left out: Invalid curve size: 512"})
        EXPECT_NE(log.find(file), std::string::npos) << log;
    EXPECT_EQ(log.find("fine.preset"), std::string::npos) << log;
    rig.close();
    EXPECT_EQ(qxtest::readFile(folder / "none.preset"), "[Global]\nSize=0\nSteps=\n") << "left on disk as it was";
}

TEST(PresetStore, NoPresetsFolderGivesEmptyListsAndCreatesNothing) {
    Rig rig;
    rig.open();
    EXPECT_EQ(rig.store->modulationPresets().size(), 0u);
    EXPECT_EQ(rig.store->automapperPresets().size(), 0u);
    EXPECT_EQ(rig.store->modCurvePresets().size(), 0u);
    EXPECT_EQ(rig.store->velCurvePresets().size(), 0u);
    EXPECT_EQ(rig.arps().size(), 0u);
    EXPECT_EQ(rig.store->samplerPresets().size(), 0u);
    // Effect presets are reached through a pointer, unlike the other kinds: a unit that has
    // presets gives a list, and None gives null. Callers have to check it before use.
    ASSERT_NE(rig.store->effectPresets(ZEZuvu::FX::Unit::Reverb2), nullptr);
    EXPECT_EQ(rig.store->effectPresets(ZEZuvu::FX::Unit::None), nullptr);
    rig.close();
    // Looking at the lists and closing the store leaves no folder behind; one appears only when
    // there is a preset to write.
    EXPECT_FALSE(fs::exists(rig.dir.path() / "presets"));
}

TEST(PresetStore, NewPresetsTakeTheFirstFreeName) {
    Rig rig;
    rig.open();
    auto& arps = rig.arps();
    for (int i = 0; i < 3; ++i) arps.newPreset(arpOfSize(8));
    EXPECT_EQ(names(arps), (std::vector<std::string>{"New Preset", "New Preset (1)", "New Preset (2)"}));
    // Renaming the second preset frees "New Preset (1)" while "New Preset (2)" stays taken. The
    // next new preset fills that gap rather than counting on to (3).
    arps.renamePreset(1, "Groove");
    EXPECT_EQ(arps.newPreset(arpOfSize(8)).name, "New Preset (1)");
    // Four presets exist here, so the valid indexes are 0 to 3. An index past the end throws and
    // is never clamped to the last preset.
    EXPECT_THROW(arps.renamePreset(9, "x"), std::out_of_range);
    EXPECT_THROW(arps.savePreset(arpOfSize(2), 9), std::out_of_range);
}

// A preset is named by its file, and the names a user types may hold "%"
// and "+": saved and listed again, each keeps its name.
TEST(PresetStore, NamesWithPercentOrPlusComeBackAsTyped) {
    Rig rig;
    // The names are already in byte order ('5' before 'A' before 'x'), so the sorted listing can
    // be compared with this vector directly. "x%41" would turn into "xA" if the store decoded
    // percent escapes in file names.
    const std::vector<std::string> typed{"50% warm", "A+B", "x%41"};
    rig.open();
    for (std::size_t i = 0; i < typed.size(); ++i) {
        rig.arps().newPreset(arpOfSize(5));
        // Index i is right because each new preset is appended, and the rename frees "New Preset"
        // for the next round.
        rig.arps().renamePreset(i, typed[i]);
    }
    rig.close();
    EXPECT_EQ(filesBelow(rig.arpFolder()), (std::set<std::string>{"50% warm.preset", "A+B.preset", "x%41.preset"}));
    rig.open();
    auto listed = names(rig.arps());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, typed);
}

TEST(PresetStore, RemovedPresetsKeepTheirFilesAndNewOnesNeverWrittenVanish) {
    Rig rig;
    put(rig.arpFolder() / "kept.preset", "[Global]\nSize=5\n");
    rig.open();
    rig.arps().newPreset(arpOfSize(3));
    // The new preset sits at index 1, behind the one loaded from the file. It goes first, because
    // removing index 0 first would shift it down and leave index 1 out of range.
    rig.arps().removePreset(1);
    rig.arps().removePreset(0);
    rig.close();
    // Removing only takes a preset off the list. The loaded file stays and is listed again by the
    // next store, while the new preset had no file yet and so leaves no trace.
    EXPECT_EQ(filesBelow(rig.arpFolder()), (std::set<std::string>{"kept.preset"}));
    rig.open();
    EXPECT_EQ(names(rig.arps()), (std::vector<std::string>{"kept"}));
}

TEST(PresetStore, CreatedPresetsReachDiskWhenTheStoreCloses) {
    Rig rig;
    rig.open();
    rig.arps().newPreset(arpOfSize(7));
    // Creating a preset touches only memory; not even the folder exists until the store closes.
    EXPECT_FALSE(fs::exists(rig.arpFolder()));
    rig.close();
    EXPECT_EQ(filesBelow(rig.arpFolder()), (std::set<std::string>{"New Preset.preset"}));
    rig.open();
    EXPECT_EQ(sizeNamed(rig.arps(), "New Preset"), 7);
}

TEST(PresetStore, RenamesMoveTheFileAndNeverLeaveTheFolder) {
    struct Case {
        std::string name;
        std::string file; // what the folder then holds
        std::string shown; // the display name read back
    };
    // Separators and control characters become "_", a line break becomes a space, and so does a
    // leading dot become "_". Traced for "../x": the first dot turns into "_", the second stays,
    // the slash turns into "_", which gives "_._x". Dots further inside a name are kept, since
    // without separators they cannot climb out of the folder. An empty name falls back to the file
    // name "New Preset" but still reads back empty.
    const std::vector<Case> cases{
        {"Plain", "Plain.preset", "Plain"},
        {"../x", "_._x.preset", "../x"},
        {"..", "_..preset", ".."},
        {"a/b/../../c", "a_b_.._.._c.preset", "a/b/../../c"},
        {"/etc/passwd", "_etc_passwd.preset", "/etc/passwd"},
        {"back\\slash", "back_slash.preset", "back\\slash"},
        {std::string("bell\x07\nline"), "bell_ line.preset", "bell\x07 line"},
        {"", "New Preset.preset", ""},
    };
    for (auto const& c : cases) {
        // Each case gets its own folder, because the checks compare the complete set of files.
        Rig rig;
        put(rig.arpFolder() / "old.preset", "[Global]\nSize=6\n");
        rig.open();
        rig.arps().renamePreset(0, c.name);
        // Checked before the store closes: a rename moves the file at once, whereas a new preset
        // waits for closing. The scan starts at the data folder, so a file that landed beside the
        // preset folder would show up too.
        EXPECT_EQ(filesBelow(rig.dir.path()), (std::set<std::string>{"presets/arpeggiator/" + c.file})) << c.name;
        rig.close();
        rig.open();
        ASSERT_EQ(rig.arps().size(), 1u) << c.name;
        EXPECT_EQ(rig.arps().at(0).name, c.shown) << "the display name stays in the file";
        EXPECT_EQ(int(rig.arps().at(0).value.size), 6);
        rig.close();
        // Loading and closing again must not move the file a second time, even where its name
        // differs from the display name.
        EXPECT_EQ(filesBelow(rig.dir.path()), (std::set<std::string>{"presets/arpeggiator/" + c.file})) << c.name;
    }
}

TEST(PresetStore, ARenameOntoAnotherPresetsFileKeepsBoth) {
    Rig rig;
    put(rig.arpFolder() / "a.preset", "[Global]\nSize=1\n");
    put(rig.arpFolder() / "b.preset", "[Global]\nSize=2\n");
    rig.open();
    // The load order is not fixed, so the index of "b" is looked up instead of assumed.
    const std::size_t b = rig.arps().at(0).name == "b" ? 0 : 1;
    rig.arps().renamePreset(b, "a");
    rig.close();
    EXPECT_EQ(filesBelow(rig.arpFolder()), (std::set<std::string>{"a.preset", "a (1).preset"}));
    rig.open();
    // Only the file name gets the number. Both presets show the display name "a", so a name does
    // not identify a preset uniquely.
    EXPECT_EQ(names(rig.arps()), (std::vector<std::string>{"a", "a"}));
    // The sum works in either order: 1 + 2 is 3, while one file overwriting the other would give 2
    // or 4.
    EXPECT_EQ(int(rig.arps().at(0).value.size) + int(rig.arps().at(1).value.size), 3);
}

TEST(PresetStore, TwoStoresOverOneFolderKeepEachOthersChanges) {
    qxtest::TempDir dir;
    const fs::path folder = dir.path() / "presets" / "arpeggiator";
    put(folder / "first.preset", "[Global]\nSize=1\n");
    put(folder / "second.preset", "[Global]\nSize=2\n");
    const KRLib::FS::Filename data(dir.path().string());
    {
        // Both stores load the folder before either changes it, so each holds an outdated copy of
        // what the other saves. The pointers let the test choose which one closes first.
        auto one = std::make_unique<Presets>(data);
        auto two = std::make_unique<Presets>(data);
        auto indexOf = [](Presets& s, std::string const& name) {
            for (std::size_t i = 0; i < s.arpPresets().size(); ++i)
                if (s.arpPresets().at(i).name == name) return i;
            throw std::runtime_error("no preset " + name);
        };
        one->arpPresets().savePreset(arpOfSize(11), indexOf(*one, "first"));
        two->arpPresets().savePreset(arpOfSize(22), indexOf(*two, "second"));
        // Neither store knows of the other's new preset, so both pick the name "New Preset" and
        // clash only when they write.
        one->arpPresets().newPreset(arpOfSize(3));
        two->arpPresets().newPreset(arpOfSize(4));
        // The first store to close takes "New Preset.preset". The second has to notice that file
        // and move to "New Preset (1).preset", and it must not write back its old copy of "first".
        one.reset();
        two.reset();
    }
    Presets again(data);
    EXPECT_EQ(sizeNamed(again.arpPresets(), "first"), 11);
    EXPECT_EQ(sizeNamed(again.arpPresets(), "second"), 22);
    // Both new presets were written, neither over the other.
    EXPECT_EQ(filesBelow(folder),
              (std::set<std::string>{"first.preset", "second.preset", "New Preset.preset", "New Preset (1).preset"}));
    int newSizes = 0;
    for (std::size_t i = 0; i < again.arpPresets().size(); ++i)
        if (again.arpPresets().at(i).name == "New Preset") newSizes += int(again.arpPresets().at(i).value.size);
    // Both new presets keep the display name "New Preset" whatever their file is called, so the
    // sum 3 + 4 shows that neither was lost.
    EXPECT_EQ(newSizes, 7);
}

TEST(PresetStore, ListModelShowsNamesAndRenamesThroughItsRows) {
    Rig rig;
    put(rig.arpFolder() / "row.preset", "[Global]\nSize=3\n");
    rig.open();
    auto model = rig.arps().model();
    int structure = 0;
    // The lambda refers to the counter above, which is declared first and therefore outlives this
    // registration.
    KRLib::notification_registration key = model->listeners().add([&](KRUi::ListModelEvent const& e) {
        if (e.code == KRUi::ListModel::StructureChanged) ++structure;
    });
    ASSERT_EQ(model->rows(), 1u);
    EXPECT_EQ(model->value(0).text(), "row");
    EXPECT_TRUE(model->editable(0));
    // Writing text to a row takes the same path as renamePreset(): the name changes and the file
    // moves immediately.
    model->value(KRUi::Value(std::string("Renamed")), 0);
    EXPECT_EQ(rig.arps().at(0).name, "Renamed");
    EXPECT_EQ(filesBelow(rig.arpFolder()), (std::set<std::string>{"Renamed.preset"}));
    rig.arps().newPreset(arpOfSize(2));
    EXPECT_EQ(model->rows(), 2u);
    EXPECT_GE(structure, 1);
}

TEST(PresetStore, EveryKindRoundTripsThroughItsFolder) {
    Rig rig;
    rig.open();
    ZEZuvu::ModulationPreset m;
    // Slot 2 is filled rather than slot 0, so a reader that loses the position of a slot is
    // caught.
    m[2].source = QX::Modulation::Source::LFO2;
    m[2].destination = QX::Modulation::Dest::Pan;
    QX::AutoMapperOptions o;
    o.actions = {QX::AutoMapperOptions::TokenAction::SetName};
    ZEZuvu::ModCurvePreset mc(ZEZuvu::Modulation::Curve::User);
    mc.load_steps(std::vector<signed char>{-100, 0, 100, 50});
    ZEZuvu::VelCurvePreset vc(ZEZuvu::Modulation::Curve::User);
    vc.load_steps(std::vector<signed char>{10, 120});
    QX::SamplerPreset s;
    s.NameTemplate = "Kit {R}";
    rig.store->modulationPresets().newPreset(m);
    rig.store->automapperPresets().newPreset(o);
    rig.store->modCurvePresets().newPreset(mc);
    rig.store->velCurvePresets().newPreset(vc);
    rig.arps().newPreset(arpOfSize(5));
    rig.store->samplerPresets().newPreset(s);
    rig.close();
    for (char const* kind : {"modulation", "automapper", "curves", "velocity", "arpeggiator", "sampler"})
        EXPECT_TRUE(fs::exists(rig.dir.path() / "presets" / kind / "New Preset.preset")) << kind;
    // A fresh store has only the files to go by, so the values compared below have passed through
    // both the writer and the parser.
    rig.open();
    EXPECT_EQ(rig.store->modulationPresets().at(0).value[2].destination, QX::Modulation::Dest::Pan);
    EXPECT_EQ(rig.store->automapperPresets().at(0).value, o);
    EXPECT_TRUE(rig.store->modCurvePresets().at(0).value == mc);
    EXPECT_TRUE(rig.store->velCurvePresets().at(0).value == vc);
    EXPECT_EQ(int(rig.arps().at(0).value.size), 5);
    EXPECT_EQ(rig.store->samplerPresets().at(0).value, s);
}
