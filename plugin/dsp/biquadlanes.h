#pragma once
// Filter 1 of several voices side by side. Each channel of a voice is a
// lane of one AVX register (of an SSE register, four at a time, where the
// processor has no AVX2), so eight recursions, each of which waits on its
// own last output, run in the time one takes alone. Every lane works its
// samples out with the same operations in the same order as
// Modulator::process, so a voice filtered among others gives the very
// samples it gives alone. Render thread: nothing here allocates.
#include "plugin/dsp/biquad.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZEZuvu::Filters::Biquad {

class Lanes {
public:
    static constexpr int Width = 8;
    // One call of the voice's form of Modulator::process, at offset 0.
    struct Call {
        Modulator* filter = nullptr;
        float* const* io = nullptr;
        std::size_t frames = 0, step = 0;
        std::uint8_t channels = 0;
        float const* cutoffMod = nullptr;
        float const* resonanceMod = nullptr;
        float const* driveMod = nullptr;
        InputRamp* ramp = nullptr;
        OutputRamp* post = nullptr;
    };
    // Where each lane reads and writes (in place), whose state it carries,
    // and the call it belongs to. Lanes past the calls' channels repeat
    // lane 0: they write what lane 0 writes, and their state is dropped.
    struct Map {
        float* io[Width];
        Modulator::Buffer* state[Width];
        alignas(32) std::int32_t call[Width];
        int real = 0;
    };

    // Whether a call can share a run: its filter filters one or two
    // channels, in steps that one glide's plan covers.
    static bool fits(Call const& call) noexcept {
        return call.filter && call.filter->filters() && call.channels > 0 && call.frames > 0 && call.step > 0 &&
               call.step <= Plan::Frames;
    }
    // Takes a call that fits, when it runs beside those taken: the same
    // frames, step and slope, and lanes left for its channels.
    bool take(Call const& call) noexcept;
    bool empty() const noexcept { return count_ == 0; }
    bool full() const noexcept { return map_.real == Width; }
    // Forgets the calls taken without running them.
    void clear() noexcept { count_ = map_.real = 0, ramped_ = post_ = false; }
    // Filters every call taken, each as Modulator::process would, and
    // forgets them.
    void run(DSPContext const& ctx) noexcept;
    // Runs a call at once, as Modulator::process.
    static void alone(DSPContext const& ctx, Call const& call) noexcept;

private:
    std::array<Call, Width> calls_{};
    int count_ = 0;
    // The lanes of the calls taken, laid out as each call is taken: the
    // call is at hand then, and a run need not walk the calls again.
    Map map_{};
    // Whether any call taken ramps its input, or its output.
    bool ramped_ = false, post_ = false;
    // What the first call taken set for those that join it.
    std::size_t frames_ = 0, step_ = 0;
    bool steep_ = false;
};

} // namespace ZEZuvu::Filters::Biquad
