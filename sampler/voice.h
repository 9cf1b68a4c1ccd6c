#pragma once
// One sounding note of the engine's pool: its play record, the amplitude
// envelope and the sound's modulators (two envelopes, two LFOs, three step
// sequencers), the modulation matrix bound into rows and lanes, pitch and
// glide, both filters, the insert effect, gains, pans and sends, and the
// oscillator that reads the mapped wave from memory or from disk, resampled,
// pitch-shifted or stretched. Voices are made once and reused; note-on,
// rendering and note-off run on the render thread under the plug-in lock and
// allocate nothing of their own (the insert's processor comes from the
// engine's pool).
#include "foundation/containers.h"
#include "foundation/future.h"
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/biquadlanes.h"
#include "plugin/dsp/envelope.h"
#include "plugin/dsp/lfo.h"
#include "plugin/dsp/stepsequencer.h"
#include "plugin/dsp/svf.h"
#include "plugin/midi.h"
#include "plugin/synth/phasevocoder.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/sola.h"
#include "plugin/synth/streamoscillator.h"
#include "sampler/insertpool.h"
#include "sampler/mix.h"
#include "sampler/voicemod.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace QX {

namespace voice_detail {
// Whether the loops over a pass's frames (gains, the bus, the held output
// stage) take AVX2, set from the processor when the library loads. Both
// forms give the same samples; a test turns the wide one off to hear so.
extern bool wideFrames;
// Whether the envelopes that a pass leaves as it found them skip the
// passes after (see Voice::resting_), taken at note-on. Both ways give the
// same samples; a test turns it off to hear so.
extern bool restingEnvelopes;
} // namespace voice_detail

class Plugin;
class ProgramSlot;
class Program;
class Group;
class Region;
class RangedWaveBuffer;
class SoundParams;
class Wave;
class WaveMatrix;
class Mapping;

class Voice {
public:
    using ModData = VoiceMod::ModData;
    static constexpr int Rows = 16;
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
        // Playing on past its slice's end while it fades out; the note ends
        // when the fade has.
        SliceTail = 0x200,
        // The note-on goes back from a released key to a held one: no note
        // priority holds it off.
        Returning = 0x400,
    };

    static constexpr int MaxPass = 8192;
    static constexpr int SubBlock = 32;
    static constexpr int Lanes = 18;
    // The lane of the amplitude, which every pass writes.
    static constexpr int AmpLane = 4;
    // The lane of the sound's volume.
    static constexpr int VolumeLane = 17;
    // The fade of a note that another takes over, at 44100 Hz.
    static constexpr double RetriggerFrames = 90.0;

    explicit Voice(unsigned long index);
    Voice(Voice&&) noexcept;
    ~Voice();

    // Sizes the scratch memory to the plug-in's block size.
    void reset(Plugin const& plugin);
    // The floats of scratch memory a voice needs for blocks of `frames`.
    static std::size_t scratchSize(int frames) noexcept { return std::size_t(std::max(frames, 0)) * ScratchChannels; }
    // Starts, or defers behind the retrigger fade, a note of a region. The
    // result is false unless `test`: then whether the group would trigger.
    bool noteon(Plugin& plugin, ProgramSlot const* slot, Group const* group, Region const* region,
                ZEZuvu::Midi::Note note, signed char detune, std::uint64_t serial, bool test = false,
                bool immediate = false);
    // Whether the group's trigger conditions, its switch-source range
    // included, let the note through: a trial note-on on a voice of the
    // calling thread's own.
    static bool trigger_test(Plugin& plugin, ProgramSlot const* slot, Group const* group, Region const* region,
                             ZEZuvu::Midi::Note note);
    // Copies the sound's settings into the running modulators and filters;
    // the sequencers outside `heard` (bits 2 to 4) take their rate alone,
    // and the tempo ratio is worked out only with bit 5 (HeardTempo). With
    // no setting written since the last load of the same sound, at the same
    // rate and tempo, only what moves with the modulators' state is redone.
    static constexpr std::uint8_t HeardTempo = 0x20;
    void load(Plugin const& plugin, SoundParams const* sound, std::uint8_t heard = 0x3F);
    KRLib::Async::Future<> process(Plugin& plugin, int offset, int frames);
    // Whether process() of `frames` may run as two halves with other
    // voices' between them (passHead, passTail), in a scratch of `scratch`
    // floats: one pass of a note that plays from memory and ends within it.
    bool splits(int frames, std::size_t scratch) const noexcept;
    struct Stage;
    // The pass that process() runs when splits() allows, up to filter 1,
    // in `scratch` (scratchSize() floats of the caller's, untouched until
    // the tail): it leaves filter 1's call in the stage, for the caller to
    // run beside other voices' filters before passTail().
    void passHead(Plugin& plugin, int offset, int frames, float* scratch, Stage& s);
    KRLib::Async::Future<> passTail(Plugin& plugin, Stage& s);
    // Asks for the cache lines of the voice's own that a pass reads first,
    // while the voice two before it renders.
    void prefetch() const noexcept;
    // Asks for what a pass reads through the voice's pointers (its group,
    // slot and sound, the wave's facts and the oscillator's), while the
    // voice before it renders: prefetch() has brought the pointers in.
    void prefetchShared() const noexcept;
    // Releases the note; a mono or legato voice goes back to a key still
    // held instead, unless `returns` is false (all notes off, a toggle's
    // second press). A note waiting behind the retrigger fade is released
    // as it starts.
    void noteoff(Plugin& plugin, bool returns = true);
    void kill() noexcept;

    bool active() const noexcept { return aeg_.stage > 0; }
    bool released() const noexcept { return std::uint32_t(aeg_.stage) > 3; }
    bool held() const noexcept { return active() && !released() && !(flags_ & NoteOffReceived); }
    // Whether a note-off still reaches the note it plays, or the one that
    // waits behind its fade.
    bool releasable() const noexcept { return active() && (pendingEngaged_ || !released()); }
    Playing const& playing() const noexcept { return pendingEngaged_ ? pending_ : current_; }
    Playing const& current() const noexcept { return current_; }
    bool pendingEngaged() const noexcept { return pendingEngaged_; }
    Playing const& pending() const noexcept { return pending_; }
    std::uint64_t age() const noexcept { return serial_; }
    unsigned long index() const noexcept { return index_; }
    Wave const* wave() const noexcept { return wave_; }
    // The loaded frames the oscillator reads, null when none: the mapping
    // may have let go of them since the note started, so the cleanup of
    // released buffers keeps them while a voice names them here.
    RangedWaveBuffer const* buffer() const noexcept { return buffer_; }
    // Frames into the wave, -1 when nothing plays.
    int position() const;
    std::uint16_t flags() const noexcept { return flags_; }
    int retriggerFade() const noexcept { return fade_; }
    int startDelay() const noexcept { return delay_; }
    ZEZuvu::Modulation::Env::AmpEnvelope const& aeg() const noexcept { return aeg_; }
    float glideCoefficient() const noexcept { return glideCoef_; }
    float noteGain() const noexcept { return level_ * velocityFactor_; }
    // Modulation as bound at note-on: rows per sub-block, smoothed and
    // constant (end indexes), and the lane sums.
    std::array<ModData, Rows> const& rows() const noexcept { return rows_; }
    std::array<std::uint8_t, 3> rowCounts() const noexcept { return {rowsA_, rowsB_, rowsC_}; }
    std::array<float, Lanes> const& laneSums() const noexcept { return laneSums_; }
    float lane(int k, int subBlock) const noexcept {
        return subBlock < laneStride_ ? lanes_[std::size_t(k) * std::size_t(laneStride_) + std::size_t(subBlock)] : 0.0f;
    }
    // Oscillator modulations in use: bit m for Pitch (1) .. LoopDirection (4).
    std::uint8_t modulations() const noexcept { return modulations_; }
    // The start, delay and glide offsets (ms) the note-on entries added.
    std::array<float, 3> const& noteOffsets() const noexcept { return offsets_; }
    ZEZuvu::Modulation::Env::ModEnvelope const& env(int k) const noexcept { return env_[std::size_t(k)]; }
    // The envelopes (bit 0 the amplitude's, 1 and 2 the modulation ones)
    // that passes skip while they leave them as they are (see resting_).
    std::uint8_t envelopesAtRest() const noexcept { return resting_; }
    // The LFOs and sequencers as they stand, their phase moved on by the
    // frames they owe (see owed_): copies, for a view or a test to read.
    ZEZuvu::Modulation::LFO::Modulator<ZEZuvu::Modulation::LFO::VoiceParams> lfo(int k) const noexcept {
        return settled(lfo_[std::size_t(k)], std::size_t(k));
    }
    ZEZuvu::Modulation::Seq::Modulator seq(int k) const noexcept {
        return settled(seq_[std::size_t(k)], std::size_t(k) + 2);
    }
    // What LFO k puts out: what the rows read from it while one does, else
    // its value at the phase reached, which nothing works out unasked.
    float lfoOutput(int k) const noexcept {
        auto const& l = lfo_[std::size_t(k)];
        return heard_ & (1u << k) ? l.output : lfo(k).value();
    }
    ZEZuvu::Filters::Biquad::Modulator const& filter1() const noexcept { return filter1_; }
    ZEZuvu::Filters::SvfLTP::Modulator const& filter2() const noexcept { return filter2_; }
    bool hasInsert() const noexcept { return bool(insert_); }
    // 1 memory, 2 disk, 3 phase vocoder, 4 overlap-add; 0 none.
    std::size_t oscillatorKind() const noexcept { return oscillator_.index(); }
    WaveMatrix const* matrix() const noexcept { return matrix_; }
    std::uint16_t cell() const noexcept { return cell_; }

private:
    using Oscillators = std::variant<std::monostate, ZEZuvu::Synth::SingleWaveRamSampleOscillator,
                                     ZEZuvu::Synth::SingleWaveStreamOscillator,
                                     ZEZuvu::Synth::SingleWavePhaseVocoderOscillator,
                                     ZEZuvu::Synth::SingleWaveSolaOscillator>;
    using Gain = ZEZuvu::Smooth<float, ZEZuvu::static_smooth_window<1, 100>>;

    // What the first part of a pass worked out for the render and the output stage.
    struct Begun {
        SoundParams const* sound;
        Group const* group;
        float panBase;
        int length;
        ZEZuvu::Synth::Oscillator::Modulation modulation;
    };
    KRLib::Async::Future<> pass(Plugin& plugin, int offset, int frames);
    // The pass up to the oscillator's render, working in `scratch` when given.
    Begun begin(Plugin& plugin, int frames, float* scratch);
    // Where the oscillator renders to; gives the channels it is to render.
    std::uint8_t renderTargets() noexcept;
    KRLib::Async::Future<> output(Plugin& plugin, SoundParams const& sound, Group const& group, int offset,
                                  float panBase, int length, int delivered, unsigned char channels);
    void stageHead(Plugin& plugin, SoundParams const& sound, Group const& group, int offset, float panBase,
                   int length, int delivered, unsigned char channels, Stage& __restrict s);
    KRLib::Async::Future<> stageTail(Plugin& plugin, Stage& s);
    bool volumeAtRest(Stage& s) noexcept;
    bool slotVolumeAtRest(Stage& s) noexcept;
    bool start(Plugin& plugin, SoundParams const& sound, Group const& group, Region const& region, bool retrigger,
               std::int8_t key, std::int8_t velocity, bool test);
    Mapping const* matrixCell(Plugin& plugin, Group const& group, WaveMatrix const& matrix,
                              VoiceMod::NoteSources const& sources);
    VoiceMod::NoteSources sources(Plugin const& plugin, Group const& group, int key, int velocity) const;
    void bindRows(SoundParams const& sound, VoiceMod::NoteSources const& n, int pass);
    bool bindDestination(ModData& row, Modulation::Dest d);
    void triggerModulators(Plugin& plugin, SoundParams const& sound, Group const& group, bool retrigger);
    void clearModulatorInputs() noexcept;
    void paceAttack() noexcept;
    std::uint8_t heardModulators() const noexcept;
    // The LFOs and sequencers (bits as in heardModulators()) whose rate a
    // row of the note moves.
    std::uint8_t drivenRates() const noexcept;
    // The phase of LFO 1 and 2 and sequencers 1 to 3, for k = 0 to 4.
    ZEZuvu::Modulation::LFO::ModulatorBase const& modulator(std::size_t k) const noexcept {
        if (k < 2) return lfo_[k];
        return seq_[k - 2];
    }
    ZEZuvu::Modulation::LFO::ModulatorBase& modulator(std::size_t k) noexcept {
        if (k < 2) return lfo_[k];
        return seq_[k - 2];
    }
    // Moves the modulators that owe frames on by them, as the passes that
    // owed them would have: before anything reads a phase or changes the
    // step it moves by.
    void settle() noexcept {
        for (std::uint32_t d = owedMask_; d != 0; d &= d - 1) modulator(std::size_t(std::countr_zero(d))).advance(owed_);
        owed_ = 0;
    }
    template <class M>
    M settled(M const& m, std::size_t k) const noexcept {
        M copy = m;
        if (owedMask_ & (1u << k)) copy.advance(owed_);
        return copy;
    }
    void releaseInsert() noexcept;
    // Whether a pass after the last refresh may find a MIDI reading of the
    // rows moved: asked in line, as nearly every pass finds none.
    bool midiSourcesMoved(ZEZuvu::Channel const& ch, Plugin const& plugin) const noexcept;
    void refreshMidiSources(ZEZuvu::Channel const& ch, Plugin const& plugin) noexcept;
    void evaluateRows() noexcept;
    // `source`: the channels it sends, when not the voice's own two.
    void sendTo(Plugin& plugin, int bus, Gain& gain, float level, int offset, int frames, unsigned char channels,
                bool fromLane, int lane, float* const* source = nullptr);
    float* channel(int c) noexcept { return scratchBase_ + std::size_t(c) * std::size_t(scratchFrames_); }
    // How the output stage steps volume and pan: in one pass with the
    // amplitude and slot volume (Direct), volume and pan side by side
    // (Fused), or otherwise.
    enum class GainMode : std::uint8_t { Other, Direct, Fused };
    // `sent`: whether a send of the sound or the slot taps the voice.
    GainMode gainMode(bool sent, float panBase) const noexcept;

public:
    // The output stage of a pass between its head, which ends at filter 1,
    // and its tail: what the head worked out for the tail, and filter 1's
    // call (no filter when none runs). It points into itself, so it stays
    // where the head wrote it until the tail has run. It lies outside the
    // voice and its settings, which the head tells the compiler (a
    // restricted reference): else every field it wrote made it read the
    // voice's and the sound's fields again.
    struct Stage {
        SoundParams const* sound = nullptr;
        Group const* group = nullptr;
        int offset = 0, length = 0, n = 0;
        float panBase = 0;
        unsigned char c = 0;
        float* ch[2] = {};
        float g = 0, h = 0, slotLevel = 0;
        bool panned = false, sent = false, direct = false, fused = false;
        GainMode mode = GainMode::Other;
        float* gainA = nullptr;
        float* gainB = nullptr;
        float* gainAmp = nullptr;
        bool volumeDone = false, productDone = false, gainsHeld = false, productInFilter = false;
        bool ampInFilter = false;
        // Whether the volume and the slot volume hold still, asked once.
        std::optional<bool> volumeHeld, slotVolumeHeld;
        ZEZuvu::Filters::Biquad::InputRamp ampRamp;
        ZEZuvu::Filters::Biquad::OutputRamp product;
        ZEZuvu::Filters::Biquad::Lanes::Call filter;
    };

private:

    std::array<ZEZuvu::Modulation::Env::ModEnvelope, 2> env_{};
    std::array<ZEZuvu::Modulation::LFO::Modulator<ZEZuvu::Modulation::LFO::VoiceParams>, 2> lfo_{};
    std::array<ZEZuvu::Modulation::Seq::Modulator, 3> seq_{};
    ZEZuvu::Modulation::Env::AmpEnvelope aeg_;
    ZEZuvu::Filters::Biquad::Modulator filter1_;
    ZEZuvu::Filters::SvfLTP::Modulator filter2_;
    Oscillators oscillator_;
    std::array<ModData, Rows> rows_{};
    // What a sub-block's evaluation writes, planned at note-on: the
    // destinations the moving rows add into, cleared first; those only
    // constant rows reach, written at once with the sum the constant rows
    // would add up to from zero; and the constant rows that add after the
    // moving ones into a destination of theirs.
    // Every destination lies in the voice, so each is kept as its byte
    // offset from the voice: the plan of a note with a few rows fits the
    // one or two cache lines every sub-block reads, where pointers and
    // values apart took four.
    struct alignas(64) Evaluation {
        struct Fixed {
            std::uint16_t at = 0;
            float value = 0;
        };
        // The cleared destinations come in fours, the last one repeated to
        // fill the four (clearing one twice clears it once): the clearing
        // has no count of its own to branch on. So do the note's lanes but
        // the amplitude's, which every sub-block that moves a sum copies the
        // sums into (a lane copied twice holds what it holds copied once).
        // The counts, the cleared and the lanes share the first line. The
        // plan fills four lines whole: the fields after it keep their places
        // within their lines, which the lanes' prefetch counts on.
        std::uint8_t clearedCount = 0, fixedCount = 0, lateCount = 0, laneCount = 0;
        std::array<std::uint16_t, Rows> cleared{};
        std::array<std::uint8_t, (Lanes - 1 + 3) / 4 * 4> lanes{};
        std::array<std::uint8_t, Rows> late{};
        std::array<Fixed, Rows> fixed{};
    };
    static_assert(sizeof(Evaluation) == 256);
    float& at(std::uint16_t offset) noexcept {
        return *reinterpret_cast<float*>(reinterpret_cast<char*>(this) + offset);
    }
    std::uint16_t offsetOf(float const* dest) const noexcept {
        return std::uint16_t(reinterpret_cast<char const*>(dest) - reinterpret_cast<char const*>(this));
    }
    Evaluation evaluation_;
    void planEvaluation() noexcept;
    // Whether another evaluation would write what the destinations hold:
    // the rows are at rest and no row of every sub-block reads a source or
    // via that moved since the last.
    bool rowsHold() const noexcept;

    // From here to the play state: the few fields of the note that every
    // pass reads, side by side in a handful of cache lines (scattered among
    // the settings the note-on alone reads, a pass met a miss on each).
    std::uint8_t rowsA_ = 0, rowsB_ = 0, rowsC_ = 0;
    // At rest: the destinations hold the last evaluation, which moved no
    // smoothed row, and no step has moved since. Never for a note whose rows
    // write an envelope's input (`rowsMayHold_` false), which the envelope
    // clears as it finishes.
    bool rowsAtRest_ = false;
    bool rowsMayHold_ = false;
    // The rows of every sub-block and the smoothed ones (bit i for row i)
    // that each pass reads MIDI into or whose curve it forgets.
    std::uint16_t refreshRows_ = 0;
    // Whether those rows read what only MIDI messages move (the channel's
    // notes, pressures, bend and controllers): then a pass after one that
    // saw the same counts of changes finds every reading as it was.
    bool refreshEachPass_ = true;
    bool refreshSeen_ = false;
    ZEZuvu::Channel const* seenChannel_ = nullptr;
    std::uint64_t seenChannelChanges_ = 0, seenControllerChanges_ = 0;
    std::array<float, Lanes> laneSums_{};
    std::array<float, 4> smooth_{}; // pitch, loop start, loop end, loop direction
    std::uint8_t modulations_ = 0;
    std::uint8_t heard_ = 0x3F;  // heardModulators() of the note
    std::uint8_t driven_ = 0x1F; // drivenRates() of the note
    // The LFOs and sequencers (bits as in heardModulators()) still fading in.
    std::uint8_t fading_ = 0x1F;
    // A modulator that no row hears, whose rate no row moves and whose fade
    // is done only moves its phase on by the same step every frame, which
    // nothing in a pass reads: those in owedMask_ owe owed_ frames of it,
    // taken up at once when something asks (settle()). The steps add up
    // modulo 2^32 as the passes' would have, so the phase comes out the same,
    // and a pass leaves their cache lines alone.
    std::uint8_t owedMask_ = 0;
    int owed_ = 0;
    static constexpr int MostOwed = 1 << 24;
    // The envelopes (bit 0 the amplitude's, 1 and 2 the modulation ones)
    // that a pass of restFrames_ frames leaves as it finds them, with the
    // same output after every tick: finished, or held with nothing left
    // to move. A pass is a function of the envelope's state, its settings
    // and its inputs alone; with the settings unwritten and no row writing
    // the inputs, every later pass of that length does the same again, so
    // the passes skip them. Their state is the one the skipped passes would
    // have left, but within a pass, whose reload they owe (reloadOwed_)
    // until something wakes them.
    std::uint8_t resting_ = 0;
    std::uint8_t reloadOwed_ = 0;
    // The envelopes whose inputs no row writes, which alone may rest.
    std::uint8_t mayRest_ = 0;
    int restFrames_ = 0;
    // Before anything changes an envelope's stage, settings or inputs, or
    // reads it within a pass: the resting ones take the reload they owe
    // and run again from the next tick on.
    void wakeEnvelopes() noexcept;
    [[gnu::noinline]] void catchUp(std::uint8_t resting, int length) noexcept;
    float bpmR_ = 0;
    // The settings the last pass read, for the prefetch of the next: a
    // hint only, which may be stale once the group's settings are replaced.
    SoundParams const* soundHint_ = nullptr;
    // What the last load copied the settings from: the sound, the count of
    // settings writes then, and the context's rate and tempo.
    struct Loaded {
        SoundParams const* sound = nullptr;
        std::uint64_t epoch = 0;
        double ratio = 0, period = 0, tempo = 0;
        bool operator==(Loaded const&) const = default;
    };
    Loaded loaded_;
    // load() after a settings write or a change of sound, rate or tempo;
    // and the tempo ratio the rows read.
    [[gnu::noinline]] void copySettings(ZEZuvu::DSPContext const& ctx, SoundParams const& sound, std::uint8_t heard,
                                        Loaded const& now);
    [[gnu::noinline]] void loadTempoRatio(ZEZuvu::DSPContext const& ctx) noexcept;
    // load() in line, as every pass runs it: the call cost more than the
    // few reloads it does on nearly every pass.
    [[gnu::always_inline]] inline void loadInLine(Plugin const& plugin, SoundParams const* sound, std::uint8_t heard);
    Playing current_;
    bool pendingEngaged_ = false;
    // A note-off of the note pending_ holds, which it takes as it starts.
    enum class PendingOff : std::uint8_t { None, Returns, Ends } pendingOff_ = PendingOff::None;
    std::uint16_t flags_ = 0;
    Wave const* wave_ = nullptr;
    RangedWaveBuffer const* buffer_ = nullptr;
    // The lanes the note's rows reach (bit k for lane k) and the amplitude's;
    // the lanes written since the last start, and how many sub-blocks far.
    std::uint32_t laneMask_ = 1u << AmpLane;
    std::uint32_t lanesDirty_ = 0;
    std::uint16_t laneExtent_ = 0;
    // Every lane but the amplitude's holds the lane sums at every sub-block
    // up to the extent.
    bool lanesHeld_ = false;
    float ampState_ = 0;
    // The amplitude, volume and pan ramps a pass worked out beside the pitch
    // (into the scratch channels after the oscillator's), for the output
    // stage to take when nothing they started from has changed since.
    struct GainPlan {
        GainMode mode = GainMode::Other;
        int frames = 0;
        float amp = 0, volume = 0, pan = 0, h = 0, panBase = 0;
    };
    GainPlan gainPlan_;
    // Two audio channels, pitch, three loop modulations, and the amplitude,
    // volume and pan ramps worked out ahead.
    static constexpr std::size_t ScratchChannels = 9;
    KRLib::zero_pages<float> scratch_;
    // Where this pass works: the engine's shared scratch, or the voice's own
    // when the oscillator may finish the pass after pass() has returned.
    float* scratchBase_ = nullptr;
    int scratchFrames_ = 0;
    // Where the oscillator writes: a disk read that has to wait finishes
    // the pass later, after pass() has returned, so these live here.
    std::array<float*, 2> renderOut_{};
    std::array<float const*, 4> renderMods_{};
    float glide_ = 0, glideCoef_ = 0.99f, glideTarget_ = 0;
    Gain slotVolume_, volume_, slotPan_, soundPan_;
    InsertPool::Entry insert_;
    std::uint64_t serial_ = 0;
    int fade_ = 0;
    int delay_ = 0;
    float level_ = 0, velocityFactor_ = 0;
    // The lanes, one value per sub-block each, side by side at the stride of
    // the block size's sub-blocks: a short block's lanes share a few cache
    // lines, after the rest of the voice rather than across pages of it.
    static int laneStride(int frames) noexcept {
        return std::clamp((frames + SubBlock - 1) / SubBlock, 1, MaxPass / SubBlock);
    }
    float* laneAt(std::size_t k) noexcept { return lanes_.data() + k * std::size_t(laneStride_); }
    // Zeros up to the stride's end: what lies beyond, no pass reaches.
    void clearLanes() noexcept { std::fill_n(lanes_.begin(), Lanes * std::size_t(laneStride_), 0.0f); }
    int laneStride_ = laneStride(0);

    ZEZuvu::Synth::Oscillator::PlayState state_;
    // What a pass seldom reads: the note-on's offsets, settings and next
    // note, the loops, the sends and the voice's place in the pool.
    std::array<float, 3> offsets_{}; // start, delay, glide (ms)
    WaveMatrix const* matrix_ = nullptr;
    std::uint16_t cell_ = 0xFFFF;
    VoiceMod::VelCurve const* velocityCurve_ = nullptr;
    InsertPool* insertPool_ = nullptr;
    Playing pending_;
    std::uint64_t loop_ = ZEZuvu::Synth::NoLoop;
    std::uint64_t releaseLoop_ = ZEZuvu::Synth::NoLoop;
    std::array<Gain, 3> soundSends_{}, slotSends_{};
    unsigned long index_;
    bool reverse_ = false;
    // Room for the longest block's; a voice only ever writes the stride's
    // part, and the rest is left untouched, so that its pages, most of the
    // voice, never come into memory at the block sizes hosts use.
    std::array<float, Lanes * (MaxPass / SubBlock)> lanes_;
};

} // namespace QX
