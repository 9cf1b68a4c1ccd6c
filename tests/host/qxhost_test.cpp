// qxhost end to end on the built bundle: info, a render read back by sox,
// a state that survives a save and restore, failures reported by call, and
// the plug-in's view written as an image, in the skin the settings name.
#include "tests/host/takes.h"
#include "tests/support/imagefiles.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string host = std::string(QX_BIN_DIR) + "/qxhost";
const std::string bundle = QX_BUNDLE_DIR;

// Trailing newlines and spaces are stripped so that callers can compare the answer exactly, as
// with "2" for the channel count. A failed run is recorded but does not stop the caller, which
// then compares whatever was printed.
std::string soxi(std::string const& flag, std::string const& file) {
    std::string out;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a string.
    EXPECT_EQ(qxtest::runCommand({"soxi", flag, file}, &out), 0);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The text between <key>data</key><data> and </data>.
std::string dataEntry(std::string const& plist) {
    // Each search starts where the one before it ended, so the data element of another key earlier
    // in the plist is not picked up. A miss carries through: a find that starts at npos gives npos
    // again, and one check after the three searches is enough.
    auto key = plist.find("<key>data</key>");
    auto open = plist.find("<data>", key);
    auto close = plist.find("</data>", open);
    if (key == std::string::npos || open == std::string::npos || close == std::string::npos) return {};
    // The piece starts at the opening tag itself, not behind it. Both sides of a comparison carry
    // the tag, so equality is unaffected.
    return plist.substr(open, close - open);
}

} // namespace

TEST(QxHost, InfoPrintsTheComponent) {
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "info", bundle}, &out), 0) << out;
    // The parts are looked up independently, so their order in the output is not tested. The wide
    // gaps inside some of them are column padding: a changed column width fails here just as a
    // changed value does.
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
    // Samples are counted per channel: 2 seconds at 48000 give 96000, not doubled for stereo. The
    // note's numbers end in 1 while the file still has its full 2 seconds, so the length follows
    // --seconds.
    EXPECT_EQ(soxi("-s", wav), "96000");
    EXPECT_EQ(soxi("-e", wav), "Floating Point PCM");
}

// A first run writes state a, a second run restores a and writes b, and their data entries must
// match. Only that entry is compared, not the whole plist. The two passes differ in --dispatch,
// which is given to both runs or to neither.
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
        // The order matters: the second command reads the file that the first one writes. ASSERT
        // stops the test here, since without a there is nothing to restore.
        ASSERT_EQ(qxtest::runCommand(first), 0);
        ASSERT_EQ(qxtest::runCommand(second), 0);
        const std::string da = dataEntry(qxtest::readFile(a)), db = dataEntry(qxtest::readFile(b));
        EXPECT_FALSE(da.empty());
        EXPECT_EQ(da, db);
    }
    // A file of several megabytes is read whole: the state itself stands
    // behind a long comment.
    std::string padded = qxtest::readFile(a);
    const std::size_t prolog = padded.find("?>");
    ASSERT_NE(prolog, std::string::npos);
    // An XML declaration has to stay at the very start of the file, so the comment goes right
    // behind it; the 2 skips the two characters of the closing mark. 3 << 20 is 3145728 filler
    // characters, and a plain letter is used because a double hyphen may not occur inside an XML
    // comment.
    padded.insert(prolog + 2, "\n<!--" + std::string(3 << 20, 'x') + "-->");
    const std::string c = (dir / "c.plist").string();
    qxtest::writeFile(dir / "padded.plist", padded);
    ASSERT_EQ(qxtest::runCommand({host, "render", bundle, "-o", wav, "--seconds", "0.1", "--state-in",
                                  (dir / "padded.plist").string(), "--state-out", c}),
              0);
    EXPECT_EQ(dataEntry(qxtest::readFile(c)), dataEntry(qxtest::readFile(a)));
}

TEST(QxHost, FailuresNameTheCallAndExitNonZero) {
    qxtest::TempDir dir;
    const std::string a = (dir / "a.plist").string(), wav = (dir / "x.wav").string();
    // A good state is saved first, so that the damaged copy differs from a valid one in a single
    // number.
    ASSERT_EQ(qxtest::runCommand({host, "render", bundle, "-o", wav, "--seconds", "0.1", "--state-out", a}), 0);
    std::string plist = qxtest::readFile(a);
    // The newline and tab must match the layout of the saved plist exactly; the ASSERT below
    // prints the plist if they do not.
    const std::string subtype = "<key>subtype</key>\n\t<integer>";
    auto at = plist.find(subtype);
    ASSERT_NE(at, std::string::npos) << plist;
    // One more digit in front changes the number but leaves the plist well formed: 25 would become
    // 125. The refusal therefore comes from the property call and not from parsing the file.
    plist.insert(at + subtype.size(), "1");
    qxtest::writeFile(dir / "bad.plist", plist);
    std::string out;
    EXPECT_NE(qxtest::runCommand({host, "render", bundle, "-o", wav, "--state-in", (dir / "bad.plist").string()}, &out),
              0);
    EXPECT_NE(out.find("AudioUnitSetProperty(ClassInfo) failed with status -10851"), std::string::npos) << out;
    EXPECT_NE(qxtest::runCommand({host, "render", bundle, "-o", wav, "--block", "0"}), 0);
    EXPECT_NE(qxtest::runCommand({host, "info", (dir / "missing").string()}), 0);
}

namespace {

// Width and height from the header chunk of a PNG file; (0, 0) when the
// file is no PNG.
std::pair<unsigned, unsigned> pngSize(std::string const& path) {
    const std::string bytes = qxtest::readFile(path);
    // The signature takes bytes 0 to 7, the first chunk's length 8 to 11 and its type 12 to 15.
    // Width and height follow at 16 and 20, so 24 bytes must be there before anything is read.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](std::size_t at) {
        unsigned v = 0;
        // PNG stores numbers with the high byte first: 00 00 05 00 becomes 5 * 256 = 1280. The
        // cast matters where char is signed, since a byte of 0x80 or more would otherwise be
        // sign-extended and spoil the higher bits.
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

} // namespace

TEST(QxHost, ViewWritesTheEditorWindowAsPng) {
    qxtest::TempDir dir;
    const std::string png = (dir / "view.png").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "view", bundle, "-o", png}, &out), 0) << out;
    // The skinned editor window at the medium editor size.
    EXPECT_EQ(pngSize(png), (std::pair<unsigned, unsigned>{1280, 1024}));
    EXPECT_NE(out.find("Wrote " + png + ": 1280 x 1024"), std::string::npos) << out;
    // No partial file may stay beside the finished image.
    EXPECT_FALSE(std::filesystem::exists(png + ".part"));
}

TEST(QxHost, ViewRefusesBadRequestsAndKeepsTheOldImage) {
    qxtest::TempDir dir;
    const std::string png = (dir / "view.png").string();
    // Stands in for an earlier image; its text is checked again once the refused requests are
    // through.
    qxtest::writeFile(png, "old");
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::vector<Case> cases{
        {{}, "view needs -o VIEW.png"},
        {{"-o", png, "--width", "0"}, "Bad value for --width: '0'"},
        {{"-o", png, "--seconds"}, "Option --seconds needs a value"},
        {{"-o", png, "--bogus"}, "Unknown option --bogus"},
        {{"-o", (dir / "missing" / "view.png").string()}, "The folder " + (dir / "missing").string() + " does not exist"},
        {{"-o", dir.path().string()}, "is a folder"},
    };
    // Each a bad request: exit status 2.
    for (auto const& c : cases) {
        std::vector<std::string> argv{host, "view", bundle};
        // The options go last, so in the case with --seconds that option ends the command line and
        // really has no value after it.
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), 2) << c.message;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    EXPECT_EQ(qxtest::readFile(png), "old");
    EXPECT_FALSE(std::filesystem::exists(png + ".part"));
}

namespace {

// The pixel at (x, y) of a PNG file written by qxhost view.
Rgba viewPixel(std::string const& png, int x, int y) {
    TestImage const img = readPng(png);
    // A point beyond the right or lower edge gives a default Rgba instead of a read outside the
    // image. Negative coordinates are not checked, so callers must pass none.
    if (x >= img.width || y >= img.height) return {};
    return img.at(x, y);
}

// A settings file of its own for the instance that qxhost makes.
struct SkinSetting {
    // Members are destroyed after the destructor's body has run, so the variable stops naming this
    // folder before the folder object goes.
    qxtest::TempDir data;
    std::string before;
    // The variable is changed for the whole test process and inherited by the commands it starts,
    // so the object must be alive while qxhost runs. Objects that overlap must end in reverse
    // order, or the wrong value is put back.
    explicit SkinSetting(std::string const& skin) {
        // The old value is copied at once, because the pointer from getenv may not stay valid
        // after setenv. If the variable was unset, the copy stays empty.
        if (char const* old = std::getenv("XDG_DATA_HOME")) before = old;
        std::filesystem::create_directories(data / "Quillo");
        // As the setup page leaves it once the skin was picked there: a
        // skin named without that mark is not taken.
        qxtest::writeFile((data / "Quillo" / "settings.ini").string(),
                          "[Settings]\nSkin=" + skin + "\nSkinFileVerified=true\n");
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }
    ~SkinSetting() { ::setenv("XDG_DATA_HOME", before.c_str(), 1); }
};

// Also the colour expected when a named skin cannot be used.
constexpr Rgba kDefaultGround{0x2e, 0x34, 0x40, 255};
// A point of the window where the skin's ground shows: in the head bar,
// right of its controls, under no panel.
constexpr int kGroundX = 1100, kGroundY = 40;

} // namespace

TEST(QxHost, ViewOpensTheSkinnedEditorWithTheDefaultSkin) {
    qxtest::TempDir dir;
    const std::string png = (dir / "view.png").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({host, "view", bundle, "-o", png}, &out), 0) << out;
    EXPECT_TRUE(nearColor(viewPixel(png, kGroundX, kGroundY), kDefaultGround)) << out;
    // The same word marks a logged skin problem in the broken skin test below, so its absence
    // means that the default skin loaded without complaint.
    EXPECT_EQ(out.find("reported"), std::string::npos) << out;
}

TEST(QxHost, ViewTakesTheSkinNamedInTheSettings) {
    // Both sheets import the default and change only the ground, each to its own colour, so one
    // pixel tells which sheet was taken.
    qxtest::TempDir skins;
    // A sheet given by its path, and one packaged as a bundle folder.
    qxtest::writeFile((skins / "Red.skin").string(), "@import \"@default\";\n.editor { background: #c00000; }\n");
    std::filesystem::create_directories(skins / "Teal.skin" / "Contents" / "Resources");
    qxtest::writeFile((skins / "Teal.skin" / "Contents" / "Info.plist").string(),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>com.example.teal</string></dict></plist>\n");
    qxtest::writeFile((skins / "Teal.skin" / "Contents" / "Resources" / "Teal.skin").string(),
                      "@import \"@default\";\n.editor { background: #008080; }\n");
    struct Case {
        std::string skin;
        Rgba ground;
    } const cases[] = {
        {(skins / "Red.skin").string(), {0xc0, 0, 0, 255}},
        {(skins / "Teal.skin").string(), {0, 0x80, 0x80, 255}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.skin);
        // Made anew in each pass and ended with it, so every skin gets a fresh settings folder and
        // the variable is restored in between.
        SkinSetting setting(c.skin);
        qxtest::TempDir dir;
        const std::string png = (dir / "view.png").string();
        std::string out;
        ASSERT_EQ(qxtest::runCommand({host, "view", bundle, "-o", png}, &out), 0) << out;
        EXPECT_TRUE(nearColor(viewPixel(png, kGroundX, kGroundY), c.ground)) << out;
    }
}

TEST(QxHost, ABrokenSkinIsLoggedWithItsLineAndTheDefaultLookOpens) {
    qxtest::TempDir skins;
    const std::string broken = (skins / "Broken.skin").string();
    // A sheet whose imported part is missing, named on its fourth line.
    qxtest::writeFile(broken, "@import \"@default\";\n\n\n@import \"parts.skin\";\n.editor { background: #c00000; }\n");
    SkinSetting setting(broken);
    qxtest::TempDir dir;
    const std::string png = (dir / "view.png").string();
    std::string out;
    // A skin that fails to load does not fail the command: the exit status is still 0 and the
    // image is written.
    ASSERT_EQ(qxtest::runCommand({host, "view", bundle, "-o", png}, &out), 0) << out;
    EXPECT_NE(out.find("Broken.skin, line 4: Could not open file"), std::string::npos) << out;
    EXPECT_NE(out.find("qxhost: plug-in reported"), std::string::npos) << out;
    // The sheet's own rule would have made the ground c00000. Finding the default colour shows
    // that the whole sheet was dropped, not just the import that failed.
    EXPECT_TRUE(nearColor(viewPixel(png, kGroundX, kGroundY), kDefaultGround)) << out;
}

TEST(QxHost, AStateWhoseFilesAreGoneSaysWhatItLeftOutAndPlaysTheRest) {
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir);
    const std::string wav = (dir / "out.wav").string();
    const auto run = [&](std::vector<std::string> const& argv) {
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), 0) << out;
        return out;
    };
    const std::vector<std::vector<std::string>> commands{
        {host, "render", bundle, "-o", wav, "--state-in", state, "--notes", "60:100:0:0.2"},
        {host, "info", bundle, "--state-in", state},
    };
    // With the wave still in place neither command may print the message, so its appearance
    // further down is due to the move alone.
    for (auto const& argv : commands) EXPECT_EQ(run(argv).find("left out"), std::string::npos) << argv[1];
    // The instrument's wave moves away: the state restores without it.
    std::filesystem::rename(dir / hosttakes::toneWave, dir / "Moved.flac");
    // Built from the old location, which is the one the state still names after the move.
    const std::string url = "file://" + (dir / hosttakes::toneWave).string();
    for (auto const& argv : commands) {
        SCOPED_TRACE(argv[1]);
        const std::string out = run(argv);
        // This check also supports the last one in the loop: there, find and rfind would agree on
        // npos too if the message were absent.
        EXPECT_NE(out.find("qxhost: left out " + url + ": could not be loaded\n"), std::string::npos) << out;
        EXPECT_NE(out.find("qxhost: left out wave \"idx://#0\" of the state: could not be loaded\n"), std::string::npos)
            << out;
        // Each once, however often the instance's log says it.
        EXPECT_EQ(out.find("qxhost: left out " + url), out.rfind("qxhost: left out " + url)) << out;
    }
}
