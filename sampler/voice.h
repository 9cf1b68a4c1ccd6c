#pragma once
// One sounding note of the engine's pool: its play record, amplitude
// envelope, pitch and glide, gains, pans and sends, and the oscillator that
// reads the mapped wave from memory or from disk. Voices are made once and
// reused; note-on, rendering and note-off run on the render thread under the
// plug-in lock and allocate nothing.
#include "foundation/future.h"
#include "plugin/dsp/envelope.h"
#include "plugin/midi.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/streamoscillator.h"
#include "sampler/mix.h"

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

namespace QX {

class Plugin;
class ProgramSlot;
class Program;
class Group;
class Region;
class SoundParams;
class Wave;
class WaveMatrix;
class Mapping;

class Voice {
public:
    struct Playing {
        const ProgramSlot* slot = nullptr;
        const Program* program = nullptr;
        const Group* group = nullptr;
        const Region* region = nullptr;
        float pan = 0;
        std::uint8_t channel = 0; // the slot's setting, 16 omni
        std::int8_t key = 0;      // as received, before the slot's transpose
        std::int8_t velocity = 0;
        std::int8_t detune = 0; // cents
    };

    enum Flag : std::uint16_t {
        NoteOffReceived = 0x04,
        FromDisk = 0x20,
        SliceArmed = 0x40,
        PendingNote = 0x80,
        PanModulated = 0x100,
    };

    static constexpr int MaxPass = 8192;
    static constexpr int SubBlock = 32;
    static constexpr int Lanes = 18;
    // The fade of a note that another takes over, at 44100 Hz.
    static constexpr double RetriggerFrames = 90.0;

    explicit Voice(unsigned long index);
    Voice(Voice&&) noexcept;
    ~Voice();

    // Sizes the scratch memory to the plug-in's block size.
    void reset(Plugin const& plugin);
    // Starts, or defers behind the retrigger fade, a note of a region. The
    // result is false unless `test`: then whether the group would trigger.
    bool noteon(Plugin& plugin, ProgramSlot const* slot, Group const* group, Region const* region,
                ZEZuvu::Midi::Note note, signed char detune, std::uint64_t serial, bool test = false,
                bool immediate = false);
    KRLib::Async::Future<> process(Plugin& plugin, int offset, int frames);
    void noteoff(Plugin& plugin);
    void kill() noexcept;

    bool active() const noexcept { return aeg_.stage > 0; }
    bool released() const noexcept { return std::uint32_t(aeg_.stage) > 3; }
    bool held() const noexcept { return active() && !released() && !(flags_ & NoteOffReceived); }
    Playing const& playing() const noexcept { return pendingEngaged_ ? pending_ : current_; }
    Playing const& current() const noexcept { return current_; }
    bool pendingEngaged() const noexcept { return pendingEngaged_; }
    Playing const& pending() const noexcept { return pending_; }
    std::uint64_t age() const noexcept { return serial_; }
    unsigned long index() const noexcept { return index_; }
    Wave const* wave() const noexcept { return wave_; }
    // Frames into the wave, -1 when nothing plays.
    int position() const;
    std::uint16_t flags() const noexcept { return flags_; }
    int retriggerFade() const noexcept { return fade_; }
    int startDelay() const noexcept { return delay_; }
    ZEZuvu::Modulation::Env::AmpEnvelope const& aeg() const noexcept { return aeg_; }
    float glideCoefficient() const noexcept { return glideCoef_; }
    float noteGain() const noexcept { return level_ * velocityFactor_; }

private:
    using Oscillators = std::variant<std::monostate, ZEZuvu::Synth::SingleWaveRamSampleOscillator,
                                     ZEZuvu::Synth::SingleWaveStreamOscillator>;
    using Gain = ZEZuvu::Smooth<float, ZEZuvu::static_smooth_window<1, 100>>;

    KRLib::Async::Future<> pass(Plugin& plugin, int offset, int frames);
    KRLib::Async::Future<> output(Plugin& plugin, SoundParams const& sound, Group const& group, int offset,
                                  float panBase, int length, int delivered, unsigned char channels);
    bool start(Plugin& plugin, SoundParams const& sound, Group const& group, Region const& region, bool retrigger,
               std::int8_t key, std::int8_t velocity);
    Mapping const* matrixCell(Plugin& plugin, Group const& group, WaveMatrix const& matrix);
    void sendTo(Plugin& plugin, int bus, Gain& gain, float level, int offset, int frames, unsigned char channels,
                bool fromLane, int lane);
    float* channel(int c) noexcept { return scratch_.data() + std::size_t(c) * std::size_t(scratchFrames_); }

    ZEZuvu::Modulation::Env::AmpEnvelope aeg_;
    Oscillators oscillator_;
    Playing current_, pending_;
    bool pendingEngaged_ = false;
    ZEZuvu::Synth::Oscillator::PlayState state_;
    Wave const* wave_ = nullptr;
    std::uint64_t loop_ = ZEZuvu::Synth::NoLoop;
    std::uint64_t releaseLoop_ = ZEZuvu::Synth::NoLoop;
    std::array<std::array<float, MaxPass / SubBlock>, Lanes> lanes_{};
    float ampState_ = 0;
    std::vector<float> scratch_;
    int scratchFrames_ = 0;
    float glide_ = 0, glideCoef_ = 0.99f, glideTarget_ = 0;
    Gain slotVolume_, volume_, slotPan_, soundPan_;
    std::array<Gain, 3> soundSends_{}, slotSends_{};
    std::uint64_t serial_ = 0;
    unsigned long index_;
    int fade_ = 0;
    int delay_ = 0;
    float level_ = 0, velocityFactor_ = 0;
    std::uint16_t flags_ = 0;
    bool reverse_ = false;
};

} // namespace QX
