#pragma once
// Effects and their processors. An Effect holds the settings that the unit,
// the documents, the editor and automation share; a Processor is the running
// state of that effect in one signal path and reads the settings at every
// call, so a change reaches every running processor without a rebuild.
//
// Render path: `process` runs on the host's render thread; it allocates
// nothing, takes no lock and does no I/O. All memory is taken in
// `newProcessor`.
#include "plugin/dspcontext.h"
#include "plugin/param.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace ZEZuvu::FX {

class Effect;

class Processor {
public:
    virtual ~Processor() = default;
    virtual Effect const& effect() const = 0;
    // Reads in[c][offset + i] and writes out[c][offset + i] for c below
    // channels and i below frames; in and out may be the same arrays. The
    // range is cut into chunks of `step` frames; chunk k uses mod1[k] and
    // mod2[k].
    virtual void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                         std::uint64_t step, std::uint8_t channels, float const* mod1,
                         float const* mod2) noexcept = 0;
    virtual unsigned min_output_channels() const { return 1; }

    // One unmodulated chunk over the whole range.
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint8_t channels) noexcept {
        static constexpr float none = 0.0f;
        process(in, out, offset, frames, frames, channels, &none, &none);
    }
};

// Deletes a processor unless it is an effect handed out as its own processor.
struct ProcessorDeleter {
    void operator()(Processor* p) const noexcept;
};
using ProcessorPtr = std::unique_ptr<Processor, ProcessorDeleter>;

using LevelParam = Param<float, level_type, simple_bounds<float, 0.0f, 1.0f, 1.0f>>;

class Effect : public Processor {
public:
    static void delete_processor(Processor* p) noexcept { ProcessorDeleter()(p); }

    Effect const& effect() const override { return *this; }
    // Effects are never given an own processor here, so processing an effect
    // that is not its own processor does nothing.
    void process(float const* const*, float* const*, std::uint64_t, std::uint64_t, std::uint64_t, std::uint8_t,
                 float const*, float const*) noexcept override {}
    using Processor::process;
    virtual ProcessorPtr newProcessor(DSPContext const& context) = 0;

    LevelParam wet{1.0f};
    LevelParam dry{1.0f};
};

template <class E>
class ProcessorImpl : public Processor {
public:
    explicit ProcessorImpl(E const& e) : effect_(e) {}
    Effect const& effect() const override { return effect_; }

protected:
    E const& fx() const { return effect_; }

private:
    E const& effect_;
};

// Stateless effects are their own processor: a voice that uses one costs no
// allocation at note start.
template <int N = 1>
class SimpleEffect : public Effect {
public:
    ProcessorPtr newProcessor(DSPContext const&) override { return ProcessorPtr(this); }
    unsigned min_output_channels() const override { return 1; }
};

// Calls f(k, first, count) for the chunks of `step` frames of a range; a
// step of 0 counts as one chunk over the whole range.
template <class F>
inline void for_each_chunk(std::uint64_t offset, std::uint64_t frames, std::uint64_t step, F&& f) noexcept {
    if (step == 0) step = frames;
    std::uint64_t const end = offset + frames;
    std::uint64_t k = 0;
    for (std::uint64_t first = offset; first < end; first += step, ++k) f(k, first, std::min(step, end - first));
}

// The glide of smoothed controls, once per sample.
inline float glide(float current, float target) noexcept { return current * 0.99f + target * 0.01f; }

// Recursive states (filter memories, feedback lines) decay toward zero
// after the input stops; below this they are set to zero, so that a decaying
// tail never turns into denormal numbers, which cost a hundred times a
// normal operation and leak into the output.
inline float flush(float x) noexcept { return std::fabs(x) < 1e-15f ? 0.0f : x; }

// A host tempo that is not a positive finite number counts as no tempo.
double host_tempo(DSPContext const& context) noexcept;

} // namespace ZEZuvu::FX
