#pragma once
// The host-automation and MIDI-learn map of an instance: 128 host
// parameters, the bindings of the current performance that route host
// changes and MIDI controllers to sound, slot and effect parameters, the
// automation values that feed the voices' modulation sources, and MIDI
// learn. The tables live in the bank's current performance; this object
// reads them afresh on every call.
//
// Threads: the render thread calls `controller` under the plug-in lock and
// reads the automation values through atomics; the host's thread calls
// `value` (which takes the lock for the tables); everything else runs on
// the main thread, `onIdle` on the shared idle timer.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>

#include "plugin/midi.h"
#include "plugin/parameter.h"
#include "plugin/pollsource.h"
#include "sampler/automationmapping.h"
#include "ui/idletask.h"

namespace QX {

class Performance;
class Plugin;

class Automation final : public ZEZuvu::ParameterHandler, public KRUi::IdleTask {
public:
    static constexpr int kHostParameters = 128;
    static constexpr int kControllers = 128;

    // What MIDI learn caught: a host index or a controller number.
    using Learned = std::variant<int, std::uint8_t>;
    using LearnCallback = std::function<void(Learned)>;

    explicit Automation(int size = kHostParameters);
    ~Automation() override;

    // The instance is made after this object: it hands over its engine
    // (lock, bank, host registration) once the engine exists.
    void attach(Plugin& plugin);

    // Binds a key to a host index (a null parameter unbinds; the index is
    // then not used). The host hears of the indices that changed.
    // std::out_of_range for an index outside 0..size-1.
    void map(const mapping_key& key, int index, KRLib::Ref<ZEZuvu::Parameter> parameter);
    // Binds a key to a MIDI controller with a channel or slot filter (a
    // null parameter unbinds). std::out_of_range past controller 127.
    void map(const mapping_key& key, int controller, KRLib::Ref<ZEZuvu::Parameter> parameter, ControllerFilter filter);

    // The key's host index in the current performance.
    std::optional<int> parameter(const mapping_key& key) const;

    // A control change from the MIDI input (render thread, plug-in lock held).
    void controller(const ZEZuvu::MidiEvent& event) noexcept;

    // MIDI learn: the next controller moved or host parameter changed is
    // handed to the callback on the main thread at idle, once. `owner`
    // stands for what the callback reaches, so that it can end the learning
    // it started, and only that, before it goes.
    void listen(LearnCallback callback, std::optional<mapping_key> key, const void* owner = nullptr);
    std::optional<mapping_key> listening() const;
    void stop();
    // Stops learning when `owner` (not null) started it.
    void stop(const void* owner);
    // Whether the idle task must run: bindings exist or learn is on.
    void mapped();

    // The host parameter handler.
    using ZEZuvu::ParameterHandler::unregisteredParameterValue;
    using ZEZuvu::ParameterHandler::value;
    int size() const override { return size_; }
    KRLib::Ref<ZEZuvu::Parameter> parameter(int index) const override;
    void value(int index, double normalized) override;
    std::vector<KRLib::Ref<ZEZuvu::Parameter>> parameters() const override;
    bool can_assign(int) const override { return false; }
    // The host cannot assign parameters: stores nothing, gives what the
    // table holds at that index.
    KRLib::Ref<ZEZuvu::Parameter> assign(int index, KRLib::Ref<ZEZuvu::Parameter>) override { return parameter(index); }
    void clear() override {}
    double unregisteredParameterValue(int index) const override;

    // The automation value of index i, bipolar around the bank's offset;
    // std::out_of_range outside the list. Read lock-free by the voices.
    const std::atomic<float>* value_at(int i) const;

    // The editor's poll source: its counter moves whenever automation wrote
    // a parameter (on the render or the host's thread); models bound to it
    // read their values again on the next idle tick.
    ZEZuvu::IdlePollSource& poller() noexcept { return poller_; }
    int changes() const noexcept { return int(poller_.changes()); }

    void onIdle() override;

private:
    Performance* performance() const;
    float offset(int index) const;
    void catchEvent(Learned event) noexcept;

    int size_;
    Plugin* plugin_ = nullptr;
    std::array<std::atomic<float>, kHostParameters> values_{};
    ZEZuvu::IdlePollSource poller_;

    // Learn state: written by the render and host threads under the
    // plug-in lock, taken by the main thread under it.
    bool learning_ = false;
    std::optional<mapping_key> learnKey_;
    const void* learnOwner_ = nullptr;
    LearnCallback learnCallback_;
    std::optional<Learned> learned_;
};

} // namespace QX
