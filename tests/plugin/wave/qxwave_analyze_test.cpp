// qxwave analyze and the analysis of files made by sox.
#include <gtest/gtest.h>

#include <sstream>

#include "plugin/wave/analysis.h"
#include "tests/support/testenv.h"

namespace {

// The value after "key: " in the tool's output.
std::string field(const std::string& out, const std::string& key) {
    // The first match anywhere in the output counts. A missing key gives an empty string, which
    // numbers() turns into an empty list and std::stoi rejects by throwing. Without a closing
    // newline, substr cuts the huge length down to the rest of the text.
    const auto at = out.find(key + ": ");
    if (at == std::string::npos) return {};
    const auto from = at + key.size() + 2;
    return out.substr(from, out.find('\n', from) - from);
}

// Reads values until the first text that is not a number and drops their fractions, so "120.7 3"
// gives 120 and 3. The classic locale fixes the decimal point whatever the global locale is.
std::vector<long> numbers(const std::string& text) {
    std::vector<long> v;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double x;
    while (in >> x) v.push_back(long(x));
    return v;
}

} // namespace

TEST(AnalyzeFile, SoxSineThroughTheFileSource) {
    qxtest::TempDir dir;
    const auto wav = dir / "s.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", wav.string(), "synth", "2", "sine", "440"}), 0);
    KRLib::FS::Filename name(wav.string());
    ZEZuvu::Wave::File file(name);
    const ZEZuvu::Wave::RootInfo r = ZEZuvu::Wave::Analysis(*file.source()).pitch_detect(8);
    // 440 Hz is A4, MIDI note 69.
    EXPECT_EQ(r.root, 69);
    EXPECT_LE(std::abs(r.fine), 25);
}

TEST(QxWaveAnalyze, RootTempoOnsetsAndLoop) {
    qxtest::TempDir dir;
    const std::string qxwave = std::string(QX_BIN_DIR) + "/qxwave";
    std::string out;
    const auto sine = dir / "s.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", sine.string(), "synth", "2", "sine", "440"}), 0);
    // Exit status 2 is taken to mean that the tool lacks the command, and skips the whole test.
    if (qxtest::runCommand({qxwave, "analyze", sine.string()}, &out) == 2) GTEST_SKIP() << "qxwave has no analyze";
    EXPECT_EQ(field(out, "root"), "69") << out;
    EXPECT_LE(std::abs(std::stoi(field(out, "fine"))), 2) << out;
    const std::vector<long> loop = numbers(field(out, "loop"));
    // Two entries are needed before the indexing below. A period is 2205 / 22, about 100.23
    // frames, and 22 and 2205 share no factor, so a whole number of periods in whole frames means
    // a multiple of 2205.
    ASSERT_EQ(loop.size(), 2u) << out;
    // Whole periods of 44100 / 440 frames: a multiple of 2205 / 22.
    EXPECT_EQ((loop[1] - loop[0]) * 22 % 2205, 0) << out;

    // Root and fine tune of sines, each within two cents of its pitch.
    struct Case {
        // Kept as text because it goes to sox as it stands. The 1000 Hz case has a real offset:
        // note 83 is about 987.77 Hz, and 1200 * log2(1000 / 987.77) is about 21 cents.
        const char* frequency;
        int root;
        int fine;
    } cases[] = {{"261.63", 60, 0}, {"110", 45, 0},  {"196", 55, 0}, {"880", 81, 0},
                 {"1760", 93, 0},   {"1000", 83, 21}, {"3520", 105, 0}};
    for (const Case& c : cases) {
        const auto wav = dir / "p.wav";
        ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", wav.string(), "synth", "1", "sine", c.frequency}), 0);
        ASSERT_EQ(qxtest::runCommand({qxwave, "analyze", wav.string()}, &out), 0);
        EXPECT_EQ(field(out, "root"), std::to_string(c.root)) << c.frequency;
        EXPECT_NEAR(std::stoi(field(out, "fine")), c.fine, 2) << c.frequency;
    }

    // A recorded-like take: D3 with two harmonics and noise.
    std::vector<std::string> mix = {"sox", "-m"};
    // The partials lie at one, two and three times 146.83 Hz, and the root must follow the lowest,
    // note 50. Noise has no frequency, so its empty string is left out of the arguments.
    const char* parts[][3] = {{"sine", "146.83", "0.5"}, {"sine", "293.66", "0.3"}, {"sine", "440.49", "0.15"},
                              {"whitenoise", "", "0.02"}};
    int k = 0;
    for (const auto& p : parts) {
        const auto part = dir / ("part" + std::to_string(k++) + ".wav");
        std::vector<std::string> argv = {"sox", "-n", "-r", "44100", part.string(), "synth", "2", p[0]};
        if (*p[1]) argv.push_back(p[1]);
        argv.insert(argv.end(), {"vol", p[2]});
        ASSERT_EQ(qxtest::runCommand(argv), 0);
        mix.push_back(part.string());
    }
    const auto take = dir / "take.wav";
    // The output name goes last, after the inputs gathered in the loop.
    mix.push_back(take.string());
    ASSERT_EQ(qxtest::runCommand(mix), 0);
    ASSERT_EQ(qxtest::runCommand({qxwave, "analyze", take.string()}, &out), 0);
    EXPECT_EQ(field(out, "root"), "50") << out;

    // Eight clicks every half second.
    const auto clicks = dir / "c.wav";
    // A 1 ms click and 499 ms of silence make half a second, or 120 beats per minute. Seven
    // repeats after the first pass give eight clicks, 22050 frames apart.
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", clicks.string(), "synth", "0.001", "square", "1000",
                                  "pad", "0", "0.499", "repeat", "7"}),
              0);
    ASSERT_EQ(qxtest::runCommand({qxwave, "analyze", clicks.string()}, &out), 0);
    const std::vector<long> tempo = numbers(field(out, "tempo"));
    ASSERT_FALSE(tempo.empty()) << out;
    EXPECT_NEAR(tempo[0], 120, 1) << out;
    const std::vector<long> onsets = numbers(field(out, "onsets"));
    ASSERT_EQ(onsets.size(), 8u) << out;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(onsets[i], 22050 * i, 512) << out;

    // Rates that leave no 50 ms window are refused with a message.
    const auto slow = dir / "slow.wav";
    // At 19 Hz, 50 ms is 0.95 of a frame.
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "19", slow.string(), "synth", "10", "sine", "3"}), 0);
    EXPECT_EQ(qxtest::runCommand({qxwave, "analyze", slow.string()}), 1);
}
