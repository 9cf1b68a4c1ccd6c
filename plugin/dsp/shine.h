#pragma once
// Shine: one "Level" control in decibels that tilts the high band of a
// signal and saturates the rest. Per channel the high band is the input three
// frames earlier minus a four-stage 6 kHz low-pass of the input; the rest is
// driven by the level gain into a soft clipper and the sum divided by the
// same gain. mod1 adds decibels to the level.
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

class Shine : public Effect {
public:
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    Param<float, plain_type, simple_bounds<float, -6.0f, 6.0f, 0.0f>> level{0.0f};
};

class Shine::Proc : public ProcessorImpl<Shine> {
public:
    Proc(Shine const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    float gain() const { return gain_; }

private:
    struct Channel {
        float stage[4] = {0, 0, 0, 0};
        float history[3] = {0, 0, 0};
    };
    DSPContext const& context_;
    Channel channels_[2];
    float gain_;
    float smoothing_;
};

} // namespace ZEZuvu::FX
