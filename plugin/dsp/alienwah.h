#pragma once
// The alien wah: a resonant comb on a complex delay line. Every frame the
// value read from the line is turned by a complex coefficient whose angle a
// sine LFO moves and whose magnitude is the feedback, the input is added, and
// the real part is the wet signal. mod1 is a rate offset in hertz, mod2 adds
// to the feedback.
#include "plugin/dsp/effectlfo.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

#include <complex>
#include <memory>

namespace ZEZuvu::FX {

class AlienWah : public Effect {
public:
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    Param<float, freq_type, simple_bounds<float, 0.0f, 5.0f, 5.0f>> rate{0.5f};
    Param<std::int32_t, percent_type, simple_bounds<std::int32_t, 0, 100, 50>> feedback{50};
    Time<simple_bounds<float, 0.0f, 50.0f, 5.0f>> delay{5.0f};
    // Where in its cycle a new processor starts the LFO.
    Param<float, level_type, simple_bounds<float, 0.0f, 1.0f, 0.0f>> phase{0.0f};
};

class AlienWah::Proc : public ProcessorImpl<AlienWah> {
public:
    Proc(AlienWah const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    std::uint64_t size() const { return size_; }
    std::uint64_t index() const { return index_; }

private:
    DSPContext const& context_;
    EffectLFO lfo_;
    std::uint64_t size_;
    std::unique_ptr<std::complex<float>[]> lines_[2];
    std::uint64_t index_ = 0;
};

} // namespace ZEZuvu::FX
