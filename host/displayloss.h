#pragma once
// The end of the X display under the host's window. Once the connection is
// lost, Xlib ends the process (after the platform has said so on standard
// error); while a `LastWords` lives, its words run first, once, on the main
// thread inside the X call that failed: they must not use the display.
#include <functional>

namespace qxhost {

class LastWords {
public:
    // Takes over the X input-output error handler, calling the one before it
    // first; made once the display is open.
    explicit LastWords(std::function<void()> words);
    ~LastWords();
    LastWords(LastWords const&) = delete;
    LastWords& operator=(LastWords const&) = delete;
};

} // namespace qxhost
