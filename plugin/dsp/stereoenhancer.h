#pragma once
// The stereo enhancer: delays the right channel by up to 10 ms and blends
// the left and the delayed right between a mono mix and full separation.
// Always two channels. mod1 adds to the blend, mod2 to the delay fraction.
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

#include <memory>

namespace ZEZuvu::FX {

class StereoEnhancer : public Effect {
public:
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    unsigned min_output_channels() const override { return 2; }
    void describe(ParamList& list);

    Param<float, level_type, simple_bounds<float, 0.0f, 2.0f, 0.0f>> width{0.0f};
    LevelParam delay{1.0f};
};

class StereoEnhancer::Proc : public ProcessorImpl<StereoEnhancer> {
public:
    Proc(StereoEnhancer const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    unsigned min_output_channels() const override { return 2; }
    std::uint64_t length() const { return length_; }

private:
    std::uint64_t length_;
    std::unique_ptr<float[]> line_;
    std::uint64_t position_ = 0;
};

} // namespace ZEZuvu::FX
