#pragma once
// Every status a call returns is checked: a failure names the call.
#include "platform/audiounit/AudioUnit.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qxhost {

class CallFailed : public std::runtime_error {
public:
    CallFailed(std::string const& call, OSStatus s)
        : std::runtime_error(call + " failed with status " + std::to_string(s)), status(s) {}
    OSStatus status;
};

inline void check(OSStatus status, std::string const& call) {
    if (status != 0) throw CallFailed(call, status);
}

} // namespace qxhost
