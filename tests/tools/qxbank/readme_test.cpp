// The README's lines for playing one's own instrument, run as a user runs
// them: every `qxbank state` line of that passage on a file of its kind
// made here (wave file, folder of waves, program, performance, bank,
// SoundFont, SFZ), then the passage's `qxhost render` line with a song
// written by mido; each render must sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;

const std::string readmeBin = QX_BIN_DIR;
const std::string readmeBundle = QX_BUNDLE_DIR;
const std::string gmFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The command lines of the passage: indented lines that start with the
// tools' path, without their trailing comments.
std::vector<std::string> readmeCommands() {
    // The README is read from the source tree when the test runs, so an edit to it changes what is
    // tested without a rebuild.
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/README.md");
    std::vector<std::string> lines;
    bool inPassage = false;
    for (std::string line; std::getline(in, line);) {
        // The passage runs from this sentence to the next second-level heading, so rewording the
        // sentence leaves no commands and fails the count in the test.
        if (line.starts_with("To play your own instrument")) inPassage = true;
        else if (inPassage && line.starts_with("## ")) break;
        if (!inPassage || !line.starts_with("    build/bin/")) continue;
        const auto hash = line.find(" #");
        // Drops the four blanks of the indent and cuts before the comment: "    build/bin/x a #
        // note" becomes "build/bin/x a". The length is hash - 4 because the copy starts at 4.
        lines.push_back(line.substr(4, hash == std::string::npos ? std::string::npos : hash - 4));
    }
    return lines;
}

// Splits at white space only and knows nothing of quotes, so a README argument with a blank in it
// would come apart.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The tools and the bundle of this build instead of the README's paths.
std::string resolved(const std::string& word) {
    // The prefix is ten characters long, so "build/bin/qxhost" becomes the tool's name in the
    // folder of this build. Other words, such as file names, pass through and stay relative to the
    // test's folder.
    if (word.starts_with("build/bin/")) return readmeBin + "/" + word.substr(10);
    if (word == "build/Quillo.component") return readmeBundle;
    return word;
}

void sine(const fs::path& path, double frequency) {
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", path.string(), "synth", "1.5",
                                  "sine", std::to_string(frequency), "vol", "0.5"}),
              0);
}

// A file of the kind the README names, in the folder.
void makeInstrument(const fs::path& dir, const std::string& name) {
    const std::string demo = std::string(QX_SOURCE_DIR) + "/tools/demo/DemoKeys.qxprog";
    // Makes the demo program and its samples under the name the performance and bank branches
    // refer to. Files that exist already are left alone, as copy_file reports an error when its
    // target exists.
    auto program = [&] {
        fs::create_directories(dir / "Samples");
        for (auto [note, hz] : std::map<std::string, double>{{"C3", 130.81}, {"C4", 261.63}, {"C5", 523.25}})
            if (!fs::exists(dir / "Samples" / (note + ".wav"))) sine(dir / "Samples" / (note + ".wav"), hz);
        if (!fs::exists(dir / "MyInstrument.qxprog")) fs::copy_file(demo, dir / "MyInstrument.qxprog");
    };
    if (name.ends_with("/")) {
        fs::create_directories(dir / name);
        // The note is part of each file name and the tone has that note's frequency, C4 being
        // 261.63 Hz.
        for (auto [note, hz] : std::map<std::string, double>{{"C3", 130.81}, {"C4", 261.63}, {"C5", 523.25}})
            sine(dir / name / ("Keys_" + note + ".wav"), hz);
    } else if (name.ends_with(".wav")) {
        sine(dir / name, 261.63);
    } else if (name.ends_with(".qxprog")) {
        program();
    } else if (name.ends_with(".qxperf")) {
        program();
        // The slot refers to the program by file name, so the program has to be in the same folder
        // before the performance is loaded.
        qxtest::writeFile(dir / name, "<qx:performance xmlns:qx=\"http://quillo.audio/schemas/3.0/performance\" "
                                      "qx:created-by=\"30007\" qx:name=\"Mine\"><qx:slot qx:name=\"Keys\" "
                                      "qx:program=\"MyInstrument.qxprog\"/></qx:performance>");
    } else if (name.ends_with(".qxbank")) {
        program();
        std::string out;
        // A bank is made with the tool under test, so a broken save shows up here before any state
        // is made.
        ASSERT_EQ(qxtest::runCommand({readmeBin + "/qxbank", "save", (dir / "MyInstrument.qxprog").string(), "-o",
                                      (dir / name).string()},
                                     &out),
                  0)
            << out;
    } else if (name.ends_with(".sf2")) {
        fs::copy_file(gmFont, dir / name);
    } else if (name.ends_with(".sfz")) {
        sine(dir / "pad.wav", 261.63);
        qxtest::writeFile(dir / name, "<region> sample=pad.wav pitch_keycenter=60\n");
    } else {
        // A new kind of file in the README fails here until a branch is added for it. FAIL leaves
        // only this function, and the caller goes on.
        FAIL() << "The README names a kind of file this test does not know: " << name;
    }
}

double rms(const qxtest::TempDir& dir, const std::string& wav) {
    const std::string raw = (dir / "song.f32").string();
    EXPECT_EQ(qxtest::runCommand({"sox", wav, "-t", "f32", "-c", "1", raw}), 0);
    const std::string bytes = qxtest::readFile(raw);
    std::vector<float> x(bytes.size() / 4);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!x.empty()) std::memcpy(x.data(), bytes.data(), x.size() * 4);
    double s = 0;
    for (float v : x) s += double(v) * v;
    // An empty render gives 0, which fails the level check, instead of the NaN of 0/0.
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

TEST(Readme, EveryWayToPlayOnesOwnInstrumentSounds) {
    if (!fs::exists(gmFont)) GTEST_SKIP() << gmFont << " is not installed";
    const std::vector<std::string> commands = readmeCommands();
    std::vector<std::string> states;
    std::string render;
    for (const std::string& c : commands) {
        // State lines are collected, while for the render line a later one replaces an earlier
        // one, so one render command serves all the states.
        if (c.starts_with("build/bin/qxbank state")) states.push_back(c);
        else if (c.starts_with("build/bin/qxhost render")) render = c;
    }
    // The exact count makes a line added to or lost from the README fail here, so a way to play is
    // not dropped unnoticed.
    ASSERT_EQ(states.size(), 7u) << "wave, folder, program, performance, bank, SoundFont, SFZ";
    ASSERT_FALSE(render.empty());

    for (const std::string& line : states) {
        SCOPED_TRACE(line);
        // A new folder for each line keeps one state or song from being picked up by the next.
        qxtest::TempDir dir;
        const std::vector<std::string> state = words(line);
        ASSERT_GE(state.size(), 3u);
        // The words are the tool, the subcommand and then the file, so the third one tells what to
        // make.
        makeInstrument(dir.path(), state[2]);
        // Two notes in the middle of the keyboard on channel 1.
        qxtest::writeFile(dir / "song.py", "import mido\n"
                                           "song = mido.MidiFile(type=0)\n"
                                           "t = mido.MidiTrack(); song.tracks.append(t)\n"
                                           "for key in (60, 64):\n"
                                           "    t.append(mido.Message('note_on', note=key, velocity=100, time=0))\n"
                                           "    t.append(mido.Message('note_off', note=key, velocity=0, time=480))\n"
                                           "song.save('Song.mid')\n");
        // The song is written first, then come the state line and the render line. Joined by &&, a
        // failing step stops the rest and its status becomes that of the whole command.
        std::string script = "'/usr/bin/python3' song.py";
        for (const std::string& l : {line, render}) {
            script += " && ";
            // The quotes keep the shell from expanding anything in a word, which therefore must
            // not contain a single quote itself.
            for (const std::string& w : words(l)) script += "'" + resolved(w) + "' ";
        }
        std::string out;
        // The README's file names are relative, so the commands have to run inside the folder that
        // holds the instrument.
        ASSERT_EQ(qxtest::runCommand({"/bin/sh", "-c", "cd '" + dir.path().string() + "' && " + script}, &out), 0) << out;
        // The level is taken over the whole file, silence after the notes included, so the limit
        // is lower than the one a held note alone would allow.
        EXPECT_GT(rms(dir, (dir / "Song.wav").string()), 0.005) << out;
    }
}

} // namespace
