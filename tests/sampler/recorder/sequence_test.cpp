// The sampling preset and the auto-sampling walk over its axes.
#include "sampler/recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using QX::Sampler;
using QX::SamplerPreset;
using Type = SamplerPreset::MidiAxis::Type;
using Range = SamplerPreset::MidiAxisRange;
using Step = Sampler::SequenceProcessor::Step;

// The cap of 200 lies above the 128 values a MIDI axis can hold, so an iterator that never reaches
// its end shows up as a wrong list instead of hanging the test.
std::vector<int> valuesOf(Range const& r, int cap = 200) {
    std::vector<int> out;
    for (Sampler::MidiIterator it(r); !it.atEnd() && int(out.size()) < cap; ++it) out.push_back(it.current);
    return out;
}

// Replaces the axes alone, so hold, release and gap keep the preset's defaults. An axis left out
// is a default Range, whose type is None.
SamplerPreset::Sequence sequenceOf(Range a, Range b = {}, Range c = {}) {
    SamplerPreset::Sequence s;
    s.axes = {a, b, c};
    return s;
}

// Calls next() without a limit until it yields nothing, which uses the processor up: a second walk
// needs a new one. Reaching the cap cuts the list short without an error, so callers also check
// the size.
std::vector<Step> walk(Sampler::SequenceProcessor& p, std::size_t cap = 10000) {
    std::vector<Step> steps;
    while (auto s = p.next()) {
        steps.push_back(*s);
        if (steps.size() >= cap) break;
    }
    return steps;
}

TEST(SamplingSequence, AxisValuesFollowTheirRangeAndSpacing) {
    struct Case {
        Range range;
        std::vector<int> expected;
    };
    std::vector<int> keys;
    for (int k = 24; k <= 87; k += 3) keys.push_back(k);
    // For keys the last field is a distance, and the upper end is always included: 60 to 64 by 3
    // gives 60, 63, then 64 instead of 66. For velocity and controllers it is a number of points:
    // 4 over 0..127 means a spacing of 127/3 rounded up to 43, so 0, 43, 86, 127. Velocity drops
    // the 0, since a note on with velocity 0 counts as a note off in MIDI; a controller keeps it.
    const std::vector<Case> cases{
        {{Type::Key, {128}, 24, 87, 3}, keys},
        {{Type::Key, {128}, 60, 64, 3}, {60, 63, 64}},
        {{Type::Key, {128}, 70, 60, 1}, {70, 60}},
        {{Type::Key, {128}, 60, 62, 0}, {60, 61, 62}}, // a step of 0 counts as 1
        {{Type::Vel, {128}, 0, 127, 1}, {127}},
        {{Type::Vel, {128}, 0, 127, 2}, {127}},
        {{Type::Vel, {128}, 0, 127, 3}, {64, 127}},
        {{Type::Vel, {128}, 0, 127, 4}, {43, 86, 127}},
        {{Type::CC, {7}, 0, 127, 4}, {0, 43, 86, 127}},
        {{Type::None, {128}, 0, 127, 1}, {}},
    };
    for (auto const& c : cases) EXPECT_EQ(valuesOf(c.range), c.expected) << int(c.range.type) << " " << int(c.range.Lo);
    EXPECT_EQ(keys.size(), 22u);
}

TEST(SamplingSequence, DefaultsAt44100StepThroughHoldReleaseAndGap) {
    SamplerPreset preset;
    Sampler::SequenceProcessor p(44100.0, preset.sequence);
    EXPECT_EQ(p.holdFrames(), 44100);
    EXPECT_EQ(p.releaseFrames(), 22050);
    EXPECT_EQ(p.gapFrames(), 11025);
    const auto steps = walk(p);
    ASSERT_EQ(steps.size(), 22u * 3);
    // One note takes 77175 frames. Step 4, for example, belongs to note 1: kind 2, key 27, time
    // 77175 + 44100 = 121275.
    const int period = 44100 + 22050 + 11025;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int note = int(i / 3);
        // Relies on the numeric values of the step kinds, which run 1, 2, 3 in the order a note
        // goes through them.
        EXPECT_EQ(steps[i].kind, i % 3 + 1);
        EXPECT_EQ(steps[i].key, 24 + 3 * note);
        EXPECT_EQ(steps[i].velocity, 127);
        const int offsets[] = {0, 44100, 44100 + 22050};
        EXPECT_EQ(steps[i].time, note * period + offsets[i % 3]);
    }
    EXPECT_TRUE(p.done());
}

// A piano sampled at 96 kHz, every key in 16 layers with 10 s holds: the
// session runs past 2^31 frames and its notes keep their times.
TEST(SamplingSequence, ASessionLongerThanTwoBillionFramesKeepsItsTimes) {
    // 17 velocity points are spaced 127/16 rounded up to 8; without the 0 that leaves 8, 16 ...
    // 120, 127, which is 16 layers.
    SamplerPreset::Sequence s = sequenceOf({Type::Key, {128}, 21, 108, 1}, {Type::Vel, {128}, 0, 127, 17});
    s.Hold = 10000.f;
    s.Release = 5000.f;
    s.Gap = 1000.f;
    Sampler::SequenceProcessor p(96000.0, s);
    const auto steps = walk(p, 100000);
    ASSERT_EQ(steps.size(), 88u * 16 * 3);
    const std::int64_t period = 960000 + 480000 + 96000;
    const std::int64_t offsets[] = {0, 960000, 960000 + 480000};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::int64_t note = std::int64_t(i / 3);
        ASSERT_EQ(std::int64_t(steps[i].time), note * period + offsets[i % 3]) << "step " << i;
    }
    // Makes sure the session really passes the 32-bit range: the last of 1408 notes starts at 1407
    // * 1536000, and its final step falls at 2162592000.
    EXPECT_GT(std::int64_t(steps.back().time), std::int64_t(INT32_MAX));
}

TEST(SamplingSequence, AxisTwoChangesFastestAndValuesListTheLastAxisFirst) {
    Sampler::SequenceProcessor p(1000.0, sequenceOf({Type::Key, {128}, 60, 62, 1}, {Type::Vel, {128}, 0, 127, 3}));
    std::vector<std::pair<int, int>> notes;
    for (auto const& s : walk(p))
        if (s.kind == Sampler::SequenceProcessor::NoteOn) {
            notes.emplace_back(s.key, s.velocity);
            // The values run opposite to the axes, with the unused axis at the end: velocity was
            // given second but comes first here.
            EXPECT_EQ(s.values[0].type, Type::Vel);
            EXPECT_EQ(s.values[1].type, Type::Key);
            EXPECT_EQ(s.values[2].type, Type::None);
        }
    const std::vector<std::pair<int, int>> expected{{60, 64}, {60, 127}, {61, 64}, {61, 127}, {62, 64}, {62, 127}};
    EXPECT_EQ(notes, expected);
}

TEST(SamplingSequence, AllAxesNoneGivesNoNotes) {
    Sampler::SequenceProcessor p(44100.0, sequenceOf({}, {}, {}));
    EXPECT_FALSE(p.next());
    EXPECT_TRUE(p.done());
}

// The limit is exclusive, and a step that reaches it is kept, not lost. Asking again with the same
// limit changes nothing; raising it by one frame releases the step.
TEST(SamplingSequence, StepAtTheLimitIsHeldBackForTheNextCall) {
    SamplerPreset::Sequence s = sequenceOf({Type::Key, {128}, 60, 60, 1});
    s.Hold = 1000.f;
    Sampler::SequenceProcessor p(100.0, s); // hold 100 frames
    auto first = p.next(100);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->time, 0);
    EXPECT_FALSE(p.next(100)); // the note off at 100 equals the limit
    EXPECT_TRUE(p.pending());
    EXPECT_FALSE(p.next(100));
    auto off = p.next(101);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->kind, Sampler::SequenceProcessor::NoteOff);
    EXPECT_EQ(off->time, 100);
}

TEST(SamplingSequence, WalksOnTwoThreadsGiveTheSameSteps) {
    auto seq = sequenceOf({Type::CC, {7}, 0, 127, 3}, {Type::Key, {128}, 30, 40, 4}, {Type::Vel, {128}, 0, 127, 4});
    Sampler::SequenceProcessor a(48000.0, seq), b(48000.0, seq);
    std::vector<Step> limited;
    // Takes the steps in windows of 512 frames, as block-wise processing would. The pending()
    // check keeps the loop going while a step is still held back for a later window.
    for (int limit = 0; !a.done() || a.pending(); limit += 512)
        while (auto s = a.next(limit)) limited.push_back(*s);
    const auto free = walk(b);
    ASSERT_EQ(limited.size(), free.size());
    for (std::size_t i = 0; i < free.size(); ++i) {
        EXPECT_EQ(limited[i].time, free[i].time);
        EXPECT_EQ(limited[i].key, free[i].key);
        // Index 2 is the controller here, the first and slowest axis, because values are listed in
        // reverse.
        EXPECT_EQ(limited[i].values[2].value, free[i].values[2].value);
    }
    // 3 controller values (0, 64, 127), 4 keys (30, 34, 38, 40), 3 velocities (43, 86, 127) and 3
    // steps per note make 108.
    EXPECT_EQ(free.size(), 3u * 4 * 3 * 3);
}

TEST(SamplingPreset, EqualityIgnoresLayoutBoundsAndCopiesThem) {
    SamplerPreset a, b;
    b.bounds = {10, 0, 20, 127};
    EXPECT_TRUE(a == b);
    SamplerPreset c(b);
    // Compared directly, because the preset's own equality would not notice lost bounds.
    EXPECT_EQ(c.bounds, b.bounds);
    c.NameTemplate = "x";
    EXPECT_TRUE(a != c);
    SamplerPreset d;
    d.sequence.Hold = std::nanf("");
    SamplerPreset e = d;
    EXPECT_FALSE(d == e); // a NaN time never compares equal
}

TEST(SamplingPreset, AxisControllerCountsOnlyForControllerAxes) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Range{Type::Key, {1}, 0, 127, 1}), (Range{Type::Key, {2}, 0, 127, 1}));
    EXPECT_NE((Range{Type::CC, {1}, 0, 127, 1}), (Range{Type::CC, {2}, 0, 127, 1}));
}

TEST(SamplingPreset, StoresAndLoadsItsPresetKeys) {
    SamplerPreset p;
    p.NumChannels = 1;
    p.Bus = 3;
    p.Channel = 4;
    p.MidiCC = ZEZuvu::MidiCCNum{7};
    p.MidiKey = 61;
    p.sequence.axes[2] = Range{Type::CC, {11}, 10, 100, 4};
    p.sequence.Hold = 1500.f;
    // Zero has to survive the round trip as a real value and not fall back to the default gap of a
    // quarter second.
    p.sequence.Gap = 0.f;
    p.sequence.Latency = 256;
    p.mode = SamplerPreset::Mode::MidiGen;
    p.NameTemplate = "{K} v{W} cc{1}";
    p.Layout = p.LoopDetect = true;
    p.bounds = {1, 2, 3, 4};
    KRLib::IniFile table;
    p.store(table, "Sampler");
    // Keys carry the zero-based axis index, so axes[2] is written as Type2 and Lo2, and enums are
    // stored by their display names.
    EXPECT_EQ(table.get("Sampler", "Type2"), "CC");
    EXPECT_EQ(table.get("Sampler", "Mode"), "MIDI Gen.");
    EXPECT_EQ(table.get("Sampler", "Lo2"), "10");
    EXPECT_FALSE(table.get("Sampler", "bounds"));
    SamplerPreset q;
    q.load(table, "Sampler");
    EXPECT_TRUE(q == p);
    EXPECT_NE(q.bounds, p.bounds); // not stored

    KRLib::IniFile broken;
    // No mode has this name, so load throws. The comparison with a fresh preset then shows that
    // nothing from the table was applied halfway.
    broken.put("Sampler", "Mode", "Sideways");
    broken.put("Sampler", "Bus", "9");
    SamplerPreset r;
    EXPECT_THROW(r.load(broken, "Sampler"), std::invalid_argument);
    EXPECT_TRUE(r == SamplerPreset()); // unchanged by a failed load
}

TEST(SamplingPreset, DefaultsAndNames) {
    SamplerPreset p;
    EXPECT_EQ(int(p.NumChannels), 2);
    EXPECT_FLOAT_EQ(p.Threshold, 1.0f);
    EXPECT_EQ(p.mode, SamplerPreset::Mode::Record);
    EXPECT_EQ(p.NameTemplate, "New Sample {R}");
    EXPECT_EQ(p.sequence.axes[0].type, Type::Key);
    EXPECT_EQ(p.sequence.axes[1].type, Type::Vel);
    // These names are also the text that store() writes, so changing one affects presets already
    // saved.
    EXPECT_EQ(QX::enum_name(SamplerPreset::Mode::MidiGen), "MIDI Gen.");
    EXPECT_EQ(QX::enum_name(SamplerPreset::Mode::Resample), "Resample");
    EXPECT_EQ(QX::enum_name(Type::CC), "CC");
}

} // namespace
