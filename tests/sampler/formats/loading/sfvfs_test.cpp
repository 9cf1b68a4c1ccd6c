#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/filename.h"
#include "foundation/vfs.h"
#include "plugin/wave/wavesource.h"
#include "sampler/formats/sfvfs.h"
#include "sampler/formats/soundfont.h"
#include "sampler/model.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"

namespace {

using namespace sf2fixture;
using QX::SFVFSItem;

// Headers 0 and 1 form a linked stereo pair and header 2 is mono. Generator 53 picks a sample and
// 41 an instrument, both by index, so either preset plays only "Bell".
FontSpec folderFont() {
    FontSpec f;
    f.samples = {{"Left", sine(500, 50.0), 44100, 60, 0, 0, 0, 4, 1},
                 {"Right", sine(500, 25.0), 44100, 60, 0, 0, 0, 2, 0},
                 {"Bell", sine(800, 40.0), 32000, 72, 0, 0, 0, 1, 0}};
    f.instruments = {{"Bells", {Zone{{Gen{53, 2}}}}}};
    f.presets = {{"Late", 3, 0, {Zone{{Gen{41, 0}}}}}, {"Early", 1, 0, {Zone{{Gen{41, 0}}}}}};
    return f;
}

class SFVFSTest : public ::testing::Test {
protected:
    SFVFSTest() : path((dir / "Folder Font.sf2").string()) { qxtest::writeFile(path, build(folderFont())); }
    KRLib::URL sf2(const std::string& rest) const {
        return KRLib::URL("sf2://" + KRLib::URL(KRLib::FS::Filename(path)).str().substr(7) + rest);
    }
    // Must stay declared before path, whose initializer already uses it.
    qxtest::TempDir dir;
    std::string path;
    QX::DeferredWaveContext context;
    QX::ProcessCallbacks callbacks;
};

TEST_F(SFVFSTest, TheFileIsAFolderOfItsSampleListAndPresets) {
    const KRLib::VFS::ItemRef file = KRLib::VFS::open(sf2(""));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFolder());
    const auto items = file->list();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->name(), "<samples>");
    EXPECT_EQ(items[1]->name(), "Early");
    EXPECT_EQ(items[2]->name(), "Late");
    const auto samples = items[0]->list();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0]->name(), "Seft") << "the channel letter of a linked pair becomes S";
    // The pair takes up headers 0 and 1, so the second listed sample has reference 2, not 1.
    EXPECT_EQ(std::string(samples[1]->url().ref()), "2") << "a sample is named by its first header";
    EXPECT_EQ(samples[1]->size(), 800u * 2);
    EXPECT_TRUE(samples[1]->isFile());
    EXPECT_EQ(SFVFSItem::type(sf2("")), std::nullopt);
    // Header 0 is "Late", although it is listed last.
    EXPECT_EQ(SFVFSItem::type(sf2("?presets#0")), QX::Bank::Item::Program);
}

TEST_F(SFVFSTest, ItemsOfOnePathShareOneReaderWhileAnyLives) {
    const KRLib::VFS::ItemRef a = KRLib::VFS::open(sf2("?samples#2"));
    const KRLib::VFS::ItemRef b = KRLib::VFS::open(sf2(";name=Bell?samples"));
    EXPECT_TRUE(*a == *b);
    // Only the raw pointer is kept from the returned handle; a and b stay alive through the
    // comparison, which is what keeps the reader in place.
    const QX::SoundFont* reader = QX::find_sf2(sf2("")).get();
    EXPECT_EQ(static_cast<const SFVFSItem&>(*a).font().get(), reader);
}

TEST_F(SFVFSTest, PresetReferencesUseTheHeaderIndexOnEverySide) {
    QX::Bank bank;
    // Header 1 is "Early", which sorts first.
    const QX::Bank::Loaded early = SFVFSItem::load(sf2("?presets#1"), bank, context, callbacks);
    const QX::ProgramRef program = std::get<QX::ProgramRef>(early);
    EXPECT_EQ(program->name, "Early");
    EXPECT_EQ(program->url, sf2("?presets#1")) << "the program's own URL reads back as the same preset";
    EXPECT_EQ(bank.programs.size(), 1u);
    EXPECT_EQ(bank.waves.size(), 1u) << "the preset's waves come along";
    const QX::Bank::Loaded byName = SFVFSItem::load(sf2(";name=Late?presets"), bank, context, callbacks);
    EXPECT_EQ(std::get<QX::ProgramRef>(byName)->name, "Late");
    // Caught by hand instead of with EXPECT_THROW, because the message has to repeat the URL that
    // failed.
    try {
        SFVFSItem::load(sf2(";name=Nothing?presets"), bank, context, callbacks);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not resolve item: " + sf2(";name=Nothing?presets").str());
    }
}

// A URL's path names a file: "+" there is a plus, written as it is (other
// programs) or escaped (ours), and a space is another file. Each font keeps
// its own reader, also after every reader was let go and is opened again.
TEST_F(SFVFSTest, APlusInTheFontsFileNameIsAPlusNotASpace) {
    const std::filesystem::path plus = dir / "Plus+Font.sf2", space = dir / "Plus Font.sf2";
    // The two fonts differ in their single preset's name, so the listing reveals which file was
    // really opened.
    for (const auto& [file, preset] : {std::pair{plus, "Plus"}, std::pair{space, "Space"}}) {
        FontSpec f = folderFont();
        f.presets = {{preset, 0, 0, {Zone{{Gen{41, 0}}}}}};
        qxtest::writeFile(file, build(f));
    }
    const std::string folder(KRLib::URL(KRLib::FS::Filename(dir.path().string())).path());
    struct Case {
        std::string path;
        std::filesystem::path file;
        const char* preset;
    } cases[] = {
        {folder + "/Plus+Font.sf2", plus, "Plus"},
        {folder + "/Plus%2BFont.sf2", plus, "Plus"},
        {folder + "/Plus%20Font.sf2", space, "Space"},
    };
    for (int round = 0; round < 2; ++round) {
        // Declared inside the round, so its items are let go at the end of each one and the second
        // round has to open the fonts anew.
        std::vector<KRLib::VFS::ItemRef> open;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path + " round " + std::to_string(round));
            const KRLib::URL url("sf2://" + c.path);
            const KRLib::VFS::ItemRef item = KRLib::VFS::open(url);
            ASSERT_TRUE(item);
            const auto items = item->list();
            // The sample folder and the one preset.
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[1]->name(), c.preset);
            EXPECT_EQ(item->path(), c.file.string());
            EXPECT_EQ(item->size(), std::filesystem::file_size(c.file));
            EXPECT_EQ(QX::sf2_file(url).path(), c.file.string());
            open.push_back(item);
        }
        ASSERT_EQ(open.size(), 3u);
        const auto reader = [&](std::size_t i) { return static_cast<const SFVFSItem&>(*open[i]).font().get(); };
        EXPECT_EQ(reader(0), reader(1));
        EXPECT_NE(reader(0), reader(2));
    }
}

TEST_F(SFVFSTest, AWaveSavedWithASampleUrlFindsItsDataAgain) {
    const KRLib::URL url = sf2("?samples#2");
    const ZEZuvu::Wave::File file(url);
    EXPECT_EQ(file.info().rate, 32000u);
    EXPECT_EQ(file.info().frames, 800u);
    const ZEZuvu::Wave::Data data = file.source()->load(0, 800);
    // Frame 10 is the peak of a 40-frame cycle, 16000 / 32768 = 0.48828125, so silence or a
    // shifted start would not pass.
    EXPECT_FLOAT_EQ(data.channel(0)[10], float(sine(800, 40.0)[10]) / 32768.f);
}

} // namespace
