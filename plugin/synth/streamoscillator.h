#pragma once
// Playback of a wave streamed from disk: the first frames of a note come
// from the preloaded data the wave keeps in memory, the rest from a ring
// that the disk streamer fills on its own thread. The per-note record lives
// in the play state's storage and holds the note's stream buffer, which
// returns to the streamer's pool when the state is cleared. Rendering is
// asynchronous only: it suspends while the disk is late, and writes silence
// for the rest of the block only once the render thread stops waiting.
#include <cstdint>
#include <memory>

#include "plugin/synth/interpolation.h"
#include "plugin/synth/oscillator.h"
#include "plugin/wave/streamer.h"
#include "plugin/wave/wavesource.h"

namespace ZEZuvu::Synth {

// What a stream oscillator plays for a note: the stream of the wave's file
// and the preloaded data that covers the note's first frames.
struct StreamWaveSelection {
    std::shared_ptr<Wave::Stream> stream;
    const Wave::DataInfo* info = nullptr;
    Wave::Range range;
    std::uint64_t loop = NoLoop;
    const Wave::Data* data = nullptr;
};

class StreamOscillator : public AbstractSampleOscillator {
public:
    // Play position and pitch stepping of one render call. Positions count
    // play frames: frames of travel from the note's first frame, through the
    // loop repetitions the streamer lays out.
    struct Cursor {
        double position = 0;
        const float* input = nullptr; // pitch in octaves; `dummy` without a pitch buffer
        float rate = 1;
        float reference = 0;
        float lastPitch = 0x1p-126f;
        float step = 1.0f;
        std::int32_t index = 0;

        Cursor& operator++() noexcept;
    };
    // The pitch read when a call has no pitch buffer.
    static const float dummy;

    // The play record of a note: its stream buffer handle and what the
    // render needs of the wave. One class per interpolation mode.
    class Buffer : public Wave::Streamer::Buffer {
    public:
        Buffer(Wave::Streamer::Buffer&& stream, const Wave::DataInfo* info, const Wave::Data* data,
               std::uint32_t preload, std::uint32_t first = 0) noexcept
            : Wave::Streamer::Buffer(std::move(stream)), info(info), data(data), preload(preload), first(first) {}
        virtual ~Buffer() = default;
        virtual KRLib::Async::Future<int, unsigned char> render(const DSPContext& ctx, float* const* out, int offset,
                                                                int frames, unsigned char channels, PlayState& state,
                                                                const float* const* mod, Modulation modulation,
                                                                short rootScale) = 0;
        virtual InterpolationMode mode() const noexcept = 0;

        const Wave::DataInfo* info;
        const Wave::Data* data;
        Cursor cursor;
        // Play frames rendered from the preloaded data; the ring from here on.
        std::uint32_t preload;
        // The wave frame of play frame 0 (the range's first frame, or its
        // last for a reversed note): where the preloaded frames lie.
        std::uint32_t first;
    };
    template <InterpolationMode M> class TBuffer;

    explicit StreamOscillator(Wave::Streamer& streamer) noexcept : streamer(&streamer) {}

    bool init(const DSPContext& ctx, PlayState& state, Trigger trigger, const Oscillator* previous) const override;
    // Writes nothing: stream playback is asynchronous only.
    int render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
               PlayState& state, const float* const* mod, Modulation modulation, short rootScale) const override;
    KRLib::Async::Future<int, unsigned char> asyncRender(const DSPContext& ctx, float* const* out, int offset,
                                                         int frames, unsigned char channels, PlayState& state,
                                                         const float* const* mod, Modulation modulation,
                                                         short rootScale) const override;
    // The wave frame under the play position; -1 when the state is not active.
    double position(const PlayState& state) const override;
    // The wave frame under the play position of a state that holds `b`,
    // also once the note has ended.
    static double wavePosition(const Buffer& b, const PlayState& state) noexcept;
    void update(PlayState& state, unsigned long loop) override;
    virtual StreamWaveSelection wave(const PlayState& state, const Midi::Note& note) const = 0;

    // The stream play record a state holds, or null.
    static Buffer* record(PlayState& state) noexcept;
    static const Buffer* record(const PlayState& state) noexcept;
    static bool holdsStreamData(const PlayState& state) noexcept { return record(state) != nullptr; }

    Wave::Streamer* streamer;
};

class SingleWaveStreamOscillator : public StreamOscillator {
public:
    SingleWaveStreamOscillator(Wave::Streamer& streamer, const Wave::Source& source, const Wave::DataInfo& info,
                               Wave::Range range, const Wave::Data& data, std::uint64_t loop) noexcept
        : StreamOscillator(streamer), source(&source), data(&data), info(&info), loop(loop), range(range) {}

    StreamWaveSelection wave(const PlayState& state, const Midi::Note& note) const override;

    const Wave::Source* source;
    const Wave::Data* data;
    const Wave::DataInfo* info;
    std::uint64_t loop;
    Wave::Range range;
};

} // namespace ZEZuvu::Synth
