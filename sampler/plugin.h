#pragma once
// The audio side of an instance: the disk streamer, the level meters, the
// CPU gauge and the destination flags, and the host block: the MIDI-split
// rendering of the instrument base, then the meters. Everything below
// process(int) runs on the render thread under the plug-in lock the host
// adapter holds; it allocates nothing and does no I/O.
#include "foundation/log.h"
#include "plugin/dsp/cpugauge.h"
#include "plugin/dsp/curve.h"
#include "plugin/instrument.h"
#include "plugin/pollsource.h"
#include "plugin/wave/streamer.h"
#include "plugin/synth/interpolation.h"
#include "plugin/synth/statepool.h"
#include "sampler/bank.h"
#include "sampler/fxbuses.h"
#include "sampler/settings.h"
#include "sampler/voice.h"
#include "ui/idletask.h"

#include <functional>
#include <optional>
#include <span>
#include <variant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace QX {

// Whether the slot's notes go through its arpeggiator.
bool arpeggiated(ProgramSlot const& slot) noexcept;

// Made before the instrument base, which polls it.
struct PluginStreamer {
    PluginStreamer(std::size_t voices, std::size_t readerSize);
    std::unique_ptr<ZEZuvu::Wave::Streamer> streamer;
};

class Plugin : private PluginStreamer, public ZEZuvu::Async::Instrument {
public:
    using Quality = SettingsBase::QualityParam;
    class Previewer;

    Plugin(std::shared_ptr<ParameterHandler> parameters, std::size_t voices, std::size_t readerSize, Busses busses,
           int presets, KRLib::ProductInfo const& product, Flags flags, std::size_t floatBuffers,
           std::size_t doubleBuffers);
    ~Plugin() override;

    using ZEZuvu::Async::Instrument::process;
    void onReset() override;
    void process(int frames) override;
    void process(int offset, int frames) override;
    KRLib::Async::Future<> parallel_process(int offset, int frames) override;
    virtual std::atomic<float> const* auto_mod(int index) const = 0;

    // Note routing: the host's notes reach every listening slot.
    void noteon(ZEZuvu::MidiEvent const& e) override;
    void noteoff(ZEZuvu::MidiEvent const& e) override;
    void allNotesOff(ZEZuvu::Midi::Channel channel) override;
    void controller(ZEZuvu::MidiEvent const& e) override;
    // Controller messages handled so far, of any channel: with the channel's
    // own count of changes, whether a voice's MIDI sources can have moved.
    std::uint64_t controllerChanges() const noexcept { return controllerChanges_; }
    void noteon(ZEZuvu::MidiEvent const& e, bool release);
    // True when a voice it started sounds.
    bool noteon(ZEZuvu::MidiEvent const& e, ProgramSlot* slot, bool release);
    Voice* next_voice(ProgramSlot const* slot, Group const* group);
    // Whether a group's trigger conditions let a note of a slot through;
    // a switch-source range takes a trial note-on of the region.
    bool triggers(ProgramSlot const& slot, Group const& group, Region const& region, ZEZuvu::Midi::Note note);
    // The conditions apart from the switch-source range.
    bool conditions(ProgramSlot const& slot, Group const& group, ZEZuvu::Midi::Note note) const;

    // Engine control; each takes the plug-in lock for what rendering reads.
    // Installs a bank with its output-bus modes and returns the previous one.
    Bank bank(Bank next);
    Bank const& bank() const { return bank_; }
    void killVoices(ZEZuvu::Midi::Channel channel) override;
    // Stops the voices that play an item, or a part of it: a program, a
    // group, a region, a wave, a wave matrix, a sound or a program slot.
    // Takes the plug-in lock.
    void killVoices(Program const& program);
    void killVoices(Group const& group);
    void killVoices(Region const& region);
    void killVoices(Wave const& wave);
    void killVoices(WaveMatrix const& matrix);
    void killVoices(SoundParams const& sound);
    void killVoices(ProgramSlot const& slot);
    // The voices of a performance's slots; every voice for a bank.
    void killVoices(Performance const& performance);
    void killVoices(Bank const& bank);
    // An item voices can be stopped by: a channel matches the channel a
    // note was started on or the one its slot is on now.
    using VoiceItem = std::variant<ZEZuvu::Midi::Channel, Wave const*, WaveMatrix const*, Region const*,
                                   Group const*, SoundParams const*, Program const*, ProgramSlot const*,
                                   Performance const*, std::reference_wrapper<Bank const>>;
    // Stops the voices that match any of the items.
    void killVoices(std::span<VoiceItem const> items);
    static bool matches(Voice const& voice, VoiceItem const& item) noexcept;
    // Stops the voices whose current or pending note matches.
    template <class Match>
    void killVoicesWhere(Match&& match) {
        std::lock_guard lock(processLock);
        for (std::size_t i = 0; i < highWater; ++i) {
            Voice& v = voices[i];
            if (!v.active()) continue;
            if (match(v.current()) || (v.pendingEngaged() && match(v.pending()))) v.kill();
        }
        voicesMoved();
    }
    // Callers hold the plug-in lock.
    void killAllVoices();
    // Frees the buffers `waves` keeps that no voice of any instance reads
    // now: copies of a wave share its buffers across instances. Each
    // instance is asked under its plug-in lock, as a block reads its voices'
    // buffers under it; a kept buffer no mapping holds, no voice takes up.
    static std::size_t collect(DeferredWaveContext& waves);
    // Calls `f` with each buffer a voice reads now, some more than once.
    // Callers hold the plug-in lock.
    template <class F>
    void eachBufferRead(F&& f) const {
        for (std::size_t i = 0; i < highWater; ++i) {
            Voice const& v = voices[i];
            // What a sounding note reads, though its mapping may hold
            // another buffer by now; a pending record not engaged is of a
            // note the voice played already, whose region may be gone.
            if (v.buffer()) f(*v.buffer());
            if (v.active() && v.pendingEngaged() && v.pending().region)
                if (RangedWaveBuffer const* b = v.pending().region->buffer().get()) f(*b);
        }
    }
    // Installs the processor of effect bus k with its unit and hands back
    // the pair it replaces, to be dropped outside the lock. Callers hold the
    // plug-in lock; k outside the effect buses raises std::out_of_range.
    UnitProcessor setFx(UnitProcessor fx, int k);
    // Switches output i to modes[i] where the bus allows it.
    void apply(std::vector<ZEZuvu::BusMode> const& modes);
    void sendNoteOn(ZEZuvu::Midi::Channel channel, signed char key, signed char velocity);
    void sendNoteOff(ZEZuvu::Midi::Channel channel, signed char key) { sendNoteOn(channel, key, 0); }
    // Any thread: an all-notes-off on the channel (omni: channel 1) goes to
    // the host's MIDI output at the start of the next block, the one place
    // where a plug-in may send MIDI.
    void allNotesOffOut(ZEZuvu::Midi::Channel channel) noexcept;
    // -1..1, from one generator shared by every instance of the process.
    static float noise() noexcept;

    // Destinations: the outputs, then the effect buses. A number outside
    // them raises std::out_of_range "invalid index".
    // Every voice of every block asks for its bus: these are inline.
    int destinations() const { return int(destinationFlags_.size()); }
    Bus& destination(int number) {
        if (number < 0 || number >= destinations()) invalidDestination();
        return *destinationBuses_[std::size_t(number)].bus;
    }
    bool destinationUsed(int number) const { return destinationFlags_.at(std::size_t(number)) != 0; }
    // Marks a destination as written in this block; once marked, it stays so.
    void touchDestination(int number) noexcept {
        if (number >= 0 && number < destinations() && destinationFlags_[std::size_t(number)] == 0)
            markDestination(number);
    }

    ZEZuvu::Wave::Streamer& streamer() { return *PluginStreamer::streamer; }

    // The send effects of the current performance as the effect buses
    // render them: taken from the performance at every host block, and
    // written by hand only while no performance is installed.
    std::array<FxBusSetting, FxBusOrder::Count> fxBuses{};

    // The wave previewer, for the editor's thread. `loop` all ones plays no
    // loop; the callback runs once when the preview is over, stopped or
    // replaced.
    void begin_preview(KRLib::Ref<Wave> wave, std::function<void()> callback,
                       std::optional<ZEZuvu::Wave::Range> range = std::nullopt, unsigned long loop = ~0ul);
    void kill_preview();
    long preview_position() const;
    KRLib::Ref<Wave> preview_wave() const;
    ZEZuvu::Param<float, ZEZuvu::db_type, ZEZuvu::simple_bounds<float, 0.f, 2.f, 1.f>>& preview_volume();
    Previewer& previewer() { return *previewer_; }

    // Main thread: refills the pool of insert processors from the bank (it
    // takes the plug-in lock for the hand-over only). Run it after setting
    // an insert; bank installs, resets and idle run it too.
    void reserveInserts(bool rebuild = false);
    void onAudioIdle() override;

    // Main thread: reserves the state memory of stretched notes (pitch
    // shift, time shift, time stretch), one block for each of
    // `stretchVoices` notes while the bank has a group that stretches, none
    // otherwise. Bank installs, resets and idle run it; run it after
    // setting a group's transposer.
    void reserveStretchers();
    // Declared before the voices, whose notes give their blocks back to it.
    ZEZuvu::Synth::StatePool stretchers;
    std::size_t stretchVoices = 0; // the voice count, unless set

    // The pool, made once; voices at or past the high-water mark are idle.
    std::vector<Voice> voices;
    InsertPool inserts;
    std::size_t highWater = 0;
    // The scratch memory that voices whose pass ends before it returns (all
    // that play from memory) work in one after the other: one voice's worth,
    // sized with theirs, so that it stays in the cache from voice to voice.
    // After it, room for the passes that wait between their halves.
    std::vector<float> voiceScratch;
    // The voices whose pass waits between its halves (Voice::passHead and
    // passTail) for filter 1 to run beside the filters of the voices after
    // it, in voice order from `first`, a ring: each works in the scratch
    // after the shared one that its place in the ring names.
    struct SplitPasses {
        static constexpr std::size_t Size = 16;
        std::array<Voice::Stage, Size> stages{};
        std::array<Voice*, Size> voices{};
        // Filter 1 taken into the lanes and not run yet.
        std::array<bool, Size> waiting{};
        std::size_t first = 0, count = 0;
        ZEZuvu::Filters::Biquad::Lanes lanes;
    };
    SplitPasses splitPasses;
    // The voices that play at the start of a stretch, in voice order: one
    // place per voice, made with the pool.
    std::vector<std::uint32_t> playingVoices;
    std::uint64_t noteSerial = 0;
    // Voice passes that had to wait for streamed data, since construction.
    std::uint64_t waitedPasses = 0;
    // Continuations a waiting voice can hold at once: its pass, the
    // oscillator's render, the stream loop's step and the buffer fill, with
    // room for the stretchers' deeper chains.
    static constexpr std::size_t kTasksPerVoice = 8;
    float noteRandom = 0;

    // Kept by the render thread.
    std::vector<ZEZuvu::MaxWindow> meters;
    // What the render thread publishes of each meter after every block, for
    // views to read at idle without the lock: its level, whether a sample at
    // or over full scale came since a view took the flag, and whether its
    // bus is played into.
    struct MeterReading {
        std::atomic<float> level{0};
        std::atomic<bool> clipped{false};
        std::atomic<bool> used{false};
    };
    std::unique_ptr<MeterReading[]> meterReadings;
    ZEZuvu::CPUGauge gauge;
    std::atomic<std::uint32_t> blockCounter{0};
    std::atomic<int> changeCounter{0};
    // Moves after every block in which a voice sounded or that started or
    // ended one, and when the main thread stops voices: a view that shows
    // what voices do (an LFO's output, the step a sequencer is on, the
    // cells a matrix sounds) compares it at idle, in O(1), and reads the
    // voices only when it moved. An instance that renders silence leaves it.
    std::uint64_t voiceActivity() const noexcept { return voiceActivity_.load(std::memory_order_acquire); }
    // The views' poll source of the audio side: its counter moves after
    // every rendered block and every note-on and note-off, so bound models
    // re-read at the next idle tick while audio runs.
    ZEZuvu::IdlePollSource& poller() noexcept { return poller_; }
    // The render thread changed something else that views show (the
    // sampler's meters while they run): the poll source moves at the end of
    // the next block.
    void renderedChange() noexcept { renderedChange_ = true; }

    KRLib::Ref<ZEZuvu::Modulation::Curve::VelMapping> velocityCurve;
    Quality quality{0};
    Quality qualityOverride{0};
    Quality renderQuality{0};

protected:
    KRLib::Logger logger_;
    Bank bank_;
    ZEZuvu::IdlePollSource poller_;

private:
    // The instances alive, for the collections of buffers they may share.
    static std::mutex& instancesLock();
    static std::vector<Plugin*>& instances();

    // What views bound to the poll source read of the render thread's work:
    // the poll source moves when it differs from the last block's, so idle
    // views read nothing while the instance renders silence.
    struct RenderState {
        std::uint64_t notes = 0, controllers = 0;
        std::size_t sounding = 0;
        bool operator==(RenderState const&) const = default;
    };
    RenderState renderState() const noexcept;

    std::uint64_t controllerChanges_ = 0;
    RenderState shown_;
    bool renderedChange_ = false;
    std::atomic<std::uint64_t> voiceActivity_{0};
    void voicesMoved() noexcept { voiceActivity_.fetch_add(1, std::memory_order_release); }
    struct SlotEvent {
        ZEZuvu::MidiEvent event;
        ProgramSlot* slot;
    };
    // The voices of one stretch that wait for streamed data.
    struct Join {
        int pending = 0;
        std::exception_ptr error;
        std::optional<KRLib::Async::Promise<>> promise;
    };

    // Keeps the idle refill running while a reserve may be wanted.
    void updateRefill();
    void runArpeggiators(int offset, int frames);
    void keepSlotEvent(SlotEvent const& se) noexcept;
    void finishStretch() noexcept;
    // Runs the render thread's scheduler until what waits for the disk is in.
    void settle();
    void joinOne(std::exception_ptr error) noexcept;
    void updateMeters(int frames) noexcept;
    void renderFxBuses(int frames) noexcept;
    void syncFxBuses() noexcept;

    // The processors of a performance's send effects with the units whose
    // effects they read, which must live as long as they do.
    struct FxSet {
        FxProcessors processors;
        std::array<FXWrapper::UnitPtr, FxBusOrder::Count> units;
    };
    // Off the render thread; building a processor may throw.
    FxSet makeFx(Bank const& bank) const;
    // Under the plug-in lock: the set goes in, the replaced one comes out.
    void swapFx(FxSet& set) noexcept;

    std::unique_ptr<Previewer> previewer_;
    // Refills the insert pool at the editor thread's idle ticks while a
    // sound of the bank has an insert.
    std::unique_ptr<KRUi::IdleTask> insertRefill_;
    double insertRate_ = 0;
    int insertBlock_ = -1;
    std::uint64_t taskMisses_ = 0;
    std::vector<SlotEvent> slotEvents_;
    Join join_;
    // Declared before the processors, which go first.
    std::array<FXWrapper::UnitPtr, FxBusOrder::Count> fxUnits_;
    FxProcessors fxProcessors_;
    [[noreturn]] static void invalidDestination();
    void markDestination(int number) noexcept;
    std::vector<char> destinationFlags_;
    // The bus of each destination and its meters, one for each pin it can
    // have: the set of buses is fixed when the plug-in is made, and every
    // voice pass looks its bus up, every block its meters.
    struct DestinationBus {
        Bus* bus;
        int meters;
    };
    std::vector<DestinationBus> destinationBuses_;
    std::atomic<std::uint32_t> notesOffOut_{0}; // one bit per MIDI channel
};

} // namespace QX
