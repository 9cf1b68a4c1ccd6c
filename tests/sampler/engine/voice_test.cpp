// Host notes through the whole instance: pitch by an outside measure, level
// by velocity and envelope, pan, polyphony and stealing, release groups,
// key switches and round robins, mono and choke groups.
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

using namespace enginefixture;
using namespace QX;

namespace {

std::size_t at(double seconds, double rate = 48000) { return std::size_t(seconds * rate); }

// The pans and volumes of a sound and its slot, and filter 1 low-pass at
// 3 kHz or off: what the output stage's cases vary.
struct StageGains {
    float soundPan, slotPan, soundVolume, slotVolume;
    bool filtered;
};

// A group of `s` playing a tone of `channels` at key 69, through the gains
// given; the sound's settings are returned for a case to set more.
SoundParams& toneThrough(Sines& s, std::uint8_t channels, StageGains const& gains) {
    auto g = s.group();
    auto w = modelfixture::memoryWave(*s.context, modelfixture::Note{48000, channels, 69}, "mem:///tone.wav");
    s.bank.add(w);
    s.region(*g, w);
    auto& sound = *g->soundParams;
    sound.pan = gains.soundPan;
    sound.volume = gains.soundVolume;
    if (gains.filtered) {
        sound.filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
        sound.filter1.cutoff = 3000.0f;
    }
    s.slot->pan = gains.slotPan;
    s.slot->volume = gains.slotVolume;
    return sound;
}

} // namespace

TEST(Voices, NotesSoundAtTheirEqualTemperedPitch) {
    struct Case {
        int key, root, shift, groupFine, tune;
        double hz;
    };
    const Case cases[] = {
        {69, 69, 0, 0, 0, 440.0},
        {81, 69, 0, 0, 0, 880.0},
        {57, 69, 0, 0, 0, 220.0},
        {72, 69, 0, 0, 0, 440.0 * std::pow(2.0, 3 / 12.0)},
        {69, 60, 0, 0, 0, 440.0 * std::pow(2.0, 9 / 12.0)},   // another root
        {69, 69, 2, 0, 0, 440.0 * std::pow(2.0, 2 / 12.0)},   // region shift
        {69, 69, 0, 50, 0, 440.0 * std::pow(2.0, 50 / 1200.0)}, // group fine tune
        {69, 69, 0, 0, -50, 440.0 * std::pow(2.0, -50 / 1200.0)}, // region tune
    };
    qxtest::TempDir dir;
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        g->fine = std::int8_t(c.groupFine);
        auto r = s.region(*g, s.wave(88200, std::int8_t(c.root)));
        r->shift = std::int8_t(c.shift);
        r->tune = std::int8_t(c.tune);
        Rig rig;
        rig.install(s);
        rig.send({on(c.key, 127)});
        rig.renderSeconds(0.5);
        const std::vector<float> steady(rig.left.begin() + at(0.05), rig.left.end());
        const double hz = soxFrequency(steady, 48000, dir.path());
        EXPECT_NEAR(hz, c.hz, c.hz * 0.01) << "key " << c.key << " root " << c.root;
    }
}

TEST(Voices, LevelFollowsVelocityAndTheAmplitudeEnvelope) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 3));
    Rig rig;
    rig.install(s);
    rig.send({on(69, 127)});
    rig.renderSeconds(0.5);
    const float full = peak(rig.left, at(0.1));
    EXPECT_NEAR(full, 0.5f, 0.02f);
    rig.send({off(69)});
    rig.renderSeconds(0.2);
    // Released with the default 50 ms: silent and the voice gone.
    EXPECT_LT(peak(rig.left, at(0.58)), 1e-4f);
    EXPECT_EQ(rig.sounding(), 0);
    EXPECT_EQ(rig.q->highWater, 0u);

    const std::size_t mark = rig.left.size();
    rig.send({on(69, 64)});
    rig.renderSeconds(0.3);
    EXPECT_NEAR(peak(rig.left, mark + at(0.1)) / full, 64.0f / 127.0f, 0.02f);
}

TEST(Voices, PanPlacesTheNote) {
    for (float pan : {-1.0f, 1.0f, 0.0f}) {
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave());
        s.slot->pan = pan;
        Rig rig;
        rig.install(s);
        rig.send({on(69, 127)});
        rig.renderSeconds(0.3);
        const float l = peak(rig.left, at(0.1)), r = peak(rig.right, at(0.1));
        if (pan < 0) {
            EXPECT_GT(l, 0.4f);
            EXPECT_LT(r, 1e-3f);
        } else if (pan > 0) {
            EXPECT_LT(l, 1e-3f);
            EXPECT_GT(r, 0.4f);
        } else {
            EXPECT_NEAR(l, r, 1e-4f);
        }
    }
}

// The gains after the filters, held still, and the bus take one pass. A
// send at level 0 (which adds nothing to Out 1) sends an off-centre voice
// the way of every stage in turn instead, with the same gains in the same
// order: both must give Out 1 the same samples, whatever the pans, volumes
// and channels, filtered or not. (A centred voice scales by the product of
// its volumes, which a send would change, so it cannot be checked so.)
TEST(Voices, GainsAtRestGiveTheSamplesOfTheStageByStageWay) {
    struct Case {
        const char* what;
        std::uint8_t channels;
        float soundPan, slotPan, soundVolume, slotVolume;
        bool filtered;
    };
    const Case cases[] = {
        {"mono at unit gains", 1, 0.2f, 0.0f, 1.0f, 1.0f, false},
        {"mono, sound panned", 1, 0.3f, 0.0f, 0.7f, 1.0f, false},
        {"mono, both volumes down", 1, -0.3f, 0.0f, 0.6f, 0.8f, true},
        {"mono, sound and slot panned", 1, -0.5f, 0.25f, 1.0f, 0.9f, true},
        {"stereo, sound panned", 2, 0.6f, 0.0f, 0.8f, 0.7f, false},
        {"stereo, sound and slot panned", 2, -0.2f, -0.7f, 0.9f, 0.6f, true},
        {"mono, every gain off unity", 1, -0.4f, 0.3f, 0.7f, 0.8f, false},
        {"stereo, every gain off unity", 2, 0.5f, -0.25f, 0.6f, 0.9f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> heard[2][2], metered[2];
        for (bool send : {false, true}) {
            Sines s;
            toneThrough(s, c.channels, {c.soundPan, c.slotPan, c.soundVolume, c.slotVolume, c.filtered});
            if (send) s.slot->sends[0] = QX::Send{12, 0.0f, false};
            Rig rig(256);
            rig.install(s);
            rig.send({on(69, 100)});
            // The slot's meters after every block: the held way takes
            // their peaks in its own loop.
            for (int b = 0; b < 47; ++b) {
                rig.render();
                for (auto const& m : s.slot->meters) metered[send].push_back(m.level);
            }
            heard[send][0] = rig.left;
            heard[send][1] = rig.right;
        }
        EXPECT_GT(peak(heard[0][0]) + peak(heard[0][1]), 0.05f);
        EXPECT_EQ(heard[0][0], heard[1][0]);
        EXPECT_EQ(heard[0][1], heard[1][1]);
        EXPECT_GT(peak(metered[0]), 0.01f);
        EXPECT_EQ(metered[0], metered[1]);
    }
}

// The output stage asks once a pass whether the volume holds; without a row
// on the volume lane one step answers for every sub-block. A sound's volume
// moved under a held note, up and down, glides through passes of one and of
// several sub-blocks: the held way and the stage-by-stage way (a send taps
// the voice) give the same samples while it glides and once it rests.
TEST(Voices, AVolumeMovedUnderAHeldNoteGivesTheSamplesOfTheStageByStageWay) {
    struct Case {
        const char* what;
        std::uint8_t channels;
        int block;
        bool filtered;
    };
    const Case cases[] = {
        {"mono, one sub-block a pass", 1, 32, false},
        {"mono, two sub-blocks a pass", 1, 64, true},
        {"stereo, eight sub-blocks a pass", 2, 256, false},
        {"stereo, a block between sub-blocks", 2, 100, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> heard[2][2];
        for (bool send : {false, true}) {
            Sines s;
            SoundParams& sound = toneThrough(s, c.channels, {0.0f, 0.0f, 1.0f, 1.0f, c.filtered});
            if (send) s.slot->sends[0] = QX::Send{12, 0.0f, false};
            Rig rig(c.block);
            rig.install(s);
            rig.send({on(69, 100)});
            for (float volume : {1.0f, 0.4f, 0.9f, 0.9f}) {
                sound.volume = volume;
                rig.renderSeconds(0.05);
            }
            heard[send][0] = rig.left;
            heard[send][1] = rig.right;
        }
        EXPECT_GT(peak(heard[0][0]), 0.05f);
        EXPECT_EQ(heard[0][0], heard[1][0]);
        EXPECT_EQ(heard[0][1], heard[1][1]);
    }
}

// The loops over a pass's frames come in a baseline form and one for AVX2,
// chosen by the processor: a note played each way gives the same samples,
// held or moving, through a held output stage of each count of gains, the
// stage-by-stage way, filtered or not, at blocks that are and are not a
// multiple of the eight frames a wide register takes.
TEST(Voices, TheWideFrameLoopsGiveTheSamplesOfTheBaselineOnes) {
    struct Case {
        const char* what;
        std::uint8_t channels;
        float soundPan, slotPan, soundVolume, slotVolume;
        bool filtered, send;
        int block;
    };
    const Case cases[] = {
        {"mono, every gain 1, centred", 1, 0.0f, 0.0f, 1.0f, 1.0f, false, false, 64},
        {"mono, one volume down", 1, 0.0f, 0.0f, 0.7f, 1.0f, false, false, 100},
        {"mono, sound panned, both volumes down", 1, 0.3f, 0.0f, 0.7f, 0.8f, true, false, 64},
        {"mono, sound and slot panned", 1, -0.5f, 0.25f, 0.9f, 0.6f, false, false, 100},
        {"stereo, centred, volumes down", 2, 0.0f, 0.0f, 0.8f, 0.7f, true, false, 100},
        {"stereo, sound and slot panned", 2, -0.2f, -0.7f, 0.9f, 0.6f, false, false, 64},
        {"mono, tapped by a send", 1, 0.4f, 0.0f, 0.8f, 0.9f, false, true, 100},
        {"stereo, tapped by a send", 2, 0.0f, 0.3f, 0.5f, 1.0f, true, true, 64},
    };
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    const bool wide = voice_detail::wideFrames;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> heard[2][2], metered[2];
        for (bool wideLoops : {false, true}) {
            voice_detail::wideFrames = wideLoops;
            Sines s;
            auto& sound = toneThrough(s, c.channels, {c.soundPan, c.slotPan, c.soundVolume, c.slotVolume, c.filtered});
            sound.aeg.times = {8.0f, 30.0f, 20.0f, 60.0f};
            sound.aeg.levels = {0.0f, 1.0f, 0.7f, 0.5f, 0.0f};
            if (c.send) s.slot->sends[0] = QX::Send{12, 0.3f, false};
            Rig rig(c.block);
            rig.install(s);
            // The attack and decays move the gains; the held level keeps
            // them still; the release moves them again.
            rig.send({on(69, 100), on(76, 60, 17)});
            auto play = [&](int blocks) {
                for (int b = 0; b < blocks; ++b) {
                    rig.render();
                    for (auto const& m : s.slot->meters) metered[wideLoops].push_back(m.level);
                }
            };
            play(9600 / c.block);
            rig.send({off(69), off(76, 5)});
            play(4800 / c.block);
            heard[wideLoops][0] = rig.left;
            heard[wideLoops][1] = rig.right;
        }
        EXPECT_GT(peak(heard[0][0]) + peak(heard[0][1]), 0.05f);
        EXPECT_EQ(heard[0][0], heard[1][0]);
        EXPECT_EQ(heard[0][1], heard[1][1]);
        EXPECT_EQ(metered[0], metered[1]);
    }
    voice_detail::wideFrames = wide;
}

TEST(Voices, TheTopVelocityReadsTheLastPointOfTheCurve) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    auto curve = ZEZuvu::Modulation::Curve::VelMapping::curve(ZEZuvu::Modulation::Curve::User);
    std::vector<signed char> steps(128, 64);
    steps.back() = 127;
    curve->load_steps(steps);
    g->soundParams->velocityCurve = curve;
    Rig rig;
    rig.install(s);
    rig.send({on(69, 127)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_FLOAT_EQ(rig.q->voices[0].noteGain(), 1.0f);
}

// Voices that play from memory work in one scratch buffer the engine
// shares; a streamed note whose pass waits for the disk and ends after
// theirs keeps its own. Notes from memory and from disk in the same blocks
// sound as each does alone, whatever their order in the pool.
TEST(Voices, MemoryAndStreamedNotesInTheSameBlocksSoundAsEachAlone) {
    qxtest::TempDir dir;
    const modelfixture::Note note{48000 * 2, 1, 60};
    struct Played {
        std::vector<float> left, right;
        std::uint64_t waited = 0;
    };
    auto play = [&](std::vector<int> const& keys) {
        Sines s;
        auto streamed = modelfixture::fileWave(*s.context, dir.path() / "note.wav", note);
        s.bank.add(streamed);
        auto memory = s.group("memory");
        s.region(*memory, s.wave(48000 * 2, 60), {0, 0, 63, 127});
        auto disk = s.group("disk");
        s.region(*disk, streamed, {64, 0, 127, 127}, Mapping::Mode::DFD);
        Rig rig(256);
        rig.install(s);
        for (int key : keys) rig.send({on(key, 100)});
        rig.render(24);
        return Played{rig.left, rig.right, rig.q->waitedPasses};
    };
    const Played memoryAlone = play({50}), diskAlone = play({70});
    ASSERT_GT(diskAlone.waited, 0u) << "the streamed note never waited";
    for (auto const& keys : {std::vector<int>{50, 70}, std::vector<int>{70, 50, 52}}) {
        const bool third = keys.size() > 2;
        const Played both = play(keys), extra = third ? play({52}) : Played{};
        ASSERT_GT(both.waited, 0u);
        ASSERT_EQ(both.left.size(), memoryAlone.left.size());
        for (std::size_t i = 0; i < both.left.size(); ++i) {
            const float left = memoryAlone.left[i] + diskAlone.left[i] + (third ? extra.left[i] : 0.0f);
            const float right = memoryAlone.right[i] + diskAlone.right[i] + (third ? extra.right[i] : 0.0f);
            ASSERT_NEAR(both.left[i], left, 1e-5f) << "frame " << i << " of " << keys.size() << " notes";
            ASSERT_NEAR(both.right[i], right, 1e-5f) << "frame " << i << " of " << keys.size() << " notes";
        }
    }
}

// An envelope that a pass leaves as it found them (the sustain held, the
// end reached) skips the passes after, until a release, a pedal, a new
// note, a written setting or a pass of another length wakes it, or the
// note ends within a pass. Every way of waking it gives the samples and
// the envelopes, to the bit after every block, of the passes that tick
// every envelope every sub-block. Both modulation envelopes reach their
// sustain at once, where a pass of 32 frames or more ends where it began
// and a shorter one does not; envelope 1 moves the pitch, envelope 2
// nothing, unless a case has a row hear it; envelope 2 of the last case
// takes its amplitude from an LFO, which never lets it rest.
TEST(Voices, EnvelopesAtRestGiveTheSamplesOfThePassesThatTickThem) {
    using QX::Modulation::Dest;
    using QX::Modulation::Source;
    auto entry = [](Source source, Dest dest, float amount) {
        QX::Modulation::Entry e;
        e.source = source;
        e.destination = dest;
        e.amount = amount;
        return e;
    };
    // What a case does before block b.
    using Script = std::function<void(Rig&, SoundParams&, int b)>;
    // The rows beside envelope 1's to the pitch: none, envelope 2 to the
    // volume, or its amplitude from an LFO or the wheel and it to the pan.
    enum Rows { Env1, Env2Heard, Env2FromLfo, Env2FromWheel };
    struct Case {
        const char* what;
        int block, blocks;
        GroupParams::PolyMode poly;
        GroupParams::PlayMode play;
        Rows rows;
        Script script;
    };
    const auto Poly = GroupParams::PolyMode::Poly, Mono = GroupParams::PolyMode::Mono;
    const auto Normal = GroupParams::PlayMode::Normal, Oneshot = GroupParams::PlayMode::Oneshot;
    const Case cases[] = {
        {"released between blocks", 64, 90, Poly, Normal, Env1,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 45) rig.send({off(69)});
         }},
        {"released within a block, beside a later note", 64, 90, Poly, Normal, Env1,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 30) rig.send({on(72, 90, 40)});
             if (b == 45) rig.send({off(69, 23)});
             if (b == 60) rig.send({off(72)});
         }},
        {"a pass of one frame at a block's end", 64, 90, Poly, Normal, Env1,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 30) rig.send({on(72, 90, 63)});
             if (b == 45) rig.send({off(69), off(72)});
         }},
        {"held by the pedal, released by lifting it", 64, 100, Poly, Normal, Env1,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100), cc(64, 127, 10)});
             if (b == 30) rig.send({off(69)});
             if (b == 60) rig.send({cc(64, 0)});
         }},
        {"settings written while resting", 64, 90, Poly, Normal, Env1,
         [](Rig& rig, SoundParams& sound, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 30) sound.env[1].times[1] = 10.0f;
             if (b == 35) sound.env[1].levels[2] = 0.2f;
             if (b == 40) sound.aeg.levels[3] = 0.3f;
             if (b == 55) rig.send({off(69)});
         }},
        {"a mono group's next note and its way back", 64, 110, Mono, Normal, Env1,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 30) rig.send({on(74, 80)});
             if (b == 50) rig.send({off(74)});
             if (b == 70) rig.send({off(69)});
         }},
        {"a one-shot note to its wave's end", 64, 120, Poly, Oneshot, Env1,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 5) rig.send({off(69)});
         }},
        {"blocks of 100 frames, the end within a pass", 100, 70, Poly, Normal, Env1,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 30) rig.send({off(69)});
         }},
        {"envelope 2 heard by the volume", 256, 30, Poly, Normal, Env2Heard,
         [](Rig& rig, SoundParams& sound, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 12) sound.env[1].levels[2] = 0.7f;
             if (b == 20) rig.send({off(69)});
         }},
        {"envelope 2's amplitude from an LFO", 64, 90, Poly, Normal, Env2FromLfo,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 45) rig.send({off(69)});
         }},
        {"envelope 2's amplitude from the wheel, moved after a while", 64, 90, Poly, Normal, Env2FromWheel,
         [](Rig& rig, SoundParams&, int b) {
             if (b == 0) rig.send({on(69, 100)});
             if (b == 40) rig.send({cc(1, 100)});
             if (b == 70) rig.send({off(69)});
         }},
    };
    const bool resting = voice_detail::restingEnvelopes;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> heard[2][2];
        std::vector<std::uint64_t> states[2];
        bool rested = false;
        for (bool rest : {false, true}) {
            voice_detail::restingEnvelopes = rest;
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(c.play == Oneshot ? 24000 : 96000));
            g->polyMode = c.poly;
            g->playMode = c.play;
            auto& sound = *g->soundParams;
            sound.aeg.times = {5.0f, 20.0f, 10.0f, 40.0f};
            sound.aeg.levels = {0.0f, 1.0f, 0.7f, 0.5f, 0.0f};
            sound.env[0].times = {3.0f, 0.0f, 15.0f};
            sound.env[0].amplitude = 0.9f;
            sound.env[0].levels = {0.0f, 1.0f, 0.4f, 0.05f};
            sound.env[1].amplitude = 0.8f;
            sound.env[1].times = {0.0f, 0.0f, 0.0f};
            sound.env[1].levels = {0.0f, 0.5f, 0.5f, 0.1f};
            sound.entries[0] = entry(Source::ENV1, Dest::Pitch, 50);
            if (c.rows == Env2Heard) sound.entries[1] = entry(Source::ENV2, Dest::Volume, 0.5f);
            if (c.rows == Env2FromLfo || c.rows == Env2FromWheel) {
                sound.lfo[0].rate = 5.0f;
                sound.entries[1] = entry(c.rows == Env2FromLfo ? Source::LFO1 : Source::ModWheel, Dest::ENV2Amp, 0.3f);
                sound.entries[2] = entry(Source::ENV2, Dest::Pan, 0.5f);
            }
            Rig rig(c.block);
            rig.install(s);
            for (int b = 0; b < c.blocks; ++b) {
                c.script(rig, sound, b);
                rig.render();
                for (std::size_t k = 0; k < 2; ++k) {
                    Voice const& v = rig.q->voices[k];
                    rested = rested || (rest && v.envelopesAtRest() != 0);
                    auto add = [&](auto const& e) {
                        for (double x : {double(e.start), double(e.delta), double(e.amplitude), double(e.output),
                                         e.progress, e.increment, e.timeScale})
                            states[rest].push_back(std::bit_cast<std::uint64_t>(x));
                        states[rest].push_back(std::uint64_t(std::int64_t(e.stage)));
                    };
                    add(v.aeg());
                    add(v.env(0));
                    add(v.env(1));
                }
            }
            heard[rest][0] = rig.left;
            heard[rest][1] = rig.right;
        }
        EXPECT_GT(peak(heard[0][0]), 0.05f);
        EXPECT_EQ(heard[0][0], heard[1][0]);
        EXPECT_EQ(heard[0][1], heard[1][1]);
        EXPECT_EQ(states[0], states[1]);
        EXPECT_TRUE(rested) << "no envelope rested";
    }
    voice_detail::restingEnvelopes = resting;
}

// A mono voice held by the pedal whose key went up while its group's key
// switch was off finds the older key still down once the switch is back:
// the pedal going up moves the voice there within a pass, through the
// retrigger fade, and the voice plays that key and ends when it goes up.
TEST(Voices, APedalLetGoWithinAPassMovesAMonoVoiceToTheKeyStillHeld) {
    for (int block : {32, 512}) {
        SCOPED_TRACE(block);
        Sines s;
        auto g = s.group();
        g->polyMode = GroupParams::PolyMode::Mono;
        g->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
        g->keySwitch->enabled = true;
        g->keySwitch->keyLo = 24;
        g->keySwitch->keyHi = 26;
        g->keySwitch->keyLast = 24;
        g->keySwitch->keyDefault = 24;
        s.region(*g, s.wave(48000 * 20), {36, 0, 127, 127});
        Rig rig(block);
        rig.install(s);
        auto play = [&](std::initializer_list<MidiEvent> events, double seconds = 0.05) {
            rig.send(events);
            rig.renderSeconds(seconds);
        };
        play({on(60, 100)});
        play({on(62, 100)});
        ASSERT_EQ(rig.sounding(), 1);
        ASSERT_EQ(rig.q->voices[0].playing().key, 62);
        // The switch moves away, so that 62 going up finds no key to go
        // back to: the pedal holds 62; then the switch comes back.
        play({cc(64, 127), on(25, 100), off(25, 10)});
        play({off(62)});
        ASSERT_EQ(rig.q->voices[0].playing().key, 62);
        play({on(24, 100), off(24, 10)});
        play({cc(64, 0)}, 0.1);
        ASSERT_EQ(rig.sounding(), 1);
        EXPECT_EQ(rig.q->voices[0].current().key, 60);
        EXPECT_FALSE(rig.q->voices[0].pendingEngaged());
        const std::size_t mark = rig.left.size();
        play({off(60)}, 0.3);
        EXPECT_EQ(rig.sounding(), 0);
        EXPECT_LT(peak(rig.left, mark + at(0.1)), 1e-4f);
    }
}

// A third note that takes a mono voice over while it fades out for a second
// one waits for the rest of that fade: the fading note goes on falling, it
// does not jump back up to its full level for a fade of its own.
TEST(Voices, ANoteThatTakesOverAFadingVoiceLetsTheFadeRunOn) {
    auto render = [](std::initializer_list<int> keys) {
        Sines s;
        auto g = s.group();
        g->polyMode = GroupParams::PolyMode::Mono;
        g->chokeGroup = 1;
        s.region(*g, s.wave());
        Rig rig(32);
        rig.install(s);
        rig.send({on(60, 100)});
        rig.render(40);
        for (int key : keys) {
            rig.send({on(key, 100)});
            rig.render();
        }
        rig.render(int(4 - keys.size()));
        return rig.left;
    };
    const auto alone = render({});
    const auto taken = render({62, 64});
    // The first note's share of its own level, frame by frame, over the
    // two blocks of its fade (97 frames at 48 kHz) before the next note
    // sounds beside it in the third: it only ever falls.
    const std::size_t from = 40 * 32;
    float last = 1.0f + 1e-4f;
    int compared = 0;
    for (std::size_t i = from; i < from + 64; ++i) {
        if (std::fabs(alone[i]) < 0.05f) continue;
        const float share = taken[i] / alone[i];
        EXPECT_LE(share, last + 1e-4f) << "frame " << i - from;
        last = share;
        ++compared;
    }
    EXPECT_GT(compared, 30);
    EXPECT_LT(last, 0.4f);
}

// A note that another takes over fades out over the retrigger fade on its
// pre-fader sends too: they follow it down instead of carrying it at its
// full level to the fade's end and stopping there, a click on their bus.
TEST(Voices, ARetriggerFadeReachesThePreFaderSends) {
    auto render = [](bool second, bool slotSend) {
        Sines s;
        auto g = s.group();
        g->polyMode = GroupParams::PolyMode::Mono;
        g->chokeGroup = 1;
        s.region(*g, s.wave());
        // The next note rises slowly from silence, so that what the bus
        // holds over the fade is the first note's.
        g->soundParams->aeg.times[0] = 50.0f;
        g->soundParams->aeg.shapes[0] = 1.0f;
        if (slotSend) s.slot->sends[0] = QX::Send{1, 1.0f, true};
        else g->soundParams->sends[1] = QX::Send{1, 1.0f, true};
        Rig rig(512);
        rig.install(s);
        rig.send({on(60, 100)});
        rig.render(8);
        if (second) rig.send({on(62, 100)});
        rig.render();
        return rig.data[2]; // Out 2's left: the send alone
    };
    for (bool slotSend : {false, true}) {
        SCOPED_TRACE(slotSend ? "slot send" : "sound send");
        const auto alone = render(false, slotSend);
        const auto taken = render(true, slotSend);
        // 97 frames of fade at 48 kHz: the first note's share of its own
        // level falls through them, and is well down by their end.
        float last = 1.0f + 1e-4f;
        int compared = 0;
        for (std::size_t i = 0; i < 97; ++i) {
            if (std::fabs(alone[i]) < 0.05f) continue;
            const float share = taken[i] / alone[i];
            EXPECT_LE(share, last + 1e-3f) << "frame " << i;
            last = share;
            ++compared;
        }
        EXPECT_GT(compared, 40);
        EXPECT_LT(last, 0.2f);
    }
}
