// Names, zones and temporary file names of the cut waves.
#include "sampler/recorderjob.h"

#include "tests/sampler/recorder/recorderfixture.h"

#include <gtest/gtest.h>

namespace {

using QX::Sampler;
using QX::SamplerPreset;
using Type = SamplerPreset::MidiAxis::Type;
using Range = SamplerPreset::MidiAxisRange;
using Step = Sampler::SequenceProcessor::Step;
namespace job = QX::recorder_job;

// Builds the step that name_cut() receives for a played note. Without the third argument the
// controller values are default ones, which suits the cases that have only key and velocity axes.
Step noteStep(int key, int velocity, std::array<Sampler::SequenceProcessor::Value, 3> values = {}) {
    Step s;
    s.kind = Sampler::SequenceProcessor::EndOfRelease;
    s.key = std::int8_t(key);
    s.velocity = std::int8_t(velocity);
    s.values = values;
    return s;
}

TEST(SampledWaveNames, PatternTokensZonesAndValues) {
    struct Case {
        const char* what;
        std::array<Range, 3> axes;
        Step step;
        const char* pattern;
        const char* name;
        ZEZuvu::Midi::Bounds zone;
    };
    const Range key3{Type::Key, {128}, 0, 127, 3}, key4{Type::Key, {128}, 0, 127, 4};
    const Range vel4{Type::Vel, {128}, 0, 127, 4}, none{};
    const Range cc7{Type::CC, {7}, 0, 127, 4}, cc8{Type::CC, {8}, 0, 127, 4}, cc9{Type::CC, {9}, 0, 127, 4};
    using V = Sampler::SequenceProcessor::Value;
    // In the second row {L} and {H} spell the zone's keys 59 and 62 as B3 and D4. Numbered tokens
    // count controllers only: in "controller first" {1} is the 86 of controller 7, the key is
    // passed over, and {2} has nothing left and gives 0. The last row lists its values in reverse,
    // so they must be found by controller number and not by position.
    const std::vector<Case> cases{
        {"key and velocity layer", {key3, vel4, none}, noteStep(60, 127), "{k}_{v}-{w}", "C4_84-127", {60, 84, 61, 127}},
        {"upper case, root and range", {key4, vel4, none}, noteStep(60, 86), "{R} {L}-{H}", "C4 B3-D4", {59, 43, 62, 86}},
        {"unknown token stays", {key3, none, none}, noteStep(60, 84), "{X}{k}", "{X}C4", {60, 0, 61, 127}},
        {"top key stays 127", {key3, none, none}, noteStep(127, 84), "{H}", "G9", {127, 0, 127, 127}},
        {"controller first", {cc7, key3, none}, noteStep(40, 84, {V{Type::Key, 128, 40}, V{Type::CC, 7, 86}, V{}}),
         "{1} {2} {K}", "86 0 E2", {40, 0, 41, 127}},
        {"three controllers fill two values",
         {cc7, cc8, cc9},
         noteStep(0, 84, {V{Type::CC, 9, 3}, V{Type::CC, 8, 2}, V{Type::CC, 7, 1}}),
         "{1}-{2}",
         "1-2",
         {0, 0, 0, 127}},
    };
    for (auto const& c : cases) {
        SamplerPreset::Sequence seq;
        seq.axes = c.axes;
        // name_cut() also fills in this header, so each case needs a new one: bounds left from the
        // case before would hide a zone that was never set.
        ZEZuvu::Wave::DataInfo header;
        EXPECT_EQ(job::name_cut(header, c.pattern, &c.step, seq), c.name) << c.what;
        ASSERT_TRUE(header.bounds) << c.what;
        EXPECT_EQ(*header.bounds, c.zone) << c.what;
        // The root is the key that was played, not the lowest key of the zone.
        EXPECT_EQ(header.root, c.step.key) << c.what;
    }
}

TEST(SampledWaveNames, RecordModeHasNoRootAndNoZone) {
    ZEZuvu::Wave::DataInfo header;
    header.root = -1;
    SamplerPreset preset;
    // A null step means that no note was played. The header then keeps its missing bounds, and the
    // default template gives a name without a key.
    EXPECT_EQ(job::name_cut(header, preset.NameTemplate, nullptr, preset.sequence), "New Sample ");
    EXPECT_FALSE(header.bounds);
    // Tokens are still replaced without a step: the keys and velocities span the full range, the
    // root of -1 is written as C-1, and the controller value is 0.
    EXPECT_EQ(job::name_cut(header, "{K}|{L}|{H}|{V}|{W}|{1}", nullptr, preset.sequence), "C-1|C-1|G9|0|127|0");
}

TEST(SampledWaveNames, TemporaryFilesStayInsideTheTemporaryFolder) {
    recorderfixture::TempFolder temp;
    const std::string folder = temp.dir.path().string();
    struct Case {
        const char* name;
        const char* file;
    };
    // Separators, colons and line breaks become underscores. Dots may stay inside a longer name,
    // because without a slash they no longer lead to a parent folder; only a name that is just
    // ".." gets an underscore in front. An empty name becomes "_", so the result never names the
    // folder itself.
    const std::vector<Case> cases{
        {"New Sample C4.wav", "New Sample C4.wav"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"/abs/path", "_abs_path"},
        {"..", "_.."},
        {"", "_"},
        {"a\\b:c\nd", "a_b_c_d"},
    };
    for (auto const& c : cases) EXPECT_EQ(job::temp_pattern(c.name), folder + "/" + c.file) << c.name;
    // 300 characters are cut to 200, and the extra 1 is the slash after the folder. That stays
    // below the 255 bytes common file systems allow for a name.
    EXPECT_EQ(job::temp_pattern(std::string(300, 'x')).size(), folder.size() + 1 + 200);
}

TEST(SampledWaveNames, MissingTemporaryFolderFallsBackToTmp) {
    recorderfixture::TempFolder temp;
    ::setenv("TMPDIR", (temp.dir.path() / "missing").c_str(), 1);
    // The variable is set but names a folder that does not exist, so it must be checked and not
    // just read.
    EXPECT_EQ(job::temp_pattern("x"), "/tmp/x");
}

} // namespace
