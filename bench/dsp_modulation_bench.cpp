// Filters and modulators of one voice. Filters: frames per second of a stereo
// voice at 48 kHz through each type and slope, with the cutoff modulated every
// 32 frames (a slow sweep, so the glide and coefficient updates run as they
// do under an LFO); "voices" = frames per second / 48000. Modulation: the
// cost of one 32-frame modulation step of 3 envelopes, 2 LFOs and 3 step
// sequencers, with and without the per-block loads amortised over 16 steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/dsp/bassline.h"
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/envelope.h"
#include "plugin/dsp/lfo.h"
#include "plugin/dsp/stepsequencer.h"
#include "plugin/dsp/svf.h"
#include "bench/dspbenchcontext.h"
#include "plugin/dspcontext.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Filters;
using namespace ZEZuvu::Modulation;

namespace {

constexpr int Block = 512;
// Block has to stay a multiple of Step: 512 / 32 = 16 modulation values per block, which sizes the
// cutoff and zero streams.
constexpr int Step = 32;
constexpr double Rate = 48000;

// Besides filling in the rates, the call sets the denormal mode, so each benchmark makes it before
// its processors run. At 48 kHz ratioToRate is 44100 / 48000 = 0.91875.
DSPContext benchContext() { return QXBench::dspContext(Rate); }

// Input and cutoff streams made in advance; each block copies the next
// stretch in (cheap next to the filter) so the timed loop is the render's.
struct StereoVoice {
    // 64 blocks of 512 frames give 32768 source frames and 1024 sweep values. The sweep is one
    // full sine cycle, so the cutoff does not jump when the blocks wrap round.
    static constexpr int Blocks = 64;
    std::vector<float> source, sweep, left, right, zero;
    // Points into this object's own left and right buffers; a copy of the struct would still point
    // at the buffers of the original.
    float* channels[2];
    float const* cutoff = nullptr;
    int block = 0;

    StereoVoice()
        : source(Block * Blocks), sweep(Blocks * Block / Step), left(Block), right(Block), zero(Block / Step, 0.f) {
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::sin(0.05f * float(i)) * 0.3f;
        // A 0.75 Hz sweep of +-2 kHz over the 64 blocks.
        for (std::size_t k = 0; k < sweep.size(); ++k)
            sweep[k] = 2000 * std::sin(float(6.2831853 * double(k) / double(sweep.size())));
        channels[0] = left.data();
        channels[1] = right.data();
    }
    // Refills both channels with the same stretch, since the filters are handed these buffers to
    // work on and the last block's result must not become the next input. Block 3, for example,
    // takes frames 1536 to 2047 and sweep values 48 to 63; after block 63 it starts again at 0.
    void next() {
        const std::size_t b = std::size_t(block++ % Blocks);
        std::copy_n(source.begin() + std::ptrdiff_t(b * Block), Block, left.begin());
        std::copy_n(source.begin() + std::ptrdiff_t(b * Block), Block, right.begin());
        cutoff = sweep.data() + b * (Block / Step);
    }
};

// Items are frames, not samples, so the second channel adds nothing. The voices counter is seconds
// of audio rendered per second of run time: a block lasts 512 / 48000 = 10.67 ms, so at 10 µs per
// block it reads about 1067.
void finish(benchmark::State& state) {
    state.SetItemsProcessed(std::int64_t(state.iterations()) * Block);
    state.counters["voices"] =
        benchmark::Counter(double(state.iterations()) * Block / Rate, benchmark::Counter::kIsRate);
}

void BM_Biquad(benchmark::State& state) {
    auto ctx = benchContext();
    Biquad::Params p;
    p.type.value(int(state.range(0)));
    p.poles.value(int(state.range(1)));
    p.cutoff = 3000;
    p.resonance = 0.5f;
    p.drive = 0.2f;
    Biquad::Modulator m;
    // The settings are loaded before the trigger, so the filter starts from them and not from
    // defaults.
    m.load(ctx, p);
    m.trigger();
    StereoVoice v;
    for (auto _ : state) {
        v.next();
        // Repeated inside the timed loop although the settings stay the same, so the result
        // includes the per-block load as well as the filtering.
        m.load(ctx, p);
        m.process(ctx, v.channels, 0, Block, Step, 2, v.cutoff, v.zero.data(), v.zero.data());
        benchmark::DoNotOptimize(v.left.data());
    }
    finish(state);
    state.SetLabel(std::string(Biquad::type_table().name(std::size_t(state.range(0)))) + " " +
                   std::string(Biquad::poles_table().name(std::size_t(state.range(1)))));
}

void BM_Svf(benchmark::State& state) {
    auto ctx = benchContext();
    SvfLTP::Params p;
    p.type.value(int(state.range(0)));
    p.slope.value(int(state.range(1)));
    p.cutoff = 3000;
    p.resonance = 0.5f;
    p.drive = 0.2f;
    SvfLTP::Modulator m;
    m.load(ctx, p);
    m.trigger();
    StereoVoice v;
    for (auto _ : state) {
        v.next();
        m.load(ctx, p);
        // Only the cutoff moves; the two other modulation streams are the shared zeros, one value
        // per step.
        m.process(ctx, v.channels, 0, Block, Step, 2, v.cutoff, v.zero.data(), v.zero.data());
        benchmark::DoNotOptimize(v.left.data());
    }
    finish(state);
    state.SetLabel(std::string(SvfLTP::type_table().name(std::size_t(state.range(0)))) + " " +
                   std::string(SvfLTP::slope_table().name(std::size_t(state.range(1)))));
}

void BM_Bassline(benchmark::State& state) {
    auto ctx = benchContext();
    Bassline::Params p;
    p.cutoff = 3000;
    p.resonance = 0.7f;
    Bassline::Modulator m;
    m.load(ctx, p);
    m.trigger();
    StereoVoice v;
    for (auto _ : state) {
        v.next();
        m.load(ctx, p);
        // Takes separate input and output arrays; passing the same one twice makes it work in
        // place, like the other filters here.
        m.process(ctx, v.channels, v.channels, 0, Block, Step, 2, v.cutoff, v.zero.data());
        benchmark::DoNotOptimize(v.left.data());
    }
    finish(state);
}

struct Modulators {
    DSPContext ctx = benchContext();
    Env::AmpParams ampParams = Env::amplitude_envelope();
    Env::ModParams modParams = Env::modulation_envelope();
    LFO::VoiceParams lfoParams;
    Seq::Params seqParams;
    Env::AmpEnvelope amp;
    Env::ModEnvelope env1, env2;
    LFO::Modulator<LFO::VoiceParams> lfo1, lfo2;
    Seq::Modulator seq1, seq2, seq3;

    Modulators() {
        modParams.times = {50.f, 5000.f, 200.f};
        modParams.levels = {0.f, 1.f, 0.5f, 0.f};
        lfoParams.rate = 3.f;
        seqParams.size(Seq::Steps32);
        seqParams.type(LFO::Sinus);
        seqParams.interpolation.value(Seq::Smooth);
        // The parameters are complete by now, and the triggers below come after the load so that
        // they start from loaded settings.
        load();
        amp.trigger(true);
        env1.trigger(true);
        env2.trigger(true);
        lfo1.trigger(ctx, lfoParams, std::nullopt);
        lfo2.trigger(ctx, lfoParams, std::nullopt);
        seq1.trigger(ctx, seqParams, std::nullopt);
        seq2.trigger(ctx, seqParams, std::nullopt);
        seq3.trigger(ctx, seqParams, std::nullopt);
    }
    // Takes in the parameters without triggering, so it can run before each block while the
    // modulators carry on from where they are.
    void load() {
        amp.load(ctx, ampParams);
        env1.load(ctx, modParams);
        env2.load(ctx, modParams);
        lfo1.load(ctx, lfoParams);
        lfo2.load(ctx, lfoParams);
        seq1.load(ctx, seqParams);
        seq2.load(ctx, seqParams);
        seq3.load(ctx, seqParams);
    }
    // Returns the sum of all eight outputs, so that keeping this one value stops the compiler from
    // dropping any modulator's work.
    float tick() {
        return amp.tick(Step) + env1.tick(Step) + env2.tick(Step) + lfo1.tick(Step) + lfo2.tick(Step) +
               seq1.tick(Step) + seq2.tick(Step) + seq3.tick(Step);
    }
};

void BM_ModulationStep(benchmark::State& state) {
    Modulators m;
    // The modulators are triggered once, in the constructor, and run on through the whole
    // measurement. One iteration is one step.
    for (auto _ : state) benchmark::DoNotOptimize(m.tick());
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

// Loads before every block of 16 steps, as the engine does.
void BM_ModulationStepWithLoads(benchmark::State& state) {
    Modulators m;
    for (auto _ : state) {
        m.load();
        for (int i = 0; i < Block / Step; ++i) benchmark::DoNotOptimize(m.tick());
    }
    // Counts steps, 16 per iteration, so the rate compares directly with BM_ModulationStep; the
    // difference per step is a sixteenth of one load.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * (Block / Step));
}

// Types count from 1, leaving out type 0, and each is paired with slopes 0 to 2. The order {type,
// slope} matches range(0) and range(1) in the benchmarks: 8 types make 24 runs, 9 make 27.
void filterArgs(benchmark::internal::Benchmark* b, int types) {
    for (int t = 1; t <= types; ++t)
        for (int s = 0; s < 3; ++s) b->Args({t, s});
}

} // namespace

// Apply passes its callback only the benchmark, so the lambda adds the number of types.
BENCHMARK(BM_Biquad)->Apply([](auto* b) { filterArgs(b, 8); });
BENCHMARK(BM_Svf)->Apply([](auto* b) { filterArgs(b, 9); });
BENCHMARK(BM_Bassline);
BENCHMARK(BM_ModulationStep);
BENCHMARK(BM_ModulationStepWithLoads);
