// The qxwave tool against sox's own float output.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/testenv.h"

TEST(QxWave, DumpEqualsSoxFloatOutput) {
    qxtest::TempDir dir;
    const std::string qxwave = std::string(QX_BIN_DIR) + "/qxwave";
    const auto wav = dir / "in.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "24", wav.string(), "synth", "0.2",
                                  "sine", "440", "sine", "660"}), 0);
    const auto ours = dir / "ours.f32", theirs = dir / "theirs.f32";
    ASSERT_EQ(qxtest::runCommand({qxwave, "dump", wav.string(), ours.string()}), 0);
    ASSERT_EQ(qxtest::runCommand({"sox", wav.string(), "-t", "f32", theirs.string()}), 0);
    // The files must match byte for byte. Comparing inside EXPECT_TRUE keeps a mismatch from
    // printing their whole contents.
    EXPECT_TRUE(qxtest::readFile(ours) == qxtest::readFile(theirs));

    std::string out;
    ASSERT_EQ(qxtest::runCommand({qxwave, "info", wav.string()}, &out), 0);
    // 0.2 seconds at 44100 Hz are 8820 frames, and the markers span them all. The newline in each
    // string pins the end of the value, so "channels: 2" cannot match a longer number such as 24.
    for (const char* line : {"parser: WAVE\n", "format: Pcm 24 bits\n", "rate: 44100\n", "channels: 2\n",
                             "frames: 8820\n", "markers: 0 8820\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    // A file that does not exist must give a failing exit status.
    EXPECT_NE(qxtest::runCommand({qxwave, "info", (dir / "missing.wav").string()}), 0);
}
