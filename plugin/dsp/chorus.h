#pragma once
// Chorus and flanger: one delay line whose delay a sine LFO sweeps. The
// chorus has no feedback; the flanger subtracts the delayed signal from the
// line's input. mod1 is a rate offset in hertz for both; mod2 an amount
// offset of the chorus's LFO, or an addition to the flanger's feedback.
#include "plugin/dsp/effectlfo.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

#include <memory>
#include <ratio>

namespace ZEZuvu::FX {

using ChorusRate = Param<float, freq_type, RatioBounds<float, std::ratio<1, 10>, std::ratio<10>, std::ratio<1, 10>>>;

class Chorus : public Effect {
public:
    template <class E>
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    ChorusRate rate{0.1f};
    LevelParam width{0.5f};
    LevelParam delay{0.1f};
};

class Flanger : public Effect {
public:
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    ChorusRate rate{0.1f};
    LevelParam feedback{0.5f};
    LevelParam width{0.5f};
    LevelParam delay{0.1f};
};

template <class E>
class Chorus::Proc : public ProcessorImpl<E> {
public:
    static constexpr bool flanger = std::is_same_v<E, Flanger>;

    Proc(E const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    // Reloads the LFO's rate and the delay settings.
    void load(float rate, float width, float delay) noexcept;
    std::uint64_t size() const { return size_; }
    float sweep() const { return sweep_; }
    float baseDelay() const { return base_; }

private:
    EffectLFO lfo_;
    DSPContext const& context_;
    std::uint64_t size_;
    std::unique_ptr<float[]> line_;
    std::uint64_t write_ = 0;
    float sweep_ = 0, base_ = 0;
};

} // namespace ZEZuvu::FX
