#pragma once
// A host that takes every call and does nothing with it: a test derives from
// it and overrides only what it watches.
#include "plugin/audioplugin.h"

#include <string>

namespace qxtest {

class QuietHost : public ZEZuvu::AudioPlugin::Dispatcher {
public:
    explicit QuietHost(ZEZuvu::AudioPlugin* plugin) : Dispatcher(plugin) {}
    void beginEditParameter(int) override {}
    void endEditParameter(int) override {}
    void notifyEditedParameter(int, double) override {}
    bool resize(int, int) override { return false; }
    void notifyPresetChanged() override {}
    void notifyProgramChanged(int) override {}
    void notifyMidiNotesChanged(int) override {}
    std::string hostname() const override { return "test"; }
    void sendMidiEvents(ZEZuvu::MidiEvent const*, std::size_t) override {}
};

} // namespace qxtest
