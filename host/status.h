#pragma once
// Every status a call returns is checked: a failure names the call.
#include "platform/audiounit/AudioUnit.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace qxhost {

class CallFailed : public std::runtime_error {
public:
    CallFailed(std::string_view call, OSStatus s)
        : std::runtime_error(std::string(call) + " failed with status " + std::to_string(s)), status(s) {}
    OSStatus status;
};

// The name is made into a message only on failure: the audio thread checks
// its calls without allocating.
inline void check(OSStatus status, std::string_view call) {
    if (status != 0) throw CallFailed(call, status);
}

} // namespace qxhost
