// How the four tools (qxhost, qxbank, qxwave, qxosc) treat their outputs
// and their options alike: outputs replace a regular file only when they
// are complete, write through to a device, follow a link to its target,
// resolve against the working folder and leave no temporary file behind;
// bad requests exit with status 2 and name what is wrong.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string bin = QX_BIN_DIR;
const std::string outBundle = QX_BUNDLE_DIR;

std::string tool(const char* name) { return bin + "/" + name; }

bool isWav(std::string const& path) { return qxtest::readFile(path).compare(0, 4, "RIFF") == 0; }

std::vector<std::string> render(std::vector<std::string> more) {
    std::vector<std::string> argv{tool("qxhost"), "render", outBundle, "--seconds", "0.05", "--notes", "60:100:0:0.02"};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// Runs a command line in a folder, through the shell.
int runIn(fs::path const& folder, std::string const& line, std::string* out = nullptr) {
    return qxtest::runCommand({"/bin/sh", "-c", "cd '" + folder.string() + "' && " + line}, out);
}

bool leftovers(fs::path const& folder) {
    for (auto const& e : fs::recursive_directory_iterator(folder))
        if (e.path().string().ends_with(".part")) return true;
    return false;
}

TEST(ToolOutputs, ADeviceNodeIsWrittenThroughNotReplaced) {
    std::string out;
    ASSERT_EQ(qxtest::runCommand(render({"-o", "/dev/null", "--midi-out", "/dev/null"}), &out), 0) << out;
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(fs::exists("/dev/null.part"));
}

TEST(ToolOutputs, ASymbolicLinkLeadsToItsTargetAndStays) {
    qxtest::TempDir dir;
    fs::create_directories(dir / "real");
    qxtest::writeFile(dir / "real" / "old.wav", "old");
    fs::create_symlink("real/old.wav", dir / "link.wav");
    fs::create_symlink(dir / "real" / "new.wav", dir / "dangling.wav");
    std::string out;
    ASSERT_EQ(qxtest::runCommand(render({"-o", (dir / "link.wav").string()}), &out), 0) << out;
    ASSERT_EQ(qxtest::runCommand(render({"-o", (dir / "dangling.wav").string()}), &out), 0) << out;
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.wav"));
    EXPECT_TRUE(isWav((dir / "real" / "old.wav").string()));
    EXPECT_TRUE(isWav((dir / "real" / "new.wav").string()));
    EXPECT_FALSE(leftovers(dir.path()));
}

TEST(ToolOutputs, AMidiOutputThatCannotBeWrittenLeavesTheOldWav) {
    qxtest::TempDir dir;
    const std::string wav = (dir / "old.wav").string();
    qxtest::writeFile(wav, "old");
    ::chmod(wav.c_str(), 0640);
    fs::create_directories(dir / "folder.mid");
    struct Case {
        std::string midiOut, message;
    };
    const std::vector<Case> cases{
        {(dir / "missing" / "x.mid").string(), "The folder " + (dir / "missing").string() + " does not exist"},
        {(dir / "folder.mid").string(), "is a folder"},
        // The folder is there, but nobody may make a file in it.
        {"/proc/qx-test.mid", "Cannot write /proc/qx-test.mid"},
    };
    for (Case const& c : cases) {
        std::string out;
        EXPECT_NE(qxtest::runCommand(render({"-o", wav, "--midi-out", c.midiOut}), &out), 0) << c.midiOut;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(qxtest::readFile(wav), "old") << c.midiOut;
    }
    EXPECT_FALSE(leftovers(dir.path()));
    // A good render keeps the file's permissions.
    std::string out;
    ASSERT_EQ(qxtest::runCommand(render({"-o", wav, "--midi-out", (dir / "out.mid").string()}), &out), 0) << out;
    EXPECT_TRUE(isWav(wav));
    struct stat st {};
    ASSERT_EQ(::stat(wav.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ToolOutputs, RelativeOutputsResolveAgainstTheWorkingFolder) {
    qxtest::TempDir dir;
    fs::create_directories(dir / "sub");
    const std::string tone = (dir / "tone.wav").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", tone, "synth", "0.1", "sine", "440"}), 0);
    std::string out;
    ASSERT_EQ(runIn(dir.path(), "'" + tool("qxbank") + "' save tone.wav -o sub/x.qxbank", &out), 0) << out;
    EXPECT_TRUE(fs::exists(dir / "sub" / "x.qxbank")) << out;
    ASSERT_EQ(runIn(dir.path(), "'" + tool("qxbank") + "' state tone.wav -o sub/x.aupreset", &out), 0) << out;
    EXPECT_TRUE(fs::exists(dir / "sub" / "x.aupreset")) << out;
    ASSERT_EQ(runIn(dir.path(), "'" + tool("qxhost") + "' render '" + outBundle + "' --seconds 0.05 -o sub/x.wav", &out), 0)
        << out;
    EXPECT_TRUE(isWav((dir / "sub" / "x.wav").string()));
    ASSERT_EQ(runIn(dir.path(), "'" + tool("qxwave") + "' dump tone.wav sub/x.f32", &out), 0) << out;
    EXPECT_EQ(fs::file_size(dir / "sub" / "x.f32"), 4410u * 4);
    ASSERT_EQ(runIn(dir.path(), "'" + tool("qxosc") + "' tone.wav -o sub/osc.wav", &out), 0) << out;
    EXPECT_TRUE(isWav((dir / "sub" / "osc.wav").string()));
}

TEST(ToolOutputs, BadRequestsAreAnsweredAlikeByEveryTool) {
    qxtest::TempDir dir;
    const std::string tone = (dir / "tone.wav").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", tone, "synth", "0.1", "sine", "440"}), 0);
    const std::string missing = (dir / "nowhere").string();
    const std::string gone = missing + "/out.x";
    struct Case {
        std::vector<std::string> argv;
        std::string message;
    };
    const std::vector<Case> cases{
        // A missing output folder, named.
        {render({"-o", gone}), "The folder " + missing + " does not exist"},
        {{tool("qxhost"), "view", outBundle, "-o", gone}, "The folder " + missing + " does not exist"},
        {{tool("qxbank"), "state", tone, "-o", gone}, "The folder " + missing + " does not exist"},
        {{tool("qxbank"), "save", tone, "-o", gone}, "The folder " + missing + " does not exist"},
        {{tool("qxwave"), "dump", tone, gone}, "The folder " + missing + " does not exist"},
        {{tool("qxosc"), tone, "-o", gone}, "The folder " + missing + " does not exist"},
        // Fractional rates, block sizes and keys; values out of range.
        {render({"-o", "/dev/null", "--rate", "44100.5"}), "Bad value for --rate: '44100.5' (a whole number 8000 to 384000)"},
        {render({"-o", "/dev/null", "--block", "256.5"}), "Bad value for --block: '256.5' (a whole number 1 to 8192)"},
        {{tool("qxhost"), "render", outBundle, "-o", "/dev/null", "--notes", "60.5:100:0:1"},
         "Bad value for --notes key: '60.5' (a whole number 0 to 127)"},
        {render({"-o", "/dev/null", "--param", "0=1.5"}), "Bad value for --param: '0=1.5' (a normalised value 0 to 1)"},
        {render({"-o", "/dev/null", "--param", "0=-0.1"}), "(a normalised value 0 to 1)"},
        {{tool("qxosc"), tone, "-o", "/dev/null", "--rate", "48000.5"},
         "Bad value for --rate: '48000.5' (a whole number 1000 to 768000)"},
        {{tool("qxbank"), "state", tone, "-o", "/dev/null", "--slot", "1.5:0:0"}, "Bad value for --slot: '1.5:0:0'"},
        // Unknown options are errors, not file names.
        {render({"-o", "/dev/null", "--bogus"}), "Unknown option --bogus"},
        {{tool("qxhost"), "view", outBundle, "-o", "/dev/null", "--dispatch"}, "Unknown option --dispatch"},
        {{tool("qxbank"), "state", tone, "--bogus", "-o", "/dev/null"}, "Unknown option --bogus"},
        {{tool("qxbank"), "info", "--bogus"}, "Unknown option --bogus"},
        {{tool("qxwave"), "info", "--bogus"}, "Unknown option --bogus"},
        {{tool("qxosc"), tone, "--bogus", "-o", "/dev/null"}, "Unknown option --bogus"},
        // An option that holds one value, given twice: either value could be meant.
        {render({"-o", "/dev/null", "-o", (dir / "b.wav").string()}), "Option -o is given twice"},
        {render({"-o", "/dev/null", "--rate", "44100", "--rate", "48000"}), "Option --rate is given twice"},
        {render({"-o", "/dev/null", "--midi", "a.mid", "--midi", "b.mid"}), "Option --midi is given twice"},
        {{tool("qxhost"), "view", outBundle, "-o", "a.png", "-o", "b.png"}, "Option -o is given twice"},
        {{tool("qxhost"), "view", outBundle, "-o", "a.wav", "-o", "b.wav"}, "Option -o is given twice"},
        {{tool("qxhost"), "info", outBundle, "--state-in", "a", "--state-in", "b"}, "Option --state-in is given twice"},
        {{tool("qxbank"), "state", tone, "-o", "/dev/null", "-o", (dir / "b.aupreset").string()}, "Option -o is given twice"},
        {{tool("qxosc"), tone, "--rate", "8000", "--rate", "9000", "-o", "/dev/null"}, "Option --rate is given twice"},
        {{tool("qxosc"), tone, "-o", "/dev/null", "-o", (dir / "b.wav").string()}, "Option -o is given twice"},
    };
    for (Case const& c : cases) {
        std::string out;
        EXPECT_EQ(qxtest::runCommand(c.argv, &out), 2) << c.message;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("usage:"), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(dir / "b.wav"));
    EXPECT_FALSE(fs::exists(dir / "b.aupreset"));
}

TEST(ToolOutputs, AMissingInputSaysItDoesNotExist) {
    qxtest::TempDir dir;
    const std::string gone = (dir / "gone.x").string(), wav = (dir / "out.wav").string();
    const std::vector<std::vector<std::string>> cases{
        render({"-o", wav, "--midi", gone}),
        render({"-o", wav, "--state-in", gone}),
        render({"-o", wav, "--input", gone}),
        {tool("qxhost"), "info", outBundle, "--state-in", gone},
        {tool("qxbank"), "state", gone, "-o", wav},
        {tool("qxbank"), "info", gone},
        {tool("qxwave"), "info", gone},
        {tool("qxwave"), "dump", gone, wav},
        {tool("qxosc"), gone, "-o", wav},
    };
    for (auto const& argv : cases) {
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), 1) << argv[1];
        EXPECT_NE(out.find("The file " + gone + " does not exist"), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(wav));
}

TEST(ToolOutputs, HelpPrintsTheFullUsageOnStandardOutput) {
    struct Case {
        std::string tool, words;
    };
    const std::vector<Case> cases{
        {"qxhost", "--midi-out"}, {"qxbank", "--slot"}, {"qxwave", "analyze"}, {"qxosc", "--stretch"}};
    qxtest::TempDir dir;
    for (Case const& c : cases) {
        for (const char* ask : {"--help", "-h"}) {
            std::string out;
            // Standard error goes nowhere: what is read is standard output.
            ASSERT_EQ(runIn(dir.path(), "'" + tool(c.tool.c_str()) + "' " + ask + " 2>/dev/null", &out), 0) << c.tool;
            EXPECT_EQ(out.rfind("usage: " + c.tool, 0), 0u) << out;
            EXPECT_NE(out.find(c.words), std::string::npos) << out;
        }
    }
}

} // namespace
