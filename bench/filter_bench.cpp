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
#include "plugin/dsp/biquadlanes.h"
#include "bench/dspbenchcontext.h"
#include "plugin/dspcontext.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Filters;

namespace {

constexpr int Step = 32;
constexpr double Rate = 44100;

DSPContext benchContext() { return QXBench::dspContext(Rate); }

// Mixed: every other voice holds its cutoff while the rest glide, as about
// half the lanes of a dense General MIDI song do in any one step (lanes only).
enum Motion { Steady, Envelope, Mixed };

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

// Filter 1 of four or eight voices' channels side by side, as the engine runs them:
// calls of one block each, every voice's cutoff decaying from its own jump
// (so the lanes glide apart), the amplitude ramp ahead of the filter and the
// direct stage's gains after it. "voices" counts voices, not lanes.
// Args: poles, stereo voices among them, block frames, motion, lanes.
void BM_Filter1Lanes(benchmark::State& state) {
    const auto poles = int(state.range(0));
    const auto stereo = std::size_t(state.range(1));
    const auto block = std::size_t(state.range(2));
    const auto motion = Motion(state.range(3));
    const auto lanesFilled = std::size_t(state.range(4));
    auto ctx = benchContext();
    constexpr std::size_t NoteFrames = 16384, NoteSteps = NoteFrames / Step;
    // Mono voices fill the lanes the stereo ones leave.
    const std::size_t count = lanesFilled - stereo;
    struct Voice {
        Biquad::Modulator m;
        std::vector<float> cutoff, zero, lane, left, right;
        float* io[2];
        Biquad::InputRamp ramp;
        Biquad::OutputRamp post;
        std::uint8_t channels;
    };
    std::vector<Voice> voices(count);
    Biquad::Params p;
    p.type.value(Biquad::LowPass);
    p.poles.value(poles);
    p.cutoff = 800;
    p.resonance = 0.3f;
    std::vector<float> source(NoteFrames);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::sin(0.05f * float(i)) * 0.3f;
    for (std::size_t v = 0; v < count; ++v) {
        Voice& voice = voices[v];
        voice.m.load(ctx, p);
        voice.m.trigger();
        voice.channels = std::uint8_t(v < stereo ? 2 : 1);
        voice.cutoff.resize(NoteSteps);
        voice.zero.assign(NoteSteps, 0.f);
        voice.lane.resize(NoteSteps);
        for (std::size_t k = 0; k < NoteSteps; ++k) {
            // Each voice's envelope starts again at its own step.
            const double at = double((k + 37 * v) % 200);
            const bool glides = motion == Envelope || (motion == Mixed && v % 2 == 0);
            voice.cutoff[k] = glides ? float(6000 * std::pow(0.97, at)) : 0.f;
            voice.lane[k] = float(0.9 * std::pow(0.995, double(k)));
        }
        voice.left.resize(block);
        voice.right.resize(block);
        voice.io[0] = voice.left.data(), voice.io[1] = voice.right.data();
        voice.ramp = {0.f, 0.85714287f, 0.14285715f, nullptr};
        voice.post = {0.5f, 0.8f, 0.85714287f, 0.14285715f, 0.f, 0.8f, nullptr};
    }
    Biquad::Lanes lanes;
    std::size_t at = 0;
    for (auto _ : state) {
        if (at + block > NoteFrames) at = 0;
        const std::size_t k = at / Step;
        for (Voice& voice : voices) {
            std::copy_n(source.begin() + std::ptrdiff_t(at), block, voice.left.begin());
            if (voice.channels > 1) std::copy_n(source.begin() + std::ptrdiff_t(at), block, voice.right.begin());
            voice.ramp.lane = voice.post.lane = voice.lane.data() + k;
            lanes.take({&voice.m, voice.io, block, Step, voice.channels, voice.cutoff.data() + k,
                        voice.zero.data() + k, voice.zero.data() + k, &voice.ramp, &voice.post});
        }
        lanes.run(ctx);
        for (Voice& voice : voices) benchmark::DoNotOptimize(voice.left.data());
        at += block;
    }
    const double voicesRun = double(state.iterations()) * double(count) * double(block);
    state.SetItemsProcessed(std::int64_t(voicesRun));
    state.counters["voices"] = benchmark::Counter(voicesRun / Rate, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(Biquad::poles_table().name(std::size_t(poles))) + " " + std::to_string(count) +
                   " voices, " + std::to_string(stereo) + " stereo" +
                   (motion == Envelope ? " envelope" : motion == Mixed ? " half gliding" : " steady"));
}

void lanesArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"poles", "stereo", "block", "motion", "lanes"});
    for (long block : {64, 512})
        for (long lanes : {4, 8}) {
            b->Args({Biquad::Poles12dB, 0, block, Envelope, lanes});
            b->Args({Biquad::Poles12dB, 0, block, Steady, lanes});
            b->Args({Biquad::Poles12dB, 0, block, Mixed, lanes});
            b->Args({Biquad::Poles12dB, 1, block, Envelope, lanes});
            b->Args({Biquad::Poles24dB, 0, block, Envelope, lanes});
        }
}

} // namespace

BENCHMARK(BM_Filter1)->Apply(filterArgs);
BENCHMARK(BM_Filter1Lanes)->Apply(lanesArgs);
