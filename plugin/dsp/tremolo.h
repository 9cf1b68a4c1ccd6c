#pragma once
// Auto-pan and tremolo: a free-running sine LFO scales the signal frame by
// frame, moving it between the left and the right output or its level up
// and down. mod1 is a rate offset in hertz, mod2 an amount offset.
#include "plugin/dsp/effectlfo.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

using LfoRate = Param<float, freq_type, simple_bounds<float, 0.0f, 500.0f, 500.0f>>;

class AutoPan : public Effect {
public:
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    LfoRate rate{4.0f};
    LevelParam width{1.0f};
};

class AutoPan::Proc : public ProcessorImpl<AutoPan> {
public:
    Proc(AutoPan const& effect, DSPContext const& context)
        : ProcessorImpl(effect), context_(context), lfo_(context, 0.0f) {}
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    unsigned min_output_channels() const override { return 2; }
    EffectLFO const& lfo() const { return lfo_; }

private:
    DSPContext const& context_;
    EffectLFO lfo_;
};

class Tremolo : public Effect {
public:
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    LfoRate rate{0.5f};
    // The lowest gain of the cycle, a linear amplitude.
    Param<float, db_type, simple_bounds<float, 0.0f, 1.0f, 1.0f>> depth{0.5f};
};

class Tremolo::Proc : public ProcessorImpl<Tremolo> {
public:
    // The tremolo starts at the peak of its cycle, at full gain.
    Proc(Tremolo const& effect, DSPContext const& context)
        : ProcessorImpl(effect), context_(context), lfo_(context, 0.25f) {}
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    EffectLFO const& lfo() const { return lfo_; }

private:
    DSPContext const& context_;
    EffectLFO lfo_;
};

} // namespace ZEZuvu::FX
