// The animator reads the run loop's clock, which tests replace by a virtual
// one, as a steady-clock time point, rounded to the clock's tick so that
// equal virtual steps give equal elapsed times.
#include "ui/animator.h"

#include "platform/corefoundation/CFDate.h"

#include <chrono>

namespace KRUi::Animation {

Animator::Clock::time_point Animator::now() {
    std::chrono::duration<double> const since(CFAbsoluteTimeGetCurrent());
    return Clock::time_point(std::chrono::round<Clock::duration>(since));
}

} // namespace KRUi::Animation
