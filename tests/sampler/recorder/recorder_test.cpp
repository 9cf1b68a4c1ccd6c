// The recorder on a live instance: recording the input bus, resampling the
// instance itself from a sequence, MIDI to the host, and the triggers.
#include "sampler/recorder.h"

#include "foundation/file.h"
#include "tests/sampler/recorder/recorderfixture.h"
#include "tests/support/alloc_counter.h"
#include "tests/plugin/testhost.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace recorderfixture;
using enginefixture::cc;
using Type = SamplerPreset::MidiAxis::Type;

// The host's MIDI output, as the adapter would pass it on.
class MidiCapture final : public qxtest::QuietHost {
public:
    explicit MidiCapture(ZEZuvu::AudioPlugin& p) : QuietHost(&p) {}
    // Copies each event together with the current block number. The event's own time counts only
    // from the start of its block, so the tests need both to place it.
    void sendMidiEvents(ZEZuvu::MidiEvent const* events, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) sent.push_back({events[i], block});
    }
    struct Sent {
        ZEZuvu::MidiEvent event;
        int block;
    };
    std::vector<Sent> sent;
    // The tests set this themselves between renders; the capture does not count blocks.
    int block = 0;
};

// Stereo 16-bit input made by sox: 440 Hz left, 660 Hz right, below half scale.
std::vector<std::vector<float>> soxInput(std::filesystem::path const& file, double seconds) {
    const int rc = qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file.string(), "synth",
                                       std::to_string(seconds), "sine", "440", "sine", "660", "vol", "0.4"});
    // Throws because gtest's ASSERT macros need a function that returns void.
    if (rc != 0) throw std::runtime_error("sox failed");
    ZEZuvu::Wave::File wave{KRLib::FS::Filename(file.string())};
    const auto data = wave.source()->load(0, wave.info().frames);
    std::vector<std::vector<float>> out(2);
    for (unsigned c = 0; c < 2; ++c) out[c].assign(data.channel(c), data.channel(c) + wave.info().frames);
    return out;
}

// Takes frames from `from` up to but not including `to`, so blocks 3 to 9 are written as 3 * 512
// to 10 * 512.
std::vector<float> slice(std::vector<float> const& v, std::size_t from, std::size_t to) {
    return std::vector<float>(v.begin() + long(from), v.begin() + long(to));
}

TEST(Recorder, RecordsTheInputBusSampleForSample) {
    TempFolder temp;
    Bench b;
    b.input = soxInput(temp.dir / "in.wav", 1.0);
    Sampler rec(*b.q, *b.context);
    b.render(3);
    rec.sample(true);
    b.render(7);
    // The switches act with the next rendered block. Those before it belong to the take, which
    // covers blocks 3 to 9, and the renders that follow let the recorder finish and unregister.
    rec.sample(false);
    b.render(2);
    EXPECT_FALSE(rec.registered());
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0]->name, "New Sample ");
    ASSERT_EQ(waves[0]->info().frames, 7u * 512);
    EXPECT_EQ(waves[0]->info().channels, 2);
    EXPECT_EQ(waves[0]->info().rate, 44100u);
    // Exact equality of floats works because the input was made in 16 bits; any gain, dither or
    // shift by a frame would show.
    EXPECT_EQ(samples(*waves[0], 0), slice(b.input[0], 3 * 512, 10 * 512));
    EXPECT_EQ(samples(*waves[0], 1), slice(b.input[1], 3 * 512, 10 * 512));
    EXPECT_EQ(temp.files(), 1u); // only the input
}

TEST(Recorder, MonoRecordingTakesTheFirstChannel) {
    TempFolder temp;
    Bench b;
    b.input = soxInput(temp.dir / "in.wav", 0.5);
    Sampler rec(*b.q, *b.context);
    // The channels carry 440 and 660 Hz, so a mix of both would not match the left input.
    rec.NumChannels = 1;
    rec.sample(true);
    b.render(4);
    rec.sample(false);
    b.render(1);
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0]->info().channels, 1);
    EXPECT_EQ(samples(*waves[0]), slice(b.input[0], 0, 4 * 512));
}

TEST(Recorder, ThresholdStartsATakeInTheBlockWhereTheInputCrossesIt) {
    TempFolder temp;
    Bench b;
    // Silence, a square burst at block 5 and another at block 30, on 16-bit steps.
    const float a = 14746.0f / 32768.0f;
    std::vector<float> x(std::size_t(40 * 512), 0.0f);
    // The square wave flips every 50 frames at about 0.45, well above the threshold of 0.04 set
    // below. The level is a whole number of 16-bit steps, so the recorded samples can be compared
    // exactly.
    for (std::size_t i = 5 * 512; i < 15 * 512; ++i) x[i] = (i / 50) % 2 ? a : -a;
    for (std::size_t i = 30 * 512; i < 35 * 512; ++i) x[i] = (i / 70) % 2 ? a : -a;
    b.input = {x, x};
    Sampler rec(*b.q, *b.context);
    rec.Threshold = 0.04f;
    // Arming the threshold turns on listening as well, since the input has to be watched before
    // there is a take.
    rec.thres(true);
    EXPECT_TRUE(rec.listen());
    b.render(5);
    EXPECT_FALSE(rec.sample());
    EXPECT_FALSE(rec.recording());
    b.render(1); // block 5: the burst begins
    // Crossing the threshold turns the sample switch on and the threshold switch off, so one
    // arming gives one take. That is why it has to be armed again for the second burst.
    EXPECT_TRUE(rec.sample());
    EXPECT_FALSE(rec.thres());
    b.render(14); // to block 20
    rec.sample(false);
    b.render(1);
    auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 1u);
    // The take holds the whole of block 5, then the rest of the burst and the silence up to block
    // 20. Falling below the threshold does not end it.
    EXPECT_EQ(samples(*waves[0]), slice(x, 5 * 512, 20 * 512));

    rec.thres(true);
    // 20 blocks, the one after the stop and these 9 make 30, so the next render is the first to
    // contain the second burst.
    b.render(9); // to block 30: quiet, nothing starts
    EXPECT_FALSE(rec.sample());
    b.render(1);
    EXPECT_TRUE(rec.sample());
    b.render(4);
    rec.sample(false);
    b.render(1);
    waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(samples(*waves[0]), slice(x, 30 * 512, 35 * 512));
}

TEST(Recorder, ResamplingASequenceGivesOneWavePerNoteAtItsPitch) {
    TempFolder temp;
    Bench b;
    enginefixture::Sines s;
    auto g = s.group();
    s.region(*g, s.wave(88200, 69));
    b.q->bank(s.bank);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::Resample;
    rec.Bus = 1; // "Out 1", after "In 1"
    rec.NameTemplate = "{K}_{W}";
    // {W} is the upper velocity of the layer, which gives 64 and 127. Keys 60, 62 and 64 times two
    // layers make six waves, with the velocity changing faster than the key.
    rec.sequence.axes = {SamplerPreset::MidiAxisRange{Type::Key, {128}, 60, 64, 2},
                         SamplerPreset::MidiAxisRange{Type::Vel, {128}, 0, 127, 3}, SamplerPreset::MidiAxisRange{}};
    rec.sequence.Hold = 200.f;
    rec.sequence.Release = 50.f;
    rec.sequence.Gap = 50.f;
    rec.sample(true);
    int blocks = 0;
    // The block limit turns a take that never ends into a failed check instead of a test that
    // hangs.
    while (rec.sample() && blocks < 2000) {
        b.render();
        ++blocks;
    }
    EXPECT_FALSE(rec.sample()); // the take ended by itself
    // Resampling hears the instance one block late, and the cuts are moved by that amount.
    EXPECT_EQ(rec.latency(), 512);
    EXPECT_EQ(b.sounding(), 0);
    const auto waves = collect(rec.result());
    const std::vector<std::string> names{"C4_64", "C4_127", "D4_64", "D4_127", "E4_64", "E4_127"};
    const int keys[] = {60, 60, 62, 62, 64, 64};
    ASSERT_EQ(waves.size(), names.size());
    for (std::size_t i = 0; i < waves.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(waves[i]->name, names[i]);
        // Hold and release at 44100 Hz: 200 ms are 8820 frames and 50 ms are 2205. The gap is
        // played but not part of the wave.
        EXPECT_EQ(waves[i]->info().frames, 8820u + 2205u);
        EXPECT_EQ(waves[i]->info().root, keys[i]);
        const auto x = samples(*waves[i]);
        EXPECT_GT(enginefixture::peak(x), 0.05f);
        // Half a percent is far less than a semitone, about six percent, so a wave cut from the
        // neighbouring note would fail.
        EXPECT_NEAR(zeroCrossingHz(x, 44100), keyHz(keys[i]), keyHz(keys[i]) * 0.005);
    }
    // The louder layer is louder: 127 plays at 96, 64 at 48.
    EXPECT_GT(enginefixture::peak(samples(*waves[1])), enginefixture::peak(samples(*waves[0])) * 1.5f);
}

// The instance's own output resampled at keys 57, 63 and 69 and laid out,
// with what `set` adds to the recorder.
Sampler::Waves resampledLayout(Bench& b, std::function<void(Sampler&)> const& set) {
    enginefixture::Sines s;
    auto g = s.group();
    s.region(*g, s.wave(88200, 69));
    b.q->bank(s.bank);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::Resample;
    rec.Bus = 1;
    rec.Layout = true;
    // From 57 to 69 in steps of 6 gives the three keys 57, 63 and 69, one wave each.
    rec.sequence.axes = {SamplerPreset::MidiAxisRange{Type::Key, {128}, 57, 69, 6}, SamplerPreset::MidiAxisRange{},
                         SamplerPreset::MidiAxisRange{}};
    rec.sequence.Hold = 300.f;
    rec.sequence.Release = 20.f;
    rec.sequence.Gap = 20.f;
    set(rec);
    rec.sample(true);
    for (int blocks = 0; rec.sample() && blocks < 2000; ++blocks) b.render();
    // The recorder is local to this function, so its waves are collected before it goes out of
    // scope.
    return collect(rec.result());
}

TEST(Recorder, ResampledWavesCanBePitchDetectedAndLaidOut) {
    TempFolder temp;
    Bench b;
    const auto waves = resampledLayout(b, [](Sampler& rec) { rec.PitchDetect = true; });
    ASSERT_EQ(waves.size(), 3u);
    // Starts below key 0, so that a first zone reaching down to 0 passes the comparison.
    int previousHigh = -1;
    for (std::size_t i = 0; i < waves.size(); ++i) {
        SCOPED_TRACE(i);
        // With detection on, the root has to come out as the key that was played.
        EXPECT_EQ(waves[i]->info().root, 57 + 6 * int(i));
        ASSERT_TRUE(waves[i]->info().bounds);
        auto const& zone = *waves[i]->info().bounds;
        EXPECT_GT(zone.lowKey, previousHigh); // side by side, in root order
        EXPECT_LE(zone.lowKey, zone.highKey);
        previousHigh = zone.highKey;
    }
}

// With the octave layout on (the default setting), a take inside the layout
// keys stays at the keys it was played at; one outside moves there by
// octaves with its roots, so every region still plays what was recorded.
TEST(Recorder, LaidOutTakesKeepTheirZonesAndRootsTogether) {
    // The third layout starts at key 84. Moving 57 up two octaves gives 81, still below it, so the
    // shift is three octaves: the roots become 93, 99 and 105. In the other two layouts 57 to 69
    // already fit and nothing moves.
    struct Case {
        ZEZuvu::Midi::Bounds layout;
        int shift;
    } const cases[] = {{{0, 0, 127, 127}, 0}, {{48, 0, 96, 127}, 0}, {{84, 0, 127, 127}, 36}};
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.layout.lowKey));
        TempFolder temp;
        Bench b;
        // The layout keys are applied only with this setting on, so the test sets it and does not
        // rely on the default.
        b.q->settings->fixedKeyRange = 1;
        const auto waves = resampledLayout(b, [&](Sampler& rec) { rec.bounds = c.layout; });
        ASSERT_EQ(waves.size(), 3u);
        for (std::size_t i = 0; i < waves.size(); ++i) {
            SCOPED_TRACE(i);
            int const root = waves[i]->info().root;
            EXPECT_EQ(root, 57 + 6 * int(i) + c.shift);
            ASSERT_TRUE(waves[i]->info().bounds);
            EXPECT_LE(waves[i]->info().bounds->lowKey, root);
            EXPECT_GE(waves[i]->info().bounds->highKey, root);
        }
    }
}

TEST(Recorder, MidiGenSendsTheSequenceToTheHostAndEndsAfterTheLatency) {
    TempFolder temp;
    Bench b;
    MidiCapture host(*b.q);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::MidiGen;
    rec.sequence.axes = {SamplerPreset::MidiAxisRange{Type::Key, {128}, 60, 61, 1},
                         SamplerPreset::MidiAxisRange{Type::Vel, {128}, 0, 127, 1}, SamplerPreset::MidiAxisRange{}};
    rec.sequence.Hold = 20.f;    // 882 frames
    rec.sequence.Release = 10.f; // 441
    rec.sequence.Gap = 10.f;     // 441
    rec.sample(true);
    // The counter goes up after each render, so during a render it holds that block's number and
    // after the loop the number of blocks rendered.
    for (host.block = 0; host.block < 20 && rec.sample(); ++host.block) b.render();
    EXPECT_EQ(rec.latency(), 1024);
    // Last step at 3087 lies in block 6; the take ends 1024 frames after that block.
    EXPECT_EQ(host.block, 10);
    // A note takes 882 + 441 + 441 = 1764 frames, so the second starts at 1764, ends at 2646 and
    // is released by 3087. Block 6 ends at frame 3584; adding 1024 gives 4608, the start of block
    // 9. All Notes Off goes out there, and ten blocks have been rendered.
    struct Expect {
        std::uint8_t status;
        int key, value, time, block;
    };
    // The times are offsets within the block: the note off at 882 lies in block 1, which starts at
    // 512, and is sent with time 370. A velocity of 127 is again played at 96.
    const std::vector<Expect> expected{{0x90, 60, 96, 0, 0},   {0x80, 60, 0, 882 - 512, 1},
                                       {0x90, 61, 96, 1764 - 1536, 3}, {0x80, 61, 0, 2646 - 2560, 5},
                                       {0xB0, 123, 0, 0, 9}};
    ASSERT_EQ(host.sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.sent[i].event.status, expected[i].status);
        EXPECT_EQ(host.sent[i].event.data1, expected[i].key);
        EXPECT_EQ(host.sent[i].event.data2, expected[i].value);
        EXPECT_EQ(host.sent[i].event.time, expected[i].time);
        EXPECT_EQ(host.sent[i].block, expected[i].block);
    }
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0]->name, "New Sample C4");
    EXPECT_EQ(waves[1]->name, "New Sample C#4");
    EXPECT_EQ(waves[0]->info().frames, 882u + 441u);
}

// A controller axis without a controller (128, none) still counts its
// values for the names, but sends no controller: masked to 7 bits it would
// be bank select on the instrument being sampled.
TEST(Recorder, AControllerAxisWithoutAControllerSendsNoController) {
    TempFolder temp;
    Bench b;
    MidiCapture host(*b.q);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::MidiGen;
    rec.NameTemplate = "cc{1}";
    // Two controller values, 0 and 127, one key and a fixed controller 7 give two notes.
    rec.sequence.axes = {SamplerPreset::MidiAxisRange{Type::CC, {128}, 0, 127, 2},
                         SamplerPreset::MidiAxisRange{Type::Key, {128}, 60, 60, 1},
                         SamplerPreset::MidiAxisRange{Type::CC, {7}, 100, 100, 1}};
    rec.sequence.Hold = 10.f;
    rec.sequence.Release = 5.f;
    rec.sequence.Gap = 5.f;
    rec.sample(true);
    for (host.block = 0; host.block < 40 && rec.sample(); ++host.block) b.render();
    std::vector<int> controllers, notes;
    for (auto const& s : host.sent) {
        if (s.event.msg() == 0xB0) controllers.push_back(s.event.data1);
        if (s.event.msg() == 0x90) notes.push_back(s.event.data1);
    }
    EXPECT_EQ(notes, (std::vector<int>{60, 60}));
    // Controller 7 goes out once for each note and 123 ends the take. Anything sent for the empty
    // axis would appear in this list.
    EXPECT_EQ(controllers, (std::vector<int>{7, 7, 123}));
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0]->name, "cc0");
    EXPECT_EQ(waves[1]->name, "cc127");
}

TEST(Recorder, StoppedMidSequenceSendsAllNotesOffAndKeepsTheNotesItRecorded) {
    TempFolder temp;
    Bench b;
    MidiCapture host(*b.q);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::MidiGen;
    rec.sequence.axes = {SamplerPreset::MidiAxisRange{Type::Key, {128}, 60, 63, 1}, SamplerPreset::MidiAxisRange{},
                         SamplerPreset::MidiAxisRange{}};
    rec.sequence.Hold = 20.f;
    rec.sequence.Release = 10.f;
    rec.sequence.Gap = 10.f;
    rec.sample(true);
    // 1323 + 1024 = 2347 frames are needed and six blocks are 3072, so the stop comes after the
    // first note is through and in the middle of the second.
    b.render(6); // the first note is complete after 1323 + 1024 frames
    rec.sample(false);
    // All Notes Off is sent by this render and not by the switch itself.
    b.render(1);
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(host.sent.back().event.status, 0xB0);
    EXPECT_EQ(host.sent.back().event.data1, 123);
    // Six blocks less the latency of 1024 frames: the first note whole, the
    // second from 1764 to the end at 2048; the third was never reached.
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0]->info().frames, 1323u);
    EXPECT_EQ(waves[1]->info().frames, 2048u - 1764u);
    // A note that was cut short is still named and kept like a whole one.
    EXPECT_EQ(waves[1]->name, "New Sample C#4");
    EXPECT_EQ(waves[0]->info().root, 60);
    ASSERT_TRUE(waves[0]->info().bounds);
    EXPECT_EQ(waves[0]->info().bounds->lowKey, 60);
    EXPECT_EQ(waves[0]->info().bounds->highVel, 127); // no velocity axis
}

TEST(Recorder, DestroyedMidSequenceSendsAllNotesOffWithTheNextRender) {
    TempFolder temp;
    Bench b;
    MidiCapture host(*b.q);
    {
        Sampler rec(*b.q, *b.context);
        rec.mode = SamplerPreset::Mode::MidiGen;
        // Channels count from 0, so 3 appears as the low half of the status byte, 0xB3.
        rec.outputChannel = 3;
        rec.sample(true);
        b.render(3);
        ASSERT_TRUE(rec.recording());
    } // the destructor may not send MIDI itself
    ASSERT_EQ(host.sent.size(), 1u); // the first note on only
    // Marks what is sent after the destructor has run, so the check on the block shows that the
    // event came from a later render.
    host.block = 1;
    // The instance must send this on its own, as the recorder is gone; without it the host would
    // be left with a sounding note.
    b.render(2);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[1].event.status, 0xB3);
    EXPECT_EQ(host.sent[1].event.data1, 123);
    EXPECT_EQ(host.sent[1].block, 1);
}

TEST(Recorder, AKeyStepOfZeroWalksTheKeysOneByOneAndTheTakeEnds) {
    TempFolder temp;
    Bench b;
    enginefixture::Sines s;
    s.region(*s.group(), s.wave(88200, 69));
    b.q->bank(s.bank);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::Resample;
    rec.Bus = 1;
    rec.NameTemplate = "{K}";
    // The last number is the step. Adding zero would stay on key 60 for good, so it has to count
    // as one, giving 60, 61 and 62.
    rec.sequence.axes = {SamplerPreset::MidiAxisRange{Type::Key, {128}, 60, 62, 0}, SamplerPreset::MidiAxisRange{},
                         SamplerPreset::MidiAxisRange{}};
    rec.sequence.Hold = 20.f;
    rec.sequence.Release = 10.f;
    rec.sequence.Gap = 10.f;
    rec.sample(true);
    for (int blocks = 0; rec.sample() && blocks < 200; ++blocks) b.render();
    EXPECT_FALSE(rec.sample());
    const auto waves = collect(rec.result());
    std::vector<std::string> names;
    for (auto const& w : waves) names.push_back(w->name);
    EXPECT_EQ(names, (std::vector<std::string>{"C4", "C#4", "D4"}));
}

// One note resampled twice, the second time at a quarter of the block size:
// each run's cut starts on its note.
TEST(Recorder, EachRunMeasuresItsOwnLatency) {
    TempFolder temp;
    Bench b(512);
    enginefixture::Sines s;
    s.region(*s.group(), s.wave(88200, 69));
    b.q->bank(s.bank);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::Resample;
    rec.Bus = 1;
    rec.sequence.axes = {SamplerPreset::MidiAxisRange{Type::Key, {128}, 69, 69, 1}, SamplerPreset::MidiAxisRange{},
                         SamplerPreset::MidiAxisRange{}};
    rec.sequence.Hold = 50.f;
    rec.sequence.Release = 10.f;
    rec.sequence.Gap = 10.f;
    std::vector<std::vector<float>> takes;
    for (int block : {512, 128}) {
        // The instance and the bench must agree on the block size, so both are changed between the
        // runs.
        b.q->blocksize(block);
        b.block = block;
        rec.sample(true);
        for (int blocks = 0; rec.sample() && blocks < 2000; ++blocks) b.render();
        ASSERT_FALSE(rec.sample());
        EXPECT_EQ(rec.latency(), block);
        // Collecting inside the loop keeps the runs apart; otherwise the second result would also
        // hold the first wave.
        const auto waves = collect(rec.result());
        ASSERT_EQ(waves.size(), 1u);
        takes.push_back(samples(*waves[0]));
    }
    ASSERT_EQ(takes[0].size(), takes[1].size());
    // The opening 512 frames must already contain sound. Two silent openings would otherwise pass
    // the comparison below.
    EXPECT_GT(enginefixture::peak(takes[0], 0, 512), 0.05f);
    float worst = 0;
    for (std::size_t i = 0; i < 512; ++i) worst = std::max(worst, std::fabs(takes[0][i] - takes[1][i]));
    // A cut off by the other run's latency would be 384 frames late.
    EXPECT_LT(worst, 0.02f);
}

TEST(Recorder, ControllerSwitchRecordsWhileTheControllerIsHeld) {
    TempFolder temp;
    Bench b;
    std::vector<float> x(std::size_t(20 * 512));
    // A ramp from -500 to 499 in steps of 1/2048, which 16 bits hold exactly. Neighbouring frames
    // differ, so a take that starts a frame too early or too late is noticed.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(int(i % 1000) - 500) / 2048.0f;
    b.input = {x, x};
    Sampler rec(*b.q, *b.context);
    rec.triggerController = ZEZuvu::MidiCCNum{64};
    rec.ctrl(true);
    b.render(2);
    EXPECT_FALSE(rec.recording());
    // 64 is the lowest value that counts as on and 63 the highest that counts as off, the usual
    // MIDI rule for switches.
    std::vector<ZEZuvu::MidiEvent> down{cc(64, 64)}, up{cc(64, 63)};
    // Events handed over here take effect with the next render, so the take begins at block 2.
    b.q->processMidiEvents(down.data(), 1);
    b.render(4);
    EXPECT_TRUE(rec.recording());
    // Four blocks have been recorded by now. The release ends the take before the next block is
    // added, leaving frames 2 * 512 to 6 * 512.
    b.q->processMidiEvents(up.data(), 1);
    b.render(1);
    EXPECT_FALSE(rec.recording());
    EXPECT_TRUE(rec.registered()); // still armed
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(samples(*waves[0]), slice(x, 2 * 512, 6 * 512));
}

TEST(Recorder, KeySwitchRecordsWhileTheKeyIsHeld) {
    TempFolder temp;
    Bench b;
    b.input = soxInput(temp.dir / "in.wav", 0.5);
    Sampler rec(*b.q, *b.context);
    // The trigger needs both the channel and the key to match, which the event on channel 0 puts
    // to the test.
    rec.triggerChannel = 2;
    rec.triggerKey = 48;
    rec.note(true);
    std::vector<ZEZuvu::MidiEvent> other{enginefixture::on(48, 100, 0, 0)}, down{enginefixture::on(48, 100, 0, 2)},
        up{enginefixture::off(48, 0, 2)};
    b.q->processMidiEvents(other.data(), 1); // the same key on another channel
    b.render(2);
    EXPECT_FALSE(rec.recording());
    b.q->processMidiEvents(down.data(), 1);
    b.render(3);
    EXPECT_TRUE(rec.recording());
    b.q->processMidiEvents(up.data(), 1);
    b.render(1);
    EXPECT_FALSE(rec.recording());
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(samples(*waves[0]), slice(b.input[0], 2 * 512, 5 * 512));
}

TEST(Recorder, TransportSwitchStartsATakeAtEachStartOfPlayback) {
    TempFolder temp;
    Bench b;
    b.input = soxInput(temp.dir / "in.wav", 0.5);
    Sampler rec(*b.q, *b.context);
    rec.trigg(true);
    // One entry per block. Playback covers blocks 1 to 2 and 5 to 7, so two takes are expected,
    // and the recorder has to follow the transport within the same block in both directions.
    const bool playing[] = {false, true, true, false, false, true, true, true, false};
    for (bool p : playing) {
        b.q->context().playing = p;
        b.render();
        EXPECT_EQ(rec.recording(), p);
    }
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(samples(*waves[0]), slice(b.input[0], 1 * 512, 3 * 512));
    EXPECT_EQ(samples(*waves[1]), slice(b.input[0], 5 * 512, 8 * 512));
    // The transport switch stays armed after a take and waits for the next start.
    EXPECT_TRUE(rec.registered());
}

// Every frame of a wave plays at the rate it was recorded at: a take ends
// where the host changes its sample rate, and a transport that plays on
// starts a new take at the new rate.
TEST(Recorder, ATakeEndsWhereTheHostChangesItsSampleRate) {
    TempFolder temp;
    {
        Bench b;
        b.input = soxInput(temp.dir / "in.wav", 0.5);
        Sampler rec(*b.q, *b.context);
        rec.trigg(true);
        b.q->context().playing = true;
        b.render(3);
        // The transport keeps playing across the change, so the recorder closes the take after
        // three blocks and opens another. No input is lost: the second wave starts at the very
        // next frame.
        b.q->samplerate(48000);
        b.render(2);
        EXPECT_TRUE(rec.recording());
        b.q->context().playing = false;
        b.render();
        const auto waves = collect(rec.result());
        ASSERT_EQ(waves.size(), 2u);
        EXPECT_EQ(waves[0]->info().rate, 44100u);
        EXPECT_EQ(samples(*waves[0]), slice(b.input[0], 0, 3 * 512));
        EXPECT_EQ(waves[1]->info().rate, 48000u);
        EXPECT_EQ(samples(*waves[1]), slice(b.input[0], 3 * 512, 5 * 512));
    }
    {
        Bench b;
        b.input = soxInput(temp.dir / "in2.wav", 0.5);
        Sampler rec(*b.q, *b.context);
        rec.sample(true);
        b.render(3);
        b.q->samplerate(48000);
        b.render(2);
        // A take switched on by hand has no transport to start it again. The rate change ends it
        // for good and turns the switch off.
        EXPECT_FALSE(rec.sample());
        EXPECT_FALSE(rec.recording());
        const auto waves = collect(rec.result());
        ASSERT_EQ(waves.size(), 1u);
        EXPECT_EQ(waves[0]->info().rate, 44100u);
        EXPECT_EQ(samples(*waves[0]), slice(b.input[0], 0, 3 * 512));
    }
}

TEST(Recorder, SecondTakeWithoutCollectingHoldsTheFirstTakesWavesFirst) {
    TempFolder temp;
    Bench b;
    b.input = soxInput(temp.dir / "in.wav", 0.5);
    Sampler rec(*b.q, *b.context);
    rec.sample(true);
    b.render(2);
    rec.sample(false);
    b.render(1);
    // The first result has not been asked for yet, so its wave has to be kept while the second
    // take runs.
    rec.sample(true);
    b.render(3);
    rec.sample(false);
    b.render(1);
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0]->info().frames, 2u * 512);
    EXPECT_EQ(waves[1]->info().frames, 3u * 512);
    // Two recorded blocks and the one rendered after the stop come first, so the second take
    // starts at block 3.
    EXPECT_EQ(samples(*waves[1]), slice(b.input[0], 3 * 512, 6 * 512));
    // Collecting hands the waves over, and nothing is left for a second call.
    EXPECT_FALSE(rec.result().valid());
}

TEST(Recorder, InstanceDestroyedMidTakeEndsTheWorkerAndKeepsTheWave) {
    TempFolder temp;
    auto b = std::make_unique<Bench>();
    b->input = soxInput(temp.dir / "in.wav", 0.5);
    // Copied because the bench and its input are destroyed before the comparison.
    const auto input = b->input[0];
    Sampler rec(*b->q, *b->context);
    auto context = b->context; // the waves' context outlives the bench
    rec.sample(true);
    b->render(5);
    b.reset(); // the host closes the instance mid-take
    // The worker has to notice that no more blocks will come and finish the file, otherwise this
    // would wait forever.
    const auto waves = collect(rec.result());
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(samples(*waves[0]), slice(input, 0, 5 * 512));
    // With the instance gone there is nothing to switch, and the recorder reports that instead of
    // using it.
    EXPECT_THROW(rec.sample(false), std::runtime_error);
}

TEST(Recorder, TestRunPlaysTheSequenceWithoutRecording) {
    TempFolder temp;
    Bench b;
    enginefixture::Sines s;
    auto g = s.group();
    s.region(*g, s.wave(88200, 69));
    b.q->bank(s.bank);
    Sampler rec(*b.q, *b.context);
    rec.mode = SamplerPreset::Mode::Resample;
    rec.sequence.Hold = 50.f;
    rec.test(true);
    b.render(4);
    EXPECT_TRUE(rec.testRun());
    // The notes really sound in the instance, so the check after the stop is about a run that did
    // something.
    EXPECT_GT(b.sounding(), 0);
    rec.test(false);
    b.render(1); // All Notes Off goes into the instance
    b.render(1);
    EXPECT_FALSE(rec.testRun());
    EXPECT_FALSE(rec.result().valid());
    EXPECT_EQ(temp.files(), 0u);
}

TEST(Recorder, MonitoringAllocatesNothingOnTheRenderThread) {
    Bench b;
    b.input = {std::vector<float>(std::size_t(40 * 512), 0.25f)};
    Sampler rec(*b.q, *b.context);
    rec.listen(true);
    // Two blocks go first, so that anything set up when listening starts is not counted.
    b.render(2);
    qxtest::AllocationScope scope;
    b.render(8);
    EXPECT_EQ(scope.count(), 0u);
    // Read after the count, and needed to show that the eight blocks were really measured and not
    // skipped.
    EXPECT_GT(rec.level(0), 0.1f);
    rec.listen(false);
    EXPECT_TRUE(rec.registered()); // idle, still registered
}

TEST(Recorder, SwitchesRefuseAHostRateOfZero) {
    Bench b;
    // Half a hertz becomes 0 as a whole number, which is the value in the message below. At a rate
    // of 0 no time could be turned into frames.
    b.q->samplerate(0.5);
    Sampler rec(*b.q, *b.context);
    try {
        rec.listen(true);
        FAIL() << "no error";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Invalid host sample rate: 0");
    }
    // A refused switch must leave no trace: it reads as off, and the recorder has not been
    // attached to the instance.
    EXPECT_FALSE(rec.listen());
    EXPECT_FALSE(rec.registered());
}

} // namespace
