#include "sampler/plugin.h"

#include "foundation/productinfo.h"
#include "plugin/dsp/noise.h"
#include "sampler/mix.h"
#include "sampler/model.h"
#include "sampler/previewer.h"
#include "sampler/slotevents.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace QX {

using ZEZuvu::AudioPlugin;

namespace {

struct InsertRefill : KRUi::IdleTask {
    explicit InsertRefill(Plugin& p) : plugin(p) {}
    void onIdle() override { plugin.onAudioIdle(); }
    Plugin& plugin;
};

// Every sample counts: a clip light that missed one would say the output
// stayed clean when it did not. A NaN counts as over.
bool reaches_full_scale(float const* samples, int frames) noexcept {
    bool over = false;
    for (int i = 0; i < frames; ++i) over |= !(std::fabs(samples[i]) < 1.0f);
    return over;
}

std::atomic<std::int32_t>& noiseState() {
    static std::atomic<std::int32_t> state{ZEZuvu::Modulation::Noise::Generator().state};
    return state;
}

} // namespace

std::mutex& Plugin::instancesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<Plugin*>& Plugin::instances() {
    static std::vector<Plugin*> all;
    return all;
}

PluginStreamer::PluginStreamer(std::size_t voices, std::size_t readerSize)
    : streamer(std::make_unique<ZEZuvu::Wave::Streamer>(unsigned(voices), std::uint32_t(readerSize))) {}

Plugin::Plugin(std::shared_ptr<ParameterHandler> parameters, std::size_t voices, std::size_t readerSize,
               Busses busses, int presets, KRLib::ProductInfo const& product, Flags flags, std::size_t floatBuffers,
               std::size_t doubleBuffers)
    : PluginStreamer(voices, readerSize),
      ZEZuvu::Async::Instrument(*PluginStreamer::streamer, std::move(parameters), std::move(busses), presets, product,
                                0, flags, floatBuffers + 2, doubleBuffers),
      inserts(voices + 1),
      logger_(product.name.empty() ? std::string("Quillo") : product.name) {
    stretchVoices = voices;
    this->voices.reserve(voices);
    for (std::size_t i = 0; i < voices; ++i) this->voices.emplace_back(static_cast<unsigned long>(i));
    playingVoices.resize(voices);
    previewer_ = std::make_unique<Previewer>(*this);
    insertRefill_ = std::make_unique<InsertRefill>(*this);
    inserts.startRefill([this] { inserts.reserve(bank_, context(), processLock); });
    slotEvents_.reserve(1024);
    reserveTasks(voices * kTasksPerVoice);
    taskMisses_ = KRLib::Async::TaskPool::misses();
    for (BusScope scope : {BusScope::Output, BusScope::Aux})
        for (Bus& bus : this->busses(scope)) {
            const int pins = bus.max_pins();
            meters.resize(meters.size() + std::size_t(pins));
            destinationFlags_.push_back(0);
            destinationBuses_.push_back({&bus, pins});
        }
    meterReadings = std::make_unique<MeterReading[]>(meters.size());
    std::lock_guard hold(instancesLock());
    instances().push_back(this);
}

Plugin::~Plugin() {
    {
        std::lock_guard hold(instancesLock());
        std::erase(instances(), this);
    }
    // The bank goes while the engine that may use its items still stands.
    inserts.stopRefill();
    previewer_.reset();
    insertRefill_.reset();
    for (auto& p : fxProcessors_) p.reset();
    for (auto& u : fxUnits_) u.reset();
    bank_.clear();
}

Plugin::FxSet Plugin::makeFx(Bank const& bank) const {
    FxSet set;
    if (!bank.current || !bank.current->active()) return set;
    for (std::size_t k = 0; k < set.processors.size(); ++k) {
        Effect const& e = bank.current->effects[k];
        if (e.empty()) continue;
        set.units[k] = e.shared_unit();
        set.processors[k] = e.newProcessor(context());
    }
    return set;
}

void Plugin::swapFx(FxSet& set) noexcept {
    std::swap(fxProcessors_, set.processors);
    std::swap(fxUnits_, set.units);
}

Bank Plugin::bank(Bank next) {
    // The processors are made while the render thread plays on; a rate or
    // block size that changed meanwhile makes them again for the new one.
    FxSet replaced;
    for (;;) {
        double rate;
        int block;
        {
            std::lock_guard lock(processLock);
            rate = context().samplerate;
            block = context().blocksize;
        }
        FxSet made = makeFx(next);
        std::lock_guard lock(processLock);
        if (rate != context().samplerate || block != context().blocksize) continue;
        swapFx(made);
        std::swap(bank_, next);
        if (!bank_.current || !bank_.current->active()) fxBuses = {};
        syncFxBuses();
        replaced = std::move(made);
        break;
    }
    apply(bank_.outputs);
    replaced = {};
    if (!next.empty()) {
        // Voices must not outlive what they play: the caller drops the
        // previous bank once its listeners have seen it.
        Bank const& now = bank_;
        auto holds = [&now](Voice::Playing const& p) {
            if (now.programs.empty()) return false;
            // A merge may drop the slot a voice plays for.
            if (std::none_of(now.performances.begin(), now.performances.end(), [&](PerformanceRef const& perf) {
                    return std::any_of(perf->slots.begin(), perf->slots.end(),
                                       [&](ProgramSlotRef const& s) { return s.get() == p.slot; });
                }))
                return false;
            if (std::none_of(now.programs.begin(), now.programs.end(),
                             [&](ProgramRef const& r) { return r.get() == p.program; }))
                return false;
            if (!p.region) return true;
            if (p.region->type() == Mapping::WaveType)
                return std::any_of(now.waves.begin(), now.waves.end(),
                                   [&](auto const& w) { return w.get() == p.region->wave().get(); });
            return std::any_of(now.matrices.begin(), now.matrices.end(),
                               [&](auto const& m) { return m.get() == p.region->matrix().get(); });
        };
        killVoicesWhere([&](Voice::Playing const& p) { return !holds(p); });
    }
    reserveInserts();
    reserveStretchers();
    notifyPresetChanged();
    return next;
}

void Plugin::onReset() {
    for (Voice& v : voices) v.reset(*this);
    // A fresh vector, not assign(): a smaller block would keep the pages the
    // larger one wrote.
    voiceScratch = std::vector<float>(Voice::scratchSize(context().blocksize) * (1 + SplitPasses::Size));
    // The send effects start again empty: a host resets as it stops or
    // jumps, and a delay's echo or a reverb's tail of notes that are over
    // must not play on when it starts again. Callers hold the plug-in lock,
    // and a reset comes from the host's main thread, so the render thread
    // never builds them.
    {
        FxSet fx;
        try {
            fx = makeFx(bank_);
        } catch (std::exception const& e) {
            // The buses pass their input on unchanged until the next bank.
            logger_.error("Send effects: {}", e.what());
        }
        swapFx(fx);
    }
    // The inserts' processors are made for a rate and block size; a note
    // takes one that never played, so a plain reset keeps the pool.
    if (context().samplerate != insertRate_ || context().blocksize != insertBlock_) {
        insertRate_ = context().samplerate;
        insertBlock_ = context().blocksize;
        reserveInserts(true);
    }
    reserveStretchers();
}

void Plugin::begin_preview(KRLib::Ref<Wave> wave, std::function<void()> callback,
                           std::optional<ZEZuvu::Wave::Range> range, unsigned long loop) {
    previewer_->trigger(std::move(wave), std::move(callback), range, loop);
}
void Plugin::kill_preview() { previewer_->kill(); }
long Plugin::preview_position() const { return previewer_->position(); }
KRLib::Ref<Wave> Plugin::preview_wave() const { return previewer_->wave(); }
Plugin::Previewer::Volume& Plugin::preview_volume() { return previewer_->volume; }

void Plugin::reserveInserts(bool rebuild) {
    inserts.reserve(bank_, context(), processLock, rebuild);
    updateRefill();
}

void Plugin::reserveStretchers() {
    using Transposer = GroupParams::Transposer;
    bool stretches = false;
    {
        std::lock_guard lock(processLock);
        for (auto const& program : bank_.programs) {
            if (!program) continue;
            for (auto const& g : program->groups)
                if (g && g->transposer != Transposer::Resample) stretches = true;
        }
    }
    stretchers.reserve(stretches ? stretchVoices : 0, processLock);
    updateRefill();
}

void Plugin::updateRefill() {
    // While the bank has programs, a transposer set after the install finds
    // its reserve at the next idle tick after its first note.
    if (inserts.inUse() || stretchers.size() > 0 || !bank_.programs.empty())
        insertRefill_->enableIdle();
    else
        insertRefill_->disableIdle();
}

void Plugin::onAudioIdle() {
    const bool refillInserts = inserts.wanted(), refillStretchers = stretchers.wanted();
    // A task that found the pool spent came from the heap.
    const std::uint64_t misses = KRLib::Async::TaskPool::misses();
    const bool refillTasks = misses != taskMisses_;
    // Notes that drew on a pool are likely to go on drawing on it: the ticks
    // keep their full rate, so that each refill follows its notes closely,
    // and rest only a second after the pools last needed one.
    if (refillInserts || refillStretchers || refillTasks) KRUi::IdleUpdater::shared().stir();
    if (refillInserts) reserveInserts();
    if (refillStretchers) reserveStretchers();
    if (refillTasks) {
        taskMisses_ = misses;
        // Room for as many more tasks as a chunk holds.
        reserveTasks(reservedTasks() + KRLib::Async::TaskPool::kChunkBlocks);
    }
}

void Plugin::killVoices(Program const& program) {
    killVoicesWhere([&](Voice::Playing const& p) { return p.program == &program; });
}
void Plugin::killVoices(Group const& group) {
    killVoicesWhere([&](Voice::Playing const& p) { return p.group == &group; });
}
void Plugin::killVoices(Region const& region) {
    killVoicesWhere([&](Voice::Playing const& p) { return p.region == &region; });
}
void Plugin::killVoices(Wave const& wave) {
    std::lock_guard lock(processLock);
    for (std::size_t i = 0; i < highWater; ++i) {
        Voice& v = voices[i];
        auto plays = [&](Voice::Playing const& p) {
            if (!p.region) return false;
            if (p.region->type() == Mapping::WaveType) return p.region->wave().get() == &wave;
            WaveMatrix const* m = p.region->matrix().get();
            if (!m) return false;
            for (int x = 0; x < m->columns(); ++x)
                for (int y = 0; y < m->rows(); ++y)
                    if (m->cell(x, y).type() == Mapping::WaveType && m->cell(x, y).wave().get() == &wave) return true;
            return false;
        };
        if (v.active() && (v.wave() == &wave || plays(v.current()) || (v.pendingEngaged() && plays(v.pending()))))
            v.kill();
    }
    voicesMoved();
}
void Plugin::killVoices(WaveMatrix const& matrix) {
    killVoicesWhere([&](Voice::Playing const& p) {
        return p.region && p.region->type() == Mapping::MatrixType && p.region->matrix().get() == &matrix;
    });
}
void Plugin::killVoices(SoundParams const& sound) {
    killVoicesWhere([&](Voice::Playing const& p) { return p.group && p.group->soundParams.get() == &sound; });
}
void Plugin::killVoices(ProgramSlot const& slot) {
    killVoicesWhere([&](Voice::Playing const& p) { return p.slot == &slot; });
}

void Plugin::killVoices(Performance const& performance) {
    const VoiceItem item{&performance};
    killVoices(std::span<VoiceItem const>(&item, 1));
}
void Plugin::killVoices(Bank const& bank) {
    const VoiceItem item{std::cref(bank)};
    killVoices(std::span<VoiceItem const>(&item, 1));
}

bool Plugin::matches(Voice const& voice, VoiceItem const& item) noexcept {
    auto mapsWave = [](Region const* r, Wave const* w) {
        if (!r) return false;
        if (r->type() == Mapping::WaveType) return r->wave().get() == w;
        WaveMatrix const* m = r->matrix().get();
        if (!m) return false;
        for (int x = 0; x < m->columns(); ++x)
            for (int y = 0; y < m->rows(); ++y)
                if (m->cell(x, y).type() == Mapping::WaveType && m->cell(x, y).wave().get() == w) return true;
        return false;
    };
    auto record = [&](Voice::Playing const& p) {
        return std::visit(
            [&](auto const& it) -> bool {
                using T = std::decay_t<decltype(it)>;
                if constexpr (std::is_same_v<T, ZEZuvu::Midi::Channel>)
                    return p.channel == it || (p.slot && p.slot->channel == it);
                else if constexpr (std::is_same_v<T, Wave const*>)
                    return mapsWave(p.region, it);
                else if constexpr (std::is_same_v<T, WaveMatrix const*>)
                    return p.region && p.region->type() == Mapping::MatrixType && p.region->matrix().get() == it;
                else if constexpr (std::is_same_v<T, Region const*>)
                    return p.region == it;
                else if constexpr (std::is_same_v<T, Group const*>)
                    return p.group == it;
                else if constexpr (std::is_same_v<T, SoundParams const*>)
                    return p.group && p.group->soundParams.get() == it;
                else if constexpr (std::is_same_v<T, Program const*>)
                    return p.program == it;
                else if constexpr (std::is_same_v<T, ProgramSlot const*>)
                    return p.slot == it;
                else if constexpr (std::is_same_v<T, Performance const*>)
                    return it && std::any_of(it->slots.begin(), it->slots.end(),
                                             [&](ProgramSlotRef const& s) { return s.get() == p.slot; });
                else
                    return true;
            },
            item);
    };
    if (auto const* w = std::get_if<Wave const*>(&item); w && voice.wave() == *w) return true;
    return record(voice.current()) || (voice.pendingEngaged() && record(voice.pending()));
}

void Plugin::killVoices(std::span<VoiceItem const> items) {
    std::lock_guard lock(processLock);
    for (std::size_t i = 0; i < highWater; ++i) {
        Voice& v = voices[i];
        if (v.active() && std::any_of(items.begin(), items.end(), [&](VoiceItem const& it) { return matches(v, it); }))
            v.kill();
    }
    voicesMoved();
}

void Plugin::invalidDestination() { throw std::out_of_range("invalid index"); }

void Plugin::markDestination(int number) noexcept {
    // The effect buses are the engine's own buffers, which no host connects.
    Bus const& bus = *destinationBuses_[std::size_t(number)].bus;
    destinationFlags_[std::size_t(number)] = bus.scope != BusScope::Output || bus.connected_pins() > 0;
}

void Plugin::process(int frames) {
    gauge.startProcess();
    struct Restore {
        Plugin& p;
        Quality saved;
        ~Restore() {
            p.qualityOverride = saved;
            p.gauge.endProcess();
        }
    } restore{*this, qualityOverride};
    std::fill(destinationFlags_.begin(), destinationFlags_.end(), 0);
    if (const std::uint32_t off = notesOffOut_.exchange(0, std::memory_order_acquire); off && dispatcher())
        for (std::uint8_t c = 0; c < 16; ++c)
            if (off & (1u << c)) {
                const ZEZuvu::MidiEvent e(ZEZuvu::Midi::Data(ZEZuvu::Midi::Msg::Controller, c, 123, 0), 0);
                sendMidiEvents(&e, 1);
            }
    // A slot's peak is the last block's: the voices add this block's into
    // it, and the level follows the peaks of past blocks as a bus meter does.
    if (bank_.current && bank_.current->active())
        for (auto const& slot : bank_.current->slots)
            if (slot)
                for (auto& m : slot->meters) m.process(context());
    qualityOverride = offline ? renderQuality : Quality(0);
    ZEZuvu::Instrument::process(frames);
    renderFxBuses(frames);
    updateMeters(frames);
    changeCounter.fetch_add(1, std::memory_order_relaxed);
    const RenderState now = renderState();
    // A block that sounded, or after one that did, moved what voices show.
    if (now.sounding > 0 || shown_.sounding > 0) voicesMoved();
    if (now != shown_ || std::exchange(renderedChange_, false)) {
        shown_ = now;
        poller_.changed();
    }
    blockCounter.fetch_add(1, std::memory_order_release);
}

Plugin::RenderState Plugin::renderState() const noexcept {
    RenderState state{noteSerial, controllerChanges_, 0};
    for (std::size_t i = 0; i < highWater; ++i) state.sounding += voices[i].active();
    return state;
}

void Plugin::process(int offset, int frames) {
    if (frames <= 0) return;
    runArpeggiators(offset, frames);
    int position = offset;
    for (SlotEvent const& se : slotEvents_) {
        const int at = std::clamp(offset + std::max(se.event.time, 0), position, offset + frames);
        if (at > position) ZEZuvu::Async::Instrument::process(position, at - position);
        position = at;
        ZEZuvu::MidiEvent const& e = se.event;
        const bool on = (e.status & 0xF0) == 0x90 && e.data2 != 0;
        const bool off = (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0);
        if (off) {
            for (std::size_t i = 0; i < highWater; ++i) {
                Voice& v = voices[i];
                Voice::Playing const& p = v.playing();
                if (v.releasable() && p.slot == se.slot && p.key == e.data1 && p.group &&
                    p.group->playMode != GroupParams::PlayMode::Toggle)
                    v.noteoff(*this);
            }
        } else if (on) {
            noteon(e, se.slot, false);
        }
    }
    slotEvents_.clear();
    if (position < offset + frames) ZEZuvu::Async::Instrument::process(position, offset + frames - position);
}

// The list keeps to its reserved room. Full (fast arpeggios in several
// slots over a long block), it drops a further note-on, and a note-off
// takes the place of the latest note-on listed: a note-on lost costs one
// note, a note-off lost would leave its voice sounding.
void Plugin::keepSlotEvent(SlotEvent const& se) noexcept {
    if (ZEZuvu::MidiQueue::makeRoom(slotEvents_, se.event,
                                    [](SlotEvent const& s) -> ZEZuvu::MidiEvent const& { return s.event; }))
        slotEvents_.push_back(se);
}

// The arpeggiators' notes of this stretch, in frame order across slots, so
// that no frame of the block is rendered twice.
void Plugin::runArpeggiators(int offset, int frames) {
    slotEvents_.clear();
    if (!bank_.current || !bank_.current->active()) return;
    for (auto const& slot : bank_.current->slots) {
        if (!slot || !slot->arpRuntime) continue;
        auto& rt = *slot->arpRuntime;
        // Switched off while it plays, the arpeggiator ends its notes and
        // forgets the keys it held, once: the keys let go from then on reach
        // the voices directly, which miss the notes it played transposed.
        const bool on = slot->arps.on;
        if (!on && rt.arpeggiator.sounding.empty() && rt.arpeggiator.held.none()) continue;
        for (auto& e : rt.queue) e.time = 0;
        auto const& pattern = slot->arps.patterns[std::size_t(slot->arps.pattern % ProgramSlot::Arps::Patterns)];
        rt.arpeggiator.handleEvents(context(), pattern, rt.queue, frames, on, slot->arps.hold);
        for (auto const& e : rt.queue) {
            const int kind = e.status & 0xF0;
            if (kind != 0x80 && kind != 0x90) continue;
            keepSlotEvent({e, slot.get()});
        }
        rt.queue.clear();
    }
    (void)offset;
    sortByFrame(std::span<SlotEvent>(slotEvents_));
}

KRLib::Async::Future<> Plugin::parallel_process(int offset, int frames) {
    join_.pending = 1;
    join_.error = nullptr;
    join_.promise.reset();
    // Each voice is asked once whether it plays, all of them first: the
    // answer sits in a cache line of the voice's own, seldom in the cache,
    // and the questions asked side by side wait together rather than one
    // after another. A pass starts or ends no voice but its own, so each
    // voice found still plays at its turn, and none found idle starts
    // before it.
    std::size_t playing = 0;
    for (std::size_t k = 0; k < highWater; ++k) {
        playingVoices[playing] = std::uint32_t(k);
        playing += voices[k].active();
    }
    // A pass done is taken at once, one still running joins the block's.
    auto collect = [this](KRLib::Async::Future<>&& f) {
        if (!f.available()) {
            ++waitedPasses;
            if (offline) settle();
        }
        if (f.available()) {
            if (f.failed() && !join_.error) join_.error = f.get_exception();
            else if (f.failed()) f.get_exception();
            else f.get();
            return;
        }
        if (!join_.promise) join_.promise.emplace();
        ++join_.pending;
        f.then_wrapped([this](KRLib::Async::Future<>&& done) {
            joinOne(done.failed() ? done.get_exception() : (done.get(), nullptr));
        });
    };
    // Filter 1 of up to four voices' channels runs in the lanes of one
    // register, each as it runs alone; the rest of each pass follows in
    // voice order, so every bus adds its voices as one pass after another
    // would.
    SplitPasses& split = splitPasses;
    split.first = split.count = 0;
    split.lanes.clear();
    const std::size_t room = voiceScratch.size() / (1 + SplitPasses::Size);
    auto runLanes = [&] {
        split.lanes.run(context());
        split.waiting.fill(false);
    };
    auto tails = [&] {
        while (split.count > 0 && !split.waiting[split.first]) {
            collect(split.voices[split.first]->passTail(*this, split.stages[split.first]));
            split.first = (split.first + 1) % SplitPasses::Size;
            --split.count;
        }
        // An empty ring starts again at its first place: the scratch of the
        // places used last is still in the cache, that of the others is not.
        if (split.count == 0) split.first = 0;
    };
    // The voice two ahead asks for its own state while one renders, and the
    // voice next asks for what it reaches through the pointers that came in
    // with its state.
    for (std::size_t p = 0; p < std::min<std::size_t>(playing, 2); ++p) voices[playingVoices[p]].prefetch();
    if (playing > 0) voices[playingVoices[0]].prefetchShared();
    for (std::size_t p = 0; p <= playing; ++p) {
        const std::size_t i = p < playing ? playingVoices[p] : highWater;
        if (p + 2 < playing) voices[playingVoices[p + 2]].prefetch();
        if (p + 1 < playing) voices[playingVoices[p + 1]].prefetchShared();
        if (i < highWater && voices[i].splits(frames, room)) {
            const std::size_t at = (split.first + split.count) % SplitPasses::Size;
            Voice::Stage& s = split.stages[at];
            voices[i].passHead(*this, offset, frames, voiceScratch.data() + (1 + at) * room, s);
            split.voices[at] = &voices[i];
            split.waiting[at] = false;
            ++split.count;
            using ZEZuvu::Filters::Biquad::Lanes;
            if (s.filter.filter && !Lanes::fits(s.filter)) {
                Lanes::alone(context(), s.filter);
            } else if (s.filter.filter) {
                if (!split.lanes.take(s.filter)) {
                    runLanes();
                    split.lanes.take(s.filter);
                }
                split.waiting[at] = true;
                if (split.lanes.full()) runLanes();
            }
            if (split.count == SplitPasses::Size) runLanes();
            tails();
            continue;
        }
        // A pass that goes the whole way at once comes after those before it.
        runLanes();
        tails();
        // The preview plays after the voices.
        collect(i < highWater ? voices[i].process(*this, offset, frames) : previewer_->process(*this, offset, frames));
    }
    if (--join_.pending > 0) return join_.promise->get_future();
    finishStretch();
    if (join_.error) return KRLib::Async::make_exception_future<>(join_.error);
    return KRLib::Async::Future<>(std::in_place);
}

// A bounce adds the voices into the busses in their order whatever the disk
// took: a float sum depends on the order of its terms, and an offline render
// comes out the same at every run.
void Plugin::settle() {
    if (KRLib::Async::Scheduler* scheduler = KRLib::Async::Scheduler::current())
        scheduler->run(KRLib::Async::Deadline{});
}

void Plugin::joinOne(std::exception_ptr error) noexcept {
    if (error && !join_.error) join_.error = error;
    if (--join_.pending > 0) return;
    finishStretch();
    if (join_.error)
        join_.promise->exception(join_.error);
    else
        join_.promise->set_value();
}

void Plugin::finishStretch() noexcept {
    while (highWater > 0 && !voices[highWater - 1].active()) --highWater;
}

void Plugin::syncFxBuses() noexcept {
    if (!bank_.current || !bank_.current->active()) return;
    for (std::size_t k = 0; k < fxBuses.size(); ++k) {
        Effect const& e = bank_.current->effects[k];
        fxBuses[k] = FxBusSetting{e.empty(), e.bypass, e.mute, e.output};
    }
}

void Plugin::renderFxBuses(int frames) noexcept {
    // The editor switches bypass, mute and output between blocks.
    syncFxBuses();
    const int outputs = num_busses(BusScope::Output);
    auto aux = busses(BusScope::Aux);
    const FxBusOrder order = FxBusOrder::plan(fxBuses, outputs);
    for (int i = 0; i < order.count; ++i) {
        const auto k = std::size_t(order.buses[std::size_t(i)]);
        FxBusSetting const& fx = fxBuses[k];
        if (k >= aux.size() || fx.output >= destinations()) continue;
        float* const* in = aux[k].buffers();
        Bus& out = destination(fx.output);
        touchDestination(fx.output);
        float* const* y = out.buffers();
        const auto n = std::uint64_t(frames);
        if (!fx.bypass && fxProcessors_[k]) {
            auto& work = context().floatWork;
            float* const wet[2] = {work[0], work[1]};
            fxProcessors_[k]->process(in, wet, 0, n, 2);
            ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<ZEZuvu::Mix::AddOp>{}, wet, 0, 2, y, 0, std::uint8_t(out.pins()), n,
                               1.0f);
        } else {
            ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<ZEZuvu::Mix::AddOp>{}, in, 0, 2, y, 0, std::uint8_t(out.pins()), n,
                               1.0f);
        }
    }
}

UnitProcessor Plugin::setFx(UnitProcessor fx, int k) {
    if (k < 0 || k >= FxBusOrder::Count) throw std::out_of_range("invalid index");
    std::swap(fxProcessors_[std::size_t(k)], fx.processor);
    std::swap(fxUnits_[std::size_t(k)], fx.unit);
    return fx;
}

void Plugin::updateMeters(int frames) noexcept {
    std::size_t m = 0;
    for (std::size_t number = 0; number < destinationBuses_.size(); ++number) {
        Bus& bus = *destinationBuses_[number].bus;
        const bool used = destinationFlags_[number] != 0;
        const int pins = bus.pins();
        float** buffers = used ? bus.buffers() : nullptr;
        for (int p = 0; p < destinationBuses_[number].meters; ++p, ++m) {
            MeterReading& reading = meterReadings[m];
            if (!used)
                meters[m].process(context());
            else if (p < pins) {
                meters[m].process(context(), buffers[p], frames);
                if (reaches_full_scale(buffers[p], frames)) reading.clipped.store(true, std::memory_order_relaxed);
            } else
                meters[m].level = meters[m - 1].level;
            reading.level.store(meters[m].level, std::memory_order_relaxed);
            reading.used.store(used, std::memory_order_relaxed);
        }
    }
}

void Plugin::killVoices(ZEZuvu::Midi::Channel channel) {
    killVoicesWhere([channel](Voice::Playing const& p) {
        return channel == ZEZuvu::Midi::Omni || (p.slot && (p.slot->channel == ZEZuvu::Midi::Omni ||
                                                            p.slot->channel == channel));
    });
}

void Plugin::killAllVoices() {
    for (std::size_t i = 0; i < highWater; ++i) voices[i].kill();
    voicesMoved();
    for (auto const& performance : bank_.performances)
        for (auto const& slot : performance->slots)
            if (slot && slot->arpRuntime) {
                slot->arpRuntime->arpeggiator.kill();
                slot->arpRuntime->queue.clear();
            }
}

std::size_t Plugin::collect(DeferredWaveContext& waves) {
    std::lock_guard hold(instancesLock());
    return waves.collect([](RangedWaveBuffer const& b) {
        bool read = false;
        for (Plugin* p : instances()) {
            std::lock_guard lock(p->processLock);
            p->eachBufferRead([&](RangedWaveBuffer const& r) { read = read || &r == &b; });
        }
        return read;
    });
}

void Plugin::apply(std::vector<ZEZuvu::BusMode> const& modes) {
    auto outputs = busses(BusScope::Output);
    for (std::size_t i = 0; i < modes.size() && i < outputs.size(); ++i) {
        if (!ZEZuvu::BusModeIndex::contains(modes[i])) throw std::out_of_range("Invalid bus mode");
        if (outputs[i].supported.contains(modes[i]) && outputs[i].mode != modes[i])
            changeBusMode(outputs[i], modes[i], std::nullopt);
    }
}

void Plugin::sendNoteOn(ZEZuvu::Midi::Channel channel, signed char key, signed char velocity) {
    ZEZuvu::Midi::Data data;
    data.status = std::uint8_t((velocity != 0 ? 0x90 : 0x80) | (channel >= 16 ? 0 : channel));
    data.data1 = std::int8_t(key & 0x7F);
    data.data2 = std::int8_t(velocity & 0x7F);
    const ZEZuvu::MidiEvent e(data, 0);
    std::lock_guard lock(processLock);
    processMidiEvents(&e, 1);
}

void Plugin::allNotesOffOut(ZEZuvu::Midi::Channel channel) noexcept {
    notesOffOut_.fetch_or(1u << (channel >= 16 ? 0 : channel), std::memory_order_release);
}

float Plugin::noise() noexcept {
    auto& state = noiseState();
    std::int32_t s = state.load(std::memory_order_relaxed), next;
    do next = std::int32_t(std::uint32_t(s) * 16807u);
    while (!state.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return float(next) * (1.f / 2147483648.f);
}

} // namespace QX
