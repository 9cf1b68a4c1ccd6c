// Time-stretch voices one core sustains at 48 kHz: SOLA at every quality and
// the phase vocoder (time shift) in its five configurations, against Rubber Band (R2 and R3 engines, real-time mode) and SoundTouch
// (default and quick seek) stretching the same stereo material at the same
// ratios, block by block as a voice would. After the runs a table gives each
// configuration's voices per core and its speed relative to the references.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>
#include <unistd.h>

#include "plugin/dspcontext.h"
#include "plugin/synth/phasevocoder.h"
#include "plugin/synth/sola.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

namespace {

constexpr double Rate = 48000;
constexpr int Block = 512;
constexpr std::uint32_t Frames = 10 * 48000;
constexpr float WaveTempo = 100;
// Playback speeds: 0.5 makes the material last twice as long, 2.0 half as long.
const double Ratios[] = {0.5, 1.2, 2.0};

// Ten seconds of a stereo chord with a little noise, planar for the
// oscillators and interleaved for SoundTouch.
struct Material {
    Wave::DataInfo info;
    Wave::Data data{Frames, 2};
    std::vector<float> interleaved = std::vector<float>(2 * Frames);

    Material() {
        info.frames = Frames;
        info.channels = 2;
        info.rate = std::uint32_t(Rate);
        info.root = 60;
        info.start = 0;
        info.end = Frames;
        info.tempo = WaveTempo;
        // Loop 0 covers the whole wave. The oscillators below are given loop index 0, so a run may
        // last longer than the ten seconds of material.
        info.loops.emplace_back(0, Frames, Wave::LoopBase::Forward);
        unsigned seed = 1;
        for (std::uint32_t k = 0; k < Frames; ++k) {
            const double t = double(k) / Rate;
            double v = 0;
            for (double hz : {220.0, 277.2, 329.6, 440.0}) v += 0.15 * std::sin(2 * M_PI * hz * t);
            for (unsigned c = 0; c < 2; ++c) {
                // A generator with a fixed seed gives the same noise in every run, and unsigned
                // overflow wraps by definition. The top 24 bits scale to 0..1, then to
                // -0.01..0.01. It advances once per channel, so left and right differ, and four
                // partials of 0.15 keep the peak below about 0.61.
                seed = seed * 1103515245u + 12345u;
                const float x = float(v + 0.02 * (double(seed >> 8) / double(1u << 24) - 0.5));
                data.channel(c)[k] = x;
                interleaved[2 * k + c] = x;
            }
        }
    }
};

const Material& material() {
    // Built on the first call and shared by all benchmarks. They fetch it before their timed
    // loops, so the synthesis is not measured.
    static const Material m;
    return m;
}

void voices(benchmark::State& st, std::int64_t frames) {
    // Frames divided by the rate are seconds of sound, and kIsRate divides them by the measured
    // time: 4,800,000 frames in one second are 100 voices.
    st.counters["voices"] = benchmark::Counter(double(frames) / Rate, benchmark::Counter::kIsRate);
}

// The library may call this several times with growing iteration counts; each call starts a fresh
// oscillator and state, and only the loop over st is timed.
void SolaVoice(benchmark::State& st, std::uint8_t quality, double ratio) {
    const Material& m = material();
    Wave::Streamer streamer(1, 16384);
    // The source is null and the whole wave is passed in memory, so the loop takes each result at
    // once and runs no scheduler.
    SingleWaveSolaOscillator osc(streamer, nullptr, m.info, m.data, {0, Frames}, 0);
    DSPContext ctx(0, 0);
    ctx.samplerate = Rate;
    ctx.ratioToRate = 44100.0 / Rate;
    // The stretch comes from the tempo alone: a wave at 100 under a host tempo of 200 plays at
    // ratio 2.
    ctx.tempo = WaveTempo * ratio;
    std::vector<float> l(Block), r(Block);
    float* out[] = {l.data(), r.data()};
    Oscillator::PlayState state;
    osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, false, 0}, nullptr);
    std::int64_t frames = 0;
    for (auto _ : st) {
        auto done = osc.asyncRender(ctx, out, 0, Block, 2, state, nullptr, Oscillator::Modulation::None, 0);
        // Counts the frames the render reports, not Block, so a short block does not inflate the
        // result.
        frames += std::get<0>(done.get());
        benchmark::DoNotOptimize(l.data());
    }
    voices(st, frames);
}

// The phase vocoder follows the host tempo in its time-shift mode; it always
// reads a pitch buffer, as the voice fills one.
void PhaseVocoderVoice(benchmark::State& st, std::uint8_t quality, double ratio) {
    const Material& m = material();
    Wave::Streamer streamer(1, 16384);
    SingleWavePhaseVocoderOscillator osc(streamer, PhaseVocoderOscillator::Mode::TimeShift, nullptr, m.info, m.data,
                                         {0, Frames}, 0);
    DSPContext ctx(0, 0);
    ctx.samplerate = Rate;
    ctx.ratioToRate = 44100.0 / Rate;
    ctx.tempo = WaveTempo * ratio;
    // Pitch is in octaves, the log2 of the step, so a buffer of zeros leaves the pitch alone and
    // only the tempo stretches.
    std::vector<float> l(Block), r(Block), pitch(Block, 0.0f);
    float* out[] = {l.data(), r.data()};
    const float* mod[] = {pitch.data()};
    Oscillator::PlayState state;
    osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, false, 0}, nullptr);
    std::int64_t frames = 0;
    for (auto _ : st) {
        auto done = osc.asyncRender(ctx, out, 0, Block, 2, state, mod, Oscillator::Modulation::Pitch, 0);
        frames += std::get<0>(done.get());
        benchmark::DoNotOptimize(l.data());
    }
    voices(st, frames);
}

void RubberBandVoice(benchmark::State& st, bool finer, double ratio) {
    using RubberBand::RubberBandStretcher;
    const Material& m = material();
    // Rubber Band takes output length over input length, the inverse of a speed: ratio 2.0 becomes
    // 0.5.
    RubberBandStretcher rb(std::size_t(Rate), 2,
                           RubberBandStretcher::OptionProcessRealTime |
                               (finer ? RubberBandStretcher::OptionEngineFiner
                                      : RubberBandStretcher::OptionEngineFaster),
                           1.0 / ratio);
    constexpr std::size_t MaxIn = 2048;
    // Has to come before the first process() call, and no later call may pass more than this; the
    // clamp on n keeps to it.
    rb.setMaxProcessSize(MaxIn);
    std::vector<float> l(Block), r(Block);
    float* out[] = {l.data(), r.data()};
    std::uint32_t at = 0;
    std::int64_t frames = 0;
    for (auto _ : st) {
        while (rb.available() < Block) {
            // The stretcher can ask for 0 frames while a full block is not yet available; at least
            // 1 is fed so that the loop advances.
            std::size_t n = std::min<std::size_t>(std::max<std::size_t>(rb.getSamplesRequired(), 1), MaxIn);
            // Input is cut at the end of the wave, as both channel pointers need n contiguous
            // frames. At 479,000 only 1,000 remain; the position then wraps to 0. Since at stays
            // below Frames, n is at least 1.
            n = std::min<std::size_t>(n, Frames - at);
            const float* in[] = {m.data.channel(0) + at, m.data.channel(1) + at};
            rb.process(in, n, false);
            at = (at + std::uint32_t(n)) % Frames;
        }
        frames += std::int64_t(rb.retrieve(out, Block));
        benchmark::DoNotOptimize(l.data());
    }
    voices(st, frames);
}

void SoundTouchVoice(benchmark::State& st, bool quick, double ratio) {
    const Material& m = material();
    soundtouch::SoundTouch touch;
    touch.setSampleRate(unsigned(Rate));
    touch.setChannels(2);
    // SoundTouch takes the speed itself, so the ratio goes in without inversion.
    touch.setTempo(ratio);
    touch.setSetting(SETTING_USE_QUICKSEEK, quick ? 1 : 0);
    std::vector<float> out(2 * Block);
    constexpr std::uint32_t Chunk = 256;
    std::uint32_t at = 0;
    std::int64_t frames = 0;
    for (auto _ : st) {
        while (touch.numSamples() < unsigned(Block)) {
            const std::uint32_t n = std::min(Chunk, Frames - at);
            // Counts are in stereo frames, while the pointer moves in floats, hence twice the
            // position.
            touch.putSamples(m.interleaved.data() + 2 * std::size_t(at), n);
            at = (at + n) % Frames;
        }
        frames += touch.receiveSamples(out.data(), Block);
        benchmark::DoNotOptimize(out.data());
    }
    voices(st, frames);
}

// Collects the voices of every run for the table at the end.
class Collector : public benchmark::ConsoleReporter {
public:
    // Colour codes are written only when standard output is a terminal, so redirected output stays
    // plain text.
    Collector() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("voices");
            // The rate is already applied to the counter here. The key is the full benchmark name,
            // which main looks up again; a setting that adds a suffix to the name, such as
            // MinTime(), would make that lookup miss.
            if (it != run.counters.end()) results[run.benchmark_name()] = it->second.value;
        }
        // The base class still prints the usual line for each run.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> results;
};

std::string ratioName(double r) {
    char text[16];
    // One decimal is part of the benchmark name, so ratios of 1.20 and 1.24 would both become x1.2
    // and share one result.
    std::snprintf(text, sizeof text, "x%.1f", r);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    // Indexed by the quality number, so the order has to follow the values 0 to 6 registered
    // below.
    const char* qualityNames[] = {"Default", "Linear", "Hermite", "Sinc16", "Sinc32", "Sinc64", "Sinc128"};
    for (double r : Ratios) {
        const std::string x = ratioName(r);
        for (std::uint8_t q = 0; q <= 6; ++q) {
            // Builds names such as SOLA/q3/x1.2. The single character holds only qualities up to
            // 9, and the table at the end must spell the names the same way.
            const std::string name = std::string("SOLA/q") + char('0' + q) + "/" + x;
            benchmark::RegisterBenchmark(name.c_str(), SolaVoice, q, r);
        }
        for (std::uint8_t q = 0; q <= 4; ++q) {
            const std::string name = std::string("PV/q") + char('0' + q) + "/" + x;
            benchmark::RegisterBenchmark(name.c_str(), PhaseVocoderVoice, q, r);
        }
        benchmark::RegisterBenchmark(("RubberBand/R2/" + x).c_str(), RubberBandVoice, false, r);
        benchmark::RegisterBenchmark(("RubberBand/R3/" + x).c_str(), RubberBandVoice, true, r);
        benchmark::RegisterBenchmark(("SoundTouch/default/" + x).c_str(), SoundTouchVoice, false, r);
        benchmark::RegisterBenchmark(("SoundTouch/quick/" + x).c_str(), SoundTouchVoice, true, r);
    }
    // Reads the library's own flags, among them the filter, which can leave some of the registered
    // runs out.
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto at = [&](const std::string& name) {
        // Uses find() rather than operator[], so a run that was filtered out gives 0 and adds no
        // entry to the map.
        auto it = collector.results.find(name);
        return it == collector.results.end() ? 0.0 : it->second;
    };
    std::printf("\nVoices per core at 48 kHz (stereo, %d-frame blocks) and speed relative to the references\n",
                Block);
    std::printf("%-22s %10s %10s %10s %10s %10s\n", "configuration", "voices", "/RB R2", "/RB R3", "/ST",
                "/ST quick");
    for (double r : Ratios) {
        const std::string x = ratioName(r);
        const double rb2 = at("RubberBand/R2/" + x), rb3 = at("RubberBand/R3/" + x);
        const double st = at("SoundTouch/default/" + x), stq = at("SoundTouch/quick/" + x);
        auto row = [&](const std::string& name, const std::string& label) {
            const double v = at(name);
            // Leaves out the rows of configurations that did not run.
            if (v == 0) return;
            // A reference that did not run shows as 0.00 instead of a division by zero. With 300
            // voices against 100 the column reads 3.00.
            auto rel = [&](double ref) { return ref > 0 ? v / ref : 0.0; };
            std::printf("%-22s %10.1f %10.2f %10.2f %10.2f %10.2f\n", label.c_str(), v, rel(rb2), rel(rb3), rel(st),
                        rel(stq));
        };
        for (int q = 0; q <= 6; ++q)
            row(std::string("SOLA/q") + char('0' + q) + "/" + x, "SOLA " + std::string(qualityNames[q]) + " " + x);
        // Five labels for qualities 0 to 4; another registered configuration needs a label here
        // and a higher bound in the loop below.
        const char* pvNames[] = {"1024/4", "2048/4", "2048/8", "2048/16", "2048/32"};
        for (int q = 0; q <= 4; ++q)
            row(std::string("PV/q") + char('0' + q) + "/" + x, "PV " + std::string(pvNames[q]) + " " + x);
        row("RubberBand/R2/" + x, "Rubber Band R2 " + x);
        row("RubberBand/R3/" + x, "Rubber Band R3 " + x);
        row("SoundTouch/default/" + x, "SoundTouch " + x);
        row("SoundTouch/quick/" + x, "SoundTouch quick " + x);
    }
    benchmark::Shutdown();
    return 0;
}
