#pragma once
// The echo effect: a feedback delay with separate left and right times, in
// milliseconds or as note lengths at the host tempo, three routings, a spread
// of the two times and a band filter on the signal that enters the lines.
#include "plugin/beat.h"
#include "plugin/dsp/bandfilter.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/unitparams.h"
#include "plugin/enumnames.h"

#include <memory>

namespace ZEZuvu::FX {

namespace tables {
EnumTable const& delay_sync();
EnumTable const& delay_mode();
} // namespace tables

class Delay : public Effect {
public:
    enum Sync : std::int32_t { None = 0, Tempo = 1 };
    enum Mode : std::int32_t { Mono = 0, Stereo = 1, PingPong = 2 };
    using CutParam = Param<int, freq_type, simple_bounds<int, 20, 20000, 20000>>;

    class Proc;
    ProcessorPtr newProcessor(DSPContext const& context) override;
    void describe(ParamList& list);

    EnumParam<&tables::delay_sync> sync{None};
    EnumParam<&tables::delay_mode> mode{Mono};
    Time<simple_bounds<float, 0.0f, 3000.0f, 0.0f>> timeLeft{1000.0f};
    Time<simple_bounds<float, 0.0f, 3000.0f, 0.0f>> timeRight{1000.0f};
    SyncBeat beatLeft{1, 16, BeatTraits::Straight};
    SyncBeat beatRight{1, 16, BeatTraits::Straight};
    LevelParam feedback{0.5f};
    Param<float, level_type, simple_bounds<float, -1.0f, 1.0f, 0.0f>> spread{0.0f};
    Param<bool, bool_traits, simple_bounds<bool, false, true, false>> split{false};
    CutParam lowCut{20};
    CutParam highCut{20000};
};

class Delay::Proc : public ProcessorImpl<Delay> {
public:
    // 96 seconds at 44.1 kHz: "16/1." at 60 BPM.
    static const std::uint64_t max_frames;

    struct DelayBuffer {
        explicit DelayBuffer(std::uint64_t length);
        // The sample written `delay` frames ago, interpolated.
        float read(double delay) const noexcept;
        void write(float value) noexcept;

        std::unique_ptr<float[]> line;
        std::uint64_t position = 0;
        std::uint64_t length;
    };

    Proc(Delay const& effect, DSPContext const& context);
    void process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                 std::uint64_t step, std::uint8_t channels, float const* mod1, float const* mod2) noexcept override;
    std::uint64_t length() const { return lines_[0].length; }

private:
    double delayFrames(int index) const noexcept;

    DelayBuffer lines_[2];
    Filters::Svf::Bandfilter<2> band_;
    DSPContext const& context_;
};

} // namespace ZEZuvu::FX
