#pragma once
// The oscillator family: an oscillator says which wave, range and loop to
// play and never changes while it plays; everything a sounding note changes
// lives in the caller's PlayState, whose in-place storage holds the
// oscillator's per-note data. Rendering runs on the host's render thread.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/future.h"
#include "plugin/midi.h"
#include "plugin/synth/pitchstep.h"
#include "plugin/wave/wavedata.h"

namespace ZEZuvu {

struct DSPContext;

// A pitch source without input: reads as 0.
template <typename T> struct no_data {};

namespace Synth {

// Loop index that selects no loop.
constexpr std::uint64_t NoLoop = ~std::uint64_t(0);

struct WaveSelection {
    const Wave::DataInfo* info = nullptr; // null: nothing to play
    Wave::Range range;
    std::uint64_t loop = NoLoop;
    const Wave::Data* data = nullptr;
};

class Oscillator {
public:
    struct PlayState {
        // Destroys the data in storage in place; one static object per kind
        // of data, so its address also tells what the state holds.
        struct _Deleter {
            virtual ~_Deleter() = default;
            virtual void operator()(PlayState* state) const noexcept = 0;
        };
        static constexpr std::size_t StorageSize = 624;

        double position = 0;
        float direction = 0; // sign: travel; magnitude 2 for a reversed note
        bool ended = false;
        std::uint8_t note = 0;
        std::uint8_t velocity = 0;
        const _Deleter* deleter = nullptr;
        alignas(8) unsigned char storage[StorageSize] = {};

        PlayState() noexcept = default;
        PlayState(const PlayState&) = delete;
        PlayState& operator=(const PlayState&) = delete;
        ~PlayState() { clear(); }

        void clear() noexcept {
            position = 0;
            direction = 0;
            velocity = 0;
            ended = true;
            note = 0;
            if (deleter) {
                const _Deleter* d = deleter;
                deleter = nullptr;
                (*d)(this);
            }
        }
        bool active() const noexcept { return (note != 0 || velocity != 0) && !ended; }
        bool reversed() const noexcept { return std::fabs(direction) > 1; }

        template <typename T, typename... A>
        T* _Construct(A&&... args) {
            static_assert(sizeof(T) <= StorageSize, "play data does not fit the state");
            static_assert(alignof(T) <= 8, "play data needs a stricter alignment");
            return ::new (static_cast<void*>(storage)) T(std::forward<A>(args)...);
        }
        template <typename T> T* _As() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }
        template <typename T> const T* _As() const noexcept {
            return std::launder(reinterpret_cast<const T*>(storage));
        }
    };

    struct Trigger {
        Midi::Note note;
        std::uint8_t quality = 0; // InterpolationMode; above 6 counts as 6
        bool reverse = false;
        float start = 0; // milliseconds, 0 to 100000
    };

    // How many modulation buffers a render call supplies; 6 and above count
    // as 1. HeldPitch: one buffer whose first value is the pitch of the
    // whole call, which reads nothing more of it; only memory playback takes
    // it so (the others would read a pitch on every frame).
    enum class Modulation : std::uint8_t {
        None = 0,
        Pitch = 1,
        LoopStart = 2,
        LoopEnd = 3,
        LoopDirection = 4,
        HeldPitch = 5
    };

    virtual ~Oscillator() = default;
    virtual void activate(const DSPContext&) {}
    virtual void deactivate(const DSPContext&) {}
    // The common first step; overrides call it and add their own part.
    // Returns whether the state was inactive before.
    virtual bool init(const DSPContext& ctx, PlayState& state, Trigger trigger, const Oscillator* previous) const;
    virtual int render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
                       PlayState& state, const float* const* mod, Modulation modulation, short rootScale) const = 0;
    // Default: render at once and hand back a ready future; allocates nothing.
    virtual KRLib::Async::Future<int, unsigned char> asyncRender(const DSPContext& ctx, float* const* out, int offset,
                                                                 int frames, unsigned char channels, PlayState& state,
                                                                 const float* const* mod, Modulation modulation,
                                                                 short rootScale) const;
    virtual double position(const PlayState& state) const;
};

class AbstractSampleOscillator : public Oscillator {
public:
    enum Modulators : std::uint8_t { None = 0, Pitch = 1, LoopStart = 2, LoopEnd = 3, LoopDirection = 4 };
    // Switches a playing note to another loop of its wave (the release loop at note-off).
    virtual void update(PlayState& state, unsigned long loop) = 0;
};

// Turns a pitch in octaves into the step in wave frames per output frame,
// recomputing the exponential only when the pitch changes.
template <typename P> struct BufferPitch;

template <> struct BufferPitch<const float*> {
    const float* input;
    float rate;
    float reference;
    float lastPitch = 0x1p-126f;
    float step = 1.0f;

    float value() const noexcept { return *input; }
    void advance() noexcept { ++input; }
    // Once per frame: the exponential only when the pitch moved.
    [[gnu::always_inline]] inline float next() noexcept {
        const float x = value() - reference;
        if (x != lastPitch) [[unlikely]]
            moved(x);
        return step;
    }
    [[gnu::noinline]] void moved(float x) noexcept {
        lastPitch = x;
        step = pitchStep(x, rate);
    }
};

template <> struct BufferPitch<no_data<float>> {
    // The same step every frame, once next() has been asked.
    static constexpr bool Steady = true;
    [[no_unique_address]] no_data<float> input;
    float rate;
    float reference;
    // The pitch of every frame.
    float held = 0.0f;
    float lastPitch = 0x1p-126f;
    float step = 1.0f;

    float value() const noexcept { return held; }
    void advance() noexcept {}
    // Once per frame: the exponential only when the pitch moved.
    [[gnu::always_inline]] inline float next() noexcept {
        const float x = value() - reference;
        if (x != lastPitch) [[unlikely]]
            moved(x);
        return step;
    }
    [[gnu::noinline]] void moved(float x) noexcept {
        lastPitch = x;
        step = pitchStep(x, rate);
    }
};

// Start offset of a note in whole frames of the wave: `ms` milliseconds,
// clamped to 0..100 s, counted the way memory playback counts it.
std::uint32_t startFrames(float ms, std::uint32_t rate) noexcept;

} // namespace Synth
} // namespace ZEZuvu
