// Throughput of the byte streams: small typed writes and reads through the
// in-object buffers, and large reads straight into the caller's memory.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/chunk.h"
#include "foundation/stream.h"

using namespace KRLib::IO;

static void TypedWrites(benchmark::State& state) {
    for (auto _ : state) {
        ByteStream out;
        EWriter<LE> w(out);
        for (int i = 0; i < 65536; ++i) w.write(static_cast<std::uint32_t>(i));
        // The flush pushes out what the small writes left in the buffer, so it belongs to the
        // timed work and comes before data() is read.
        out.flush();
        benchmark::DoNotOptimize(out.data().data());
    }
    state.SetBytesProcessed(state.iterations() * 65536 * 4);
}
BENCHMARK(TypedWrites);

static void TypedReads(benchmark::State& state) {
    std::vector<unsigned char> data(65536 * 4, 1);
    for (auto _ : state) {
        ByteInStream in(data.data(), data.size());
        Reader r(in);
        std::uint32_t sum = 0;
        // Four bytes of 1 read as 0x01010101 in either byte order; the unsigned sum wraps, and
        // handing it to DoNotOptimize keeps the reads alive.
        for (int i = 0; i < 65536; ++i) sum += r.read<std::uint32_t, BE>();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 65536 * 4);
}
BENCHMARK(TypedReads);

static void ChunkWalk(benchmark::State& state) {
    ByteStream out;
    {
        EWriter<LE> w(out);
        for (int i = 0; i < 4096; ++i) {
            // Destroyed at the end of the pass, so one chunk is finished before the next begins.
            FourCCChunkWriter c(w, KRLib::make_fourcc("DATA"));
            w.write(static_cast<std::uint8_t>(i));
        }
    }
    out.flush();
    for (auto _ : state) {
        ByteInStream in(out.data().data(), out.data().size());
        Reader r(in);
        int n = 0;
        // Fewer than 8 bytes left end the walk, so a short tail is not opened as a chunk.
        while (r.avail() >= 8) {
            FourCCChunkMark<LE> m(r, 2);
            m.skip();
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(ChunkWalk);
