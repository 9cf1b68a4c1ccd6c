// qxhost: loads a plug-in bundle and drives one instance as a digital audio
// workstation would.
//   qxhost info BUNDLE [--dispatch] [--state-in FILE.plist]
//   qxhost render BUNDLE -o OUT.wav [--midi FILE.mid] [--notes KEY:VEL:START:LEN,...]
//          [--seconds S] [--rate HZ] [--block FRAMES] [--tempo BPM]
//          [--state-in FILE.plist] [--state-out FILE.plist] [--dispatch]
//          [--input FILE.wav] [--midi-out FILE.mid] [--param INDEX=VALUE[@SECONDS]]...
//   qxhost view BUNDLE -o VIEW.png [--x11] [--seconds S] [--width W] [--height H]
#include "host/hostbundle.h"
#include "host/session.h"
#include "host/status.h"
#include "host/view.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || (args[0] != "info" && args[0] != "render" && args[0] != "view")) {
        std::fprintf(stderr,
                     "usage: qxhost info BUNDLE [--dispatch] [--state-in FILE.plist]\n"
                     "       qxhost render BUNDLE -o OUT.wav [--midi FILE.mid] [--notes KEY:VEL:START:LEN,...]\n"
                     "              [--seconds S] [--rate HZ] [--block FRAMES] [--tempo BPM]\n"
                     "              [--state-in FILE.plist] [--state-out FILE.plist] [--dispatch]\n"
                     "              [--input FILE.wav] [--midi-out FILE.mid]\n"
                     "              [--param INDEX=VALUE[@SECONDS]]...\n"
                     "       qxhost view BUNDLE -o VIEW.png [--x11] [--seconds S] [--width W] [--height H]\n");
        return 2;
    }
    try {
        if (args[0] == "view") {
            qxhost::ViewOptions view = qxhost::parseViewOptions(std::vector<std::string>(args.begin() + 2, args.end()));
            qxhost::HostBundle bundle(args[1], false);
            qxhost::Session session(bundle);
            qxhost::showView(session, bundle, view);
            return 0;
        }
        qxhost::Options options = qxhost::parseOptions(std::vector<std::string>(args.begin() + 2, args.end()));
        qxhost::HostBundle bundle(args[1], options.dispatch);
        qxhost::Session session(bundle);
        if (args[0] == "info") session.info(options);
        else session.render(options);
        return 0;
    } catch (qxhost::CallFailed const& e) {
        std::fprintf(stderr, "qxhost: %s\n", e.what());
        return 1;
    } catch (std::exception const& e) {
        std::fprintf(stderr, "qxhost: %s\n", e.what());
        return 1;
    }
}
