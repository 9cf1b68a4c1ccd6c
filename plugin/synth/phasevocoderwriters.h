#pragma once
// What hands the phase vocoder's finished frames to the caller: a plain
// copy (PitchShift), or a resampler that reads them at `stretch` frames per
// output frame (TimeShift with a wave tempo). A writer takes one source per
// channel slot, the frames available there, the channel count, the frames
// done and the frames still wanted, and returns the frames it consumed and
// the frames it wrote. Render thread: no allocation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "plugin/synth/kernels.h"
#include "plugin/synth/oscillator.h"

namespace ZEZuvu::Synth::PhaseVocoder {

struct Written {
    int consumed;
    int written;
};

struct CopyWriter {
    // Frames beyond an output frame the writer needs before it writes it.
    static constexpr int Lead = 0;
    float* const* out;
    int offset;

    Written operator()(const float* const* source, int available, unsigned char channels, int done,
                       int wanted) const noexcept {
        const int n = std::max(0, std::min(wanted, available));
        for (unsigned c = 0; c < channels; ++c)
            std::memcpy(out[c] + offset + done, source[c], std::size_t(n) * sizeof(float));
        return {n, n};
    }
};

// One output frame of every channel from the ring; x(c, j) is frame j of
// channel c. Linear and Hermite take n = trunc(p) and the fraction; the
// sinc kernels take the position and the stretch, which lowers their
// cut-off when the frames are read faster than one per output frame.
template <InterpolationMode M> struct RingKernel;

template <> struct RingKernel<InterpolationMode::Linear> {
    template <class X, class Run>
    static void write(float* const* out, int index, unsigned channels, double p, double, X&& x, Run&&) noexcept {
        const Kernels::Split s(p);
        for (unsigned c = 0; c < channels; ++c) out[c][index] = Kernels::linear(x(c, s.n), x(c, s.n + 1), s.f);
    }
};

template <> struct RingKernel<InterpolationMode::Hermite> {
    template <class X, class Run>
    static void write(float* const* out, int index, unsigned channels, double p, double, X&& x, Run&&) noexcept {
        const Kernels::Split s(p);
        for (unsigned c = 0; c < channels; ++c)
            out[c][index] = Kernels::hermite(x(c, s.n - 1), x(c, s.n), x(c, s.n + 1), x(c, s.n + 2), s.f);
    }
};

// `run(c, first, count)` gives the taps first .. first + count - 1 of channel c
// where they lie one after the other in the ring, else null.
template <InterpolationMode M> struct SincRingKernel {
    template <class X, class Run>
    static void write(float* const* out, int index, unsigned channels, double p, double stretch, X&& x,
                      Run&& run) noexcept {
        const Kernels::SincWeights<M> sw(p, stretch);
        if (sw.count > 0 && run(0, sw.first, sw.count)) {
            Kernels::sincOutRun(sw, out, index, channels, [&](unsigned c) { return run(c, sw.first, sw.count); });
            return;
        }
        Kernels::sincOut(sw, out, index, channels, [&](unsigned c, int i) { return x(c, sw.first + i); });
    }
};
template <> struct RingKernel<InterpolationMode::Sinc16> : SincRingKernel<InterpolationMode::Sinc16> {};
template <> struct RingKernel<InterpolationMode::Sinc32> : SincRingKernel<InterpolationMode::Sinc32> {};

// S is the phase-vocoder state (for its ring and ring count); the read
// position is the outer play state's `position`, in phase-vocoder frames.
template <class S>
struct ResamplingWriter {
    static constexpr double RebaseAt = 1073741824.0; // 2^30 frames
    static constexpr std::int64_t Keep = 65536;      // frames kept below the position
    static constexpr int Lead = S::K;

    S* state;
    Oscillator::PlayState* play;
    float* const* out;
    int offset;
    float stretch;

    Written operator()(const float* const* source, int available, unsigned char channels, int done,
                       int wanted) const noexcept {
        constexpr int R = S::R, K = S::K;
        if (available <= 0 || wanted <= 0) return {0, 0};
        const int first = offset + done;
        int i = first;
        const int end = i + wanted;
        int consumed = 0;
        S& st = *state;
        double& p = play->position;
        if (p >= RebaseAt) {
            // A note that plays for hours would carry the position past what
            // the kernels' 32-bit frame numbers hold. The ring slots see it
            // only modulo R and the kernels only its fraction and distances,
            // so moving it and the ring count back by a multiple of R changes
            // no output, and keeps the fraction's precision as well.
            const std::int64_t shift = (std::int64_t(p) - Keep) & ~std::int64_t(R - 1);
            p -= double(shift);
            st.ringCount -= shift;
        }
        const double step = double(stretch);
        auto x = [&st](unsigned c, std::int64_t j) { return st.ring[c][j & (R - 1)]; };
        auto run = [&st](unsigned c, std::int64_t first, int count) -> const float* {
            const std::int64_t slot = first & (R - 1);
            return slot + count <= R ? st.ring[c] + slot : nullptr;
        };
        for (;;) {
            // Counted in 64 bits: a long note at a high stretch passes 2^31 frames.
            const std::int64_t need = std::int64_t(p) + K;
            while (consumed < available && st.ringCount < need) {
                const std::int64_t slot = st.ringCount & (R - 1);
                for (unsigned c = 0; c < channels; ++c) st.ring[c][slot] = source[c][consumed];
                ++st.ringCount;
                ++consumed;
            }
            if (st.ringCount == need) {
                RingKernel<S::Interpolation>::write(out, i, channels, p, step, x, run);
                p += step;
                ++i;
            }
            if (!(consumed < available && i < end)) break;
        }
        return {consumed, i - first};
    }
};

} // namespace ZEZuvu::Synth::PhaseVocoder
