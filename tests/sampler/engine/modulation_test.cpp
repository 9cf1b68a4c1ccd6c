// A sound's modulation matrix bound into a voice and heard through the
// whole instance: row groups and lanes, sources read at note-on and per
// pass, pitch, volume and pan moved by the matrix (checked with sox where
// pitch matters), both filters, the insert from its pool, the transposers
// and the switch-source trigger range.
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginefixture;
using namespace QX;
using QX::Modulation::Dest;
using QX::Modulation::Source;

namespace {

std::size_t frameAt(double seconds, double rate = 48000) { return std::size_t(seconds * rate); }

QX::Modulation::Entry entry(Source source, Dest dest, float amount, Source via = Source::None, float viaAmount = 0) {
    QX::Modulation::Entry e;
    e.source = source;
    e.destination = dest;
    e.amount = amount;
    e.via = via;
    e.amount_via = viaAmount;
    return e;
}

// ENV1 of the sound holds 0.5 from the first frame.
void holdEnv1AtHalf(QX::SoundParams& sound) {
    sound.env[0].amplitude = 1.0f;
    sound.env[0].levels[1] = 0.5f;
    sound.env[0].levels[2] = 0.5f;
}

// RMS of a stretch of samples.
float rms(std::vector<float> const& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return float(std::sqrt(sum / double(to - from)));
}

} // namespace

TEST(VoiceModulation, EntriesFallIntoTheirRowGroups) {
    struct Case {
        const char* what;
        QX::Modulation::Entry e;
        std::array<std::uint8_t, 3> counts; // end of per-sub-block, smoothed, constant rows
        std::uint8_t modulations;
        bool panned;
    };
    const Case cases[] = {
        {"LFO1 to pitch", entry(Source::LFO1, Dest::Pitch, 100), {1, 1, 1}, 1u << 1, false},
        {"velocity to volume", entry(Source::Vel, Dest::Volume, 1), {0, 0, 1}, 0, false},
        {"velocity via mod wheel", entry(Source::Vel, Dest::Volume, 1, Source::ModWheel, 0.5f), {0, 1, 1}, 0, false},
        {"random to pan", entry(Source::Random, Dest::Pan, 1), {0, 1, 1}, 0, true},
        {"key to start", entry(Source::Key, Dest::Start, 500), {0, 0, 0}, 0, false},
        {"amount 0 without via", entry(Source::LFO1, Dest::Volume, 0, Source::None, 1), {0, 0, 0}, 0, false},
        {"loop end", entry(Source::ModWheel, Dest::LoopEnd, 1), {0, 1, 1}, 1u << 3, false},
    };
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave());
        g->soundParams->entries[3] = c.e;
        Rig rig;
        rig.install(s);
        rig.send({on(64, 100)});
        rig.render();
        ASSERT_EQ(rig.sounding(), 1) << c.what;
        Voice const& v = rig.q->voices[0];
        EXPECT_EQ(v.rowCounts(), c.counts) << c.what;
        EXPECT_EQ(v.modulations(), c.modulations) << c.what;
        EXPECT_EQ(bool(v.flags() & Voice::PanModulated), c.panned) << c.what;
    }
}

TEST(VoiceModulation, RowsScaleToTheirDestinationAndNoteOnOffsetsAddUp) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    auto& entries = g->soundParams->entries;
    entries[0] = entry(Source::LFO1, Dest::Pitch, 100);
    entries[1] = entry(Source::Key, Dest::Start, 500);
    entries[2] = entry(Source::Key, Dest::Start, 100);
    entries[3] = entry(Source::Vel, Dest::Volume, 0.25f);
    entries[4] = entry(Source::Vel, Dest::Volume, 0.5f);
    Rig rig;
    rig.install(s);
    rig.send({on(127, 127)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 1);
    Voice const& v = rig.q->voices[0];
    EXPECT_FLOAT_EQ(v.rows()[0].amount, 100.0f / 1200.0f);
    // Key 127 reads the top of the linear curve: 1.
    const float top = VoiceMod::Curve::linear()->bipolar_value(1.0f);
    EXPECT_NEAR(v.noteOffsets()[0], 600.0f * top, 1e-3f);
    // Two rows on one lane add up.
    EXPECT_NEAR(v.laneSums()[17], 0.75f * top, 1e-4f);
}

// However many destinations a note's moving rows reach, one to eight, each
// holds what its row adds from zero after every sub-block, and every lane
// among them holds its sum at the pass's last sub-block: none is left out
// of the clearing or the copy into the lanes, nor cleared or copied late.
TEST(VoiceModulation, EveryDestinationOfTheMovingRowsTakesItsRowOnEverySubBlock) {
    const Dest dests[] = {Dest::Filter1Freq, Dest::Pan,         Dest::LFO2Amp,    Dest::Volume,
                          Dest::Filter2Freq, Dest::InsertPar1,  Dest::SendLevel1, Dest::Filter1Res};
    for (int block : {64, 96}) {
        for (std::size_t count = 1; count <= std::size(dests); ++count) {
            SCOPED_TRACE(testing::Message() << count << " rows, blocks of " << block);
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(48000 * 3));
            auto& sound = *g->soundParams;
            sound.lfo[0].rate = 9.0f;
            for (std::size_t i = 0; i < count; ++i)
                sound.entries[i] = entry(Source::LFO1, dests[i], 0.1f * float(i + 1));
            Rig rig(block);
            rig.install(s);
            rig.send({on(69, 127)});
            const int last = (block - 1) / Voice::SubBlock;
            for (int b = 0; b < 6; ++b) {
                rig.render();
                ASSERT_EQ(rig.sounding(), 1);
                Voice const& v = rig.q->voices[0];
                ASSERT_EQ(v.rowCounts()[0], count);
                for (std::size_t i = 0; i < count; ++i) {
                    VoiceMod::ModData row = v.rows()[i];
                    ASSERT_EQ(*row.dest, row.target()) << "row " << i << " block " << b;
                    // The lane it adds into, if its destination is one.
                    const auto at = reinterpret_cast<std::uintptr_t>(row.dest);
                    const auto sums = reinterpret_cast<std::uintptr_t>(v.laneSums().data());
                    if (at < sums || at >= sums + sizeof(float) * Voice::Lanes) continue;
                    const auto k = int((at - sums) / sizeof(float));
                    ASSERT_EQ(v.lane(k, last), v.laneSums()[std::size_t(k)]) << "lane " << k << " block " << b;
                }
            }
        }
    }
}

// Rows whose sources stand still through the note add into their lanes on
// every sub-block what they added at its start, before, among or without
// moving rows into the same lane.
TEST(VoiceModulation, ConstantRowsAddIntoEachLaneBesideMovingRowsOnEverySubBlock) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 3));
    auto& sound = *g->soundParams;
    holdEnv1AtHalf(sound);
    auto& entries = sound.entries;
    entries[0] = entry(Source::Vel, Dest::Filter1Freq, 500);
    entries[1] = entry(Source::ENV1, Dest::Filter1Freq, 1000);
    entries[2] = entry(Source::Key, Dest::Filter1Freq, 250);
    entries[3] = entry(Source::Vel, Dest::Volume, 0.25f);
    entries[4] = entry(Source::Vel, Dest::Volume, 0.5f);
    entries[5] = entry(Source::Vel, Dest::LFO1Rate, 0.5f);
    Rig rig;
    rig.install(s);
    rig.send({on(127, 127)});
    const float top = VoiceMod::Curve::linear()->bipolar_value(1.0f);
    for (int block = 0; block < 4; ++block) {
        rig.render();
        ASSERT_EQ(rig.sounding(), 1);
        Voice const& v = rig.q->voices[0];
        const float env = VoiceMod::Curve::linear()->bipolar_value(v.env(0).output);
        EXPECT_NEAR(v.laneSums()[5], 750.0f * top + 1000.0f * env, 1e-2f) << block;
        EXPECT_NEAR(v.laneSums()[17], 0.75f * top, 1e-5f) << block;
        EXPECT_NEAR(v.lfo(0).rateInput, 0.5f * top, 1e-5f) << block;
    }
}

// A pass whose rows hold still leaves what they wrote as it stands: a
// row of every sub-block whose source or via stood still for passes, and a
// smoothed row at rest, write again the moment a reading moves. After
// every block each lane holds exactly what its row makes of the readings
// as they stand, in blocks of one and of two sub-blocks.
TEST(VoiceModulation, RowsThatHeldStillForPassesFollowTheirSourcesOnceTheyMove) {
    const struct Case {
        const char* what;
        QX::Modulation::Entry row;
        MidiEvent move;
    } cases[] = {
        {"an envelope at its sustain, then released", entry(Source::ENV1, Dest::Volume, 0.5f), off(69)},
        {"an envelope at its sustain through a via that moves",
         entry(Source::ENV1, Dest::Volume, 0.5f, Source::ModWheel, -0.25f), cc(1, 127)},
        {"a controller on a smoothed row", entry(QX::Modulation::midi_cc(11), Dest::Volume, 0.5f), cc(11, 127)},
    };
    for (const int block : {32, 64}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(48000 * 3));
            auto& sound = *g->soundParams;
            holdEnv1AtHalf(sound);
            sound.env[0].times[2] = 20.0f; // the release, in ms
            sound.entries[0] = c.row;
            Rig rig(block);
            rig.install(s);
            rig.send({on(69, 127)});
            float held = 0;
            // The note ends with the amplitude's release, 50 ms after the move.
            for (int b = 0; b < 90; ++b) {
                if (b == 60) {
                    held = rig.q->voices[0].laneSums()[17];
                    rig.send({c.move});
                }
                rig.render();
                ASSERT_EQ(rig.sounding(), 1) << b;
                Voice const& v = rig.q->voices[0];
                // A row of every sub-block writes its target; a smoothed row
                // where its glide stands.
                VoiceMod::ModData now = v.rows()[0];
                now.forget();
                ASSERT_EQ(v.laneSums()[17], v.rowCounts()[0] > 0 ? now.target() : now.value) << b;
            }
            EXPECT_NE(rig.q->voices[0].laneSums()[17], held);
        }
    }
}

// Rows that hold still write a modulation envelope's amplitude input; the
// envelope finishes its release while the note plays on, which clears its
// inputs. Block after block, before and after, the envelope puts out what
// it puts out beside a row that moves and so evaluates every sub-block.
TEST(VoiceModulation, AnEnvelopeThatFinishedUnderHeldRowsTakesItsInputsBack) {
    const struct Case {
        const char* what;
        int env;
        QX::Modulation::Entry row;
    } cases[] = {
        {"envelope 1 from the velocity", 0, entry(Source::Vel, Dest::ENV1Amp, 0.25f)},
        {"envelope 2 from the velocity", 1, entry(Source::Vel, Dest::ENV2Amp, -0.4f)},
        {"envelope 1 from a controller", 0, entry(QX::Modulation::midi_cc(11), Dest::ENV1Amp, 0.3f)},
    };
    for (const Case& c : cases) {
        auto outputs = [&](bool moving) {
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(48000 * 3));
            auto& sound = *g->soundParams;
            sound.aeg.times[3] = 300.0f;
            auto& env = sound.env[std::size_t(c.env)];
            env.amplitude = 0.6f;
            env.times = {5.0f, 10.0f, 20.0f};
            env.levels = {0.0f, 1.0f, 0.5f, 0.3f};
            sound.entries[0] = c.row;
            if (moving) {
                sound.lfo[0].rate = 7.0f;
                sound.entries[1] = entry(Source::LFO1, Dest::Pan, 0.01f);
            }
            Rig rig(64);
            rig.install(s);
            rig.send({cc(11, 100), on(69, 127)});
            std::vector<float> at;
            for (int b = 0; b < 160; ++b) {
                if (b == 60) rig.send({off(69)});
                rig.render();
                if (rig.sounding() != 1) break;
                Voice const& v = rig.q->voices[0];
                at.push_back(v.env(c.env).output);
            }
            EXPECT_LT(rig.q->voices[0].env(c.env).stage, 0) << "the envelope finished";
            return at;
        };
        const auto heldRows = outputs(false);
        const auto movingRows = outputs(true);
        EXPECT_EQ(heldRows, movingRows) << c.what;
        EXPECT_EQ(heldRows.size(), 160u) << c.what << ": the note plays on";
    }
}

TEST(VoiceModulation, SourceLevelsFoldUnipolarAndBipolarSources) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave());
    Rig rig;
    rig.install(s);
    auto const& ch = rig.q->channel(ZEZuvu::Midi::Channel(0));
    float zero = 0;
    auto level = [&](Source src, int key, int vel) {
        VoiceMod::NoteSources n{*rig.q, ch, *g, *s.program, key, key, vel,
                                ZEZuvu::Modulation::Curve::VelMapping::linear(),
                                {&zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero}, &zero};
        return VoiceMod::sourceLevel(src, n, *VoiceMod::Curve::linear());
    };
    EXPECT_NEAR(level(Source::Key, 0, 100), 64, 1);
    EXPECT_EQ(level(Source::Key, 127, 100), 127);
    EXPECT_EQ(level(Source::Vel, 60, 127), 127);
    EXPECT_EQ(level(Source::Vel, 60, 0), 0);
    EXPECT_EQ(VoiceMod::remap(5, 5, 5, 0, 1), 1.0f);
    EXPECT_EQ(VoiceMod::remap(4, 5, 5, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(VoiceMod::remap(36, 24, 48, 0, 1), 0.5f);
}

TEST(VoiceModulation, ASmoothedRowGlidesAThirtySecondPerSubBlock) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 3));
    g->soundParams->entries[0] = entry(QX::Modulation::midi_cc(7), Dest::Volume, 1);
    Rig rig(512);
    rig.install(s);
    rig.send({on(69, 127)});
    rig.render();
    rig.send({cc(7, 127)});
    rig.render(2); // 32 sub-blocks of 32 frames
    ASSERT_EQ(rig.sounding(), 1);
    const float top = VoiceMod::Curve::linear()->bipolar_value(1.0f);
    EXPECT_NEAR(rig.q->voices[0].laneSums()[17], top * (1 - std::pow(31.0f / 32.0f, 32.0f)), 2e-3f);
}

// A row reads its MIDI source again after every message that moves it,
// however many quiet passes came between: up to the top, then back.
TEST(VoiceModulation, ARowFollowsEachMidiMessageThatMovesItsSourceWhileTheNoteHolds) {
    auto message = [](Msg kind, int a, int b) { return MidiEvent{Data(kind, 0, a, b), 0}; };
    const struct Case {
        const char* what;
        QX::Modulation::Source source;
        MidiEvent up, down;
    } cases[] = {
        {"mod wheel", Source::ModWheel, cc(1, 127), cc(1, 0)},
        {"a controller", QX::Modulation::midi_cc(11), cc(11, 127), cc(11, 0)},
        {"a controller reset with the others", QX::Modulation::midi_cc(11), cc(11, 127), cc(121, 0)},
        {"pitch bend", Source::Pitchbend, message(Msg::PitchBend, 127, 127), message(Msg::PitchBend, 0, 64)},
        {"channel pressure", Source::ChannelPressure, message(Msg::Pressure, 127, 0), message(Msg::Pressure, 0, 0)},
        {"the key's pressure", Source::Aftertouch, message(Msg::Aftertouch, 69, 127), message(Msg::Aftertouch, 69, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave(48000 * 3));
        g->soundParams->entries[0] = entry(c.source, Dest::Volume, 1);
        Rig rig(512);
        rig.install(s);
        rig.send({on(69, 127)});
        rig.render(3);
        ASSERT_EQ(rig.sounding(), 1);
        const float rest = rig.q->voices[0].laneSums()[17];
        rig.send({c.up});
        rig.render(3);
        const float top = rig.q->voices[0].laneSums()[17];
        EXPECT_GT(top, rest + 0.5f);
        rig.send({c.down});
        rig.render(3);
        EXPECT_LT(rig.q->voices[0].laneSums()[17], top - 0.5f);
    }
}

// The tempo ratio (host tempo over the wave's, in octaves) read by a
// smoothed row follows a tempo change while the note plays.
TEST(VoiceModulation, ARowFromTheTempoRatioFollowsTheHostTempoWhileTheNotePlays) {
    Sines s;
    auto g = s.group();
    auto w = s.wave(48000 * 3);
    w->info().tempo = 120;
    s.region(*g, w);
    g->soundParams->entries[0] = entry(Source::BpmR, Dest::Volume, 1);
    Rig rig(512);
    rig.install(s);
    rig.q->context().tempo = 120;
    rig.send({on(69, 127)});
    rig.render(2);
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_EQ(rig.q->voices[0].laneSums()[17], 0.0f);
    rig.q->context().tempo = 240; // one octave up: a ratio of 1
    rig.render(2);                 // 32 sub-blocks of 32 frames
    ASSERT_EQ(rig.sounding(), 1);
    const float top = VoiceMod::Curve::linear()->bipolar_value(1.0f);
    EXPECT_NEAR(rig.q->voices[0].laneSums()[17], top * (1 - std::pow(31.0f / 32.0f, 32.0f)), 2e-3f);
}

TEST(VoiceModulation, TheModWheelRaisesThePitchByItsAmountInCents) {
    qxtest::TempDir dir;
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 2));
    g->soundParams->entries[0] = entry(Source::ModWheel, Dest::Pitch, 1200);
    Rig rig;
    rig.install(s);
    rig.send({cc(1, 127), on(69, 127)});
    rig.renderSeconds(0.5);
    const std::vector<float> steady(rig.left.begin() + long(frameAt(0.1)), rig.left.end());
    // (127 * 128) / 16383 of an octave.
    const double expected = 440.0 * std::pow(2.0, 127.0 * 128 / 16383);
    EXPECT_NEAR(soxFrequency(steady, 48000, dir.path()), expected, expected * 0.01);
}

TEST(VoiceModulation, AnLfoOnPitchMovesTheNoteAroundItsCentre) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 2));
    auto& sound = *g->soundParams;
    sound.lfo[0].rate = 5.0f;
    sound.entries[0] = entry(Source::LFO1, Dest::Pitch, 100);
    Rig rig;
    rig.install(s);
    rig.send({on(69, 127)});
    float lo = 1e9f, hi = -1e9f;
    for (int b = 0; b < 40; ++b) {
        rig.render();
        ASSERT_EQ(rig.sounding(), 1);
        const float lane = rig.q->voices[0].laneSums()[0];
        lo = std::min(lo, lane);
        hi = std::max(hi, lane);
    }
    // A full swing of about a semitone either way, in octaves.
    EXPECT_NEAR(hi, 100.0f / 1200.0f, 0.01f);
    EXPECT_NEAR(lo, -100.0f / 1200.0f, 0.01f);
}

// A pitch row whose lane stands at zero on the first sub-block of a pass
// and moves from the second on is heard from there: blocks of two
// sub-blocks play, to the bit, what blocks of one play. A sine LFO starts
// at its zero crossing; one that fades in starts silent and stays so for
// sub-blocks after.
TEST(VoiceModulation, APitchLaneThatMovesFromALaterSubBlockIsHeardThere) {
    struct Case {
        const char* what;
        float fadeMs;
        float glideMs;
    };
    const Case cases[] = {
        {"from the zero crossing", 0.0f, 0.0f},
        {"fading in", 2.0f, 0.0f},
        {"fading in under a glide", 2.0f, 50.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto play = [&c](int block) {
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(48000));
            auto& sound = *g->soundParams;
            sound.lfo[0].rate = 5.0f;
            sound.lfo[0].fadeIn = c.fadeMs;
            sound.entries[0] = entry(Source::LFO1, Dest::Pitch, 100);
            sound.glide = c.glideMs;
            Rig rig(block);
            rig.install(s);
            rig.send({on(69, 127)});
            rig.render(4096 / block);
            return rig.left;
        };
        const std::vector<float> halves = play(Voice::SubBlock), whole = play(2 * Voice::SubBlock);
        ASSERT_EQ(halves.size(), whole.size());
        ASSERT_GT(peak(whole), 0.1f);
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(whole[i]), std::bit_cast<std::uint32_t>(halves[i])) << "frame " << i;
    }
}

// A voice that played a sound whose rows drove its LFO's rate and depth
// takes a note of a sound whose rows do not: the LFO runs at its own rate
// and depth, whether the voice was free again or taken over.
TEST(VoiceModulation, ANoteOnAVoiceInheritsNoModulatorInputsOfTheNoteBefore) {
    auto build = [](Sines& s, bool withDriven) {
        if (withDriven) {
            auto a = s.group("driven");
            s.region(*a, s.wave(48000), {0, 0, 63, 127});
            a->soundParams->entries[0] = entry(Source::Key, Dest::LFO1Rate, 1);
            a->soundParams->entries[1] = entry(Source::Vel, Dest::LFO1Amp, -0.9f);
            a->soundParams->entries[2] = entry(Source::LFO1, Dest::Pitch, 100);
        }
        auto b = s.group("plain");
        s.region(*b, s.wave(48000 * 2), {64, 0, 127, 127});
        b->soundParams->lfo[0].rate = 5.0f;
        b->soundParams->entries[0] = entry(Source::LFO1, Dest::Pitch, 100);
    };
    // The phase step of voice 0's LFO over one block, and its swing in
    // octaves over a second of the note.
    auto measure = [](Rig& rig) {
        const std::uint32_t before = rig.q->voices[0].lfo(0).phase;
        rig.render();
        const std::uint32_t step = rig.q->voices[0].lfo(0).phase - before;
        float lo = 1e9f, hi = -1e9f;
        for (int b = 0; b < 100; ++b) {
            rig.render();
            const float lane = rig.q->voices[0].laneSums()[0];
            lo = std::min(lo, lane);
            hi = std::max(hi, lane);
        }
        return std::array<float, 3>{float(step), lo, hi};
    };

    Sines fresh;
    build(fresh, false);
    Rig reference;
    reference.install(fresh);
    reference.send({on(69, 127)});
    reference.render();
    const auto expected = measure(reference);

    for (const bool stolen : {false, true}) {
        Sines s;
        build(s, true);
        s.slot->poly = 1;
        Rig rig;
        rig.install(s);
        rig.send({on(10, 127)});
        rig.render(4);
        if (!stolen) {
            rig.send({off(10)});
            rig.renderSeconds(0.5);
            ASSERT_EQ(rig.sounding(), 0);
        }
        rig.send({on(69, 127)});
        rig.render(2); // past the fade of a note taken over
        ASSERT_EQ(rig.sounding(), 1);
        ASSERT_EQ(rig.q->voices[0].current().key, 69);
        const auto heard = measure(rig);
        EXPECT_EQ(heard[0], expected[0]) << "stolen " << stolen;
        EXPECT_NEAR(heard[1], expected[1], 0.002f) << "stolen " << stolen;
        EXPECT_NEAR(heard[2], expected[2], 0.002f) << "stolen " << stolen;
    }
}

// An LFO or sequencer no row hears moves its phase on all the same, for
// the voices that take it up and the editor: block after block, it stands
// where the same modulator stands when a row hears it, whether it fades in,
// a row moves its rate, its rate is set anew while the note plays (the new
// rate from that block on, the blocks before at the old), or a note started
// later takes up its phase.
TEST(VoiceModulation, AModulatorNoRowHearsKeepsThePhaseOfOneHeard) {
    struct Case {
        const char* what;
        float fadeMs;
        bool rateRow;
        int rateSetAt;   // block at which the rates are set anew, -1 never
        int syncedFrom;  // block at which a note taking up the phase starts, -1 none
    };
    const Case cases[] = {{"plain", 0, false, -1, -1},
                          {"fading in", 40, false, -1, -1},
                          {"rate moved by a row", 0, true, -1, -1},
                          {"rate set while the note plays", 0, false, 9, -1},
                          {"rate set early in the note", 0, false, 5, -1},
                          {"phase taken up by a later note", 0, false, -1, 11},
                          {"phase taken up after a rate change", 0, false, 4, 13}};
    for (auto const& c : cases) {
        auto phases = [&](bool heard) {
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(48000 * 2));
            auto& sound = *g->soundParams;
            sound.lfo[0].rate = 3.7f;
            sound.lfo[0].fadeIn = c.fadeMs;
            sound.lfo[0].sync = Sync::Group;
            sound.seq[0].rate = 2.3f;
            sound.seq[0].fadeIn = c.fadeMs;
            sound.seq[0].sync = Sync::Group;
            auto& entries = sound.entries;
            if (c.rateRow) {
                entries[0] = entry(Source::Key, Dest::LFO1Rate, 1);
                entries[1] = entry(Source::Key, Dest::SEQ1Rate, 1);
            }
            if (heard) {
                entries[2] = entry(Source::LFO1, Dest::Pitch, 10);
                entries[3] = entry(Source::SEQ1, Dest::Volume, 0.1f);
            }
            Rig rig(256); // eight sub-blocks a pass
            rig.install(s);
            rig.send({on(69, 127)});
            std::vector<std::array<std::uint32_t, 4>> at;
            for (int b = 0; b < 24; ++b) {
                if (b == c.rateSetAt) {
                    sound.lfo[0].rate = 5.9f;
                    sound.seq[0].rate = 1.1f;
                }
                if (c.rateSetAt >= 0 && b == c.rateSetAt * 2 + 1) {
                    sound.lfo[0].rate = 0.45f;
                    sound.seq[0].rate = 7.5f;
                }
                if (b == c.syncedFrom) rig.send({on(72, 127)});
                rig.render();
                Voice const& v = rig.q->voices[0];
                Voice const& w = rig.q->voices[1];
                at.push_back({v.lfo(0).phase, v.seq(0).phase, w.lfo(0).phase, w.seq(0).phase});
            }
            return at;
        };
        const auto heard = phases(true);
        const auto unheard = phases(false);
        EXPECT_EQ(unheard, heard) << c.what;
        EXPECT_NE(heard.front(), heard.back()) << c.what;
    }
}

// A voice whose note had rows to the volume, pan, filter and pitch lanes
// takes a note of a sound with no rows, freed or taken over: every lane but
// the amplitude's reads 0 throughout, and the note sounds as on a fresh
// voice, its pitch unbent by the smoothing the last note left.
TEST(VoiceModulation, ANoteOnAVoiceReadsNoLaneTheNoteBeforeWrote) {
    auto build = [](Sines& s, bool withDriven) {
        if (withDriven) {
            auto a = s.group("driven");
            s.region(*a, s.wave(48000), {0, 0, 63, 127});
            auto& sound = *a->soundParams;
            sound.lfo[0].rate = 7.0f;
            sound.filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
            sound.entries[0] = entry(Source::LFO1, Dest::Volume, 0.5f);
            sound.entries[1] = entry(Source::LFO1, Dest::Pan, 0.5f);
            sound.entries[2] = entry(Source::LFO1, Dest::Filter1Freq, 3000);
            sound.entries[3] = entry(Source::LFO1, Dest::SendLevel2, 0.5f);
            sound.entries[4] = entry(Source::LFO1, Dest::Pitch, 100);
        }
        auto b = s.group("plain");
        s.region(*b, s.wave(48000 * 2), {64, 0, 127, 127});
    };
    constexpr int block = 2048;
    Sines fresh;
    build(fresh, false);
    Rig reference(block);
    reference.install(fresh);
    reference.send({on(69, 127)});
    reference.render(2);

    for (const bool stolen : {false, true}) {
        SCOPED_TRACE(stolen ? "taken over" : "freed");
        Sines s;
        build(s, true);
        s.slot->poly = 1;
        Rig rig(block);
        rig.install(s);
        rig.send({on(10, 127)});
        rig.render(3);
        if (!stolen) {
            rig.send({off(10)});
            rig.renderSeconds(0.5);
            ASSERT_EQ(rig.sounding(), 0);
        }
        const std::size_t from = rig.left.size();
        rig.send({on(69, 127)});
        rig.render(2);
        ASSERT_EQ(rig.sounding(), 1);
        Voice const& v = rig.q->voices[0];
        ASSERT_EQ(v.current().key, 69);
        for (int k = 0; k < Voice::Lanes; ++k)
            for (int j = 0; j < Voice::MaxPass / Voice::SubBlock; ++j)
                if (k != Voice::AmpLane) ASSERT_EQ(v.lane(k, j), 0.0f) << "lane " << k << " sub-block " << j;
        if (!stolen) {
            const std::vector<float> heard(rig.left.begin() + long(from), rig.left.end());
            EXPECT_EQ(heard, reference.left);
        }
    }
}

// Rows from the velocity (a constant row) and from the wheel (a smoothed
// one) to "AEG Attack" shape the note's attack from its first frame: four
// octaves of time input play a 320 ms attack sixteen times faster.
TEST(VoiceModulation, RowsToTheAttackTimeShapeTheAttackTheyStart) {
    struct Case {
        const char* what;
        QX::Modulation::Entry e;
        float attackMs; // as the row makes it
    };
    const Case cases[] = {
        {"no row", entry(Source::None, Dest::AEGAttack, 0), 320},
        {"velocity", entry(Source::Vel, Dest::AEGAttack, 1), 20},
        {"mod wheel", entry(Source::ModWheel, Dest::AEGAttack, 1), 20},
    };
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave(48000));
        auto& sound = *g->soundParams;
        sound.aeg.times[0] = 320.0f;
        sound.entries[0] = c.e;
        Rig rig(64);
        rig.install(s);
        rig.send({cc(1, 127), on(69, 127)});
        // Blocks of 64 frames at 48 kHz until the attack ends.
        int blocks = 0;
        do {
            rig.render();
            ++blocks;
        } while (rig.q->voices[0].aeg().stage == 1 && blocks < 1000);
        const double ms = blocks * 64 * 1000.0 / 48000;
        EXPECT_NEAR(ms, c.attackMs, 2.0) << c.what;
    }
}

// A row maps a reading through its curve again only when the reading
// moves, except through a curve of the sound's own, which the editor
// changes in place: such an edit between blocks is heard by the next, for
// a row of every sub-block (a held envelope) and a smoothed row (a
// controller) alike.
TEST(VoiceModulation, ACurveEditedInPlaceBetweenBlocksIsHeardByTheNext) {
    using ZEZuvu::Modulation::Curve::ModMapping;
    struct Case {
        Source source;
        int blocksToSettle; // a smoothed row glides towards its new target
    };
    const Case cases[] = {{Source::ENV1, 1}, {QX::Modulation::midi_cc(7), 12}};
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave(48000 * 3));
        auto& sound = *g->soundParams;
        holdEnv1AtHalf(sound);
        sound.entries[0] = entry(c.source, Dest::Volume, -0.5f);
        sound.entries[0].src_curve = ModMapping::curve(ZEZuvu::Modulation::Curve::User);
        const std::int8_t before[] = {60, 60, 60, 60, 60, 60, 60, 60};
        sound.entries[0].src_curve->load_steps(before);
        Rig rig;
        rig.install(s);
        rig.send({cc(7, 64), on(69, 127)});
        rig.render(16);
        ASSERT_EQ(rig.sounding(), 1);
        ASSERT_EQ(rig.q->voices[0].current().group, g.get());
        const float reading = c.source == Source::ENV1 ? rig.q->voices[0].env(0).output : 64.0f / 127.0f;
        const float was = -0.5f * sound.entries[0].src_curve->bipolar_value(reading);
        EXPECT_NEAR(rig.q->voices[0].laneSums()[17], was, 1e-4f) << int(c.source);

        ModMapping* const held = sound.entries[0].src_curve.get();
        ModMapping& edited = ZEZuvu::Modulation::Curve::writable(sound.entries[0].src_curve);
        ASSERT_EQ(&edited, held); // the sound's own curve, changed in place
        const std::int8_t after[] = {-100, -100, -100, -100, -100, -100, -100, -100};
        edited.load_steps(after);
        rig.render(c.blocksToSettle);
        const float now = -0.5f * edited.bipolar_value(reading);
        ASSERT_GT(std::abs(now - was), 0.5f);
        EXPECT_NEAR(rig.q->voices[0].laneSums()[17], now, 1e-2f) << int(c.source);
    }
}

// Rows through the shared computed curves keep what those made of their
// last readings from pass to pass: a controller that moves mid-note, comes
// back and moves again is heard each time, whether it is a smoothed row's
// source or the via of a row of every sub-block.
TEST(VoiceModulation, AControllerMovingMidNoteIsHeardThroughACurveMappedOnce) {
    using ZEZuvu::Modulation::Curve::ModMapping;
    ModMapping* const shared = ModMapping::computed(ZEZuvu::Modulation::Curve::Exponential2);
    ModMapping const& curve = *shared;
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 3));
    auto& sound = *g->soundParams;
    holdEnv1AtHalf(sound);
    // Smoothed: CC 7 to the volume; every sub-block: ENV1 via CC 1 to the pan.
    sound.entries[0] = entry(QX::Modulation::midi_cc(7), Dest::Volume, -0.5f);
    sound.entries[0].src_curve = ZEZuvu::Modulation::Curve::ModCurveRef(shared);
    sound.entries[1] = entry(Source::ENV1, Dest::Pan, 0.25f, QX::Modulation::midi_cc(1), 0.75f);
    sound.entries[1].via_curve = ZEZuvu::Modulation::Curve::ModCurveRef(shared);
    Rig rig;
    rig.install(s);
    rig.send({cc(7, 0), cc(1, 0), on(69, 127)});
    rig.render(4);
    ASSERT_EQ(rig.sounding(), 1);
    const float env = ModMapping::linear()->bipolar_value(rig.q->voices[0].env(0).output);
    for (int value : {127, 20, 127, 90}) {
        rig.send({cc(7, value), cc(1, value)});
        rig.render(12);
        ASSERT_EQ(rig.sounding(), 1);
        const float x = float(value) / 127.0f;
        const float v = curve.bipolar_value(x);
        EXPECT_NEAR(rig.q->voices[0].laneSums()[17], -0.5f * v, 1e-2f) << value;
        // A row of every sub-block takes its value at once.
        EXPECT_EQ(rig.q->voices[0].laneSums()[16], 0.25f * env + (0.75f - 0.25f) * env * v) << value;
    }
}

// A voice keeps its lanes side by side at the stride of the block size's
// sub-blocks: a block size that changes under a sounding note moves them,
// and the rows' lanes then hold their values in every sub-block while no
// other lane holds anything but zero.
TEST(VoiceModulation, ABlockSizeChangeUnderANoteKeepsEachLaneApart) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 3));
    g->soundParams->entries[0] = entry(Source::Key, Dest::Volume, -0.5f);
    g->soundParams->entries[1] = entry(Source::Key, Dest::Filter2Freq, 0.25f);
    Rig rig(64);
    rig.install(s);
    rig.send({on(69, 127)});
    rig.render(4);
    for (int size : {512, 96, 64, 2048}) {
        rig.q->blocksize(size);
        rig.block = size;
        for (auto& d : rig.data) d.assign(std::size_t(size), 0.0f);
        for (std::size_t k = 0; k < rig.data.size(); ++k) rig.ptrs[k] = rig.data[k].data();
        rig.q->attach(Scope::Output, rig.ptrs.data(), 0, -1);
        rig.render(2);
        ASSERT_EQ(rig.sounding(), 1) << size;
        Voice const& v = rig.q->voices[0];
        const float volume = v.laneSums()[17], cutoff = v.laneSums()[8];
        ASSERT_NE(volume, 0.0f);
        ASSERT_NE(cutoff, 0.0f);
        const int used = (size + Voice::SubBlock - 1) / Voice::SubBlock;
        for (int k = 0; k < Voice::Lanes; ++k)
            for (int j = 0; j < Voice::MaxPass / Voice::SubBlock; ++j) {
                const float expected = j >= used ? 0.0f : k == 17 ? volume : k == 8 ? cutoff : 0.0f;
                if (k != Voice::AmpLane) ASSERT_EQ(v.lane(k, j), expected) << size << " lane " << k << " sub-block " << j;
            }
    }
}

TEST(VoiceModulation, VolumeAndPanFollowTheirLanes) {
    struct Case {
        QX::Modulation::Entry e;
        int key;
        float left, right; // peaks relative to the unmodulated note
    };
    const Case cases[] = {
        {entry(Source::Key, Dest::Volume, -0.5f), 127, 0.5f, 0.5f},
        {entry(Source::Key, Dest::Pan, 1.0f), 127, 0.0f, 1.0f},
        {entry(Source::Key, Dest::Pan, -1.0f), 127, 1.0f, 0.0f},
    };
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave(48000), {0, 0, 127, 127});
        g->scale = 0; // every key at the recorded pitch
        g->soundParams->entries[0] = c.e;
        Rig rig;
        rig.install(s);
        rig.send({on(c.key, 127)});
        rig.renderSeconds(0.3);
        const float top = VoiceMod::Curve::linear()->bipolar_value(1.0f);
        const float l = peak(rig.left, frameAt(0.1)), r = peak(rig.right, frameAt(0.1));
        // The plain note peaks at 0.5 in each channel.
        const float scaleL = c.left == 0.5f ? (1 - 0.5f * top) : c.left;
        const float scaleR = c.right == 0.5f ? (1 - 0.5f * top) : c.right;
        EXPECT_NEAR(l, 0.5f * scaleL, 0.02f) << int(c.e.destination);
        EXPECT_NEAR(r, 0.5f * scaleR, 0.02f) << int(c.e.destination);
    }
}

TEST(VoiceFilters, BothFiltersCutAHighNoteAndCutoffModulationOpensThem) {
    struct Case {
        int filter; // 1 or 2
        float cutoffLane; // Hz added through Filter Freq
        float maxRatio, minRatio;
    };
    const Case cases[] = {
        {1, 0, 0.1f, 0.0f},
        {2, 0, 0.3f, 0.0f},
        {1, 15000, 1.2f, 0.7f},
    };
    for (auto const& c : cases) {
        auto render = [&](bool filtered) {
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(48000));
            auto& sound = *g->soundParams;
            if (filtered && c.filter == 1) {
                sound.filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
                sound.filter1.cutoff = 200;
            }
            if (filtered && c.filter == 2) {
                sound.filter2.type.value(ZEZuvu::Filters::SvfLTP::LowPass);
                sound.filter2.cutoff = 200;
            }
            if (filtered && c.cutoffLane != 0)
                sound.entries[0] = entry(Source::Vel, c.filter == 1 ? Dest::Filter1Freq : Dest::Filter2Freq,
                                         c.cutoffLane);
            Rig rig;
            rig.install(s);
            rig.send({on(93, 127)}); // 1760 Hz
            rig.renderSeconds(0.4);
            return rms(rig.left, frameAt(0.1), frameAt(0.4));
        };
        const float plain = render(false), cut = render(true);
        ASSERT_GT(plain, 0.1f);
        EXPECT_LT(cut / plain, c.maxRatio) << c.filter << " " << c.cutoffLane;
        EXPECT_GE(cut / plain, c.minRatio) << c.filter << " " << c.cutoffLane;
    }
}

// A sounding voice reads the settings of a filter only while the sound has
// it on: one switched off, opened up and switched on again plays as one
// that was open from the start.
TEST(VoiceFilters, AFilterSwitchedOnMidNotePlaysItsNewSettings) {
    for (int filter : {1, 2}) {
        auto render = [&](bool switched) {
            Sines s;
            auto g = s.group();
            s.region(*g, s.wave(48000 * 2));
            auto& sound = *g->soundParams;
            auto set = [&](bool on, float cutoff) {
                if (filter == 1) {
                    sound.filter1.type.value(on ? ZEZuvu::Filters::Biquad::LowPass : ZEZuvu::Filters::Biquad::Off);
                    sound.filter1.cutoff = cutoff;
                } else {
                    sound.filter2.type.value(on ? ZEZuvu::Filters::SvfLTP::LowPass : ZEZuvu::Filters::SvfLTP::Off);
                    sound.filter2.cutoff = cutoff;
                }
            };
            set(true, switched ? 200 : 20000);
            Rig rig;
            rig.install(s);
            rig.send({on(93, 127)}); // 1760 Hz
            rig.renderSeconds(0.2);
            if (switched) set(false, 200);
            rig.renderSeconds(0.1);
            if (switched) set(false, 20000);
            rig.renderSeconds(0.1);
            if (switched) set(true, 20000);
            rig.renderSeconds(0.2);
            return std::pair{rms(rig.left, frameAt(0.1), frameAt(0.2)), rms(rig.left, frameAt(0.5), frameAt(0.6))};
        };
        const auto [open, reference] = render(false);
        const auto [cut, reopened] = render(true);
        ASSERT_GT(reference, 0.1f) << filter;
        EXPECT_LT(cut / open, 0.3f) << filter;
        EXPECT_NEAR(reopened / reference, 1.0f, 0.02f) << filter;
    }
}

TEST(VoiceInsert, EveryNoteGetsAProcessorFromThePoolAndGivesItBack) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 2));
    g->soundParams->insert = Insert::Type::Distortion;
    Rig rig;
    rig.install(s);
    SoundParams const& sound = *g->soundParams;
    const std::size_t full = rig.q->inserts.fresh(sound);
    EXPECT_EQ(full, rig.q->voices.size() + 1);
    rig.send({on(60, 100)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_TRUE(rig.q->voices[0].hasInsert());
    EXPECT_EQ(rig.q->inserts.fresh(sound), full - 1);
    rig.send({off(60)});
    rig.renderSeconds(0.2);
    EXPECT_EQ(rig.sounding(), 0);
    EXPECT_EQ(rig.q->inserts.spent(), 1u);
    // The idle refill disposes of the used processor and tops the pool up.
    rig.q->onAudioIdle();
    EXPECT_EQ(rig.q->inserts.spent(), 0u);
    EXPECT_EQ(rig.q->inserts.fresh(sound), full);

    // A sound whose insert goes away: the next note has none.
    g->soundParams->insert = Insert::Type::None;
    rig.send({on(62, 100)});
    rig.render();
    EXPECT_FALSE(rig.q->voices[0].hasInsert());
}

TEST(VoiceInsert, NoteOnsWithInsertsAndTheFullChainAllocateNothing) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 2));
    auto& sound = *g->soundParams;
    sound.insert = Insert::Type::Chorus;
    sound.filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
    sound.filter2.type.value(ZEZuvu::Filters::SvfLTP::BandPass);
    sound.entries[0] = entry(Source::LFO1, Dest::Pitch, 20);
    sound.entries[1] = entry(Source::ENV1, Dest::Filter1Freq, 2000);
    sound.entries[2] = entry(Source::ModWheel, Dest::InsertPar1, 0.5f);
    sound.entries[3] = entry(Source::Random, Dest::Pan, 0.5f);
    s.slot->poly = 8;
    Rig rig;
    rig.install(s);
    rig.send({on(60, 100)});
    rig.render(2);
    std::size_t allocations = 0;
    for (int b = 0; b < 300; ++b) {
        const int key = 40 + b % 40;
        const MidiEvent events[] = {on(key, 100, 5), on(key + 7, 60, 200), off(key - 3, 300), cc(1, b % 128, 400)};
        {
            qxtest::AllocationScope scope;
            rig.q->processMidiEvents(events, 4);
            std::lock_guard lock(rig.q->processLock);
            rig.q->doProcess(rig.block, false);
            allocations += scope.count();
        }
        // The main thread's idle refill, which may allocate.
        if (b % 16 == 15) rig.q->onAudioIdle();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(rig.sounding(), 0);
    EXPECT_EQ(rig.q->inserts.misses(), 0u);
}

TEST(VoiceOscillators, TheTransposerChoosesTheOscillator) {
    struct Case {
        GroupParams::Transposer transposer;
        std::size_t kind;
        double hz; // at key 81, root 69; 0: not measured
    };
    const Case cases[] = {
        {GroupParams::Transposer::Resample, 1, 880},
        {GroupParams::Transposer::Pitchshift, 3, 880},
        {GroupParams::Transposer::Timestretch, 4, 0},
        {GroupParams::Transposer::Timeshift, 3, 0},
    };
    qxtest::TempDir dir;
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        g->transposer = c.transposer;
        s.region(*g, s.wave(48000 * 2));
        Rig rig;
        rig.install(s);
        rig.send({on(81, 127)});
        rig.renderSeconds(0.6);
        ASSERT_EQ(rig.sounding(), 1) << int(c.transposer);
        EXPECT_EQ(rig.q->voices[0].oscillatorKind(), c.kind) << int(c.transposer);
        EXPECT_GT(peak(rig.left, frameAt(0.2)), 0.05f) << int(c.transposer);
        if (c.hz > 0) {
            const std::vector<float> steady(rig.left.begin() + long(frameAt(0.2)), rig.left.end());
            EXPECT_NEAR(soxFrequency(steady, 48000, dir.path()), c.hz, c.hz * 0.02) << int(c.transposer);
        }
    }
}

TEST(VoiceTriggers, ASwitchSourceRangePassesTheVelocitiesInside) {
    struct Case {
        int velocity;
        bool sounds;
    };
    const Case cases[] = {{100, true}, {64, true}, {40, false}};
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        s.region(*g, s.wave());
        g->keySwitch = KRLib::copy_ptr<KeySwitch>(new KeySwitch);
        g->keySwitch->enabled = true;
        g->keySwitch->source = Source::Vel;
        g->keySwitch->rangeLo = 64;
        g->keySwitch->rangeHi = 127;
        Rig rig;
        rig.install(s);
        rig.send({on(69, c.velocity)});
        rig.render();
        EXPECT_EQ(rig.sounding(), c.sounds ? 1 : 0) << c.velocity;
        EXPECT_EQ(Voice::trigger_test(*rig.q, s.slot.get(), g.get(), g->regions[0].get(),
                                      {69, std::int8_t(c.velocity)}),
                  c.sounds);
    }
}

TEST(VoiceKill, KillingAnItemStopsOnlyTheVoicesThatPlayIt) {
    Sines s;
    auto a = s.group("a");
    auto b = s.group("b");
    auto wa = s.wave();
    auto wb = s.wave();
    auto ra = s.region(*a, wa);
    s.region(*b, wb);
    Rig rig;
    rig.install(s);
    rig.send({on(60, 100)});
    rig.render();
    ASSERT_EQ(rig.sounding(), 2);
    rig.q->killVoices(*wa);
    EXPECT_EQ(rig.sounding(), 1);
    rig.q->killVoices(*ra);
    EXPECT_EQ(rig.sounding(), 1);
    rig.q->killVoices(*b->soundParams);
    EXPECT_EQ(rig.sounding(), 0);
    rig.send({on(62, 100)});
    rig.render();
    rig.q->killVoices(*a);
    EXPECT_EQ(rig.sounding(), 1);
    rig.q->killVoices(*s.program);
    EXPECT_EQ(rig.sounding(), 0);
    rig.send({on(64, 100)});
    rig.render();
    rig.q->killVoices(*s.slot);
    EXPECT_EQ(rig.sounding(), 0);
}

TEST(VoiceInsert, AStarvedPoolLendsNoUsedProcessorAndTheRefillMakesNewOnes) {
    Sines s;
    auto g = s.group();
    g->soundParams->insert = Insert::Type::Bitcrusher;
    SoundParams const& sound = *g->soundParams;
    ZEZuvu::DSPContext context(0, 0);
    std::recursive_mutex lock;
    InsertPool pool(2);
    pool.reserve(s.bank, context, lock);
    EXPECT_TRUE(pool.inUse());
    ASSERT_EQ(pool.fresh(sound), 2u);
    auto a = pool.take(sound), b = pool.take(sound);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(pool.wanted());
    pool.giveBack(std::move(a));
    EXPECT_EQ(pool.spent(), 1u);
    // The used one still holds its note's state: the next note goes without.
    EXPECT_FALSE(pool.take(sound));
    EXPECT_EQ(pool.misses(), 1u);
    EXPECT_EQ(pool.spent(), 1u);
    pool.giveBack(std::move(b));
    pool.reserve(s.bank, context, lock);
    EXPECT_EQ(pool.fresh(sound), 2u);
    EXPECT_EQ(pool.spent(), 0u);
    // A new effect type replaces the old processors.
    g->soundParams->insert = Insert::Type::Distortion;
    EXPECT_EQ(pool.fresh(sound), 0u);
    EXPECT_FALSE(pool.take(sound));
    pool.reserve(s.bank, context, lock);
    EXPECT_EQ(pool.fresh(sound), 2u);
}

TEST(VoiceNoteOn, GlideCoefficientsAndKeyFadesFollowTheirFormulas) {
    struct Case {
        float glideMs;
        int key;
        float coefficient, gain;
    };
    // Region keys 36..60 with the fade-in edge at 40.
    const Case cases[] = {
        {100, 50, 0.9985763f, 1.0f},
        {0, 50, 0.0f, 1.0f},
        {0, 38, 0.0f, 0.5f},
        {0, 36, 0.0f, 0.0f},
    };
    for (auto const& c : cases) {
        Sines s;
        auto g = s.group();
        auto r = s.region(*g, s.wave(), {36, 0, 60, 127});
        r->fade = {40, 0, 60, 127};
        g->soundParams->glide = c.glideMs;
        Rig rig(512, 44100);
        rig.install(s);
        rig.send({on(c.key, 127)});
        rig.render();
        ASSERT_EQ(rig.sounding(), 1) << c.key;
        EXPECT_NEAR(rig.q->voices[0].glideCoefficient(), c.coefficient, 1e-6f) << c.glideMs;
        EXPECT_NEAR(rig.q->voices[0].noteGain(), c.gain, 1e-6f) << c.key;
    }
}

// An LFO that no row of the note reads shows a view its value at the phase
// it has reached, which follows the phase from block to block and takes an
// edit of its depth at once; one the rows read shows what they read. A
// note that starts after an entry routes the LFO hears it from its first
// block, while the note that holds on plays as it was bound.
TEST(VoiceModulation, AnLfoNoRowReadsShowsItsValueAtThePhaseReached) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 2));
    SoundParams& sound = *g->soundParams;
    sound.lfo[0].rate = 3.0f;
    sound.lfo[0].type.value(ZEZuvu::Modulation::LFO::Triangle);
    sound.lfo[0].amp = 0.5f;
    sound.lfo[1].rate = 5.0f;
    sound.entries[0] = entry(Source::LFO2, Dest::Pitch, 100);
    Rig rig{64};
    rig.install(s);
    auto voiceOf = [&rig](int key) -> Voice const* {
        for (auto const& v : rig.q->voices)
            if (v.active() && v.playing().key == key) return &v;
        return nullptr;
    };
    // The triangle at a phase, a fraction of a cycle.
    auto triangle = [](double x) { return x < 0.25 ? 4 * x : x < 0.75 ? 2 - 4 * x : 4 * x - 4; };
    rig.send({on(60, 100)});
    rig.render();
    Voice const* held = voiceOf(60);
    ASSERT_NE(held, nullptr);
    float last = held->lfoOutput(0);
    int moves = 0;
    for (int b = 0; b < 200; ++b) {
        SCOPED_TRACE(b);
        if (b == 100) sound.lfo[0].amp = -1.0f;
        rig.render();
        const float depth = b < 100 ? 0.5f : -1.0f;
        EXPECT_NEAR(held->lfoOutput(0), depth * triangle(held->lfo(0).position()), 1e-5);
        EXPECT_EQ(held->lfoOutput(1), held->lfo(1).output) << "what the pitch row reads";
        moves += held->lfoOutput(0) != last;
        last = held->lfoOutput(0);
    }
    EXPECT_GT(moves, 190) << "the value follows the phase";

    sound.entries[1] = entry(Source::LFO1, Dest::Pitch, 100);
    rig.send({on(64, 100)});
    rig.render();
    Voice const* routed = voiceOf(64);
    ASSERT_NE(routed, nullptr);
    ASSERT_NE(routed, held);
    for (int b = 0; b < 20; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(routed->lfoOutput(0), routed->lfo(0).output) << "what the new row reads";
        EXPECT_NEAR(routed->lfo(0).output, -triangle(routed->lfo(0).position()), 0.05)
            << "read a sub-block before the phase reached";
        EXPECT_NEAR(held->lfoOutput(0), -triangle(held->lfo(0).position()), 1e-5);
        rig.render();
    }
    const auto rows = routed->rowCounts();
    EXPECT_EQ(rows[0], 2) << "both LFOs' rows read every sub-block";
    EXPECT_EQ(held->rowCounts()[0], 1) << "the held note keeps the rows it was bound with";
}
