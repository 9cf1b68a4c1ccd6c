#pragma once
// An instance with its input bus fed from a buffer and host buffers on
// every output, a recorder on it, and measures of the waves it makes.
#include "foundation/stream.h"
#include "plugin/wave/wavesource.h"
#include "sampler/quillo.h"
#include "sampler/recorder.h"
#include "sampler/wavecontext.h"
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/testenv.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace recorderfixture {

using Scope = ZEZuvu::AudioPlugin::BusScope;
using QX::Sampler;
using QX::SamplerPreset;

// Points TMPDIR at a folder of the test's own, so the temporary waves can be counted.
struct TempFolder {
    qxtest::TempDir dir;
    std::string saved;
    bool had = false;
    TempFolder() {
        if (const char* t = std::getenv("TMPDIR")) {
            saved = t;
            had = true;
        }
        ::setenv("TMPDIR", dir.path().c_str(), 1);
    }
    ~TempFolder() {
        if (had) ::setenv("TMPDIR", saved.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    std::size_t files() const {
        std::size_t n = 0;
        for (auto const& e : std::filesystem::directory_iterator(dir.path())) n += e.is_regular_file();
        return n;
    }
};

// Records a host feeding "In 1" block by block from `input` (per channel).
struct Bench {
    static inline qxtest::TempDir home;
    KRLib::Ref<QX::Quillo> q;
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    int block;
    std::vector<std::vector<float>> out, in;
    std::vector<float*> outPtrs, inPtrs;
    std::vector<std::vector<float>> input; // what the host feeds, per channel
    std::size_t fed = 0;

    explicit Bench(int blockSize = 512, double rate = 44100) : block(blockSize) {
        if (!std::getenv("XDG_DATA_HOME")) ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        q = KRLib::make_ref<QX::Quillo>();
        q->blocksize(blockSize);
        q->samplerate(rate);
        for (auto& bus : q->busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
        for (auto& bus : q->busses(Scope::Input)) bus.connect(std::uint8_t(bus.pins()));
        out.assign(std::size_t(q->num_pins(Scope::Output)), std::vector<float>(std::size_t(blockSize), 0.0f));
        for (auto& d : out) outPtrs.push_back(d.data());
        q->attach(Scope::Output, outPtrs.data(), 0, -1);
        in.assign(std::size_t(q->num_pins(Scope::Input)), std::vector<float>(std::size_t(blockSize), 0.0f));
        for (auto& d : in) inPtrs.push_back(d.data());
        q->attach(Scope::Input, inPtrs.data(), 0, -1);
    }

    int sounding() const {
        int n = 0;
        for (auto const& v : q->voices) n += v.active();
        return n;
    }

    // One host block: the next input frames (silence past the end), then the render.
    void render(int blocks = 1) {
        for (int b = 0; b < blocks; ++b) {
            for (std::size_t c = 0; c < in.size(); ++c) {
                const std::vector<float>* src = input.empty() ? nullptr : &input[std::min(c, input.size() - 1)];
                for (int i = 0; i < block; ++i) {
                    const std::size_t at = fed + std::size_t(i);
                    in[c][std::size_t(i)] = src && at < src->size() ? (*src)[at] : 0.0f;
                }
            }
            fed += std::size_t(block);
            std::lock_guard lock(q->processLock);
            q->doProcess(block, false);
        }
    }
};

// Waits for a job's future with a generous bound.
inline Sampler::Waves collect(Sampler::Result result) {
    if (!result.valid()) return {};
    if (result.wait_for(std::chrono::seconds(120)) != std::future_status::ready) throw std::runtime_error("job hangs");
    return result.get();
}

inline std::vector<float> samples(QX::Wave const& w, unsigned channel = 0) {
    const auto data = w.load(0, w.info().frames);
    std::vector<float> v(data.channel(channel), data.channel(channel) + w.info().frames);
    return v;
}

// Frequency from rising zero crossings over the middle of the samples.
inline double zeroCrossingHz(std::vector<float> const& x, double rate) {
    const std::size_t from = x.size() / 4, to = x.size() * 3 / 4;
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + double(-x[i - 1] / (x[i] - x[i - 1]));
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    if (crossings < 2) return 0;
    return rate * double(crossings - 1) / (last - first);
}

inline double keyHz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

} // namespace recorderfixture
