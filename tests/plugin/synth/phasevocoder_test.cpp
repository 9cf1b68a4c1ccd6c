#include "plugin/synth/phasevocoder.h"
#include "plugin/synth/phasevocoderstate.h"
#include "plugin/synth/phasevocoderwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "foundation/scheduler.h"
#include "plugin/dspcontext.h"
#include "plugin/synth/kissfft.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/wave/streamer.h"
#include "plugin/wave/wavesource.h"
#include "tests/plugin/wave/wavfixture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;
using PVMode = PhaseVocoderOscillator::Mode;

namespace {

constexpr double Pi = std::numbers::pi;

// A wave in memory whose frame k of channel c is value(c, k).
struct PVWave {
    Wave::DataInfo info;
    Wave::Data data;

    PVWave(std::uint32_t frames, std::uint8_t channels, const std::function<float(unsigned, std::uint32_t)>& value,
             float tempo = 0, std::uint32_t rate = 44100)
        : data(frames, channels) {
        info.frames = frames;
        info.channels = channels;
        info.rate = rate;
        info.root = 60;
        info.start = 0;
        info.end = frames;
        info.tempo = tempo;
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < frames; ++k) data.channel(c)[k] = value(c, k);
    }
};

std::function<float(unsigned, std::uint32_t)> sine(double hz, double amplitude = 0.5) {
    return [=](unsigned, std::uint32_t k) { return float(amplitude * std::sin(2 * Pi * hz * double(k) / 44100.0)); };
}

// Three incommensurate partials: a signal whose cross-correlation with a
// delayed copy has one clear peak.
float chord(unsigned c, std::uint32_t k) {
    const double t = double(k) / 44100.0;
    return float(0.3 * std::sin(2 * Pi * 311.0 * t) + 0.2 * std::sin(2 * Pi * 1234.5 * t + c) +
                 0.1 * std::sin(2 * Pi * 2903.0 * t));
}

struct Configuration {
    std::uint8_t quality;
    int n, o;
    InterpolationMode m;
};
const Configuration configurations[] = {
    {0, 1024, 4, InterpolationMode::Linear},   {1, 2048, 4, InterpolationMode::Hermite},
    {2, 2048, 8, InterpolationMode::Hermite},  {3, 2048, 16, InterpolationMode::Sinc16},
    {4, 2048, 32, InterpolationMode::Sinc32},
};

// The streamer only serves streamed waves; memory waves never touch it.
Wave::Streamer& sharedStreamer() {
    static Wave::Streamer streamer(4, 16384);
    return streamer;
}

struct Rendered {
    std::vector<float> out[2];
    unsigned char channels = 0;
    int blocks = 0;
    bool ended = false;
    std::size_t frames() const { return out[0].size(); }
};

// Plays a note in blocks at a constant pitch (octaves) until it ends or
// `limit` frames came out, running the render thread's scheduler per block.
struct PVPlayer {
    DSPContext ctx{0, 0};
    Oscillator::PlayState state;
    KRLib::Async::NoPoll noPoll;
    KRLib::Async::PollQueue* poll = &noPoll;

    PVPlayer() { ctx.tempo = 120; }

    bool start(const Oscillator& osc, std::uint8_t quality, bool reverse = false) {
        return osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, reverse, 0}, nullptr);
    }

    std::pair<int, unsigned char> block(const Oscillator& osc, float* const* out, int frames, unsigned char channels,
                                        const float* pitch) {
        KRLib::Async::Scheduler scheduler(*poll);
        KRLib::Async::Scheduler::Enable enable(scheduler);
        const float* mod[4] = {pitch, nullptr, nullptr, nullptr};
        auto future = osc.asyncRender(ctx, out, 0, frames, channels, state, mod, Oscillator::Modulation::Pitch, 0);
        scheduler.run(KRLib::Async::Deadline{});
        const auto [n, ch] = future.get();
        return {n, ch};
    }

    Rendered play(const Oscillator& osc, std::uint8_t quality, float pitch, int blockFrames = 512,
                  unsigned char channels = 2, std::size_t limit = 1 << 20) {
        start(osc, quality);
        return rest(osc, pitch, blockFrames, channels, limit);
    }

    Rendered rest(const Oscillator& osc, float pitch, int blockFrames = 512, unsigned char channels = 2,
                  std::size_t limit = 1 << 20) {
        Rendered r;
        std::vector<float> pitches(std::size_t(blockFrames), pitch);
        std::vector<float> left(static_cast<std::size_t>(blockFrames)), right(static_cast<std::size_t>(blockFrames));
        float* out[2] = {left.data(), right.data()};
        while (r.frames() < limit) {
            const auto [n, ch] = block(osc, out, blockFrames, channels, pitches.data());
            ++r.blocks;
            r.channels = ch;
            for (unsigned c = 0; c < ch; ++c) r.out[c].insert(r.out[c].end(), out[c], out[c] + n);
            if (n < blockFrames) {
                r.ended = true;
                break;
            }
        }
        return r;
    }
};

// Frequency from the rising zero crossings of x[from, to), interpolated.
double frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate = 44100) {
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    return count > 1 ? (count - 1) / (last - first) * rate : 0;
}

double rms(const float* x, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += double(x[i]) * double(x[i]);
    return std::sqrt(s / double(n));
}

// The lag in [0, maxLag] at which y best matches x.
int bestLag(const std::vector<float>& x, const std::vector<float>& y, std::size_t from, std::size_t count,
            int maxLag) {
    int best = -1;
    double bestScore = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double s = 0;
        for (std::size_t i = from; i < from + count; ++i) s += double(x[i]) * double(y[i + std::size_t(lag)]);
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    return best;
}

template <class S>
const S* implOf(const Oscillator::PlayState& state) {
    return dynamic_cast<const S*>(PhaseVocoderOscillator::pvState(state));
}

// The configuration a state holds: (N, O, M), or (0, 0, 0) for none.
Configuration configurationOf(const Oscillator::PlayState& state) {
    if (implOf<PVState1024x4>(state)) return {0, 1024, 4, InterpolationMode::Linear};
    if (implOf<PVState2048x4>(state)) return {0, 2048, 4, InterpolationMode::Hermite};
    if (implOf<PVState2048x8>(state)) return {0, 2048, 8, InterpolationMode::Hermite};
    if (implOf<PVState2048x16>(state)) return {0, 2048, 16, InterpolationMode::Sinc16};
    if (implOf<PVState2048x32>(state)) return {0, 2048, 32, InterpolationMode::Sinc32};
    return {0, 0, 0, InterpolationMode::Default};
}

template <class S>
void expectFreshState(const S& s) {
    EXPECT_EQ(s.readPos, 0);
    EXPECT_EQ(s.fill, S::FFTSize - S::H);
    EXPECT_EQ(s.available, -S::H);
    EXPECT_EQ(s.ringCount, 0);
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < S::R; ++j) ASSERT_EQ(s.ring[c][j], 0.0f);
    for (int i = 0; i < 4 * S::FFTSize; ++i) ASSERT_EQ(s.input[std::size_t(i)], 0.0f);
    for (int i = 0; i < 2 * S::FFTSize; ++i) ASSERT_EQ(s.output[std::size_t(i)], 0.0f);
    for (int i = 0; i < S::FFTSize; ++i) {
        ASSERT_EQ(s.phaseSum[std::size_t(i)], 0.0f);
        ASSERT_EQ(s.lastPhase[std::size_t(i)], 0.0f);
    }
    EXPECT_EQ(s.inputChannels[1], s.input.get() + 2 * S::FFTSize);
}

void expectFresh(const Oscillator::PlayState& state) {
    if (auto* s = implOf<PVState1024x4>(state)) expectFreshState(*s);
    else if (auto* s = implOf<PVState2048x4>(state)) expectFreshState(*s);
    else if (auto* s = implOf<PVState2048x8>(state)) expectFreshState(*s);
    else if (auto* s = implOf<PVState2048x16>(state)) expectFreshState(*s);
    else if (auto* s = implOf<PVState2048x32>(state)) expectFreshState(*s);
    else ADD_FAILURE() << "no phase-vocoder state";
}

SingleWavePhaseVocoderOscillator oscillatorFor(const PVWave& w, PVMode mode, std::uint64_t loop = NoLoop) {
    return SingleWavePhaseVocoderOscillator(sharedStreamer(), mode, nullptr, w.info, w.data, {0, w.info.frames},
                                            loop);
}

} // namespace

// --- The window ---

TEST(PhaseVocoderWindow, IsThePeriodicHannWindowBuiltByTheCompiler) {
    using W1024 = KRLib::Math::WindowTable<float, KRLib::Math::HannValue, std::make_index_sequence<1024>>;
    using W2048 = KRLib::Math::WindowTable<float, KRLib::Math::HannValue, std::make_index_sequence<2048>>;
    static_assert(W1024::value[0] == 0.0f && W1024::value[512] == 1.0f);
    static_assert(W2048::value[0] == 0.0f && W2048::value[1024] == 1.0f);
    auto check = [](const float* w, std::size_t n) {
        EXPECT_EQ(w[n - 1], w[1]);
        EXPECT_NE(w[n - 1], 0.0f); // periodic: no zero at the end
        for (std::size_t i = 0; i < n; ++i) {
            const float want = float(0.5 - 0.5 * std::cos(2 * Pi * double(i) / double(n)));
            ASSERT_NEAR(w[i], want, 1e-7f) << i;
        }
    };
    check(W1024::value, 1024);
    check(W2048::value, 2048);
}

// --- Note start, state and the interface ---

TEST(PhaseVocoderOscillator, QualitySelectsTheConfigurationAndStartsAFreshState) {
    PVWave w(44100, 1, sine(441));
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    struct Case {
        std::uint8_t quality;
        int n, o;
    };
    const Case cases[] = {{0, 1024, 4}, {1, 2048, 4}, {2, 2048, 8},   {3, 2048, 16},
                          {4, 2048, 32}, {5, 2048, 32}, {6, 2048, 32}, {200, 2048, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.quality));
        PVPlayer p;
        EXPECT_FALSE(p.start(osc, c.quality));
        EXPECT_TRUE(p.state.active());
        EXPECT_EQ(p.state.position, 0.0);
        const Configuration got = configurationOf(p.state);
        EXPECT_EQ(got.n, c.n);
        EXPECT_EQ(got.o, c.o);
        expectFresh(p.state);
        // The inner oscillator reads without interpolation.
        const auto* pv = PhaseVocoderOscillator::pvState(p.state);
        ASSERT_NE(pv, nullptr);
        EXPECT_EQ(RamSampleOscillator::playMode(*pv->playState), 0);
    }
}

TEST(PhaseVocoderOscillator, StateFitsThePlayStateStorage) {
    static_assert(sizeof(PVState1024x4) <= Oscillator::PlayState::StorageSize);
    static_assert(sizeof(PVState2048x32) <= Oscillator::PlayState::StorageSize);
    static_assert(alignof(PVState2048x32) <= 8);
    EXPECT_EQ(PVState2048x32::R, 64);
    EXPECT_EQ(PVState2048x16::K, 16);
}

TEST(PhaseVocoderOscillator, InactiveStateRendersNothingAndSitsAtZero) {
    PVWave w(4000, 1, sine(441));
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    PVPlayer p;
    float buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), -5.0f);
    float* out[2] = {buffer, buffer + 4};
    const float pitch[4] = {};
    EXPECT_EQ(p.block(osc, out, 4, 2, pitch), std::make_pair(0, (unsigned char)0));
    EXPECT_EQ(osc.position(p.state), 0.0);
    osc.update(p.state, 3); // nothing to pass on
    for (float v : buffer) EXPECT_EQ(v, -5.0f);

    // The synchronous form renders nothing, even on a playing note.
    p.start(osc, 0);
    unsigned char ch = 2;
    const float* mod[1] = {pitch};
    EXPECT_EQ(osc.render(p.ctx, out, 0, 4, ch, p.state, mod, Oscillator::Modulation::Pitch, 0), 0);
    EXPECT_EQ(ch, 2);
    for (float v : buffer) EXPECT_EQ(v, -5.0f);
}

TEST(PhaseVocoderOscillator, FirstBlockAsksForNPlusHFramesAndPositionIsTheInnerReaders) {
    PVWave w(44100, 1, sine(441));
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    PVPlayer p;
    p.start(osc, 0);
    std::vector<float> l(256), r(256), pitch(256, 0.0f);
    float* out[2] = {l.data(), r.data()};
    // 256 frames come out of the second analysis frame, which the first
    // request (1280 frames at offset 768) completes.
    EXPECT_EQ(p.block(osc, out, 256, 1, pitch.data()), std::make_pair(256, (unsigned char)1));
    EXPECT_EQ(osc.position(p.state), 1280.0);
    const auto* s = implOf<PVState1024x4>(p.state);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->fill, 2048 - 2 * 256);
    EXPECT_EQ(s->available, 0);
    EXPECT_EQ(s->readPos, 0);
}

TEST(PhaseVocoderOscillator, RetriggerDiscardsTheOldNote) {
    PVWave w(44100, 2, chord);
    auto osc = oscillatorFor(w, PVMode::TimeShift);
    PVPlayer p;
    p.play(osc, 3, 0.0f, 512, 2, 8192);
    const AbstractSampleOscillator* oldInner = PhaseVocoderOscillator::pvState(p.state)->oscillator.get();
    ASSERT_TRUE(p.state.active());
    EXPECT_FALSE(p.start(osc, 3));
    expectFresh(p.state);
    EXPECT_EQ(p.state.position, 0.0);
    // The old inner oscillator is gone: a new one reads from the start.
    EXPECT_EQ(osc.position(p.state), 0.0);
    (void)oldInner;
    p.state.clear();
    EXPECT_EQ(PhaseVocoderOscillator::pvState(p.state), nullptr);
    EXPECT_FALSE(p.state.active());
}

TEST(PhaseVocoderOscillator, ChannelsAreTheSmallestOfAskedWaveAndTwo) {
    struct Case {
        std::uint8_t waveChannels;
        unsigned char asked, expected;
    };
    for (const Case& c : {Case{1, 2, 1}, Case{2, 1, 1}, Case{2, 2, 2}, Case{3, 3, 2}}) {
        SCOPED_TRACE(int(c.waveChannels));
        PVWave w(6000, c.waveChannels, chord);
        auto osc = oscillatorFor(w, PVMode::PitchShift);
        PVPlayer p;
        const Rendered r = p.play(osc, 0, 0.0f, 512, c.asked);
        EXPECT_EQ(r.channels, c.expected);
        EXPECT_TRUE(r.ended);
        EXPECT_GT(rms(r.out[0].data() + 1024, 4000), 0.1);
    }
}

// --- Pitch shift ---

TEST(PhaseVocoderOscillator, OctaveUpTurns441HzInto882HzWithTheSameLength) {
    PVWave w(44100, 1, sine(441));
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    for (const Configuration& c : configurations) {
        SCOPED_TRACE(int(c.quality));
        PVPlayer plain;
        const Rendered same = plain.play(osc, c.quality, 0.0f);
        EXPECT_NEAR(double(same.frames()), 44100.0, double(c.n));
        EXPECT_NEAR(frequency(same.out[0], 8192, 36000), 441.0, 0.25);
        // +12 semitones (mod[0] = 1 octave), and -12 where two bins meet in one.
        for (const auto& [octaves, hz] : {std::pair{1.0f, 882.0}, std::pair{-1.0f, 220.5}}) {
            SCOPED_TRACE(octaves);
            PVPlayer shifted;
            const Rendered r = shifted.play(osc, c.quality, octaves);
            ASSERT_TRUE(r.ended);
            EXPECT_TRUE(shifted.state.ended);
            EXPECT_EQ(r.frames(), same.frames());
            EXPECT_NEAR(frequency(r.out[0], 8192, 36000), hz, 0.5);
        }
    }
}

TEST(PhaseVocoderOscillator, AtRatioOneGainIsThreeQuartersAndLagIsNMinusTwoHops) {
    PVWave w(22050, 1, chord);
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    const std::vector<float> in(w.data.channel(0), w.data.channel(0) + w.info.frames);
    for (const Configuration& c : configurations) {
        SCOPED_TRACE(int(c.quality));
        PVPlayer p;
        const Rendered r = p.play(osc, c.quality, 0.0f);
        const int lag = c.n - 2 * (c.n / c.o);
        ASSERT_GT(r.frames(), std::size_t(lag) + 12000);
        EXPECT_EQ(bestLag(in, r.out[0], 4096, 8000, 2 * c.n), lag);
        const double gain = rms(r.out[0].data() + 4096 + lag, 8000) / rms(in.data() + 4096, 8000);
        EXPECT_NEAR(gain, 0.75, 0.01);
        double worst = 0;
        for (std::size_t s = 4096; s < 12096; ++s)
            worst = std::max(worst, std::fabs(double(r.out[0][s + std::size_t(lag)]) - 0.75 * double(in[s])));
        EXPECT_LT(worst, 0.01);
    }
}

// The fine tune raises the pitch once, as in every oscillator, and the
// duration stays the wave's: the inner reader keeps the wave's own speed.
TEST(PhaseVocoderOscillator, FineTuneRaisesThePitchOnceAndKeepsTheLength) {
    PVWave untuned(44100, 1, sine(441));
    PVPlayer u;
    const std::size_t length = u.play(oscillatorFor(untuned, PVMode::PitchShift), 2, 0.0f).frames();
    for (int fine : {50, -30}) {
        SCOPED_TRACE(fine);
        PVWave w(44100, 1, sine(441));
        w.info.fine = std::int8_t(fine);
        auto osc = oscillatorFor(w, PVMode::PitchShift);
        for (float pitch : {0.0f, -float(fine) / 1200.0f}) {
            PVPlayer p;
            const Rendered r = p.play(osc, 2, pitch);
            EXPECT_EQ(r.frames(), length);
            const double want = 441.0 * std::exp2(double(fine) / 1200.0 + double(pitch));
            EXPECT_NEAR(frequency(r.out[0], 8192, 36000), want, 0.5);
        }
    }
}

// A pitch buffer of exactly the block's frames: the first block analyses a
// frame past its end, which holds the last value.
TEST(PhaseVocoderOscillator, FirstBlockHoldsTheLastPitchValueInsteadOfReadingPastIt) {
    PVWave w(44100, 1, sine(441));
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    std::vector<float> results[2];
    for (int variant = 0; variant < 2; ++variant) {
        PVPlayer p;
        p.start(osc, 0);
        // Exactly 512 values: AddressSanitizer catches any read past them.
        std::vector<float> pitch(512, 0.0f);
        std::vector<float> guard(513, 0.0f);
        guard[512] = 1.0f; // an octave, were it read
        std::vector<float> l(512), r(512);
        float* out[2] = {l.data(), r.data()};
        for (int b = 0; b < 4; ++b) {
            const float* source = variant == 0 ? pitch.data() : guard.data();
            EXPECT_EQ(p.block(osc, out, 512, 1, source).first, 512);
            results[variant].insert(results[variant].end(), l.begin(), l.end());
        }
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(PhaseVocoderOscillator, MissingPitchBufferPlaysAtPitchZero) {
    PVWave w(20000, 1, sine(441));
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    PVPlayer a, b;
    const Rendered withBuffer = a.play(osc, 0, 0.0f);
    b.start(osc, 0);
    std::vector<float> l(512), r(512), all;
    float* out[2] = {l.data(), r.data()};
    for (;;) {
        KRLib::Async::NoPoll none;
        KRLib::Async::Scheduler scheduler(none);
        KRLib::Async::Scheduler::Enable enable(scheduler);
        auto f = osc.asyncRender(b.ctx, out, 0, 512, 1, b.state, nullptr, Oscillator::Modulation::None, 0);
        const auto [n, ch] = f.get();
        all.insert(all.end(), l.begin(), l.begin() + n);
        if (n < 512) break;
    }
    EXPECT_EQ(all, withBuffer.out[0]);
}

// --- Time shift ---

TEST(PhaseVocoderOscillator, TimeShiftFollowsHostTempoOverWaveTempo) {
    struct Case {
        double hostTempo;
        double lengthFactor; // output frames per wave frame: 1 / stretch
    };
    PVWave w(44100, 1, sine(441), 120.0f);
    auto osc = oscillatorFor(w, PVMode::TimeShift);
    for (const Configuration& c : configurations)
        for (const Case& t : {Case{240, 0.5}, Case{60, 2.0}, Case{150, 0.8}}) {
            SCOPED_TRACE(testing::Message() << "quality " << int(c.quality) << " host " << t.hostTempo);
            PVPlayer p;
            p.ctx.tempo = t.hostTempo;
            const Rendered r = p.play(osc, c.quality, 0.0f);
            ASSERT_TRUE(r.ended);
            // The output runs on until it has played the wave's last frame, N - 2H after it came in.
            const int lag = c.n - 2 * (c.n / c.o);
            EXPECT_NEAR(double(r.frames()), double(44100 + lag) * t.lengthFactor, 2.0);
            const std::size_t from = 8192, to = r.frames() - 8192;
            EXPECT_NEAR(frequency(r.out[0], from, to), 441.0, 0.5);
        }
}

TEST(PhaseVocoderOscillator, TimeShiftKeepsTheNotesPitch) {
    PVWave w(44100, 1, sine(441), 100.0f);
    auto osc = oscillatorFor(w, PVMode::TimeShift);
    PVPlayer p;
    p.ctx.tempo = 200; // twice as fast, an octave up
    const Rendered r = p.play(osc, 2, 1.0f);
    EXPECT_NEAR(double(r.frames()), 22050.0, 2048.0);
    EXPECT_NEAR(frequency(r.out[0], 4096, r.frames() - 4096), 882.0, 1.0);
}

// No usable tempo on either side plays exactly as PitchShift, and every
// render call ends.
TEST(PhaseVocoderOscillator, TimeShiftWithoutAUsableTempoIsPitchShift) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        float waveTempo;
        double hostTempo;
    };
    const Case cases[] = {{0.0f, 120},       {120.0f, 0},          {120.0f, -120},       {120.0f, nan},
                          {120.0f, inf},     {120.0f, -inf},       {float(nan), 120},    {-90.0f, 120},
                          {float(inf), 120}, {1e-30f, 1e300}};
    PVWave plainWave(12000, 2, chord);
    for (const Configuration& c : configurations) {
        PVPlayer reference;
        const Rendered want = reference.play(oscillatorFor(plainWave, PVMode::PitchShift), c.quality, 0.25f);
        for (const Case& t : cases) {
            SCOPED_TRACE(testing::Message() << "quality " << int(c.quality) << " wave " << t.waveTempo << " host "
                                            << t.hostTempo);
            PVWave w(12000, 2, chord, t.waveTempo);
            PVPlayer p;
            p.ctx.tempo = t.hostTempo;
            const Rendered got = p.play(oscillatorFor(w, PVMode::TimeShift), c.quality, 0.25f);
            EXPECT_EQ(got.out[0], want.out[0]);
            EXPECT_EQ(got.out[1], want.out[1]);
        }
    }
}

TEST(PhaseVocoderOscillator, TimeShiftAtEqualTemposWithLinearOrHermiteIsFrameForFrame) {
    PVWave tempoWave(12000, 2, chord, 120.0f);
    PVWave plainWave(12000, 2, chord);
    for (std::uint8_t quality : {0, 1, 2}) {
        SCOPED_TRACE(int(quality));
        PVPlayer a, b;
        const Rendered shifted = a.play(oscillatorFor(tempoWave, PVMode::TimeShift), quality, 0.1f);
        const Rendered plain = b.play(oscillatorFor(plainWave, PVMode::PitchShift), quality, 0.1f);
        const std::size_t n = std::min(shifted.frames(), plain.frames());
        // The resampler runs K - 1 frames behind, so its last block may end
        // one hop earlier; what is left of that hop is not heard.
        EXPECT_GE(n + 2048, plain.frames());
        for (unsigned c = 0; c < 2; ++c)
            EXPECT_TRUE(std::equal(plain.out[c].begin(), plain.out[c].begin() + std::ptrdiff_t(n),
                                   shifted.out[c].begin()));
        EXPECT_EQ(a.state.position, std::floor(a.state.position)); // whole-number positions
    }
}

// A wave whose tempo is a sliver of the host's (a file may say 0.001 bpm)
// would make each output frame cost thousands of analysis frames, and
// beyond 2^63 frames the resampler's frame numbers overflow: the speed is
// bounded at 64 times the wave's, the bound of every time-stretch note.
TEST(PhaseVocoderOscillator, TimeShiftFasterThanSixtyFourPlaysAtSixtyFour) {
    const float tempos[] = {1.0f, 1e-30f};
    for (std::uint8_t quality : {0, 4}) {
        SCOPED_TRACE(int(quality));
        PVWave fastest(44100, 2, chord, 120.0f);
        fastest.info.loops.push_back(Wave::Loop(0, 44100, Wave::LoopBase::Forward));
        PVPlayer reference;
        reference.ctx.tempo = 120.0 * 64;
        const Rendered want = reference.play(oscillatorFor(fastest, PVMode::TimeShift, 0), quality, 0.0f, 256, 2, 1024);
        ASSERT_EQ(want.frames(), 1024u);
        for (float tempo : tempos) {
            SCOPED_TRACE(tempo);
            PVWave w(44100, 2, chord, tempo);
            w.info.loops.push_back(Wave::Loop(0, 44100, Wave::LoopBase::Forward));
            PVPlayer p;
            p.ctx.tempo = 300;
            const Rendered got = p.play(oscillatorFor(w, PVMode::TimeShift, 0), quality, 0.0f, 256, 2, 1024);
            ASSERT_EQ(got.frames(), 1024u);
            EXPECT_LE(p.state.position, 1024.0 * 64);
            EXPECT_EQ(got.out[0], want.out[0]);
            EXPECT_EQ(got.out[1], want.out[1]);
        }
    }
}

// A note held for hours: the resampler's position and ring count have run
// past 2^31 frames; the output goes on exactly as it would have.
TEST(PhaseVocoderOscillator, TimeShiftPlaysOnAfterTwoToTheThirtyOneFrames) {
    PVWave w(44100, 2, chord, 90.0f);
    w.info.loops.push_back(Wave::Loop(0, 44100, Wave::LoopBase::Forward));
    for (std::uint8_t quality : {0, 3, 4}) {
        SCOPED_TRACE(int(quality));
        auto osc = oscillatorFor(w, PVMode::TimeShift, 0);
        PVPlayer a, b;
        a.ctx.tempo = b.ctx.tempo = 123.4;
        a.play(osc, quality, 0.2f, 512, 2, 8192);
        b.play(osc, quality, 0.2f, 512, 2, 8192);
        // Both counters move by the same multiple of every ring size.
        const std::int64_t far = std::int64_t(1) << 31;
        b.state.position += double(far);
        if (auto* s = const_cast<PVState1024x4*>(implOf<PVState1024x4>(b.state))) s->ringCount += far;
        if (auto* s = const_cast<PVState2048x16*>(implOf<PVState2048x16>(b.state))) s->ringCount += far;
        if (auto* s = const_cast<PVState2048x32*>(implOf<PVState2048x32>(b.state))) s->ringCount += far;
        const Rendered near = a.rest(osc, 0.2f, 512, 2, 8192);
        const Rendered later = b.rest(osc, 0.2f, 512, 2, 8192);
        EXPECT_EQ(near.out[0], later.out[0]);
        EXPECT_EQ(near.out[1], later.out[1]);
        EXPECT_LT(b.state.position, double(far));
    }
}

// Pitches far out of range: a ratio of infinity drops every bin, 0 piles
// them into bin 0, not a number drops them, and a finite ratio so large
// that a bin's frequency times it overflows leaves that frequency out;
// nothing is undefined and the note plays on, also at a rate so low that
// the bins are narrow.
TEST(PhaseVocoderOscillator, PitchesOutOfRangeStayFinite) {
    PVWave w(8000, 1, chord);
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    for (double rate : {44100.0, 1000.0})
    for (float pitch : {1000.0f, -1000.0f, std::numeric_limits<float>::quiet_NaN(), 120.0f, 125.0f, 127.0f, 127.9f})
        for (std::uint8_t quality : {0, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " pitch " << pitch << " quality " << int(quality));
            PVPlayer p;
            p.ctx.samplerate = rate;
            const Rendered r = p.play(osc, quality, pitch);
            EXPECT_TRUE(r.ended);
            for (float v : r.out[0]) ASSERT_TRUE(std::isfinite(v));
        }
}

TEST(PhaseVocoderOscillator, ABlockOfNoFramesWritesAndReadsNothing) {
    PVWave w(8000, 2, chord);
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    PVPlayer p;
    p.start(osc, 0);
    float* out[2] = {nullptr, nullptr};
    EXPECT_EQ(p.block(osc, out, 0, 2, nullptr), std::make_pair(0, (unsigned char)2));
    EXPECT_TRUE(p.state.active());
    expectFresh(p.state);
}

// --- End of the wave, loops ---

TEST(PhaseVocoderOscillator, AWaveThatEndsWithinABlockReturnsFewerFramesAndEnds) {
    PVWave w(3000, 1, sine(441));
    auto osc = oscillatorFor(w, PVMode::PitchShift);
    PVPlayer p;
    const Rendered r = p.play(osc, 0, 0.0f, 4096);
    EXPECT_EQ(r.blocks, 1);
    EXPECT_TRUE(r.ended);
    EXPECT_LT(r.frames(), 4096u);
    EXPECT_FALSE(p.state.active());
    std::vector<float> l(64, -3.0f);
    float* out[2] = {l.data(), l.data()};
    const std::vector<float> pitch(64, 0.0f);
    EXPECT_EQ(p.block(osc, out, 64, 1, pitch.data()), std::make_pair(0, (unsigned char)0));
    EXPECT_EQ(l, std::vector<float>(64, -3.0f));
}

// A note plays to the end of its wave: the overlap-add is flushed until the
// output has passed the frame that carries the wave's last one (N - 2H
// later), at full level to the last hop, in every configuration, shifted
// in pitch or in time.
TEST(PhaseVocoderOscillator, EveryConfigurationKeepsTheNotesEnd) {
    constexpr std::uint32_t L = 22050;
    PVWave w(L, 1, chord, 120.0f);
    struct Case {
        PVMode mode;
        double hostTempo; // TimeShift: output frames are phase-vocoder frames / (host / wave tempo)
    } cases[] = {{PVMode::PitchShift, 120}, {PVMode::TimeShift, 120}, {PVMode::TimeShift, 240}};
    for (const Configuration& c : configurations)
        for (const Case& t : cases) {
            SCOPED_TRACE(testing::Message() << "quality " << int(c.quality) << " mode " << int(t.mode) << " host "
                                            << t.hostTempo);
            auto osc = oscillatorFor(w, t.mode);
            PVPlayer p;
            p.ctx.tempo = t.hostTempo;
            for (int block : {512, 4096}) {
                const Rendered r = p.play(osc, c.quality, 0.0f, block);
                ASSERT_TRUE(r.ended);
                EXPECT_FALSE(p.state.active());
                const int lag = c.n - 2 * (c.n / c.o);
                const double stretch = t.hostTempo / 120.0;
                const double end = double(L + lag) / stretch;
                EXPECT_NEAR(double(r.frames()), end, 2.0) << "block " << block;
                // The last 2500 frames of the wave come out at the level of
                // the note's middle, not cut off.
                const std::size_t n = std::size_t(2500 / stretch);
                const double last = rms(r.out[0].data() + std::size_t((double(L + lag) - 3000) / stretch), n);
                const double middle = rms(r.out[0].data() + std::size_t((double(L) / 2) / stretch), n);
                EXPECT_NEAR(last / middle, 1.0, 0.1) << "block " << block;
            }
        }
}

TEST(PhaseVocoderOscillator, UpdateSwitchesTheInnerReadersLoop) {
    PVWave w(4400, 1, sine(441)); // 44 whole periods
    w.info.loops.push_back(Wave::Loop(0, 4400, Wave::LoopBase::Forward));
    auto osc = oscillatorFor(w, PVMode::PitchShift, 0);
    PVPlayer p;
    const Rendered looping = p.play(osc, 1, 0.0f, 512, 1, 44100);
    EXPECT_FALSE(looping.ended);
    EXPECT_NEAR(frequency(looping.out[0], 8192, 40000), 441.0, 0.5);
    osc.update(p.state, ~0ul); // the release: no loop
    const Rendered released = p.rest(osc, 0.0f, 512, 1, 44100);
    EXPECT_TRUE(released.ended);
    EXPECT_LT(released.frames(), 4400u + 4096u);
}

// A held note keeps its pitch: a looped steady sine comes out as that sine
// after six seconds as at the start, in every configuration. (A running
// synthesis phase that only grows rounds each hop's advance more coarsely,
// until the note drifts off its frequency.)
TEST(PhaseVocoderOscillator, AHeldNoteKeepsItsPitch) {
    constexpr int Loop = 8192;
    constexpr double Hz = 300.0 * 44100.0 / 1024.0; // 300 periods in 1024 frames
    PVWave w(Loop, 1, sine(Hz));
    w.info.loops.push_back(Wave::Loop(0, Loop, Wave::LoopBase::Forward));
    // How much of a block is not the sine at Hz, whatever its phase and level.
    auto residual = [](const std::vector<float>& x, std::size_t from) {
        double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0, xx = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = 2 * Pi * Hz * double(from + i) / 44100.0;
            const double c = std::cos(t), sn = std::sin(t), v = x[i];
            cc += c * c;
            ss += sn * sn;
            cs += c * sn;
            xc += v * c;
            xs += v * sn;
            xx += v * v;
        }
        const double det = cc * ss - cs * cs;
        const double fit = ((xc * ss - xs * cs) * xc + (xs * cc - xc * cs) * xs) / det;
        return std::sqrt(std::max(0.0, xx - fit) / xx);
    };
    for (std::uint8_t quality : {0, 2, 4}) {
        SCOPED_TRACE(int(quality));
        auto osc = oscillatorFor(w, PVMode::PitchShift, 0);
        PVPlayer p;
        p.start(osc, quality);
        std::vector<float> l(4096), r(4096), pitch(4096, 0.0f);
        float* out[2] = {l.data(), r.data()};
        std::size_t at = 0;
        double first = 0, worst = 0;
        for (int b = 0; b < 44100 * 6 / 4096; ++b, at += 4096) {
            ASSERT_EQ(p.block(osc, out, 4096, 1, pitch.data()).first, 4096);
            if (b < 2) continue;
            const double e = residual(l, at);
            if (b == 2) first = e;
            worst = std::max(worst, e);
            EXPECT_NEAR(rms(l.data(), l.size()), 0.75 * 0.5 / std::sqrt(2.0), 0.01) << at;
        }
        EXPECT_LT(first, 1e-3);
        EXPECT_LT(worst, 1e-3);
    }
}

// --- Memory ---

TEST(PhaseVocoderOscillator, NoteMemoryIsOneBlockTakenInInitAndRenderingAllocatesNothing) {
    PVWave w(44100, 2, chord, 100.0f);
    std::recursive_mutex lock;
    StatePool pool;
    pool.reserve(1, lock);
    for (StatePool* from : {static_cast<StatePool*>(nullptr), &pool})
    for (PVMode mode : {PVMode::PitchShift, PVMode::TimeShift})
        for (const Configuration& c : configurations) {
            SCOPED_TRACE(int(c.quality));
            SCOPED_TRACE(from ? "pool" : "heap");
            auto osc = SingleWavePhaseVocoderOscillator(sharedStreamer(), mode, nullptr, w.info, w.data,
                                                        {0, w.info.frames}, NoLoop, from);
            PVPlayer p;
            p.ctx.tempo = 130;
            {
                qxtest::AllocationScope scope;
                p.start(osc, c.quality);
                // One block for the inner reader, its play state and the
                // arrays; none at all when the pool lends it.
                EXPECT_EQ(scope.count(), from ? 0u : 1u);
                EXPECT_EQ(pool.available(), from ? 0u : 1u);
            }
            std::vector<float> l(300), r(300), pitch(300, 0.3f);
            float* out[2] = {l.data(), r.data()};
            const float* mod[1] = {pitch.data()};
            KRLib::Async::NoPoll none;
            KRLib::Async::Scheduler scheduler(none);
            KRLib::Async::Scheduler::Enable enable(scheduler);
            qxtest::AllocationScope scope;
            for (int b = 0; b < 40; ++b) {
                auto f = osc.asyncRender(p.ctx, out, 0, 300, 2, p.state, mod, Oscillator::Modulation::Pitch, 0);
                ASSERT_TRUE(f.available());
                EXPECT_EQ(std::get<0>(f.get_tuple()), 300);
            }
            EXPECT_EQ(scope.count(), 0u);
            // The note's end hands the block back.
            p.state.clear();
            EXPECT_EQ(pool.available(), 1u);
        }
}

// --- Streamed waves ---

namespace {

// A float WAV file of a wave, opened from disk so that it streams.
struct StreamedWave {
    qxtest::TempDir dir;
    std::unique_ptr<Wave::File> file;
    Wave::Data preload;

    StreamedWave(const PVWave& w, std::uint32_t preloadFrames) {
        wavfixture::Bytes samples;
        for (std::uint32_t k = 0; k < w.info.frames; ++k)
            for (unsigned c = 0; c < w.info.channels; ++c) samples.f32(w.data.channel(c)[k]);
        wavfixture::Bytes chunks;
        chunks.chunk("fmt ", wavfixture::pcmFormat(w.info.channels, w.info.rate, 32, 3)).chunk("data", samples);
        const std::filesystem::path path = dir.path() / "wave.wav";
        std::ofstream(path, std::ios::binary) << wavfixture::riff(chunks);
        file = std::make_unique<Wave::File>(KRLib::FS::Filename(path.string()));
        preload = file->source()->load(0, preloadFrames);
    }
    const Wave::DataInfo& info() const { return file->info(); }
};

} // namespace

TEST(PhaseVocoderOscillator, StreamedWavePlaysAsFromMemoryToItsEnd) {
    PVWave w(30000, 2, chord);
    StreamedWave streamed(w, 4096);
    ASSERT_TRUE(streamed.file->source()->streamable());
    Wave::Streamer streamer(4, 16384);
    for (std::uint8_t quality : {0, 2}) {
        SCOPED_TRACE(int(quality));
        PVPlayer fromMemory;
        const Rendered want = fromMemory.play(oscillatorFor(w, PVMode::PitchShift), quality, 0.5f);

        SingleWavePhaseVocoderOscillator osc(streamer, PVMode::PitchShift, streamed.file->source().get(),
                                             streamed.info(), streamed.preload, {0, w.info.frames}, NoLoop);
        PVPlayer p;
        p.poll = &streamer;
        const Rendered got = p.play(osc, quality, 0.5f);
        ASSERT_TRUE(got.ended);
        EXPECT_EQ(got.channels, 2);
        // Also the last frames: an ended stream reports no channels, yet
        // both channels' input ends in zeros, not in stale frames.
        EXPECT_EQ(got.out[0], want.out[0]);
        EXPECT_EQ(got.out[1], want.out[1]);
        EXPECT_GT(osc.position(p.state), -1.0);
    }
}
