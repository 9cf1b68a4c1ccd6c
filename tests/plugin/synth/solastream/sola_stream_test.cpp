// SOLA over a wave streamed from disk: the render thread's scheduler with the
// streamer as its poll queue, as the engine runs it. A streamed note must
// sound exactly like the same note from memory, to its end.
#include "plugin/synth/sola.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/stream.h"
#include "plugin/dspcontext.h"
#include "plugin/wave/wav.h"
#include "tests/plugin/wave/wavwrite.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;
using KRLib::Async::Deadline;
using KRLib::Async::Scheduler;

namespace {

// A 32-bit float WAV file, so streamed frames are the floats memory holds.
struct WaveFile {
    std::unique_ptr<Wave::File> file;

    WaveFile(const qxtest::TempDir& dir, const char* name, std::uint32_t frames, std::uint8_t channels,
             float tempo, std::vector<Wave::Loop> loops = {}) {
        Wave::DataInfo info;
        info.frames = info.end = frames;
        info.rate = 44100;
        info.channels = channels;
        info.bits = 32;
        info.format = Wave::AudioFormat::Float;
        info.root = 60;
        info.tempo = tempo;
        info.loops = std::move(loops);
        Wave::Data d(frames, channels);
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < frames; ++k)
                d.channel(c)[k] = float(0.5 * std::sin(2 * std::numbers::pi * 441 / 44100 * double(k) + c));
        const auto path = dir / name;
        wavfixture::writeWave(path, info, d);
        file = std::make_unique<Wave::File>(KRLib::FS::Filename(path.string()));
    }
    const Wave::Source& source() const { return *file->source(); }
    // The wave's own tempo is the model's business; the file may not keep it.
    Wave::DataInfo info(float tempo) const {
        Wave::DataInfo i = file->info();
        i.tempo = tempo;
        return i;
    }
};

struct Rig {
    Wave::Streamer streamer{4, 16384};
    Scheduler scheduler{streamer};
    Scheduler::Enable current{scheduler};
    DSPContext ctx{0, 0};

    // Channel 0 and 1 of the whole note, block by block; the frames of the
    // last block and its channel count.
    struct Played {
        std::vector<float> left, right;
        int lastChannels = -1;
    };
    Played play(const Oscillator& osc, Oscillator::PlayState& state, int block, std::size_t limit) {
        Played p;
        std::vector<float> a(static_cast<std::size_t>(block)), b(static_cast<std::size_t>(block));
        float* out[2] = {a.data(), b.data()};
        // As a voice plays: blocks while the state is active.
        while (state.active() && p.left.size() < limit) {
            auto f = osc.asyncRender(ctx, out, 0, block, 2, state, nullptr, Oscillator::Modulation::None, 0);
            scheduler.run(Deadline{});
            EXPECT_TRUE(f.available());
            if (!f.available()) break;
            auto [n, c] = f.get();
            p.lastChannels = c;
            p.left.insert(p.left.end(), a.begin(), a.begin() + n);
            p.right.insert(p.right.end(), b.begin(), b.begin() + n);
            if (n < block) break;
        }
        return p;
    }
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

// Includes a wave that fills the input planes exactly, so its end is found
// by a refill that delivers nothing (and reports no channels).
TEST(SolaStream, StreamedNoteSoundsLikeTheNoteFromMemory) {
    qxtest::TempDir dir;
    struct Case {
        std::uint32_t frames;
        double tempo;
        std::uint8_t quality;
        int block;
    } cases[] = {{120000, 100, 1, 512}, {120000, 50, 6, 1024}, {120000, 120, 3, 300},
                 {120000, 200, 2, 4096}, {120000, 100, 0, 512}, {120000, 80, 4, 512}, {120000, 150, 5, 1024},
                 {16384, 60, 1, 512}, {16384, 130, 1, 512}, {16384, 90, 2, 1024}};
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << c.frames << " tempo " << c.tempo << " quality "
                                        << int(c.quality));
        const std::uint32_t Frames = c.frames;
        const WaveFile w(dir, c.frames == 16384 ? "exact.wav" : "long.wav", Frames, 2, 100);
        const Wave::DataInfo info = w.info(100);
        const Wave::Data all = w.source().load(0, Frames);
        const Wave::Data preload = w.source().load(0, 4100);
        rig.ctx.tempo = c.tempo;
        SingleWaveSolaOscillator streamed(rig.streamer, &w.source(), info, preload, {0, Frames}, NoLoop);
        SingleWaveSolaOscillator memory(rig.streamer, nullptr, info, all, {0, Frames}, NoLoop);
        Oscillator::PlayState s1, s2;
        streamed.init(rig.ctx, s1, Oscillator::Trigger{{60, 100}, c.quality, false, 0}, nullptr);
        memory.init(rig.ctx, s2, Oscillator::Trigger{{60, 100}, c.quality, false, 0}, nullptr);
        const Rig::Played a = rig.play(streamed, s1, c.block, 1000000);
        const Rig::Played b = rig.play(memory, s2, c.block, 1000000);
        EXPECT_TRUE(sameBits(a.left, b.left)) << a.left.size() << " vs " << b.left.size();
        EXPECT_TRUE(sameBits(a.right, b.right));
        EXPECT_EQ(a.lastChannels, 2);
        // The whole input is played: input length / ratio within one sequence.
        const double expected = Frames * 100 / c.tempo;
        const float ratio = SolaOscillator::ratio(c.tempo, 100);
        EXPECT_NEAR(double(a.left.size()), expected, SolaOscillator::parameters(ratio, c.quality, 44100).sequence);
        EXPECT_TRUE(s1.ended);
        EXPECT_FALSE(s1.active());
        EXPECT_EQ(streamed.position(s1), 0.0);
    }
}

TEST(SolaStream, PositionIsTheStreamReadersAndLoopsSwitchAtRelease) {
    qxtest::TempDir dir;
    constexpr std::uint32_t Frames = 100000;
    const WaveFile w(dir, "loop.wav", Frames, 1, 100, {Wave::Loop(20000, 40000, Wave::LoopBase::Forward)});
    const Wave::DataInfo info = w.info(100);
    const Wave::Data preload = w.source().load(0, 4100);
    Rig rig;
    rig.ctx.tempo = 100;
    SingleWaveSolaOscillator osc(rig.streamer, &w.source(), info, preload, {0, Frames}, 0);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, Oscillator::Trigger{{60, 100}, 2, false, 0}, nullptr);
    rig.play(osc, state, 1024, 1024);
    // The inner reader runs ahead of what is heard, by what the splices
    // need and no more than the input planes hold: a streamed note asks
    // for frames as it goes, so its first blocks play from the preload.
    EXPECT_LT(osc.position(state), 16384.0);
    // Looping, the note goes on well past the wave's length...
    const Rig::Played looping = rig.play(osc, state, 1024, 300000);
    EXPECT_GE(looping.left.size(), 300000u);
    EXPECT_TRUE(state.active());
    // Past the preload, the stream reader's place in the wave: inside the loop.
    EXPECT_GE(osc.position(state), 20000.0);
    EXPECT_LE(osc.position(state), 40000.0);
    // ...and ends once the release plays on past the loop.
    osc.update(state, NoLoop);
    const Rig::Played released = rig.play(osc, state, 1024, 1000000);
    EXPECT_LT(released.left.size(), 1000000u);
    EXPECT_FALSE(state.active());
}

// The stream reader reaches the wave's end well before the note does; the
// note's position then stays where the reader stopped, the wave's end.
TEST(SolaStream, PositionStaysAtTheWavesEndWhileTheBufferedInputPlays) {
    qxtest::TempDir dir;
    constexpr std::uint32_t Frames = 30000;
    const WaveFile w(dir, "end.wav", Frames, 2, 100);
    const Wave::DataInfo info = w.info(100);
    const Wave::Data preload = w.source().load(0, 4100);
    Rig rig;
    rig.ctx.tempo = 50;
    SingleWaveSolaOscillator osc(rig.streamer, &w.source(), info, preload, {0, Frames}, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, Oscillator::Trigger{{60, 100}, 2, false, 0}, nullptr);
    int afterTheEnd = 0;
    for (int b = 0; b < 1000 && state.active(); ++b) {
        rig.play(osc, state, 512, 512);
        if (!state.active()) break;
        if (!SolaOscillator::record(state)->playState->active()) {
            ++afterTheEnd;
            EXPECT_NEAR(osc.position(state), double(Frames), 1.0) << b;
        }
    }
    EXPECT_GT(afterTheEnd, 5);
    EXPECT_FALSE(state.active());
}
