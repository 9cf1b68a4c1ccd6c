#pragma once
// What a level meter shows beside its level: the highest recent level,
// held for a moment and then falling, and a clip light that stays lit from
// a sample at or over full scale until a person clears it. Positions are
// the meter's own (0 to its range, linear in decibels); times are seconds
// on any clock the caller keeps. Main thread only.

namespace QX::Ui {

class PeakHold {
public:
    static constexpr double HoldSeconds = 1.5;
    // Once held long enough the mark falls by this part of the range each
    // second: 20 dB a second on a scale of 66 dB.
    static constexpr double FallPerSecond = 20.0 / 66.0;

    explicit PeakHold(long long range) noexcept : range_(range) {}

    // One reading of the meter at `now`; true when what it shows changed.
    bool feed(long long position, bool clipped, double now) noexcept;
    void clearClip() noexcept { clip_ = false; }

    long long peak() const noexcept { return peak_; }
    bool clip() const noexcept { return clip_; }

private:
    long long range_;
    long long peak_ = 0;
    double heldAt_ = 0; // when the mark last rose
    double last_ = 0;   // the reading before
    bool clip_ = false;
};

} // namespace QX::Ui
