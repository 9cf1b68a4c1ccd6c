#pragma once
// Helpers of the effect tests: contexts at a rate, processors made by type,
// signals, and a runner that feeds a processor block by block.
#include "plugin/dsp/unit.h"
#include "plugin/dspcontext.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fxtest {

using Channels = std::vector<std::vector<float>>;

struct Context : ZEZuvu::DSPContext {
    explicit Context(double rate = 44100, int block = 512) : DSPContext(0, 0) {
        samplerate = rate;
        period = 1 / rate;
        ratioToRate = 44100 / rate;
        ratioFromRate = rate / 44100;
        blocksize = block;
    }
};

// A unit of a type with the processor it makes.
struct Made {
    Made(ZEZuvu::FX::Unit::Type type, ZEZuvu::DSPContext const& context)
        : unit(ZEZuvu::FX::Unit::create(type)), proc(unit->effect().newProcessor(context)) {}
    void set(std::string const& name, double value) { unit->param(name).value(ZEZuvu::ValueVariant(value)); }
    ZEZuvu::FX::Effect& effect() { return unit->effect(); }
    std::shared_ptr<ZEZuvu::FX::Unit> unit;
    ZEZuvu::FX::ProcessorPtr proc;
};

inline std::vector<float> sine(double hz, double rate, std::size_t frames, float amplitude = 0.5f) {
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) s[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return s;
}

inline std::vector<float> impulse(std::size_t frames, float height = 1.0f) {
    std::vector<float> s(frames, 0.0f);
    if (frames) s[0] = height;
    return s;
}

// Uniform noise in -amplitude .. amplitude from a fixed seed.
inline std::vector<float> noise(std::size_t frames, std::uint32_t seed = 1, float amplitude = 1.0f) {
    std::vector<float> s(frames);
    for (auto& x : s) {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (float(seed >> 8) / float(1u << 23) - 1.0f);
    }
    return s;
}

// Runs the processor over the channels in blocks of `block` frames with a
// modulation step of `step`, both streams holding one value throughout.
// Processing is in place unless `separate` is set.
inline Channels run(ZEZuvu::FX::Processor& p, Channels signal, std::size_t block = 512, std::size_t step = 32,
                    float mod1 = 0, float mod2 = 0, bool separate = false) {
    std::size_t const frames = signal.empty() ? 0 : signal[0].size();
    Channels result = signal;
    std::vector<float const*> in;
    std::vector<float*> out;
    for (std::size_t c = 0; c < signal.size(); ++c) {
        in.push_back(signal[c].data());
        out.push_back(separate ? result[c].data() : signal[c].data());
    }
    std::vector<float> m1(block / std::max<std::size_t>(step, 1) + 2, mod1), m2(m1.size(), mod2);
    for (std::size_t first = 0; first < frames; first += block) {
        std::size_t n = std::min(block, frames - first);
        p.process(in.data(), out.data(), first, n, step, std::uint8_t(signal.size()), m1.data(), m2.data());
    }
    return separate ? result : signal;
}

inline double rms(std::vector<float> const& s, std::size_t first = 0, std::size_t last = SIZE_MAX) {
    last = std::min(last, s.size());
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += double(s[i]) * s[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

inline std::vector<ZEZuvu::FX::Unit::Type> allTypes() {
    std::vector<ZEZuvu::FX::Unit::Type> t;
    for (int i = 0; i < ZEZuvu::FX::Unit::TypeCount; ++i) t.push_back(ZEZuvu::FX::Unit::Type(i));
    return t;
}

// The remapped variant value of a frequency in hertz on 20 .. 20000 Hz.
inline std::int32_t remappedHz(int hz) {
    return 20 + std::int32_t(19980 * std::pow((hz - 20) / 19980.0, 1.0 / 3));
}

// Runs sox on raw mono float samples at a rate with the given effects.
std::vector<float> sox(std::vector<float> const& input, int rate, std::vector<std::string> const& effects);

} // namespace fxtest
