#pragma once
// The delay lines of the reverbs: a plain line, the feedback comb with its
// one-pole damping store, and the delay-line all-pass. Lengths are fixed at
// construction; every buffer starts at zero.
#include "plugin/dsp/processor.h"

#include <cstdint>
#include <memory>

namespace ZEZuvu::Filters {

template <class T>
class Buffered {
public:
    explicit Buffered(std::uint64_t length)
        : length_(length ? length : 1), buffer_(std::make_unique<T[]>(length_)) {}

    // The sample `distance` writes back; 0 and the length both give the oldest.
    T read(std::uint64_t distance) const noexcept {
        std::uint64_t d = distance % length_;
        return buffer_[position_ >= d ? position_ - d : position_ + length_ - d];
    }
    T oldest() const noexcept { return buffer_[position_]; }
    void write(T value) noexcept {
        buffer_[position_] = value;
        if (++position_ == length_) position_ = 0;
    }
    // Linear interpolation at a read position counted from the write position.
    T interpolated(double position) const noexcept {
        auto const i = std::uint64_t(position);
        T const f = T(position - double(i));
        return (1 - f) * buffer_[i % length_] + f * buffer_[(i + 1) % length_];
    }
    std::uint64_t length() const noexcept { return length_; }
    std::uint64_t position() const noexcept { return position_; }

private:
    std::uint64_t length_;
    std::unique_ptr<T[]> buffer_;
    std::uint64_t position_ = 0;
};

template <class T>
class CombFilter : public Buffered<T> {
public:
    using Buffered<T>::Buffered;
    // f damps the feedback (0: none, 1: all), fb is the feedback gain.
    T process(T x, T f, T fb) noexcept {
        T const y = this->oldest();
        store_ = FX::flush(store_ * f + (1 - f) * y);
        this->write(store_ * fb + x);
        return y;
    }

private:
    T store_ = 0;
};

template <class T>
class AllPassFilter : public Buffered<T> {
public:
    using Buffered<T>::Buffered;
    T process(T x, T g) noexcept {
        T const y = this->oldest();
        T const w = FX::flush(y * g + x);
        this->write(w);
        return y - g * w;
    }
};

} // namespace ZEZuvu::Filters
