// What one voice's render step costs in futures: the ready path that every
// voice takes when its data is there, and the suspended path of a voice that
// waits for the disk.
#include "foundation/future.h"

#include <benchmark/benchmark.h>

namespace {

using namespace KRLib::Async;

void ReadyVoiceChain(benchmark::State& state) {
    int frames = 0;
    for (auto _ : state) {
        auto f = make_ready_future<int, unsigned char>(256, 2)
                     .then([](int n, unsigned char channels) { return static_cast<unsigned long>(n * channels); })
                     .then_wrapped([](Future<unsigned long>&& r) { return r.get(); })
                     .finally([&] { ++frames; });
        benchmark::DoNotOptimize(f.get());
    }
    benchmark::DoNotOptimize(frames);
}
BENCHMARK(ReadyVoiceChain);

void SuspendedContinuation(benchmark::State& state) {
    NoPoll none;
    Scheduler scheduler(none);
    Scheduler::Enable enable(scheduler);
    const int voices = int(state.range(0));
    std::vector<Promise<int>> promises(voices);
    std::vector<Future<int>> results(voices);
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            promises[v] = Promise<int>();
            results[v] = promises[v].get_future().then([](int n) { return n + 1; });
        }
        for (int v = 0; v < voices; ++v) promises[v].set_value(v);
        scheduler.run(Deadline{});
        for (auto& r : results) benchmark::DoNotOptimize(r.get());
    }
    state.SetItemsProcessed(state.iterations() * voices);
}
BENCHMARK(SuspendedContinuation)->Arg(128);

} // namespace
