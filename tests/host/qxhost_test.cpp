// qxhost end to end on the built bundle: info, a render read back by sox,
// a state that survives a save and restore, and failures reported by call.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string host = std::string(QX_BIN_DIR) + "/qxhost";
const std::string bundle = QX_BUNDLE_DIR;

std::string soxi(std::string const& flag, std::string const& file) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"soxi", flag, file}, &out), 0);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The text between <key>data</key><data> and </data>.
std::string dataEntry(std::string const& plist) {
    auto key = plist.find("<key>data</key>");
    auto open = plist.find("<data>", key);
    auto close = plist.find("</data>", open);
    if (key == std::string::npos || open == std::string::npos || close == std::string::npos) return {};
    return plist.substr(open, close - open);
}

} // namespace

TEST(QxHost, InfoPrintsTheComponent) {
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "info", bundle}, &out), 0) << out;
    for (const char* part : {"aumu Qllo QxAu", "3.0.7", "Input       0 \"In 1\": 2 channels (allowed 2)", "Output      0 \"Out 1\": 2 channels (allowed 2)",
                              "Output      11 \"Out 12\": 2 channels (allowed 1, 2)", "Parameters  128", "Param 127", "Parameters", "Presets",
                             "ClassInfo(w)", "StreamFormat(w)"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

TEST(QxHost, RenderWritesTheRequestedFloatWav) {
    qxtest::TempDir dir;
    const std::string wav = (dir / "out.wav").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "render", bundle, "-o", wav, "--seconds", "2", "--rate", "48000", "--notes",
                                  "60:100:0:1"},
                                 &out),
              0)
        << out;
    EXPECT_EQ(soxi("-c", wav), "2");
    EXPECT_EQ(soxi("-r", wav), "48000");
    EXPECT_EQ(soxi("-s", wav), "96000");
    EXPECT_EQ(soxi("-e", wav), "Floating Point PCM");
}

TEST(QxHost, StateSavesAgainByteForByte) {
    qxtest::TempDir dir;
    const std::string a = (dir / "a.plist").string(), b = (dir / "b.plist").string();
    const std::string wav = (dir / "x.wav").string();
    for (int dispatch = 0; dispatch < 2; ++dispatch) {
        std::vector<std::string> first = {host, "render", bundle, "-o", wav, "--seconds", "0.1", "--state-out", a};
        std::vector<std::string> second = {host,          "render", bundle, "-o", wav, "--seconds", "0.1",
                                           "--state-in", a,        "--state-out", b};
        if (dispatch) {
            first.push_back("--dispatch");
            second.push_back("--dispatch");
        }
        ASSERT_EQ(qxtest::runCommand(first), 0);
        ASSERT_EQ(qxtest::runCommand(second), 0);
        const std::string da = dataEntry(qxtest::readFile(a)), db = dataEntry(qxtest::readFile(b));
        EXPECT_FALSE(da.empty());
        EXPECT_EQ(da, db);
    }
}

TEST(QxHost, FailuresNameTheCallAndExitNonZero) {
    qxtest::TempDir dir;
    const std::string a = (dir / "a.plist").string(), wav = (dir / "x.wav").string();
    ASSERT_EQ(qxtest::runCommand({host, "render", bundle, "-o", wav, "--seconds", "0.1", "--state-out", a}), 0);
    std::string plist = qxtest::readFile(a);
    const std::string subtype = "<key>subtype</key>\n\t<integer>";
    auto at = plist.find(subtype);
    ASSERT_NE(at, std::string::npos) << plist;
    plist.insert(at + subtype.size(), "1");
    qxtest::writeFile(dir / "bad.plist", plist);
    std::string out;
    EXPECT_NE(qxtest::runCommand({host, "render", bundle, "-o", wav, "--state-in", (dir / "bad.plist").string()}, &out),
              0);
    EXPECT_NE(out.find("AudioUnitSetProperty(ClassInfo) failed with status -10851"), std::string::npos) << out;
    EXPECT_NE(qxtest::runCommand({host, "render", bundle, "-o", wav, "--block", "0"}), 0);
    EXPECT_NE(qxtest::runCommand({host, "info", (dir / "missing").string()}), 0);
}
