#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/filename.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "sampler/model.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"

namespace {

using QX::Bank;
using QX::Loader;

KRLib::URL fileOf(const std::filesystem::path& p) {
    return KRLib::URL(KRLib::FS::Filename(p.string()));
}

class Finder final : public QX::FindMissing {
public:
    std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>&, const KRLib::URL&) override {
        ++asked;
        return where;
    }
    bool failIgnore(const KRLib::URL& url) override {
        ignored.push_back(url.str());
        return ignore;
    }
    std::optional<KRLib::URL> where;
    bool ignore = false;
    int asked = 0;
    std::vector<std::string> ignored;
};

class LoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QX::DocumentSchemas::source([](const std::string& resource) {
            return qxtest::readFile(std::filesystem::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
        });
    }
    void sine(const std::filesystem::path& p) {
        std::filesystem::create_directories(p.parent_path());
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1", p.string(), "synth",
                                      "0.1", "sine", "440"}),
                  0);
    }
    qxtest::TempDir dir;
    Bank bank;
    QX::DeferredWaveContext context;
    Finder finder;
};

TEST_F(LoaderTest, AWaveThatMovedIsFoundAndKeepsTheRestOfItsUrl) {
    sine(dir / "New/Kick.wav");
    finder.where = fileOf(dir / "New/Kick.wav");
    {
        Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context, QX::LoadFilter::none(), finder);
        const QX::LoadResult r = loader.load(Bank::Item::Wave, fileOf(dir / "Old/Kick.wav"));
        ASSERT_TRUE(std::holds_alternative<KRLib::Ref<QX::Wave>>(r));
        EXPECT_EQ(std::get<KRLib::Ref<QX::Wave>>(r)->url, fileOf(dir / "New/Kick.wav"));
        // The same file again is the same item: the filter finds it in the bank.
        loader.load(Bank::Item::Wave, fileOf(dir / "New/Kick.wav"));
    }
    EXPECT_EQ(bank.waves.size(), 1u);
    EXPECT_EQ(finder.asked, 1);
}

TEST_F(LoaderTest, FailuresEndTheLoadUnlessTheFinderLetsThemGo) {
    qxtest::writeFile(dir / "Broken.wav", "RIFF....WAVEjunk");
    {
        Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context, QX::LoadFilter::none(), finder);
        try {
            loader.load(Bank::Item::Wave, fileOf(dir / "Broken.wav"));
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Could not load " + fileOf(dir / "Broken.wav").str());
        }
        EXPECT_THROW(loader.load(Bank::Item::Wave, fileOf(dir / "Missing.wav")), std::runtime_error);
        finder.ignore = true;
        const QX::LoadResult r = loader.load(Bank::Item::Wave, fileOf(dir / "Missing.wav"));
        EXPECT_EQ(std::get<KRLib::Ref<QX::Wave>>(r), QX::Wave::none());
        EXPECT_EQ(bank.waves.size(), 1u) << "the placeholder holds its place until the load ends";
    }
    EXPECT_TRUE(bank.waves.empty()) << "and goes with the top loader";
}

TEST_F(LoaderTest, AbortingIsNeverTurnedIntoAPlaceholder) {
    class Aborting final : public QX::LoadFilter {
    public:
        QX::LoadResult loaded(Bank::Item, const KRLib::URL&) const override { throw QX::AbortLoading(); }
    } aborting;
    finder.ignore = true;
    Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context, aborting, finder);
    EXPECT_THROW(loader.load(Bank::Item::Wave, fileOf(dir / "Missing.wav")), QX::AbortLoading);
    qxtest::writeFile(dir / "There.qxprog", "x");
    EXPECT_THROW(loader.load(Bank::Item::Program, (dir / "There.qxprog").string()), QX::AbortLoading);
}

TEST_F(LoaderTest, ASoundFontLoadsAsAPerformanceAndNotAsAProgram) {
    using namespace sf2fixture;
    FontSpec f;
    f.samples = {{"S", sf2fixture::sine(200, 20.0), 22050, 60, 0, 0, 0, 1, 0}};
    f.instruments = {{"I", {Zone{{Gen{53, 0}}}}}};
    f.presets = {{"P", 0, 0, {Zone{{Gen{41, 0}}}}}};
    qxtest::writeFile(dir / "f.sf2", build(f));
    Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
    EXPECT_THROW(loader.load(Bank::Item::Program, fileOf(dir / "f.sf2")), std::runtime_error);
    const QX::LoadResult r = loader.load(Bank::Item::Performance, fileOf(dir / "f.sf2"));
    ASSERT_TRUE(std::holds_alternative<QX::PerformanceRef>(r));
    EXPECT_EQ(bank.programs.size(), 1u);
    EXPECT_EQ(bank.waves.size(), 1u);
}

TEST_F(LoaderTest, ReferencesOfADocumentResolveBesideIt) {
    sine(dir / "Lib/Samples/A.wav");
    qxtest::writeFile(dir / "Lib/P.qxprog", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="P">
<qx:wave qx:id="1" qx:path="Samples/A.wav"/>
<qx:group qx:name="G"><qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)");
    Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
    loader.load(Bank::Item::Program, std::string((dir / "Lib/P.qxprog").string()));
    ASSERT_EQ(bank.waves.size(), 1u);
    EXPECT_EQ(bank.waves[0]->url, fileOf(dir / "Lib/Samples/A.wav"));
    EXPECT_THROW(Loader(std::nullopt, bank, KRLib::FS::Paths(), context).loadBank(), std::invalid_argument);
}

// A wave the filter hands out from another bank may be playing there: the
// markers and loops a document gives it come in through the filter, which
// knows when no block renders.
TEST_F(LoaderTest, ADocumentChangesAWaveTheFilterGaveOnlyThroughTheFilter) {
    sine(dir / "Lib/Samples/A.wav");
    qxtest::writeFile(dir / "Lib/Looped.qxprog", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="Looped">
<qx:wave qx:id="1" qx:path="Samples/A.wav" qx:start="300"><qx:loop qx:name="held" qx:start="400" qx:end="1200"/></qx:wave>
<qx:group qx:name="G"><qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)");
    Bank live;
    {
        Loader loader(std::nullopt, live, KRLib::FS::Paths(), context);
        loader.load(Bank::Item::Wave, fileOf(dir / "Lib/Samples/A.wav"));
    }
    ASSERT_EQ(live.waves.size(), 1u);
    const KRLib::Ref<QX::Wave> playing = live.waves[0];
    // Records whether the wave's facts moved within a change it ran.
    class FromLive final : public QX::LoadFilter {
    public:
        explicit FromLive(const Bank& b) : from(b) {}
        Bank::Loaded loaded(Bank::Item kind, const KRLib::URL& url) const override { return from.find(kind, url); }
        void alter(const std::function<void()>& change) const override {
            const ZEZuvu::Wave::Info before = from.waves[0]->info();
            change();
            changedInside = changedInside || !(from.waves[0]->info() == before);
        }
        const Bank& from;
        mutable bool changedInside = false;
    } filter(live);
    Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context, filter, finder);
    loader.load(Bank::Item::Program, std::string((dir / "Lib/Looped.qxprog").string()));
    ASSERT_EQ(bank.programs.size(), 1u);
    EXPECT_EQ(playing->info().start, 300u);
    EXPECT_EQ(playing->info().loops.size(), 1u);
    EXPECT_TRUE(filter.changedInside);
}

// A document describes a wave as it was when it was saved; the wave it
// finds may be shorter now (cut in the editor since, or its file replaced).
// The description keeps to the frames the wave has: a loop wholly past the
// end goes, one across it ends there, and so does the wave's end. Applied
// whole, the wave held a loop past its data, which the next save dropped
// without a word.
TEST_F(LoaderTest, ADocumentsDescriptionOfAWaveKeepsToTheFramesItHas) {
    sine(dir / "Lib/Samples/A.wav"); // 2205 frames
    qxtest::writeFile(dir / "Lib/Longer.qxprog", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="Longer">
<qx:wave qx:id="1" qx:path="Samples/A.wav" qx:start="300" qx:end="4000"><qx:loop qx:name="in" qx:start="400" qx:end="1200"/><qx:loop qx:name="across" qx:start="1500" qx:end="3000"/><qx:loop qx:name="past" qx:start="2500" qx:end="3000"/></qx:wave>
<qx:group qx:name="G"><qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)");
    Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
    loader.load(Bank::Item::Program, std::string((dir / "Lib/Longer.qxprog").string()));
    ASSERT_EQ(bank.waves.size(), 1u);
    const ZEZuvu::Wave::DataInfo& info = bank.waves[0]->info();
    ASSERT_EQ(info.frames, 2205u);
    EXPECT_EQ(info.start, 300u);
    EXPECT_EQ(info.end, 2205u);
    ASSERT_EQ(info.loops.size(), 2u);
    EXPECT_EQ(info.loops[0].start, 400u);
    EXPECT_EQ(info.loops[0].end, 1200u);
    EXPECT_EQ(info.loops[1].start, 1500u);
    EXPECT_EQ(info.loops[1].end, 2205u);
}

// Two programs of one bank play one wave: the first as its file has it, the
// second with a start of its own, which the wave then takes. The first
// program's regions loaded their head from the file's start before the
// second was read; a note of theirs must start where the wave now starts,
// as it does once the bank is stored and restored.
TEST_F(LoaderTest, AWaveThatALaterDocumentMovesIsPlayedFromItsNewStartByEveryRegion) {
    sine(dir / "Lib/Samples/A.wav");
    auto program = [](const std::string& name, const std::string& start) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name=")" +
               name + R"(">
<qx:wave qx:id="1" qx:path="Samples/A.wav")" + start + R"(/>
<qx:group qx:name="G"><qx:region qx:mode="DFD" qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)";
    };
    qxtest::writeFile(dir / "Lib/Plain.qxprog", program("Plain", ""));
    qxtest::writeFile(dir / "Lib/Moved.qxprog", program("Moved", R"( qx:start="300")"));
    context.setBufferSize(512);
    Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
    loader.load(Bank::Item::Program, std::string((dir / "Lib/Plain.qxprog").string()));
    loader.load(Bank::Item::Program, std::string((dir / "Lib/Moved.qxprog").string()));
    ASSERT_EQ(bank.waves.size(), 1u);
    ASSERT_EQ(bank.waves[0]->info().start, 300u);
    ASSERT_EQ(bank.programs.size(), 2u);
    for (const QX::ProgramRef& p : bank.programs) {
        const QX::Region& region = *p->groups.at(0)->regions.at(0);
        ASSERT_TRUE(region.dfd()) << p->name;
        EXPECT_EQ(region.buffer()->range().start, 300u) << p->name;
        EXPECT_EQ(region.buffer()->range().end, 812u) << p->name;
    }
}

// References the load left out, as the load filter hears them.
class LeftOut final : public QX::LoadFilter {
public:
    Bank::Loaded loaded(Bank::Item, const KRLib::URL&) const override { return {}; }
    void dropped(Bank::Item kind, const std::optional<KRLib::URL>& base, const std::string& reference,
                 const std::string& reason) override {
        seen.push_back({kind, base ? std::string(KRLib::FS::Filename(*base).file()) : "", reference, reason});
    }
    struct Entry {
        Bank::Item kind;
        std::string base, reference, reason;
    };
    std::vector<Entry> seen;
};

TEST_F(LoaderTest, ABankReportsEveryProgramItLeavesOut) {
    sine(dir / "Lib/Samples/A.wav");
    qxtest::writeFile(dir / "Lib/P.qxprog", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="P">
<qx:wave qx:id="1" qx:path="Samples/A.wav"/>
<qx:group qx:name="G"><qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)");
    qxtest::writeFile(dir / "Lib/Broken.qxprog", "<qx:program");
    qxtest::writeFile(dir / "Lib/B.qxbank", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:bank xmlns:qx="http://quillo.audio/schemas/3.0/bank" qx:created-by="30007">
<qx:program qx:path="P.qxprog"/>
<qx:program qx:path="Gone.qxprog"/>
<qx:program qx:path="Broken.qxprog"/>
</qx:bank>
)");
    finder.ignore = true; // a missing or broken program leaves a placeholder behind
    LeftOut leftOut;
    testing::internal::CaptureStderr();
    {
        Loader top(fileOf(dir / "Lib/B.qxbank"), bank, KRLib::FS::Paths(), context, leftOut, finder);
        top.loadBank();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(bank.programs.size(), 1u);
    EXPECT_EQ(bank.programs[0]->name, "P");
    struct Want {
        const char* reference;
        const char* reason;
    } wants[] = {{"Gone.qxprog", "could not be loaded"}, {"Broken.qxprog", "could not be loaded"}};
    ASSERT_EQ(leftOut.seen.size(), std::size(wants)) << log;
    for (std::size_t i = 0; i < std::size(wants); ++i) {
        EXPECT_EQ(leftOut.seen[i].kind, Bank::Item::Program);
        EXPECT_EQ(leftOut.seen[i].base, "Lib") << "reported for the bank's folder";
        EXPECT_EQ(leftOut.seen[i].reference, wants[i].reference);
        EXPECT_EQ(leftOut.seen[i].reason, wants[i].reason);
        EXPECT_NE(log.find(std::string("Left out the program \"") + wants[i].reference + "\""), std::string::npos) << log;
    }

    // Without a finder that lets failures go, the reason is the failure.
    bank = Bank();
    LeftOut strict;
    {
        Loader top(fileOf(dir / "Lib/B.qxbank"), bank, KRLib::FS::Paths(), context, strict);
        testing::internal::CaptureStderr();
        top.loadBank();
        testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(strict.seen.size(), 2u);
    EXPECT_EQ(strict.seen[0].reason, "Could not find file Gone.qxprog");
    // The reader's own message for the broken document.
    EXPECT_NE(strict.seen[1].reason.find("Namespace prefix qx"), std::string::npos) << strict.seen[1].reason;
}

// An item the load filter hands back instead of loading it again may come
// from another bank (the one a loaded bank replaces): it comes with what it
// plays, so the bank never refers to an item it does not list.
TEST_F(LoaderTest, AnItemKeptFromAnotherBankComesWithWhatItPlays) {
    sine(dir / "Lib/Samples/A.wav");
    qxtest::writeFile(dir / "Lib/Small.qxperf", "");
    qxtest::writeFile(dir / "Lib/B.qxbank", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:bank xmlns:qx="http://quillo.audio/schemas/3.0/bank" qx:created-by="30007">
<qx:performance qx:path="Small.qxperf" qx:active="true"/>
</qx:bank>
)");
    Bank other;
    {
        Loader loader(std::nullopt, other, KRLib::FS::Paths(), context);
        const auto wave = std::get<KRLib::Ref<QX::Wave>>(loader.load(Bank::Item::Wave, fileOf(dir / "Lib/Samples/A.wav")));
        auto program = KRLib::make_ref<QX::Program>(ZEZuvu::SoundItem(KRLib::URL(), "Lead"));
        auto group = KRLib::make_ref<QX::Group>("G");
        group->regions.push_back(KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, wave),
                                                             QX::Mapping::Mode::Auto, std::nullopt,
                                                             ZEZuvu::Midi::Bounds{0, 0, 127, 127}));
        program->groups.push_back(group);
        other.add(program);
        auto performance = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(fileOf(dir / "Lib/Small.qxperf")));
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
        other.add(performance);
    }
    class KeepLoaded final : public QX::LoadFilter {
    public:
        explicit KeepLoaded(const Bank& b) : from(b) {}
        Bank::Loaded loaded(Bank::Item kind, const KRLib::URL& url) const override { return from.find(kind, url); }
        const Bank& from;
    } keep(other);
    {
        Loader top(fileOf(dir / "Lib/B.qxbank"), bank, KRLib::FS::Paths(), context, keep, finder);
        top.loadBank();
    }
    ASSERT_EQ(bank.performances.size(), 1u);
    EXPECT_EQ(bank.performances[0], other.performances[0]);
    EXPECT_EQ(bank.programs, other.programs);
    EXPECT_EQ(bank.waves, other.waves);
}

// A document names a file outside its folder by its URL. When that file
// has moved, the reference is looked for like any other, and the finder is
// asked where it went: only the path changes, the rest of the URL (a
// SoundFont sample's query and index) stays.
TEST_F(LoaderTest, AFileThatADocumentNamesByItsUrlIsLookedForWhenItHasMoved) {
    using namespace sf2fixture;
    sine(dir / "New/Kick.wav");
    FontSpec f;
    f.samples = {{"S0", sf2fixture::sine(300, 20.0), 22050, 60, 0, 0, 0, 1, 0},
                 {"S1", sf2fixture::sine(700, 30.0), 22050, 60, 0, 0, 0, 1, 0}};
    f.instruments = {{"I", {Zone{{Gen{53, 0}}}}}};
    f.presets = {{"P", 0, 0, {Zone{{Gen{41, 0}}}}}};
    qxtest::writeFile(dir / "New/Font.sf2", build(f));
    struct Case {
        std::string reference;
        std::filesystem::path now;
        std::uint32_t frames;
    } cases[] = {
        {fileOf(dir / "Old/Kick.wav").str(), dir / "New/Kick.wav", 2205},
        {"sf2://" + std::string(fileOf(dir / "Old/Font.sf2").path()) + "?samples#1", dir / "New/Font.sf2", 700},
    };
    std::filesystem::create_directories(dir / "Doc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        qxtest::writeFile(dir / "Doc/P.qxprog", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="P">
<qx:wave qx:id="1" qx:path=")" + c.reference + R"("/>
<qx:group qx:name="G"><qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)");
        Bank loaded;
        Finder found;
        found.where = fileOf(c.now);
        {
            Loader loader(std::nullopt, loaded, KRLib::FS::Paths(), context, QX::LoadFilter::none(), found);
            loader.load(Bank::Item::Program, fileOf(dir / "Doc/P.qxprog"));
        }
        EXPECT_EQ(found.asked, 1);
        ASSERT_EQ(loaded.programs.size(), 1u);
        ASSERT_EQ(loaded.waves.size(), 1u);
        EXPECT_EQ(loaded.programs[0]->groups.at(0)->regions.at(0)->wave(), loaded.waves[0]);
        EXPECT_EQ(loaded.waves[0]->info().frames, c.frames);
        const KRLib::URL& url = loaded.waves[0]->url;
        EXPECT_EQ(KRLib::URLDecoder::decode(url.path()), c.now.string());
        EXPECT_EQ(url.scheme(), KRLib::URL(c.reference).scheme());
        EXPECT_EQ(url.query(), KRLib::URL(c.reference).query());
        EXPECT_EQ(url.ref(), KRLib::URL(c.reference).ref());
    }
}

// A font whose file name holds a "+", named by a URL that leaves it as it
// is, is looked for under that name once it has moved, not with a space.
TEST_F(LoaderTest, AMovedFontIsLookedForUnderTheNameItsUrlGives) {
    using namespace sf2fixture;
    FontSpec f;
    f.samples = {{"S0", sf2fixture::sine(300, 20.0), 22050, 60, 0, 0, 0, 1, 0},
                 {"S1", sf2fixture::sine(700, 30.0), 22050, 60, 0, 0, 0, 1, 0}};
    f.instruments = {{"I", {Zone{{Gen{53, 0}}}}}};
    f.presets = {{"P", 0, 0, {Zone{{Gen{41, 0}}}}}};
    std::filesystem::create_directories(dir / "New");
    qxtest::writeFile(dir / "New/A+B.sf2", build(f));
    const std::string reference = "sf2://" + std::string(fileOf(dir / "Old").path()) + "/A+B.sf2?samples#1";
    KRLib::FS::Paths paths;
    paths.append((dir / "New").string());
    Bank loaded;
    Finder none;
    QX::LoadResult result;
    {
        Loader loader(std::nullopt, loaded, paths, context, QX::LoadFilter::none(), none);
        ASSERT_NO_THROW(result = loader.load(Bank::Item::Wave, KRLib::URL(reference)));
    }
    const auto* wave = std::get_if<KRLib::Ref<QX::Wave>>(&result);
    ASSERT_TRUE(wave && *wave);
    EXPECT_EQ((*wave)->info().frames, 700u);
    EXPECT_EQ(QX::sf2_file((*wave)->url).path(), (dir / "New/A+B.sf2").string());
    EXPECT_EQ(none.asked, 0);
}

// An "sf2" reference of another kind than the one asked for (a preset
// where a wave is meant, a sample where a program is) gives no item, and
// leaves nothing of the font in the bank; one of the right kind loads.
TEST_F(LoaderTest, AFontReferenceOfTheWrongKindAddsNothing) {
    using namespace sf2fixture;
    FontSpec f;
    f.samples = {{"S0", sf2fixture::sine(300, 20.0), 22050, 60, 0, 0, 0, 1, 0}};
    f.instruments = {{"I", {Zone{{Gen{53, 0}}}}}};
    f.presets = {{"P", 0, 0, {Zone{{Gen{41, 0}}}}}};
    qxtest::writeFile(dir / "Font.sf2", build(f));
    const std::string font = "sf2://" + std::string(fileOf(dir / "Font.sf2").path());
    struct Case {
        Bank::Item kind;
        std::string url;
        std::size_t programs, waves;
    } cases[] = {
        {Bank::Item::Wave, font + "?presets#0", 0, 0},
        {Bank::Item::Program, font + "?samples#0", 0, 0},
        {Bank::Item::Performance, font + "?presets#0", 0, 0},
        {Bank::Item::WaveMatrix, font + "?samples#0", 0, 0},
        {Bank::Item::Program, font + "?presets#0", 1, 1},
        {Bank::Item::Wave, font + "?samples#0", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " as kind " + std::to_string(int(c.kind)));
        Bank loaded;
        QX::LoadResult result;
        {
            Loader loader(std::nullopt, loaded, KRLib::FS::Paths(), context, QX::LoadFilter::none(), finder);
            ASSERT_NO_THROW(result = loader.load(c.kind, KRLib::URL(c.url)));
        }
        EXPECT_EQ(std::holds_alternative<std::monostate>(result), c.programs + c.waves == 0);
        EXPECT_EQ(loaded.programs.size(), c.programs);
        EXPECT_EQ(loaded.waves.size(), c.waves);
    }

    // A program document that names a preset as its wave keeps only itself.
    qxtest::writeFile(dir / "P.qxprog", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="Doc">
<qx:wave qx:id="1" qx:path=")" + font + R"(?presets#0"/>
<qx:group qx:name="G"><qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)");
    Bank loaded;
    {
        Loader loader(std::nullopt, loaded, KRLib::FS::Paths(), context, QX::LoadFilter::none(), finder);
        loader.load(Bank::Item::Program, fileOf(dir / "P.qxprog"));
    }
    ASSERT_EQ(loaded.programs.size(), 1u);
    EXPECT_EQ(loaded.programs[0]->name, "Doc");
    EXPECT_TRUE(loaded.waves.empty());
}

} // namespace
