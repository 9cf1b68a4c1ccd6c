/*
 * Tests a tempo-following oscillator that stretches a wave in time by splicing overlapping
 * stretches of it, without changing pitch. The checks build on each other: first the pure length
 * and ratio arithmetic, then the offset search on hand-filled buffers, then whole notes, and last
 * the length, pitch and smoothness of long renders. A note runs through a helper that holds the
 * play state and output blocks. The oscillator's own record inside that state buffers input from
 * an inner reader, so the input read runs ahead of the output written, and many expectations here
 * turn on that gap.
 */
#include "plugin/synth/sola.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/synth/ramoscillator.h"
#include "tests/plugin/synth/stretch_support.h"
#include "tests/support/alloc_counter.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;
using stretchtest::MemoryWave;
using stretchtest::Note;
using Params = SolaOscillator::BlockParameters;

namespace {

// One streamer serves all the oscillators the tests build. It is constructed on first use and
// lives until the program exits, so it outlasts every oscillator made by solaOf.
Wave::Streamer& streamer() {
    static Wave::Streamer s(2, 16384);
    return s;
}

// The range covers the whole wave. Tests that pass loop 0 add an entry to w.info.loops before
// calling this.
SingleWaveSolaOscillator solaOf(const MemoryWave& w, std::uint64_t loop = NoLoop) {
    return SingleWaveSolaOscillator(streamer(), nullptr, w.info, w.data, {0, w.info.frames}, loop);
}

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

} // namespace

// ---- Block parameters ----

TEST(SolaParameters, RatioIsHostTempoOverWaveTempoAndOneWithoutATempo) {
    struct Case {
        double host;
        float wave;
        float ratio;
    } cases[] = {
        {120, 100, 1.2f}, {120, 120, 1.0f}, {60, 120, 0.5f}, {120, 0, 1.0f},
        // A host tempo of 0, negative or not finite is no tempo.
        {0, 100, 1.0f}, {-120, 100, 1.0f}, {Nan, 100, 1.0f}, {Inf, 100, 1.0f}, {-Inf, 100, 1.0f},
        // So is a wave tempo that is negative or not finite.
        {120, float(Nan), 1.0f}, {120, -100, 1.0f}, {120, float(Inf), 1.0f},
        // The fastest re-timing is bounded.
        {1e9, 1, SolaOscillator::MaxRatio},
    };
    // A NaN that slipped through the ratio would fail here too, since NaN compares equal to
    // nothing.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SolaOscillator::ratio(c.host, c.wave), c.ratio) << c.host << " / " << c.wave;
}

// The expected lengths match a line from 90 ms at ratio 0.5 to 40 ms at ratio 2 for the sequence,
// and from 20 ms to 15 ms for the seek window, clamped outside that span and rounded to whole
// milliseconds. At ratio 1 this gives 73.3, so 73 ms, or 3219 frames at 44.1 kHz, and 18.3, so 18
// ms, or 793 frames.
TEST(SolaParameters, SequenceAndSeekLengthsFollowTheRatio) {
    struct Case {
        float ratio;
        int sequence, seek;
    } cases[] = {
        {1.0f, 3219, 793}, {1.2f, 2954, 793}, {0.5f, 3969, 882}, {0.25f, 3969, 882},
        {2.0f, 1764, 661}, {3.0f, 1764, 661},
    };
    for (const Case& c : cases) {
        const Params p = SolaOscillator::parameters(c.ratio, 1, 44100);
        EXPECT_EQ(p.sequence, c.sequence) << c.ratio;
        EXPECT_EQ(p.seek, c.seek) << c.ratio;
        EXPECT_EQ(p.overlap, 528);
    }
    // 2L outgrows the sequence: Copy writes no straight frames.
    EXPECT_EQ(SolaOscillator::parameters(2.0f, 6, 44100).sequence, 2816);
}

TEST(SolaParameters, OverlapLengthFollowsQualityAndRate) {
    // The tables match 12 ms for qualities 0 and 1 and 4 ms more for each step above, rounded down
    // to a multiple of 16. Quality 2 at 44.1 kHz is 16 ms, 705.6 frames, hence 704.
    const int at44[] = {528, 528, 704, 880, 1056, 1232, 1408};
    const int at48[] = {576, 576, 768, 960, 1152, 1344, 1536};
    for (unsigned q = 0; q < 7; ++q) {
        EXPECT_EQ(SolaOscillator::overlapLength(q, 44100), at44[q]) << q;
        EXPECT_EQ(SolaOscillator::overlapLength(q, 48000), at48[q]) << q;
    }
    EXPECT_EQ(SolaOscillator::overlapLength(9, 44100), 1408); // above 6 counts as 6
    EXPECT_EQ(SolaOscillator::overlapLength(0, 1000), 16);    // never below 16
    // 32 ms at this rate would be 12288 frames, so this checks the upper limit.
    EXPECT_EQ(SolaOscillator::overlapLength(6, 384000), 4096);
}

// Lengths in milliseconds grow with the rate while the planes have a fixed size. A sequence may
// start up to seek frames late, the search compares overlap frames at offsets across the seek
// window, and two splices need 2 * overlap. Each sum has to fit in a plane, or reads would run
// past its end. The last check keeps the straight part between two splices from going negative.
TEST(SolaParameters, EveryNeedFitsTheInputPlanesAtHighRates) {
    for (double rate : {192000.0, 384000.0, 768000.0})
        for (float r : {0.25f, 1.0f, 4.0f})
            for (unsigned q : {0u, 6u}) {
                const Params p = SolaOscillator::parameters(r, q, rate);
                const int planes = SolaOscillator::SolaState::PlaneFrames;
                EXPECT_LE(p.sequence + p.seek, planes) << rate;
                EXPECT_LE(std::max(p.overlap + p.seek, 2 * p.overlap), planes) << rate;
                EXPECT_GE(p.sequence, 2 * p.overlap) << rate;
            }
}

// ---- The offset search ----

namespace {

// Holds a record that no note has started, so tests can fill its tail and input planes by hand and
// call the search alone. The member order matters: state is initialised from wave and memory, so
// both must be declared before it.
struct SearchFixture {
    MemoryWave wave{16, 2, 44100};
    StateMemory memory{nullptr, SolaOscillator::SolaState::Bytes};
    SolaOscillator::SolaState state{
        memory, memory.root<SingleWaveRamSampleOscillator>(wave.info, wave.data, Wave::Range{0, 16}, NoLoop),
        wave.info, 1};
    // Replaces the overlap length directly, which lets a test pick a short splice such as 64
    // frames.
    explicit SearchFixture(int overlap) { state.overlapLength = overlap; }

    // A burst of a 64-frame sine under a Hann envelope, L frames long: it
    // correlates on the coarse grid near its offset, and best at it.
    static float burst(int k, int L) {
        // A plain sine would match itself again every 64 frames. The envelope, close to zero at
        // both ends, makes the true offset stand out from those neighbours. The half-frame shift
        // keeps it symmetric over L frames.
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (k + 0.5) / L);
        return float(w * std::sin(2 * std::numbers::pi * k / 64.0));
    }
    void tailIsBurst(int channels) {
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < state.overlapLength; ++k) state.tail(c)[k] = burst(k, state.overlapLength);
    }
    // The offset counts from head, as the search's result does, so the burst begins at plane index
    // head + offset.
    void burstInInputAt(int head, int offset, int channels) {
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < state.overlapLength; ++k)
                state.plane(c)[head + offset + k] = burst(k, state.overlapLength);
    }
    // White noise: no offset but the exact one correlates.
    void tailAndInputNoise(int offset) {
        // The fixed seed gives the same noise on each run. Unsigned arithmetic wraps without
        // undefined behaviour, and the shift leaves 23 bits, which fit in an int, so v stays
        // between -1 and 1. Just channel 0 is filled, so callers search with one channel.
        unsigned seed = 12345;
        for (int k = 0; k < state.overlapLength; ++k) {
            seed = seed * 1103515245u + 12345u;
            const float v = float(int(seed >> 9) % 2001 - 1000) / 1000.0f;
            state.tail(0)[k] = v;
            state.plane(0)[offset + k] = v;
        }
    }
};

} // namespace

TEST(SolaBestOverlap, FindsTheOffsetWhereTheInputContinuesTheTail) {
    struct Case {
        int offset;
        int channels;
    } cases[] = {{403, 1}, {403, 2}, {400, 1}, {117, 2}, {700, 1}};
    // The result is relative to the head at 100, so the first case gives 403 and not 503. Offsets
    // 400 and 403 must be told apart, which takes a search that ends at single-frame steps.
    for (const Case& c : cases) {
        SearchFixture f(528);
        f.tailIsBurst(c.channels);
        f.burstInInputAt(100, c.offset, c.channels);
        EXPECT_EQ(f.state.best_overlap(100, 793, c.channels), c.offset) << c.offset;
    }
}

TEST(SolaBestOverlap, ShortSeekWindowSearchesOnlyAroundEight) {
    SearchFixture f(64);
    f.tailAndInputNoise(3);
    EXPECT_EQ(f.state.best_overlap(0, 20, 1), 3);
    // Beyond 16 nothing is searched without the coarse pass.
    SearchFixture g(64);
    // Offset 19 lies inside the window of 25 but beyond the frames searched. Noise gives no
    // predictable winner among the others, so just the range of the result is checked.
    g.tailAndInputNoise(19);
    const int b = g.state.best_overlap(0, 25, 1);
    EXPECT_GE(b, 0);
    EXPECT_LE(b, 16);
}

TEST(SolaBestOverlap, AntiCorrelatedInputGivesEight) {
    SearchFixture f(528);
    for (int c = 0; c < 2; ++c) {
        // Every offset gives the same negative correlation, so none can win and the search falls
        // back to 8. The 4000 frames cover the whole reach of the search, 793 + 528 = 1321.
        std::fill(f.state.tail(c), f.state.tail(c) + 528, 1.0f);
        std::fill(f.state.plane(c), f.state.plane(c) + 4000, -1.0f);
    }
    EXPECT_EQ(f.state.best_overlap(0, 793, 2), 8);
    EXPECT_EQ(f.state.best_overlap(0, 20, 2), 8);
}

// ---- Notes ----

TEST(SolaNote, StartsWithAnInnerReaderAndReportsItsPosition) {
    const MemoryWave w = MemoryWave::sine(44100, 1, 44100, 441, 120);
    SingleWaveSolaOscillator osc = solaOf(w);
    Note note;
    EXPECT_EQ(osc.position(note.state), 0.0); // not -1
    note.start(osc, 3, false, 100);
    ASSERT_TRUE(note.state.active());
    // The record is part of the play state. It is fetched again after the second start below,
    // because starting a note replaces it.
    const SolaOscillator::SolaState* s = SolaOscillator::record(note.state);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->phase, SolaOscillator::SolaState::Start);
    EXPECT_EQ(s->fill, 0);
    EXPECT_EQ(s->quality, 3);
    // The inner reader starts at the trigger's offset without interpolation.
    EXPECT_EQ(RamSampleOscillator::playMode(*s->playState), 0);
    // An offset of 100 ms at 44100 frames a second is frame 4410, reported before anything is
    // rendered.
    EXPECT_EQ(osc.position(note.state), 4410.0);

    unsigned char ch = 2;
    // The direct call yields no frames and leaves ch as it was passed in. It reads no input
    // either: the block after it still counts exactly one refill.
    EXPECT_EQ(osc.render(note.ctx, note.out, 0, 256, ch, note.state, nullptr, Oscillator::Modulation::None, 0), 0);
    EXPECT_EQ(ch, 2);
    EXPECT_EQ(note.renderBlock(osc, 256).first, 256);
    EXPECT_EQ(s->inputTotal, 16384); // one full refill
    // The position follows the input read, not the output heard. Only 256 frames have been
    // written, yet it has moved by the whole refill.
    EXPECT_EQ(osc.position(note.state), 4410.0 + 16384);

    // A new note replaces everything of the old one.
    note.start(osc, 1);
    s = SolaOscillator::record(note.state);
    EXPECT_EQ(s->inputTotal, 0);
    EXPECT_EQ(s->quality, 1);
}

// The inner reader reaches the wave's end well before the note does (it
// runs ahead by the buffered input); the note's position then stays at the
// last frame read, in either direction, until the note ends.
TEST(SolaNote, PositionStaysAtTheLastFrameReadWhileTheBufferedInputPlays) {
    const MemoryWave w = MemoryWave::sine(20000, 1, 44100, 441, 100);
    SingleWaveSolaOscillator osc = solaOf(w);
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        // Host tempo 50 over wave tempo 100 is ratio 0.5, so 20000 input frames become about 40000
        // output frames, or 78 blocks.
        Note note(44100, 50, 512);
        note.start(osc, 2, reverse);
        int blocks = 0, afterTheEnd = 0;
        while (note.state.active() && blocks++ < 1000) {
            const int n = note.renderBlock(osc, 512).first;
            // A block can end the note, after which the position is 0, so the check below must not
            // run for it.
            if (!note.state.active()) break;
            const SolaOscillator::SolaState* s = SolaOscillator::record(note.state);
            // The inner reader has its own play state, which ends while the note's is still
            // active.
            if (!s->playState->active()) {
                ++afterTheEnd;
                EXPECT_EQ(osc.position(note.state), reverse ? 0.0 : 20000.0) << blocks;
            }
            if (n < 512) break;
        }
        // Without this the test would pass even if the reader and the note ended together and
        // nothing was compared.
        EXPECT_GT(afterTheEnd, 10);
        EXPECT_EQ(osc.position(note.state), 0.0); // the note is over
    }
}

TEST(SolaNote, ZeroFramesEndAtOnceWithTheChannelCount) {
    const MemoryWave w = MemoryWave::sine(8000, 2, 44100, 441);
    SingleWaveSolaOscillator osc = solaOf(w);
    Note note;
    note.start(osc, 1);
    // The pair is frames, then channels. A host may ask for zero frames, and that must neither
    // refill the buffer nor lose the channel count.
    EXPECT_EQ(note.renderBlock(osc, 0, 2), std::make_pair(0, 2));
    EXPECT_EQ(SolaOscillator::record(note.state)->inputTotal, 0);
}

TEST(SolaNote, LogsItsStepsOnlyAtDebug) {
    const MemoryWave w = MemoryWave::sine(50000, 1, 44100, 441);
    SingleWaveSolaOscillator osc = solaOf(w);
    KRLib::Logger& log = SolaOscillator::log();
    EXPECT_EQ(log.name(), "SOLA");
    std::vector<std::string> lines;
    KRLib::notification_registration reg =
        log.addListener([&](const KRLib::Logger::Record& r) { lines.push_back(r.message); });
    // The logger is shared, so its level is saved and put back for the tests that follow.
    const KRLib::Logger::Level before = log.level();
    testing::internal::CaptureStderr();
    Note note(44100, 120, 4096);
    note.start(osc, 1);
    log.level(KRLib::Logger::INFO);
    note.renderBlock(osc, 4096);
    EXPECT_TRUE(lines.empty());
    log.level(KRLib::Logger::DEBUG);
    // Starting again resets the counters, so the log begins at (0:0), input frames before output
    // frames.
    note.start(osc, 1);
    note.renderBlock(osc, 0);
    note.renderBlock(osc, 4096);
    // Restored before the first ASSERT, which would leave the function early on failure and keep
    // DEBUG on.
    log.level(before);
    testing::internal::GetCapturedStderr();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "End block (0:0)");
    EXPECT_EQ(lines[1], "Add 16384 frames");
    // Ratio 1 at 44.1 kHz, quality 1: 3219-frame sequences, 528-frame splices.
    EXPECT_EQ(lines[2], "Consume 2162 frames -> 2162 (skip) (16384:2163)");
    EXPECT_NE(lines[3].find("frames (overlap) -> "), std::string::npos);
    EXPECT_EQ(lines.back(), "End block (16384:4096)");
}

TEST(SolaNote, MonoWaveWritesOnlyTheFirstChannel) {
    const MemoryWave w = MemoryWave::sine(20000, 1, 44100, 441);
    SingleWaveSolaOscillator osc = solaOf(w);
    Note note;
    note.start(osc, 1);
    EXPECT_EQ(note.renderBlock(osc, 512, 2), std::make_pair(512, 1));
    // The second channel still holds the -7 it was filled with. No sample of the sine comes near
    // that value, so even silence written there would show.
    for (float v : note.block[1]) ASSERT_EQ(v, -7.0f);
}

TEST(SolaNote, StateWithoutSolaDataRendersNothingOrFails) {
    const MemoryWave w = MemoryWave::sine(1000, 1, 44100, 441);
    SingleWaveSolaOscillator osc = solaOf(w);
    Note note;
    // A note that was never started gives no frames and no channels, without an error.
    EXPECT_EQ(note.renderBlock(osc, 64), std::make_pair(0, 0));
    SingleWaveRamSampleOscillator ram(w.info, w.data, {0, 1000}, NoLoop);
    note.start(ram, 1);
    // The state now holds another oscillator's data. The call itself must not throw; the error
    // arrives through the future, and an exception here would fail the test outside EXPECT_THROW.
    auto future = osc.asyncRender(note.ctx, note.out, 0, 64, 1, note.state, nullptr, Oscillator::Modulation::None, 0);
    EXPECT_THROW(future.get(), std::runtime_error);
}

TEST(SolaNote, ReversedNoteStartsAtTheEnd) {
    MemoryWave w(40000, 1, 44100);
    for (std::uint32_t k = 0; k < 40000; ++k) w.data.channel(0)[k] = k < 20000 ? 0.1f : 0.9f;
    SingleWaveSolaOscillator osc = solaOf(w);
    Note note;
    note.start(osc, 2, true);
    EXPECT_EQ(note.state.direction, -2.0f);
    // One refill of 16384 frames back from 40000 stops at 23616, still in the 0.9 half. Splicing
    // equal values must give 0.9 again, so the two fade weights have to add up to 1.
    note.renderBlock(osc, 1024);
    for (float v : note.block[0]) ASSERT_FLOAT_EQ(v, 0.9f);
}

namespace {

// An inner reader whose disk has failed.
struct FailingReader final : AbstractSampleOscillator {
    int render(const DSPContext&, float* const*, int, int, unsigned char&, PlayState&, const float* const*,
               Modulation, short) const override {
        // The synchronous path reports no frames and no error; the failure comes through
        // asyncRender alone.
        return 0;
    }
    KRLib::Async::Future<int, unsigned char> asyncRender(const DSPContext&, float* const*, int, int, unsigned char,
                                                         PlayState&, const float* const*, Modulation,
                                                         short) const override {
        // The future is already complete, so the test can demand a result at once instead of
        // waiting.
        return KRLib::Async::make_exception_future<int, unsigned char>(
            std::make_exception_ptr(std::runtime_error("disk failed")));
    }
    void update(PlayState&, unsigned long) override {}
};

} // namespace

TEST(SolaNote, InnerFailureFailsTheBlockAndKeepsTheState) {
    const MemoryWave w(16, 1, 44100);
    StateMemory memory(nullptr, SolaOscillator::SolaState::Bytes);
    SolaOscillator::SolaState s(memory, memory.root<FailingReader>(), w.info, 1);
    Note note;
    // No start call sets up this note, so the fields that make it active are set by hand.
    note.state.note = 60;
    note.state.ended = false;
    auto future = s.render(note.ctx, note.out, 0, 256, 1, note.state, nullptr, Oscillator::Modulation::None, 0);
    ASSERT_TRUE(future.available());
    try {
        future.get();
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk failed");
    }
    // The failed refill leaves the phase and fill as they were and does not end the note.
    EXPECT_EQ(s.phase, SolaOscillator::SolaState::Start);
    EXPECT_EQ(s.fill, 0);
    EXPECT_TRUE(note.state.active());
}

TEST(SolaNote, ModulationBuffersHaveNoEffect) {
    const MemoryWave w = MemoryWave::sine(30000, 1, 44100, 441, 100);
    SingleWaveSolaOscillator osc = solaOf(w);
    std::vector<float> pitch(1024, 1.0f), start(1024, 500.0f);
    const float* mod[4] = {pitch.data(), start.data(), start.data(), start.data()};
    Note plain, modulated;
    plain.start(osc, 4);
    modulated.start(osc, 4);
    // The modulated note gets start offsets of 500 and a different modulation mode, and its
    // samples must still be exactly equal.
    for (int b = 0; b < 8; ++b) {
        plain.renderBlock(osc, 1024);
        modulated.renderBlock(osc, 1024, 1, mod, Oscillator::Modulation::LoopDirection);
        ASSERT_EQ(plain.block[0], modulated.block[0]) << b;
    }
}

TEST(SolaNote, TheWaveEndsInShorterBlocksThenNothing) {
    const MemoryWave w = MemoryWave::sine(20000, 1, 44100, 441, 120);
    SingleWaveSolaOscillator osc = solaOf(w);
    Note note;
    note.start(osc, 2);
    int total = 0, n = 1024;
    int blocks = 0;
    while (n == 1024 && blocks++ < 1000) total += (n = note.renderBlock(osc, 1024).first);
    ASSERT_LT(n, 1024);
    // The tolerance is wide because this test is about how a note ends.
    EXPECT_NEAR(total, 20000, 20000 * 0.25);
    EXPECT_FALSE(note.state.active());
    EXPECT_EQ(osc.position(note.state), 0.0);
    // A few frames may still come after the note has ended, but never a full block, and by the
    // tenth call there must be none.
    for (int i = 0; i < 10; ++i) {
        const int later = note.renderBlock(osc, 1024).first;
        EXPECT_LT(later, 1024);
        n = later;
    }
    EXPECT_EQ(n, 0);
}

TEST(SolaNote, UpdateSwitchesTheInnerLoopWhileActive) {
    MemoryWave w = MemoryWave::sine(40000, 1, 44100, 441);
    w.info.loops.emplace_back(1000, 5000, Wave::LoopBase::Forward);
    SingleWaveSolaOscillator osc = solaOf(w, 0);
    Note note;
    note.start(osc, 1);
    // While it loops the note never ends by itself.
    for (int b = 0; b < 200; ++b) ASSERT_EQ(note.renderBlock(osc, 1024).first, 1024) << b;
    // Without its loop the inner reader runs on to the wave's end, and the note then ends after
    // its buffered input.
    osc.update(note.state, NoLoop);
    int n = 1024, blocks = 0;
    while (n == 1024 && blocks++ < 500) n = note.renderBlock(osc, 1024).first;
    EXPECT_LT(n, 1024);
    EXPECT_FALSE(note.state.active());
}

TEST(SolaNote, RenderingAllocatesNothing) {
    MemoryWave w = MemoryWave::sine(100000, 2, 48000, 441, 100);
    w.info.loops.emplace_back(20000, 90000, Wave::LoopBase::Forward);
    SingleWaveSolaOscillator osc = solaOf(w, 0);
    for (double tempo : {50.0, 120.0, 200.0}) {
        Note note(48000, tempo, 1024);
        note.start(osc, 6);
        // Counting starts after the note is set up, so just the render calls are measured.
        qxtest::AllocationScope scope;
        // The odd 300-frame blocks shift the block edges against the splices, so a block can stop
        // at varied points of a sequence.
        for (int b = 0; b < 300; ++b) note.renderBlock(osc, b % 7 == 0 ? 300 : 1024, 2);
        EXPECT_EQ(scope.count(), 0u) << tempo;
    }
}

// Every render call returns, whatever the tempo and rate: no tempo, a
// ratio far beyond any sequence, rates whose sequences outgrow the planes.
TEST(SolaNote, EveryRenderCallTerminates) {
    // At 768 kHz and ratio 0.25 a 90 ms sequence would be 69120 frames, far more than one refill
    // of 16384.
    struct Case {
        double rate, host;
        float wave;
    } cases[] = {
        {44100, 0, 100}, {44100, Nan, 100}, {44100, -Inf, 100}, {44100, 120, 0.001f},
        {384000, 60, 120}, {768000, 30, 120}, {768000, 240, 120},
    };
    for (const Case& c : cases) {
        MemoryWave w = MemoryWave::sine(60000, 2, 44100, 441, c.wave);
        w.info.loops.emplace_back(10000, 50000, Wave::LoopBase::Forward);
        SingleWaveSolaOscillator osc = solaOf(w, 0);
        Note note(c.rate, c.host, 4096);
        note.start(osc, 6);
        // The loop keeps the wave from running out, so each block must come back full. A step that
        // made no progress would hang here or return short.
        for (int b = 0; b < 40; ++b) ASSERT_EQ(note.renderBlock(osc, 4096, 2).first, 4096) << c.rate << " " << b;
    }
}

TEST(SolaNote, NoHostTempoPlaysLikeRatioOne) {
    const MemoryWave w = MemoryWave::sine(50000, 1, 44100, 441, 100);
    SingleWaveSolaOscillator osc = solaOf(w);
    for (double tempo : {0.0, -1.0, Nan, Inf}) {
        // Host tempo 100 equals the wave's tempo, so the second note has ratio exactly 1 and the
        // samples can be compared for equality.
        Note none(44100, tempo), same(44100, 100);
        none.start(osc, 2);
        same.start(osc, 2);
        for (int b = 0; b < 20; ++b) {
            none.renderBlock(osc, 1024);
            same.renderBlock(osc, 1024);
            ASSERT_EQ(none.block[0], same.block[0]) << tempo;
        }
    }
}

// ---- Length and pitch ----

// The output runs input length / ratio and keeps the sine's frequency, at
// every quality, including those whose sequences give a ratio's share of
// input shorter than a splice.
TEST(SolaStretch, LengthFollowsTheRatioAndPitchStays) {
    constexpr std::uint32_t rate = 44100;
    constexpr std::uint32_t frames = 20 * rate;
    const MemoryWave w = MemoryWave::sine(frames, 1, rate, 441, 100);
    SingleWaveSolaOscillator osc = solaOf(w);
    for (float r : {0.5f, 1.0f, 1.2f, 2.0f})
        for (std::uint8_t q = 0; q <= 6; ++q) {
            Note note(rate, 100.0 * r);
            note.start(osc, q);
            // The cap leaves a fifth more than expected, so output that is too long shows in the
            // length check without running on for ever.
            const std::vector<float> out = note.renderAll(osc, std::size_t(frames / r * 1.2));
            const double expected = frames / r;
            EXPECT_NEAR(double(out.size()), expected, expected * 0.01) << "ratio " << r << " quality " << int(q);
            // Measured over the middle 80 percent, which keeps the note's beginning and end out.
            const double hz = stretchtest::frequency(out, out.size() / 10, out.size() * 9 / 10, rate);
            EXPECT_NEAR(hz, 441.0, 441.0 * 0.005) << "ratio " << r << " quality " << int(q);
            // Splices line up: no jumps, and no dips where sequences join.
            float jump = 0, dip = 1;
            // The sine has a period of 100 frames. With a peak of 0.5 it moves at most 0.5 * 2 *
            // pi / 100 = 0.0314 a frame, just below the limit of 0.035.
            for (std::size_t k = 1; k + 1 < out.size(); ++k) jump = std::max(jump, std::fabs(out[k] - out[k - 1]));
            // Each window spans two periods and so should reach the full peak. A splice of two
            // stretches out of phase would partly cancel and lower it. The last tenth is left out.
            for (std::size_t at = 0; at + 200 < out.size() * 9 / 10; at += 100) {
                float peak = 0;
                for (std::size_t k = at; k < at + 200; ++k) peak = std::max(peak, std::fabs(out[k]));
                dip = std::min(dip, peak);
            }
            EXPECT_LT(jump, 0.035f) << "ratio " << r << " quality " << int(q);
            EXPECT_GT(dip, 0.48f) << "ratio " << r << " quality " << int(q);
        }
}

// Played as a voice plays it (blocks while the state is active), a note
// plays its input to the last frame: the quiet last half second of the
// wave is all heard, and the note lasts input length / ratio within one
// sequence, at every quality.
TEST(SolaStretch, NotePlaysItsInputToTheEnd) {
    constexpr std::uint32_t rate = 44100, frames = 4 * rate, quiet = rate / 2;
    MemoryWave w = MemoryWave::sine(frames, 1, rate, 441, 100);
    // The quiet part falls to a quarter, well under the 0.4 threshold used below, so the change
    // can be found in the output.
    for (std::uint32_t k = frames - quiet; k < frames; ++k) w.data.channel(0)[k] *= 0.25f;
    SingleWaveSolaOscillator osc = solaOf(w);
    for (float r : {0.5f, 1.0f, 1.3f, 2.0f})
        for (std::uint8_t q = 0; q <= 6; ++q) {
            SCOPED_TRACE(testing::Message() << "ratio " << r << " quality " << int(q));
            const double sequence = SolaOscillator::parameters(r, q, rate).sequence;
            Note note(rate, 100.0 * r, 512);
            note.start(osc, q);
            const std::vector<float> out = note.renderWhileActive(osc, std::size_t(frames / r * 2));
            // Shows that rendering stopped because the note ended, not because it ran into the cap
            // of twice the expected length.
            EXPECT_TRUE(note.state.ended);
            EXPECT_NEAR(double(out.size()), frames / r, sequence);
            // Where the output turns quiet, and where its sound ends.
            std::size_t loudEnd = 0, soundEnd = 0;
            for (std::size_t k = 0; k < out.size(); ++k) {
                if (std::fabs(out[k]) > 0.4f) loudEnd = k;
                if (std::fabs(out[k]) > 1e-3f) soundEnd = k;
            }
            // At ratio 2 the 22050 quiet frames should last 11025. Input dropped at the end would
            // shorten this distance, even if silence filled up the note's total length.
            EXPECT_NEAR(double(soundEnd - loudEnd), quiet / r, sequence);
        }
}
