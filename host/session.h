#pragma once
// One open instance of the bundle's component and what a host does with it.
#include "host/hostbundle.h"
#include "host/notes.h"
#include "host/params.h"
#include "host/tempomap.h"

#include <optional>
#include <string>
#include <vector>

namespace qxhost {

// The options of the three commands, read by one parser: an option another
// command takes is unknown to this one.
struct Options {
    std::string output;
    std::string midi;
    std::string notes;
    // Without it a render with MIDI lasts to the last event and its tail.
    std::optional<double> seconds;
    double rate = 44100;
    UInt32 block = 512;
    double tempo = 120;
    std::string stateIn, stateOut;
    std::string input;   // WAV file fed to the input bus
    std::string midiOut; // the instance's MIDI output as a standard MIDI file
    bool dispatch = false;
    std::vector<ParamChange> params;
    // view
    bool x11 = false;
    double width = 800, height = 600; // the size the host offers the view factory
};

// `command` is "info", "render" or "view"; throws QXCli::UsageError.
Options parseOptions(std::string const& command, std::vector<std::string> const& args);

// How long a render without --seconds goes on after the last event: until
// the output has stayed below the threshold for the quiet time, at most
// the longest tail.
struct TailRule {
    double threshold = 3.1622776601683795e-5; // -90 dBFS
    double quietSeconds = 0.1;
    double longestSeconds = 30;
};

class Session {
public:
    explicit Session(HostBundle const& bundle);
    ~Session();
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;

    AudioUnit unit() const { return unit_; }
    void info(Options const& options = {});
    void render(Options const& options);

    // Host callbacks read this while rendering, on the audio thread.
    struct Transport {
        double rate = 44100, sample = 0;
        TempoMap const* tempo = nullptr;
        bool first = true;
    } transport;

private:
    void restoreState(std::string const& path);
    std::vector<std::uint8_t> stateBytes();
    HostBundle const& bundle_;
    AudioUnit unit_ = nullptr;
};

} // namespace qxhost
