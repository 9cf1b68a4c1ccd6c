#pragma once
// A test instrument that records what reaches it through the adapter, and
// an open Audio Unit instance of it.
#include "plugin/audiounit/audispatcher.h"
#include "plugin/instrument.h"

#include <functional>
#include <string>
#include <vector>

namespace probe {

using namespace ZEZuvu;

struct Config {
    AudioPlugin::Busses busses;
    AudioPlugin::Flags flags{AudioPlugin::Flag::MidiOutput};
    std::function<void()> construct; // may throw
    bool editor = false;
    int presets = 2;
    // The names of the three parameters, and the short name of the first.
    std::vector<std::string> names{"Volume", "Cutoff", "Res"};
    std::string firstShortName = "Vol";
    Config();
};
// What the next plug-in is built from; reset by every Unit.
Config& config();

class Probe final : public ZEZuvu::Instrument {
public:
    Probe();
    void killVoices(Midi::Channel) override {}
    void process(int offset, int frames) override;
    void processMidiEvents(MidiEvent const* events, std::size_t count) override;
    void onReset() override { ++resets; }
    void noteon(MidiEvent const& e) override { handled.push_back(e); }
    void noteoff(MidiEvent const& e) override { handled.push_back(e); }

    bool storeBank(KRLib::IO::OutStream& out, std::string const&) const override;
    bool loadBank(KRLib::IO::InStream& in, std::string const&) override;
    bool storePreset(KRLib::IO::OutStream& out, std::string const&) const override;
    bool loadPreset(KRLib::IO::InStream& in, std::string const&) override;
    int presetIndex() const override { return preset; }
    void presetIndex(int i) override { preset = i; }
    std::string presetName(int i) const override { return "Preset " + std::to_string(i); }

    std::vector<MidiEvent> events;  // as queued
    std::vector<MidiEvent> handled; // notes as dispatched
    std::vector<double> framePositions;
    int processed = 0;
    int resets = 0;
    int preset = 0;
    int viewsOpened = 0;
    objc_object view;
    std::vector<std::uint8_t> bank = {1, 2, 3, 4, 5};
    std::vector<std::uint8_t> loaded;
    std::string loadedAs;
    std::vector<MidiEvent> toSend; // sent to the host from the next block
    float inputSum = 0;
};

// The probe behind the most recently opened unit.
Probe* last();

// An open instance of the probe component, through the factory or the older entry.
class Unit {
public:
    explicit Unit(bool viaDispatch = false);
    ~Unit();
    Unit(Unit const&) = delete;
    Unit& operator=(Unit const&) = delete;
    AudioUnit unit = nullptr;
    Probe* plugin = nullptr;
    AUDispatcher* adapter() const;
};

AudioComponent component(bool viaDispatch);
AudioComponentDescription description();
OSStatus openStatus(bool viaDispatch); // the status of opening one instance, which is disposed

} // namespace probe
