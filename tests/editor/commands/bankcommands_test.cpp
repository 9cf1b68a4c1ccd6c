// Loading and saving banks and performances as a user does it: through the
// file chooser (its answers scripted), the loader and the saver.
#include "editor/commands/bankcommands.h"
#include "editor/commands/performancecommands.h"
#include "editor/commands/maintenance.h"
#include "editor/commands/programfilecommands.h"
#include "foundation/nssupport.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "plugin/registry.h"
#include "sampler/formats/safename.h"
#include "tests/editor/commands/bankcommands_fixture.h"
#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/formats/loading/sf2fixture.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace cmd = QX::Ui;
using bankcommands_fixture::lists;
using editorfixture::EditorRig;

std::vector<std::string> reported;
void keepReport(std::string const&, std::string const& message) { reported.push_back(message); }

// Every file below a folder, by its relative path, with its bytes.
std::map<std::string, std::string> filesIn(fs::path const& folder) {
    std::map<std::string, std::string> out;
    for (auto const& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).string()] = qxtest::readFile(e.path());
    return out;
}

// Frames made in memory that fail half way through being written.
std::vector<std::string> keys(std::map<std::string, std::string> const& files) {
    std::vector<std::string> out;
    for (auto const& [k, v] : files) out.push_back(k);
    return out;
}

class FailingSource final : public ZEZuvu::Wave::Source {
public:
    explicit FailingSource(ZEZuvu::Wave::DataInfo info) : Source(info), data_(info.frames, 1) {}
    ZEZuvu::Wave::Data load(unsigned offset, unsigned frames) const override {
        return ZEZuvu::Wave::Data(data_, offset, frames);
    }
    void process(const ZEZuvu::Wave::ProcessCallback& callback, unsigned offset, unsigned frames,
                 unsigned = 0) const override {
        const unsigned n = std::min(frames, data_.frames - offset) / 2;
        callback(ZEZuvu::Wave::Data(data_, offset, n), 0, n);
        throw std::runtime_error("disk full");
    }

private:
    ZEZuvu::Wave::Data data_;
};

class BankFiles : public ::testing::Test {
protected:
    void SetUp() override {
        formatsfixture::useBundleSchemas();
        reported.clear();
        ZEZuvu::setExceptionHandler(&keepReport);
        // The settings file outlives an instance: start from the defaults.
        settings.bankSaveCopyContent = false;
        settings.performanceSaveCopyContent = false;
        settings.autoCreateSoundItems = true;
        bank.name = "Set";
        bank.performances.front()->name = "Main";
    }
    void TearDown() override {
        ZEZuvu::setExceptionHandler(nullptr);
        EXPECT_EQ(qxpanels::pending(), 0u) << "a chooser that should have opened did not";
        qxpanels::clearScript();
    }
    // The next chooser picks the path, with "Copy content" set as given;
    // what it offered is kept.
    void choose(fs::path const& path, std::optional<bool> copyContent = std::nullopt, bool confirm = true) {
        qxpanels::script(qxpanels::FileAnswer{{path.string()}, confirm, [this, copyContent](NSSavePanel& p) {
                                                  offeredName = p.nameFieldStringValue;
                                                  ++choosers;
                                                  if (!copyContent) return;
                                                  // The chooser's check box, clicked when it differs.
                                                  id box = copyContentBox(p);
                                                  ASSERT_NE(box, nullptr);
                                                  if (objc::msg<NSInteger>(box, "state") != (*copyContent ? 1 : 0))
                                                      objc::msg<void>(box, "performClick:", id(nullptr));
                                              }});
    }
    // The accessory's "Copy content" check box.
    static id copyContentBox(NSSavePanel& p) {
        CFArrayRef views = p.accessoryView() ? objc::msg<CFArrayRef>(p.accessoryView(), "subviews") : nullptr;
        for (CFIndex i = 0; views && i < CFArrayGetCount(views); ++i) {
            id v = static_cast<id>(const_cast<void*>(CFArrayGetValueAtIndex(views, i)));
            if (objc::msg<BOOL>(v, "respondsToSelector:", sel_registerName("title")) &&
                KRLib::NSWCS(objc::msg<id>(v, "title")).str() == "Copy content")
                return v;
        }
        return nullptr;
    }

    qxtest::TempDir dir;
    EditorRig rig;
    cmd::Editor& ed = rig.editor();
    QX::Bank& bank = rig.bank();
    QX::Settings& settings = *rig.q->settings;
    std::string offeredName;
    int choosers = 0;
};

TEST_F(BankFiles, ABankSavedClearedAndLoadedAgainEqualsTheSavedOne) {
    const std::string saved = lists(bank);
    choose(dir / "one" / "Set.qxbank", true);
    cmd::saveBank(ed, false); // never saved: the chooser asks where
    EXPECT_EQ(offeredName, "Set");
    EXPECT_TRUE(reported.empty()) << reported.front();
    ASSERT_TRUE(fs::exists(dir / "one" / "Set.qxbank"));

    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
    cmd::clearBank(ed);
    ASSERT_NE(lists(bank), saved);

    choose(dir / "one" / "Set.qxbank");
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}}); // "Replace content?"
    cmd::loadBank(ed);
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_EQ(lists(bank), saved);
    EXPECT_EQ(ed.queue().size(), 0u) << "a loaded bank starts a new history";

    // Saved again with its content elsewhere, it writes the same files.
    choose(dir / "two" / "Set.qxbank", true);
    cmd::saveBank(ed, true);
    EXPECT_TRUE(reported.empty()) << reported.front();
    const auto first = filesIn(dir / "one"), second = filesIn(dir / "two");
    EXPECT_EQ(first.size(), second.size());
    for (auto const& [name, bytes] : first) {
        auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name << " missing from " << testing::PrintToString(keys(second));
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
}

// A bank file goes the road of every file from outside: it asks before it
// replaces the content, and Cancel leaves the bank and its history alone.
TEST_F(BankFiles, LoadingABankAsksBeforeItReplacesTheContent) {
    choose(dir / "Set.qxbank", true);
    cmd::saveBank(ed, false);
    ASSERT_TRUE(reported.empty()) << reported.front();
    const std::string saved = lists(bank);
    cmd::newPerformance(ed);
    const std::string changed = lists(bank);
    ASSERT_NE(changed, saved);
    const std::size_t history = ed.queue().size();
    for (const char* answer : {"Cancel", "Yes"}) {
        SCOPED_TRACE(answer);
        std::string asked;
        choose(dir / "Set.qxbank");
        qxpanels::script(qxpanels::AlertAnswer{answer, false, [&](NSAlert& a) {
                                                   asked = a.messageText + ": " + a.informativeText;
                                               }});
        cmd::loadBank(ed);
        EXPECT_TRUE(reported.empty()) << reported.front();
        EXPECT_EQ(asked, "Replace content?: Load bank? This will replace all sampler content.");
        if (std::string(answer) == "Cancel") {
            EXPECT_EQ(lists(bank), changed);
            EXPECT_EQ(ed.queue().size(), history);
        } else {
            EXPECT_EQ(lists(bank), saved);
            EXPECT_EQ(ed.queue().size(), 0u);
        }
    }
}

TEST_F(BankFiles, SavedDocumentsValidateAgainstTheBundlesSchemas) {
    choose(dir / "Set.qxbank", true);
    cmd::saveBank(ed, false);
    choose(dir / "Solo.qxperf");
    cmd::savePerformance(ed, true);
    const std::map<std::string, std::string_view> kinds = {
        {".qxbank", QX::Kind::bank}, {".qxperf", QX::Kind::performance}, {".qxprog", QX::Kind::program}};
    std::map<std::string, int> seen;
    for (auto const& [name, bytes] : filesIn(dir.path())) {
        const auto kind = kinds.find(fs::path(name).extension().string());
        if (kind == kinds.end()) continue;
        ++seen[kind->first];
        std::string lint;
        EXPECT_EQ(formatsfixture::xmllint(bytes, kind->second, &lint), 0) << name << ": " << lint;
    }
    EXPECT_EQ(seen[".qxbank"], 1);
    EXPECT_GE(seen[".qxperf"], 2); // the bank's two and the one saved alone
    EXPECT_EQ(seen[".qxprog"], 2);
}

// A bank just loaded is as its file holds it: nothing is left to save until
// it is changed, whether its waves were held in memory or live in files of
// their own.
TEST_F(BankFiles, ABankJustLoadedHasNothingToSave) {
    for (bool const files : {false, true}) {
        SCOPED_TRACE(files ? "waves in files" : "waves in memory");
        if (files) {
            QX::Bank b = rig.sines.bank;
            b.waves.clear();
            fs::create_directories(dir / "source");
            auto wave = modelfixture::fileWave(ed.waveContext(), dir / "source" / "Kick.wav",
                                               modelfixture::Note{4000, 1, 60});
            b.add(wave);
            for (auto const& g : rig.sines.program->groups)
                for (auto const& r : g->regions) r->wave(wave);
            ed.load(b, true, false);
        }
        const fs::path file = dir / (files ? "Files.qxbank" : "Set.qxbank");
        choose(file, false);
        cmd::saveBank(ed, true);
        ASSERT_TRUE(reported.empty()) << reported.front();
        EXPECT_FALSE(bank.modified()) << "a bank just saved is modified";
        qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
        cmd::clearBank(ed);
        choose(file);
        qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
        cmd::loadBank(ed);
        ASSERT_TRUE(reported.empty()) << reported.front();
        rig.render(4);
        EXPECT_FALSE(bank.modified());
        for (auto const& p : bank.performances) EXPECT_FALSE(p->modified()) << p->name;
        for (auto const& p : bank.programs) EXPECT_FALSE(p->modified()) << p->name;
        for (auto const& w : bank.waves) EXPECT_FALSE(w->modified()) << w->name;
    }
}

// The log tells of each file a load reads once, where the load reaches it,
// though the loader announces a document's wave for the wave and for the
// document.
TEST_F(BankFiles, TheLogNamesEachFileALoadReadsOnceInARow) {
    QX::Bank b = rig.sines.bank;
    b.waves.clear();
    fs::create_directories(dir / "source");
    auto wave = modelfixture::fileWave(ed.waveContext(), dir / "source" / "Kick.wav", modelfixture::Note{4000, 1, 60});
    b.add(wave);
    for (auto const& g : rig.sines.program->groups)
        for (auto const& r : g->regions) r->wave(wave);
    ed.load(b, true, false);
    const fs::path file = dir / "Set.qxbank";
    choose(file, false);
    cmd::saveBank(ed, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    std::vector<std::string> lines;
    KRLib::Logger& log = rig.q->logger;
    auto const level = log.level();
    log.level(KRLib::Logger::INFO);
    [[maybe_unused]] auto listening =
        log.addListener([&](KRLib::Logger::Record const& r) { lines.push_back(r.message); });
    choose(file);
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
    cmd::loadBank(ed);
    log.level(level);
    ASSERT_TRUE(reported.empty()) << reported.front();
    std::vector<std::string> loading;
    for (std::string const& l : lines)
        if (l.rfind("Loading ", 0) == 0) loading.push_back(l);
    EXPECT_NE(std::find(loading.begin(), loading.end(), "Loading " + KRLib::URL(KRLib::FS::Filename(
                                                                       (dir / "source" / "Kick.wav").string())).str()),
              loading.end())
        << testing::PrintToString(loading);
    EXPECT_EQ(std::adjacent_find(loading.begin(), loading.end()), loading.end()) << testing::PrintToString(loading);
}

TEST_F(BankFiles, APlainSaveWritesWhereTheBankCameFromUntilTheFileChangesOnDisk) {
    const fs::path file = dir / "Set.qxbank";
    choose(file, false);
    cmd::saveBank(ed, true);
    choose(file);
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
    cmd::loadBank(ed);
    ASSERT_EQ(choosers, 2);

    bank.quality = QX::Quality::High;
    cmd::saveBank(ed, false); // no chooser is scripted: none may open
    EXPECT_EQ(choosers, 2);
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_NE(qxtest::readFile(file).find("High"), std::string::npos);

    // Changed by someone else: the next plain save asks where.
    qxtest::writeFile(file, qxtest::readFile(file) + "\n");
    choose(dir / "Elsewhere.qxbank", std::nullopt, false);
    cmd::saveBank(ed, false);
    EXPECT_EQ(choosers, 3);
    EXPECT_FALSE(fs::exists(dir / "Elsewhere.qxbank"));
}

TEST_F(BankFiles, CopyContentPutsTheWavesBesideTheDocumentAndIsRememberedAfterASave) {
    // Waves that live in files of their own, outside the target folder.
    QX::Bank b = rig.sines.bank;
    b.waves.clear();
    fs::create_directories(dir / "source");
    auto wave = modelfixture::fileWave(ed.waveContext(), dir / "source" / "Kick.wav", modelfixture::Note{4000, 1, 60});
    b.add(wave);
    for (auto const& g : rig.sines.program->groups)
        for (auto const& r : g->regions) r->wave(wave);
    ed.load(b, true, false);
    struct Case {
        std::optional<bool> click; // the box as the user leaves it; none: cancelled
        bool copied;
        bool remembered;
    };
    // The box starts as the setting says; a cancelled chooser keeps it.
    const Case cases[] = {{true, true, true}, {std::nullopt, false, true}, {false, false, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const fs::path folder = dir / ("to" + std::to_string(n++));
        choose(folder / "Set.qxbank", c.click, c.click.has_value());
        cmd::saveBank(ed, true);
        EXPECT_EQ(fs::exists(folder / "Samples" / "Kick.wav"), c.copied);
        EXPECT_EQ(bool(settings.bankSaveCopyContent), c.remembered);
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// Audio processed in memory plays whole from memory; saved, the wave
// streams from its new file, and the regions that play it take their heads
// from there: the buffer of the whole wave they held played the file from
// its first frame, not from the start marker.
TEST_F(BankFiles, AProcessedWaveSavedStreamsFromItsStartMarker) {
    QX::Bank b = rig.sines.bank;
    b.waves.clear();
    fs::create_directories(dir / "source");
    const modelfixture::Note note{13230, 1, 60, 0, {}, 338, 13064};
    auto wave = modelfixture::fileWave(ed.waveContext(), dir / "source" / "Kick.wav", note);
    b.add(wave);
    for (auto const& g : rig.sines.program->groups)
        for (auto const& r : g->regions) {
            r->wave(wave);
            r->mode(QX::Mapping::Mode::DFD);
        }
    ed.load(b, true, false);
    std::vector<QX::RegionRef> regions;
    for (auto const& g : bank.programs.front()->groups)
        for (auto const& r : g->regions) regions.push_back(r);
    ASSERT_TRUE(regions.front()->dfd()) << "the wave streams";

    wave->source(std::make_shared<ZEZuvu::Wave::RamSource>(wave->info(), modelfixture::sine(note.frames, 1)));
    for (auto const& r : regions) r->initBuffer();
    ASSERT_FALSE(regions.front()->dfd()) << "processed audio plays from memory";
    choose(dir / "to" / "Set.qxbank", false);
    cmd::saveBank(ed, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    ASSERT_TRUE(regions.front()->dfd()) << "the saved wave streams from its file";
    for (auto const& r : regions) {
        ASSERT_TRUE(r->buffer());
        EXPECT_EQ(r->buffer()->range().start, note.start) << "the head starts at the start marker";
    }
    auto play = [&] {
        rig.left.clear();
        rig.send({enginefixture::on(60, 127)});
        rig.render(24);
        rig.send({enginefixture::off(60)});
        rig.render(24);
        return rig.left;
    };
    const std::vector<float> saved = play();
    for (auto const& r : regions) r->initBuffer();
    EXPECT_EQ(play(), saved) << "it plays as the regions' buffers loaded afresh";
}

TEST_F(BankFiles, TheSuggestedNameNeverLeavesTheChosenFolder) {
    for (const char* name : {"../../evil/Set", "a/b", "..", "Line\nbreak"}) {
        SCOPED_TRACE(name);
        bank.name = name;
        choose(dir / "x.qxbank", std::nullopt, false);
        cmd::saveBank(ed, true);
        EXPECT_EQ(offeredName, QX::safe_file_name(name));
        EXPECT_EQ(offeredName.find('/'), std::string::npos);
    }
}

TEST_F(BankFiles, ASaveThatFailsMidwayLeavesThePreviousFilesAsTheyWere) {
    choose(dir / "Set.qxbank", true);
    cmd::saveBank(ed, false);
    ASSERT_TRUE(reported.empty()) << reported.front();
    const auto before = filesIn(dir.path());
    ASSERT_TRUE(fs::exists(fs::path(KRLib::FS::Filename(bank.waves.front()->url).path()))) << "the wave was written";

    // The wave's frames are now made in memory and fail half way written.
    auto& wave = *bank.waves.front();
    wave.source(std::make_shared<FailingSource>(wave.info()));
    wave.touch();
    cmd::saveBank(ed, false); // where it was saved, no chooser
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported.front().find("disk full"), std::string::npos) << reported.front();
    EXPECT_EQ(filesIn(dir.path()), before) << "no file changed, none left behind";
    EXPECT_TRUE(bool(settings.bankSaveCopyContent)) << "the setting is as the last save left it";
}

TEST_F(BankFiles, LoadingAPerformanceAddsItAndSelectsIt) {
    choose(dir / "Solo.qxperf");
    cmd::savePerformance(ed, true);
    ASSERT_TRUE(reported.empty()) << reported.front();
    ed.perfs().insert(bank.performances.at(1), true);
    const std::size_t had = bank.performances.size();

    choose(dir / "Solo.qxperf");
    // The performance saved is the active one: loaded again as asked.
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
    cmd::loadPerformance(ed);
    EXPECT_TRUE(reported.empty()) << reported.front();
    ASSERT_EQ(bank.performances.size(), had + 1);
    EXPECT_EQ(bank.current.get(), bank.performances.back().get());
    EXPECT_EQ(ed.perfs().anchor(), had);
    ed.queue().undo();
    EXPECT_EQ(bank.performances.size(), had) << "the load is one undo step";

    // A cancelled chooser loads nothing.
    choose(dir / "Solo.qxperf", std::nullopt, false);
    cmd::loadPerformance(ed);
    EXPECT_EQ(bank.performances.size(), had);
}

} // namespace

namespace {

TEST_F(BankFiles, WritingADocumentOverAnotherFileAsksFirst) {
    // The chooser's own panel confirms the file it returns; the documents
    // the bank refers to are asked about by the save.
    choose(dir / "a" / "Set.qxbank", false);
    cmd::saveBank(ed, true);
    struct Case {
        const char* button;
        bool written;
    };
    for (const Case& c : {Case{"No", false}, Case{"Yes", true}}) {
        SCOPED_TRACE(c.button);
        const fs::path folder = dir / c.button;
        const fs::path other = folder / "Sines.qxprog";
        fs::create_directories(folder);
        qxtest::writeFile(other, "kept");
        std::string asked;
        choose(folder / "Set.qxbank", true);
        qxpanels::script(qxpanels::AlertAnswer{c.button, false, [&](NSAlert& a) {
                                                   asked = a.messageText + ": " + a.informativeText;
                                               }});
        cmd::saveBank(ed, true);
        EXPECT_EQ(asked, "Overwrite item?: " + other.string() + " already exists . Do you want to overwrite it?");
        EXPECT_EQ(qxtest::readFile(other) != "kept", c.written);
        EXPECT_TRUE(fs::exists(folder / "Second.qxprog"));
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

} // namespace

namespace {

TEST_F(BankFiles, NamesOfTheBanksItemsNeverWriteOutsideTheChosenFolder) {
    const char* hostile[] = {"../../escape/p", "/etc/passwd", "..", "tab\there\x01", "a/../../b"};
    bank.programs.at(0)->name = hostile[0];
    bank.programs.at(1)->name = hostile[1];
    bank.performances.at(0)->name = hostile[2];
    bank.performances.at(1)->name = hostile[3];
    for (std::size_t i = 0; i < bank.waves.size(); ++i) bank.waves[i]->name = hostile[4 - i % 2] + std::to_string(i);
    const fs::path folder = dir / "deep" / "target";
    choose(folder / "Set.qxbank", true);
    cmd::saveBank(ed, true);
    EXPECT_TRUE(reported.empty()) << reported.front();
    std::size_t written = 0;
    for (auto const& e : fs::recursive_directory_iterator(dir.path())) {
        if (!e.is_regular_file()) continue;
        ++written;
        const fs::path relPath = fs::relative(e.path(), folder);
        const std::string rel = relPath.string();
        for (auto const& part : relPath) EXPECT_NE(part, "..") << e.path() << " is outside the chosen folder";
        for (char ch : rel) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << rel;
    }
    // The bank, two programs, two performances and three waves.
    EXPECT_EQ(written, 8u);

    // And they load back whole.
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
    cmd::clearBank(ed);
    choose(folder / "Set.qxbank");
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
    cmd::loadBank(ed);
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_EQ(bank.programs.size(), 2u);
    EXPECT_EQ(bank.performances.size(), 2u);
    EXPECT_EQ(bank.waves.size(), 3u);
}

} // namespace

namespace {

// An item imported from another format has no document of its own: a plain
// save asks where to write, and the file it came from stays as it was. The
// chooser is cancelled here, so nothing at all may be written.
TEST_F(BankFiles, APlainSaveOfAnImportedItemAsksWhereAndLeavesItsSourceAlone) {
    enum class What { Performance, Program, Wave };
    struct Case {
        What what;
        const char* file; // the foreign file the item came from
    };
    const Case cases[] = {
        {What::Performance, "Font.sf2"}, {What::Performance, "Piano.sfz"}, {What::Performance, "Piano.exs"},
        {What::Performance, "Piano.akp"}, {What::Performance, "Loop.wav"},  {What::Program, "Font.sf2"},
        {What::Program, "Piano.sfz"},     {What::Program, "Piano.exs"},     {What::Program, "Piano.akp"},
        {What::Program, "Loop.wav"},      {What::Program, "Other.qxperf"},  {What::Wave, "Loop.aif"},
        {What::Wave, "Loop.flac"},        {What::Wave, "Loop.ogg"},
    };
    QX::Ui::SlotEditor slot(ed, bank.current->slots.front());
    slot.waves.insert_at(0, true);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path folder = dir / std::to_string(row++);
        fs::create_directories(folder);
        const fs::path source = folder / c.file;
        const std::string bytes = std::string("not a document of the item's kind: ") + c.file;
        qxtest::writeFile(source, bytes);
        const KRLib::FS::Filename name(source.string());
        const int asked = choosers;
        choose(folder / "Chosen", std::nullopt, false);
        switch (c.what) {
        case What::Performance:
            bank.current->ZEZuvu::SoundItem::update(name, "Imported");
            cmd::savePerformance(ed, false);
            break;
        case What::Program:
            slot.program().ZEZuvu::SoundItem::update(name, "Imported");
            cmd::saveProgram(slot, false);
            break;
        case What::Wave:
            slot.wave()->ZEZuvu::SoundItem::update(name);
            cmd::saveWave(slot, false);
            break;
        }
        EXPECT_EQ(choosers, asked + 1) << "a plain save must ask where";
        EXPECT_EQ(qxtest::readFile(source), bytes);
        EXPECT_EQ(keys(filesIn(folder)), std::vector<std::string>{c.file});
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// The road a user takes: a performance loaded from a SoundFont carries the
// font's URL; saving it asks for a name and leaves the font whole.
TEST_F(BankFiles, SavingAPerformanceLoadedFromASoundFontNeverWritesOverTheFont) {
    sf2fixture::FontSpec font;
    font.samples.push_back({"Sine", sf2fixture::sine(2000, 100.0), 44100, 69});
    font.instruments.push_back({"Sine", {sf2fixture::Zone{{sf2fixture::Gen{53, 0}}}}});
    font.presets.push_back({"Piano 1", 0, 0, {sf2fixture::Zone{{sf2fixture::Gen{41, 0}}}}});
    const fs::path file = dir / "Font.sf2";
    const std::string bytes = sf2fixture::build(font);
    qxtest::writeFile(file, bytes);
    choose(file);
    cmd::loadPerformance(ed);
    ASSERT_TRUE(reported.empty()) << reported.front();
    ASSERT_EQ(bank.current->name, "Font.sf2");

    choose(dir / "Font.qxperf");
    cmd::savePerformance(ed, false);
    EXPECT_EQ(choosers, 2) << "the plain save asks where";
    EXPECT_EQ(qxtest::readFile(file), bytes);
    EXPECT_TRUE(fs::exists(dir / "Font.qxperf"));
    // Saved once as a document, the next plain save goes there unasked.
    cmd::savePerformance(ed, false);
    EXPECT_EQ(choosers, 2);
    EXPECT_EQ(qxtest::readFile(file), bytes);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

} // namespace
