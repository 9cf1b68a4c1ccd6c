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

// Standard output named as a file goes through to what it is: a pipe
// takes the whole file and nothing after it, a file it was sent to holds
// just the file. What the command says of its work goes to standard error.
TEST(ToolOutputs, StandardOutputIsWrittenThroughToItsPipeOrFile) {
    qxtest::TempDir dir;
    const std::string piped = (dir / "piped.wav").string(), sent = (dir / "sent.wav").string();
    const std::string command = "'" + tool("qxhost") + "' render '" + outBundle + "' --seconds 0.05 -o /dev/stdout";
    std::string out;
    ASSERT_EQ(qxtest::runCommand({"/bin/bash", "-c", "set -o pipefail; " + command + " | cat > '" + piped + "'"}, &out), 0)
        << out;
    ASSERT_EQ(qxtest::runCommand({"/bin/bash", "-c", command + " > '" + sent + "'"}, &out), 0) << out;
    const std::size_t size = 58 + std::size_t(0.05 * 44100) * 8;
    for (std::string const& file : {piped, sent}) {
        SCOPED_TRACE(file);
        const std::string bytes = qxtest::readFile(file);
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    }
    EXPECT_NE(out.find("Wrote /dev/stdout"), std::string::npos) << out;
}

// A bounce ended by a signal (the terminal's Ctrl+C, a kill) leaves no
// part of its file behind, and the old file stays; the process ends as the
// signal ends it.
TEST(ToolOutputs, ABounceEndedByASignalLeavesNoPartOfItsFile) {
    qxtest::TempDir dir;
    const std::string wav = (dir / "out.wav").string();
    qxtest::writeFile(wav, "old");
    // A long render of blocks of one frame: it still runs when the signal
    // comes, which is sent once its file is begun (a temporary file of a
    // name of its own beside the output).
    const std::string script = "'" + tool("qxhost") + "' render '" + outBundle +
                               "' --rate 8000 --block 1 --seconds 3600 -o '" + wav + "' & pid=$!; " +
                               "i=0; while ! ls '" + wav + "'.*.part >/dev/null 2>&1 && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; " +
                               "kill -TERM $pid; wait $pid; echo status=$?";
    std::string out;
    ASSERT_EQ(qxtest::runCommand({"/bin/sh", "-c", script}, &out), 0) << out;
    EXPECT_NE(out.find("status=143"), std::string::npos) << out;
    EXPECT_FALSE(leftovers(dir.path()));
    EXPECT_EQ(qxtest::readFile(wav), "old");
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

// The tool's temporary file is its own: a file that happens to carry the
// name "<output>.part" is another file of the user's, left as it is.
TEST(ToolOutputs, AFileNamedAsTheOutputsPartStaysAsItWas) {
    qxtest::TempDir dir;
    const std::string wav = (dir / "out.wav").string(), mid = (dir / "out.mid").string();
    qxtest::writeFile(wav + ".part", "keep");
    qxtest::writeFile(mid + ".part", "keep too");
    std::string out;
    ASSERT_EQ(qxtest::runCommand(render({"-o", wav, "--midi-out", mid}), &out), 0) << out;
    EXPECT_TRUE(isWav(wav));
    EXPECT_EQ(qxtest::readFile(wav + ".part"), "keep");
    EXPECT_EQ(qxtest::readFile(mid + ".part"), "keep too");
    int parts = 0;
    for (auto const& e : fs::directory_iterator(dir.path())) parts += e.path().string().ends_with(".part");
    EXPECT_EQ(parts, 2);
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
        {{tool("qxhost"), "render", outBundle, "-o", "/dev/null", "--notes", "60:100:86000:1000"},
         "Bad value for --notes: '60:100:86000:1000' (a note ends by 86400 s)"},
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
        // An empty value (a variable of the shell left unset) is no value:
        // the state, the song or the output would be left out without a word.
        {render({"-o", "/dev/null", "--state-in", ""}), "Option --state-in needs a value"},
        {render({"-o", "/dev/null", "--state-out", ""}), "Option --state-out needs a value"},
        {render({"-o", "/dev/null", "--midi", ""}), "Option --midi needs a value"},
        {{tool("qxhost"), "view", outBundle, "-o", ""}, "Option -o needs a value"},
        {{tool("qxbank"), "state", tone, "-o", ""}, "Option -o needs a value"},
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

// Two outputs of one command that are one file would each replace the
// other, and an output that is one of the command's inputs would replace
// what it reads with another kind of file: both are refused before any
// work, and every file stays as it was. A state read and written again in
// place, and outputs written through to one device, are no such clash.
TEST(ToolOutputs, OutputsThatAreOneFileOrAnInputAreRefusedAndEveryFileStays) {
    qxtest::TempDir dir;
    const std::string tone = (dir / "tone.wav").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", tone, "synth", "0.1", "sine", "440"}), 0);
    const std::string state = (dir / "tone.aupreset").string(), wav = (dir / "out.wav").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({tool("qxbank"), "state", tone, "-o", state}, &out), 0) << out;
    const std::string song = (dir / "song.mid").string();
    qxtest::writeFile(song, std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26));
    qxtest::writeFile(wav, "old");
    fs::create_symlink("out.wav", dir / "link.wav");
    fs::create_hard_link(wav, dir / "hard.wav");
    const std::string link = (dir / "link.wav").string(), png = (dir / "view.png").string();
    const std::string same = (dir / "." / "out.wav").string();
    struct Case {
        std::vector<std::string> argv;
        std::string message;
    };
    const std::vector<Case> cases{
        {render({"-o", wav, "--midi-out", wav}), "-o and --midi-out name one file"},
        {render({"-o", wav, "--state-out", same}), "-o and --state-out name one file"},
        {render({"-o", link, "--midi-out", wav}), "-o and --midi-out name one file"},
        {render({"-o", (dir / "hard.wav").string(), "--state-out", wav}), "-o and --state-out name one file"},
        {render({"-o", (dir / "new.wav").string(), "--midi-out", (dir / "new.wav").string()}),
         "-o and --midi-out name one file"},
        {{tool("qxhost"), "view", outBundle, "-o", png, "--state-out", png}, "-o and --state-out name one file"},
        {render({"-o", song, "--midi", song}), "-o would replace the input of --midi"},
        {render({"-o", tone, "--input", tone}), "-o would replace the input of --input"},
        {render({"-o", state, "--state-in", state}), "-o would replace the input of --state-in"},
        {render({"-o", wav, "--midi-out", state, "--state-in", state}), "--midi-out would replace the input of --state-in"},
        {{tool("qxwave"), "dump", tone, tone}, "would replace the input"},
        {{tool("qxosc"), tone, "-o", tone}, "-o would replace the input"},
        {{tool("qxbank"), "state", tone, "-o", tone}, "-o would replace the input"},
        {{tool("qxbank"), "save", tone, "-o", tone}, "-o would replace the input"},
    };
    const std::string toneBytes = qxtest::readFile(tone), stateBytes = qxtest::readFile(state);
    const std::string songBytes = qxtest::readFile(song);
    for (Case const& c : cases) {
        EXPECT_EQ(qxtest::runCommand(c.argv, &out), 2) << c.message;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(qxtest::readFile(wav), "old") << c.message;
        EXPECT_EQ(qxtest::readFile(tone), toneBytes) << c.message;
        EXPECT_EQ(qxtest::readFile(state), stateBytes) << c.message;
        EXPECT_EQ(qxtest::readFile(song), songBytes) << c.message;
        EXPECT_FALSE(fs::exists(dir / "new.wav")) << c.message;
        EXPECT_FALSE(fs::exists(png)) << c.message;
    }
    EXPECT_FALSE(leftovers(dir.path()));
    ASSERT_EQ(qxtest::runCommand(render({"-o", wav, "--state-in", state, "--state-out", state}), &out), 0) << out;
    EXPECT_TRUE(isWav(wav));
    EXPECT_NE(qxtest::readFile(state).find("<plist"), std::string::npos);
    ASSERT_EQ(qxtest::runCommand(render({"-o", "/dev/null", "--midi-out", "/dev/null", "--state-out", "/dev/null"}), &out), 0)
        << out;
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

// A folder where a file is read (a state, a song, an input) is named as
// such; its size as a file is no size to read.
TEST(ToolOutputs, AFolderGivenForAnInputFileSaysItIsAFolder) {
    qxtest::TempDir dir;
    const std::string folder = (dir / "in.aupreset").string(), wav = (dir / "out.wav").string();
    fs::create_directories(folder);
    const std::vector<std::vector<std::string>> cases{
        render({"-o", wav, "--state-in", folder}),
        render({"-o", wav, "--midi", folder}),
        render({"-o", wav, "--input", folder}),
        {tool("qxhost"), "info", outBundle, "--state-in", folder},
        {tool("qxbank"), "info", folder},
    };
    for (auto const& argv : cases) {
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), 1) << argv[argv.size() - 2];
        EXPECT_NE(out.find("Cannot read " + folder + ": it is a folder"), std::string::npos) << out;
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
