// How many concurrent streams the disk streamer keeps fed: N voices each
// pull blocks of 512 frames from their own ring on this (render) thread
// while the worker reads a stereo 16-bit file from the page cache. Reports
// frames delivered per second over all voices.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/scheduler.h"
#include "plugin/wave/streamer.h"
#include "plugin/wave/wav.h"

using namespace ZEZuvu::Wave;
using KRLib::Async::Deadline;
using KRLib::Async::Scheduler;

namespace {

constexpr std::uint32_t Frames = 44100 * 30;

const std::string& benchFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp ? tmp : "/tmp") + "/qx_wavestream_bench_" + std::to_string(::getpid()) + ".wav";
        DataInfo info;
        info.frames = info.end = Frames;
        info.rate = 44100;
        info.channels = 2;
        info.bits = 16;
        info.format = AudioFormat::Pcm;
        Data d(Frames, 2);
        for (std::uint32_t i = 0; i < Frames; ++i) d.channel(0)[i] = d.channel(1)[i] = float(i % 2000) / 2000.0f - 0.5f;
        KRLib::IO::FileOutStream out{KRLib::FS::Filename(p)};
        KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
        WavSink sink(writer);
        sink.put(RamSource(info, d));
        sink.close();
        std::atexit([] { std::filesystem::remove(benchFile()); });
        return p;
    }();
    return path;
}

void StreamsKeptFed(benchmark::State& state) {
    const int voices = int(state.range(0));
    File file{KRLib::FS::Filename(benchFile())};
    auto stream = file.source()->stream();
    Streamer streamer(128, 16384);
    Scheduler scheduler(streamer);
    Scheduler::Enable current(scheduler);
    std::vector<Streamer::Buffer> buffers;
    std::vector<std::uint32_t> read(voices, 0);
    for (int v = 0; v < voices; ++v)
        buffers.push_back(streamer.trigger(Range(0, Frames), LoopBase(0, Frames, LoopBase::Forward), stream,
                                           std::uint32_t(v) * 4410, 4, 1));
    std::int64_t delivered = 0;
    float sink = 0;
    for (auto _ : state) {
        // One block of every voice, as a render call does.
        for (int v = 0; v < voices; ++v) {
            auto f = buffers[v].fill(512);
            if (!f.available()) scheduler.run(Deadline{});
            auto [ring, ended] = f.get();
            if (!ring) continue;
            const std::uint32_t end = ring->end.load();
            std::uint32_t& r = read[v];
            if (r < ring->start.load()) r = ring->start.load();
            const std::uint32_t stop = std::min(end, r + 512);
            for (; r != stop; ++r) sink += ring->channel(0)[r & ring->mask()];
            ring->start.store(r - 4);
            delivered += 512;
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["frames/s"] = benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
}
BENCHMARK(StreamsKeptFed)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->UseRealTime();

} // namespace
