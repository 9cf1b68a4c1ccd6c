#pragma once
// A feed-forward compressor with linked channels: one detector on the sum of
// the squares of all channels, an envelope follower with attack and release
// times, and one gain between 0 and 1 applied to every channel and mixed
// with the unprocessed signal. mod1 adds to the threshold, mod2 to the slope.
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"

namespace ZEZuvu::FX {

class Compressor : public Effect {
public:
    using TimeParam = Time<simple_bounds<float, 0.0f, 500.0f, 0.0f>>;

    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    Param<float, db_type, simple_bounds<float, 0.0f, 1.0f, 1.0f>> threshold{1.0f};
    LevelParam slope{1.0f};
    TimeParam window{1.0f};
    TimeParam attack{0.1f};
    TimeParam release{300.0f};
    Param<float, db_type, simple_bounds<float, 0.0f, 3.0f, 1.0f>> gain{1.0f};
};

class Compressor::Proc : public ProcessorImpl<Compressor> {
public:
    Proc(Compressor const& effect, DSPContext const& context) : ProcessorImpl(effect), context_(context) {}
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    float envelope() const { return envelope_; }

    // The per-sample smoothing coefficient of a time in milliseconds: the
    // share of the old value kept each frame, 0 for no time at all.
    static float coefficient(float ms, double rate) noexcept;

private:
    DSPContext const& context_;
    float meanSquare_ = 0;
    float envelope_ = 0;
};

} // namespace ZEZuvu::FX
