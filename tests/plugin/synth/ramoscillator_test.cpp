#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/ramrenderloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "plugin/dspcontext.h"
#include "plugin/synth/sinckernel.h"
#include "tests/support/alloc_counter.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;
using Mode = Wave::LoopBase::Mode;

namespace {

// A mono or stereo wave whose frame k of channel c holds value(c, k).
struct TestWave {
    Wave::DataInfo info;
    Wave::Data data;

    TestWave(std::uint32_t frames, std::uint8_t channels, std::uint32_t rate, float (*value)(unsigned, std::uint32_t))
        : data(frames, channels) {
        info.frames = frames;
        info.channels = channels;
        info.rate = rate;
        info.root = 60;
        info.start = 0;
        info.end = frames;
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < frames; ++k) data.channel(c)[k] = value(c, k);
    }
    std::size_t addLoop(std::uint32_t s, std::uint32_t e, Mode m, std::uint32_t xfade = 0, std::uint32_t repeat = 0) {
        Wave::Loop l(s, e, m);
        l.xfade = xfade;
        l.repeat = repeat;
        info.loops.push_back(l);
        return info.loops.size() - 1;
    }
};

float ramp(unsigned c, std::uint32_t k) { return float(k) + (c ? 0.5f : 0.0f); }

struct Player {
    DSPContext ctx{0, 0};
    Oscillator::PlayState state;
    std::vector<float> left, right;
    float* out[2];

    explicit Player(double ratioToRate = 1.0) : left(8192, -100.0f), right(8192, -100.0f) {
        ctx.ratioToRate = ratioToRate;
        ctx.samplerate = 44100 / ratioToRate;
        out[0] = left.data();
        out[1] = right.data();
    }
    bool start(const Oscillator& osc, std::uint8_t quality, bool reverse = false, float ms = 0) {
        return osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, reverse, ms}, nullptr);
    }
    int render(const Oscillator& osc, int frames, unsigned char channels = 1, const float* const* mod = nullptr,
               Oscillator::Modulation sel = Oscillator::Modulation::None) {
        return osc.render(ctx, out, 0, frames, channels, state, mod, sel, 0);
    }
};

} // namespace

TEST(PlayState, StartsIdleAndClearsItsData) {
    Oscillator::PlayState s;
    EXPECT_FALSE(s.active());
    SingleWaveRamSampleOscillator none(Wave::DataInfo{}, Wave::Data{}, {}, NoLoop);
    EXPECT_EQ(none.position(s), -1.0);
    TestWave w(100, 1, 44100, ramp);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 100}, NoLoop);
    Player p;
    EXPECT_TRUE(p.start(osc, 2, true));
    EXPECT_EQ(p.state.direction, -2.0f);
    EXPECT_TRUE(RamSampleOscillator::holdsRamData(p.state));
    p.state.clear();
    EXPECT_EQ(p.state.deleter, nullptr);
    EXPECT_FALSE(p.state.active());
    // Key 0 and velocity 0 never make an active note.
    osc.init(p.ctx, p.state, Oscillator::Trigger{{0, 0}, 2, false, 0}, nullptr);
    EXPECT_FALSE(p.state.active());
}

TEST(RamOscillator, StepFollowsWaveAndHostRates) {
    struct Case {
        std::uint32_t waveRate;
        double hostRate;
        double expectedStep;
    };
    const Case cases[] = {{48000, 48000, 1.0}, {48000, 96000, 0.5}, {44100, 44100, 1.0}, {22050, 44100, 0.5}};
    for (const auto& c : cases) {
        TestWave w(4000, 1, c.waveRate, ramp);
        w.info.fine = 0;
        SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 4000}, NoLoop);
        Player p(44100.0 / c.hostRate);
        p.start(osc, 1);
        ASSERT_EQ(p.render(osc, 100), 100);
        EXPECT_EQ(p.state.position, 100 * c.expectedStep) << c.waveRate << " " << c.hostRate;
    }
}

// A note keeps the step of its last pitch from call to call; a host rate
// that changes under it, or a pitch that moves and comes back, must still
// give the step of the rate and pitch of the call.
TEST(RamOscillator, StepFollowsARateOrPitchThatChangesBetweenCalls) {
    TestWave w(8000, 1, 44100, ramp);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 8000}, NoLoop);
    for (auto sel : {Oscillator::Modulation::None, Oscillator::Modulation::HeldPitch, Oscillator::Modulation::Pitch}) {
        SCOPED_TRACE(int(sel));
        Player p;
        p.start(osc, 1);
        std::vector<float> pitch(100, 0.0f);
        const float* mod[] = {pitch.data()};
        double at = 0;
        auto block = [&](double ratio, float octaves, double step) {
            p.ctx.ratioToRate = ratio;
            std::fill(pitch.begin(), pitch.end(), octaves);
            ASSERT_EQ(p.render(osc, 100, 1, mod, sel), 100);
            at += 100 * step;
            EXPECT_EQ(p.state.position, at);
        };
        block(1.0, 0.0f, 1.0);
        block(0.5, 0.0f, 0.5);
        block(0.5, 0.0f, 0.5);
        if (sel == Oscillator::Modulation::None) continue; // no pitch to move
        block(0.5, 1.0f, 1.0);
        block(0.5, 0.0f, 0.5);
        block(2.0, -1.0f, 1.0);
    }
}

TEST(RamOscillator, EndsInsideTheRangeWithoutLoop) {
    TestWave w(200, 1, 44100, ramp);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 100}, NoLoop);
    Player p;
    p.start(osc, 0, false, 97.0f / 44.1f + 0.001f);
    EXPECT_EQ(p.state.position, 97.0);
    EXPECT_EQ(p.render(osc, 10), 3);
    EXPECT_TRUE(p.state.ended);
    EXPECT_EQ(p.state.position, 100.0);
    EXPECT_EQ(p.left[0], 97.0f);
    EXPECT_EQ(p.left[2], 99.0f);
    EXPECT_EQ(p.left[3], -100.0f);
    EXPECT_EQ(p.render(osc, 10), 0);
}

TEST(RamOscillator, StartOffsetsAndReversal) {
    struct Case {
        std::uint32_t rate;
        bool reverse;
        float ms;
        double position;
    };
    const Case cases[] = {
        {44100, false, 1000, 1000 + 44100}, {22050, false, 1000, 1000 + 22050}, {44100, false, 0, 1000},
        {44100, true, 0, 90000},            {44100, true, 5000, 1000},         {44100, false, 5000, 90000},
        {44100, false, -5, 1000},           {44100, false, std::nanf(""), 1000},
    };
    for (const auto& c : cases) {
        TestWave w(100000, 1, c.rate, ramp);
        SingleWaveRamSampleOscillator osc(w.info, w.data, {1000, 90000}, NoLoop);
        Player p;
        EXPECT_TRUE(p.start(osc, 2, c.reverse, c.ms));
        EXPECT_EQ(p.state.position, c.position) << c.rate << " " << c.reverse << " " << c.ms;
    }
    // A reversed note plays from the last frame of the range downwards.
    TestWave w(100, 1, 44100, ramp);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {10, 50}, NoLoop);
    Player p;
    p.start(osc, 1, true);
    EXPECT_EQ(p.render(osc, 100), 40);
    EXPECT_EQ(p.left[0], 49.0f);
    EXPECT_EQ(p.left[39], 10.0f);
}

TEST(RamOscillator, QualitySelectsTheRecord) {
    TestWave w(100, 1, 44100, ramp);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 100}, NoLoop);
    for (auto [q, mode] : {std::pair{0, 0}, {1, 1}, {5, 5}, {6, 6}, {9, 6}}) {
        Player p;
        p.start(osc, std::uint8_t(q));
        EXPECT_EQ(RamSampleOscillator::playMode(p.state), mode);
    }
}

TEST(RamOscillator, RefusesWavesItCannotPlay) {
    TestWave w(100, 1, 44100, ramp);
    Wave::DataInfo stereoInfo = w.info;
    stereoInfo.channels = 2;
    SingleWaveRamSampleOscillator mismatch(stereoInfo, w.data, {0, 100}, NoLoop);
    SingleWaveRamSampleOscillator tooShort(w.info, w.data, {0, 101}, NoLoop);
    for (const Oscillator* o : {static_cast<const Oscillator*>(&mismatch), static_cast<const Oscillator*>(&tooShort)}) {
        Player p;
        EXPECT_FALSE(p.start(*o, 2));
        EXPECT_FALSE(p.state.active());
        EXPECT_EQ(p.state.deleter, nullptr);
    }
    Player p;
    p.state.note = 1; // active, but holds no memory play data
    p.state.ended = false;
    EXPECT_THROW(p.render(tooShort, 10), std::runtime_error);
}

TEST(RamOscillator, RetriggerKeepsOrScalesThePosition) {
    TestWave a(100000, 1, 44100, ramp), b(100000, 1, 44100, ramp);
    b.info.root = 72; // an octave above
    SingleWaveRamSampleOscillator oa(a.info, a.data, {0, 100000}, NoLoop), ob(b.info, b.data, {0, 100000}, NoLoop);
    Player p;
    EXPECT_TRUE(p.start(oa, 2));
    p.render(oa, 1000);
    EXPECT_FALSE(p.start(oa, 2, false, 500));
    EXPECT_EQ(p.state.position, 1000.0);
    p.start(ob, 2);
    EXPECT_NEAR(p.state.position, 500.0, 1e-3);
}

TEST(RamOscillator, HermiteAndLinearReproduceARampAtAnyStep) {
    TestWave w(5000, 2, 44100, ramp);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 5000}, NoLoop);
    for (std::uint8_t q : {1, 2}) {
        Player p(0.73);
        p.start(osc, q, false, 10);
        const double p0 = p.state.position;
        unsigned char ch = 2;
        ASSERT_EQ(osc.render(p.ctx, p.out, 0, 2000, ch, p.state, nullptr, Oscillator::Modulation::None, 0), 2000);
        const float step = std::exp2(0.0f) * float(0.73) * 1.0f;
        for (int i = 0; i < 2000; i += 7) {
            const double pos = p0 + double(step) * i;
            EXPECT_NEAR(p.left[i], pos, 1e-3) << int(q) << " " << i;
            EXPECT_NEAR(p.right[i], pos + 0.5, 1e-3) << int(q) << " " << i;
        }
    }
}

TEST(RamOscillator, StereoRequestOnMonoWaveWritesOneChannel) {
    TestWave w(100, 1, 44100, ramp);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 100}, NoLoop);
    Player p;
    p.start(osc, 3);
    unsigned char ch = 2;
    osc.render(p.ctx, p.out, 0, 10, ch, p.state, nullptr, Oscillator::Modulation::None, 0);
    EXPECT_EQ(ch, 1);
    EXPECT_EQ(p.right[0], -100.0f);
}

TEST(RamRenderLoop, ForwardLoopWrapsAndCountsRepeats) {
    TestWave w(3000, 1, 44100, ramp);
    const auto li = w.addLoop(1000, 2000, Mode::Forward, 0, 2);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 3000}, li);
    Player p(1.5);
    p.start(osc, 1);
    p.state.position = 1999.5;
    ASSERT_EQ(p.render(osc, 1), 1);
    EXPECT_EQ(p.state.position, 1001.0);
    // The second wrap turns the loop off; the voice then runs to the range end.
    const int n = p.render(osc, 4000);
    EXPECT_TRUE(p.state.ended);
    EXPECT_LT(n, 4000);
    EXPECT_GE(p.state.position, 3000.0);
}

TEST(RamRenderLoop, BidirectionalTurnsWithoutReflecting) {
    for (auto [rangeEnd, held] : {std::pair{3000u, 2001.0}, {2000u, 1999.0}}) {
        TestWave w(3000, 1, 44100, ramp);
        const auto li = w.addLoop(1000, 2000, Mode::Bidirectional);
        SingleWaveRamSampleOscillator osc(w.info, w.data, {0, rangeEnd}, li);
        Player p(1.5);
        p.start(osc, 1);
        p.state.position = 1999.5;
        p.render(osc, 1);
        EXPECT_EQ(p.state.position, held);
        EXPECT_LT(p.state.direction, 0);
        p.render(osc, 1);
        EXPECT_EQ(p.state.position, held - 1.5);
    }
}

TEST(RamRenderLoop, EmptyLoopPlaysAsNoLoop) {
    for (Mode m : {Mode::Forward, Mode::Backward, Mode::Bidirectional}) {
        TestWave w(300, 1, 44100, ramp);
        const auto li = w.addLoop(100, 100, m);
        SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 300}, li);
        Player p;
        p.start(osc, 2);
        EXPECT_EQ(p.render(osc, 1000), 300) << int(m);
        EXPECT_TRUE(p.state.ended);
    }
}

TEST(RamRenderLoop, SliceEndsAtItsBounds) {
    TestWave w(1000, 1, 44100, ramp);
    const auto li = w.addLoop(500, 800, Mode::Slice);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 1000}, li);
    Player p;
    p.start(osc, 1, false, 0);
    p.state.position = 500;
    EXPECT_EQ(p.render(osc, 1000), 300);
    EXPECT_TRUE(p.state.ended);
    // The note stands where the slice ended and, let out of it, plays on
    // from there to the wave's end.
    EXPECT_EQ(p.state.position, 800.0);
    RamSampleOscillator::leaveSlice(p.state);
    p.state.ended = false;
    EXPECT_EQ(p.render(osc, 1000), 200);
    EXPECT_EQ(p.left[0], 800.0f);
}

TEST(RamRenderLoop, WrappingTapsReadTheLoopStart) {
    TestWave w(3000, 1, 44100, ramp);
    const auto li = w.addLoop(1000, 2000, Mode::Forward);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 3000}, li);
    struct Case {
        std::uint8_t quality;
        double pos;
        float expected;
    };
    const float h = Kernels::hermite(1997, 1998, 1999, 1000, 0.5f);
    const Case cases[] = {
        {1, 1999.5, 0.5f * 1999 + 0.5f * 1000},
        {2, 1998.5, h},
        {2, 1000.25, Kernels::hermite(1999, 1000, 1001, 1002, 0.25f)},
        {2, 999.5, 999.5f},
    };
    for (const auto& c : cases) {
        Player p;
        p.start(osc, c.quality);
        p.state.position = c.pos;
        p.render(osc, 1);
        EXPECT_FLOAT_EQ(p.left[0], c.expected) << c.pos;
    }
}

TEST(RamRenderLoop, CrossfadeMixesTheFrameOneLoopEarlier) {
    TestWave w(3000, 1, 44100, ramp);
    Wave::Loop loop(1000, 2000, Mode::Forward);
    loop.xfade = 100;
    const XFade xf(loop);
    const Src s{w.data.channel(0), w.data.frames, xf};
    EXPECT_FLOAT_EQ(s[1950], 0.25f * 1950 + 0.75f * 950);
    EXPECT_EQ(s[2000], 1000.0f);
    EXPECT_EQ(s[1900], 1900.0f);
    EXPECT_EQ(s[2100], 2100.0f);
    EXPECT_EQ(s[5000], 0.0f);
    // A zone longer than the loop's start stays within it instead of fading to silence.
    Wave::Loop early(50, 2000, Mode::Forward);
    early.xfade = 400;
    const XFade limited(early);
    EXPECT_EQ(limited.window.start, 1950u);
    EXPECT_EQ(limited.window.end, 2050u);
}

TEST(RamRenderLoop, LoopStartModulationIsClampedToTheRange) {
    TestWave w(3000, 1, 44100, ramp);
    const auto li = w.addLoop(600, 2000, Mode::Forward);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {200, 3000}, li);
    std::vector<float> pitch(10, 0.0f), start(10, -500.0f);
    const float* mod[] = {pitch.data(), start.data()};
    Player p;
    p.start(osc, 1);
    p.state.position = 1999.5; // wraps onto the modulated loop start, the range start
    p.render(osc, 1, 1, mod, Oscillator::Modulation::LoopStart);
    EXPECT_DOUBLE_EQ(p.state.position, std::fmod(2000.5 - 2000, 2000 - 200) + 200);
}

TEST(RamOscillator, NotesAllocateNothing) {
    TestWave w(50000, 2, 44100, ramp);
    const auto li = w.addLoop(1000, 2000, Mode::Forward, 50);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 50000}, li);
    Player p;
    std::vector<float> pitch(4096, 0.1f);
    const float* mod[] = {pitch.data()};
    qxtest::AllocationScope scope;
    for (std::uint8_t q = 0; q <= 6; ++q) {
        p.start(osc, q, q % 2 == 1);
        unsigned char ch = 2;
        osc.render(p.ctx, p.out, 0, 4096, ch, p.state, mod, Oscillator::Modulation::Pitch, 0);
        auto f = osc.asyncRender(p.ctx, p.out, 0, 512, 2, p.state, nullptr, Oscillator::Modulation::None, 0);
        EXPECT_EQ(std::get<0>(f.get()), 512);
        p.state.clear();
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(RamRenderLoop, StartClampOfTheStoredPosition) {
    TestWave w(3000, 1, 44100, ramp);
    SingleWaveRamSampleOscillator late(w.info, w.data, {5, 3000}, NoLoop), upTo(w.info, w.data, {0, 1000}, NoLoop);
    {
        Player p;
        p.start(late, 1);
        p.state.position = -0.5;
        EXPECT_EQ(p.render(late, 10), 1); // rendered at 0, then below the range start
        EXPECT_EQ(p.left[0], 0.0f);
        EXPECT_TRUE(p.state.ended);
    }
    {
        Player p;
        p.start(upTo, 1, true);
        p.state.position = 1000.25;
        p.render(upTo, 1);
        EXPECT_FLOAT_EQ(p.left[0], 999.25f);
    }
    {
        Player p;
        p.start(upTo, 1);
        p.state.position = -3.0;
        EXPECT_EQ(p.render(upTo, 0), 0);
        EXPECT_EQ(p.state.position, 0.0);
        EXPECT_EQ(p.left[0], -100.0f);
    }
}

TEST(RamRenderLoop, ReversalSwapsForwardAndBackward) {
    TestWave w(3000, 1, 44100, ramp);
    const auto fwd = w.addLoop(1000, 2000, Mode::Forward);
    const auto bwd = w.addLoop(1000, 2000, Mode::Backward);
    // A reversed note wraps a Forward loop from its start to its end.
    SingleWaveRamSampleOscillator rev(w.info, w.data, {0, 3000}, fwd);
    Player p;
    p.start(rev, 1, true);
    p.state.position = 1000.5;
    p.render(rev, 1);
    EXPECT_EQ(p.state.position, 2000 - std::fmod(1000 - (1000.5 - 1), 1000));
    // Moving backward exactly onto the start of a Backward loop lands on its end.
    SingleWaveRamSampleOscillator back(w.info, w.data, {0, 3000}, bwd);
    Player q;
    q.start(back, 1);
    q.state.position = 1001.0;
    q.state.direction = -1.0f;
    q.render(back, 1);
    EXPECT_EQ(q.state.position, 2000.0);
}

TEST(RamRenderLoop, LoopDirectionSteersTravelInsideTheLoop) {
    TestWave w(3000, 1, 44100, ramp);
    const auto li = w.addLoop(1000, 2000, Mode::Forward);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 3000}, li);
    std::vector<float> pitch(4, 0.0f), zero(4, 0.0f);
    for (auto [value, expected] : {std::pair{-0.5f, 1501.0}, {-1.5f, 1499.0}}) {
        std::vector<float> dir(4, value);
        const float* mod[] = {pitch.data(), zero.data(), zero.data(), dir.data()};
        Player p;
        p.start(osc, 1);
        p.state.position = 1500.0;
        p.render(osc, 1, 1, mod, Oscillator::Modulation::LoopDirection);
        EXPECT_EQ(p.state.position, expected);
        EXPECT_GT(p.state.direction, 0); // the modulation does not turn the voice
    }
    // Moving backward by modulation, a Forward loop wraps at its start.
    std::vector<float> dir(4, -1.5f);
    const float* mod[] = {pitch.data(), zero.data(), zero.data(), dir.data()};
    Player p;
    p.start(osc, 1);
    p.state.position = 1000.5;
    p.render(osc, 1, 1, mod, Oscillator::Modulation::LoopDirection);
    EXPECT_EQ(p.state.position, 2000 - std::fmod(1000 - (1000.5 - 1), 1000));
}

TEST(RamOscillator, RetriggerAcrossDegeneratePeriodsTerminates) {
    TestWave normal(100000, 1, 44100, ramp), silentRate(100000, 1, 0, ramp);
    normal.info.end = 1000;
    silentRate.info.end = 1000;
    SingleWaveRamSampleOscillator a(normal.info, normal.data, {0, 100000}, NoLoop),
        b(silentRate.info, silentRate.data, {0, 100000}, NoLoop);
    for (auto [from, to] : {std::pair{&a, &b}, {&b, &a}}) {
        Player p;
        p.start(*from, 1, false, 500);
        p.start(*to, 1);
        EXPECT_TRUE(std::isfinite(p.state.position));
        EXPECT_LE(p.state.position, 100000.0);
    }
    // Far beyond the new end marker: whole periods are taken off until it is not.
    Player p;
    p.start(a, 1, false, 2000);
    TestWave c(100000, 1, 44100, ramp);
    c.info.end = 1000;
    SingleWaveRamSampleOscillator oc(c.info, c.data, {0, 100000}, NoLoop);
    p.start(oc, 1);
    EXPECT_LE(p.state.position, 1000.0);
    EXPECT_GT(p.state.position, 1000.0 - 44100 / 261.63);
}

TEST(RamOscillator, SincLeavesFarLessAliasThanLinearAnOctaveUp) {
    // A 15 kHz sine an octave up lies above the output's Nyquist frequency:
    // whatever comes out is alias.
    TestWave w(20000, 1, 44100, [](unsigned, std::uint32_t k) {
        return float(std::sin(2 * std::numbers::pi * 15000.0 * k / 44100.0));
    });
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 20000}, NoLoop);
    std::vector<float> octave(4096, 1.0f);
    const float* mod[] = {octave.data()};
    auto rms = [&](std::uint8_t q) {
        Player p;
        p.start(osc, q);
        p.state.position = 2000;
        unsigned char ch = 1;
        osc.render(p.ctx, p.out, 0, 4096, ch, p.state, mod, Oscillator::Modulation::Pitch, 0);
        double s = 0;
        for (int i = 0; i < 4096; ++i) s += double(p.left[i]) * p.left[i];
        return std::sqrt(s / 4096);
    };
    const double linear = rms(1);
    EXPECT_GT(linear, 0.1);
    for (std::uint8_t q = 3; q <= 6; ++q) EXPECT_LT(rms(q), linear * 0.1) << int(q);
}

TEST(RamOscillator, SelectorsAboveLoopDirectionReadOnlyThePitch) {
    TestWave w(4000, 1, 44100, ramp);
    w.info.fine = 12;
    const auto li = w.addLoop(100, 3000, Mode::Forward);
    SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 4000}, li);
    // Pitch equal to the reference (the negated fine tune) steps at the rate.
    std::vector<float> pitch(100, -12.0f / 1200.0f);
    const float* mod[] = {pitch.data()}; // nothing beyond buffer 0
    Player p;
    p.start(osc, 2);
    p.render(osc, 100, 1, mod, Oscillator::Modulation(7));
    EXPECT_EQ(p.state.position, 100.0);
}

namespace {

// Distance in units in the last place of a 32-bit float, across zero too.
std::int64_t ulpsApart(float a, float b) {
    auto ordered = [](float x) {
        std::int32_t i;
        std::memcpy(&i, &x, sizeof i);
        return i < 0 ? std::int64_t(std::numeric_limits<std::int32_t>::min()) - i : std::int64_t(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// One note from memory in blocks of 512, channel by channel.
std::vector<std::vector<float>> playNote(const SingleWaveRamSampleOscillator& osc, std::uint8_t quality, float pitch,
                                         std::size_t limit) {
    DSPContext ctx{0, 0};
    Oscillator::PlayState state;
    osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, false, 0}, nullptr);
    std::vector<std::vector<float>> result(2);
    std::vector<float> a(512), b(512), mod(512, pitch);
    float* out[2] = {a.data(), b.data()};
    const float* m[1] = {mod.data()};
    while (state.active() && result[0].size() < limit) {
        unsigned char ch = 2;
        const int n = osc.render(ctx, out, 0, 512, ch, state, m, Oscillator::Modulation::Pitch, 0);
        for (unsigned c = 0; c < 2; ++c) result[c].insert(result[c].end(), out[c], out[c] + n);
        if (n < 512) break;
    }
    return result;
}

} // namespace

// The vector kernels regroup the sums of the windowed-sinc taps; every
// sample stays within one unit in the last place of the plain kernel's
// (one chain per channel, the gain on every tap), in every mode, at steps
// down, at, and above 1, looped and not. Where the taps cancel to almost
// nothing no grouping keeps the last bits; a difference below what the
// sum's rounding can reach (2^-44 for taps of at most 1) counts as none.
TEST(RamOscillator, EverySincKernelMatchesThePlainOneWithinOneUlp) {
    constexpr std::uint32_t Frames = 12000;
    Wave::DataInfo info;
    info.frames = info.end = Frames;
    info.channels = 2;
    info.rate = 44100;
    info.root = 60;
    info.loops.push_back(Wave::Loop(3000, 3000 + 777, Wave::LoopBase::Forward));
    info.loops.back().xfade = 100;
    Wave::Data data(Frames, 2);
    unsigned seed = 1;
    for (unsigned c = 0; c < 2; ++c)
        for (std::uint32_t k = 0; k < Frames; ++k) {
            seed = seed * 1103515245u + 12345u;
            data.channel(c)[k] = float(0.6 * std::sin(0.07 * k + c) + double(int(seed >> 16) % 1000) / 4000.0);
        }
    const Sinc::Kernel& chosen = Sinc::kernel();
    for (std::uint64_t loop : {NoLoop, std::uint64_t(0)})
        for (std::uint8_t q = 0; q <= 6; ++q)
            for (double step : {0.5, 1.0, 1.06, 2.0, 3.9}) {
                SCOPED_TRACE(testing::Message() << "loop " << (loop == 0) << " quality " << int(q) << " step " << step);
                SingleWaveRamSampleOscillator osc(info, data, {0, Frames}, loop);
                const float pitch = float(std::log2(step));
                Sinc::use(Sinc::kernelAt(0));
                const auto reference = playNote(osc, q, pitch, 6000);
                for (int k = 1; k < Sinc::kernelCount(); ++k) {
                    SCOPED_TRACE(Sinc::kernelAt(k).name);
                    Sinc::use(Sinc::kernelAt(k));
                    const auto got = playNote(osc, q, pitch, 6000);
                    ASSERT_EQ(got[0].size(), reference[0].size());
                    std::int64_t worst = 0;
                    for (unsigned c = 0; c < 2; ++c)
                        for (std::size_t i = 0; i < got[c].size(); ++i)
                            if (std::fabs(double(got[c][i]) - double(reference[c][i])) > 0x1p-44)
                                worst = std::max<std::int64_t>(worst, ulpsApart(got[c][i], reference[c][i]));
                    EXPECT_LE(worst, 1);
                }
                Sinc::use(chosen);
            }
}

namespace {

// One note in blocks of `block` frames (300 at most) with the pitch only, or
// with a loop start modulation of zero, which moves nothing but sends every
// frame through the per-frame checks.
std::vector<std::vector<float>> playRoads(const SingleWaveRamSampleOscillator& osc, std::uint8_t quality,
                                          float pitch, bool perFrame, double start, Oscillator::PlayState& state,
                                          int block = 300) {
    DSPContext ctx{0, 0};
    osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, false, 0}, nullptr);
    state.position = start;
    std::vector<std::vector<float>> result(2);
    std::vector<float> a(300), b(300), mod(300, pitch), zero(300, 0.0f);
    float* out[2] = {a.data(), b.data()};
    const float* m[2] = {mod.data(), zero.data()};
    const auto sel = perFrame ? Oscillator::Modulation::LoopStart : Oscillator::Modulation::Pitch;
    // 9000 frames in all at most, whatever the block.
    while (state.active() && result[0].size() < 9000) {
        unsigned char ch = 2;
        const int frames = std::min(block, 9000 - int(result[0].size()));
        const int n = osc.render(ctx, out, 0, frames, ch, state, m, sel, 0);
        for (unsigned c = 0; c < ch; ++c) result[c].insert(result[c].end(), out[c], out[c] + n);
        if (n < frames) break;
    }
    return result;
}

} // namespace

// Runs of frames that need no loop, range or crossfade work skip the
// per-frame checks; they must render exactly what the checked road renders,
// up to and across every boundary: the data's ends, the crossfade zone, the
// loop's wrap and turn, a slice's end and the loop's repeat count. Blocks no
// longer than a chunk of pitch steps (64 and 29 frames) that hold one step
// throughout go through one linear or Hermite kernel call; each block size
// ends its blocks at other frames, so some stop just short of a boundary or
// cross it.
TEST(RamRenderLoop, StraightRunsRenderWhatThePerFrameRoadRenders) {
    constexpr std::uint32_t Frames = 5000;
    struct LoopCase {
        Mode mode;
        std::uint32_t xfade, repeat;
    };
    const LoopCase loops[] = {{Mode::None, 0, 0},          {Mode::Forward, 0, 0},   {Mode::Forward, 150, 0},
                              {Mode::Forward, 0, 2},       {Mode::Bidirectional, 0, 0},
                              {Mode::Bidirectional, 80, 0}, {Mode::Slice, 0, 0}};
    for (unsigned channels : {1u, 2u})
        for (const auto& lc : loops) {
            Wave::DataInfo info;
            info.frames = info.end = Frames;
            info.channels = std::uint8_t(channels);
            info.rate = 44100;
            info.root = 60;
            Wave::Loop loop(1200, 1200 + 641, lc.mode);
            loop.xfade = lc.xfade;
            loop.repeat = lc.repeat;
            info.loops.push_back(loop);
            Wave::Data data(Frames, std::uint8_t(channels));
            for (unsigned c = 0; c < channels; ++c)
                for (std::uint32_t k = 0; k < Frames; ++k) data.channel(c)[k] = float(std::sin(0.05 * k + c));
            const std::uint64_t li = lc.mode == Mode::None ? NoLoop : 0;
            SingleWaveRamSampleOscillator osc(info, data, {0, Frames}, li);
            for (std::uint8_t q = 0; q <= 6; ++q)
                for (double step : {0.5, 1.0, 1.06, 2.0, 3.9})
                    for (double start : {0.0, 1199.5}) {
                        SCOPED_TRACE(testing::Message() << channels << " channels, loop mode " << int(lc.mode)
                                                        << " xfade " << lc.xfade << " repeat " << lc.repeat
                                                        << " quality " << int(q) << " step " << step << " from "
                                                        << start);
                        Oscillator::PlayState checked;
                        const float pitch = float(std::log2(step));
                        const auto slow = playRoads(osc, q, pitch, true, start, checked);
                        // Short blocks are a road of their own for the kernels
                        // that render a held block in one call (up to Hermite).
                        const std::vector<int> blocks = q <= 2 ? std::vector<int>{300, 64, 29} : std::vector<int>{300};
                        for (int block : blocks) {
                            SCOPED_TRACE(testing::Message() << "blocks of " << block);
                            Oscillator::PlayState runs;
                            const auto fast = playRoads(osc, q, pitch, false, start, runs, block);
                            ASSERT_EQ(fast[0].size(), slow[0].size());
                            for (unsigned c = 0; c < channels; ++c)
                                for (std::size_t i = 0; i < fast[c].size(); ++i)
                                    ASSERT_EQ(fast[c][i], slow[c][i]) << "channel " << c << " frame " << i;
                            // Ending at a slice's bound leaves the position where
                            // the last whole block left it: that depends on the block.
                            if (block == 300 || !checked.ended) EXPECT_EQ(runs.position, checked.position);
                            EXPECT_EQ(runs.ended, checked.ended);
                            EXPECT_EQ(runs.direction, checked.direction);
                        }
                    }
        }
}

// Without a pitch buffer the straight runs step by one steady step; with a
// buffer of zeros they read the same step from the buffer: the two must
// render the same samples, for every mode, in blocks that end mid-run.
TEST(RamRenderLoop, SteadyPitchRendersWhatAPitchBufferOfZerosRenders) {
    constexpr std::uint32_t Frames = 6000;
    for (unsigned channels : {1u, 2u, 3u})
        for (bool looped : {false, true}) {
            Wave::DataInfo info;
            info.frames = info.end = Frames;
            info.channels = std::uint8_t(channels);
            info.rate = 48000; // a step other than 1 at 44.1 kHz
            info.root = 60;
            info.loops.push_back(Wave::Loop(1500, 1500 + 777, Mode::Forward));
            Wave::Data data(Frames, std::uint8_t(channels));
            for (unsigned c = 0; c < channels; ++c)
                for (std::uint32_t k = 0; k < Frames; ++k) data.channel(c)[k] = float(std::sin(0.03 * k + c));
            SingleWaveRamSampleOscillator osc(info, data, {0, Frames}, looped ? 0 : NoLoop);
            for (std::uint8_t q = 0; q <= 6; ++q) {
                SCOPED_TRACE(testing::Message() << channels << " channels, looped " << looped << ", quality " << int(q));
                auto play = [&](Oscillator::Modulation sel) {
                    DSPContext ctx{0, 0};
                    Oscillator::PlayState state;
                    osc.init(ctx, state, Oscillator::Trigger{{60, 100}, q, false, 0}, nullptr);
                    std::vector<std::vector<float>> result(channels);
                    std::vector<std::vector<float>> buffers(channels, std::vector<float>(173));
                    std::vector<float*> out;
                    for (auto& b : buffers) out.push_back(b.data());
                    std::vector<float> zero(173, 0.0f);
                    const float* m[1] = {zero.data()};
                    while (state.active() && result[0].size() < 9000) {
                        unsigned char ch = std::uint8_t(channels);
                        const int n = osc.render(ctx, out.data(), 0, 173, ch, state, m, sel, 0);
                        for (unsigned c = 0; c < ch; ++c) result[c].insert(result[c].end(), out[c], out[c] + n);
                        if (n < 173) break;
                    }
                    return result;
                };
                const auto steady = play(Oscillator::Modulation::None);
                const auto buffered = play(Oscillator::Modulation::Pitch);
                ASSERT_EQ(steady[0].size(), buffered[0].size());
                ASSERT_GT(steady[0].size(), 1000u);
                for (unsigned c = 0; c < channels; ++c)
                    for (std::size_t i = 0; i < steady[c].size(); ++i)
                        ASSERT_EQ(steady[c][i], buffered[c][i]) << "channel " << c << " frame " << i;
            }
        }
}

// A pitch that holds over a call is handed over as its one value, or found
// to hold in a buffer of it, over one call and from call to call as it moves
// between calls; every sample, and where the note goes, must be those of the
// per-frame path, which a loop-start modulation at rest beside
// the pitch takes. Pitches at, below and above the root, played forward and
// reversed, through forward and back-and-forth loops and to the end of an
// unlooped wave, in calls of 64 frames and of an odd length, in every mode.
// Past its first value the held buffer holds NaN, which nothing may read.
TEST(RamRenderLoop, HeldPitchRendersWhatABufferOfItsValueRenders) {
    constexpr std::uint32_t Frames = 5000;
    Wave::DataInfo info;
    info.frames = info.end = Frames;
    info.channels = 1;
    info.rate = 48000;
    info.root = 60;
    info.loops.push_back(Wave::Loop(1500, 1500 + 311, Mode::Forward));
    info.loops.push_back(Wave::Loop(900, 900 + 240, Mode::Bidirectional));
    Wave::Data data(Frames, 1);
    for (std::uint32_t k = 0; k < Frames; ++k) data.channel(0)[k] = float(std::sin(0.05 * k) + 0.001 * k);
    for (std::uint64_t loop : {NoLoop, std::uint64_t(0), std::uint64_t(1)})
        for (float pitch : {0.0f, 0.07f, -0.9f, 1.4f})
            for (bool reverse : {false, true})
                for (int block : {64, 173})
                    for (std::uint8_t q : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2), std::uint8_t(3)}) {
                        SCOPED_TRACE(testing::Message() << "loop " << loop << ", pitch " << pitch << ", reverse "
                                                        << reverse << ", block " << block << ", quality " << int(q));
                        SingleWaveRamSampleOscillator osc(info, data, {0, Frames}, loop);
                        auto play = [&](Oscillator::Modulation sel) {
                            DSPContext ctx{0, 0};
                            Oscillator::PlayState state;
                            osc.init(ctx, state, Oscillator::Trigger{{60, 100}, q, reverse, 0}, nullptr);
                            std::vector<float> result, out(static_cast<std::size_t>(block));
                            std::vector<float> mod(std::size_t(block), pitch), rest(std::size_t(block), 0.0f);
                            const float* m[2] = {mod.data(), rest.data()};
                            float* o[1] = {out.data()};
                            std::vector<double> positions;
                            while (state.active() && result.size() < 12000) {
                                // Held over each call, and moved between calls now and then.
                                const float now = pitch + 0.25f * float(positions.size() / 2 % 3);
                                std::fill(mod.begin(), mod.end(), now);
                                if (sel == Oscillator::Modulation::HeldPitch)
                                    std::fill(mod.begin() + 1, mod.end(), std::numeric_limits<float>::quiet_NaN());
                                unsigned char ch = 1;
                                const int n = osc.render(ctx, o, 0, block, ch, state, m, sel, 0);
                                result.insert(result.end(), out.begin(), out.begin() + n);
                                positions.push_back(state.position);
                                if (n < block) break;
                            }
                            return std::pair{result, positions};
                        };
                        const auto [held, heldAt] = play(Oscillator::Modulation::HeldPitch);
                        const auto [buffered, bufferedAt] = play(Oscillator::Modulation::Pitch);
                        const auto [perFrame, perFrameAt] = play(Oscillator::Modulation::LoopStart);
                        ASSERT_GT(held.size(), 500u);
                        for (auto const* other : {&buffered, &perFrame}) {
                            ASSERT_EQ(held.size(), other->size());
                            for (std::size_t i = 0; i < held.size(); ++i)
                                ASSERT_EQ(held[i], (*other)[i]) << "frame " << i;
                        }
                        EXPECT_EQ(heldAt, bufferedAt);
                        EXPECT_EQ(heldAt, perFrameAt);
                    }
}

// Inside the stretch a held note renders with one kernel call per call for
// one, two and more channels; a step that changes between calls leaves the
// position off the new step's grid, where the call goes the long way. Every
// sample of every channel, and where the note goes, must be those of the
// per-frame path (a loop-start modulation at rest beside the pitch), in the
// two blocked modes, from whole and fractional start positions.
TEST(RamRenderLoop, HeldStretchRendersWhatThePerFrameRoadRendersOnEveryChannel) {
    constexpr std::uint32_t Frames = 20000;
    for (std::uint8_t channels : {std::uint8_t(1), std::uint8_t(2), std::uint8_t(3)}) {
        Wave::DataInfo info;
        info.frames = info.end = Frames;
        info.channels = channels;
        info.rate = 44100;
        info.root = 60;
        info.loops.push_back(Wave::Loop(12000, 12000 + 3111, Mode::Forward));
        Wave::Data data(Frames, channels);
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < Frames; ++k)
                data.channel(c)[k] = float(std::sin(0.031 * k * (c + 1)) + 0.0001 * k);
        for (std::uint64_t loop : {NoLoop, std::uint64_t(0)})
            for (float pitch : {0.0f, 0.083f, -0.6f})
                for (float start : {0.0f, 1.37f})
                    for (std::uint8_t q : {std::uint8_t(1), std::uint8_t(2)}) {
                        SCOPED_TRACE(testing::Message() << "channels " << int(channels) << ", loop " << loop
                                                        << ", pitch " << pitch << ", start " << start
                                                        << ", quality " << int(q));
                        SingleWaveRamSampleOscillator osc(info, data, {0, Frames}, loop);
                        auto play = [&](Oscillator::Modulation sel) {
                            DSPContext ctx{0, 0};
                            Oscillator::PlayState state;
                            osc.init(ctx, state, Oscillator::Trigger{{60, 100}, q, false, start}, nullptr);
                            constexpr int Block = 64;
                            std::vector<std::vector<float>> result(channels), out(channels);
                            std::vector<float*> o;
                            for (auto& v : out) o.push_back((v.resize(Block), v.data()));
                            std::vector<float> mod(Block), rest(Block, 0.0f);
                            const float* m[2] = {mod.data(), rest.data()};
                            std::vector<double> positions;
                            for (int call = 0; state.active() && call < 300; ++call) {
                                // Held for stretches of calls, moved now and then.
                                std::fill(mod.begin(), mod.end(), pitch + 0.01f * float(call / 40 % 3));
                                unsigned char ch = channels;
                                const int n = osc.render(ctx, o.data(), 0, Block, ch, state, m, sel, 0);
                                EXPECT_EQ(ch, channels);
                                for (unsigned c = 0; c < channels; ++c)
                                    result[c].insert(result[c].end(), out[c].begin(), out[c].begin() + n);
                                positions.push_back(state.position);
                                if (n < Block) break;
                            }
                            return std::pair{result, positions};
                        };
                        const auto [held, heldAt] = play(Oscillator::Modulation::HeldPitch);
                        const auto [perFrame, perFrameAt] = play(Oscillator::Modulation::LoopStart);
                        ASSERT_GT(held[0].size(), 5000u);
                        for (unsigned c = 0; c < channels; ++c) {
                            ASSERT_EQ(held[c].size(), perFrame[c].size());
                            for (std::size_t i = 0; i < held[c].size(); ++i)
                                ASSERT_EQ(held[c][i], perFrame[c][i]) << "channel " << c << " frame " << i;
                        }
                        EXPECT_EQ(heldAt, perFrameAt);
                    }
    }
}

// A held pitch that went straight through one call goes on so in the next
// without working the stretch out again; a loop edited in place between
// calls (as the editor edits a sounding wave's loops) must be followed from
// the next call on all the same, as the per-frame path that a loop-start
// modulation at rest takes follows it: its bounds moved into the stretch,
// its mode, crossfade and repeat count changed.
TEST(RamRenderLoop, HeldPitchFollowsALoopEditedBetweenCalls) {
    constexpr std::uint32_t Frames = 6000;
    struct Edit {
        const char* what;
        void (*apply)(Wave::Loop&);
    };
    const Edit edits[] = {
        {"bounds into the stretch", [](Wave::Loop& l) { l.start = 600, l.end = 800; }},
        {"end before the position", [](Wave::Loop& l) { l.start = 100, l.end = 300; }},
        {"mode none", [](Wave::Loop& l) { l.mode = Mode::None; }},
        {"mode back and forth", [](Wave::Loop& l) { l.start = 700, l.end = 900, l.mode = Mode::Bidirectional; }},
        {"crossfade", [](Wave::Loop& l) { l.start = 700, l.end = 1000, l.xfade = 150; }},
        {"repeat once", [](Wave::Loop& l) { l.start = 500, l.end = 700, l.repeat = 1; }},
        // The next call reaches the new end: it wraps inside the call.
        {"end inside the next call", [](Wave::Loop& l) { l.start = 300, l.end = 400; }},
        {"shorter than a call", [](Wave::Loop& l) { l.start = 340, l.end = 361; }},
    };
    TestWave w(Frames, 2, 48000, [](unsigned c, std::uint32_t k) { return float(std::sin(0.05 * k + c) + 0.001 * k); });
    w.addLoop(1500, 1500 + 311, Mode::Forward);
    for (const Edit& edit : edits)
        for (std::uint8_t q : {std::uint8_t(1), std::uint8_t(2)})
            for (unsigned char channels : {1, 2}) {
                SCOPED_TRACE(testing::Message() << edit.what << ", quality " << int(q) << ", channels "
                                                << int(channels));
                auto play = [&](Oscillator::Modulation sel) {
                    Wave::DataInfo info = w.info; // each play edits its own
                    SingleWaveRamSampleOscillator osc(info, w.data, {0, Frames}, 0);
                    DSPContext ctx{0, 0};
                    Oscillator::PlayState state;
                    osc.init(ctx, state, Oscillator::Trigger{{60, 100}, q, false, 0}, nullptr);
                    std::vector<float> result, l(64), r(64), mod(64, 0.0f), rest(64, 0.0f);
                    const float* m[2] = {mod.data(), rest.data()};
                    float* o[2] = {l.data(), r.data()};
                    for (int call = 0; call < 60 && state.active(); ++call) {
                        // Five straight calls find the stretch; the edit comes inside it.
                        if (call == 5) edit.apply(info.loops[0]);
                        unsigned char ch = channels;
                        const int n = osc.render(ctx, o, 0, 64, ch, state, m, sel, 0);
                        for (int i = 0; i < n; ++i) {
                            result.push_back(l[std::size_t(i)]);
                            if (ch == 2) result.push_back(r[std::size_t(i)]);
                        }
                        result.push_back(float(state.position));
                        if (n < 64) break;
                    }
                    return result;
                };
                const auto held = play(Oscillator::Modulation::HeldPitch);
                const auto perFrame = play(Oscillator::Modulation::LoopStart);
                ASSERT_EQ(held.size(), perFrame.size());
                for (std::size_t i = 0; i < held.size(); ++i) ASSERT_EQ(held[i], perFrame[i]) << "value " << i;
            }
}

namespace {

// One note in calls of `block` frames at a pitch held over each call (handed
// over as HeldPitch), or with a loop-start modulation at rest, which sends
// every frame through the per-frame checks: the samples of every channel,
// then the position after each call. `between(call, state)` runs before each
// call (a loop edit, a release).
template <class Between>
std::vector<float> playCalls(const Oscillator& osc, std::uint8_t quality, bool reverse, float pitch, bool perFrame,
                             int block, unsigned char channels, int calls, Between&& between) {
    DSPContext ctx{0, 0};
    Oscillator::PlayState state;
    osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, reverse, 0}, nullptr);
    std::vector<float> result, l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block)), mod(static_cast<std::size_t>(block), pitch),
        rest(static_cast<std::size_t>(block), 0.0f);
    const float* m[2] = {mod.data(), rest.data()};
    float* o[2] = {l.data(), r.data()};
    const auto sel = perFrame ? Oscillator::Modulation::LoopStart : Oscillator::Modulation::HeldPitch;
    for (int call = 0; call < calls && state.active(); ++call) {
        between(call, state);
        unsigned char ch = channels;
        const int n = osc.render(ctx, o, 0, block, ch, state, m, sel, 0);
        for (unsigned c = 0; c < ch; ++c) result.insert(result.end(), o[c], o[c] + n);
        result.push_back(float(state.position));
        result.push_back(float(state.position - std::floor(state.position)));
        if (n < block) break;
    }
    return result;
}

} // namespace

// A held pitch whose call reaches the loop's end goes through the loop in a
// few straight runs split at the wrap; every sample, and where the note
// goes, must be the per-frame path's: forward, back-and-forth and backward
// loops, played forward and reversed; loops shorter than a call (wrapping
// several times in one), as long as one and far longer; calls that end
// exactly on the loop's end and one frame past it; steps below, at and
// above one, above the loop's length, and just below and above 8 (the most
// a call reads straight through the loop's end); a loop with a crossfade
// and one that repeats a counted number of times; a release from the loop
// (update() to no loop, and to a second loop) between calls.
TEST(RamRenderLoop, HeldPitchThroughTheLoopEndRendersWhatThePerFrameRoadRenders) {
    constexpr std::uint32_t Frames = 3000;
    struct LoopCase {
        std::uint32_t start, end;
        Mode mode;
        std::uint32_t xfade, repeat;
    };
    const LoopCase loops[] = {
        {100, 128, Mode::Forward, 0, 0},   // step 1, calls of 64: the second ends on the loop's end
        {100, 129, Mode::Forward, 0, 0},   // and one frame before it
        {60, 63, Mode::Forward, 0, 0},     // shorter than a step of 3.9
        {200, 237, Mode::Forward, 0, 0},   // shorter than a call
        {150, 214, Mode::Forward, 0, 0},   // as long as one
        {300, 941, Mode::Forward, 0, 0},
        {300, 941, Mode::Forward, 40, 0},  // a crossfade: the driver's way
        {300, 400, Mode::Forward, 0, 3},   // three times, then on to the end
        {200, 237, Mode::Bidirectional, 0, 0},
        {300, 941, Mode::Backward, 0, 0},
    };
    enum Release { Kept, ToNone, ToSecond };
    for (const LoopCase& lc : loops)
        for (unsigned char channels : {1, 2})
            for (std::uint8_t q : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2), std::uint8_t(3)})
                for (float pitch : {0.0f, 0.084f, -1.0f, 1.0f, 1.963f, 2.99f, 3.05f})
                    for (int block : {64, 61})
                        for (bool reverse : {false, true})
                            for (Release release : {Kept, ToNone, ToSecond}) {
                                SCOPED_TRACE(testing::Message()
                                             << "loop " << lc.start << ".." << lc.end << " mode " << int(lc.mode)
                                             << " xfade " << lc.xfade << " repeat " << lc.repeat << ", "
                                             << int(channels) << " channels, quality " << int(q) << ", pitch "
                                             << pitch << ", block " << block << ", reverse " << reverse
                                             << ", release " << int(release));
                                TestWave w(Frames, channels, 44100, [](unsigned c, std::uint32_t k) {
                                    return float(std::sin(0.05 * k + c) + 0.001 * k);
                                });
                                w.addLoop(lc.start, lc.end, lc.mode, lc.xfade, lc.repeat);
                                w.addLoop(500, 530, Mode::Forward);
                                SingleWaveRamSampleOscillator osc(w.info, w.data, {0, Frames}, 0);
                                auto between = [&](int call, Oscillator::PlayState& state) {
                                    if (call == 9 && release != Kept)
                                        osc.update(state, release == ToNone ? NoLoop : 1);
                                };
                                const auto held = playCalls(osc, q, reverse, pitch, false, block, channels, 24, between);
                                const auto perFrame =
                                    playCalls(osc, q, reverse, pitch, true, block, channels, 24, between);
                                ASSERT_GT(held.size(), 200u);
                                ASSERT_EQ(held.size(), perFrame.size());
                                for (std::size_t i = 0; i < held.size(); ++i)
                                    ASSERT_EQ(held[i], perFrame[i]) << "value " << i;
                            }
}

// A held pitch inside a loop plays on from call to call through the loop's
// end and back to its start; every sample of every channel, and where the
// note goes, must be the per-frame path's. Forward loops of every length
// from one frame to many calls, starting at the wave's first frame and
// ending at its last; notes started at every frame of a call before the
// loop, so that at a step of one the wraps fall on every frame of a call;
// steps below, at and above one, and above the loop's length; calls of 64
// frames, of an odd length and of fewer frames than a vector turn, and
// calls of 512 frames and of an odd length near it that pass the loop's end
// many times, through loops around eight steps long (the shortest whose
// calls read straight however often they wrap); positions off the step's
// grid (a fraction below its lowest bit), whose runs the full test of their
// sums decides. Loops of the other kinds (a crossfade, a
// counted repeat, back and forth, backward, a slice) go the driver's way
// and must come out the same too.
TEST(RamRenderLoop, HeldPitchWrappingFromCallToCallRendersWhatThePerFrameRoadRenders) {
    constexpr std::uint32_t Frames = 2000;
    struct LoopCase {
        std::uint32_t start, end;
        Mode mode;
        std::uint32_t xfade = 0, repeat = 0;
    };
    const LoopCase loops[] = {
        {300, 301, Mode::Forward},  {300, 302, Mode::Forward},  {300, 303, Mode::Forward},
        {300, 304, Mode::Forward}, // the shortest Hermite loop a call's positions fold in
        {300, 305, Mode::Forward},  {300, 337, Mode::Forward},  {300, 363, Mode::Forward},
        {300, 364, Mode::Forward},  {300, 365, Mode::Forward},  {300, 366, Mode::Forward},
        {300, 429, Mode::Forward},  {300, 941, Mode::Forward},
        {300, 307, Mode::Forward},  {300, 308, Mode::Forward}, // eight steps of one
        {300, 309, Mode::Forward},  {300, 331, Mode::Forward}, {300, 332, Mode::Forward}, // of 3.9
        {0, 97, Mode::Forward},     // taps before the start wrap to the end
        {1810, 2000, Mode::Forward}, // the end on the wave's last frame
        {1950, 2030, Mode::Forward}, // the end past it, in the guard frames
        {300, 941, Mode::Forward, 40},
        {300, 400, Mode::Forward, 0, 3},
        {300, 371, Mode::Bidirectional},
        {300, 941, Mode::Backward},
        {300, 700, Mode::Slice},
    };
    struct Road {
        float pitch;
        int block;
        int offsets; // notes started at that many frames of the call before the loop
        double fraction = 0; // added to every start
    };
    const Road roads[] = {{0.0f, 64, 64},  {0.084f, 64, 9},        {-1.0f, 64, 5},          {1.963f, 64, 5},
                          {0.084f, 61, 5}, {0.0f, 64, 5, 0x1p-30}, {0.084f, 64, 5, 0x1p-30},
                          {0.084f, 7, 3},  {0.0f, 512, 5},         {-1.0f, 512, 3},         {1.963f, 512, 3},
                          {0.084f, 509, 3}, {0.3f, 512, 3, 0x1p-30}};
    for (const LoopCase& lc : loops)
        for (unsigned char channels : {1, 2, 3}) {
            TestWave w(Frames, channels, 44100,
                       [](unsigned c, std::uint32_t f) { return float(std::sin(0.05 * f + c) + 0.001 * f); });
            w.addLoop(lc.start, lc.end, lc.mode, lc.xfade, lc.repeat);
            // Guard frames that are not silence: a read past the wave's end
            // that wraps gives silence, one that does not reads them.
            for (unsigned c = 0; c < channels; ++c)
                for (std::uint32_t k = Frames; k < Frames + Wave::GuardFrames; ++k) w.data.channel(c)[k] = 0.25f;
            SingleWaveRamSampleOscillator osc(w.info, w.data, {0, Frames}, 0);
            for (std::uint8_t q : {std::uint8_t(1), std::uint8_t(2)})
                for (const Road& road : roads)
                    for (int k = 0; k < road.offsets; ++k) {
                        // From a call's length before the loop (a slice: from its start); a
                        // loop at the wave's start from there.
                        if (lc.start < 64 && k > 0) break;
                        const double base = lc.mode == Mode::Slice ? lc.start : lc.start < 64 ? 0 : lc.start - 64;
                        const double from = base + k * 64 / road.offsets + road.fraction;
                        SCOPED_TRACE(testing::Message()
                                     << "loop " << lc.start << ".." << lc.end << " mode " << int(lc.mode) << " xfade "
                                     << lc.xfade << " repeat " << lc.repeat << ", " << int(channels)
                                     << " channels, quality " << int(q) << ", pitch " << road.pitch << ", block "
                                     << road.block << ", from " << std::setprecision(17) << from);
                        auto play = [&](Oscillator::Modulation sel) {
                            DSPContext ctx{0, 0};
                            Oscillator::PlayState state;
                            osc.init(ctx, state, Oscillator::Trigger{{60, 100}, q, false, 0}, nullptr);
                            state.position = from;
                            const auto n = static_cast<std::size_t>(road.block);
                            std::vector<std::vector<float>> out(channels, std::vector<float>(n));
                            std::vector<float*> o;
                            for (auto& b : out) o.push_back(b.data());
                            std::vector<float> result, mod(n, road.pitch), rest(n, 0.0f);
                            const float* m[2] = {mod.data(), rest.data()};
                            for (int call = 0; call < 24 && state.active(); ++call) {
                                unsigned char ch = channels;
                                const int got = osc.render(ctx, o.data(), 0, road.block, ch, state, m, sel, 0);
                                EXPECT_EQ(ch, channels);
                                for (unsigned c = 0; c < ch; ++c) result.insert(result.end(), o[c], o[c] + got);
                                result.push_back(float(state.position));
                                result.push_back(float(state.position - std::floor(state.position)));
                                if (got < road.block) break;
                            }
                            return result;
                        };
                        const auto held = play(Oscillator::Modulation::HeldPitch);
                        const auto perFrame = play(Oscillator::Modulation::LoopStart);
                        ASSERT_GT(held.size(), 50u);
                        ASSERT_EQ(held.size(), perFrame.size());
                        for (std::size_t i = 0; i < held.size(); ++i) ASSERT_EQ(held[i], perFrame[i]) << "value " << i;
                    }
        }
}

// A moving pitch (a vibrato, a glide, a bend that moves now and then within
// a call) sums its steps side by side where no sum rounds: every sample and
// where the note goes must be the per-frame path's, through loops forward
// and back and forth, to the end of an unlooped wave, in calls of a chunk
// and of an odd length.
TEST(RamRenderLoop, MovingPitchRendersWhatThePerFrameRoadRenders) {
    constexpr std::uint32_t Frames = 5000;
    struct Motion {
        const char* what;
        float (*pitch)(int frame);
    };
    const Motion motions[] = {
        {"vibrato", [](int i) { return float(0.02 * std::sin(0.01 * i)); }},
        {"glide up", [](int i) { return float(-0.5 + i / 6000.0); }},
        {"bend in steps", [](int i) { return float((i / 50) % 4) * 0.1f; }},
        {"fast vibrato an octave up", [](int i) { return float(1.0 + 0.3 * std::sin(0.2 * i)); }},
    };
    TestWave w(Frames, 2, 48000, [](unsigned c, std::uint32_t k) { return float(std::sin(0.05 * k + c) + 0.001 * k); });
    w.addLoop(1500, 1500 + 311, Mode::Forward);
    w.addLoop(900, 900 + 240, Mode::Bidirectional);
    w.addLoop(700, 700 + 23, Mode::Forward);
    for (const Motion& motion : motions)
        for (std::uint64_t loop : {NoLoop, std::uint64_t(0), std::uint64_t(1), std::uint64_t(2)})
            for (std::uint8_t q : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2), std::uint8_t(3)})
                for (int block : {64, 173})
                    for (unsigned char channels : {1, 2}) {
                        SCOPED_TRACE(testing::Message() << motion.what << ", loop " << loop << ", quality " << int(q)
                                                        << ", block " << block << ", " << int(channels)
                                                        << " channels");
                        SingleWaveRamSampleOscillator osc(w.info, w.data, {0, Frames}, loop);
                        auto play = [&](Oscillator::Modulation sel) {
                            DSPContext ctx{0, 0};
                            Oscillator::PlayState state;
                            osc.init(ctx, state, Oscillator::Trigger{{60, 100}, q, false, 0}, nullptr);
                            std::vector<float> result, l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block)),
                                mod(static_cast<std::size_t>(block)), rest(static_cast<std::size_t>(block), 0.0f);
                            const float* m[2] = {mod.data(), rest.data()};
                            float* o[2] = {l.data(), r.data()};
                            for (int at = 0; state.active() && at < 9000; at += block) {
                                for (int i = 0; i < block; ++i) mod[std::size_t(i)] = motion.pitch(at + i);
                                unsigned char ch = channels;
                                const int n = osc.render(ctx, o, 0, block, ch, state, m, sel, 0);
                                for (unsigned c = 0; c < ch; ++c) result.insert(result.end(), o[c], o[c] + n);
                                result.push_back(float(state.position));
                                result.push_back(float(state.position - std::floor(state.position)));
                                if (n < block) break;
                            }
                            return result;
                        };
                        const auto moving = play(Oscillator::Modulation::Pitch);
                        const auto perFrame = play(Oscillator::Modulation::LoopStart);
                        ASSERT_GT(moving.size(), 500u);
                        ASSERT_EQ(moving.size(), perFrame.size());
                        for (std::size_t i = 0; i < moving.size(); ++i)
                            ASSERT_EQ(moving[i], perFrame[i]) << "value " << i;
                    }
}

// Asking for a note's next frames ahead of its turn changes nothing it
// renders: on a state that holds no memory play data, on one not rendered
// yet and between blocks, mono and stereo, through a loop's end, the frames
// and positions are those of the same note played without it.
TEST(RamOscillator, FramesAskedForAheadLeaveTheNoteAsItWas) {
    Oscillator::PlayState idle;
    RamSampleOscillator::prefetchFrames(idle);
    EXPECT_FALSE(idle.active());
    for (std::uint8_t channels : {std::uint8_t(1), std::uint8_t(2)}) {
        TestWave w(3000, channels, 44100, ramp);
        const std::size_t loop = w.addLoop(1000, 1100, Mode::Forward);
        SingleWaveRamSampleOscillator osc(w.info, w.data, {0, 3000}, loop);
        const std::vector<float> pitch(64, 0.3f);
        const float* mod[1] = {pitch.data()};
        auto play = [&](bool ahead) {
            Player p;
            p.start(osc, 1);
            std::vector<float> frames;
            std::vector<double> positions;
            for (int b = 0; b < 40; ++b) {
                if (ahead) RamSampleOscillator::prefetchFrames(p.state);
                const int n = p.render(osc, 64, channels, mod, Oscillator::Modulation::Pitch);
                for (int c = 0; c < channels; ++c)
                    frames.insert(frames.end(), (c ? p.right : p.left).begin(), (c ? p.right : p.left).begin() + n);
                positions.push_back(p.state.position);
            }
            return std::pair{frames, positions};
        };
        const auto [asked, askedAt] = play(true);
        const auto [plain, plainAt] = play(false);
        EXPECT_EQ(asked, plain) << int(channels) << " channels";
        EXPECT_EQ(askedAt, plainAt) << int(channels) << " channels";
        EXPECT_GT(plainAt.back(), 1000.0);
    }
}

namespace {

// A note of `w` in calls of `block` frames, released into `release` (the
// voice's update()) before call `at`: the samples of channel 0 from the
// release on, the last one before it, and whether the note ended within
// `calls` calls.
struct Released {
    std::vector<float> samples;
    float before = NAN;
    bool ended = false;
};
Released releaseNote(const Wave::DataInfo& info, const Wave::Data& data, std::uint64_t sustain,
                     std::uint64_t release, std::uint8_t quality, bool reverse, float ms, int block, int at,
                     int calls) {
    SingleWaveRamSampleOscillator osc(info, data, {0, info.frames}, sustain);
    Player p;
    p.start(osc, quality, reverse, ms);
    Released r;
    for (int call = 0; call < calls; ++call) {
        if (call == at) osc.update(p.state, release);
        const int n = p.render(osc, block);
        if (call >= at) r.samples.insert(r.samples.end(), p.left.begin(), p.left.begin() + n);
        else if (n > 0) r.before = p.left[std::size_t(n - 1)];
        if (n < block || !p.state.active() || p.state.ended) {
            r.ended = true;
            break;
        }
    }
    return r;
}

// The times a ramp played at a step of one turns back against the note's
// way: the wraps of the loops it plays.
int wrapsOf(const std::vector<float>& samples, bool reverse) {
    int wraps = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (reverse ? samples[i] > samples[i - 1] : samples[i] < samples[i - 1]) ++wraps;
    return wraps;
}

} // namespace

// The release loop counts its own passes after an endless sustain loop,
// whatever the wraps the sustain loop made in its last call: as many as the
// release loop's count skipped it, more left it looping for ever, fewer cut
// it short.
TEST(RamOscillator, ReleaseLoopRepeatsItsCountAfterAnEndlessLoop) {
    struct Case {
        int block; // the sustain loop of 50 frames wraps about block / 50 times a call
        bool reverse;
    };
    const Case cases[] = {{64, false}, {150, false}, {512, false}, {150, true}, {512, true}};
    for (const Case& c : cases)
        for (std::uint8_t quality : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2)}) {
            SCOPED_TRACE(testing::Message() << "block " << c.block << ", reverse " << c.reverse << ", quality "
                                            << int(quality));
            TestWave w(4000, 1, 44100, ramp);
            const auto sustain =
                c.reverse ? w.addLoop(3000, 3050, Mode::Forward) : w.addLoop(1000, 1050, Mode::Forward);
            const auto release = c.reverse ? w.addLoop(1900, 2000, Mode::Forward, 0, 3)
                                           : w.addLoop(2000, 2100, Mode::Forward, 0, 3);
            const int at = 2400 / c.block; // well inside the sustain loop
            const Released r = releaseNote(w.info, w.data, sustain, release, quality, c.reverse, 0, c.block, at, 200);
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(wrapsOf(r.samples, c.reverse), 3);
        }
}

// A release into a loop the note has already passed (a start offset past
// the loop, which the note then plays without; or a release loop behind
// the sustain loop) plays on to the end as the note goes, without a jump
// back into the loop; a release loop ahead of the note is looped.
TEST(RamOscillator, ReleaseIntoALoopThePositionIsPastPlaysOn) {
    struct Case {
        const char* what;
        std::uint32_t sustainStart, sustainEnd, releaseStart, releaseEnd; // release of 0..0: the sustain loop
        bool reverse;
        float ms;
        int at; // the call the note is released before, of 256 frames
        bool loops;
    };
    const Case cases[] = {
        {"start past the loop, released into it", 1000, 2000, 0, 0, false, 50, 2, false},
        {"reversed start past the loop, released into it", 1000, 2000, 0, 0, true, 120, 1, false},
        {"release loop behind the sustain loop", 1000, 2000, 200, 400, false, 0, 6, false},
        {"reversed, release loop behind the sustain loop", 3000, 4000, 5000, 5300, true, 0, 12, false},
        {"release loop ahead", 1000, 2000, 3000, 3200, false, 0, 6, true},
        {"reversed, release loop ahead", 3000, 4000, 1000, 1200, true, 0, 12, true},
        {"released into the loop it plays", 1000, 2000, 0, 0, false, 0, 6, true},
    };
    for (const Case& c : cases)
        for (std::uint8_t quality : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2), std::uint8_t(4)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", quality " << int(quality));
            TestWave w(6000, 1, 44100, ramp);
            const auto sustain = w.addLoop(c.sustainStart, c.sustainEnd, Mode::Forward);
            const auto release =
                c.releaseEnd == 0 ? sustain : w.addLoop(c.releaseStart, c.releaseEnd, Mode::Forward);
            const Released r = releaseNote(w.info, w.data, sustain, release, quality, c.reverse, c.ms, 256, c.at, 100);
            ASSERT_GT(r.samples.size(), 100u);
            if (c.loops) {
                EXPECT_FALSE(r.ended);
                EXPECT_GT(wrapsOf(r.samples, c.reverse), 3);
            } else {
                EXPECT_TRUE(r.ended);
                EXPECT_EQ(wrapsOf(r.samples, c.reverse), 0);
            }
        }
}

// A release loop of its own wraps through its own crossfade, and a note
// released inside the sustain loop's crossfade fades out of it as the
// loop's zone has it: a ramp played at a step of one moves by no more than
// the zones' slopes (1 + loop length / zone half-width at most) anywhere,
// where a splice at the release loop's end jumps back by its length. The
// frame before the release loop's end shows the mix with the frame a loop
// earlier. Notes released at every phase of the sustain loop; a release
// loop far from the sustain loop, and one that the call of the release
// reaches.
TEST(RamOscillator, ReleaseLoopWrapsThroughItsOwnCrossfade) {
    struct Case {
        std::uint32_t sustainStart, releaseStart, releaseEnd; // the sustain loop is 50 frames long
        bool reverse;
        int block, from; // released before calls from, from + 1, ... (50 of them)
    };
    const Case cases[] = {
        {1000, 2000, 2100, false, 17, 70},
        {3000, 1900, 2000, true, 17, 60},
        {1000, 1080, 1130, false, 512, 3},
        {3000, 2920, 2970, true, 512, 3},
    };
    for (const Case& c : cases)
        for (std::uint8_t quality : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2), std::uint8_t(3)}) {
            TestWave w(4000, 1, 44100, ramp);
            const auto sustain = w.addLoop(c.sustainStart, c.sustainStart + 50, Mode::Forward, 20);
            const auto release = w.addLoop(c.releaseStart, c.releaseEnd, Mode::Forward, 20);
            const float last = float(c.releaseEnd - 1), length = float(c.releaseEnd - c.releaseStart);
            const float seam = 0.0025f * last + 0.9975f * (last - length);
            for (int at = c.from; at < c.from + 50; ++at) {
                SCOPED_TRACE(testing::Message() << "release loop " << c.releaseStart << ".." << c.releaseEnd
                                                << ", block " << c.block << ", quality " << int(quality)
                                                << ", released before call " << at);
                const int calls = at + 3000 / c.block;
                const Released r =
                    releaseNote(w.info, w.data, sustain, release, quality, c.reverse, 0, c.block, at, calls);
                ASSERT_FALSE(r.ended);
                ASSERT_FALSE(r.samples.empty());
                float jump = std::fabs(r.samples[0] - r.before);
                for (std::size_t i = 1; i < r.samples.size(); ++i)
                    jump = std::max(jump, std::fabs(r.samples[i] - r.samples[i - 1]));
                EXPECT_LE(jump, 12.0f);
                EXPECT_TRUE(std::any_of(r.samples.begin(), r.samples.end(),
                                        [&](float v) { return std::fabs(v - seam) < 0.01f; }));
            }
        }
}
