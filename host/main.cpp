// qxhost: loads a plug-in bundle and drives one instance as a digital audio
// workstation would: the audio on a thread of its own, the main thread
// turning its run loop.
#include "host/audioout.h"
#include "host/hostbundle.h"
#include "host/midiin.h"
#include "host/session.h"
#include "host/view.h"
#include "tools/cli/options.h"

#include <cstdio>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for the feature sits in an #if of its own, because a preprocessor without __has_feature
// could not parse the call in a shared condition.
#define QXHOST_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by this macro. The definition matches the one above word for
// word, so a compiler that satisfies both tests still accepts it.
#define QXHOST_LEAK_CHECKED 1
#endif
#ifdef QXHOST_LEAK_CHECKED
// The checked build's leak report leaves out what PulseAudio's client
// library keeps of RtAudio's look at the cards: it is not the host's to free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
#endif

namespace {

// The pieces join into one string, so each line carries its own newline.
const char* const Usage =
    "usage: qxhost info BUNDLE [--dispatch] [--state-in FILE.plist]\n"
    "       qxhost render BUNDLE -o OUT.wav [--midi FILE.mid] [--notes KEY:VEL:START:LEN,...]\n"
    "              [--seconds S] [--rate HZ] [--block FRAMES] [--tempo BPM]\n"
    "              [--state-in FILE.plist] [--state-out FILE.plist] [--dispatch]\n"
    "              [--input FILE.wav] [--midi-out FILE.mid] [--param INDEX=VALUE[@SECONDS]]...\n"
    "       qxhost view BUNDLE [-o VIEW.png] [-o TAKE.wav] [--x11] [--seconds S] [--width W] [--height H]\n"
    "              [--state-in FILE.plist] [--state-out FILE.plist]\n"
    "              [--midi FILE.mid] [--notes KEY:VEL:START:LEN,...] [--midi-in PORT]...\n"
    "              [--input FILE.wav] [--midi-out FILE.mid] [--rate HZ] [--block FRAMES] [--tempo BPM]\n"
    "              [--audio auto|none|alsa|pulse|jack] [--audio-device NAME]\n"
    "       qxhost midi-ports\n"
    "       qxhost audio-devices\n"
    "  render: a bounce, offline: without --seconds a render with MIDI lasts to\n"
    "    the last event and the release tail (until the output stays below\n"
    "    -90 dBFS for 100 ms, at most 30 s); a MIDI file plays at the tempi of\n"
    "    its set-tempo events, and --tempo sets the host tempo when there is no\n"
    "    MIDI file\n"
    "  view: while the window is up the instance plays in real time to the\n"
    "    sound card, at its rate (or --rate) in blocks of --block frames, or\n"
    "    where there is none (or with --audio none) on the host's clock; with\n"
    "    --x11 the window stays up until it is closed (or Ctrl+C), or for\n"
    "    --seconds (asked for its image alone, -o VIEW.png, it closes once\n"
    "    shown); without --x11 it plays for --seconds, or until the MIDI and\n"
    "    its tail, or the input, have played\n"
    "  view -o TAKE.wav records what was played; -o VIEW.png writes the\n"
    "    window's last image; --state-out writes the instance's state once the\n"
    "    window has closed; --midi-out the instance's MIDI output\n"
    "  --midi-in PORT: a MIDI keyboard's ALSA sequencer port (CLIENT:PORT or a\n"
    "    name, as qxhost midi-ports lists them), or a raw MIDI device or named\n"
    "    pipe by its path; several may be given; a --midi file plays along\n"
    "  --param sets host parameter INDEX to VALUE (0 to 1) at SECONDS\n"
    "  --rate 8000 to 384000, --block 1 to 8192 frames, --seconds 0 to 3600\n";

// The MIDI ports a keyboard plays into, and the cards to play through.
int listPorts(std::string const& command) {
    // main lets two commands in here, so whatever is not midi-ports is audio-devices.
    if (command == "midi-ports") {
        std::string problem;
        // The ports go to standard output and the problem to standard error, so a script reading
        // the list never sees the message. Both can appear in one run: raw devices are listed even
        // where there is no sequencer. That still counts as success, with status 0.
        for (std::string const& p : qxhost::midiPorts(&problem)) std::printf("%s\n", p.c_str());
        if (!problem.empty()) std::fprintf(stderr, "qxhost: %s\n", problem.c_str());
        return 0;
    }
    // One line per device, led by the name of its API; an API without devices prints nothing.
    for (std::string const& api : qxhost::audioApis())
        for (std::string const& d : qxhost::audioDevices(api)) std::printf("%s  %s\n", api.c_str(), d.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return QXCli::run(argc, argv, "qxhost", Usage, [](std::vector<std::string> const& args) {
        // These two commands take no bundle, so they are handled before the check for two
        // arguments would refuse them.
        if (!args.empty() && (args[0] == "midi-ports" || args[0] == "audio-devices")) {
            if (args.size() > 1) throw QXCli::UsageError(args[0] + " takes no arguments");
            return listPorts(args[0]);
        }
        // From here on args[0] is the command, args[1] the bundle and the rest its options. The
        // iterator args.begin() + 2 below depends on this check: with one argument it would lie
        // past the end.
        if (args.size() < 2) throw QXCli::UsageError("A command and a bundle are needed");
        // The options are parsed before the bundle is opened, so a mistake in them is reported
        // without loading any plug-in.
        const qxhost::Options options = qxhost::parseOptions(args[0], std::vector<std::string>(args.begin() + 2, args.end()));
        qxhost::HostBundle bundle(args[1], options.dispatch);
        // The session is built on the bundle and declared after it, so it is destroyed first, also
        // when a command throws.
        qxhost::Session session(bundle);
        // A command that is neither info nor view ends up in render; parseOptions has been given
        // the command's name before that.
        if (args[0] == "info") session.info(options);
        else if (args[0] == "view") qxhost::showView(session, bundle, options);
        else session.render(options);
        return 0;
    });
}
