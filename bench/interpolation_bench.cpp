// Memory playback speed per interpolation quality: frames per second and the
// voices one core sustains at 48 kHz, mono and stereo, at pitch steps 1,
// 1.06 and 2, with and without a loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plugin/dspcontext.h"
#include "plugin/synth/ramoscillator.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

namespace {

constexpr int Block = 256;
// At step 1 an unlooped voice gets through this wave in 4096 blocks of 256 frames, at step 2 in
// about half as many.
constexpr std::uint32_t WaveFrames = 1 << 20;

struct Fixture {
    Wave::DataInfo info;
    Wave::Data data;
    Fixture(std::uint8_t channels) : data(WaveFrames, channels) {
        info.frames = WaveFrames;
        info.channels = channels;
        info.rate = 48000;
        info.root = 60;
        info.start = 0;
        info.end = WaveFrames;
        // Channel c is shifted by c radians, so the two stereo channels hold different samples.
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < WaveFrames; ++k)
                data.channel(c)[k] = float(std::sin(0.01 * double(k) + c));
        Wave::Loop loop(WaveFrames / 4, WaveFrames / 4 + 48000, Wave::LoopBase::Forward);
        loop.xfade = 1000;
        info.loops.push_back(loop);
    }
};

const Fixture& fixture(int channels) {
    // Both waves are built on the first call, whichever is asked for, and then shared by all later
    // runs. Playback calls this before its timed loop, so filling them isn't measured.
    static const Fixture mono(1), stereo(2);
    return channels == 1 ? mono : stereo;
}

// args: quality, channels, step in hundredths, looped
void Playback(benchmark::State& st) {
    const auto quality = std::uint8_t(st.range(0));
    const auto channels = static_cast<unsigned char>(st.range(1));
    const double step = double(st.range(2)) / 100.0;
    const bool looped = st.range(3) != 0;
    const Fixture& f = fixture(channels);
    SingleWaveRamSampleOscillator osc(f.info, f.data, {0, WaveFrames}, looped ? 0 : NoLoop);
    DSPContext ctx(0, 0);
    ctx.samplerate = 48000;
    ctx.ratioToRate = 44100.0 / 48000.0;
    // The pitch offset is in octaves: step 2 gives 1, step 1 gives 0 and 1.06 about 0.084.
    std::vector<float> pitch(Block, float(std::log2(step)));
    const float* mod[] = {pitch.data()};
    std::vector<float> l(Block), r(Block);
    float* out[] = {l.data(), r.data()};
    Oscillator::PlayState state;
    const Oscillator::Trigger trigger{{60, 100}, quality, false, 0};
    osc.init(ctx, state, trigger, nullptr);
    std::int64_t frames = 0;
    for (auto _ : st) {
        unsigned char ch = channels;
        // A count below Block means the voice ended inside this block. It is cleared and triggered
        // again, so the next iteration has a sounding voice to measure.
        if (osc.render(ctx, out, 0, Block, ch, state, mod, Oscillator::Modulation::Pitch, 0) < Block) {
            state.clear();
            osc.init(ctx, state, trigger, nullptr);
        }
        benchmark::DoNotOptimize(l.data());
        frames += Block;
    }
    st.SetItemsProcessed(frames);
    st.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // Frames over 48000 are seconds of audio, and their rate is the number of voices played in
    // real time: 48 million frames/s make 1000 voices.
    st.counters["voices/core@48k"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
    // Indexed by the quality number, so the order must match it and the list must cover every q
    // that Args passes, 0 to 6.
    static const char* names[] = {"Default", "Linear", "Hermite", "Sinc16", "Sinc32", "Sinc64", "Sinc128"};
    st.SetLabel(std::string(names[quality]) + (channels == 1 ? " mono" : " stereo") + (looped ? " looped" : ""));
}

void Args(benchmark::internal::Benchmark* b) {
    for (int q = 0; q <= 6; ++q)
        for (int ch : {1, 2})
            for (int step : {100, 106, 200})
                for (int looped : {0, 1}) b->Args({q, ch, step, looped});
}

} // namespace

BENCHMARK(Playback)->Apply(Args);
