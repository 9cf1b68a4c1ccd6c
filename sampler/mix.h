#pragma once
// The inner loops that move a block from one set of channel buffers to
// another with a gain or a pan position: mono and stereo only,
// non-interleaved, in place allowed. Render path: no allocation, no lock,
// no virtual call; the gain source is a compile-time choice.
#include "plugin/param.h"

#include <algorithm>
#include <cstdint>

namespace ZEZuvu {

// Smoothing weight Num / Den per frame.
template <int Num, int Den>
struct static_smooth_window {
    static constexpr float weight = float(Num) / float(Den);
};

// A value that follows its target one step per frame; only the mixing loops
// move `current`, the owner writes `target` whenever it likes.
template <typename T, typename Window>
struct Smooth {
    T current{};
    T target{};

    T step() noexcept {
        current = current * (T(1) - Window::weight) + target * Window::weight;
        return current;
    }
};

namespace Mix {

struct CopyOp {};
struct AddOp {};
struct PanOp {};

template <class Kind>
struct Op {};

using LinearGain = Param<float, db_type, simple_bounds<float, 0.f, 2.f, 1.f>>;
using SmoothGain = Smooth<float, static_smooth_window<1, 100>>;

namespace detail {

inline float gain(float g) noexcept { return g; }
inline float gain(LinearGain const& g) noexcept { return g.value(); }
template <typename W>
float gain(Smooth<float, W>& g) noexcept {
    return g.step();
}

template <class Kind>
inline void put(float& y, float v) noexcept {
    if constexpr (std::is_same_v<Kind, AddOp>)
        y += v;
    else
        y = v;
}

} // namespace detail

// Copy or add with a gain. Pairs other than 1/2 in and 1/2 out do nothing.
template <class Kind, class Gain>
    requires(std::is_same_v<Kind, CopyOp> || std::is_same_v<Kind, AddOp>)
void apply(Op<Kind>, float* const* in, std::uint64_t inOffset, std::uint8_t inChannels, float* const* out,
           std::uint64_t outOffset, std::uint8_t outChannels, std::uint64_t frames, Gain&& g) noexcept {
    if (frames == 0) return;
    switch (inChannels << 8 | outChannels) {
    case 0x101: {
        const float* x0 = in[0] + inOffset;
        float* y0 = out[0] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) detail::put<Kind>(y0[i], detail::gain(g) * x0[i]);
        break;
    }
    case 0x102: {
        const float* x0 = in[0] + inOffset;
        float *y0 = out[0] + outOffset, *y1 = out[1] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float v = detail::gain(g) * x0[i];
            detail::put<Kind>(y0[i], v);
            detail::put<Kind>(y1[i], v);
        }
        break;
    }
    case 0x201: {
        const float *x0 = in[0] + inOffset, *x1 = in[1] + inOffset;
        float* y0 = out[0] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float v = (x0[i] + x1[i]) * detail::gain(g) * 0.5f;
            detail::put<Kind>(y0[i], v);
        }
        break;
    }
    case 0x202: {
        const float *x0 = in[0] + inOffset, *x1 = in[1] + inOffset;
        float *y0 = out[0] + outOffset, *y1 = out[1] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float gi = detail::gain(g);
            const float a = x0[i], b = x1[i];
            detail::put<Kind>(y0[i], gi * a);
            detail::put<Kind>(y1[i], gi * b);
        }
        break;
    }
    default: break;
    }
}

// Balance pan (not constant power): the centre passes both channels, a side
// position attenuates only the opposite one. Writes, never adds.
template <typename W>
void apply(Op<PanOp>, float* const* in, std::uint64_t inOffset, std::uint8_t inChannels, float* const* out,
           std::uint64_t outOffset, std::uint8_t outChannels, std::uint64_t frames, Smooth<float, W>& pan) noexcept {
    if (frames == 0) return;
    const auto left = [](float p) { return std::clamp(1 - p, 0.f, 1.f); };
    const auto right = [](float p) { return std::clamp(1 + p, 0.f, 1.f); };
    switch (inChannels << 8 | outChannels) {
    case 0x101: {
        const float* x0 = in[0] + inOffset;
        float* y0 = out[0] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) y0[i] = x0[i];
        break;
    }
    case 0x102: {
        const float* x0 = in[0] + inOffset;
        float *y0 = out[0] + outOffset, *y1 = out[1] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float p = pan.step(), x = x0[i];
            y0[i] = left(p) * x;
            y1[i] = right(p) * x;
        }
        break;
    }
    case 0x201: {
        const float *x0 = in[0] + inOffset, *x1 = in[1] + inOffset;
        float* y0 = out[0] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float p = pan.step();
            y0[i] = (left(p) * x0[i] + right(p) * x1[i]) * 0.5f;
        }
        break;
    }
    case 0x202: {
        const float *x0 = in[0] + inOffset, *x1 = in[1] + inOffset;
        float *y0 = out[0] + outOffset, *y1 = out[1] + outOffset;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float p = pan.step(), a = x0[i], b = x1[i];
            y0[i] = left(p) * a;
            y1[i] = right(p) * b;
        }
        break;
    }
    default: break;
    }
}

} // namespace Mix
} // namespace ZEZuvu
