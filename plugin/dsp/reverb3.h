#pragma once
// Reverb3, a plate: the input is band-limited, a tapped line per channel
// forms the early reflections, the mono sum passes a smoothed pre-delay and
// four all-pass diffusers and feeds a figure-of-eight tank of two
// cross-coupled halves whose taps form the late sound of each channel.
// "Early mix" cross-fades the two; every setting glides per sample.
#include "plugin/dsp/bandfilter.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/reverbfilters.h"
#include "plugin/dsp/unitparams.h"

#include <array>
#include <initializer_list>

namespace ZEZuvu::FX {

class Reverb3 : public Effect {
public:
    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    LevelParam size{1.0f};
    Time<simple_bounds<float, 0.0f, 500.0f, 0.0f>> preDelay{0.0f};
    LevelParam decay{0.5f};
    LevelParam density{0.5f};
    LevelParam damping{0.0f};
    Param<int, freq_type, simple_bounds<int, 20, 20000, 20000>> lowCut{20};
    LevelParam bandwidth{1.0f};
    LevelParam earlyMix{0.75f};
};

class Reverb3::Proc : public ProcessorImpl<Reverb3> {
public:
    // A line with tap distances counted in samples at 44.1 kHz: distance k
    // is L - tap k, so the first (tap 0) reads the whole line.
    template <class Line, std::size_t N>
    struct Tap {
        Tap(DSPContext const& context, double length, std::initializer_list<double> taps);
        // The line read at a tap distance scaled by the tank size.
        float at(std::size_t k, float size) const noexcept {
            return line.read(std::uint64_t(float(distances[k]) * size));
        }
        Line line;
        std::array<std::uint64_t, N> distances{};
    };

    Proc(Reverb3 const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    unsigned min_output_channels() const override { return 2; }
    // The targets of the four smoothed filter coefficients.
    void filters(DSPContext const& context, Reverb3 const& effect) noexcept;

private:
    struct Smoothed {
        float current = 0, target = 0;
        float glide() noexcept { return current = FX::glide(current, target); }
    };
    using Line = Filters::Buffered<float>;
    using AllPassLine = Filters::AllPassFilter<float>;

    DSPContext const& context_;
    float decay_, size_, density_, early_, fraction_, wet_, dry_;
    std::array<Line, 4> diffusers_;
    Line tankPass_[2];
    Tap<AllPassLine, 4> tankPass2_[2];
    Filters::Svf::Stage highPass_[2], lowPass_[2], tankLow_[2];
    Smoothed highPassC_, lowPassC_, tankLowC_[2];
    Line preDelayLine_;
    Tap<Line, 4> a_, b_, c_, d_;
    Tap<Line, 8> early_l_, early_r_;
    float feedback_[2] = {0, 0};
};

} // namespace ZEZuvu::FX
