// qxhost: loads a plug-in bundle and drives one instance as a digital audio
// workstation would: the audio on a thread of its own, the main thread
// turning its run loop.
#include "host/hostbundle.h"
#include "host/session.h"
#include "host/view.h"
#include "tools/cli/options.h"

#include <string>
#include <vector>

namespace {

const char* const Usage =
    "usage: qxhost info BUNDLE [--dispatch] [--state-in FILE.plist]\n"
    "       qxhost render BUNDLE -o OUT.wav [--midi FILE.mid] [--notes KEY:VEL:START:LEN,...]\n"
    "              [--seconds S] [--rate HZ] [--block FRAMES] [--tempo BPM]\n"
    "              [--state-in FILE.plist] [--state-out FILE.plist] [--dispatch]\n"
    "              [--input FILE.wav] [--midi-out FILE.mid] [--param INDEX=VALUE[@SECONDS]]...\n"
    "       qxhost view BUNDLE -o VIEW.png [--x11] [--seconds S] [--width W] [--height H]\n"
    "              [--state-in FILE.plist] [--state-out FILE.plist]\n"
    "              [--midi FILE.mid] [--notes KEY:VEL:START:LEN,...]\n"
    "              [--input FILE.wav] [--midi-out FILE.mid] [--rate HZ] [--block FRAMES] [--tempo BPM]\n"
    "  render: without --seconds a render with MIDI lasts to the last event and\n"
    "    the release tail (until the output stays below -90 dBFS for 100 ms, at\n"
    "    most 30 s); a MIDI file plays at the tempi of its set-tempo events, and\n"
    "    --tempo sets the host tempo when there is no MIDI file\n"
    "  view: with MIDI, --input or --midi-out the host renders in real time while\n"
    "    the window is up, for --seconds, or until the MIDI and its tail, or the\n"
    "    input, have played; the window closing ends it too\n"
    "  view --state-out: the instance's state is written once the window has\n"
    "    closed; with --x11 and without --seconds the window stays up until\n"
    "    the user closes it\n"
    "  --param sets host parameter INDEX to VALUE (0 to 1) at SECONDS\n"
    "  --rate 8000 to 384000, --block 1 to 8192 frames, --seconds 0 to 3600\n";

} // namespace

int main(int argc, char** argv) {
    return QXCli::run(argc, argv, "qxhost", Usage, [](std::vector<std::string> const& args) {
        if (args.size() < 2) throw QXCli::UsageError("A command and a bundle are needed");
        const qxhost::Options options = qxhost::parseOptions(args[0], std::vector<std::string>(args.begin() + 2, args.end()));
        qxhost::HostBundle bundle(args[1], options.dispatch);
        qxhost::Session session(bundle);
        if (args[0] == "info") session.info(options);
        else if (args[0] == "view") qxhost::showView(session, bundle, options);
        else session.render(options);
        return 0;
    });
}
