#pragma once
// One open instance of the bundle's component and what a host does with it.
#include "host/hostbundle.h"
#include "host/notes.h"
#include "host/params.h"

#include <optional>
#include <string>
#include <vector>

namespace qxhost {

struct Options {
    std::string output;
    std::string midi;
    std::string notes;
    double seconds = 2;
    double rate = 44100;
    UInt32 block = 512;
    double tempo = 120;
    std::string stateIn, stateOut;
    std::string input;   // WAV file fed to the input bus
    std::string midiOut; // the instance's MIDI output as a standard MIDI file
    bool dispatch = false;
    std::vector<ParamChange> params;
};

Options parseOptions(std::vector<std::string> const& args);

class Session {
public:
    explicit Session(HostBundle const& bundle);
    ~Session();
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;

    AudioUnit unit() const { return unit_; }
    void info(Options const& options = {});
    void render(Options const& options);

    // Host callbacks read this while rendering.
    struct Transport {
        double rate = 44100, tempo = 120, sample = 0;
        bool first = true;
    } transport;

private:
    void restoreState(std::string const& path);
    void saveState(std::string const& path);
    HostBundle const& bundle_;
    AudioUnit unit_ = nullptr;
};

} // namespace qxhost
