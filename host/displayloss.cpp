/*
 * Keeps the words and the earlier handler in file-wide variables, since Xlib's handler receives
 * only the display; that leaves room for one LastWords at a time. Without X11 the words are
 * dropped unused.
 */
#include "host/displayloss.h"

#include <cstdio>
#include <exception>
#include <utility>

#if QX_HOST_X11
#include <X11/Xlib.h>
#endif

namespace qxhost {

#if QX_HOST_X11
namespace {

std::function<void()> pending;
XIOErrorHandler before = nullptr;

int displayLost(Display* display) {
    int const answer = before ? before(display) : 0;
    // Emptied before the call, so a second loss cannot run them again.
    if (auto words = std::exchange(pending, nullptr)) {
        try {
            // An exception must not unwind through Xlib's C code.
            words();
        } catch (std::exception const& e) {
            std::fprintf(stderr, "qxhost: %s\n", e.what());
        }
    }
    return answer;
}

} // namespace

LastWords::LastWords(std::function<void()> words) {
    pending = std::move(words);
    before = XSetIOErrorHandler(&displayLost);
}

LastWords::~LastWords() {
    XSetIOErrorHandler(before);
    pending = nullptr;
}
#else
LastWords::LastWords(std::function<void()>) {}
LastWords::~LastWords() = default;
#endif

} // namespace qxhost
