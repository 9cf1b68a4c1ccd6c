#pragma once
// A wave folder: signal above a threshold folds back by a triangle law, the
// folded signal feeds the next input sample, and a make-up gain grows as the
// threshold falls. mod1 adds to the threshold, mod2 to the feedback.
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

class Distortion : public Effect {
public:
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    Param<float, db_type, simple_bounds<float, 0.0f, 1.0f, 1.0f>> threshold{0.5f};
    LevelParam feedback{0.0f};
};

class Distortion::Proc : public ProcessorImpl<Distortion> {
public:
    explicit Proc(Distortion const& effect) : ProcessorImpl(effect) {}
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;

private:
    float memory_[2] = {0, 0};
};

} // namespace ZEZuvu::FX
