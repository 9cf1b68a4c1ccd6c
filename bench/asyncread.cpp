// Throughput of asynchronous file reads: a 64 MB file read in 256 KiB
// pieces through four cursors kept in flight, as the disk streamer does.
#include "foundation/asyncio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace KRLib::Async;

constexpr std::size_t kFileSize = 64 << 20;
// The file is a whole number of pieces: 64 MiB / 256 KiB = 256 reads, the last ending exactly at
// the file's end.
constexpr std::size_t kPiece = 256 << 10;

std::string makeFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx_bench_asyncread.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> block(1 << 20, 'q');
    for (std::size_t i = 0; i < kFileSize / block.size(); ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    return path;
}

void AsyncReadThroughput(benchmark::State& state) {
    const std::string path = makeFile();
    IO::IOPollQueue queue;
    Scheduler scheduler(queue);
    Scheduler::Enable enable(scheduler);
    IO::FileReader reader{KRLib::FS::Filename(path)};
    std::vector<IO::Cursor> cursors;
    // All four exist before the first read starts, because the callbacks hold references to the
    // elements and growing the vector could move them.
    for (int i = 0; i < 4; ++i) cursors.emplace_back(kPiece);
    for (auto _ : state) {
        std::size_t next = 0, total = 0;
        // A std::function so that the completion callback can call it again by name. The offset
        // advances before the read is issued, so the cursors claim separate pieces: 0, 256, 512
        // and 768 KiB at first.
        std::function<void(IO::Cursor&)> start = [&](IO::Cursor& cursor) {
            if (next >= kFileSize) return;
            std::size_t at = next;
            next += kPiece;
            reader.read(cursor, std::int64_t(at), kPiece).then([&](unsigned char*, std::uint64_t count) {
                total += count;
                start(cursor);
            });
        };
        for (auto& cursor : cursors) start(cursor);
        // The callbacks refer to locals of this iteration, so the reads have to complete here,
        // before those go out of scope.
        scheduler.run(Deadline{});
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kFileSize));
    ::unlink(path.c_str());
}
BENCHMARK(AsyncReadThroughput)->Unit(benchmark::kMillisecond);

} // namespace
