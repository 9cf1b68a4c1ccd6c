// The clock of CFAbsoluteTimeGetCurrent: the system's, or a virtual one.
#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CFDate.h"

#include <atomic>
#include <chrono>

namespace cf {
namespace {
std::atomic<bool> clockVirtual{false};
std::atomic<double> clockVirtualNow{0};
} // namespace

VirtualClock::VirtualClock(CFAbsoluteTime start) {
    // The start time is stored before the flag, so a thread that finds the flag set also finds a
    // time to read.
    clockVirtualNow = start;
    clockVirtual = true;
}

VirtualClock::~VirtualClock() { clockVirtual = false; }

CFAbsoluteTime VirtualClock::now() const { return clockVirtualNow; }

void VirtualClock::advance(CFTimeInterval seconds) {
    if (seconds > 0) virtualClockAdvanceTo(clockVirtualNow + seconds);
}

bool virtualClockInstalled() { return clockVirtual; }

void virtualClockAdvanceTo(CFAbsoluteTime at) {
    // A failed exchange reloads now, so this never moves the clock back: if another thread has
    // reached 12 while this one asks for 10, the loop ends without a write.
    double now = clockVirtualNow.load();
    while (at > now && !clockVirtualNow.compare_exchange_weak(now, at)) {
    }
}

} // namespace cf

extern "C" CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
    if (cf::clockVirtual) return cf::clockVirtualNow;
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - kCFAbsoluteTimeIntervalSince1970;
}
