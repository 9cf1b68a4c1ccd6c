#include "plugin/synth/streamoscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <filesystem>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "foundation/scheduler.h"
#include "plugin/dspcontext.h"
#include "plugin/synth/kernels.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/sinckernel.h"
#include "plugin/wave/wav.h"
#include "tests/plugin/wave/wavwrite.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;
using KRLib::Async::Deadline;
using KRLib::Async::Scheduler;
using Mode = Wave::LoopBase::Mode;

namespace {

constexpr std::uint32_t Ring = 16384;

// A 32-bit float WAV file on disk: streamed frames are the very floats the
// memory source holds.
struct WaveFile {
    std::filesystem::path path;
    std::unique_ptr<Wave::File> file;

    WaveFile(const qxtest::TempDir& dir, const char* name, std::uint32_t frames, std::uint8_t channels,
             std::uint32_t rate, const std::function<float(unsigned, std::uint32_t)>& value,
             std::vector<Wave::Loop> loops = {}) {
        Wave::DataInfo info;
        info.frames = info.end = frames;
        info.rate = rate;
        info.channels = channels;
        info.bits = 32;
        info.format = Wave::AudioFormat::Float;
        info.root = 60;
        info.loops = std::move(loops);
        Wave::Data d(frames, channels);
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < frames; ++k) d.channel(c)[k] = value(c, k);
        path = dir / name;
        wavfixture::writeWave(path, info, d);
        file = std::make_unique<Wave::File>(KRLib::FS::Filename(path.string()));
    }
    const Wave::Source& source() const { return *file->source(); }
    const Wave::DataInfo& info() const { return file->info(); }
    Wave::Data load(std::uint32_t offset, std::uint32_t frames) const { return source().load(offset, frames); }
};

float counting(unsigned c, std::uint32_t k) { return float(k) + (c ? 0.25f : 0.0f); }
// Ten periods in 1257 frames: a loop of that length is seamless.
float sine(unsigned c, std::uint32_t k) { return float(std::sin(2 * std::numbers::pi * 10 / 1257 * double(k) + c)); }

// Renders notes on the render thread's scheduler, with the streamer as its poll queue.
struct Rig {
    Wave::Streamer streamer;
    Scheduler scheduler;
    Scheduler::Enable current;
    DSPContext ctx{0, 0};

    explicit Rig(unsigned buffers = 4) : streamer(buffers, Ring), scheduler(streamer), current(scheduler) {}

    struct Block {
        int frames;
        unsigned channels;
    };
    Block render(const Oscillator& osc, Oscillator::PlayState& state, float* const* out, int offset, int frames,
                 unsigned char channels = 2, const float* const* mod = nullptr) {
        auto f = osc.asyncRender(ctx, out, offset, frames, channels, state, mod, Oscillator::Modulation::None, 0);
        scheduler.run(Deadline{});
        EXPECT_TRUE(f.available());
        auto [n, c] = f.get();
        return {n, c};
    }
    // The whole note in blocks, channel by channel; stops after `limit` frames.
    std::vector<std::vector<float>> play(const Oscillator& osc, Oscillator::PlayState& state, unsigned channels,
                                         int block = 512, std::size_t limit = 400000,
                                         const float* pitch = nullptr) {
        std::vector<std::vector<float>> result(channels);
        std::vector<float> a(block), b(block);
        float* out[2] = {a.data(), b.data()};
        std::vector<float> mod(block, pitch ? *pitch : 0.0f);
        const float* m[1] = {mod.data()};
        while (state.active() && result[0].size() < limit) {
            auto r = render(osc, state, out, 0, block, (unsigned char)channels, pitch ? m : nullptr);
            for (unsigned c = 0; c < channels; ++c) result[c].insert(result[c].end(), out[c], out[c] + r.frames);
            if (r.frames < block) break;
        }
        return result;
    }
};

Oscillator::Trigger trigger(std::uint8_t quality, bool reverse = false, float ms = 0) {
    return Oscillator::Trigger{{60, 100}, quality, reverse, ms};
}

// The same note from memory.
std::vector<std::vector<float>> playRam(const WaveFile& w, const Wave::Data& all, Wave::Range range,
                                        std::uint64_t loop, std::uint8_t quality, bool reverse, unsigned channels,
                                        std::size_t limit, const float* pitch = nullptr, int block = 512,
                                        float ms = 0) {
    SingleWaveRamSampleOscillator osc(w.info(), all, range, loop);
    DSPContext ctx{0, 0};
    Oscillator::PlayState state;
    osc.init(ctx, state, trigger(quality, reverse, ms), nullptr);
    std::vector<std::vector<float>> result(channels);
    std::vector<float> a(block), b(block);
    float* out[2] = {a.data(), b.data()};
    std::vector<float> mod(block, pitch ? *pitch : 0.0f);
    const float* m[1] = {mod.data()};
    while (state.active() && result[0].size() < limit) {
        unsigned char ch = (unsigned char)channels;
        const int n = osc.render(ctx, out, 0, block, ch, state, pitch ? m : nullptr,
                                 pitch ? Oscillator::Modulation::Pitch : Oscillator::Modulation::None, 0);
        for (unsigned c = 0; c < channels; ++c) result[c].insert(result[c].end(), out[c], out[c] + n);
        if (n < block) break;
    }
    return result;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(StreamOscillator, NoteStartPlacesPreloadAndStartPosition) {
    qxtest::TempDir dir;
    WaveFile w(dir, "w.wav", 500000, 1, 44100, counting,
               {Wave::Loop(2000, 3000, Mode::Forward), Wave::Loop(497000, 498000, Mode::Forward),
                Wave::Loop(2000, 600000, Mode::Forward)});
    // Files cannot hold an empty loop; the model can.
    Wave::DataInfo info = w.info();
    info.loops.push_back(Wave::Loop(2000, 2000, Mode::Forward));
    struct Case {
        bool reverse;
        std::uint8_t quality;
        std::uint64_t loop;
        float ms;
        std::uint32_t preload;
        double position;
        int mode;
    } cases[] = {
        {false, 2, NoLoop, 0, 4098, 0, 2},
        {true, 2, NoLoop, 0, 4098, 0, 2},
        {false, 2, NoLoop, 1000, 0, 44100, 2},  // past the preload: the stream starts at the offset
        {false, 2, NoLoop, 100, 0, 4410, 2},    // just past the preload
        {false, 2, NoLoop, -5, 4098, 0, 2},
        {false, 2, NoLoop, NAN, 4098, 0, 2},
        {false, 2, 0, 0, 2, 0, 2},        // the loop ends inside the preload: the stream takes over at once
        {true, 2, 1, 0, 3000, 0, 2},      // reversed: memory down to the loop's start frame
        {false, 2, 2, 0, 4098, 0, 2},     // a loop past the range's end is dropped
        {false, 2, 3, 0, 4098, 0, 2},     // an empty loop counts as none
        {false, 0, NoLoop, 0, 4100, 0, 0},
        {false, 9, NoLoop, 0, 4100 - 128, 0, 6},
    };
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " quality " << int(c.quality) << " loop "
                                        << c.loop << " ms " << c.ms);
        const Wave::Range range(1000, 500000);
        const Wave::Data pre = c.reverse ? w.load(500000 - 4100, 4100) : w.load(1000, 4100);
        SingleWaveStreamOscillator osc(rig.streamer, w.source(), info, range, pre, c.loop);
        Oscillator::PlayState state;
        EXPECT_TRUE(osc.init(rig.ctx, state, trigger(c.quality, c.reverse, c.ms), nullptr));
        ASSERT_TRUE(state.active());
        const StreamOscillator::Buffer* b = StreamOscillator::record(state);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->preload, c.preload);
        EXPECT_EQ(state.position, c.position);
        EXPECT_EQ(int(b->mode()), c.mode);
        EXPECT_EQ(b->padding(), _interpolationPadding[c.mode]);
        EXPECT_EQ(state.direction, c.reverse ? -2.0f : 1.0f);
    }
}

TEST(StreamOscillator, StartOffsetCountsFramesOfTheWavesRate) {
    qxtest::TempDir dir;
    Rig rig;
    for (auto [rate, frames] : {std::pair{44100u, 4410.0}, {48000u, 4800.0}, {22050u, 2205.0}}) {
        WaveFile w(dir, "r.wav", 20000, 1, rate, counting);
        const Wave::Data pre = w.load(0, 4100);
        SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), pre, NoLoop);
        Oscillator::PlayState state;
        osc.init(rig.ctx, state, trigger(2, false, 100), nullptr);
        EXPECT_EQ(state.position, frames) << rate;
    }
}

// Every frame of a note of a counting wave names the wave frame it plays,
// so the whole sequence shows the seam between memory and ring, the
// stream's start frame and the loop the streamer lays out.
TEST(StreamOscillator, WholeNotesPlayTheirFramesInOrder) {
    qxtest::TempDir dir;
    WaveFile w(dir, "c.wav", 30000, 1, 44100, counting,
               {Wave::Loop(2000, 3000, Mode::Forward), Wave::Loop(26000, 27000, Mode::Forward)});
    struct Case {
        bool reverse;
        std::uint8_t quality;
        std::uint64_t loop;
        float ms;
        std::function<float(std::size_t)> expected;
        std::size_t frames; // 0: checks `limit` frames of an endless note
    } cases[] = {
        {false, 0, NoLoop, 0, [](std::size_t i) { return float(1000 + i); }, 29000},
        {false, 2, NoLoop, 0, [](std::size_t i) { return float(1000 + i); }, 29000},
        {false, 6, NoLoop, 0, nullptr, 29000},
        {true, 2, NoLoop, 0, [](std::size_t i) { return float(29999 - i); }, 29000},
        {false, 2, NoLoop, 500, [](std::size_t i) { return float(1000 + 22050 + i); }, 29000 - 22050},
        {true, 2, NoLoop, 500, [](std::size_t i) { return float(29999 - 22050 - i); }, 29000 - 22050},
        {false, 0, 0, 0,
         [](std::size_t i) { return float(i < 2000 ? 1000 + i : 2000 + (i - 1000) % 1000); }, 0},
        {true, 0, 1, 0,
         [](std::size_t i) { return float(i < 4000 ? 29999 - i : 26999 - (i - 4000) % 1000); }, 0},
    };
    Rig rig;
    const Wave::Range range(1000, 30000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " quality " << int(c.quality) << " loop "
                                        << c.loop << " ms " << c.ms);
        const Wave::Data pre = c.reverse ? w.load(30000 - 4100, 4100) : w.load(1000, 4100);
        SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), range, pre, c.loop);
        Oscillator::PlayState state;
        osc.init(rig.ctx, state, trigger(c.quality, c.reverse, c.ms), nullptr);
        const auto got = rig.play(osc, state, 1, 512, c.frames ? 400000 : 40000)[0];
        if (c.frames) {
            EXPECT_EQ(got.size(), c.frames);
            EXPECT_FALSE(state.active());
        } else {
            EXPECT_EQ(got.size(), 40448u); // whole blocks until the limit
            EXPECT_TRUE(state.active());
        }
        // Sinc playback at step 1 meets the frames closely except at the edges.
        for (std::size_t i = 0; i < got.size(); ++i) {
            const float want = c.expected ? c.expected(i) : float(1000 + i);
            if (c.quality == 6) {
                if (i > 200 && i + 200 < got.size() && std::fabs(got[i] - want) > 1e-2f * want) {
                    ADD_FAILURE() << "frame " << i << ": " << got[i] << " != " << want;
                    break;
                }
            } else if (got[i] != want) {
                ADD_FAILURE() << "frame " << i << ": " << got[i] << " != " << want;
                break;
            }
        }
    }
}

// Forward without a loop, memory and stream play the same frames with the
// same arithmetic: the results are the same bits, at every quality, with and
// without a pitch buffer, at the recorded pitch and an octave up.
TEST(StreamOscillator, ForwardPlaybackMatchesMemoryPlaybackBitForBit) {
    qxtest::TempDir dir;
    Rig rig(8);
    for (std::uint8_t channels : {1, 2}) {
        WaveFile w(dir, channels == 1 ? "m.wav" : "s.wav", 60000, channels, 44100,
                   [](unsigned c, std::uint32_t k) { return float(std::sin(0.3 * k + c) * 0.5 + std::sin(2.9 * k) * 0.3); });
        const Wave::Data all = w.load(0, 60000);
        const Wave::Data pre = w.load(0, 6000);
        const Wave::Range range(0, 60000);
        for (std::uint8_t q = 0; q <= 6; ++q) {
            for (float pitch : {0.0f, 1.0f, 0.08406f}) {
                for (bool buffer : {false, true}) {
                    if (!buffer && pitch != 0) continue;
                    SCOPED_TRACE(testing::Message() << "channels " << int(channels) << " quality " << int(q)
                                                    << " pitch " << pitch << " buffer " << buffer);
                    const auto ram = playRam(w, all, range, NoLoop, q, false, channels, 400000,
                                             buffer ? &pitch : nullptr);
                    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), range, pre, NoLoop);
                    Oscillator::PlayState state;
                    osc.init(rig.ctx, state, trigger(q), nullptr);
                    const auto got = rig.play(osc, state, channels, 512, 400000, buffer ? &pitch : nullptr);
                    ASSERT_GT(ram[0].size(), 1000u);
                    for (unsigned c = 0; c < channels; ++c) EXPECT_TRUE(sameBits(ram[c], got[c])) << "channel " << c;
                    EXPECT_TRUE(state.ended);
                }
            }
        }
    }
}

// A pitch that moves at every frame (a vibrato, with a stretch held in each
// block, so that held and moving runs meet inside the blocks) takes the
// steps of its frames one by one on both paths: the same samples, bit for bit.
TEST(StreamOscillator, MovingPitchPlaysAsFromMemoryBitForBit) {
    qxtest::TempDir dir;
    Rig rig(8);
    constexpr int Block = 300;
    constexpr std::size_t Limit = 40000;
    auto pitchAt = [](std::size_t k) {
        return k % Block < 100 ? 0.25f : float(0.3 * std::sin(double(k) * 0.013) + 0.1);
    };
    for (std::uint8_t channels : {1, 2}) {
        WaveFile w(dir, channels == 1 ? "vm.wav" : "vs.wav", 60000, channels, 44100,
                   [](unsigned c, std::uint32_t k) { return float(std::sin(0.21 * k + c) * 0.6); });
        const Wave::Data all = w.load(0, 60000);
        const Wave::Data pre = w.load(0, 6000);
        const Wave::Range range(0, 60000);
        for (std::uint8_t q = 1; q <= 6; ++q) {
            SCOPED_TRACE(testing::Message() << "channels " << int(channels) << " quality " << int(q));
            SingleWaveRamSampleOscillator ram(w.info(), all, range, NoLoop);
            SingleWaveStreamOscillator stream(rig.streamer, w.source(), w.info(), range, pre, NoLoop);
            Oscillator::PlayState ramState, streamState;
            ram.init(rig.ctx, ramState, trigger(q), nullptr);
            stream.init(rig.ctx, streamState, trigger(q), nullptr);
            std::vector<float> mod(Block), a(Block), b(Block), c(Block), d(Block);
            const float* m[1] = {mod.data()};
            std::vector<float> fromRam, fromStream;
            for (std::size_t at = 0; at < Limit && ramState.active() && streamState.active(); at += Block) {
                for (int i = 0; i < Block; ++i) mod[std::size_t(i)] = pitchAt(at + std::size_t(i));
                float* ro[2] = {a.data(), b.data()};
                float* so[2] = {c.data(), d.data()};
                unsigned char ch = channels;
                const int n = ram.render(rig.ctx, ro, 0, Block, ch, ramState, m, Oscillator::Modulation::Pitch, 0);
                auto f = stream.asyncRender(rig.ctx, so, 0, Block, channels, streamState, m,
                                            Oscillator::Modulation::Pitch, 0);
                rig.scheduler.run(Deadline{});
                ASSERT_TRUE(f.available());
                const auto [got, gotChannels] = f.get();
                ASSERT_EQ(got, n) << "at frame " << at;
                for (unsigned k = 0; k < channels; ++k) {
                    fromRam.insert(fromRam.end(), ro[k], ro[k] + n);
                    fromStream.insert(fromStream.end(), so[k], so[k] + n);
                }
            }
            ASSERT_GT(fromRam.size(), 20000u);
            EXPECT_TRUE(sameBits(fromRam, fromStream));
        }
    }
}

namespace {

// How the ring is topped up between blocks: its whole free space (as the
// oscillator benchmark does), one frame more than it holds, or not at all.
enum class TopUp { Fully, ByOneFrame, NotAtAll };

void topUp(Rig& rig, Oscillator::PlayState& state, TopUp how) {
    StreamOscillator::Buffer* b = StreamOscillator::record(state);
    if (how == TopUp::NotAtAll || !b || b->empty() || !state.active()) return;
    std::uint32_t want = b->maxFrames() - 1;
    if (how == TopUp::ByOneFrame) {
        auto now = b->fill(0);
        if (!now.available()) rig.scheduler.run(Deadline{});
        auto [ring, ended] = now.get();
        if (ended) return;
        want = std::min(want, ring->end.load() - ring->start.load() + 1);
    }
    auto f = b->fill(want);
    if (!f.available()) rig.scheduler.run(Deadline{});
    ASSERT_TRUE(f.available());
    f.get();
}

} // namespace

// However the ring is filled between blocks, a streamed note plays to its
// end: the same length and the same samples as the note from memory.
TEST(StreamOscillator, EveryPatternOfFillingPlaysTheWholeNote) {
    qxtest::TempDir dir;
    // Longer than the larger preload and a ring together: a note cut short
    // where the first full ring ends shows.
    constexpr std::uint32_t Frames = 60000;
    WaveFile w(dir, "fills.wav", Frames, 2, 44100,
               [](unsigned c, std::uint32_t k) { return float(std::sin(0.05 * k + c) * 0.7); });
    const Wave::Data all = w.load(0, Frames);
    const Wave::Range range(0, Frames);
    Rig rig;
    struct Case {
        std::uint8_t quality;
        float pitch;
    } cases[] = {{0, 0.0f}, {2, 0.08406f}, {6, 0.08406f}};
    for (const Case& c : cases) {
        const auto ram = playRam(w, all, range, NoLoop, c.quality, false, 2, 400000, &c.pitch);
        for (TopUp how : {TopUp::Fully, TopUp::ByOneFrame, TopUp::NotAtAll})
            for (std::uint32_t preloadFrames : {4100u, 32768u}) {
                SCOPED_TRACE(testing::Message() << "top-up " << int(how) << " preload " << preloadFrames
                                                << " quality " << int(c.quality) << " pitch " << c.pitch);
                const Wave::Data pre = w.load(0, preloadFrames);
                SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), range, pre, NoLoop);
                Oscillator::PlayState state;
                osc.init(rig.ctx, state, trigger(c.quality), nullptr);
                std::vector<float> got[2];
                std::vector<float> a(512), b(512), mod(512, c.pitch);
                float* out[2] = {a.data(), b.data()};
                const float* m[1] = {mod.data()};
                while (state.active() && got[0].size() < 400000) {
                    topUp(rig, state, how);
                    const auto r = rig.render(osc, state, out, 0, 512, 2, m);
                    for (unsigned ch = 0; ch < 2; ++ch) got[ch].insert(got[ch].end(), out[ch], out[ch] + r.frames);
                    if (r.frames < 512) break;
                }
                EXPECT_TRUE(state.ended);
                EXPECT_EQ(got[0].size(), ram[0].size());
                for (unsigned ch = 0; ch < 2; ++ch) EXPECT_TRUE(sameBits(ram[ch], got[ch])) << "channel " << ch;
            }
    }
}

// Loops and reversed notes take other paths (the streamer lays the loop out,
// memory playback wraps its taps), so they agree closely, not bit for bit.
TEST(StreamOscillator, LoopedAndReversedPlaybackAgreeWithMemoryPlayback) {
    qxtest::TempDir dir;
    WaveFile w(dir, "l.wav", 40000, 2, 44100, sine,
               {Wave::Loop(10000, 10000 + 1257, Mode::Forward), Wave::Loop(30000, 31257, Mode::Backward)});
    const Wave::Data all = w.load(0, 40000);
    const Wave::Range range(0, 40000);
    struct Case {
        bool reverse;
        std::uint64_t loop;
        std::uint8_t quality;
        float pitch;
    } cases[] = {
        {false, 0, 1, 0}, {false, 0, 2, 0}, {false, 0, 3, 0}, {false, 0, 2, 0.08406f},
        {true, NoLoop, 0, 0}, {true, NoLoop, 2, 0}, {true, NoLoop, 2, 0.08406f}, {true, NoLoop, 4, 0},
        {true, 0, 2, 0},
    };
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " loop " << c.loop << " quality "
                                        << int(c.quality) << " pitch " << c.pitch);
        const std::size_t limit = 60000;
        const auto ram = playRam(w, all, range, c.loop, c.quality, c.reverse, 2, limit, &c.pitch);
        const Wave::Data pre = c.reverse ? w.load(40000 - 5000, 5000) : w.load(0, 5000);
        SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), range, pre, c.loop);
        Oscillator::PlayState state;
        osc.init(rig.ctx, state, trigger(c.quality, c.reverse), nullptr);
        const auto got = rig.play(osc, state, 2, 512, limit, &c.pitch);
        // A reversed note ends on the last frame above the range's start,
        // or one frame below it: the counts may differ by one.
        ASSERT_NEAR(double(ram[0].size()), double(got[0].size()), 1.0);
        const std::size_t n = std::min(ram[0].size(), got[0].size());
        double worst = 0;
        for (unsigned ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < n; ++i)
                worst = std::max(worst, double(std::fabs(got[ch][i] - ram[ch][i])));
        EXPECT_LT(worst, 2e-3);
    }
}

// A start offset past the preloaded frames starts the stream there: memory
// and streamed playback of the note agree from its first frame, whatever
// the quality, the direction and the loop the start lies before or behind.
TEST(StreamOscillator, StartOffsetsPastThePreloadPlayAsFromMemory) {
    qxtest::TempDir dir;
    WaveFile w(dir, "o.wav", 120000, 2, 44100,
               [](unsigned c, std::uint32_t k) { return float(std::sin(0.3 * k + c) * 0.5 + std::sin(2.9 * k) * 0.3); },
               {Wave::Loop(60000, 70000, Mode::Forward), Wave::Loop(20000, 30000, Mode::Forward)});
    const Wave::Data all = w.load(0, 120000);
    const Wave::Range range(0, 120000);
    struct Case {
        bool reverse;
        std::uint64_t loop;
        std::uint8_t quality;
        float ms;
    } cases[] = {
        {false, NoLoop, 0, 1000}, {false, NoLoop, 1, 1000}, {false, NoLoop, 2, 1000}, {false, NoLoop, 3, 1000},
        {false, NoLoop, 4, 1000}, {false, NoLoop, 5, 1000}, {false, NoLoop, 6, 1000},
        {false, NoLoop, 2, 170},  // just past four thirds of the preload
        {false, 0, 2, 1000},      // before the loop: it loops
        {false, 1, 2, 1000},      // behind the loop: plays on without it
    };
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " loop " << c.loop << " quality "
                                        << int(c.quality) << " ms " << c.ms);
        const std::size_t limit = 150000;
        const auto ram = playRam(w, all, range, c.loop, c.quality, c.reverse, 2, limit, nullptr, 512, c.ms);
        const Wave::Data pre = c.reverse ? w.load(120000 - 5000, 5000) : w.load(0, 5000);
        SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), range, pre, c.loop);
        Oscillator::PlayState state;
        osc.init(rig.ctx, state, trigger(c.quality, c.reverse, c.ms), nullptr);
        const auto got = rig.play(osc, state, 2, 512, limit);
        ASSERT_EQ(ram[0].size(), got[0].size());
        for (unsigned ch = 0; ch < 2; ++ch) EXPECT_TRUE(sameBits(ram[ch], got[ch])) << "channel " << ch;
    }
}

TEST(StreamOscillator, BlockInsideThePreloadIsReadyAtOnceAndAllocatesNothing) {
    qxtest::TempDir dir;
    WaveFile w(dir, "p.wav", 100000, 2, 44100, sine);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 100000), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(3), nullptr);
    std::vector<float> a(1024), b(1024);
    float* out[2] = {a.data(), b.data()};
    qxtest::AllocationScope scope;
    auto f = osc.asyncRender(rig.ctx, out, 0, 1024, 2, state, nullptr, Oscillator::Modulation::None, 0);
    EXPECT_EQ(scope.count(), 0u);
    ASSERT_TRUE(f.available());
    auto [n, c] = f.get();
    EXPECT_EQ(n, 1024);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(state.position, 1024.0);
    EXPECT_EQ(a[100], pre.channel(0)[100]);
}

TEST(StreamOscillator, ChannelsAreLimitedToTheWavesAndZeroChannelsStillAdvance) {
    qxtest::TempDir dir;
    WaveFile w(dir, "mono.wav", 20000, 1, 44100, counting);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(1), nullptr);
    std::vector<float> a(6000, -1), b(6000, -1);
    float* out[2] = {a.data(), b.data()};
    auto r = rig.render(osc, state, out, 0, 5000, 0);
    EXPECT_EQ(r.frames, 5000);
    EXPECT_EQ(r.channels, 0u);
    EXPECT_EQ(a[0], -1.0f);
    EXPECT_EQ(state.position, 5000.0);
    r = rig.render(osc, state, out, 100, 5000, 2);
    EXPECT_EQ(r.frames, 5000);
    EXPECT_EQ(r.channels, 1u);
    EXPECT_EQ(a[99], -1.0f);
    EXPECT_EQ(a[100], 5000.0f);
    EXPECT_EQ(a[5099], 9999.0f);
    EXPECT_EQ(b[100], -1.0f);
}

TEST(StreamOscillator, EndInsideABlockReturnsFewerFramesAndEndsTheNote) {
    qxtest::TempDir dir;
    WaveFile w(dir, "e.wav", 10000, 1, 44100, counting);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 10000), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(2), nullptr);
    std::vector<float> a(8192, -1);
    float* out[2] = {a.data(), a.data()};
    auto r = rig.render(osc, state, out, 0, 8000, 1);
    EXPECT_EQ(r.frames, 8000);
    r = rig.render(osc, state, out, 0, 8000, 1);
    EXPECT_EQ(r.frames, 2000);
    EXPECT_EQ(a[1999], 9999.0f);
    EXPECT_TRUE(state.ended);
    EXPECT_FALSE(state.active());
    r = rig.render(osc, state, out, 0, 8000, 1);
    EXPECT_EQ(r.frames, 0);
    EXPECT_EQ(r.channels, 0u);
}

// The stream ends before the frames that follow the preload (a range shorter
// than the preloaded data, or a file cut short): the note ends instead of
// asking the streamer for frames for ever.
TEST(StreamOscillator, StreamEndingBeforeThePreloadEndsTheNote) {
    qxtest::TempDir dir;
    WaveFile w(dir, "short.wav", 20000, 1, 44100, counting);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 1000), pre, NoLoop);
        Oscillator::PlayState state;
        osc.init(rig.ctx, state, trigger(2, reverse), nullptr);
        const auto got = rig.play(osc, state, 1, 1024);
        EXPECT_LT(got[0].size(), 4100u + 1024u);
        EXPECT_TRUE(state.ended);
    }
    // A file cut short after it was opened: the streamer reads fewer frames
    // than the header promised and reports the end.
    std::filesystem::resize_file(w.path, std::filesystem::file_size(w.path) - 15000 * 4);
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(2), nullptr);
    const auto got = rig.play(osc, state, 1, 1024);
    EXPECT_LT(got[0].size(), 20000u);
    EXPECT_GE(got[0].size(), 4098u);
    EXPECT_TRUE(state.ended);
}

TEST(StreamOscillator, EmptyRangePlaysThePreloadOnly) {
    qxtest::TempDir dir;
    WaveFile w(dir, "x.wav", 20000, 1, 44100, counting);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(500, 500), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(2), nullptr);
    ASSERT_TRUE(state.active());
    std::vector<float> a(8192);
    float* out[2] = {a.data(), a.data()};
    auto r = rig.render(osc, state, out, 100, 5000, 1);
    EXPECT_EQ(r.frames, 4098);
    EXPECT_EQ(a[100 + 4097], 4097.0f);
    r = rig.render(osc, state, out, 0, 512, 1);
    EXPECT_EQ(r.frames, 0);
    EXPECT_EQ(osc.position(state), 0.0);
}

TEST(StreamOscillator, HermiteReadsMirroredFramesOfAReversedNote) {
    qxtest::TempDir dir;
    WaveFile w(dir, "q.wav", 20000, 1, 44100, [](unsigned, std::uint32_t k) { return float(k % 7) * float(k % 5); });
    const std::uint32_t D = 4100;
    const Wave::Data pre = w.load(20000 - D, D);
    Rig rig;
    rig.ctx.ratioToRate = 2.5; // a step of 2.5 play frames: the second frame sits at 2.5
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(2, true), nullptr);
    std::vector<float> a(4);
    float* out[2] = {a.data(), a.data()};
    rig.render(osc, state, out, 0, 2, 1);
    const float* x = pre.channel(0);
    EXPECT_EQ(a[1], Kernels::hermite(x[D - 2], x[D - 3], x[D - 4], x[D - 5], 0.5f));
    EXPECT_EQ(a[0], x[D - 1]);
}

TEST(StreamOscillator, PitchBufferIsReadWheneverGiven) {
    qxtest::TempDir dir;
    WaveFile w(dir, "pb.wav", 20000, 1, 44100, counting);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(0), nullptr);
    std::vector<float> a(3000), pitch(3000, 1.0f);
    float* out[2] = {a.data(), a.data()};
    const float* mod[1] = {pitch.data()};
    auto r = rig.render(osc, state, out, 0, 3000, 1, mod); // selector None, yet the buffer counts
    EXPECT_EQ(r.frames, 3000);
    EXPECT_EQ(state.position, 6000.0);
    EXPECT_EQ(a[2999], 5998.0f);
}

TEST(StreamOscillator, ReleaseLoopLetsALoopedNoteRunToItsEnd) {
    qxtest::TempDir dir;
    WaveFile w(dir, "rl.wav", 30000, 1, 44100, counting, {Wave::Loop(8000, 9000, Mode::Forward)});
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 30000), pre, 0);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(2), nullptr);
    auto first = rig.play(osc, state, 1, 512, 20000)[0];
    ASSERT_TRUE(state.active());
    EXPECT_GE(osc.position(state), 7900);
    EXPECT_LE(osc.position(state), 9100);
    osc.update(state, NoLoop);
    const auto rest = rig.play(osc, state, 1, 512, 200000)[0];
    EXPECT_LT(rest.size(), 30000u + Ring);
    EXPECT_FALSE(state.active());
    EXPECT_EQ(rest.back(), 29999.0f);
}

// A looping note held for a day: its play frames have passed 2^32, where
// the ring's marks wrap around (they count modulo 2^32). Moving the play
// position on by exactly 2^32 makes a note that stands where such a note
// stands; it plays on exactly as its twin does.
TEST(StreamOscillator, ALoopingNotePlaysOnPastTwoToTheThirtyTwoPlayFrames) {
    qxtest::TempDir dir;
    WaveFile w(dir, "day.wav", 30000, 2, 44100, sine, {Wave::Loop(2000, 2000 + 1257 * 4, Mode::Forward)});
    const Wave::Data pre = w.load(0, 4100);
    for (std::uint8_t quality : {0, 2, 4, 6})
        // Steps of 1, 2 and 1/2 frames: sums that round nowhere.
        for (float pitch : {0.0f, 1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << "quality " << int(quality) << " pitch " << pitch);
            Rig rig;
            SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 30000), pre, 0);
            Oscillator::PlayState now, later;
            osc.init(rig.ctx, now, trigger(quality), nullptr);
            osc.init(rig.ctx, later, trigger(quality), nullptr);
            std::vector<float> mod(512, pitch);
            const float* m[1] = {mod.data()};
            std::vector<float> a(512), b(512), c(512), d(512);
            float* outNow[2] = {a.data(), b.data()};
            float* outLater[2] = {c.data(), d.data()};
            for (int block = 0; block < 60; ++block) {
                if (block == 20) later.position += 4294967296.0;
                const auto x = rig.render(osc, now, outNow, 0, 512, 2, m);
                const auto y = rig.render(osc, later, outLater, 0, 512, 2, m);
                ASSERT_EQ(x.frames, 512);
                ASSERT_EQ(y.frames, 512) << block;
                EXPECT_EQ(osc.position(now), osc.position(later)) << block;
                ASSERT_EQ(a, c) << block;
                ASSERT_EQ(b, d) << block;
            }
            EXPECT_GT(later.position, 4294967296.0);
        }
}

// While a note plays from the preloaded frames its position is the frame
// it plays, forwards and reversed, before the stream has read anything.
TEST(StreamOscillator, PositionInThePreloadIsTheFramePlayed) {
    qxtest::TempDir dir;
    WaveFile w(dir, "pp.wav", 30000, 1, 44100, counting);
    const Wave::Range range(1000, 30000);
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        const Wave::Data pre = reverse ? w.load(30000 - 8000, 8000) : w.load(1000, 8000);
        Rig rig;
        SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), range, pre, NoLoop);
        Oscillator::PlayState state;
        osc.init(rig.ctx, state, trigger(2, reverse), nullptr);
        const double preload = double(StreamOscillator::record(state)->preload);
        EXPECT_EQ(osc.position(state), reverse ? 29999.0 : 1000.0);
        std::vector<float> a(256), b(256);
        float* out[2] = {a.data(), b.data()};
        int checked = 0;
        while (state.position + 256 < preload) {
            rig.render(osc, state, out, 0, 256, 1);
            const double played = a[255]; // the wave holds its frame numbers
            EXPECT_EQ(osc.position(state), played + (reverse ? -1.0 : 1.0)) << state.position;
            ++checked;
        }
        EXPECT_GT(checked, 20);
    }
}

TEST(StreamOscillator, InactiveStatesAndTheSynchronousRenderDoNothing) {
    qxtest::TempDir dir;
    WaveFile w(dir, "i.wav", 20000, 1, 44100, counting);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), pre, NoLoop);
    Oscillator::PlayState state;
    std::vector<float> a(64, -1);
    float* out[2] = {a.data(), a.data()};
    auto r = rig.render(osc, state, out, 0, 64, 1);
    EXPECT_EQ(r.frames, 0);
    EXPECT_EQ(r.channels, 0u);
    EXPECT_EQ(osc.position(state), -1.0);
    osc.update(state, 0);

    EXPECT_TRUE(osc.init(rig.ctx, state, trigger(2), nullptr));
    unsigned char ch = 1;
    EXPECT_EQ(osc.render(rig.ctx, out, 0, 64, ch, state, nullptr, Oscillator::Modulation::None, 0), 0);
    EXPECT_EQ(ch, 1);
    EXPECT_EQ(a[0], -1.0f);
    rig.render(osc, state, out, 0, 64, 1);
    // A state that another kind of oscillator started.
    {
        Wave::Data all = w.load(0, 20000);
        SingleWaveRamSampleOscillator ram(w.info(), all, Wave::Range(0, 20000), NoLoop);
        Oscillator::PlayState other;
        ram.init(rig.ctx, other, trigger(2), nullptr);
        auto f = osc.asyncRender(rig.ctx, out, 0, 64, 1, other, nullptr, Oscillator::Modulation::None, 0);
        ASSERT_TRUE(f.failed());
        EXPECT_THROW(f.get(), std::runtime_error);
    }
    // A retrigger starts the note afresh from its offset.
    EXPECT_FALSE(osc.init(rig.ctx, state, trigger(2, false, 10), nullptr));
    EXPECT_EQ(state.position, 441.0);
    EXPECT_TRUE(state.active());
}

// A note that cannot start leaves the state cleared, so the next render
// does not reach into a record that was never built.
TEST(StreamOscillator, FailedStartLeavesTheStateCleared) {
    qxtest::TempDir dir;
    WaveFile w(dir, "f.wav", 20000, 1, 44100, counting);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig(1);
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), pre, NoLoop);
    Oscillator::PlayState first, second;
    osc.init(rig.ctx, first, trigger(2), nullptr);
    ASSERT_TRUE(first.active());
    // No buffer left: the note does not start, and nothing is thrown on
    // the render thread, where notes start.
    EXPECT_EQ(rig.streamer.available(), 0u);
    {
        qxtest::AllocationScope scope;
        EXPECT_FALSE(osc.init(rig.ctx, second, trigger(2), nullptr));
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_FALSE(second.active());
    EXPECT_EQ(second.deleter, nullptr);
    std::vector<float> a(64);
    float* out[2] = {a.data(), a.data()};
    EXPECT_EQ(rig.render(osc, second, out, 0, 64, 1).frames, 0);
    // The buffer comes back with the first note's state.
    first.clear();
    osc.init(rig.ctx, second, trigger(2), nullptr);
    EXPECT_TRUE(second.active());
    second.clear();

    // A wave held in memory cannot stream.
    Wave::RamSource ram(w.info(), w.load(0, 20000));
    SingleWaveStreamOscillator memory(rig.streamer, ram, w.info(), Wave::Range(0, 20000), pre, NoLoop);
    EXPECT_THROW(memory.init(rig.ctx, second, trigger(2), nullptr), std::logic_error);
    EXPECT_FALSE(second.active());
    EXPECT_EQ(second.deleter, nullptr);

    // Preloaded data within twice the kernel's reach: the note streams from its first frame.
    const Wave::Data tiny = w.load(0, 200);
    SingleWaveStreamOscillator small(rig.streamer, w.source(), w.info(), Wave::Range(0, 20000), tiny, NoLoop);
    small.init(rig.ctx, second, trigger(6), nullptr);
    ASSERT_TRUE(second.active());
    EXPECT_EQ(StreamOscillator::record(second)->preload, 0u);
    const auto got = rig.play(small, second, 1, 512)[0];
    ASSERT_EQ(got.size(), 20000u);
    EXPECT_NEAR(got[10000], 10000.0f, 10.0f);
}

namespace {

// The ring as the note's stream buffer holds it now.
Wave::StreamBuffer* ringOf(Rig& rig, Oscillator::PlayState& state, std::uint32_t frames = 0) {
    StreamOscillator::Buffer* b = StreamOscillator::record(state);
    auto f = b->fill(frames);
    if (!f.available()) rig.scheduler.run(Deadline{});
    return std::get<0>(f.get());
}

} // namespace

// The render keeps P frames behind the position for the kernel, stays P
// frames below the written mark until the stream ends, and with the frames
// at hand renders without allocating.
TEST(StreamOscillator, RingMarksFollowThePositionAtThePadding) {
    qxtest::TempDir dir;
    WaveFile w(dir, "marks.wav", 200000, 2, 44100, sine);
    const Wave::Data pre = w.load(0, 4100);
    Rig rig;
    SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 200000), pre, NoLoop);
    Oscillator::PlayState state;
    osc.init(rig.ctx, state, trigger(6, false, 1000), nullptr);
    const std::uint32_t preload = 4100 - 128;
    ASSERT_EQ(state.position, 44100.0);
    std::vector<float> a(512), b(512), pitch(512, 0.3f);
    float* out[2] = {a.data(), b.data()};
    const float* mod[1] = {pitch.data()};
    auto r = rig.render(osc, state, out, 0, 512, 2, mod);
    EXPECT_EQ(r.frames, 512);
    Wave::StreamBuffer* ring = ringOf(rig, state);
    // Started past the preload: nothing below its end less P stays consumed.
    EXPECT_GE(ring->start.load(), preload - 128);
    for (int block = 0; block < 100; ++block) {
        ringOf(rig, state, 16384 - 128 - 1); // let the streamer fill the ring
        qxtest::AllocationScope scope;
        r = rig.render(osc, state, out, 0, 512, 2, mod);
        EXPECT_EQ(scope.count(), 0u);
        ASSERT_EQ(r.frames, 512);
        ring = ringOf(rig, state);
        EXPECT_LE(state.position, double(ring->end.load()) - 128);
        EXPECT_EQ(ring->start.load(), std::uint32_t(state.position - 128));
    }
}

// The vector kernels regroup the sums of the windowed-sinc taps: a streamed
// note stays within one unit in the last place of the plain kernel's (one
// chain per channel, the gain on every tap), in every mode, at steps down,
// at, and above 1, looped and not.
TEST(StreamOscillator, EverySincKernelMatchesThePlainOneWithinOneUlp) {
    auto ulpsApart = [](float a, float b) {
        auto ordered = [](float x) {
            std::int32_t i;
            std::memcpy(&i, &x, sizeof i);
            return i < 0 ? std::int64_t(std::numeric_limits<std::int32_t>::min()) - i : std::int64_t(i);
        };
        return std::llabs(ordered(a) - ordered(b));
    };
    // Where the taps cancel to almost nothing no grouping of the sum keeps
    // its last bits; a difference far below what the sum's rounding can
    // reach (2^-44 for taps of at most 1) is as good as none.
    auto closeEnough = [&](float a, float b) {
        return ulpsApart(a, b) <= 1 || std::fabs(double(a) - double(b)) <= 0x1p-44;
    };
    qxtest::TempDir dir;
    WaveFile w(dir, "ulp.wav", 30000, 2, 44100, sine, {Wave::Loop(3000, 3000 + 1257, Mode::Forward)});
    const Wave::Data pre = w.load(0, 600);
    Rig rig;
    const Sinc::Kernel& chosen = Sinc::kernel();
    for (std::uint64_t loop : {NoLoop, std::uint64_t(0)})
        for (std::uint8_t q = 0; q <= 6; ++q)
            for (float step : {0.5f, 1.0f, 1.06f, 2.0f, 3.9f}) {
                SCOPED_TRACE(testing::Message() << "loop " << (loop == 0) << " quality " << int(q) << " step " << step);
                const float pitch = std::log2(step);
                SingleWaveStreamOscillator osc(rig.streamer, w.source(), w.info(), Wave::Range(0, 30000), pre, loop);
                auto note = [&](const Sinc::Kernel& k) {
                    Sinc::use(k);
                    Oscillator::PlayState state;
                    osc.init(rig.ctx, state, trigger(q), nullptr);
                    return rig.play(osc, state, 2, 512, 5000, &pitch);
                };
                const auto reference = note(Sinc::kernelAt(0));
                for (int k = 1; k < Sinc::kernelCount(); ++k) {
                    SCOPED_TRACE(Sinc::kernelAt(k).name);
                    const auto got = note(Sinc::kernelAt(k));
                    ASSERT_EQ(got[0].size(), reference[0].size());
                    std::int64_t worst = 0;
                    for (unsigned c = 0; c < 2; ++c)
                        for (std::size_t i = 0; i < got[c].size(); ++i)
                            if (!closeEnough(got[c][i], reference[c][i]))
                                worst = std::max<std::int64_t>(worst, ulpsApart(got[c][i], reference[c][i]));
                    EXPECT_LE(worst, 1);
                }
                Sinc::use(chosen);
            }
}
