// A sound's settings as the voices that play it hear them: a voice copies
// them into its modulators and filters before each pass unless nothing was
// written since its last copy. What it then skips must change no sample,
// every way of writing a setting must still reach a sounding note, and
// playing itself writes no setting.
#include "tests/sampler/engine/enginefixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

using namespace enginefixture;
using namespace QX;
using QX::Modulation::Dest;
using QX::Modulation::Source;

namespace {

QX::Modulation::Entry entry(Source source, Dest dest, float amount) {
    QX::Modulation::Entry e;
    e.source = source;
    e.destination = dest;
    e.amount = amount;
    return e;
}

// A sound in which every modulator plays its part: curved amplitude stages
// ending in a held level that the stages reach a hair off (the held stage
// then re-arms by that hair every pass), ENV1 on filter 1's cutoff with a
// level after its release and a depth below 1 (a finished envelope falls
// back to a depth of 1 until the settings are loaded again), ENV2 on pitch,
// LFO1 on volume at the host tempo, SEQ1 on pan, SEQ2 on filter 2's cutoff; LFO2 and SEQ3 run
// unheard, their outputs shown but read by no row.
void busy(SoundParams& s) {
    s.aeg.times = {5.0f, 40.0f, 60.0f, 120.0f};
    s.aeg.levels = {0.0f, 1.0f, 0.8f, 0.27f, 0.0f};
    s.aeg.shapes = {0.3f, -0.7f, 0.45f, -0.2f};
    s.env[0].amplitude = 0.6f;
    s.env[0].times = {10.0f, 30.0f, 15.0f};
    s.env[0].levels = {0.0f, 1.0f, 0.5f, 0.35f};
    s.env[0].shapes = {0.2f, -0.5f, 0.6f};
    s.env[1].amplitude = 0.8f;
    s.env[1].times = {30.0f, 50.0f, 200.0f};
    s.env[1].levels = {0.0f, 1.0f, 0.4f, 0.0f};
    s.lfo[0].mode.value(ZEZuvu::Modulation::LFO::Tempo);
    s.lfo[0].beat = ZEZuvu::Beat(1, 8, ZEZuvu::BeatTraits::Straight);
    s.lfo[1].rate = 2.5f;
    s.lfo[1].type.value(ZEZuvu::Modulation::LFO::Triangle);
    s.seq[0].size(ZEZuvu::Modulation::Seq::Steps8);
    s.seq[0].type(ZEZuvu::Modulation::LFO::Sinus);
    s.seq[0].rate = 3.0f;
    s.seq[1].size(ZEZuvu::Modulation::Seq::Steps16);
    s.seq[1].type(ZEZuvu::Modulation::LFO::Sawtooth);
    s.seq[1].rate = 9.0f;
    s.seq[2].size(ZEZuvu::Modulation::Seq::Steps16);
    s.filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
    s.filter1.cutoff = 1500;
    s.filter1.resonance = 0.4f;
    s.filter2.type.value(ZEZuvu::Filters::SvfLTP::LowPass);
    s.filter2.cutoff = 6000;
    s.entries[0] = entry(Source::ENV1, Dest::Filter1Freq, 4000);
    s.entries[1] = entry(Source::ENV2, Dest::Pitch, 50);
    s.entries[2] = entry(Source::LFO1, Dest::Volume, 0.3f);
    s.entries[3] = entry(Source::SEQ1, Dest::Pan, 0.5f);
    s.entries[4] = entry(Source::SEQ2, Dest::Filter2Freq, 2000);
}

struct Played {
    std::vector<float> left, right;
    // The modulators' outputs after each block, as the editor shows them.
    std::vector<float> shown;
};

// The busy sound on a two-second wave, installed in a rig of 64-frame blocks.
struct BusyRig {
    Sines s;
    decltype(s.group()) g = s.group();
    Rig rig{64};
    BusyRig() {
        s.region(*g, s.wave(48000 * 2));
        busy(*g->soundParams);
        rig.install(s);
    }
};

// A busy note over 64-frame blocks, released after `held` seconds, with
// `between` called before every block and `at` once before block `edit`.
using Edit = std::function<void(SoundParams&, Group&, Rig&)>;

Played play(std::function<void()> between, Edit at = {}, int edit = -1,
            double held = 0.3, double seconds = 0.6) {
    BusyRig fixture;
    auto& g = fixture.g;
    auto& rig = fixture.rig;
    rig.send({on(69, 110)});
    const int blocks = int(seconds * 48000 / 64), release = int(held * 48000 / 64);
    Played played;
    for (int b = 0; b < blocks; ++b) {
        if (b == release) rig.send({off(69)});
        if (b == edit && at) at(*g->soundParams, *g, rig);
        if (between) between();
        rig.render();
        auto const& v = rig.q->voices[0];
        for (float x : {v.aeg().output, v.env(0).output, v.env(1).output, v.lfoOutput(0), v.lfoOutput(1),
                        v.seq(0).output, v.seq(1).output, v.seq(2).output})
            played.shown.push_back(x);
    }
    played.left = rig.left;
    played.right = rig.right;
    return played;
}

std::size_t firstDifference(std::vector<float> const& a, std::vector<float> const& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    return a.size() == b.size() ? std::size_t(-1) : std::min(a.size(), b.size());
}

} // namespace

// Settings written before every block make every voice copy them all again:
// the same samples, to the last bit, as the voices that found nothing new.
TEST(SoundSettings, AVoiceThatSkipsTheCopyRendersWhatTheCopyRenders) {
    const Played kept = play({});
    const Played copied = play([] { ZEZuvu::SettingsEpoch::bump(); });
    ASSERT_GT(peak(kept.left), 0.05f);
    EXPECT_EQ(firstDifference(kept.left, copied.left), std::size_t(-1));
    EXPECT_EQ(firstDifference(kept.right, copied.right), std::size_t(-1));
    EXPECT_EQ(firstDifference(kept.shown, copied.shown), std::size_t(-1));
}

// Each edit goes in before a block in which it moves the sound: while the
// note is held, or in the release for the release's settings.
TEST(SoundSettings, EveryWayOfWritingASettingReachesASoundingNote) {
    struct Case {
        const char* name;
        int block;
        Edit edit;
    };
    const int held = 200, releasing = 240; // the note is released at block 225
    const Case cases[] = {
        {"a value", held, [](SoundParams& s, Group&, Rig&) { s.filter1.cutoff = 300; }},
        {"an envelope level", held, [](SoundParams& s, Group&, Rig&) { s.aeg.levels[3] = 0.2f; }},
        {"a curve", releasing, [](SoundParams& s, Group&, Rig&) { s.aeg.shapes[3] = 0.9f; }},
        {"an enumeration", held,
         [](SoundParams& s, Group&, Rig&) { s.lfo[0].type.value(ZEZuvu::Modulation::LFO::Square); }},
        {"a whole record", held,
         [](SoundParams& s, Group&, Rig&) {
             auto higher = s.env[1];
             higher.levels[2] = 0.9f;
             s.env[1] = higher;
         }},
        {"a beat", held,
         [](SoundParams& s, Group&, Rig&) { s.lfo[0].beat = ZEZuvu::Beat(1, 32, ZEZuvu::BeatTraits::Straight); }},
        {"text", releasing,
         [](SoundParams& s, Group&, Rig&) {
             std::istringstream in("40");
             in >> s.env[1].times[2];
         }},
        {"the steps of a heard sequencer", held,
         [](SoundParams& s, Group&, Rig&) {
             for (auto& step : s.seq[1].steps) step = std::int8_t(-step);
         }},
        {"another sound", held,
         [](SoundParams& s, Group& g, Rig&) {
             auto other = KRLib::make_ref<SoundParams>(s);
             other->filter2.cutoff = 200;
             g.soundParams = other;
         }},
        {"the host tempo", held, [](SoundParams&, Group&, Rig& rig) { rig.q->context().tempo = 150; }},
    };
    const Played plain = play({});
    for (auto const& c : cases) {
        const Played edited = play({}, c.edit, c.block);
        const std::size_t first = firstDifference(plain.left, edited.left);
        EXPECT_GE(first, std::size_t(c.block * 64)) << c.name;
        EXPECT_LT(first, std::size_t((c.block + 1) * 64)) << c.name << ": the edit was not heard in its block";
    }
}

// The count of a sequencer's steps sets its pace when it steps to the beat,
// heard or not, so a copy that changes the count counts as a write; steps
// themselves are plain numbers that a voice compares whenever it hears them.
TEST(SoundSettings, CopyingASequencerWithAnotherCountOfStepsCounts) {
    SoundParams made("made");
    busy(made);
    auto longer = made.seq[2], same = made.seq[2];
    longer.size(ZEZuvu::Modulation::Seq::Steps32);
    for (auto& step : same.steps) step = std::int8_t(step + 1);
    std::uint64_t before = ZEZuvu::SettingsEpoch::now();
    made.seq[2] = same;
    EXPECT_EQ(ZEZuvu::SettingsEpoch::now(), before);
    made.seq[2] = longer;
    EXPECT_GT(ZEZuvu::SettingsEpoch::now(), before);
    EXPECT_EQ(made.seq[2].steps.size(), 32u);
}

// Any setting written while notes play would make every voice copy its
// sound's settings before every pass.
TEST(SoundSettings, PlayingWritesNoSetting) {
    BusyRig fixture;
    auto& rig = fixture.rig;
    rig.send({on(69, 110), on(72, 90)});
    rig.render();
    const std::uint64_t before = ZEZuvu::SettingsEpoch::now();
    rig.render(100);
    rig.send({off(69), cc(1, 64)});
    rig.render(100);
    EXPECT_EQ(ZEZuvu::SettingsEpoch::now(), before);
}
