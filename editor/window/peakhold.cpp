#include "editor/window/peakhold.h"

#include <algorithm>
#include <cmath>

namespace QX::Ui {

bool PeakHold::feed(long long position, bool clipped, double now) noexcept {
    long long const was = peak_;
    bool const wasClip = clip_;
    // A clock set back (the wall clock's correction) passed no time: the
    // hold and the fall go on from where they were, neither rising nor
    // waiting for the clock to come back.
    if (now < last_) {
        heldAt_ -= last_ - now;
        last_ = now;
    }
    if (position >= peak_) {
        peak_ = position;
        heldAt_ = now;
    } else if (now > heldAt_ + HoldSeconds) {
        double const falling = now - std::max(heldAt_ + HoldSeconds, last_);
        peak_ = std::max(position, peak_ - std::llround(FallPerSecond * double(range_) * falling));
    }
    last_ = now;
    clip_ = clip_ || clipped;
    return peak_ != was || clip_ != wasClip;
}

} // namespace QX::Ui
