#pragma once
// The host-neutral base of every plug-in object: buses and the channel pin
// table through which the host hands audio in and out, the DSP context, the
// block listeners, the three recursive mutexes, and the per-block order of
// doProcess. It talks to the host only through its Dispatcher.
#include "foundation/enum.h"
#include "foundation/notifications.h"
#include "foundation/ref.h"
#include "plugin/dspcontext.h"
#include "plugin/midi.h"
#include "plugin/parameter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace KRLib {
class ProductInfo;
namespace IO {
class InStream;
class OutStream;
} // namespace IO
}

namespace ZEZuvu {

class PluginEditor;

// Channel layout; the low four bits are its channel count.
enum class BusMode : std::uint8_t {
    Mono = 1,
    Stereo = 2,
    Quadro = 4,
    Surround50 = 5,
    Surround51 = 6,
    Surround70Cinema = 7,
    Surround71Cinema = 8,
    Surround70Music = 119,
    Surround71Music = 120,
};
using BusModeIndex = KRLib::enum_index<BusMode, BusMode::Mono, BusMode::Stereo, BusMode::Quadro, BusMode::Surround50,
                                       BusMode::Surround51, BusMode::Surround70Cinema, BusMode::Surround71Cinema,
                                       BusMode::Surround70Music, BusMode::Surround71Music>;

class AudioPlugin : public KRLib::RefCountedT<int, int> {
public:
    enum class Type : int { Instrument = 1 };
    enum class Flag : std::uint8_t { Flag0 = 0, PerChannelMidi = 1, Flag2 = 2, KeepOutputs = 3, MidiOutput = 4 };
    using FlagIndex = KRLib::enum_index<Flag, Flag::Flag0, Flag::PerChannelMidi, Flag::Flag2, Flag::KeepOutputs,
                                        Flag::MidiOutput>;
    using Flags = KRLib::enum_set<FlagIndex>;
    enum class BusScope : int { Input = 0, Output = 1, Aux = 2 };
    using BusModes = KRLib::enum_set<BusModeIndex>;

    struct BusInfo {
        std::string name;
        BusMode mode = BusMode::Stereo;
        BusModes supported;
        BusInfo(std::string name, BusMode mode, BusModes supported);
        BusInfo(std::string name, std::uint8_t channels);
        int pins() const { return num_pins(mode); }
        int max_pins() const;
    };
    using Busses = std::array<std::vector<BusInfo>, 3>;

    class Bus;
    struct IoPin {
        Bus* bus;
        std::uint32_t index;
        bool active = false;
        bool connected = false;
    };

    class Bus : public BusInfo {
    public:
        Bus(AudioPlugin& plugin, BusInfo const& info, BusScope scope, int pinOffset);
        AudioPlugin& plugin;
        int pinOffset;
        BusScope scope;

        // First pin in the pin table. In line, with buffers(): every voice
        // asks for its busses' buffers on every pass.
        int pin_index() const { return plugin.pinRanges_[std::size_t(scope)].first + pinOffset; }
        float** buffers() { return plugin.buffers_.data() + pin_index(); }
        std::uint8_t connected_pins() const;
        void connect(std::optional<std::uint8_t> channels);
        void change(BusMode mode, std::optional<std::uint8_t> channels, std::optional<std::string> name);
        void do_update(BusMode mode, std::optional<std::uint8_t> channels, std::optional<std::string> name);
    };

    using ParameterHandler = ZEZuvu::ParameterHandler;
    using Parameter = ZEZuvu::Parameter;
    using ParameterGroup = ZEZuvu::ParameterGroup;

    // The host adapter, one per plug-in instance.
    class Dispatcher {
    public:
        explicit Dispatcher(AudioPlugin* plugin);
        virtual ~Dispatcher();
        virtual void beginEditParameter(int index) = 0;
        virtual void endEditParameter(int index) = 0;
        virtual void notifyEditedParameter(int index, double normalized) = 0;
        virtual void onRegisterAutomation(int index) {}
        virtual bool resize(int width, int height) = 0;
        virtual void notifyPresetChanged() = 0;
        virtual void notifyProgramChanged(int) = 0;
        virtual void notifyMidiNotesChanged(int) = 0;
        virtual std::string hostname() const = 0;
        virtual void sendMidiEvents(MidiEvent const* events, std::size_t count) = 0;
        virtual bool canSendMidi() const { return false; }
        virtual void try_update(Bus& bus, BusMode mode, std::optional<std::uint8_t> channels,
                                std::optional<std::string> name) {}

        void update(Bus& bus, BusMode mode, std::optional<std::uint8_t> channels, std::optional<std::string> name) {
            bus.do_update(mode, channels, std::move(name));
        }
        // The editor's side of the host's view requests.
        void hostUiOpen(void* parent, bool flag);
        void hostUiClose();
        void* wnd() const;
        // Closes the editor and, when the host had opened the plug-in, tells it.
        void hostClose();

        KRLib::Ref<AudioPlugin> plugin;
        bool hostOpen = false;

    protected:
        struct NullTag {};
        explicit Dispatcher(NullTag) {}
    };

    AudioPlugin(Type type, std::shared_ptr<ParameterHandler> parameters, Busses busses, int presets,
                KRLib::ProductInfo const& product, int latency, Flags flags, std::size_t floatWorkBuffers,
                std::size_t doubleWorkBuffers);
    ~AudioPlugin() override;

    virtual void onReset() {}
    virtual void onSuspend() {}
    virtual void onResume() {}
    virtual void onParameterChange(int index) {}
    virtual void onHostOpen() {}
    virtual void onHostClose() {}
    virtual void onUiOpen() {}
    virtual void onUiClose() {}
    virtual void onUiResize() {}
    virtual void onAudioIdle() {}
    virtual void onInputsChanged() {}
    virtual void onOutputsChanged() {}
    // Reports the exception being handled: call only inside a catch block.
    virtual void onException() const;
    virtual void process(int frames) {}
    virtual void processMidiEvents(MidiEvent const* events, std::size_t count) {}
    // The plug-in's state as the host stores it: its bank, or its current preset.
    virtual bool storePreset(KRLib::IO::OutStream&, std::string const& name) const { return false; }
    virtual bool loadPreset(KRLib::IO::InStream&, std::string const& name) { return false; }
    virtual bool storeBank(KRLib::IO::OutStream&, std::string const& name) const { return false; }
    virtual bool loadBank(KRLib::IO::InStream&, std::string const& name) { return false; }
    virtual bool midiNoteName(int channel, std::int8_t key, std::string& out) const { return false; }
    virtual int presets() const { return presets_; }
    virtual int presetIndex() const { return 0; }
    virtual void presetIndex(int) {}
    virtual std::string presetName(int index) const { return "(empty)"; }
    virtual void presetName(int index, std::string const& name) {}
    virtual std::string presetName() const { return presetName(presetIndex()); }
    virtual void presetName(std::string const& name) { presetName(presetIndex(), name); }
    virtual std::string channelProgramName(int) const { return "(empty)"; }
    virtual void channelProgramName(int, std::string const&) {}
    virtual std::string channelName(int) const { return "(empty)"; }
    virtual int channelProgram(int) const { return 0; }
    virtual int channels() const { return 1; }
    virtual int channelPrograms() const { return 0; }
    virtual int midiChannel(int) const { return 16; }
    // A value set by the host: then the editor hears of it.
    virtual void onParameterSetFromHost(int index, double value);

    KRLib::Ref<Parameter> registerAutomation(int index, KRLib::Ref<Parameter> p);
    KRLib::Ref<Parameter> automationAt(int index) const { return parameters_->parameter(index); }
    double parameter(int index) const { return parameters_->value(index); }
    void parameter(int index, double normalized) { parameters_->value(index, normalized); }
    void parameterChanged(int index, double normalized);
    void notifyEditedParameter(int index);
    void notifyPresetChanged();
    bool presetChanged = false;

    // One host block, called by the host adapter with the process lock held.
    void doProcess(int frames, bool keepOutputs);
    // A batch of host MIDI for the next block.
    void process(MidiEvent const* events, std::size_t count);
    // MIDI output: only from inside this plug-in's own doProcess.
    void sendMidiEvents(MidiEvent const* events, std::size_t count);

    void samplerate(double sr);
    void blocksize(int frames);
    void bypass(bool on);
    bool bypass() const { return bypass_; }
    void attach(BusScope scope, float* const* buffers, int first, int count);
    void clearOutputBuffers(int offset, int frames);
    void advanceFrames(int frames);

    static int num_pins(BusMode mode) { return int(std::uint8_t(mode) & 15); }
    static BusMode make_busmode(std::uint8_t channels);
    int num_pins(BusScope scope) const;
    std::span<IoPin> pins(BusScope scope);
    int num_busses(BusScope scope) const;
    std::span<Bus> busses(BusScope scope, int first = 0, int count = -1);
    bool changeBusMode(Bus const& bus, BusMode mode, std::optional<std::string> name);
    float* buffer(std::uint32_t pin) const { return buffers_[pin]; }

    template <class F>
    KRLib::notification_key addSampleListener(F&& listener) {
        std::lock_guard lock(processLock);
        return blockListeners_.add(std::forward<F>(listener));
    }
    // Called with every batch of host MIDI, after the plug-in queued it.
    template <class F>
    KRLib::notification_key addMidiListener(F&& listener) {
        std::lock_guard lock(processLock);
        return midiListeners_.add(std::forward<F>(listener));
    }

    DSPContext& context() { return context_; }
    DSPContext const& context() const { return context_; }
    Flags flags() const { return flags_; }
    Type type() const { return type_; }
    int latency() const { return latency_; }
    Dispatcher* dispatcher() const { return dispatcher_; }
    ParameterHandler* parameters() const { return parameters_.get(); }
    KRLib::ProductInfo const& product() const { return product_; }
    // Set once by the editor object while the main plug-in object is built.
    void editor(PluginEditor* e);
    PluginEditor* editor() const { return editor_.get(); }

    std::recursive_mutex processLock;
    std::recursive_mutex secondLock; // created and destroyed with the plug-in; nothing takes it
    std::recursive_mutex formatLock;
    bool offline = false;

private:
    friend class Dispatcher;
    using Range = std::pair<int, int>;
    // A listener list whose removals wait for the block being rendered, so
    // that it never changes while the render thread walks it.
    template <class... Args>
    class LockedNotifications : public KRLib::Notifications<Args...> {
    public:
        explicit LockedNotifications(std::recursive_mutex& lock) : lock_(lock) {}
        void remove(std::uint64_t key) override {
            std::lock_guard hold(lock_);
            KRLib::Notifications<Args...>::remove(key);
        }

    private:
        std::recursive_mutex& lock_;
    };

    Type type_;
    Flags flags_;
    int latency_;
    int presets_;
    bool bypass_ = false;
    DSPContext context_;
    Dispatcher* dispatcher_;
    std::shared_ptr<ParameterHandler> parameters_;
    KRLib::ProductInfo const& product_;
    LockedNotifications<AudioPlugin&, int> blockListeners_{processLock};
    LockedNotifications<AudioPlugin&, MidiEvent const*, std::size_t> midiListeners_{processLock};
    std::array<Range, 3> busRanges_{};
    std::array<Range, 3> pinRanges_{};
    std::unique_ptr<float[]> inputScratch_;
    std::unique_ptr<float[]> outputScratch_;
    std::vector<Bus> busses_;
    std::vector<IoPin> pins_;
    std::vector<float*> buffers_;
    KRLib::Ref<PluginEditor> editor_;
    double snapshotFrame_ = 0;
    double snapshotBeat_ = 0;
};

// One host automation index of a plug-in, as the editor sees it.
class ParamView {
public:
    ParamView(AudioPlugin& plugin, int index);
    VParam::Info info() const;
    void scan(std::string const& text);
    std::string name(ParameterHandler::NameFormat format) const;
    KRLib::Ref<ParameterGroup> group() const;

    AudioPlugin& plugin;
    int index;
    KRLib::Ref<Parameter> param;
};

} // namespace ZEZuvu
