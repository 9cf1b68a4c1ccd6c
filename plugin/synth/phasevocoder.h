#pragma once
// The phase-vocoder oscillator: plays one wave transposed without changing
// its duration (PitchShift), or at a speed that follows the host tempo
// without changing its pitch (TimeShift). An inner RAM or stream oscillator
// reads the wave at its own speed into the per-note state, which a
// short-time Fourier analysis and resynthesis shifts; the transform size and
// overlap follow the note's quality.
//
// All per-note memory (the state's arrays, the inner oscillator and its play
// state) is one block that init takes from the oscillator's state pool, or
// from the heap without one; asyncRender runs on the render thread and
// allocates nothing unless it has to wait for streamed frames.
#include <cstdint>
#include <memory>

#include "plugin/synth/innerreader.h"
#include "plugin/synth/interpolation.h"
#include "plugin/synth/oscillator.h"
#include "plugin/synth/statepool.h"

namespace ZEZuvu::Wave {
class Streamer;
class Source;
} // namespace ZEZuvu::Wave

namespace ZEZuvu::Synth {

class PhaseVocoderOscillator : public AbstractSampleOscillator {
public:
    // Only TimeShift is tested for; any other value plays as PitchShift.
    enum class Mode : std::uint8_t { PitchShift = 0, TimeShift = 1 };

    using WaveSelection = SourcedWaveSelection;

    // The per-note data held in a PlayState's storage.
    class PVState {
    public:
        PVState(StateRoot<AbstractSampleOscillator> inner, StatePtr<PlayState> playState,
                const Wave::DataInfo* info) noexcept;
        PVState(const PVState&) = delete;
        PVState& operator=(const PVState&) = delete;
        virtual ~PVState();
        // `state` is the outer play state, the one whose storage holds this.
        virtual KRLib::Async::Future<int, unsigned char> render(const DSPContext& ctx, float* const* out, int offset,
                                                                int frames, unsigned char channels, PlayState& state,
                                                                const float* const* mod, Modulation modulation,
                                                                short rootScale, Mode mode) = 0;

        // Declared in this order so that the inner play state goes before
        // the inner oscillator, which holds the state's memory and goes last.
        StateRoot<AbstractSampleOscillator> oscillator;
        StatePtr<PlayState> playState;
        const Wave::DataInfo* info;
    };

    // The state of one configuration: FFT size N, overlap O, and the
    // interpolation M of the TimeShift output resampler.
    template <int N, int O, InterpolationMode M> class PVStateImpl;

    // With a pool, every note takes its state's memory from it; a note that
    // finds it spent does not start.
    PhaseVocoderOscillator(Wave::Streamer& streamer, Mode mode, StatePool* pool = nullptr) noexcept
        : streamer(streamer), mode(mode), pool(pool) {}

    // Starts a note from scratch; always returns false (callers look at
    // the state's `active`).
    bool init(const DSPContext& ctx, PlayState& state, Trigger trigger, const Oscillator* previous) const override;
    // Renders nothing: the phase vocoder works only through asyncRender.
    int render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
               PlayState& state, const float* const* mod, Modulation modulation, short rootScale) const override;
    // mod[0] is always taken as the pitch in octaves (a null buffer reads
    // as pitch 0); loop modulation buffers are never read.
    KRLib::Async::Future<int, unsigned char> asyncRender(const DSPContext& ctx, float* const* out, int offset,
                                                         int frames, unsigned char channels, PlayState& state,
                                                         const float* const* mod, Modulation modulation,
                                                         short rootScale) const override;
    // The inner reader's position in the wave (ahead of what is heard);
    // 0.0 when the state is not active.
    double position(const PlayState& state) const override;
    void update(PlayState& state, unsigned long loop) override;
    virtual WaveSelection wave(const PlayState& state, const Midi::Note& note) const = 0;

    // The phase-vocoder data a play state holds, or null.
    static PVState* pvState(PlayState& state) noexcept;
    static const PVState* pvState(const PlayState& state) noexcept;

    Wave::Streamer& streamer; // only used to build an inner stream oscillator
    Mode mode;
    StatePool* pool;
};

class SingleWavePhaseVocoderOscillator : public PhaseVocoderOscillator {
public:
    // `source` is the wave's stream source, null when it plays from memory.
    // Holds references only: the streamer, source, info and data must
    // outlive the oscillator.
    SingleWavePhaseVocoderOscillator(Wave::Streamer& streamer, Mode mode, const Wave::Source* source,
                                     const Wave::DataInfo& info, const Wave::Data& data, Wave::Range range,
                                     std::uint64_t loop, StatePool* pool = nullptr) noexcept
        : PhaseVocoderOscillator(streamer, mode, pool), source(source), info(info), data(data), range(range),
          loop(loop) {}

    WaveSelection wave(const PlayState&, const Midi::Note&) const override {
        return {source, &info, range, loop, &data};
    }

    const Wave::Source* source;
    const Wave::DataInfo& info;
    const Wave::Data& data;
    Wave::Range range;
    std::uint64_t loop;
};

} // namespace ZEZuvu::Synth
