#pragma once
// A six-stage phaser: each channel passes a chain of first-order all-passes
// whose turnover a sine LFO sweeps between 880 Hz and 4400 Hz, with the
// chain's output fed back into its input. The two channels' LFOs run at
// rates spread around the rate setting. mod1 is a rate offset in hertz, mod2
// adds to the feedback.
#include "plugin/dsp/effectlfo.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

class Phaser : public Effect {
public:
    // The chain passes every frequency at full level, so a feedback of 1
    // would let the output grow without bound.
    static constexpr float max_feedback = 0.99f;

    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    Param<float, freq_type, simple_bounds<float, 0.0f, 500.0f, 500.0f>> rate{0.5f};
    LevelParam spread{0.5f};
    LevelParam feedback{0.5f};
};

class Phaser::Proc : public ProcessorImpl<Phaser> {
public:
    Proc(Phaser const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    EffectLFO const& lfo(int c) const { return lfos_[c]; }

private:
    DSPContext const& context_;
    EffectLFO lfos_[2];
    float stages_[2][6] = {};
    float last_[2] = {0, 0};
    float low_, high_;
};

} // namespace ZEZuvu::FX
