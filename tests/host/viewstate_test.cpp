// qxhost view keeps what was done in its window: with --state-out the
// instance's state is written once the window has closed, and render
// --state-in plays that state; its outputs are checked before the window
// opens, as render checks them.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string vsHost = std::string(QX_BIN_DIR) + "/qxhost";
const std::string vsBundle = QX_BUNDLE_DIR;

// The RMS amplitude of a WAV file, as "sox stat" gives it.
double vsRms(std::string const& wav) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"sox", wav, "-n", "stat"}, &out), 0) << out;
    char const* label = "RMS     amplitude:";
    auto const at = out.find(label);
    if (at == std::string::npos) return -1;
    return std::strtod(out.c_str() + at + std::strlen(label), nullptr);
}

} // namespace

TEST(QxHostView, AWindowThatClosedWritesAStateThatRenderPlays) {
    qxtest::TempDir dir;
    std::string const tone = (dir / "Tone_C4.wav").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", tone, "synth", "1", "sine",
                                  "261.63"}),
              0);
    std::string const made = (dir / "made.aupreset").string(), kept = (dir / "kept.aupreset").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({QX_BIN_DIR "/qxbank", "state", tone, "-o", made}, &out), 0) << out;

    // The window is up for a moment (with a render or without), then closes.
    struct Case {
        char const* what;
        std::vector<std::string> options;
    } const cases[] = {
        {"a window up for a fifth of a second", {"--seconds", "0.2"}},
        {"a window that closes at once", {}},
        {"a window over a live render", {"--notes", "60:100:0:0.2"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kept);
        std::vector<std::string> view{vsHost, "view", vsBundle, "-o", (dir / "view.png").string(),
                                      "--state-in", made, "--state-out", kept};
        view.insert(view.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(qxtest::runCommand(view, &out), 0) << out;
        EXPECT_NE(out.find("Wrote " + kept), std::string::npos) << out;
        EXPECT_NE(qxtest::readFile(kept).find("<plist"), std::string::npos);

        // The kept state holds the instrument: its note sounds.
        std::string const wav = (dir / "played.wav").string();
        ASSERT_EQ(qxtest::runCommand({vsHost, "render", vsBundle, "--state-in", kept, "--notes", "60:100:0:0.5", "-o",
                                      wav},
                                     &out),
                  0)
            << out;
        EXPECT_GT(vsRms(wav), 0.01) << "the state written by the view plays nothing";
    }

    // A state without the instrument plays silence: the check above is not
    // met by any state.
    std::string const empty = (dir / "empty.aupreset").string(), wav = (dir / "silent.wav").string();
    ASSERT_EQ(qxtest::runCommand({vsHost, "view", vsBundle, "-o", (dir / "view.png").string(), "--state-out", empty},
                                 &out),
              0)
        << out;
    ASSERT_EQ(qxtest::runCommand({vsHost, "render", vsBundle, "--state-in", empty, "--notes", "60:100:0:0.5", "-o", wav},
                                 &out),
              0)
        << out;
    EXPECT_LT(vsRms(wav), 1e-4);
}

TEST(QxHostView, AStateOutThatCannotBeWrittenIsRefusedBeforeTheWindowOpens) {
    qxtest::TempDir dir;
    std::string const png = (dir / "view.png").string();
    std::string out;
    EXPECT_EQ(qxtest::runCommand({vsHost, "view", vsBundle, "-o", png, "--state-out", (dir / "none" / "s.aupreset").string()},
                                 &out),
              2)
        << out;
    EXPECT_NE(out.find((dir / "none").string()), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(png));
}

// A folder that takes no file is found out as the outputs are made, before
// anything plays: a window's work would otherwise be lost when it closes.
TEST(QxHostView, AnOutputWhoseFolderTakesNoFileIsRefusedBeforeAnythingPlays) {
    qxtest::TempDir dir;
    std::string const png = (dir / "view.png").string();
    for (const char* option : {"--state-out", "--midi-out", "-o"}) {
        SCOPED_TRACE(option);
        const std::string refused = std::string("/proc/qx-test") + (option == std::string("-o") ? ".wav" : ".out");
        std::string out;
        EXPECT_EQ(qxtest::runCommand({vsHost, "view", vsBundle, "-o", png, option, refused, "--seconds", "0.5"}, &out), 1)
            << out;
        EXPECT_NE(out.find("Cannot write " + refused), std::string::npos) << out;
        EXPECT_EQ(out.find("played"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}
