// qxhost view renders while its window is up, as a host plays with the
// editor open: the MIDI of the options and the input file go in at the
// pace of real time, the instance's MIDI output comes out as a file, and
// the options are read and checked as "render" reads them.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string liveHost = std::string(QX_BIN_DIR) + "/qxhost";
const std::string liveBundle = QX_BUNDLE_DIR;

std::string liveSine(qxtest::TempDir const& dir, char const* name, double seconds) {
    const std::string file = (dir / name).string();
    EXPECT_EQ(qxtest::runCommand({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file, "synth",
                                  std::to_string(seconds), "sine", "440"}),
              0);
    return file;
}

} // namespace

TEST(QxHostView, RendersWhileTheWindowIsUpAtThePaceOfTheMedia) {
    qxtest::TempDir dir;
    const std::string input = liveSine(dir, "in.wav", 0.4);
    struct Case {
        char const* name;
        std::vector<std::string> options;
        double seconds; // the least the window stays up
    };
    std::vector<Case> const cases{
        {"notes and their tail", {"--notes", "60:100:0:0.3"}, 0.3},
        {"an input file to its end", {"--input", input, "--rate", "48000"}, 0.4},
        {"a fixed length", {"--input", input, "--notes", "60:100:0:2", "--seconds", "0.5"}, 0.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = (dir / "view.png").string(), midi = (dir / "out.mid").string();
        std::filesystem::remove(png);
        std::filesystem::remove(midi);
        std::vector<std::string> argv{liveHost, "view", liveBundle, "-o", png, "--midi-out", midi};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto start = std::chrono::steady_clock::now();
        std::string out;
        ASSERT_EQ(qxtest::runCommand(argv, &out), 0) << out;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took.count(), c.seconds) << "a live render keeps the pace of its blocks";
        EXPECT_EQ(qxtest::readFile(png).substr(1, 3), "PNG");
        // The instance's MIDI output, as a standard MIDI file of one track.
        const std::string written = qxtest::readFile(midi);
        EXPECT_EQ(written.substr(0, 4), "MThd");
        EXPECT_NE(written.find("MTrk"), std::string::npos);
    }
}

TEST(QxHostView, RefusesWhatRenderRefusesBeforeItOpens) {
    qxtest::TempDir dir;
    const std::string png = (dir / "view.png").string();
    const std::string notWav = (dir / "in.wav").string();
    qxtest::writeFile(notWav, "not a wave");
    struct Case {
        std::vector<std::string> options;
        std::string message;
        int status;
    };
    std::vector<Case> const cases{
        {{"--input", notWav}, "Not a usable WAV file: " + notWav, 1},
        {{"--input", (dir / "missing.wav").string()}, "does not exist", 1},
        {{"--notes", "60:100"}, "--notes", 2},
        {{"--rate", "10"}, "--rate", 2},
        {{"--param", "1=0.5"}, "--param", 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> argv{liveHost, "view", liveBundle, "-o", png};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), c.status) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}
