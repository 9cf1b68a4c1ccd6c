// The editor's wave context frees released sample buffers only once the
// engine cannot be reading them; peak caches are found beside the wave or
// in the peaks folder; the log view keeps the latest lines.
#include "editor/core/wavebuffercache.h"
#include "foundation/crypto.h"
#include "plugin/wave/peaks.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/sampler/modelfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QX::Ui::LogRing;
using QX::Ui::WaveContextImpl;

void releaseBuffer(WaveContextImpl& context) {
    auto buffer = KRLib::make_ref<QX::RangedWaveBuffer>(&context, modelfixture::sine(256, 1), ZEZuvu::Wave::Range(0, 256));
    (void)buffer;
}

TEST(WaveContext, AReleasedBufferWaitsUntilTheEngineFinishedABlock) {
    enginefixture::Rig rig;
    auto context = KRLib::make_ref<WaveContextImpl>(*rig.q);
    releaseBuffer(*context);
    EXPECT_EQ(context->parked(), 1u);
    // Released during the block that runs now: the render thread may still
    // read it.
    EXPECT_EQ(context->gc(), 0u);
    EXPECT_EQ(context->parked(), 1u);
    rig.render(1);
    EXPECT_EQ(context->gc(), 1u);
    EXPECT_EQ(context->parked(), 0u);
}

// A voice keeps the record of the note that last took it over after it
// played that note; the region of that record may be gone since.
TEST(WaveContext, TheCollectionLooksOnlyAtTheNotesVoicesPlayOrWillPlay) {
    enginefixture::Rig rig;
    enginefixture::Sines s;
    auto const wave = s.wave();
    QX::GroupRef const g = s.group();
    g->polyMode = QX::GroupParams::PolyMode::Mono;
    s.region(*g, wave, ZEZuvu::Midi::Bounds{0, 0, 63, 127});
    s.region(*g, wave, ZEZuvu::Midi::Bounds{64, 0, 127, 127});
    rig.install(s);
    auto context = KRLib::make_ref<WaveContextImpl>(*rig.q);
    // The second key takes the voice over from the first, then the voice
    // ends and plays the first region again, from a start of its own.
    rig.send({enginefixture::on(60, 100)});
    rig.render(2);
    rig.send({enginefixture::on(70, 100)});
    rig.render(4);
    rig.send({enginefixture::off(60), enginefixture::off(70)});
    rig.renderSeconds(3);
    ASSERT_EQ(rig.sounding(), 0);
    rig.send({enginefixture::on(50, 100)});
    rig.render(1);
    ASSERT_EQ(rig.sounding(), 1);
    {
        std::lock_guard lock(rig.q->processLock);
        g->regions.pop_back();
    }
    EXPECT_EQ(context->gc(), 0u);
}

// A streamed note keeps reading the head it started from after its region
// moved to another wave: the old head waits until the note has ended.
TEST(WaveContext, AHeadANoteStillStreamsFromOutlivesItsRegionsChangeOfWave) {
    qxtest::TempDir dir;
    enginefixture::Rig rig(256);
    enginefixture::Sines s;
    auto context = KRLib::make_ref<WaveContextImpl>(*rig.q);
    const modelfixture::Note note{48000 * 2, 1, 60};
    auto first = modelfixture::fileWave(*context, dir.path() / "first.wav", note);
    auto second = modelfixture::fileWave(*context, dir.path() / "second.wav", note);
    s.bank.add(first);
    s.bank.add(second);
    QX::RegionRef const region = s.region(*s.group(), first, {}, QX::Mapping::Mode::DFD);
    rig.install(s);
    rig.send({enginefixture::on(60, 100)});
    rig.render(1);
    ASSERT_EQ(rig.sounding(), 1);
    ASSERT_TRUE(rig.q->voices[0].flags() & QX::Voice::FromDisk);
    {
        std::lock_guard lock(rig.q->processLock);
        region->wave(second);
    }
    ASSERT_EQ(context->parked(), 1u);
    rig.render(1);
    EXPECT_EQ(context->gc(), 0u);
    // AddressSanitizer reports the note's reads if the head was freed.
    rig.render(4);
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_GT(enginefixture::peak(rig.left, rig.left.size() - 256), 0.0f);
    rig.send({enginefixture::off(60)});
    rig.renderSeconds(3);
    ASSERT_EQ(rig.sounding(), 0);
    EXPECT_EQ(context->gc(), 1u);
}

TEST(WaveContext, BuffersReleasedOnOtherThreadsArePickedUpByTheCollection) {
    enginefixture::Rig rig;
    auto context = KRLib::make_ref<WaveContextImpl>(*rig.q);
    constexpr int Threads = 4, Each = 50;
    std::vector<std::thread> threads;
    std::atomic<int> released{0};
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            // Each thread's buffers refer to a context of its own, which
            // passes them on, as the background loader's workers do.
            for (int i = 0; i < Each; ++i) {
                QX::RangedWaveBuffer* b =
                    new QX::RangedWaveBuffer(nullptr, modelfixture::sine(64, 1), ZEZuvu::Wave::Range(0, 64));
                context->destroy(b);
                ++released;
            }
        });
    }
    std::size_t freed = 0;
    while (released.load() < Threads * Each || context->parked() > 0) {
        rig.q->blockCounter.fetch_add(1);
        freed += context->gc();
        std::this_thread::yield();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(freed, std::size_t(Threads * Each));
}

TEST(WaveContext, TheContextFreesWhatIsStillParkedWhenItGoes) {
    enginefixture::Rig rig;
    auto context = KRLib::make_ref<WaveContextImpl>(*rig.q);
    releaseBuffer(*context);
    releaseBuffer(*context);
    EXPECT_EQ(context->parked(), 2u);
    context = {}; // AddressSanitizer reports the buffers if they leak
}

TEST(WaveContext, TheStreamingHeadIsTheSettingsBufferSize) {
    enginefixture::Rig rig;
    auto context = KRLib::make_ref<WaveContextImpl>(*rig.q);
    rig.q->settings->dfdBufferSize = 8192;
    EXPECT_EQ(context->buffer_size(), 8192u);
}

class PeaksPath : public ::testing::Test {
protected:
    void SetUp() override {
        settings.peaksFolder = (dir / "p").string();
        fs::create_directories(settings.peaksFolder);
        fs::create_directories(dir / "Samples");
    }
    void mode(int m) { settings.peaksInFolder = QX::SettingsBase::PeaksInFolder{m}; }
    KRLib::URL wave(std::string const& name) { return modelfixture::urlOf(dir / "Samples" / name); }
    std::string inFolder(std::string const& besidePath) {
        std::string lower = besidePath;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        KRLib::SHA1 d;
        d.input(lower.data(), lower.size());
        std::string hex;
        for (auto b : d.bytes()) {
            static char const* digits = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return (fs::path(settings.peaksFolder) / hex.substr(0, 2) / (hex + ".reapeaks")).string();
    }
    qxtest::TempDir dir;
    enginefixture::Rig rig;
    QX::Settings& settings = *rig.q->settings;
};

TEST_F(PeaksPath, AlwaysPutsTheCacheUnderTheDigestOfTheLowerCasedName) {
    mode(2);
    std::string const got = QX::Ui::peaks_path(settings, KRLib::URL("file:///Samples/Kick.wav"), false);
    EXPECT_EQ(got, settings.peaksFolder + "/02/027e1f6d7054211eea16498014177290d3645d09.reapeaks");
    EXPECT_TRUE(fs::is_directory(settings.peaksFolder + "/02"));
    EXPECT_FALSE(fs::exists(got)); // a look-up writes no cache
}

TEST_F(PeaksPath, TheSettingChoosesBesideOrFolder) {
    KRLib::URL const url = wave("Snare.wav");
    std::string const beside = (dir / "Samples" / "Snare.wav.reapeaks").string();
    struct Case {
        int mode;
        bool create;
        bool folderUsable;
        bool besideWritable;
        std::string expected; // "beside" or "folder"
    };
    Case const cases[] = {
        {0, true, true, true, "beside"},   {0, false, true, true, "beside"},  {2, false, true, true, "folder"},
        {2, true, true, true, "folder"},   {2, true, false, true, "beside"},  {1, true, true, true, "beside"},
        {1, false, true, true, "folder"},  {1, true, true, false, "folder"}, {1, true, false, false, "beside"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " create " + std::to_string(c.create) + " folder " +
                     std::to_string(c.folderUsable) + " writable " + std::to_string(c.besideWritable));
        mode(c.mode);
        settings.peaksFolder = c.folderUsable ? (dir / "p").string() : (dir / "missing").string();
        fs::permissions(dir / "Samples", c.besideWritable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_exec);
        bool const root = ::geteuid() == 0;
        std::string const got = QX::Ui::peaks_path(settings, url, c.create);
        fs::permissions(dir / "Samples", fs::perms::owner_all);
        if (root && !c.besideWritable) continue; // permissions do not hold for root
        EXPECT_EQ(got, c.expected == "beside" ? beside : inFolder(beside));
        fs::remove(beside);
    }
}

// A wave inside a SoundFont is no file: its cache lies in the peaks folder
// or nowhere, never at its URL's text taken as a path in the working folder.
TEST_F(PeaksPath, AWaveThatIsNoFileHasItsCacheInTheFolderOrNone) {
    KRLib::URL const url("sf2:" + (dir / "Small.sf2").string() + "?samples#0");
    std::string const text = url.str() + ".reapeaks";
    for (int m : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(m));
        mode(m);
        settings.peaksFolder = (dir / "missing").string();
        EXPECT_EQ(QX::Ui::peaks_path(settings, url, true), "");
        EXPECT_EQ(QX::Ui::peaks_path(settings, url, false), "");
        settings.peaksFolder = (dir / "p").string();
        fs::create_directories(settings.peaksFolder);
        EXPECT_EQ(QX::Ui::peaks_path(settings, url, true), m == 0 ? "" : inFolder(text));
    }
}

TEST_F(PeaksPath, ACacheBesideThatIsNewerWinsALookUp) {
    mode(2);
    KRLib::URL const url = wave("Kick.wav");
    std::string const beside = (dir / "Samples" / "Kick.wav.reapeaks").string();
    std::string const folder = inFolder(beside);
    fs::create_directories(fs::path(folder).parent_path());
    std::ofstream(folder) << "x";
    std::ofstream(beside) << "x";
    fs::last_write_time(folder, fs::last_write_time(beside) - std::chrono::hours(1));
    EXPECT_EQ(QX::Ui::peaks_path(settings, url, false), beside);
    fs::last_write_time(folder, fs::last_write_time(beside) + std::chrono::hours(1));
    EXPECT_EQ(QX::Ui::peaks_path(settings, url, false), folder);
}

TEST_F(PeaksPath, TheCacheFileOfAWaveIsFoundAndOpened) {
    mode(2);
    modelfixture::Note const note{4410, 1, 60};
    fs::path const file = modelfixture::writeNote(dir / "Samples" / "Tone.wav", note);
    KRLib::URL const url = modelfixture::urlOf(file);
    QX::Bank bank;
    EXPECT_EQ(QX::Ui::peaks(settings, bank, url), nullptr);

    ZEZuvu::Wave::RamSource source(modelfixture::infoOf(note), modelfixture::sine(note.frames, 1));
    ZEZuvu::Wave::ReaPeaks made(source, KRLib::FS::FileInfo(file.string()));
    made.save(KRLib::FS::File(KRLib::FS::Filename(QX::Ui::peaks_path(settings, url, true))));
    auto found = QX::Ui::peaks(settings, bank, url);
    ASSERT_NE(found, nullptr);
    // The file keeps 16-bit peaks: the same levels, close values.
    ASSERT_EQ(found->data().size(), made.data().size());
    EXPECT_NEAR(found->data()[3].max, made.data()[3].max, 1e-3);

    // A cache that cannot be read gives the bank wave's peaks instead.
    std::ofstream(QX::Ui::peaks_path(settings, url, true)) << "not peaks";
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    auto w = modelfixture::memoryWave(*context, note, url.str());
    auto own = std::make_shared<ZEZuvu::Wave::ReaPeaks>(std::move(made));
    w->peaks(own);
    bank.add(w);
    EXPECT_EQ(QX::Ui::peaks(settings, bank, url), own);
}

// A wave changed outside the sampler (trimmed, recorded again) keeps the
// name of its cache: the cache of the wave as it was must not be drawn for
// the wave as it is.
TEST_F(PeaksPath, ACacheOfTheWaveAsItWasIsNotTakenForTheWaveAsItIs) {
    for (int m : {0, 2}) {
        SCOPED_TRACE(m);
        mode(m);
        modelfixture::Note const before{4410, 1, 60};
        fs::path const file = modelfixture::writeNote(dir / "Samples" / "Changed.wav", before);
        KRLib::URL const url = modelfixture::urlOf(file);
        ZEZuvu::Wave::RamSource source(modelfixture::infoOf(before), modelfixture::sine(before.frames, 1));
        ZEZuvu::Wave::ReaPeaks(source, KRLib::FS::FileInfo(file.string()))
            .save(KRLib::FS::File(KRLib::FS::Filename(QX::Ui::peaks_path(settings, url, true))));
        QX::Bank bank;
        ASSERT_NE(QX::Ui::peaks(settings, bank, url), nullptr) << "the cache of the wave as it is";

        modelfixture::writeNote(file, modelfixture::Note{2205, 1, 72});
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
        EXPECT_EQ(QX::Ui::peaks(settings, bank, url), nullptr);
        fs::remove(file);
    }
}

void log(LogRing& ring, KRLib::Logger::Level level, std::string const& text) {
    static KRLib::Logger logger{"test"};
    ring.onLog(KRLib::Logger::Record{logger, level, text});
}

TEST(LogRing, KeepsTheLatestLinesOfInformationOnly) {
    LogRing ring;
    EXPECT_EQ(ring.logs(), std::nullopt);
    log(ring, KRLib::Logger::ERROR, "broken");
    log(ring, KRLib::Logger::WARN, "careful");
    ring.idle();
    EXPECT_EQ(ring.logs(), std::nullopt);
    for (int i = 0; i < 130; ++i) log(ring, KRLib::Logger::INFO, "line " + std::to_string(i));
    ring.idle();
    ASSERT_EQ(ring.shown().size(), 120u);
    EXPECT_EQ(ring.shown().front().message, "line 10");
    EXPECT_EQ(ring.shown().back().message, "line 129");
    log(ring, KRLib::Logger::DEBUG, "d");
    log(ring, KRLib::Logger::TRACE, "t");
    ring.idle();
    auto text = ring.logs();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->substr(0, 16), "[INFO] line 12\n[");
    std::string const tail = "] line 129\n[DEBUG] d\n[TRACE] t\n";
    EXPECT_EQ(text->substr(text->size() - tail.size()), tail);
    EXPECT_EQ(ring.logs(), std::nullopt); // unchanged since
}

TEST(LogRing, KeepsExactlyTheLatestLinesUnderConcurrentLogging) {
    LogRing ring;
    constexpr int Threads = 4, Each = 500;
    std::vector<std::thread> threads;
    std::vector<std::atomic<int>> done(Threads);
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                log(ring, KRLib::Logger::INFO, std::to_string(t) + ":" + std::to_string(i));
                done[std::size_t(t)].store(i + 1);
            }
        });
    }
    // The main thread takes lines while the others log.
    std::size_t most = 0;
    for (int finished = 0; finished < Threads;) {
        ring.idle();
        most = std::max(most, ring.shown().size());
        finished = 0;
        for (auto& d : done) finished += d.load() == Each;
    }
    for (auto& t : threads) t.join();
    ring.idle();
    EXPECT_LE(most, 120u);
    ASSERT_EQ(ring.shown().size(), 120u);
    // Each thread's lines come in its order; the last line of each thread
    // is among the shown ones, and the newest 120 overall are kept: every
    // thread's shown lines are its latest ones, without gaps.
    std::vector<std::vector<int>> per(Threads);
    for (auto const& l : ring.shown()) {
        auto colon = l.message.find(':');
        per[std::size_t(std::stoi(l.message.substr(0, colon)))].push_back(std::stoi(l.message.substr(colon + 1)));
    }
    std::size_t total = 0;
    for (auto const& p : per) {
        total += p.size();
        for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], Each - int(p.size()) + int(i));
    }
    EXPECT_EQ(total, 120u);
}

} // namespace
