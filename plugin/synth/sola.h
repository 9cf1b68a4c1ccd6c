#pragma once
// Time stretch by synchronized overlap-add: the wave runs at the ratio of the
// host's tempo to the wave's own tempo while its pitch stays what the sample
// oscillator underneath produces. An inner RAM or stream oscillator reads the
// wave into the note's input planes; the state cuts them into sequences,
// copies the middle of each straight to the output and joins consecutive
// sequences with a linear crossfade at the offset where new material best
// continues the previous tail.
//
// Render thread: asyncRender and everything below it. All memory of a note
// is one block that init takes from the oscillator's state pool (from the
// heap without one); rendering allocates nothing but the continuation
// records that a pending inner future needs.
#include <cstdint>
#include <memory>

#include "foundation/future.h"
#include "foundation/log.h"
#include "plugin/synth/innerreader.h"
#include "plugin/synth/oscillator.h"
#include "plugin/synth/statepool.h"
#include "plugin/wave/streamer.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Synth {

class SolaOscillator : public AbstractSampleOscillator {
public:
    using Binding = SourcedWaveSelection;

    // The numbers of one block, worked out again on every render call from
    // the host tempo, the sample rate and the note's quality.
    struct BlockParameters {
        float ratio = 1;  // input frames per output frame
        int overlap = 0;  // L, crossfade length
        int sequence = 0; // frames from one splice to the next
        int seek = 0;     // S, offsets searched for the best splice
    };

    // Fastest re-timing: beyond it a skip would outgrow the counters and a
    // looping note would read unbounded input per block.
    static constexpr float MaxRatio = 64.0f;

    // Input frames per output frame. A tempo that is 0, negative or not
    // finite (host or wave) counts as none, which plays at ratio 1.
    static float ratio(double hostTempo, float waveTempo) noexcept;
    static int overlapLength(unsigned quality, double samplerate) noexcept;
    static BlockParameters parameters(float ratio, unsigned quality, double samplerate) noexcept;

    class SolaState {
    public:
        static constexpr int PlaneFrames = 16384;
        static constexpr int OverlapFrames = 4096;

        // Tail: the input has been played to its last frame; silence fills
        // the rest of the time it stands for.
        enum Phase : std::uint8_t { Start = 0, Copy = 1, Capture = 2, Search = 3, Crossfade = 4, Skip = 5, Tail = 6 };

        // The state memory a note takes: the inner reader, its play state
        // and the planes.
        static constexpr std::size_t Bytes = StateMemory::bytesFor(
            {InnerReaderBytes, sizeof(PlayState), sizeof(float) * 2 * PlaneFrames, sizeof(float) * 2 * OverlapFrames});

        // Cuts the planes from `memory`, whose root `oscillator` is.
        SolaState(StateMemory& memory, StateRoot<AbstractSampleOscillator> oscillator, const Wave::DataInfo& info,
                  std::uint8_t quality);
        virtual ~SolaState();
        SolaState(const SolaState&) = delete;
        SolaState& operator=(const SolaState&) = delete;

        // `state` is the outer play state, the one that holds this object.
        KRLib::Async::Future<int, unsigned char> render(const DSPContext& ctx, float* const* out, int offset,
                                                        int frames, unsigned char channels, PlayState& state,
                                                        const float* const* mod, Modulation modulation,
                                                        short rootScale);

        // Runs the block job until the block is full or the wave has run
        // out; `write(channel, at, source, count)` puts frames into the output.
        template <typename W>
        KRLib::Async::Future<int, unsigned char> process(const DSPContext& ctx, int frames, int channels,
                                                         PlayState& state, float ratio, W write);

        // The splice offset in 0 to seek - 1 at which the input from `head`
        // best continues the overlap planes.
        int best_overlap(int head, int seek, int channels) const;

        // Silence from `fill` to the end of the planes, which then count as full.
        void padPlanes(int channels) noexcept;
        float* plane(int channel) const noexcept { return input.get() + channel * PlaneFrames; }
        float* tail(int channel) const noexcept { return overlap.get() + channel * OverlapFrames; }

        // The inner reader holds the state's memory and goes last.
        StateRoot<AbstractSampleOscillator> oscillator;
        StatePtr<PlayState> playState;
        const Wave::DataInfo* info;
        StateFloats input;   // two planes of PlaneFrames
        StateFloats overlap; // two planes of OverlapFrames
        float* channels[2];
        std::int32_t inputTotal = 0;   // these three totals serve the log only
        std::int32_t outputTotal = 0;
        std::int32_t skippedTotal = 0;
        std::int32_t fill = 0;     // valid frames at the start of each plane
        std::int32_t progress = 0; // frames the current phase has handled
        std::int32_t overlapLength = 0;
        // Frames before the read head kept for a backward skip: from the
        // last search's start up to the head it left. When a sequence's
        // share of the input is shorter than a splice, the next search
        // starts before the head, so the ratio holds at every quality.
        std::int32_t kept = 0;
        float skip = 0; // input frames still to pass over; negative: to go back
        // Once the inner oscillator has run out, the planes hold the rest
        // of the input up to `inputEnd` and silence beyond it, and the
        // note plays on until its output reaches that frame.
        bool exhausted = false;
        std::int32_t inputEnd = 0;
        // Input frames received, and the input frames that the output so
        // far stands for (the ratio of each block per frame written): the
        // note lasts until the second reaches the first.
        std::uint64_t received = 0;
        double heard = 0;
        std::uint8_t phase = Start;
        std::uint8_t quality;
        bool streamed = false; // the inner reader streams from disk

        template <typename W> struct Job;
    };

    // With a pool, every note takes its state's memory from it; a note that
    // finds it spent does not start.
    explicit SolaOscillator(Wave::Streamer& streamer, StatePool* pool = nullptr) noexcept
        : streamer(&streamer), pool(pool) {}

    bool init(const DSPContext& ctx, PlayState& state, Trigger trigger, const Oscillator* previous) const override;
    // Writes nothing: this oscillator works only asynchronously.
    int render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
               PlayState& state, const float* const* mod, Modulation modulation, short rootScale) const override;
    // The modulation buffers, their selector and the root scale are ignored.
    KRLib::Async::Future<int, unsigned char> asyncRender(const DSPContext& ctx, float* const* out, int offset,
                                                         int frames, unsigned char channels, PlayState& state,
                                                         const float* const* mod, Modulation modulation,
                                                         short rootScale) const override;
    // The inner reader's position, ahead of what is heard; 0 when not active.
    double position(const PlayState& state) const override;
    void update(PlayState& state, unsigned long loop) override;
    virtual Binding wave(const PlayState& state, const Midi::Note& note) const = 0;

    // The unit's logger, "SOLA"; its lines are all DEBUG.
    static KRLib::Logger& log() noexcept;

    // The SOLA state a play state holds, or null.
    static SolaState* record(PlayState& state) noexcept;
    static const SolaState* record(const PlayState& state) noexcept;

    Wave::Streamer* streamer;
    StatePool* pool;
};

class SingleWaveSolaOscillator : public SolaOscillator {
public:
    SingleWaveSolaOscillator(Wave::Streamer& streamer, const Wave::Source* source, const Wave::DataInfo& info,
                             const Wave::Data& data, Wave::Range range, std::uint64_t loop,
                             StatePool* pool = nullptr) noexcept
        : SolaOscillator(streamer, pool), source(source), info(&info), data(&data), range(range), loop(loop) {}

    Binding wave(const PlayState&, const Midi::Note&) const override { return {source, info, range, loop, data}; }

    const Wave::Source* source;
    const Wave::DataInfo* info;
    const Wave::Data* data;
    Wave::Range range;
    std::uint64_t loop;
};

} // namespace ZEZuvu::Synth
