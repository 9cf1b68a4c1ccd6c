#pragma once
// Playback of a wave whose frames are all in memory: forwards or backwards,
// at any pitch, through the wave's loops, at the trigger's quality. The
// per-note record lives in the play state's storage, so a note allocates
// nothing.
#include "plugin/synth/oscillator.h"

namespace ZEZuvu::Synth {

class RamSampleOscillator : public AbstractSampleOscillator {
public:
    bool init(const DSPContext& ctx, PlayState& state, Trigger trigger, const Oscillator* previous) const override;
    int render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
               PlayState& state, const float* const* mod, Modulation modulation, short rootScale) const override;
    void update(PlayState& state, unsigned long loop) override;
    virtual WaveSelection wave(const PlayState& state, const Midi::Note& note) const = 0;

    // Whether the state holds memory play data (of any wave).
    static bool holdsRamData(const PlayState& state) noexcept;
    // The interpolation mode of the record a state holds; -1 when it holds none.
    static int playMode(const PlayState& state) noexcept;
    // Lets a note confined to a slice play on past it, from where the slice
    // ended: the range becomes the wave's start and end markers and the
    // loop none. Render thread.
    static void leaveSlice(PlayState& state) noexcept;
    // Asks for the frames the next block of the state's note most likely
    // reads first, so that a caller can have them come in while it works
    // on something else (another voice). Render thread.
    static void prefetchFrames(const PlayState& state) noexcept;
};

class SingleWaveRamSampleOscillator : public RamSampleOscillator {
public:
    SingleWaveRamSampleOscillator(const Wave::DataInfo& info, const Wave::Data& data, Wave::Range range,
                                  unsigned long loop) noexcept
        : info(&info), data(&data), range(range), loop(loop) {}

    WaveSelection wave(const PlayState&, const Midi::Note&) const override { return {info, range, loop, data}; }

    const Wave::DataInfo* info;
    const Wave::Data* data;
    Wave::Range range;
    std::uint64_t loop;
};

} // namespace ZEZuvu::Synth
