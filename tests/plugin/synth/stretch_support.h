#pragma once
// Shared by the time-stretch tests: a wave in memory, a note that renders
// block by block until it ends, and a frequency estimate of a sine.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "plugin/dspcontext.h"
#include "plugin/synth/oscillator.h"
#include "plugin/wave/wavedata.h"

namespace stretchtest {

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

struct MemoryWave {
    Wave::DataInfo info;
    Wave::Data data;

    MemoryWave(std::uint32_t frames, std::uint8_t channels, std::uint32_t rate, float tempo = 0)
        : data(frames, channels) {
        info.frames = frames;
        info.channels = channels;
        info.rate = rate;
        info.root = 60;
        info.start = 0;
        info.end = frames;
        info.tempo = tempo;
    }
    static MemoryWave sine(std::uint32_t frames, std::uint8_t channels, std::uint32_t rate, double hz,
                           float tempo = 0) {
        MemoryWave w(frames, channels, rate, tempo);
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t k = 0; k < frames; ++k)
                w.data.channel(c)[k] =
                    float(0.5 * std::sin(2 * std::numbers::pi * hz * double(k) / rate + 0.3 * c));
        return w;
    }
    static MemoryWave fromSamples(const std::vector<float>& samples, std::uint32_t rate, float tempo = 0) {
        MemoryWave w(std::uint32_t(samples.size()), 1, rate, tempo);
        for (std::size_t k = 0; k < samples.size(); ++k) w.data.channel(0)[k] = samples[k];
        return w;
    }
};

// One voice: a context, a play state and block buffers.
struct Note {
    DSPContext ctx{0, 0};
    Oscillator::PlayState state;
    std::vector<float> block[2];
    float* out[2];

    explicit Note(double samplerate = 44100, double tempo = 120, int blockFrames = 1024) {
        ctx.samplerate = samplerate;
        ctx.ratioToRate = 44100.0 / samplerate;
        ctx.ratioFromRate = samplerate / 44100.0;
        ctx.period = 1 / samplerate;
        ctx.tempo = tempo;
        for (int c = 0; c < 2; ++c) {
            block[c].assign(std::size_t(blockFrames), -7.0f);
            out[c] = block[c].data();
        }
    }
    void start(const Oscillator& osc, std::uint8_t quality, bool reverse = false, float ms = 0) {
        osc.init(ctx, state, Oscillator::Trigger{{60, 100}, quality, reverse, ms}, nullptr);
    }
    // One block from a future that is ready at once (memory waves).
    std::pair<int, int> renderBlock(const Oscillator& osc, int frames, unsigned char channels = 1,
                                    const float* const* mod = nullptr,
                                    Oscillator::Modulation sel = Oscillator::Modulation::None) {
        auto future = osc.asyncRender(ctx, out, 0, frames, channels, state, mod, sel, 0);
        auto [n, ch] = future.get();
        return {n, int(ch)};
    }
    // As a voice plays a note: blocks while the state is active.
    std::vector<float> renderWhileActive(const Oscillator& osc, std::size_t limit, unsigned char channels = 1) {
        std::vector<float> all;
        const int frames = int(block[0].size());
        while (state.active() && all.size() < limit) {
            const auto [n, ch] = renderBlock(osc, frames, channels);
            all.insert(all.end(), block[0].begin(), block[0].begin() + n);
            if (n < frames) break;
        }
        return all;
    }
    // Every frame of channel 0 until the note ends or `limit` is reached.
    std::vector<float> renderAll(const Oscillator& osc, std::size_t limit, unsigned char channels = 1) {
        std::vector<float> all;
        const int frames = int(block[0].size());
        while (all.size() < limit) {
            const auto [n, ch] = renderBlock(osc, frames, channels);
            all.insert(all.end(), block[0].begin(), block[0].begin() + n);
            if (n < frames) break;
        }
        return all;
    }
};

// Frequency of a periodic signal from its rising zero crossings in
// [from, to), interpolated between frames.
inline double frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate) {
    double first = -1, last = -1;
    long count = 0;
    for (std::size_t k = std::max<std::size_t>(from, 1); k < to && k < x.size(); ++k) {
        if (x[k - 1] < 0 && x[k] >= 0) {
            const double t = double(k - 1) + double(-x[k - 1]) / double(x[k] - x[k - 1]);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2) return 0;
    return double(count - 1) * rate / (last - first);
}

} // namespace stretchtest
