// The take hand-off between the render thread and the worker.
#include "sampler/recorderjob.h"

#include "tests/sampler/recorder/recorderfixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using QX::Sampler;
using Stream = Sampler::ChunkStream;
namespace job = QX::recorder_job;

std::vector<float> ramp(std::size_t n, float scale = 1.0f / 65536.0f, float offset = 0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = offset + float(i % 65521) * scale;
    return v;
}

// Feeds the stream the way a render callback would, in blocks of a fixed size with a shorter last
// one. The block must be above zero or the loop never advances, and r must be at least as long as
// l.
void appendAll(Stream& s, std::vector<float> const& l, std::vector<float> const& r, int block) {
    for (std::size_t at = 0; at < l.size(); at += std::size_t(block)) {
        const int n = int(std::min<std::size_t>(std::size_t(block), l.size() - at));
        // Both pointers are passed even to one-channel streams, whose tests simply give the same
        // ramp twice.
        const float* ch[2] = {l.data() + at, r.data() + at};
        s.append(ch, n);
    }
}

TEST(ChunkStream, ConsumesWhatWasAppendedInOrderAcrossChunks) {
    std::recursive_mutex lock;
    Stream s(2);
    const auto l = ramp(150000), r = ramp(150000, -1.0f / 65536.0f);
    appendAll(s, l, r, 1000);
    // Producer and consumer share one thread here, so the stream is closed before it is read. The
    // limit of 1 << 30 frames is far above the 150000 appended, so the end of the take stops
    // produce, not the limit.
    s.close();
    std::vector<float> gotL, gotR;
    const int passed = s.produce(lock, 1 << 30, [&](float const* const* ch, int n) {
        // The callback may get the take in several pieces, so it collects them and the whole is
        // compared afterwards.
        gotL.insert(gotL.end(), ch[0], ch[0] + n);
        gotR.insert(gotR.end(), ch[1], ch[1] + n);
    });
    EXPECT_EQ(passed, 150000);
    EXPECT_EQ(gotL, l);
    EXPECT_EQ(gotR, r);
    EXPECT_TRUE(s.ended());
    EXPECT_FALSE(s.skip(lock, 10));
}

TEST(ChunkStream, SkipDropsFramesAndReportsTheEnd) {
    std::recursive_mutex lock;
    Stream s(1);
    const auto l = ramp(1000);
    appendAll(s, l, l, 100);
    s.close();
    // Of 1000 frames, 400 are dropped and frames 400 to 409 are read. That leaves 590, so the last
    // skip of 5000 runs into the end and returns false.
    EXPECT_TRUE(s.skip(lock, 400));
    std::vector<float> got;
    s.produce(lock, 10, [&](float const* const* ch, int n) { got.insert(got.end(), ch[0], ch[0] + n); });
    EXPECT_EQ(got, std::vector<float>(l.begin() + 400, l.begin() + 410));
    EXPECT_FALSE(s.skip(lock, 5000));
}

TEST(ChunkStream, TakeOfExactlyOneChunkMakesOneWaveOfThatLength) {
    recorderfixture::TempFolder temp;
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    std::recursive_mutex lock;
    job::Take take;
    take.lock = &lock;
    take.context = context.get();
    take.samplerate = 44100;
    take.stream = std::make_shared<Stream>(1);
    // The take ends right on a chunk boundary, where an off-by-one would show as a second, empty
    // wave or a missing last chunk.
    const auto l = ramp(Stream::ChunkFrames, 1.0f / 262144.0f);
    appendAll(*take.stream, l, l, 4096);
    take.stream->close();
    const auto waves = job::split(take);
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0]->info().frames, std::uint32_t(Stream::ChunkFrames));
    EXPECT_EQ(waves[0]->name, "New Sample ");
    EXPECT_EQ(temp.files(), 0u); // the file went; the wave reads through its open handle
    const auto got = recorderfixture::samples(*waves[0]);
    ASSERT_EQ(got.size(), l.size());
    for (std::size_t i = 0; i < l.size(); i += 997) EXPECT_NEAR(got[i], l[i], 1.0 / 32768) << i;
}

TEST(ChunkStream, WorkerWaitsForTheRenderThreadUnderThePluginLock) {
    recorderfixture::TempFolder temp;
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    std::recursive_mutex lock;
    job::Take take;
    take.lock = &lock;
    take.context = context.get();
    take.samplerate = 48000;
    auto stream = std::make_shared<Stream>(2);
    take.stream = stream;
    const auto l = ramp(200000, 1.0f / 524288.0f), r = ramp(200000, -1.0f / 524288.0f);
    // The worker starts before anything is appended, so split has to wait for its data. It uses
    // take by reference, so take must live until the future has been collected.
    auto future = std::async(std::launch::async, [&take] { return job::split(take); });
    for (std::size_t at = 0; at < l.size(); at += 512) {
        const int n = int(std::min<std::size_t>(512, l.size() - at));
        const float* ch[2] = {l.data() + at, r.data() + at};
        // The lock is held for one block at a time and released in between, which gives the worker
        // its chance to read. The loop makes 390 blocks of 512 and a last one of 320.
        std::lock_guard hold(lock);
        stream->append(ch, n);
    }
    {
        std::lock_guard hold(lock);
        stream->close();
    }
    const auto waves = recorderfixture::collect(std::move(future));
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0]->info().frames, 200000u);
    EXPECT_EQ(waves[0]->info().channels, 2);
    // Channel 1 holds the negative ramp, so swapped channels would fail the comparison.
    const auto got = recorderfixture::samples(*waves[0], 1);
    for (std::size_t i = 0; i < r.size(); i += 1009) EXPECT_NEAR(got[i], r[i], 1.0 / 32768) << i;
}

TEST(ChunkStream, PreviousTakeComesFirstAndItsErrorBecomesTheJobs) {
    recorderfixture::TempFolder temp;
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    std::recursive_mutex lock;
    // The take holds plain pointers to the test's lock and context, so it must not outlive them.
    // The stream is already closed, so split can run on the test's own thread.
    auto makeTake = [&](Sampler::Result previous) {
        job::Take take;
        take.lock = &lock;
        take.context = context.get();
        take.samplerate = 44100;
        take.previous = std::move(previous);
        take.stream = std::make_shared<Stream>(1);
        const auto l = ramp(100);
        appendAll(*take.stream, l, l, 100);
        take.stream->close();
        return take;
    };
    std::promise<Sampler::Waves> first;
    auto earlier = KRLib::make_ref<QX::Wave>();
    // The promise is fulfilled before split runs, so waiting for the previous take cannot block.
    first.set_value(Sampler::Waves{earlier});
    auto take = makeTake(first.get_future());
    const auto waves = job::split(take);
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0].get(), earlier.get());

    std::promise<Sampler::Waves> failing;
    // The exception travels inside the earlier future and comes out of split, although this take's
    // own stream is complete.
    failing.set_exception(std::make_exception_ptr(std::runtime_error("Could not parse source: x")));
    auto bad = makeTake(failing.get_future());
    EXPECT_THROW(job::split(bad), std::runtime_error);
}

} // namespace
