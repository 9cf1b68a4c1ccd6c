// qxhost's input file and MIDI output options on the built bundle.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string hostio_host = std::string(QX_BIN_DIR) + "/qxhost";
const std::string hostio_bundle = QX_BUNDLE_DIR;

TEST(QxHostIo, InputFileFeedsTheRenderAndMidiOutIsAStandardMidiFile) {
    qxtest::TempDir dir;
    const std::string in = (dir / "in.wav").string(), mono = (dir / "mono.wav").string();
    const std::string wav = (dir / "out.wav").string(), mid = (dir / "out.mid").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", in, "synth", "0.3", "sine", "440"}), 0);
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", mono, "synth", "0.3", "sine", "440"}), 0);
    std::string out;
    ASSERT_EQ(qxtest::runCommand({hostio_host, "render", hostio_bundle, "-o", wav, "--seconds", "0.5", "--rate", "48000",
                                  "--input", in, "--midi-out", mid, "--tempo", "100"},
                                 &out),
              0)
        << out;
    ASSERT_EQ(qxtest::runCommand({hostio_host, "render", hostio_bundle, "-o", wav, "--seconds", "0.2", "--input", mono}, &out), 0)
        << out;
    const std::string smf = qxtest::readFile(mid);
    ASSERT_GE(smf.size(), 14u + 8 + 11);
    EXPECT_EQ(smf.substr(0, 4), "MThd");
    EXPECT_EQ(smf.substr(14, 4), "MTrk");
    // The tempo of the session (600000 microseconds per quarter at 100 BPM), then the end of the track.
    EXPECT_EQ(smf.substr(22, 7), std::string("\x00\xFF\x51\x03\x09\x27\xC0", 7));
    EXPECT_EQ(smf.substr(smf.size() - 4), std::string("\x00\xFF\x2F\x00", 4));
}

// An input file plays at its own rate or not at all: fed to a render of
// another rate it would come out slower or faster, and at another pitch.
TEST(QxHostIo, AnInputFileOfAnotherRateThanTheRenderIsRefused) {
    qxtest::TempDir dir;
    const std::string in = (dir / "in.wav").string(), wav = (dir / "out.wav").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", in, "synth", "0.3", "sine", "440"}), 0);
    std::string out;
    for (std::vector<std::string> rate : {std::vector<std::string>{}, {"--rate", "44100"}}) {
        std::vector<std::string> argv{hostio_host, "render", hostio_bundle, "-o", wav, "--seconds", "0.2", "--input", in};
        argv.insert(argv.end(), rate.begin(), rate.end());
        EXPECT_EQ(qxtest::runCommand(argv, &out), 1) << out;
        EXPECT_NE(out.find("The input file " + in + " is at 48000 Hz, the render at 44100 Hz"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
    ASSERT_EQ(qxtest::runCommand({hostio_host, "render", hostio_bundle, "-o", wav, "--seconds", "0.2", "--input", in,
                                  "--rate", "48000"},
                                 &out),
              0)
        << out;
}

TEST(QxHostIo, UnreadableInputFileFailsWithItsName) {
    qxtest::TempDir dir;
    const std::string bad = (dir / "bad.wav").string(), wav = (dir / "out.wav").string();
    qxtest::writeFile(bad, "RIFF\x04\x00\x00\x00WAVE");
    std::string out;
    EXPECT_NE(qxtest::runCommand({hostio_host, "render", hostio_bundle, "-o", wav, "--input", bad}, &out), 0);
    EXPECT_NE(out.find("Not a usable WAV file: " + bad), std::string::npos) << out;
    EXPECT_NE(qxtest::runCommand({hostio_host, "render", hostio_bundle, "-o", wav, "--input", (dir / "none.wav").string()}), 0);
    EXPECT_FALSE(std::filesystem::exists(wav));
}

// A device or a pipe that never ends, named as an input, is refused at
// once by what its start holds, instead of being read until the memory
// runs out.
TEST(QxHostIo, AnEndlessInputIsRefusedWithItsName) {
    qxtest::TempDir dir;
    const std::string wav = (dir / "out.wav").string();
    struct Case {
        const char* option;
        std::string message;
    };
    const Case cases[] = {
        {"--midi", "Not a usable MIDI file: /dev/zero (no MIDI file header)"},
        {"--input", "Not a usable WAV file: /dev/zero (no RIFF/WAVE header)"},
        {"--state-in", "Not a property list: /dev/zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::string out;
        EXPECT_EQ(qxtest::runCommand({hostio_host, "render", hostio_bundle, "-o", wav, "--seconds", "0.1", c.option, "/dev/zero"},
                                     &out),
                  1)
            << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
}

} // namespace
