#pragma once
// "Reverb" and "Reverb2": two configurations of one comb-and-all-pass room
// reverberator. An input diffuser per channel, a band filter on the
// reverberated path, one delay network per channel behind a pre-delay, a
// stereo width matrix and the wet/dry mix. "Reverb" runs ten plain combs and
// six all-passes; "Reverb2" four combs and two all-passes with
// noise-modulated delays among plain ones, and smooths the comb sum.
#include "plugin/dsp/bandfilter.h"
#include "plugin/dsp/noise.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/reverbfilters.h"
#include "plugin/dsp/unitparams.h"

#include <array>
#include <vector>

namespace ZEZuvu::FX {

class ReverbBase : public Effect {
public:
    using CutParam = Param<int, freq_type, simple_bounds<int, 20, 20000, 20000>>;

    template <int ModCombs, int Combs, int ModAllPasses, int AllPasses, int Smooth>
    class ProcT;

    Param<float, level_type, simple_bounds<float, 0.0f, 1.0f, 1.0f>> roomSize{0.5f};
    LevelParam damp{0.5f};
    Param<float, level_type, simple_bounds<float, -1.0f, 1.0f, 0.0f>> width{1.0f};
    CutParam lowCut{20};
    CutParam highCut{20000};
    Time<simple_bounds<float, 0.0f, 500.0f, 0.0f>> preDelay{0.0f};

protected:
    void describe(ParamList& list, bool second);
};

class Reverb : public ReverbBase {
public:
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list) { ReverbBase::describe(list, false); }
};

class Reverb2 : public ReverbBase {
public:
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list) { ReverbBase::describe(list, true); }
};

namespace reverb {

// Two low-passed random modulators of one modulated filter.
struct NoiseMod {
    struct Element {
        Modulation::Noise::Generator generator;
        float depth = 0, coefficient = 1, state = 0;
        float step() noexcept {
            float const u = generator() * depth;
            return state = coefficient * state + (1 - coefficient) * u;
        }
    };
    NoiseMod(DSPContext const& context, float rate0, float depth0, float rate1, float depth1);
    Element elements[2];
};

// A comb whose delay and damping the noise moves.
struct ModComb {
    ModComb(DSPContext const& context, int tuning);
    float process(float x, float fb, float f) noexcept;
    Filters::Buffered<float> line;
    float store = 0;
    NoiseMod noise;
    float k;
};

// An all-pass whose delay and feedback the noise moves.
struct ModAllPass {
    ModAllPass(DSPContext const& context, std::uint64_t length);
    float process(float x, float g) noexcept;
    Filters::Buffered<float> line;
    NoiseMod noise;
};

} // namespace reverb

template <int ModCombs, int Combs, int ModAllPasses, int AllPasses, int Smooth>
class ReverbBase::ProcT : public ProcessorImpl<ReverbBase> {
public:
    ProcT(ReverbBase const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    unsigned min_output_channels() const override { return 2; }
    // The stereo matrix, in place on the two reverberated channels.
    static void adjust_width(float* const* buffers, std::uint64_t offset, std::uint64_t frames, float width) noexcept;

    // The delay network of one channel.
    struct Ch {
        explicit Ch(DSPContext const& context);
        void process(float* samples, std::uint64_t frames, float f, float fb, std::uint64_t preDelay) noexcept;

        std::vector<Filters::CombFilter<float>> combs;
        std::vector<reverb::ModComb> modCombs;
        std::vector<Filters::AllPassFilter<float>> allPasses;
        std::vector<reverb::ModAllPass> modAllPasses;
        float smoothed = 0;
        float period;
        Filters::Buffered<float> preDelayLine;
    };

private:
    void processPiece(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames) noexcept;

    DSPContext const& context_;
    TempBuffers<float> scratch_;
    Ch channels_[2];
    reverb::ModAllPass diffusers_[2];
    Filters::Svf::Bandfilter<2> band_;
};

} // namespace ZEZuvu::FX
