// In-place processing of waves read from 24-bit files that sox makes,
// compared with sox's own processing of the same file.
#include <gtest/gtest.h>

#include "tests/editor/waves/wavesfixture.h"

using namespace QX;
using namespace QX::Ui;
using snapshotfixture::Image;
using wavesfixture::Bench;

namespace {

// One step of 24-bit PCM.
constexpr float Lsb24 = 1.0f / 8388608.0f;

std::shared_ptr<ZEZuvu::Wave::Source> readFile(const std::filesystem::path& path) {
    ZEZuvu::Wave::File file{KRLib::FS::Filename(path.string())};
    return std::make_shared<ZEZuvu::Wave::RamSource>(file.info(), file.source()->load(0, file.info().frames));
}

void sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sox"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qxtest::runCommand(argv), 0) << args.back();
}

} // namespace

TEST(ProcessCommands, MatchSoxOnTheSameFile) {
    ASSERT_TRUE(qxtest::onPath("sox"));
    qxtest::TempDir dir;
    const auto stereo = dir / "stereo.wav", mono = dir / "mono.wav";
    // Two tones with a DC offset, so that every operation has something to change.
    sox({"-n", "-r", "44100", "-c", "2", "-b", "24", "-e", "signed-integer", stereo.string(), "synth", "0.25", "sine",
         "3000", "sine", "4500", "vol", "0.4", "dcshift", "0.1"});
    sox({"-n", "-r", "44100", "-c", "1", "-b", "24", "-e", "signed-integer", mono.string(), "synth", "0.25", "sine",
         "3000", "vol", "0.4"});
    const std::uint32_t frames = 11025;
    struct Case {
        const char* name;
        bool mono;
        std::vector<std::string> effect;
        std::function<void(SlotEditor&)> command;
        float tolerance; // 0 where no sample is computed, else one step unless said
        unsigned settle = 0; // frames at the start that are not compared
    };
    const std::vector<Case> cases = {
        {"normalize", false, {"norm"}, [](SlotEditor& e) { normalizeWave(e); }, Lsb24},
        {"gain", false, {"vol", "0.5"}, [](SlotEditor& e) { boostWave(e, 0.5f); }, Lsb24},
        {"reverse", false, {"reverse"}, [](SlotEditor& e) { reverseWave(e); }, 0},
        {"trim", false, {"trim", "1000s", "=5000s"}, [](SlotEditor& e) { trimWave(e, Range(1000, 5000)); }, 0},
        {"cut", false, {"trim", "0", "=1000s", "=5000s"}, [](SlotEditor& e) { cutWaveRange(e, Range(1000, 5000)); }, 0},
        // Gains round once here and once in sox: one step of 24 bits.
        {"fade in", false, {"fade", "t", "0.25"}, [](SlotEditor& e) { fadeIn(e); }, Lsb24},
        {"fade out", false, {"fade", "t", "0", "0.25", "0.25"}, [](SlotEditor& e) { fadeOut(e); }, Lsb24},
        {"stereo to mono", false, {"remix", "1v0.5,2v0.5"}, [](SlotEditor& e) { stereoToMono(e); }, Lsb24},
        {"mono to stereo", true, {"remix", "1", "1"}, [](SlotEditor& e) { monoToStereo(e); }, 0},
        {"channel swap", false, {"remix", "2", "1"}, [](SlotEditor& e) { swapChannels(e); }, 0},
        // DC removal is the one-pole blocker (1 - z^-1) / (1 - R z^-1),
        // R = 1 - 190 / 44100; sox removes the same offset exactly. At
        // 3 kHz |H - 1| is 0.0102, which moves a tone of 0.4 by 0.00407;
        // after 2000 frames the blocker's start (0.1 R^2000) is below 2e-5.
        {"DC removal", false, {"dcshift", "-0.1"}, [](SlotEditor& e) { dcRemoveWave(e); }, 0.00407f + 2e-5f + 2 * Lsb24,
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& in = c.mono ? mono : stereo;
        const auto out = dir / "out.wav";
        std::vector<std::string> args = {"-D", in.string(), out.string()};
        args.insert(args.end(), c.effect.begin(), c.effect.end());
        sox(args);
        const auto theirs = readFile(out);

        Bench b;
        auto wave = b.add(KRLib::make_ref<Wave>(modelfixture::urlOf(in), *b.s.context));
        ASSERT_EQ(wave->info().frames, frames);
        b.select({wave.get()});
        const Image before(b.bank());
        const auto original = wavesfixture::samples(*wave, 0);
        c.command(b.e());
        EXPECT_FALSE(wave->can_reconstruct());
        ASSERT_EQ(wave->info().channels, theirs->info().channels);
        ASSERT_EQ(wave->info().frames, theirs->info().frames);
        for (unsigned ch = 0; ch < theirs->info().channels; ++ch) {
            const auto ours = wavesfixture::samples(*wave, ch), expected = wavesfixture::samples(*theirs, ch);
            float worst = 0;
            for (std::size_t i = c.settle; i < ours.size(); ++i) worst = std::max(worst, std::fabs(ours[i] - expected[i]));
            EXPECT_LE(worst, c.tolerance) << "channel " << ch << " worst " << worst;
        }
        ASSERT_EQ(b.steps(), 1u);
        b.editor().queue().undo();
        EXPECT_EQ(before.differs(b.bank()), "");
        EXPECT_EQ(wavesfixture::samples(*wave, 0), original);
    }
}

TEST(ProcessCommands, AFailingWaveLeavesTheProcessedOnesReloadedAndUndoable) {
    Bench b;
    auto stereo = b.add(wavesfixture::makeWave(*b.s.context, 4000, 2, 44100,
                                               [](unsigned c, unsigned i) { return c ? 0.25f : float(i % 100) / 200; },
                                               "stereo"));
    auto mono = b.add(wavesfixture::makeWave(*b.s.context, 4000, 1, 44100, [](unsigned, unsigned) { return 0.5f; }));
    auto region = b.s.region(*b.a1, stereo, {10, 0, 20, 127});
    region->initBuffer();
    const auto* oldBuffer = region->buffer().get();
    b.select({stereo.get(), mono.get()}); // stereo to mono fails on the second
    const Image before(b.bank());
    EXPECT_THROW(stereoToMono(b.e()), std::invalid_argument);
    EXPECT_EQ(stereo->info().channels, 1);
    EXPECT_EQ(mono->info().channels, 1);
    EXPECT_NE(region->buffer().get(), oldBuffer) << "the processed wave's users read its new samples";
    EXPECT_EQ(b.steps(), 1u);
    b.editor().queue().undo();
    EXPECT_EQ(before.differs(b.bank()), "");
    EXPECT_EQ(stereo->info().channels, 2);
    EXPECT_EQ(region->buffer().get(), oldBuffer);
}

TEST(ProcessCommands, OneRangeForEveryWaveAndMarkersClampedPerWave) {
    Bench b;
    auto shorter = b.add(wavesfixture::makeWave(*b.s.context, 500, 1, 44100, [](unsigned, unsigned) { return 0.5f; }));
    auto longer = b.add(wavesfixture::makeWave(*b.s.context, 1000, 1, 44100, [](unsigned, unsigned) { return 0.25f; }));
    b.select({shorter.get(), longer.get()});
    normalizeWave(b.e(), Range(100, 300));
    for (const auto& [w, level] : {std::pair{shorter, 0.5f}, std::pair{longer, 0.25f}}) {
        const auto s = wavesfixture::samples(*w, 0);
        EXPECT_FLOAT_EQ(s[99], level);
        EXPECT_FLOAT_EQ(s[100], 1.0f);
        EXPECT_FLOAT_EQ(s[299], 1.0f);
        EXPECT_FLOAT_EQ(s[300], level);
    }
    EXPECT_EQ(update_wave_end(b.e(), 800), 800u) << "the anchor's own length";
    EXPECT_EQ(shorter->info().end, 500u);
    EXPECT_EQ(update_wave_start(b.e(), 900), 800u);
    EXPECT_EQ(shorter->info().start, 500u);
}

// A cut or trim drops the wave's loops that lose their frames and moves the
// others up the list: every region and cell of the wave goes on playing the
// loop it played, at its new place, or no loop when its loop went. A user
// left on its old index would play another loop, or one past the list that
// a save turns into the last.
TEST(ProcessCommands, LoopsThatGoTakeTheirUsersAlongAndUndoGivesTheIndicesBack) {
    using ZEZuvu::Wave::Loop;
    using ZEZuvu::Wave::LoopBase;
    constexpr std::size_t none = Mapping::npos;
    struct User {
        std::size_t loop, release;
    };
    // Regions on A, on B, on C released on A, on A released on B; the cell
    // (0,0) on C released on B.
    const std::vector<User> users = {{0, none}, {1, none}, {2, 0}, {0, 1}, {2, 1}};
    struct Case {
        const char* name;
        std::function<void(SlotEditor&)> command;
        std::vector<std::pair<std::string, std::string>> after; // loop and release names of each user
    };
    const std::vector<Case> cases = {
        {"cut of B", [](SlotEditor& e) { cutWaveRange(e, Range(300, 600)); },
         {{"A", "none"}, {"none", "none"}, {"C", "A"}, {"A", "none"}, {"C", "none"}}},
        {"trim to B and C", [](SlotEditor& e) { trimWave(e, Range(300, 900)); },
         {{"none", "none"}, {"B", "none"}, {"C", "none"}, {"none", "B"}, {"C", "B"}}},
        {"trim to A and B", [](SlotEditor& e) { trimWave(e, Range(150, 450)); },
         {{"A", "none"}, {"B", "none"}, {"none", "A"}, {"A", "B"}, {"none", "B"}}},
        {"mono to stereo of B and C", [](SlotEditor& e) { monoToStereo(e, Range(300, 900)); },
         {{"none", "none"}, {"B", "none"}, {"C", "none"}, {"none", "B"}, {"C", "B"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        auto wave = b.add(wavesfixture::makeWave(*b.s.context, 1000, 1, 44100, [](unsigned, unsigned) { return 0.5f; }));
        wave->info().loops = {Loop("A", 100, 200, LoopBase::Forward), Loop("B", 400, 500, LoopBase::Forward),
                              Loop("C", 700, 800, LoopBase::Forward)};
        std::vector<RegionRef> regions;
        for (std::size_t i = 0; i + 1 < users.size(); ++i)
            regions.push_back(b.s.region(*b.a1, wave, {std::int8_t(10 + i), 0, std::int8_t(10 + i), 127}));
        b.matrix->cell(0, 0) = Mapping(Mapping::Mapped(std::in_place_index<0>, wave), Mapping::Mode::RAM);
        auto user = [&](std::size_t i) -> Mapping& { return i < regions.size() ? *regions[i] : b.matrix->cell(0, 0); };
        for (std::size_t i = 0; i < users.size(); ++i) {
            user(i).loop(users[i].loop);
            user(i).release(users[i].release);
        }
        auto nameOf = [&](std::size_t i) -> std::string {
            if (i == none) return "none";
            return i < wave->info().loops.size() ? wave->info().loops[i].name : "past the list";
        };
        auto check = [&] {
            for (std::size_t i = 0; i < users.size(); ++i) {
                EXPECT_EQ(nameOf(user(i).loop()), c.after[i].first) << "user " << i;
                EXPECT_EQ(nameOf(user(i).release()), c.after[i].second) << "user " << i;
            }
        };
        b.select({wave.get()});
        const Image before(b.bank());
        c.command(b.e());
        check();
        ASSERT_EQ(b.steps(), 1u);
        b.editor().queue().undo();
        EXPECT_EQ(before.differs(b.bank()), "");
        for (std::size_t i = 0; i < users.size(); ++i) {
            EXPECT_EQ(user(i).loop(), users[i].loop) << "user " << i;
            EXPECT_EQ(user(i).release(), users[i].release) << "user " << i;
        }
        b.editor().queue().redo();
        check();
    }
}
