#pragma once
// The clock behind CFAbsoluteTimeGetCurrent, which tests may replace.
// While a virtual clock is installed time stands still, except that a run
// loop about to wait moves it to the end of its wait at once (the next
// timer or the deadline), so timer code runs on exact dates and never sleeps.
// Not a platform interface: an extension of this stand-in.
#include "platform/corefoundation/CFBase.h"

namespace cf {

class VirtualClock {
public:
    // The clock starts at `start` and is installed until destruction.
    explicit VirtualClock(CFAbsoluteTime start = 1000.0);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    CFAbsoluteTime now() const;
    // Moves time forward; a negative step is ignored.
    void advance(CFTimeInterval seconds);
};

bool virtualClockInstalled();
// Moves the installed virtual clock to `at` if that is later; no effect
// without one.
void virtualClockAdvanceTo(CFAbsoluteTime at);

} // namespace cf
