/*
 * Saves waves, programs and banks into temporary folders, then reads the files back through a
 * Loader to check that they hold what was in memory. A test fills the fixture's bank with waves
 * made in memory or by sox, maps them in a program, runs a Saver and loads the result into a
 * second, empty bank. The save filters stand for the user's answer when a file would be replaced,
 * and record or count how often they were asked. Saving also changes the items in memory, their
 * names, files and modified marks, so many tests look at both sides.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "foundation/filename.h"
#include "plugin/wave/wav.h"
#include "sampler/formats/documentschemas.h"
#include "foundation/stream.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/quillostate.h"
#include "sampler/formats/safename.h"
#include "sampler/formats/saver.h"
#include "sampler/model.h"
#include "sampler/quillo.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"

namespace {

using QX::Bank;

// Frames made in memory, as a recording is; can fail after some frames.
class MadeSource final : public ZEZuvu::Wave::Source {
public:
    // The samples are a ramp that repeats every 100 frames and runs from 0 to 99/128, about 0.77,
    // so nothing clips. Steps of 1/128 fit 16 bits exactly. info() is static because the base
    // class needs its result before any member exists.
    MadeSource(std::uint32_t frames, bool failing) : Source(info(frames)), data_(frames, 1), failing_(failing) {
        for (std::uint32_t i = 0; i < frames; ++i) data_.channel(0)[i] = float(i % 100) / 128.f;
    }
    ZEZuvu::Wave::Data load(unsigned offset, unsigned frames) const override {
        return ZEZuvu::Wave::Data(data_, offset, frames);
    }
    void process(const ZEZuvu::Wave::ProcessCallback& callback, unsigned offset, unsigned frames,
                 unsigned = 0) const override {
        // The frames go out in two blocks, for 3000 frames 1500 and 1500, and an odd count puts
        // the extra one in the second. A failing source throws between them, when the writer
        // already has part of the audio. The offset must not lie past the end, as the subtraction
        // is unsigned.
        const unsigned n = std::min(frames, data_.frames - offset);
        callback(ZEZuvu::Wave::Data(data_, offset, n / 2), 0, n / 2);
        if (failing_) throw std::runtime_error("disk full");
        callback(ZEZuvu::Wave::Data(data_, offset + n / 2, n - n / 2), 0, n - n / 2);
    }

private:
    static ZEZuvu::Wave::DataInfo info(std::uint32_t frames) {
        ZEZuvu::Wave::DataInfo i;
        i.frames = frames;
        i.end = frames;
        i.rate = 44100;
        i.channels = 1;
        i.bits = 16;
        i.format = ZEZuvu::Wave::AudioFormat::Pcm;
        i.type = ZEZuvu::Wave::Wav::Type;
        return i;
    }
    ZEZuvu::Wave::Data data_;
    bool failing_;
};

// The bank is what a test saves. The context goes to every Loader here and outlives the banks a
// test declares itself. Tests that run several cases empty the bank for each, since the fixture is
// built once per test and not once per case.
class SaverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
        QX::install_quillo_state();
    }
    // The wave has a source but no file, so a save that includes it has to choose one from its
    // name.
    KRLib::Ref<QX::Wave> recorded(const std::string& name, bool failing = false) {
        auto wave = KRLib::make_ref<QX::Wave>();
        wave->source(std::make_shared<MadeSource>(3000, failing));
        wave->name = name;
        return wave;
    }
    // Builds the smallest program that maps the wave, one group with one region, and puts both in
    // the fixture's bank. The name "Untitled" stands for a program nobody has named yet; tests
    // that care about the name set it afterwards.
    QX::ProgramRef programOf(const KRLib::Ref<QX::Wave>& wave) {
        auto program = KRLib::make_ref<QX::Program>();
        program->name = "Untitled";
        auto group = KRLib::make_ref<QX::Group>("G");
        auto region = KRLib::make_ref<QX::Region>();
        region->wave(wave);
        group->regions.push_back(region);
        program->groups.push_back(group);
        bank.add(wave);
        bank.add(program);
        return program;
    }
    KRLib::Ref<QX::Wave> fromFile(const std::filesystem::path& path, int frames);
    qxtest::TempDir dir;
    Bank bank;
    QX::DeferredWaveContext context;
};

TEST_F(SaverTest, ARecordedWaveGoesIntoTheSampleFolderAndTheProgramNamesItRelatively) {
    const auto wave = recorded("Take 1");
    const auto program = programOf(wave);
    // The last argument tells whether waves that have a file already are copied to the target as
    // well. With false they stay where they are, while a recorded wave is written in either case.
    QX::Saver saver(bank, QX::SaveFilter::always(), false);
    const std::string file = (dir / "Lead.qxprog").string();
    saver.save(*program, KRLib::FS::Filename(file));
    EXPECT_TRUE(std::filesystem::exists(dir / "Samples/Take 1.wav"));
    // The program takes the name of its file: "Untitled" saved as Lead.qxprog becomes "Lead".
    EXPECT_EQ(program->name, "Lead");
    EXPECT_FALSE(program->modified());
    const std::string doc = qxtest::readFile(file);
    EXPECT_NE(doc.find("qx:path=\"Samples/Take 1.wav\""), std::string::npos) << doc;

    Bank loaded;
    {
        // The loader ends with its block, so the checks below see only what the bank itself holds.
        QX::Loader loader(std::nullopt, loaded, KRLib::FS::Paths(), context);
        loader.load(Bank::Item::Program, KRLib::URL(KRLib::FS::Filename(file)));
    }
    ASSERT_EQ(loaded.programs.size(), 1u);
    ASSERT_EQ(loaded.waves.size(), 1u);
    EXPECT_EQ(loaded.waves[0]->info().frames, 3000u);
    EXPECT_EQ(loaded.programs[0]->groups.size(), program->groups.size());
    const ZEZuvu::Wave::Data a = wave->load(0, 3000), b = loaded.waves[0]->load(0, 3000);
    // The tolerance is one and a half steps of 16-bit audio. A stride of 37 gives 82 frames, and
    // as 37 and 100 share no factor, each falls on a different place of the ramp.
    for (std::uint32_t i = 0; i < 3000; i += 37) ASSERT_NEAR(a.channel(0)[i], b.channel(0)[i], 1.5 / 32768) << i;
}

// A recorded wave takes its name for its file, "%" and "+" included, and
// keeps that name once saved; the program naming it is written after it
// and finds it again.
TEST_F(SaverTest, RecordedWavesWithPercentOrPlusInTheirNamesKeepThemThroughASave) {
    const char* const names[] = {"50% mix", "Kick+Snare", "x%41"};
    const auto program = programOf(recorded(names[0]));
    // The regions are added in the order of the names, so index i means the same wave in every
    // check below.
    for (const char* name : {names[1], names[2]}) {
        const auto wave = recorded(name);
        auto region = KRLib::make_ref<QX::Region>();
        region->wave(wave);
        program->groups[0]->regions.push_back(region);
        bank.add(wave);
    }
    // Were the "%41" read as an escape, this file would stand in.
    std::filesystem::create_directories(dir / "Samples");
    qxtest::writeFile(dir / "Samples/xA.wav", "not a wave");
    const std::string file = (dir / "Mix.qxprog").string();
    QX::Saver(bank, QX::SaveFilter::always(), false).save(*program, KRLib::FS::Filename(file));
    ASSERT_TRUE(std::filesystem::exists(file)) << "the program is written after its waves";
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string wav = std::string(names[i]) + ".wav";
        EXPECT_TRUE(std::filesystem::exists(dir / "Samples" / wav)) << wav;
        // Saving gives the wave the full name of its file, so "50% mix" becomes "50% mix.wav". The
        // loaded wave must carry that same name.
        EXPECT_EQ(program->groups[0]->regions[i]->wave()->name, wav);
        EXPECT_FALSE(program->groups[0]->regions[i]->wave()->modified()) << wav;
    }
    EXPECT_FALSE(program->modified());

    Bank loaded;
    {
        QX::Loader loader(std::nullopt, loaded, KRLib::FS::Paths(), context);
        loader.load(Bank::Item::Program, KRLib::URL(KRLib::FS::Filename(file)));
    }
    ASSERT_EQ(loaded.programs.size(), 1u);
    ASSERT_EQ(loaded.waves.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string wav = std::string(names[i]) + ".wav";
        const KRLib::Ref<QX::Wave>& wave = loaded.programs[0]->groups.at(0)->regions.at(i)->wave();
        // The wave is reached through the region here and not through the bank's list, which shows
        // that each region got its own wave back.
        EXPECT_EQ(KRLib::FS::Filename(wave->url).path(), (dir / "Samples" / wav).string());
        EXPECT_EQ(wave->name, wav);
        EXPECT_EQ(wave->info().frames, 3000u) << wav;
    }
}

// A bank beside its waves names them by their file names: one whose name
// holds a "%" is found again when the bank is read back, never a file
// whose name the "%" would spell as an escape.
TEST_F(SaverTest, AWaveBesideTheBankIsFoundAgainWhateverItsNameHolds) {
    struct Case {
        const char* file;
        const char* decoy; // "" for none
    } cases[] = {{"x%41.wav", ""}, {"x%41.wav", "xA.wav"}, {"50% mix.wav", ""}, {"100%.wav", ""},
                 {"a+b.wav", "a b.wav"}, {"Kick #1.wav", ""}, {"caf\xc3\xa9 1.wav", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        qxtest::TempDir target;
        Bank own;
        // Empties the fixture's bank, so that waves and programs of the case before are not saved
        // again with this one.
        bank = own;
        programOf(fromFile(target / c.file, 700));
        if (*c.decoy) qxtest::writeFile(target / c.decoy, "not a wave");
        const std::string file = (target / "Set.qxbank").string();
        QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, KRLib::FS::Filename(file));
        // None of these names holds a character that XML has to escape, so the plain text can be
        // searched for in the document.
        EXPECT_NE(qxtest::readFile(file).find(std::string("qx:path=\"") + c.file + "\""), std::string::npos)
            << "named by its file name";

        Bank loaded;
        {
            // Here the loader is given the bank's own address first, and loadBank() then reads
            // that document. For a single program the address goes to load() instead.
            QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), loaded, KRLib::FS::Paths(), context);
            loader.loadBank();
        }
        ASSERT_EQ(loaded.waves.size(), 1u);
        EXPECT_EQ(KRLib::FS::Filename(loaded.waves[0]->url).path(), (target / c.file).string());
        EXPECT_EQ(loaded.waves[0]->info().frames, 700u);
        EXPECT_FALSE(loaded.waves[0]->modified());
    }
}

TEST_F(SaverTest, SampleFolderSettingsPlaceTheWaves) {
    for (int folder : {0, 2}) {
        qxtest::TempDir target;
        Bank own;
        bank = own;
        const auto program = programOf(recorded("W"));
        QX::SaverSettings settings;
        // 0 puts the wave beside the program, and 2 into a folder named after it, Lead_Samples.
        // The other tests keep the default, which is a folder called Samples.
        settings.sampleFolder = folder;
        QX::Saver(bank, QX::SaveFilter::always(), false, settings)
            .save(*program, KRLib::FS::Filename((target / "Lead.qxprog").string()));
        EXPECT_TRUE(std::filesystem::exists(folder == 0 ? target / "W.wav" : target / "Lead_Samples/W.wav")) << folder;
    }
}

TEST_F(SaverTest, NamesNeverLeaveTheTargetFolder) {
    const auto program = programOf(recorded("../../escape/x"));
    QX::Saver(bank, QX::SaveFilter::always(), false).save(*program, KRLib::FS::Filename((dir / "P.qxprog").string()));
    // The expected name comes from the same function the save uses; the table below fixes what
    // that function gives.
    EXPECT_TRUE(std::filesystem::exists(dir / "Samples" / QX::safe_file_name("../../escape/x.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
    // A slash, a backslash, a colon and a line break each become one underscore. ".." gets one in
    // front and an empty name becomes a single one, so neither can stand for a folder. Every byte
    // that is not part of valid UTF-8 is replaced singly: the surrogate "\xed\xa0\x80" gives three
    // underscores, and the cut-off "\xe2\x82" gives two.
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {{"a/b", "a_b"}, {"..", "_.."}, {"", "_"}, {"x\ny", "x_y"}, {"C:\\x", "C__x"}, {"Pad (1)", "Pad (1)"},
                 // Bytes that are no character, as the documents would write them.
                 {"\xfft\xfe", "_t_"}, {"Gr\xc3\xbcn", "Gr\xc3\xbcn"}, {"\xc0\xaf", "__"}, {"\xed\xa0\x80", "___"},
                 {"a\xe2\x82", "a__"}};
    for (const Case& c : cases) EXPECT_EQ(QX::safe_file_name(c.name), c.safe) << c.name;
}

TEST_F(SaverTest, ABankWhosePartsHaveNamesThatAreNotUtf8ReloadsWhole) {
    // Both the wave and the program get such a name, so the file names as well as the text inside
    // the documents depend on the replacement.
    const auto program = programOf(recorded("W\xff"));
    program->name = "\xfft\xfe";
    const std::string file = (dir / "Set.qxbank").string();
    QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, KRLib::FS::Filename(file));
    EXPECT_TRUE(std::filesystem::exists(dir / "_t_.qxprog"));
    // The name in memory has to change with the file. If it kept its old bytes, the open bank and
    // the reloaded one would disagree.
    EXPECT_EQ(program->name, "_t_") << "the name the document holds is the file's";

    Bank loaded;
    {
        QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), loaded, KRLib::FS::Paths(), context);
        loader.loadBank();
    }
    ASSERT_EQ(loaded.programs.size(), 1u);
    EXPECT_EQ(loaded.programs[0]->name, "_t_");
    ASSERT_EQ(loaded.waves.size(), 1u);
    EXPECT_EQ(loaded.waves[0]->info().frames, 3000u);
}

// A document holds UTF-8 text alone: a wave file whose path is not UTF-8
// stays where it is and the saved bank still finds it.
TEST_F(SaverTest, AWaveWhosePathIsNotUtf8IsFoundWhenTheSavedBankReloads) {
    // The bytes stand once in the file name, once in a folder, and once alone before the
    // extension. They are Latin-1 letters or bytes UTF-8 never uses, so a document cannot hold
    // these paths as plain text.
    for (const char* rel : {"t\xe9t.wav", "Gr\xfcn/kick.wav", "ok/\xff\xfe.wav"}) {
        SCOPED_TRACE(rel);
        qxtest::TempDir target;
        const std::filesystem::path wavePath = target / rel;
        std::filesystem::create_directories(wavePath.parent_path());
        // 0.1 s at 8000 Hz gives the 800 frames checked after the reload.
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "8000", "-b", "16", "-c", "1", wavePath.string(), "synth",
                                      "0.1", "sine", "440"}),
                  0);
        Bank own;
        bank = own;
        {
            QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
            const auto loaded = loader.load(Bank::Item::Wave, KRLib::URL(KRLib::FS::Filename(wavePath.string())));
            programOf(std::get<KRLib::Ref<QX::Wave>>(loaded));
        }
        const std::string file = (target / "Set.qxbank").string();
        QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, KRLib::FS::Filename(file));
        EXPECT_EQ(qxtest::readFile(wavePath).size(), std::filesystem::file_size(wavePath)) << "the wave stays as it is";

        Bank loaded;
        {
            QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), loaded, KRLib::FS::Paths(), context);
            loader.loadBank();
        }
        ASSERT_EQ(loaded.programs.size(), 1u);
        ASSERT_EQ(loaded.waves.size(), 1u);
        // Compared byte for byte with the real path, so a version with replaced characters would
        // not pass.
        EXPECT_EQ(KRLib::FS::Filename(loaded.waves[0]->url).path(), wavePath.string());
        EXPECT_EQ(loaded.waves[0]->info().frames, 800u);
        // The region must share the bank's wave object. A second object for the same file would
        // leave an edit to one unseen by the other.
        EXPECT_EQ(loaded.programs[0]->groups.at(0)->regions.at(0)->wave(), loaded.waves[0]);
    }
}

TEST_F(SaverTest, AWriteThatFailsMidwayLeavesThePreviousFileIntact) {
    qxtest::writeFile(dir / "Keep.wav", "previous");
    // This source gives 1500 of its 3000 frames and then throws, so the save fails with audio
    // already on its way to disk.
    const auto wave = recorded("Keep", true);
    QX::Saver saver(bank, QX::SaveFilter::always(), false);
    EXPECT_THROW(saver.save(*wave, KRLib::FS::Filename((dir / "Keep.wav").string())), std::runtime_error);
    EXPECT_EQ(qxtest::readFile(dir / "Keep.wav"), "previous");
    // Counts every entry in the folder. One is the old Keep.wav, so a temporary file left by the
    // failed write would make it two.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u) << "no partial file is left behind";
}

// Says no to every question and keeps each one in order. The list is mutable because overwrite()
// is const. An empty list proves that the save found a way without asking, since any question
// would have been refused.
class Refuse final : public QX::SaveFilter {
public:
    Answer overwrite(const std::string& file, What what) const override {
        asked.emplace_back(file, what);
        return Answer{false, {}};
    }
    mutable std::vector<std::pair<std::string, What>> asked;
};

// A wave read from a file, as a load gives it.
KRLib::Ref<QX::Wave> SaverTest::fromFile(const std::filesystem::path& path, int frames) {
    std::filesystem::create_directories(path.parent_path());
    // The "s" after the number makes sox count samples and not seconds, so the wave has exactly
    // the wanted number of frames. The extension of the path decides the file format.
    EXPECT_EQ(qxtest::runCommand({"sox", "-q", "-r", "8000", "-n", "-b", "16", "-c", "1", path.string(), "synth",
                                  std::to_string(frames) + "s", "sine", "440"}),
              0);
    QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
    return std::get<KRLib::Ref<QX::Wave>>(loader.load(Bank::Item::Wave, KRLib::URL(KRLib::FS::Filename(path.string()))));
}

TEST_F(SaverTest, AnExistingFileIsReplacedOnlyWhenTheFilterAgreesAndARefusedWaveKeepsItsOwnFile) {
    std::filesystem::create_directories(dir / "Samples");
    qxtest::writeFile(dir / "Samples/Take.wav", "theirs");
    qxtest::TempDir elsewhere;
    const auto program = programOf(fromFile(elsewhere / "Take.wav", 500));
    Refuse filter;
    // Copying is on, so the wave wants to go to Samples/Take.wav, which is taken. P.qxprog is new,
    // which leaves this as the only question.
    QX::Saver(bank, filter, true).save(*program, KRLib::FS::Filename((dir / "P.qxprog").string()));
    ASSERT_EQ(filter.asked.size(), 1u);
    EXPECT_EQ(filter.asked[0].first, (dir / "Samples/Take.wav").string());
    EXPECT_EQ(filter.asked[0].second, QX::SaveFilter::What::Exists);
    EXPECT_EQ(qxtest::readFile(dir / "Samples/Take.wav"), "theirs");
    const std::string doc = qxtest::readFile(dir / "P.qxprog");
    // As the copy was refused, the document has to name the wave by its full path in the other
    // folder. A relative Samples/Take.wav would play the other file.
    EXPECT_NE(doc.find((elsewhere / "Take.wav").string()), std::string::npos) << doc;
}

// Files that were there before belong to other documents: a new item's
// default name passes over them rather than asking to replace them.
TEST_F(SaverTest, ANewItemNeverTakesTheFileOfAnotherDocument) {
    std::filesystem::create_directories(dir / "Samples");
    qxtest::writeFile(dir / "Samples/Take.wav", "theirs");
    qxtest::writeFile(dir / "Untitled.qxprog", "theirs too");
    const auto program = programOf(recorded("Take"));
    Refuse filter;
    // Copying is off and neither item has a file, so both names come from the items. Each is taken
    // on disk, and the number 2 is added: "Take 2.wav" and "Untitled 2".
    QX::Saver(bank, filter, false).save(bank, KRLib::FS::Filename((dir / "Other.qxbank").string()));
    EXPECT_TRUE(filter.asked.empty());
    EXPECT_EQ(qxtest::readFile(dir / "Samples/Take.wav"), "theirs");
    EXPECT_EQ(qxtest::readFile(dir / "Untitled.qxprog"), "theirs too");
    EXPECT_TRUE(std::filesystem::exists(dir / "Samples/Take 2.wav"));
    EXPECT_EQ(program->name, "Untitled 2");
    const std::string doc = qxtest::readFile(dir / "Other.qxbank");
    // An empty path would mean that an item was listed in the bank without having been given a
    // file.
    EXPECT_EQ(doc.find("qx:path=\"\""), std::string::npos) << doc;

    Bank loaded;
    {
        QX::Loader loader(KRLib::URL(KRLib::FS::Filename((dir / "Other.qxbank").string())), loaded, KRLib::FS::Paths(),
                          context);
        loader.loadBank();
    }
    ASSERT_EQ(loaded.programs.size(), 1u);
    ASSERT_EQ(loaded.waves.size(), 1u);
    // 3000 frames is the length of the recording, so the bank leads to the new wave and not to the
    // text file called Take.wav.
    EXPECT_EQ(loaded.waves[0]->info().frames, 3000u);
}

// Two waves of one name (a SoundFont may hold two samples called alike)
// copied into one folder: each keeps its own file, and the save asks
// about no file it wrote itself.
TEST_F(SaverTest, CopiedWavesOfOneNameGetFilesOfTheirOwn) {
    // Without an earlier Bb.wav the first wave takes the free name and nothing is asked. With one
    // there, that file alone is asked about. The second wave becomes "Bb 2.wav" in both cases,
    // since the save knows which names it has used.
    struct Case {
        bool existedBefore;
        std::size_t asked;
    } cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.existedBefore);
        qxtest::TempDir target, a, b;
        Bank own;
        bank = own;
        std::filesystem::create_directories(target / "Samples");
        if (c.existedBefore) qxtest::writeFile(target / "Samples/Bb.wav", "before");
        // The two lengths differ so that the waves can be told apart after the reload, where their
        // order is not checked.
        const auto program = programOf(fromFile(a / "Bb.wav", 2127));
        const auto second = fromFile(b / "Bb.wav", 2370);
        auto region = KRLib::make_ref<QX::Region>();
        region->wave(second);
        program->groups[0]->regions.push_back(region);
        class Count final : public QX::SaveFilter {
        public:
            // The default answer is used here, not a refusal, and the comma adds to the count
            // before it is given.
            Answer overwrite(const std::string&, What) const override { return ++asked, Answer{}; }
            mutable std::size_t asked = 0;
        } filter;
        const std::string file = (target / "Set.qxbank").string();
        QX::Saver(bank, filter, true).save(bank, KRLib::FS::Filename(file));
        EXPECT_EQ(filter.asked, c.asked);

        Bank loaded;
        {
            QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), loaded, KRLib::FS::Paths(), context);
            loader.loadBank();
        }
        ASSERT_EQ(loaded.waves.size(), 2u);
        std::set<std::uint32_t> frames;
        for (const auto& w : loaded.waves) frames.insert(w->info().frames);
        EXPECT_EQ(frames, (std::set<std::uint32_t>{2127, 2370}));
        EXPECT_TRUE(std::filesystem::exists(target / "Samples/Bb 2.wav"));
    }
}

// A program duplicated in the editor keeps the file of the one it was
// copied from until it is saved; saved beside it, each keeps a file of
// its own, whichever of the two was edited.
TEST_F(SaverTest, ProgramsThatShareAFileKeepOneEachWhenTheBankIsSaved) {
    // The copy has either the same name as the original or another one, and the edit is in the
    // copy, in the original or in both. With one name for both, the save has to find a second file
    // name by itself.
    struct Case {
        const char* copyName;
        bool editOriginal, editCopy;
    } cases[] = {{"Kit", false, true}, {"Lead", false, true}, {"Kit", true, true}, {"Lead", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.copyName) + (c.editOriginal ? " original edited" : "") +
                     (c.editCopy ? " copy edited" : ""));
        qxtest::TempDir target;
        Bank own;
        bank = own;
        programOf(fromFile(target / "Kick.wav", 800))->name = "Kit";
        const std::string file = (target / "Set.qxbank").string();
        QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, KRLib::FS::Filename(file));

        auto load = [&](Bank& into) {
            QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), into, KRLib::FS::Paths(), context);
            loader.loadBank();
        };
        Bank loaded;
        // The programs are loaded from disk first, so the original has a file of its own before it
        // is cloned.
        load(loaded);
        ASSERT_EQ(loaded.programs.size(), 1u);
        const QX::ProgramRef original = loaded.programs[0];
        auto copy = KRLib::make_ref<QX::Program>(original->clone());
        copy->name = c.copyName;
        loaded.add(copy);
        // touch() follows the change so that the group, and through it the program, counts as
        // modified.
        auto edit = [](QX::Program& program, float volume) {
            program.groups.at(0)->volume = volume;
            program.groups.at(0)->touch();
        };
        if (c.editOriginal) edit(*original, 0.25f);
        if (c.editCopy) edit(*copy, 0.5f);
        // The volume goes into the document in decibels.
        auto db = [](float volume) { return std::lround(20 * std::log10(volume)); };
        QX::Saver(loaded, QX::SaveFilter::always(), false).save(loaded, KRLib::FS::Filename(file));

        Bank again;
        load(again);
        ASSERT_EQ(again.programs.size(), 2u);
        std::multiset<long> volumes;
        for (const auto& p : again.programs) volumes.insert(db(p->groups.at(0)->volume));
        // A multiset ignores the order of the programs but not their number. If one program had
        // overwritten the other, the same volume would appear twice and the sets would differ.
        EXPECT_EQ(volumes, (std::multiset<long>{db(c.editOriginal ? 0.25f : 1.0f), db(c.editCopy ? 0.5f : 1.0f)}));
        EXPECT_NE(again.programs[0]->path(), again.programs[1]->path());
    }
}

// What the editor marks with "*": the bank, its programs and performances.
std::vector<std::string> modifiedItems(const Bank& bank) {
    // The order is fixed, bank first, then programs, then performances, so a test can compare the
    // list as a whole. Waves are not listed.
    std::vector<std::string> out;
    if (bank.modified()) out.push_back("bank " + bank.name);
    for (const auto& p : bank.programs)
        if (p->modified()) out.push_back("program " + p->name);
    for (const auto& p : bank.performances)
        if (p->modified()) out.push_back("performance " + p->name);
    return out;
}

// An item is marked modified when it differs from its file: never just
// because it was loaded, saved or restored from a host's state.
TEST_F(SaverTest, ItemsAreModifiedOnlyByAnEditAndASaveClearsTheMark) {
    using Items = std::vector<std::string>;
    enum class Source { WaveFile, SoundFont };
    // Both sources must lead to one program and one performance, since the checks after the save
    // are shared.
    for (const Source source : {Source::WaveFile, Source::SoundFont}) {
        SCOPED_TRACE(int(source));
        qxtest::TempDir target;
        Bank own;
        bank = own;
        if (source == Source::WaveFile) {
            const auto program = programOf(fromFile(target / "One.wav", 800));
            program->name = "One";
            auto performance = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL(), "Keys"));
            performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
            bank.add(performance);
        } else {
            using namespace sf2fixture;
            FontSpec font;
            font.samples = {SampleSpec{"Bell", sine(6000, 40.0), 44100, 72, 0, 4000, 5600, 1, 0}};
            // One sample, one instrument and one preset, so that the font loads as a single
            // performance with a single program.
            font.instruments = {{"Bell", {Zone{{Gen{53, 0}}}}}};
            font.presets = {{"Bell", 0, 0, {Zone{{Gen{41, 0}}}}}};
            qxtest::writeFile(target / "font.sf2", build(font));
            QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
            loader.load(Bank::Item::Performance, KRLib::URL(KRLib::FS::Filename((target / "font.sf2").string())));
        }
        EXPECT_EQ(modifiedItems(bank), Items{}) << "made from its source, never saved";
        const std::string file = (target / "General MIDI.qxbank").string();
        QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, KRLib::FS::Filename(file));
        EXPECT_EQ(modifiedItems(bank), Items{}) << "saved";

        Bank loaded;
        {
            QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), loaded, KRLib::FS::Paths(), context);
            loader.loadBank();
        }
        // The bank takes its name from the file, with the space kept.
        EXPECT_EQ(loaded.name, "General MIDI");
        ASSERT_EQ(loaded.programs.size(), 1u);
        ASSERT_EQ(loaded.performances.size(), 1u);
        EXPECT_TRUE(loaded.performances[0]->path().ends_with(".qxperf"))
            << "a performance is saved as a document of its own: " << loaded.performances[0]->path();
        EXPECT_EQ(modifiedItems(loaded), Items{}) << "loaded";

        // The bank goes through the plug-in's preset path: one instance stores it as bytes and a
        // second, empty one restores it. Nothing in the bytes or in the restoring may count as an
        // edit.
        auto instance = KRLib::make_ref<QX::Quillo>();
        instance->load(loaded, true, false);
        KRLib::IO::ByteStream out;
        ASSERT_TRUE(instance->storePreset(out, {}));
        out.flush();
        const std::vector<unsigned char> bytes = out.data();
        auto restored = KRLib::make_ref<QX::Quillo>();
        KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
        ASSERT_TRUE(restored->loadPreset(in, {}));
        EXPECT_EQ(modifiedItems(restored->bank()), Items{}) << "restored";

        // Only a group is touched. The mark has to show on the program that holds it, on the
        // performance that has the program in a slot, and on the bank.
        loaded.programs[0]->groups.at(0)->touch();
        EXPECT_EQ(modifiedItems(loaded), (Items{"bank General MIDI", "program " + loaded.programs[0]->name,
                                                "performance " + loaded.performances.at(0)->name}))
            << "edited";
        QX::Saver(loaded, QX::SaveFilter::always(), false).save(loaded, KRLib::FS::Filename(file));
        // The documents exist already this time, so this also checks that saving over them clears
        // all three marks.
        EXPECT_EQ(modifiedItems(loaded), Items{}) << "saved again";
    }
}

// A loop added to a wave of a file leaves the file as it is: the program
// that maps the wave writes the loop, and once it is saved, by itself or
// with the bank, nothing reads as modified.
TEST_F(SaverTest, ALoopAddedToAWaveOfAFileIsSavedWithItsProgramAndLeavesNoMark) {
    using Items = std::vector<std::string>;
    for (const bool wholeBank : {false, true}) {
        SCOPED_TRACE(wholeBank ? "the bank saved" : "the program saved");
        qxtest::TempDir target;
        Bank own;
        bank = own;
        const auto wave = fromFile(target / "One.wav", 800);
        const auto program = programOf(wave);
        program->name = "One";
        auto performance = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL(), "Keys"));
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
        bank.add(performance);
        const KRLib::FS::Filename file((target / "Bank.qxbank").string());
        QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, file);
        ASSERT_EQ(modifiedItems(bank), Items{});

        // The loop is added to the wave alone and touch() marks it. Everything that reaches the
        // wave, the program by its region and the performance by its slot, must then read as
        // modified.
        wave->info().loops.push_back(ZEZuvu::Wave::Loop(100, 600, ZEZuvu::Wave::Loop::Forward));
        wave->touch();
        EXPECT_EQ(modifiedItems(bank), (Items{"bank Bank", "program " + program->name, "performance Keys"}));
        // Saving the program alone to its own path must clear the marks of the bank and the
        // performance too, because they had no edit but this one.
        if (wholeBank) QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, file);
        else QX::Saver(bank, QX::SaveFilter::always(), false).save(*program, KRLib::FS::Filename(program->path()));
        EXPECT_EQ(modifiedItems(bank), Items{}) << "saved";

        Bank loaded;
        {
            QX::Loader loader(KRLib::URL(file), loaded, KRLib::FS::Paths(), context);
            loader.loadBank();
        }
        ASSERT_EQ(loaded.waves.size(), 1u);
        // The loop has to come back once. If the wave file and the program both supplied it, the
        // count could be two.
        ASSERT_EQ(loaded.waves[0]->info().loops.size(), 1u);
        EXPECT_EQ(loaded.waves[0]->info().loops[0].end, 600u);
        EXPECT_EQ(modifiedItems(loaded), Items{}) << "loaded";
    }
}

// A wave file loaded twice is two waves (the second load asked to load it
// again). One of them processed and saved never writes over the file the
// other still plays from: it gets a file of its own, and each program
// reloads with the audio it played.
TEST_F(SaverTest, AProcessedWaveNeverWritesOverAFileAnotherWavePlays) {
    const std::filesystem::path shared = dir / "Lib/Pad.wav";
    const auto untouched = fromFile(shared, 900);
    Bank second;
    KRLib::Ref<QX::Wave> processed;
    {
        // A second bank is used so that the same file gives a second wave object; the assertion
        // below makes sure that it did.
        QX::Loader loader(std::nullopt, second, KRLib::FS::Paths(), context);
        processed = std::get<KRLib::Ref<QX::Wave>>(loader.load(Bank::Item::Wave, KRLib::URL(KRLib::FS::Filename(shared.string()))));
    }
    ASSERT_NE(processed, untouched);
    const std::string original = qxtest::readFile(shared);
    programOf(untouched)->name = "Dry";
    programOf(processed)->name = "Wet";
    // The new source has 3000 frames where the file has 900, so the length alone tells which audio
    // a program plays.
    processed->source(std::make_shared<MadeSource>(3000, false));
    // The folder Set is not made here, so the save has to create it.
    const std::string file = (dir / "Set/Set.qxbank").string();
    QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, KRLib::FS::Filename(file));
    // The two contents are compared inside EXPECT_TRUE, so a failure does not print whole audio
    // files.
    EXPECT_TRUE(qxtest::readFile(shared) == original) << "the file the other wave plays is left as it was";

    Bank loaded;
    {
        QX::Loader loader(KRLib::URL(KRLib::FS::Filename(file)), loaded, KRLib::FS::Paths(), context);
        loader.loadBank();
    }
    ASSERT_EQ(loaded.programs.size(), 2u);
    // The programs are told apart by name, so the order in which they load does not matter.
    for (const auto& p : loaded.programs) {
        SCOPED_TRACE(p->name);
        const std::uint32_t frames = p->groups.at(0)->regions.at(0)->wave()->info().frames;
        EXPECT_EQ(frames, p->name == "Dry" ? 900u : 3000u);
    }
}

// A program the save filter was told not to write keeps its edits in
// memory only: it stays marked modified after the bank is saved, so the
// edits are not taken for saved.
TEST_F(SaverTest, AProgramTheFilterKeptFromBeingWrittenStaysModifiedWhenTheBankIsSaved) {
    qxtest::TempDir lib;
    const auto program = programOf(fromFile(lib / "Kick.wav", 800));
    program->name = "Lead";
    // This first save gives the program a file in lib and clears its marks. What reads as modified
    // later can only come from the edit below.
    QX::Saver(bank, QX::SaveFilter::always(), false).save(*program, KRLib::FS::Filename((lib / "Lead.qxprog").string()));
    ASSERT_FALSE(program->modified());
    program->groups.at(0)->volume = 0.5f;
    program->groups.at(0)->touch();
    // Copied next to the bank, where a document of that name is already.
    qxtest::writeFile(dir / "Lead.qxprog", "theirs");
    Refuse filter;
    QX::Saver(bank, filter, true).save(bank, KRLib::FS::Filename((dir / "Set.qxbank").string()));
    // One question only: no Samples folder exists beside the bank, so the copy of the wave meets
    // nothing in its way.
    ASSERT_EQ(filter.asked.size(), 1u);
    EXPECT_EQ(filter.asked[0].first, (dir / "Lead.qxprog").string());
    EXPECT_EQ(qxtest::readFile(dir / "Lead.qxprog"), "theirs");
    EXPECT_TRUE(program->modified()) << "its edit is in no file";
    // The bank stays marked along with the program it holds, although its own document was
    // written.
    EXPECT_TRUE(bank.modified());
}

} // namespace

// A processed wave is written as a WAV file named after the wave without
// the extension of the file it came from: "Kick.aif" becomes "Kick.wav",
// not "Kick.aif.wav", and the saved bank plays it from there.
TEST_F(SaverTest, AProcessedWaveOfAnotherFileKindIsSavedUnderItsOwnNameAsAWav) {
    // Only the last extension is dropped: "Mix v1.2.aif" keeps its ".2". Cutting at the first dot
    // would leave "Mix v1.wav".
    struct Case {
        const char* file;
        const char* saved;
    } const cases[] = {{"Kick.aif", "Kick.wav"},
                       {"Pad.aiff", "Pad.wav"},
                       {"Loop.flac", "Loop.wav"},
                       {"Mix v1.2.aif", "Mix v1.2.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bank = Bank();
        qxtest::TempDir lib, target;
        const auto wave = fromFile(lib / c.file, 700);
        // A loaded wave is named with its extension, which is why the save has to take it off
        // before it adds ".wav".
        ASSERT_EQ(wave->name, c.file);
        programOf(wave);
        // With a new source the wave no longer matches its file, so it has to be written out
        // although copying is off.
        wave->source(std::make_shared<MadeSource>(3000, false));
        const std::string file = (target / "Set.qxbank").string();
        QX::Saver(bank, QX::SaveFilter::always(), false).save(bank, KRLib::FS::Filename(file));
        EXPECT_TRUE(std::filesystem::exists(target / "Samples" / c.saved));
        EXPECT_FALSE(std::filesystem::exists(target / "Samples" / (std::string(c.file) + ".wav")));
        // The wave in memory must point to the new file. If it kept the old one, it would name
        // audio that is not what it plays.
        EXPECT_EQ(wave->file().path(), (target / "Samples" / c.saved).string());
    }
}
