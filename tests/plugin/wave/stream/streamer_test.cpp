#include "plugin/wave/streamer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "plugin/wave/wav.h"
#include "tests/plugin/wave/wavwrite.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu::Wave;
using KRLib::Async::Deadline;
using KRLib::Async::Scheduler;

namespace {

// A mono 16-bit file whose frame i holds the value i, so every streamed
// sample names the wave frame it came from.
std::filesystem::path countingFile(const qxtest::TempDir& dir, unsigned frames) {
    DataInfo info;
    info.frames = info.end = frames;
    info.rate = 44100;
    info.channels = 1;
    info.bits = 16;
    info.format = AudioFormat::Pcm;
    Data d(frames, 1);
    for (unsigned i = 0; i < frames; ++i) d.channel(0)[i] = float(i) / 32768.0f;
    const auto path = dir / "count.wav";
    wavfixture::writeWave(path, info, d);
    return path;
}

std::shared_ptr<Stream> streamOf(const std::filesystem::path& path) {
    File file{KRLib::FS::Filename(path.string())};
    return file.source()->stream();
}

int frameOf(float x) { return int(std::lround(x * 32768.0f)); }

// Plays a buffer to its end as a streaming voice does: requests of a
// quarter ring, reads [start, end), moves start. Stops after `limit` frames.
std::vector<int> play(Streamer& streamer, Streamer::Buffer& buffer, std::size_t limit = 100000) {
    Scheduler scheduler(streamer);
    Scheduler::Enable current(scheduler);
    std::vector<int> out;
    std::uint32_t read = 0;
    bool first = true;
    while (out.size() < limit) {
        const std::uint32_t want = std::min(std::max(buffer.size() / 4, 512u), buffer.maxFrames() - 1);
        auto f = buffer.fill(want);
        scheduler.run(Deadline{});
        EXPECT_TRUE(f.available());
        if (!f.available()) break;
        auto [ring, ended] = f.get();
        if (!ring) break;
        if (first) {
            read = ring->start.load();
            first = false;
        }
        const std::uint32_t end = ring->end.load();
        for (; read != end && out.size() < limit; ++read) out.push_back(frameOf(ring->channel(0)[read & ring->mask()]));
        ring->start.store(read - std::min(read - ring->start.load(), buffer.padding()));
        if (ended && read == ring->end.load()) break;
    }
    return out;
}

// How a voice may top the ring up between its own requests.
enum class TopUp { Fully, ByOneFrame, NotAtAll };

const char* nameOf(TopUp t) {
    return t == TopUp::Fully ? "fully" : t == TopUp::ByOneFrame ? "by one frame" : "not at all";
}

// Asks for `frames` and lets the worker fill them.
void fillOnce(Scheduler& scheduler, Streamer::Buffer& buffer, std::uint32_t frames) {
    auto f = buffer.fill(frames);
    scheduler.run(Deadline{});
    ASSERT_TRUE(f.available());
    f.get();
}

// Asks for the ring's whole free space (as a benchmark does between
// blocks), for one frame more than it holds, or for nothing, and waits for it.
void topUp(Scheduler& scheduler, Streamer::Buffer& buffer, TopUp how) {
    if (how == TopUp::NotAtAll) return;
    std::uint32_t want = buffer.maxFrames() - 1;
    if (how == TopUp::ByOneFrame) {
        auto now = buffer.fill(0);
        if (!now.available()) scheduler.run(Deadline{});
        ASSERT_TRUE(now.available());
        auto [ring, ended] = now.get();
        if (!ring || ended) return;
        want = std::min(want, ring->end.load() - ring->start.load() + 1);
    }
    fillOnce(scheduler, buffer, want);
}

std::vector<int> span(int from, int to) { // inclusive, either direction
    std::vector<int> v;
    for (int i = from;; i += from <= to ? 1 : -1) {
        v.push_back(i);
        if (i == to) break;
    }
    return v;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

} // namespace

TEST(Streamer, PlaysARangeForwardThenEnds) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 20000));
    Streamer streamer(4, 4096);
    auto buffer = streamer.trigger(Range(100, 15000), LoopBase(), stream, 100, 4, 1);
    EXPECT_EQ(play(streamer, buffer), span(100, 14999));
}

TEST(Streamer, ForwardLoopWithRepeatTwoPlaysThreeTimes) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(4, 2048);
    LoopBase loop(1000, 3000, LoopBase::Forward);
    loop.repeat = 2;
    auto buffer = streamer.trigger(Range(0, 5000), loop, stream, 0, 4, 1);
    EXPECT_EQ(play(streamer, buffer), concat({span(0, 2999), span(1000, 2999), span(1000, 2999), span(3000, 4999)}));
}

TEST(Streamer, ForwardLoopWithoutRepeatLoopsUntilTheVoiceEnds) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(4, 2048);
    auto buffer = streamer.trigger(Range(0, 5000), LoopBase(1000, 1500, LoopBase::Forward), stream, 0, 4, 1);
    const auto out = play(streamer, buffer, 6000);
    std::vector<int> expected = span(0, 1499);
    while (expected.size() < 6000) expected = concat({expected, span(1000, 1499)});
    EXPECT_EQ(out, expected);
}

TEST(Streamer, BidirectionalLoopTurnsAtBothEndsCountingEachTurn) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(4, 2048);
    LoopBase loop(1000, 2000, LoopBase::Bidirectional);
    loop.repeat = 3;
    auto buffer = streamer.trigger(Range(0, 3000), loop, stream, 0, 4, 1);
    // Forward to the end, back to the start, forward to the end, and (the
    // third turn ends the loop) back down and out of the range's start.
    EXPECT_EQ(play(streamer, buffer), concat({span(0, 1999), span(1999, 1000), span(1000, 1999), span(1999, 0)}));
}

TEST(Streamer, ReverseTriggerPlaysBackwardsAndFindsDecreasingFrames) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(4, 2048);
    auto buffer = streamer.trigger(Range(0, 6000), LoopBase(), stream, 6000, 4, -1);
    EXPECT_EQ(play(streamer, buffer), span(5999, 0));

    auto again = streamer.trigger(Range(0, 6000), LoopBase(), stream, 6000, 4, -1);
    Scheduler scheduler(streamer);
    Scheduler::Enable current(scheduler);
    ASSERT_NO_FATAL_FAILURE(fillOnce(scheduler, again, 1000));
    EXPECT_EQ(again.samplePos(0), 6000u);
    EXPECT_GT(again.samplePos(100), again.samplePos(500));
}

TEST(Streamer, AStreamWhoseFileVanishesEndsInSilence) {
    qxtest::TempDir dir;
    const auto path = countingFile(dir, 200000);
    auto stream = streamOf(path);
    Streamer streamer(2, 4096);
    auto buffer = streamer.trigger(Range(0, 200000), LoopBase(), stream, 0, 4, 1);
    Scheduler scheduler(streamer);
    Scheduler::Enable current(scheduler);
    ASSERT_NO_FATAL_FAILURE(fillOnce(scheduler, buffer, 1000));
    std::filesystem::resize_file(path, 1000);
    std::filesystem::remove(path);
    // Playing on must end (not hang), with at most what was read before.
    const auto out = play(streamer, buffer, 400000);
    EXPECT_LT(out.size(), 200000u);
    auto last = buffer.fill(10);
    scheduler.run(Deadline{});
    ASSERT_TRUE(last.available());
    EXPECT_TRUE(std::get<1>(last.get()));
}

TEST(Streamer, BufferHandleEdgeCases) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(3, 1024);
    auto empty = streamer.trigger(Range(5, 5), LoopBase(), stream, 5, 4, 1);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.maxFrames(), 0u);
    EXPECT_EQ(empty.samplePos(3), 0u);
    auto none = empty.fill(10);
    ASSERT_TRUE(none.available());
    auto [ring, ended] = none.get();
    EXPECT_EQ(ring, nullptr);
    EXPECT_TRUE(ended);

    std::vector<Streamer::Buffer> all;
    for (int i = 0; i < 3; ++i) all.push_back(streamer.trigger(Range(0, 8000), LoopBase(), stream, 0, 16, 1));
    try {
        streamer.trigger(Range(0, 8000), LoopBase(), stream, 0, 16, 1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No stream buffers available");
    }
    EXPECT_EQ(all[0].maxFrames(), 1008u);
    EXPECT_THROW(all[0].fill(1008), std::invalid_argument);

    Scheduler scheduler(streamer);
    Scheduler::Enable current(scheduler);
    auto pending = all[0].fill(1007);
    // A second request while the first waits is refused, unless the worker
    // has meanwhile put the frames it asks for in the ring: the same size
    // is met only once the first request is.
    try {
        auto again = all[0].fill(1007);
        EXPECT_TRUE(again.available());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Already waiting?");
    }
    scheduler.run(Deadline{});
    ASSERT_TRUE(pending.available());
    pending.get();
    auto satisfied = all[0].fill(500);
    EXPECT_TRUE(satisfied.available());

    // A request for nothing at ring position 0, made before the worker has
    // taken the trigger, is met by the first frame.
    all[2].discard();
    all[2] = streamer.trigger(Range(0, 8000), LoopBase(), stream, 0, 16, 1);
    auto nothing = all[2].fill(0);
    scheduler.run(Deadline{});
    ASSERT_TRUE(nothing.available());
    EXPECT_FALSE(std::get<1>(nothing.get()));

    // Discarding a buffer with a fill pending leaves nothing waiting.
    auto waiting = all[1].fill(1000);
    all[1].discard();
    scheduler.run(Deadline{});
    all[1] = streamer.trigger(Range(0, 8000), LoopBase(), stream, 0, 16, 1);
    EXPECT_FALSE(all[1].empty());
}

TEST(Streamer, DestroyingTheStreamerWithActiveReadersStopsTheWorker) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 100000));
    std::vector<Streamer::Buffer> buffers;
    auto streamer = std::make_unique<Streamer>(8, 4096);
    for (int i = 0; i < 8; ++i) buffers.push_back(streamer->trigger(Range(0, 100000), LoopBase(), stream, i * 100, 4, 1));
    for (auto& b : buffers) b = Streamer::Buffer(); // discard, worker still busy
    streamer.reset();
    SUCCEED();
}

TEST(StreamBuffer, InsertAcrossTheRingEndKeepsEveryFrameAtItsPosition) {
    EXPECT_THROW(StreamBuffer(1000), std::invalid_argument);
    ZEZuvu::Sample::ConverterImpl<ZEZuvu::Sample::TPCMLoader<KRLib::IO::LE, 1>> bytes;
    std::vector<unsigned char> data;
    for (int i = 0; i < 10; ++i) data.push_back(static_cast<unsigned char>(128 + i));
    for (bool reverse : {false, true}) {
        StreamBuffer ring(16);
        ring.start = 10;
        EXPECT_EQ(ring.insert(data.data(), data.size(), bytes, 0, 1, 12, reverse), 10u);
        for (std::uint32_t p = 12; p < 22; ++p) {
            const int expected = reverse ? 9 - int(p - 12) : int(p - 12);
            EXPECT_EQ(std::lround(ring.channel(0)[p & ring.mask()] * 128.0f), expected) << p << reverse;
        }
        EXPECT_THROW(ring.insert(data.data(), data.size(), bytes, 0, 1, 20, reverse), std::out_of_range);
    }
}

TEST(Streamer, BackwardLoopPlayedForwardTurnsThenJumpsBackToItsEnd) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(2, 2048);
    LoopBase loop(1000, 1200, LoopBase::Backward);
    loop.repeat = 3;
    auto buffer = streamer.trigger(Range(0, 3000), loop, stream, 0, 4, 1);
    // Turn at the end (1), jump from the start to the end (2, 3: leaves the
    // loop) and play backwards out of the range.
    EXPECT_EQ(play(streamer, buffer),
              concat({span(0, 1199), span(1199, 1000), span(1199, 1000), span(1199, 0)}));
}

TEST(Streamer, LoopChangeToASliceEndsAtTheSlicesEnd) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(2, 2048);
    auto buffer = streamer.trigger(Range(0, 8000), LoopBase(), stream, 0, 4, 1);
    Scheduler scheduler(streamer);
    Scheduler::Enable current(scheduler);
    ASSERT_NO_FATAL_FAILURE(fillOnce(scheduler, buffer, 100));
    buffer.loop(LoopBase(0, 3000, LoopBase::Slice));
    const auto out = play(streamer, buffer);
    EXPECT_EQ(out, span(0, 2999));
}

// A loop without frames, or one that reaches past the range it would hold
// the stream in, plays as no loop, as a note started with it plays: the
// stream runs to the range's end and stops there, whether the loop came
// with the trigger or as a change while the stream plays.
TEST(Streamer, LoopsWithoutFramesOrBeyondTheRangePlayAsNoLoop) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 20000));
    struct Case {
        LoopBase loop;
        Range range;
    };
    const Case cases[] = {
        {LoopBase(5000, 5000, LoopBase::Forward), Range(0, 20000)},
        {LoopBase(5000, 5000, LoopBase::Bidirectional), Range(0, 20000)},
        {LoopBase(6000, 3000, LoopBase::Forward), Range(0, 20000)},
        {LoopBase(2000, 15000, LoopBase::Forward), Range(0, 10000)},
    };
    for (const Case& c : cases) {
        for (bool change : {false, true}) {
            SCOPED_TRACE(std::to_string(c.loop.start) + "-" + std::to_string(c.loop.end) + (change ? " changed" : " triggered"));
            Streamer streamer(2, 1024);
            auto buffer = streamer.trigger(c.range, change ? LoopBase() : c.loop, stream, 0, 4, 1);
            if (change) {
                Scheduler scheduler(streamer);
                Scheduler::Enable current(scheduler);
                ASSERT_NO_FATAL_FAILURE(fillOnce(scheduler, buffer, 100));
                buffer.loop(c.loop);
            }
            EXPECT_EQ(play(streamer, buffer, 40000), span(int(c.range.start), int(c.range.end) - 1));
        }
    }
}

TEST(Streamer, CrossfadeBlendsTowardsTheMaterialOneLoopEarlier) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(2, 2048);
    LoopBase loop(1000, 2000, LoopBase::Forward);
    loop.xfade = 100;
    loop.repeat = 1;
    auto buffer = streamer.trigger(Range(0, 3000), loop, stream, 0, 4, 1);
    const auto out = play(streamer, buffer);
    ASSERT_EQ(out.size(), 4000u);
    // Outside the zone the frames are untouched; at the loop end (t = 0) the
    // material one loop length earlier has replaced them; halfway in, an
    // even mix of x and x - 1000 weighted by t^2 = 1/4.
    EXPECT_EQ(out[1800], 1800);
    EXPECT_EQ(out[1999], 999); // t = -0.01: almost all of frame 999
    EXPECT_NEAR(out[1950], 0.25 * 1950 + 0.75 * 950, 1.0);
    EXPECT_EQ(out[2000], 1000); // after the jump
}

TEST(Streamer, AZeroWidthCrossfadeNeverBlends) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(2, 2048);
    LoopBase loop(1000, 2000, LoopBase::Forward);
    loop.repeat = 1;
    auto buffer = streamer.trigger(Range(0, 3000), loop, stream, 500, 4, 1);
    EXPECT_EQ(play(streamer, buffer), concat({span(500, 1999), span(1000, 2999)}));
}

TEST(Streamer, FillsTheRingAlreadyHoldsAllocateNothing) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 8000));
    Streamer streamer(2, 2048);
    auto buffer = streamer.trigger(Range(0, 8000), LoopBase(), stream, 0, 4, 1);
    Scheduler scheduler(streamer);
    Scheduler::Enable current(scheduler);
    ASSERT_NO_FATAL_FAILURE(fillOnce(scheduler, buffer, 1000));
    std::size_t allocations;
    {
        qxtest::AllocationScope scope;
        for (int i = 0; i < 10; ++i) {
            auto again = buffer.fill(500);
            if (!again.available()) break;
            again.get();
            (void)buffer.samplePos(100);
        }
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
}

// Notes that start and end faster than the worker comes round (a loaded
// machine keeps it from running for many blocks) trigger the same buffers
// again and again: each new trigger replaces the stale one, so triggering
// never grows the worker's list on the render thread, and the note
// started last plays its own wave from its own position.
TEST(Streamer, TriggersFasterThanTheWorkerAllocateNothingAndTheLastOneWins) {
    qxtest::TempDir dirA, dirB;
    auto a = streamOf(countingFile(dirA, 8000));
    auto b = streamOf(countingFile(dirB, 6000));
    Streamer streamer(2, 2048);
    Streamer::Buffer held = streamer.trigger(Range(0, 8000), LoopBase(), a, 0, 4, 1);
    Streamer::Buffer last;
    std::size_t allocations = 0;
    std::string site;
    {
        qxtest::AllocationTrace trace;
        qxtest::AllocationScope scope;
        for (std::uint32_t i = 0; i < 3000; ++i) {
            const bool second = i % 2 != 0;
            last.discard();
            last = streamer.trigger(second ? Range(0, 6000) : Range(0, 8000), LoopBase(), second ? b : a,
                                    i % 1000, 4, 1);
        }
        allocations = scope.count();
        if (allocations) site = trace.where();
    }
    EXPECT_EQ(allocations, 0u) << site;
    // The 3000th trigger: the second wave from frame 999.
    EXPECT_EQ(play(streamer, last), span(999, 5999));
    EXPECT_EQ(play(streamer, held), span(0, 7999));
}

// A ring topped up to its whole free space between requests never holds
// more than it has room for beside the padding, so the silence after the
// range's end has its place and a full ring is never taken for the end of
// the stream: every pattern of filling plays the whole range.
TEST(Streamer, EveryPatternOfFillingPlaysTheWholeRange) {
    qxtest::TempDir dir;
    auto stream = streamOf(countingFile(dir, 30000));
    Streamer streamer(2, 2048);
    for (TopUp how : {TopUp::Fully, TopUp::ByOneFrame, TopUp::NotAtAll}) {
        for (std::int32_t direction : {1, -1}) {
            SCOPED_TRACE(testing::Message() << nameOf(how) << " direction " << direction);
            auto buffer = streamer.trigger(Range(0, 30000), LoopBase(), stream, direction > 0 ? 0 : 30000, 16,
                                           direction);
            Scheduler scheduler(streamer);
            Scheduler::Enable current(scheduler);
            std::vector<int> out;
            std::uint32_t read = 0;
            bool first = true, ended = false;
            std::uint32_t most = 0;
            while (!ended && out.size() < 40000) {
                topUp(scheduler, buffer, how);
                auto f = buffer.fill(512);
                scheduler.run(Deadline{});
                ASSERT_TRUE(f.available());
                auto [ring, done] = f.get();
                ASSERT_NE(ring, nullptr);
                if (first) read = ring->start.load(), first = false;
                const std::uint32_t end = ring->end.load();
                most = std::max(most, end - ring->start.load());
                // Read a little less than there is, as a voice does.
                const std::uint32_t stop = done ? end : end - std::min<std::uint32_t>(end - read, 100);
                for (; read != stop; ++read) out.push_back(frameOf(ring->channel(0)[read & ring->mask()]));
                if (done && read == end) {
                    for (std::uint32_t k = 0; k < buffer.padding(); ++k)
                        EXPECT_EQ(ring->channel(0)[(end + k) & ring->mask()], 0.0f) << k;
                    ended = true;
                }
                ring->start.store(read - std::min(read - ring->start.load(), buffer.padding()));
            }
            EXPECT_TRUE(ended);
            EXPECT_LE(most, buffer.maxFrames());
            EXPECT_EQ(out, direction > 0 ? span(0, 29999) : span(29999, 0));
        }
    }
}
