// Sample playback speed per interpolation quality, from memory and streamed
// from disk, with reference columns (the plain sinc kernel, a plain cubic
// loop): frames per second and the voices one core sustains at 48 kHz
// ("voices" = frames per second / 48000), mono and stereo, at pitch steps
// 1, 1.06 and 2, with and without a loop. Times are the render thread's CPU
// time; the streamer's worker thread, which reads and converts the frames,
// runs on another core and is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/stream.h"
#include "plugin/dspcontext.h"
#include "plugin/synth/kernels.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/sinckernel.h"
#include "plugin/synth/streamoscillator.h"
#include "plugin/wave/wav.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

namespace {

constexpr int Block = 256;
constexpr std::uint32_t WaveFrames = 1 << 20;
constexpr std::uint32_t PreloadFrames = 32768;
constexpr std::uint32_t LoopStart = WaveFrames / 4, LoopEnd = WaveFrames / 4 + 48000;

// A wave in memory and the same wave as a float WAV file to stream.
struct Fixture {
    Wave::DataInfo info;
    Wave::Data data;
    std::filesystem::path path;
    std::unique_ptr<Wave::File> file;
    Wave::Data preload;

    explicit Fixture(std::uint8_t channels) : data(WaveFrames, channels) {
        info.frames = WaveFrames;
        info.channels = channels;
        info.rate = 48000;
        info.root = 60;
        info.start = 0;
        info.end = WaveFrames;
        info.bits = 32;
        info.format = Wave::AudioFormat::Float;
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < WaveFrames; ++k)
                data.channel(c)[k] = float(std::sin(0.01 * double(k) + c));
        info.loops.push_back(Wave::Loop(LoopStart, LoopEnd, Wave::LoopBase::Forward));
        path = std::filesystem::temp_directory_path() /
               ("qx_oscillator_bench_" + std::to_string(::getpid()) + "_" + std::to_string(channels) + ".wav");
        {
            KRLib::IO::FileOutStream out{KRLib::FS::Filename(path.string())};
            KRLib::IO::EWriter<KRLib::IO::LE> writer(out);
            Wave::WavSink sink(writer);
            sink.put(Wave::RamSource(info, data));
            sink.close();
            out.flush();
        }
        file = std::make_unique<Wave::File>(KRLib::FS::Filename(path.string()));
        preload = file->source()->load(0, PreloadFrames);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const Fixture& fixture(int channels) {
    static const Fixture mono(1), stereo(2);
    return channels == 1 ? mono : stereo;
}

struct Setup {
    std::uint8_t quality;
    unsigned char channels;
    double step;
    bool looped;
    DSPContext ctx{0, 0};
    std::vector<float> pitch, l, r;
    const float* mod[1];
    float* out[2];
    Oscillator::Trigger trigger;

    explicit Setup(const benchmark::State& st)
        : quality(std::uint8_t(st.range(0))), channels((unsigned char)st.range(1)), step(double(st.range(2)) / 100.0),
          looped(st.range(3) != 0), pitch(Block, float(std::log2(step))), l(Block), r(Block) {
        ctx.samplerate = 48000;
        ctx.ratioToRate = 44100.0 / 48000.0;
        mod[0] = pitch.data();
        out[0] = l.data();
        out[1] = r.data();
        trigger = Oscillator::Trigger{{60, 100}, quality, false, 0};
    }
    // `notes`: the notes started, so frames / notes is the frames a note
    // played before it ended or the run stopped.
    void report(benchmark::State& st, std::int64_t frames, const char* source, std::int64_t notes = 1) const {
        st.SetItemsProcessed(frames);
        st.counters["frames/note"] = benchmark::Counter(double(frames) / double(std::max<std::int64_t>(notes, 1)));
        st.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
        st.counters["voices"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
        st.SetLabel(std::string(source) + " " + InterpolationModeNames[quality] +
                    (channels == 1 ? " mono" : " stereo") + (looped ? " looped" : ""));
    }
};

// Memory playback in blocks of `block` frames (at most Block).
void ramBlocks(benchmark::State& st, int block, const char* source) {
    Setup s(st);
    const Fixture& f = fixture(s.channels);
    SingleWaveRamSampleOscillator osc(f.info, f.data, {0, WaveFrames}, s.looped ? 0 : NoLoop);
    Oscillator::PlayState state;
    osc.init(s.ctx, state, s.trigger, nullptr);
    std::int64_t frames = 0;
    for (auto _ : st) {
        unsigned char ch = s.channels;
        if (osc.render(s.ctx, s.out, 0, block, ch, state, s.mod, Oscillator::Modulation::Pitch, 0) < block) {
            state.clear();
            osc.init(s.ctx, state, s.trigger, nullptr);
        }
        benchmark::DoNotOptimize(s.l.data());
        frames += block;
    }
    s.report(st, frames, source);
}

// args: quality, channels, step in hundredths, looped
void Ram(benchmark::State& st) { ramBlocks(st, Block, "RAM"); }

// The same in the 64-frame blocks a host at low latency asks for, where
// what a render call costs around its frames weighs most.
void RamShortBlocks(benchmark::State& st) { ramBlocks(st, 64, "RAM 64-frame blocks"); }

// The 64-frame blocks under a moving pitch (a vibrato of a few cents
// around the step), where every frame has a step of its own.
void RamVibrato(benchmark::State& st) {
    Setup s(st);
    for (int k = 0; k < Block; ++k)
        s.pitch[std::size_t(k)] = float(std::log2(s.step) + 0.004 * std::sin(0.05 * double(k)));
    const Fixture& f = fixture(s.channels);
    SingleWaveRamSampleOscillator osc(f.info, f.data, {0, WaveFrames}, s.looped ? 0 : NoLoop);
    Oscillator::PlayState state;
    osc.init(s.ctx, state, s.trigger, nullptr);
    std::int64_t frames = 0;
    for (auto _ : st) {
        unsigned char ch = s.channels;
        if (osc.render(s.ctx, s.out, 0, 64, ch, state, s.mod, Oscillator::Modulation::Pitch, 0) < 64) {
            state.clear();
            osc.init(s.ctx, state, s.trigger, nullptr);
        }
        benchmark::DoNotOptimize(s.l.data());
        frames += 64;
    }
    s.report(st, frames, "RAM 64-frame blocks, vibrato");
}

// The reference column: the same loop with the plain sinc kernel (one
// chain per channel in tap order, the gain on every tap), the arithmetic
// the vector kernels reproduce.
void RamReference(benchmark::State& st) {
    const Sinc::Kernel& chosen = Sinc::use(Sinc::kernelAt(0));
    Ram(st);
    Sinc::use(chosen);
    st.SetLabel(std::string("reference ") + Sinc::kernelAt(0).name + " " + InterpolationModeNames[st.range(0)]);
}

// A plain cubic loop over the same data: what Hermite playback costs with
// nothing of a voice around it (no loops, no crossfade, no pitch buffer).
// args: channels, step in hundredths
void PlainCubic(benchmark::State& st) {
    const unsigned channels = unsigned(st.range(0));
    const double step = double(st.range(1)) / 100.0;
    const Fixture& f = fixture(int(channels));
    std::vector<float> l(Block), r(Block);
    float* out[2] = {l.data(), r.data()};
    double pos = 1;
    std::int64_t frames = 0;
    for (auto _ : st) {
        for (int i = 0; i < Block; ++i) {
            if (pos >= double(WaveFrames - 3)) pos = 1;
            const Kernels::Split s(pos);
            for (unsigned c = 0; c < channels; ++c) {
                const float* x = f.data.channel(c);
                out[c][i] = Kernels::hermite(x[s.n - 1], x[s.n], x[s.n + 1], x[s.n + 2], s.f);
            }
            pos += step;
        }
        benchmark::DoNotOptimize(l.data());
        frames += Block;
    }
    st.counters["voices"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
    st.SetLabel(std::string("plain cubic") + (channels == 1 ? " mono" : " stereo"));
}

void Stream(benchmark::State& st) {
    Setup s(st);
    const Fixture& f = fixture(s.channels);
    Wave::Streamer streamer(4, 16384);
    KRLib::Async::Scheduler scheduler(streamer);
    KRLib::Async::Scheduler::Enable current(scheduler);
    SingleWaveStreamOscillator osc(streamer, *f.file->source(), f.file->info(), {0, WaveFrames}, f.preload,
                                   s.looped ? 0 : NoLoop);
    Oscillator::PlayState state;
    osc.init(s.ctx, state, s.trigger, nullptr);
    // The worker thread keeps the ring ahead of the voice; with one voice
    // rendering far faster than real time it could not, so every few blocks
    // the clock stops while the ring fills up again. What is timed is the
    // render thread's work with its frames at hand.
    auto topUp = [&] {
        StreamOscillator::Buffer* b = StreamOscillator::record(state);
        if (!b || !state.active() || b->empty()) return;
        auto fill = b->fill(b->maxFrames() - 1);
        if (!fill.available()) scheduler.run(KRLib::Async::Deadline{});
        fill.get();
    };
    std::int64_t frames = 0, notes = 1;
    int blocks = 0;
    for (auto _ : st) {
        if (++blocks == 16) {
            st.PauseTiming();
            topUp();
            st.ResumeTiming();
            blocks = 0;
        }
        auto fut = osc.asyncRender(s.ctx, s.out, 0, Block, s.channels, state, s.mod, Oscillator::Modulation::Pitch, 0);
        if (!fut.available()) scheduler.run(KRLib::Async::Deadline{});
        auto [n, c] = fut.get();
        if (n < Block) {
            state.clear();
            osc.init(s.ctx, state, s.trigger, nullptr);
            ++notes;
        }
        benchmark::DoNotOptimize(s.l.data());
        frames += Block;
    }
    state.clear();
    s.report(st, frames, "stream", notes);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int q = 0; q <= 6; ++q)
        for (int ch : {1, 2})
            for (int step : {100, 106, 200})
                for (int looped : {0, 1}) b->Args({q, ch, step, looped});
}

} // namespace

void SincArgs(benchmark::internal::Benchmark* b) {
    for (int q = 3; q <= 6; ++q)
        for (int ch : {1, 2})
            for (int step : {100, 106, 200})
                for (int looped : {0, 1}) b->Args({q, ch, step, looped});
}

BENCHMARK(Ram)->Apply(Args);
BENCHMARK(RamShortBlocks)->Apply(Args);
BENCHMARK(RamVibrato)->ArgsProduct({{1, 2}, {1, 2}, {100, 106}, {0, 1}});
BENCHMARK(RamReference)->Apply(SincArgs);
BENCHMARK(PlainCubic)->ArgsProduct({{1, 2}, {100, 106, 200}});
BENCHMARK(Stream)->Apply(Args);
