// Filter 1 as a voice runs it: a mono (or stereo) voice at 44.1 kHz, one
// modulation value per 32 frames, blocks of 64 or 512 frames. The cutoff
// follows a decaying envelope, so it moves every step and the per-frame glide
// and designs run nearly all the time, as they do on most notes of a General
// MIDI song; the amplitude glide of the voice runs inside the filter's loop.
// "voices" = frames per second / 44100.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/dsp/biquad.h"
#include "bench/dspbenchcontext.h"
#include "plugin/dspcontext.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Filters;

namespace {

constexpr int Step = 32;
constexpr double Rate = 44100;

DSPContext benchContext() { return QXBench::dspContext(Rate); }

enum Motion { Steady, Envelope };

// Args: type, poles, channels, block frames, motion, amplitude ramp (0/1).
void BM_Filter1(benchmark::State& state) {
    const auto type = int(state.range(0)), poles = int(state.range(1));
    const auto channels = std::uint8_t(state.range(2));
    const auto block = std::size_t(state.range(3));
    const auto motion = Motion(state.range(4));
    const bool ramped = state.range(5) != 0;
    auto ctx = benchContext();
    Biquad::Params p;
    p.type.value(type);
    p.poles.value(poles);
    p.cutoff = 800;
    p.resonance = 0.3f;
    Biquad::Modulator m;
    m.load(ctx, p);
    m.trigger();

    // Notes of 16384 frames, each with a cutoff envelope that jumps up and
    // decays by a few percent per step.
    constexpr std::size_t NoteFrames = 16384, NoteSteps = NoteFrames / Step;
    std::vector<float> cutoff(NoteSteps), zero(NoteSteps, 0.f), lane(NoteSteps);
    for (std::size_t k = 0; k < NoteSteps; ++k) {
        cutoff[k] = motion == Envelope ? float(6000 * std::pow(0.97, double(k))) : 0.f;
        lane[k] = float(0.9 * std::pow(0.995, double(k)));
    }
    std::vector<float> source(NoteFrames);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::sin(0.05f * float(i)) * 0.3f;
    std::vector<float> left(block), right(block);
    float* io[2] = {left.data(), right.data()};
    Biquad::InputRamp ramp{0.f, 0.85714287f, 0.14285715f, nullptr};
    std::size_t at = 0;
    for (auto _ : state) {
        if (at + block > NoteFrames) {
            at = 0;
            m.trigger();
            ramp.gain = 0;
        }
        std::copy_n(source.begin() + std::ptrdiff_t(at), block, left.begin());
        if (channels > 1) std::copy_n(source.begin() + std::ptrdiff_t(at), block, right.begin());
        const std::size_t k = at / Step;
        m.load(ctx, p);
        ramp.lane = lane.data() + k;
        m.process(ctx, io, 0, block, Step, channels, cutoff.data() + k, zero.data() + k, zero.data() + k,
                  ramped ? &ramp : nullptr);
        benchmark::DoNotOptimize(left.data());
        at += block;
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(block));
    state.counters["voices"] =
        benchmark::Counter(double(state.iterations()) * double(block) / Rate, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(Biquad::type_table().name(std::size_t(type))) + " " +
                   std::string(Biquad::poles_table().name(std::size_t(poles))) + (channels > 1 ? " stereo" : " mono") +
                   (motion == Envelope ? " envelope" : " steady") + (ramped ? " ramp" : ""));
}

void filterArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"type", "poles", "ch", "block", "motion", "ramp"});
    for (long block : {64, 512}) {
        // The common voice: low-pass 12 dB, mono, envelope on the cutoff, amplitude moving.
        b->Args({Biquad::LowPass, Biquad::Poles12dB, 1, block, Envelope, 1});
        b->Args({Biquad::LowPass, Biquad::Poles12dB, 1, block, Envelope, 0});
        b->Args({Biquad::LowPass, Biquad::Poles12dB, 1, block, Steady, 1});
        b->Args({Biquad::LowPass, Biquad::Poles12dB, 2, block, Envelope, 1});
        b->Args({Biquad::LowPass, Biquad::Poles24dB, 1, block, Envelope, 1});
        b->Args({Biquad::HighPass, Biquad::Poles12dB, 1, block, Envelope, 0});
        b->Args({Biquad::BandPass, Biquad::Poles12dB, 1, block, Envelope, 0});
    }
}

} // namespace

BENCHMARK(BM_Filter1)->Apply(filterArgs);
