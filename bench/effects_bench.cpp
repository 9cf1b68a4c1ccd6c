// The cost of every effect type: one stereo processor made by type, with the
// settings of a new effect, rendering one second of 48 kHz audio in blocks
// of 64 and of 512 frames, with a modulation step of 32 as a voice insert
// uses. "realtime%" is the share of one core, in percent, that a second of
// audio takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "plugin/denormals.h"
#include "plugin/dsp/unit.h"
#include "plugin/dspcontext.h"

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace {

constexpr double Rate = 48000;

void BM_Effect(benchmark::State& state) {
    auto const type = Unit::Type(state.range(0));
    auto const block = std::size_t(state.range(1));
    DSPContext context(0, 0);
    context.samplerate = Rate;
    context.period = 1 / Rate;
    context.ratioToRate = 44100 / Rate;
    context.ratioFromRate = Rate / 44100;
    context.blocksize = int(block);
    auto unit = Unit::create(type);
    ProcessorPtr proc = unit->effect().newProcessor(context);
    state.SetLabel(std::string(Unit::type_name(type)));
    flush_denormals();

    std::size_t const second = std::size_t(Rate);
    std::vector<float> left(second), right(second);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = float(0.5 * std::sin(2 * M_PI * 220 * double(i) / Rate));
        right[i] = float(0.5 * std::sin(2 * M_PI * 331 * double(i) / Rate));
    }
    std::vector<float> outLeft(left.size()), outRight(left.size());
    float const* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    std::vector<float> mod(block / 32 + 1, 0.0f);

    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (std::size_t first = 0; first < left.size(); first += block)
            proc->process(in, out, first, std::min(block, left.size() - first), 32, 2, mod.data(), mod.data());
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Percent of one core that one second of audio takes.
    state.counters["realtime%"] = 100 * seconds / double(state.iterations());
}

void effectArguments(benchmark::internal::Benchmark* b) {
    for (int t = 0; t < Unit::TypeCount; ++t)
        for (int block : {64, 512}) b->Args({t, block});
}

} // namespace

BENCHMARK(BM_Effect)->Apply(effectArguments)->ArgNames({"type", "block"})->Unit(benchmark::kMillisecond);
