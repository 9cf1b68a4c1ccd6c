/*
 * Holds a plug-in's bus and pin tables, renders host blocks through them and carries parameter,
 * preset and MIDI traffic between host, plug-in and editor. The constructor lays the pins out by
 * scope, Bus::connect marks those in use, blocksize and attach point them at memory, and doProcess
 * then clears, renders, notifies listeners and advances the position. Calls to the host go through
 * dispatcher_, which falls back to a do-nothing object and so is never null. Format, bypass and
 * bus changes take processLock; where formatLock is needed too, it comes first.
 */
#include "plugin/audioplugin.h"

#include "plugin/denormals.h"
#include "plugin/plugineditor.h"
#include "plugin/registry.h"

#include <algorithm>
#include <stdexcept>

namespace ZEZuvu {

namespace {

// The plug-in whose doProcess is running on this thread, or null. sendMidiEvents compares against
// it, so a call from another thread fails even while a block is rendering.
thread_local AudioPlugin* processing_plugin = nullptr;

// Answers while no host adapter is attached. It uses the NullTag constructor because it belongs to
// no plug-in, so one static instance can serve them all.
class NullDispatcher final : public AudioPlugin::Dispatcher {
public:
    NullDispatcher() : Dispatcher(NullTag{}) {}
    void beginEditParameter(int) override {}
    void endEditParameter(int) override {}
    void notifyEditedParameter(int, double) override {}
    bool resize(int, int) override { return false; }
    void notifyPresetChanged() override {}
    void notifyProgramChanged(int) override {}
    void notifyMidiNotesChanged(int) override {}
    std::string hostname() const override { return {}; }
    void sendMidiEvents(MidiEvent const*, std::size_t) override {}
};

AudioPlugin::Dispatcher* nullDispatcher() {
    static NullDispatcher d;
    return &d;
}

std::size_t scopeIndex(AudioPlugin::BusScope s) { return std::size_t(s); }

} // namespace

AudioPlugin::BusInfo::BusInfo(std::string n, BusMode m, BusModes s) : name(std::move(n)), mode(m), supported(s) {
    // The starting mode counts as supported even when the caller's set omits it.
    supported.insert(m);
}

AudioPlugin::BusInfo::BusInfo(std::string n, std::uint8_t channels)
    : name(std::move(n)), mode(make_busmode(channels)), supported{mode} {}

int AudioPlugin::BusInfo::max_pins() const {
    int m = 0;
    for (BusMode b : supported) m = std::max(m, num_pins(b));
    return m;
}

// The result's value equals its channel count, so 7 and 8 give the Cinema layouts; the Music
// layouts, 119 and 120, have the same low four bits but can't come from here.
BusMode AudioPlugin::make_busmode(std::uint8_t channels) {
    switch (channels) {
    case 1: case 2: case 5: case 6: case 7: case 8: return BusMode(channels);
    default: throw std::invalid_argument("Illegal channel count: " + std::to_string(int(channels)));
    }
}

AudioPlugin::Bus::Bus(AudioPlugin& p, BusInfo const& info, BusScope s, int offset)
    : BusInfo(info), plugin(p), pinOffset(offset), scope(s) {}

std::uint8_t AudioPlugin::Bus::connected_pins() const {
    std::uint8_t n = 0;
    for (int i = 0; i < max_pins(); ++i) n += plugin.pins_[std::size_t(pin_index() + i)].connected;
    return n;
}

// Pins within the current mode become active, and the first wanted ones connected. With six pins
// reserved, Stereo mode and channels 1, pins 0 and 1 are active but only pin 0 is connected;
// without a channels value the full mode is connected.
void AudioPlugin::Bus::connect(std::optional<std::uint8_t> channels) {
    std::lock_guard lock(plugin.processLock);
    int modeChannels = pins();
    int wanted = std::min(modeChannels, channels ? int(*channels) : modeChannels);
    for (int i = 0; i < max_pins(); ++i) {
        IoPin& pin = plugin.pins_[std::size_t(pin_index() + i)];
        pin.active = i < modeChannels;
        pin.connected = i < wanted;
    }
}

void AudioPlugin::Bus::change(BusMode m, std::optional<std::uint8_t> channels, std::optional<std::string> n) {
    if (!supported.contains(m)) throw std::invalid_argument("Unsupported bus mode");
    std::lock_guard lock(plugin.processLock);
    // The dispatcher decides: the default try_update does nothing, while an adapter can apply the
    // change through update(). That path ends in connect, which locks processLock again, so the
    // mutex has to be recursive.
    plugin.dispatcher_->try_update(*this, m, channels, std::move(n));
}

void AudioPlugin::Bus::do_update(BusMode m, std::optional<std::uint8_t> channels, std::optional<std::string> n) {
    if (!supported.contains(m)) throw std::invalid_argument("Unsupported bus mode");
    mode = m;
    if (n) name = std::move(*n);
    connect(channels);
}

AudioPlugin::Dispatcher::Dispatcher(AudioPlugin* p) : plugin(p) {
    if (p) p->dispatcher_ = this;
}

AudioPlugin::Dispatcher::~Dispatcher() {
    // Only the current dispatcher steps down; one that has already been replaced leaves its
    // successor in place.
    if (plugin && plugin->dispatcher_ == this) plugin->dispatcher_ = nullDispatcher();
}

void AudioPlugin::Dispatcher::hostUiOpen(void* parent, bool flag) {
    if (PluginEditor* e = plugin ? plugin->editor() : nullptr) e->hostOpen(parent, flag);
}

void AudioPlugin::Dispatcher::hostUiClose() {
    if (PluginEditor* e = plugin ? plugin->editor() : nullptr) e->hostClose();
}

void* AudioPlugin::Dispatcher::wnd() const {
    PluginEditor* e = plugin ? plugin->editor() : nullptr;
    return e ? e->wnd() : nullptr;
}

void AudioPlugin::Dispatcher::hostClose() {
    if (!plugin) return;
    std::lock_guard lock(plugin->processLock);
    hostUiClose();
    if (hostOpen) {
        hostOpen = false;
        plugin->onHostClose();
    }
}

AudioPlugin::AudioPlugin(Type type, std::shared_ptr<ParameterHandler> parameters, Busses busses, int presets,
                         KRLib::ProductInfo const& product, int latency, Flags flags, std::size_t floatWorkBuffers,
                         std::size_t doubleWorkBuffers)
    : type_(type), flags_(flags), latency_(latency), presets_(presets),
      context_([&] {
          // Aux pins get no host memory here: one extra float work buffer is requested for each,
          // and blocksize hands them out from the end.
          std::size_t aux = 0;
          for (BusInfo const& b : busses[2]) aux += std::size_t(b.max_pins());
          return aux + floatWorkBuffers;
      }(), doubleWorkBuffers),
      dispatcher_(nullDispatcher()), parameters_(std::move(parameters)), product_(product) {
    int bus = 0, pin = 0;
    std::size_t totalBusses = 0;
    for (std::size_t s = 0; s < 3; ++s) {
        int pinsInScope = 0;
        for (BusInfo const& b : busses[s]) pinsInScope += b.max_pins();
        // One stereo input and two stereo outputs, with no wider modes, give bus ranges 0-1, 1-3
        // and 3-3 and pin ranges 0-2, 2-6 and 6-6, end excluded.
        busRanges_[s] = {bus, bus + int(busses[s].size())};
        pinRanges_[s] = {pin, pin + pinsInScope};
        bus += int(busses[s].size());
        pin += pinsInScope;
        totalBusses += busses[s].size();
    }
    // A zero-length array still has an address of its own, so the scratch pointers can already
    // mark the pins that use them.
    inputScratch_ = std::make_unique<float[]>(0);
    outputScratch_ = std::make_unique<float[]>(0);
    busses_.reserve(totalBusses);
    for (std::size_t s = 0; s < 3; ++s) {
        int offset = 0;
        for (BusInfo const& b : busses[s]) {
            busses_.emplace_back(*this, b, BusScope(s), offset);
            offset += b.max_pins();
        }
    }
    pins_.reserve(std::size_t(pin));
    // Pins keep pointers to their Bus, so busses_ must be complete by now and must not grow or
    // move later.
    for (Bus& b : busses_)
        for (int i = 0; i < b.max_pins(); ++i) pins_.push_back(IoPin{&b, std::uint32_t(pins_.size())});
    for (IoPin const& p : pins_) {
        BusScope s = p.bus->scope;
        buffers_.push_back(s == BusScope::Input ? inputScratch_.get()
                           : s == BusScope::Output ? outputScratch_.get()
                                                   : nullptr);
    }
}

AudioPlugin::~AudioPlugin() {
    if (editor_) {
        try {
            editor_->close();
        } catch (...) {
            // Nothing may leave a destructor; the editor is released regardless.
        }
    }
}

void AudioPlugin::editor(PluginEditor* e) { editor_.reset(e); }

void AudioPlugin::onException() const { ZEZuvu::onException(); }

void AudioPlugin::onParameterSetFromHost(int index, double) {
    onParameterChange(index);
    if (editor_) editor_->onParameterSetFromHost(index);
}

void AudioPlugin::doProcess(int frames, bool keepOutputs) {
    flush_denormals();
    snapshotFrame_ = context_.framePosition;
    snapshotBeat_ = context_.beatPosition;
    if (!keepOutputs && !flags_.contains(Flag::KeepOutputs)) clearOutputBuffers(0, frames);
    // Restores the previous value even if process() throws, which also lets one plug-in render
    // another on the same thread.
    struct Current {
        AudioPlugin* saved;
        explicit Current(AudioPlugin* p) : saved(processing_plugin) { processing_plugin = p; }
        ~Current() { processing_plugin = saved; }
    } current(this);
    process(frames);
    // Listeners run while processing_plugin is still set, so they may send MIDI, and before the
    // position advances.
    blockListeners_.notify(*this, frames);
    advanceFrames(frames);
}

void AudioPlugin::advanceFrames(int n) {
    // 24000 frames at 48000 Hz and tempo 120 are half a second at two beats per second, so 1 beat.
    double beats = n * (1 / context_.samplerate) * (context_.tempo / 60);
    if (context_.playing) {
        context_.framePosition = context_.hostFramePosition + n;
        context_.beatPosition = context_.hostBeatPosition + beats;
    } else {
        // While stopped, the position counts on from the block's start as saved by doProcess, so
        // changes process() made to it are overwritten.
        context_.framePosition = snapshotFrame_ + n;
        context_.beatPosition = snapshotBeat_ + beats;
    }
}

void AudioPlugin::process(MidiEvent const* events, std::size_t count) {
    processMidiEvents(events, count);
    midiListeners_.notify(*this, events, count);
}

void AudioPlugin::sendMidiEvents(MidiEvent const* events, std::size_t count) {
    if (processing_plugin != this) throw std::runtime_error("Cannot send MIDI");
    dispatcher_->sendMidiEvents(events, count);
}

// Takes formatLock before processLock, as blocksize does; opposite orders in the two could
// deadlock. At twice ReferenceRate, ratioToRate is 0.5 and ratioFromRate is 2.
void AudioPlugin::samplerate(double sr) {
    std::lock_guard format(formatLock);
    std::lock_guard process(processLock);
    context_.samplerate = sr;
    context_.period = 1 / sr;
    context_.ratioToRate = DSPContext::ReferenceRate / sr;
    context_.ratioFromRate = sr / DSPContext::ReferenceRate;
    onReset();
}

void AudioPlugin::blocksize(int frames) {
    std::lock_guard format(formatLock);
    std::lock_guard process(processLock);
    if (frames == context_.blocksize) return;
    std::size_t n = frames < 0 ? 0 : std::size_t(frames);
    for (auto* scratch : {&inputScratch_, &outputScratch_}) {
        auto fresh = std::make_unique<float[]>(n);
        // Pins on the old scratch are found by its address and moved to the new array before the
        // old one is freed; pins on other memory stay.
        for (float*& b : buffers_)
            if (b == scratch->get()) b = fresh.get();
        *scratch = std::move(fresh);
    }
    context_.update_blocksize(frames);
    auto [auxBegin, auxEnd] = pinRanges_[scopeIndex(BusScope::Aux)];
    std::size_t auxPins = std::size_t(auxEnd - auxBegin);
    // With four plain work buffers and two aux pins, floatWork holds six, and the aux pins get
    // entries 4 and 5. They are fetched after update_blocksize, which may have moved them.
    std::size_t first = context_.floatWork.size() - auxPins;
    for (std::size_t i = 0; i < auxPins; ++i) buffers_[std::size_t(auxBegin) + i] = context_.floatWork[first + i];
    onReset();
}

void AudioPlugin::bypass(bool on) {
    std::lock_guard lock(processLock);
    if (on == bypass_) return;
    bypass_ = on;
    onReset();
}

// Connected pins use up host pointers in order; the others get scratch and use none. With pins
// connected, unconnected, connected and buffers {L, R}, they get L, scratch and R. Null buffers
// sends the range to scratch, and a negative count means up to the scope's end.
void AudioPlugin::attach(BusScope scope, float* const* buffers, int first, int count) {
    auto all = pins(scope);
    if (first < 0 || std::size_t(first) > all.size()) throw std::out_of_range("Invalid index: " + std::to_string(first));
    std::size_t n = all.size() - std::size_t(first);
    if (count >= 0) n = std::min(n, std::size_t(count));
    float* scratch = scope == BusScope::Input ? inputScratch_.get() : outputScratch_.get();
    for (IoPin& pin : all.subspan(std::size_t(first), n)) {
        float* b = scratch;
        if (buffers && pin.connected) {
            b = *buffers++;
            if (!b) b = scratch;
        }
        buffers_[pin.index] = b;
    }
}

void AudioPlugin::clearOutputBuffers(int offset, int frames) {
    for (std::size_t i = std::size_t(pinRanges_[0].second); i < buffers_.size(); ++i) {
        float* b = buffers_[i];
        if (b && b != outputScratch_.get()) std::fill(b + offset, b + offset + frames, 0.0f);
    }
}

int AudioPlugin::num_pins(BusScope scope) const {
    auto [b, e] = pinRanges_[scopeIndex(scope)];
    return e - b;
}

std::span<AudioPlugin::IoPin> AudioPlugin::pins(BusScope scope) {
    auto [b, e] = pinRanges_[scopeIndex(scope)];
    return std::span<IoPin>(pins_).subspan(std::size_t(b), std::size_t(e - b));
}

int AudioPlugin::num_busses(BusScope scope) const {
    auto [b, e] = busRanges_[scopeIndex(scope)];
    return e - b;
}

std::span<AudioPlugin::Bus> AudioPlugin::busses(BusScope scope, int first, int count) {
    auto [b, e] = busRanges_[scopeIndex(scope)];
    std::size_t size = std::size_t(e - b);
    if (first < 0 || std::size_t(first) > size) throw std::out_of_range("Invalid index: " + std::to_string(first));
    std::size_t n = size - std::size_t(first);
    if (count >= 0) n = std::min(n, std::size_t(count));
    return std::span<Bus>(busses_).subspan(std::size_t(b) + std::size_t(first), n);
}

// The number of connected pins is carried over and clamped by connect: six become two in Stereo.
// The mode is read back because the dispatcher may have left it unchanged.
bool AudioPlugin::changeBusMode(Bus const& bus, BusMode mode, std::optional<std::string> name) {
    if (mode == bus.mode && (!name || *name == bus.name)) return true;
    Bus& b = const_cast<Bus&>(bus);
    b.change(mode, b.connected_pins(), std::move(name));
    return b.mode == mode;
}

// Assigning the same parameter again tells nobody. Otherwise the old one hears -1 before the new
// one learns its index.
KRLib::Ref<Parameter> AudioPlugin::registerAutomation(int index, KRLib::Ref<Parameter> p) {
    KRLib::Ref<Parameter> previous = parameters_->assign(index, p);
    if (previous != p) {
        dispatcher_->onRegisterAutomation(index);
        if (previous) previous->onAssigned(-1);
        if (p) p->onAssigned(index);
    }
    return previous;
}

void AudioPlugin::parameterChanged(int index, double x) {
    parameters_->value_from_host(index, x);
    onParameterSetFromHost(index, x);
}

void AudioPlugin::notifyEditedParameter(int index) {
    onParameterChange(index);
    double x = parameters_->value(index);
    if (unsigned(index) >= unsigned(parameters_->size())) throw std::out_of_range("index : " + std::to_string(index));
    dispatcher_->notifyEditedParameter(index, x);
}

void AudioPlugin::notifyPresetChanged() {
    presetChanged = true;
    dispatcher_->notifyPresetChanged();
}

// param is fetched once; a later registerAutomation for this index doesn't reach an existing view.
ParamView::ParamView(AudioPlugin& p, int i) : plugin(p), index(i), param(p.automationAt(i)) {}

VParam::Info ParamView::info() const {
    if (param) return param->info();
    return VParam::Info{0.0, 1.0, 0.0, 100, VParam::Continuous};
}

void ParamView::scan(std::string const& text) {
    if (param) {
        param->str(text);
        return;
    }
    std::istringstream s(text);
    double x = 0;
    // Without a parameter object the text is read as a normalized number: "0.5 x" sets 0.5, "abc"
    // changes nothing.
    if (s >> x) plugin.parameter(index, x);
}

std::string ParamView::name(ParameterHandler::NameFormat format) const {
    return plugin.parameters()->name(index, format);
}

KRLib::Ref<ParameterGroup> ParamView::group() const {
    return param ? param->group : plugin.parameters()->group(index);
}

} // namespace ZEZuvu
