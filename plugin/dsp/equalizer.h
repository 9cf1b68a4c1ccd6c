#pragma once
// A three-band equalizer: two four-pole low-pass chains split each channel at
// a low and a high crossover into three bands, each with its own gain. Gains
// and crossovers glide per frame; mod1 scales the low band and mod2 the high
// band by a power of two.
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

class Equalizer : public Effect {
public:
    using CutParam = Param<int, freq_type, simple_bounds<int, 20, 20000, 20000>>;
    using GainParam = Param<float, db_type, simple_bounds<float, 0.0f, 3.0f, 1.0f>>;

    Equalizer() { dry = 0.0f; }
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    CutParam lowCut{880};
    CutParam highCut{5000};
    GainParam lowGain{1.0f};
    GainParam midGain{1.0f};
    GainParam highGain{1.0f};
};

class Equalizer::Proc : public ProcessorImpl<Equalizer> {
public:
    Proc(Equalizer const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    float lowCoefficient() const { return c1_; }
    float highCoefficient() const { return c2_; }

private:
    struct Channel {
        float low[4] = {0, 0, 0, 0};
        float high[4] = {0, 0, 0, 0};
        float history[3] = {0, 0, 0};
    };
    float crossover(int hz) const noexcept;

    DSPContext const& context_;
    Channel channels_[2];
    float c1_, c2_, lowBand_, highBand_;
};

} // namespace ZEZuvu::FX
