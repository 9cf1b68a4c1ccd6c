// Waves made into a state by `qxbank state`, as a drop of the waves on the
// editor's slot column makes them: a new slot whose program maps them, a
// tone from key 60 at its own pitch, note-named samples over the keyboard
// each key from the nearest one. And the refusals: a missing file, and
// SFZ files that give nothing to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace {

const std::string dropBin = QX_BIN_DIR;
const std::string dropBundle = QX_BUNDLE_DIR;

void tone(const std::filesystem::path& path, double frequency, double gain) {
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", path.string(), "synth", "1",
                                  "sine", std::to_string(frequency), "vol", std::to_string(gain)}),
              0);
}

std::string makeState(const qxtest::TempDir& dir, const std::vector<std::string>& inputs) {
    const std::string state = (dir / "drop.aupreset").string();
    std::vector<std::string> argv{dropBin + "/qxbank", "state"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    argv.insert(argv.end(), {"-o", state});
    std::string out;
    EXPECT_EQ(qxtest::runCommand(argv, &out), 0) << out;
    return state;
}

struct Heard {
    double frequency = 0, peak = 0;
};

// The keys rendered from the state in one go, one note after another: each
// note's frequency counted by zero crossings and its peak.
std::vector<Heard> play(const qxtest::TempDir& dir, const std::string& state, const std::vector<int>& keys) {
    constexpr double Rate = 44100, Step = 0.6, Length = 0.5;
    std::string notes;
    for (std::size_t i = 0; i < keys.size(); ++i)
        notes += (i ? "," : "") + std::to_string(keys[i]) + ":127:" + std::to_string(double(i) * Step) + ":" +
                 std::to_string(Length);
    const std::string wav = (dir / "notes.wav").string(), raw = (dir / "notes.f32").string();
    std::string out;
    EXPECT_EQ(qxtest::runCommand({dropBin + "/qxhost", "render", dropBundle, "--state-in", state, "--seconds",
                                  std::to_string(double(keys.size()) * Step), "--notes", notes, "-o", wav},
                                 &out),
              0)
        << out;
    EXPECT_EQ(qxtest::runCommand({"sox", wav, "-t", "f32", "-c", "1", raw, "remix", "1"}), 0);
    const std::string bytes = qxtest::readFile(raw);
    std::vector<float> x(bytes.size() / 4);
    if (!x.empty()) std::memcpy(x.data(), bytes.data(), x.size() * 4);
    std::vector<Heard> heard;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        // The steady middle of the note.
        const std::size_t from = std::size_t((double(n) * Step + 0.1) * Rate);
        const std::size_t to = std::min(x.size(), std::size_t((double(n) * Step + 0.45) * Rate));
        Heard h;
        int crossings = 0;
        for (std::size_t i = from; i < to; ++i) {
            h.peak = std::max(h.peak, double(std::fabs(x[i])));
            if (i > from && (x[i - 1] < 0) != (x[i] < 0)) ++crossings;
        }
        h.frequency = to > from ? crossings / 2.0 / (double(to - from) / Rate) : 0;
        heard.push_back(h);
    }
    return heard;
}

double pitchOf(int key) { return 440 * std::pow(2, (key - 69) / 12.0); }

TEST(QxbankWaveDrop, AToneWithoutARootPlaysAtItsPitchFromMiddleC) {
    qxtest::TempDir dir;
    tone(dir / "tone.wav", 440, 0.5);
    const std::string state = makeState(dir, {(dir / "tone.wav").string()});
    const std::vector<Heard> heard = play(dir, state, {60, 72, 57});
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_NEAR(heard[0].frequency, 440, 5);
    EXPECT_NEAR(heard[1].frequency, 880, 8);
    EXPECT_NEAR(heard[2].frequency, 440 * std::pow(2, -3 / 12.0), 5);

    std::string out;
    ASSERT_EQ(qxtest::runCommand({dropBin + "/qxbank", "info", state}, &out), 0) << out;
    for (const char* line : {"performances 1", "slot channel 1 program \"tone\"", "programs 1", "program \"tone\" groups 1",
                             "root 60 wave \"tone.wav\"", "waves 1"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(QxbankWaveDrop, NoteNamedSamplesPlayEachKeyFromTheNearest) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "Piano");
    // Each sample its own loudness, so the render tells which one played.
    struct Sample {
        const char* name;
        int root;
        double gain;
    };
    const std::vector<Sample> samples{{"Piano_C3.wav", 48, 0.2}, {"Piano_C4.wav", 60, 0.5}, {"Piano_C5.wav", 72, 0.9}};
    for (const Sample& s : samples) tone(dir / "Piano" / s.name, pitchOf(s.root), s.gain);
    const std::string state = makeState(dir, {(dir / "Piano").string()});
    struct Case {
        int key, nearest; // index into the samples
    };
    // The layout centres the lowest range on its root and ends the highest
    // as far above its root: keys 42 to 79 play.
    const std::vector<Case> cases{{48, 0}, {60, 1}, {72, 2}, {42, 0}, {53, 0}, {54, 0}, {55, 1}, {66, 1}, {67, 2}, {79, 2}};
    std::vector<int> keys;
    for (const Case& c : cases) keys.push_back(c.key);
    const std::vector<Heard> heard = play(dir, state, keys);
    ASSERT_EQ(heard.size(), cases.size());
    // The roots first: each sample's own loudness.
    ASSERT_LT(heard[0].peak, heard[1].peak);
    ASSERT_LT(heard[1].peak, heard[2].peak);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_NEAR(heard[i].frequency, pitchOf(c.key), 5) << c.key;
        const double peak = heard[std::size_t(c.nearest)].peak;
        EXPECT_NEAR(heard[i].peak, peak, peak * 0.15) << "key " << c.key;
    }

    std::string out;
    ASSERT_EQ(qxtest::runCommand({dropBin + "/qxbank", "info", state}, &out), 0) << out;
    for (const char* line : {"slot channel 1 program \"Piano\"", "group \"\" regions 3", "root 48 wave \"Piano_C3.wav\"",
                             "root 60 wave \"Piano_C4.wav\"", "root 72 wave \"Piano_C5.wav\""})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(QxbankWaveDrop, FilesThatGiveNothingToPlayAreRefused) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "empty.sfz", "");
    qxtest::writeFile(dir / "lost.sfz", "<region> sample=gone.wav\n<region> sample=also/gone.wav\n");
    qxtest::writeFile(dir / "noise.sfz", std::string("\x00\x01\xff garbage", 12));
    struct Case {
        std::string file, message;
    };
    const std::vector<Case> cases{
        {(dir / "missing.wav").string(), "The file " + (dir / "missing.wav").string() + " does not exist"},
        {(dir / "empty.sfz").string(), "empty.sfz"},
        {(dir / "lost.sfz").string(), "gone.wav"},
        {(dir / "noise.sfz").string(), "noise.sfz"},
    };
    const std::string state = (dir / "x.aupreset").string();
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(qxtest::runCommand({dropBin + "/qxbank", "state", c.file, "-o", state}, &out), 1) << c.file;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(state)) << c.file;
    }
}

std::string infoOf(const std::string& file) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({dropBin + "/qxbank", "info", file}, &out), 0) << out;
    return out;
}

// Waves given with a program, performance or SoundFont become a slot of
// their own after what the others play; `info` of a folder lists what
// `state` makes of it, and an Omni slot is listed as such.
TEST(QxbankWaveDrop, WavesBesideOtherFilesGetASlotOfTheirOwnAndInfoListsWhatStateMakes) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "Keys");
    tone(dir / "Keys/Tone_C4.wav", 261.63, 0.5);
    tone(dir / "Loop.wav", 440, 0.5);
    qxtest::writeFile(dir / "kit.sfz", "<region> sample=Loop.wav\n");
    qxtest::writeFile(dir / "One.qxprog", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="One">
<qx:wave qx:id="1" qx:path="Loop.wav"/>
<qx:group qx:name="G"><qx:region qx:wave="1"><qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/></qx:region></qx:group>
</qx:program>
)");
    qxtest::writeFile(dir / "All.qxperf", R"(<?xml version="1.0" encoding="UTF-8"?>
<qx:performance xmlns:qx="http://quillo.audio/schemas/3.0/performance" qx:created-by="30007" qx:name="All">
<qx:slot qx:program="One.qxprog" qx:channel="Omni"/>
</qx:performance>
)");
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> slots;
    } const cases[] = {
        {{(dir / "kit.sfz").string(), (dir / "Keys/Tone_C4.wav").string()},
         {"slot channel 1 program \"kit.sfz\"", "slot channel 2 program \"kit\""}},
        {{(dir / "All.qxperf").string(), (dir / "Keys").string()},
         {"slot channel omni program \"One\"", "slot channel 1 program \"All\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        const std::string listing = infoOf(makeState(dir, c.files));
        std::size_t at = 0;
        for (const std::string& slot : c.slots) {
            at = listing.find(slot, at);
            EXPECT_NE(at, std::string::npos) << slot << " in\n" << listing;
        }
        EXPECT_NE(listing.find("wave \"Tone_C4.wav\""), std::string::npos) << listing;
    }
    const std::string folder = infoOf((dir / "Keys").string());
    EXPECT_NE(folder.find("slot channel 1 program \"Keys\""), std::string::npos) << folder;
    EXPECT_NE(folder.find("region keys 0-120 velocities 0-127 root 60 wave \"Tone_C4.wav\""), std::string::npos)
        << folder;
}

} // namespace
