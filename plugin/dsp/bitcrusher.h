#pragma once
// A sample-rate and bit-depth reducer: a phase accumulator decides when to
// take a new sample (sample and hold), and each taken sample is truncated to
// a power-of-two grid. mod1 adds bits, mod2 adds to the rate.
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

class Bitcrusher : public Effect {
public:
    Bitcrusher() { dry = 0.0f; }
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    Param<std::int32_t, plain_type, simple_bounds<std::int32_t, 1, 32, 0>> bits{16};
    LevelParam rate{0.5f};
};

class Bitcrusher::Proc : public ProcessorImpl<Bitcrusher> {
public:
    explicit Proc(Bitcrusher const& effect) : ProcessorImpl(effect) {}
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;

private:
    float phase_ = 1.0f;
    float held_[2] = {0, 0};
};

} // namespace ZEZuvu::FX
