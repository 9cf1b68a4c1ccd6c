#pragma once
// The MIDI keyboards a live render plays, from the ports "--midi-in"
// names: ALSA sequencer ports ("20:0", "USB Keyboard:0", "USB Keyboard",
// as aconnect and aseqdump take them), all read through one input port of
// the host's own sequencer client, and raw MIDI byte streams (a path: an
// ALSA raw MIDI device such as /dev/snd/midiC1D0, or a named pipe), each
// read on a thread of its own. What comes in goes into queues that the
// audio thread takes from (see midistream.h).
#include "host/midistream.h"

#include <memory>
#include <string>
#include <vector>

namespace qxhost {

class MidiInputs {
public:
    // Opens and connects every port: std::runtime_error naming the first
    // that does not open.
    explicit MidiInputs(std::vector<std::string> const& ports);
    ~MidiInputs();
    MidiInputs(MidiInputs const&) = delete;
    MidiInputs& operator=(MidiInputs const&) = delete;

    // Before the audio thread starts: `inbox` takes from every port.
    void listen(MidiInbox& inbox);
    // Messages let go because the audio thread took none for a long time.
    std::uint64_t dropped() const;

    struct Source;

private:
    std::vector<std::unique_ptr<Source>> sources_;
};

// The ALSA sequencer ports a keyboard plays into ("CLIENT:PORT  client
// name: port name") and the raw MIDI devices, for "qxhost midi-ports";
// `problem` says why there is no sequencer to ask, when there is none.
std::vector<std::string> midiPorts(std::string* problem);

} // namespace qxhost
