// Host automation through qxhost: a state whose performance binds the
// slot's volume to host parameter 0, rendered with --param turning it down
// part way; sox measures the pieces before and after. info lists the bound
// parameter; an index the unit does not publish is refused with its status.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string qxhostBin = std::string(QX_BIN_DIR) + "/qxhost";
const std::string qxbankBin = std::string(QX_BIN_DIR) + "/qxbank";
const std::string theBundle = QX_BUNDLE_DIR;

// The RMS amplitude that "sox stat" gives for a piece of the file.
double rmsOf(const std::string& wav, double from, double length) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"sox", wav, "-n", "trim", std::to_string(from), std::to_string(length), "stat"}, &out), 0)
        << out;
    const std::string label = "RMS     amplitude:";
    const auto at = out.find(label);
    if (at == std::string::npos) return -1;
    return std::strtod(out.c_str() + at + label.size(), nullptr);
}

// A program of three sines and a performance that binds its slot's volume
// to host parameter 0, made into a host state by qxbank.
std::string automatedState(const qxtest::TempDir& dir) {
    std::filesystem::create_directories(dir / "Samples");
    std::filesystem::copy_file(std::string(QX_SOURCE_DIR) + "/tools/demo/DemoKeys.qxprog", dir / "DemoKeys.qxprog");
    for (const char* note : {"C3", "C4", "C5"})
        EXPECT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1",
                                      (dir / "Samples" / (std::string(note) + ".wav")).string(), "synth", "3", "sine",
                                      "440"}),
                  0);
    qxtest::writeFile(dir / "Auto.qxperf",
                      "<qx:performance xmlns:qx=\"http://quillo.audio/schemas/3.0/performance\" qx:created-by=\"30007\""
                      " qx:name=\"Auto\"><qx:slot qx:name=\"Keys\" qx:program=\"file://" +
                          (dir / "DemoKeys.qxprog").string() +
                          "\"><qx:volume qx:value=\"0 dB\" qx:automation=\"0\"/></qx:slot></qx:performance>");
    const std::string state = (dir / "auto.aupreset").string();
    std::string out;
    EXPECT_EQ(qxtest::runCommand({qxbankBin, "state", (dir / "Auto.qxperf").string(), "-o", state}, &out), 0) << out;
    return state;
}

} // namespace

TEST(QxHostParams, AVolumeTargetTurnedDownAtTheGivenTimeSilencesTheRestOnly) {
    qxtest::TempDir dir;
    const std::string state = automatedState(dir);
    std::string out;
    ASSERT_EQ(qxtest::runCommand({qxhostBin, "info", theBundle, "--state-in", state}, &out), 0) << out;
    EXPECT_NE(out.find("     0  Volume "), std::string::npos) << out;
    EXPECT_NE(out.find("     1  Param 001 "), std::string::npos) << out;

    const std::string wav = (dir / "out.wav").string();
    ASSERT_EQ(qxtest::runCommand({qxhostBin, "render", theBundle, "-o", wav, "--state-in", state, "--seconds", "2",
                                  "--notes", "69:100:0:2", "--param", "0=0@1", "--param", "1=0.5"},
                                 &out),
              0)
        << out;
    EXPECT_GT(rmsOf(wav, 0.2, 0.7), 0.01) << "the note sounds before the change";
    EXPECT_LT(rmsOf(wav, 1.05, 0.9), 1e-4) << "volume 0 from one second on";

    // Without the change the second half sounds as the first.
    ASSERT_EQ(qxtest::runCommand({qxhostBin, "render", theBundle, "-o", wav, "--state-in", state, "--seconds", "2",
                                  "--notes", "69:100:0:2", "--param", "0=0.5@1"},
                                 &out),
              0)
        << out;
    EXPECT_GT(rmsOf(wav, 1.05, 0.9), 0.01);
}

TEST(QxHostParams, UnknownIndicesAndBadTextsAreRefused) {
    qxtest::TempDir dir;
    const std::string wav = (dir / "x.wav").string();
    std::string out;
    EXPECT_NE(qxtest::runCommand({qxhostBin, "render", theBundle, "-o", wav, "--seconds", "0.1", "--param", "128=0.5"},
                                 &out),
              0);
    EXPECT_NE(out.find("AudioUnitSetParameter(128) failed with status -10878"), std::string::npos) << out;
    for (const char* bad : {"5", "x=1", "5=", "5=0.5@", "5=0.5@-1", "5=abc"}) {
        EXPECT_NE(qxtest::runCommand({qxhostBin, "render", theBundle, "-o", wav, "--param", bad}, &out), 0) << bad;
        EXPECT_NE(out.find("Bad value for --param"), std::string::npos) << out;
    }
}
