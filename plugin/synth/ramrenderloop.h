#pragma once
// The inner loop of memory playback: one block of one voice. Reads the wave
// at a fractional position through the loop crossfade, moves the position by
// a pitch-dependent step and follows the active loop. One instance per
// interpolation mode, modulation variant and pitch source, so the per-frame
// loop tests none of them. Render thread: no allocation, no locks.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugin/synth/kernels.h"
#include "plugin/synth/oscillator.h"
#include "plugin/synth/steadysteps.h"

namespace ZEZuvu::Synth {

// The pitch of every frame from a buffer, as BufferPitch reads it, with the
// steps worked out ahead a stretch at a time: the exponentials, which change
// every frame under a modulated pitch, stay out of the per-frame loop and
// its registers. Reads no further than `frames` values.
struct ChunkedPitch {
    static constexpr int Chunk = 64;

    BufferPitch<const float*> pitch;
    const float* end;
    int at = 0, count = 0;
    // Whether the chunk's steps are all one: the pitch held still over it.
    bool even = false;
    float steps[Chunk];

    ChunkedPitch(const float* input, int frames, float rate, float reference) noexcept
        : pitch{input, rate, reference}, end(input + std::max(frames, 0)) {}

    [[gnu::always_inline]] inline float next() noexcept {
        if (at == count) [[unlikely]]
            refill();
        return steps[at];
    }
    void advance() noexcept { ++at; }
    // Runs of steps for a loop that keeps its own count: the steps from the
    // next frame on (at least one) and how many of them are at hand.
    static constexpr bool Steady = false;
    int ready() noexcept {
        if (at == count) [[unlikely]]
            refill();
        return count - at;
    }
    const float* ahead() const noexcept { return steps + at; }
    // Whether the steps ahead() shows are all the first of them.
    bool evenAhead() const noexcept { return even; }
    void skip(int n) noexcept { at += n; }
    [[gnu::noinline]] void refill() noexcept {
        const int n = int(std::min<std::ptrdiff_t>(Chunk, end - pitch.input));
        // The steps BufferPitch::next would give, frame by frame.
        float last = pitch.lastPitch, step = pitch.step;
        const float rate = pitch.rate, reference = pitch.reference;
        const float* input = pitch.input;
        // A held pitch (equal values give equal offsets from the reference,
        // so one step) needs the exponential at most once and no per-frame
        // compare of the offset.
        even = n <= 0 || SteadySteps::allEqual(input, n);
        if (even && n > 0) {
            followPitch(input[0] - reference, last, step, rate);
            std::fill_n(steps, n, step);
        } else if (n > 0) {
            // A moving pitch needs the power at nearly every frame: all of
            // them at once, several to an instruction.
            pitchSteps(input, reference, rate, steps, n);
            last = input[n - 1] - reference;
            step = steps[n - 1];
        }
        pitch.lastPitch = last;
        pitch.step = step;
        if (n > 0) pitch.input += n;
        // Past the buffer (which the loop never reads): the last step.
        if (n <= 0) steps[0] = pitch.step;
        at = 0;
        count = n > 0 ? n : 1;
    }
};

// The crossfade zone around a loop's end: inside it a frame is mixed with
// the frame one loop length earlier.
struct XFade {
    Wave::Range window;
    float centre;
    std::uint32_t length;

    // No zone: what frames read straight see.
    XFade() noexcept : centre(0), length(0) {}
    explicit XFade(const Wave::Loop& loop) noexcept : length(loop.end - loop.start) {
        // A zone reaching before frame 0 or past the loop's start would mix in
        // silence or frames outside the loop: keep it within both.
        std::uint32_t xf = loop.xfade;
        if (loop.end <= loop.start) xf = 0;
        xf = std::min({xf, loop.start, length});
        window = Wave::Range(loop.end - xf, loop.end + xf);
        centre = float(window.start + window.end) * 0.5f;
    }
    bool empty() const noexcept { return window.start == window.end; }
    // Whether any frame of [lo, hi] lies in the zone.
    bool touches(std::int64_t lo, std::int64_t hi) const noexcept {
        return !empty() && hi >= std::int64_t(window.start) && lo < std::int64_t(window.end);
    }
};

// One sample of one channel with the crossfade applied; silence outside the data.
struct Src {
    const float* x;
    std::uint32_t frames;
    const XFade& xf;

    float operator[](std::uint32_t i) const noexcept {
        const float v = i < frames ? x[i] : 0.0f;
        if (xf.window.start <= i && i < xf.window.end) {
            const float t = (float(i) - xf.centre) * 2 / float(xf.window.end - xf.window.start);
            const float w = t * t;
            const std::uint32_t k = i - xf.length;
            const float e = k < frames ? x[k] : 0.0f;
            return v * w + (1 - w) * e;
        }
        return v;
    }
};

// A mode's kernel bound to the block's outputs, channels, crossfade and data.
// Taps that stay inside the data's guard frames and outside the crossfade
// zone are read straight from memory, which gives what Src gives there.
template <InterpolationMode M>
struct RamKernel {
    float* const* out;
    unsigned channels;
    const XFade& xf;
    const Wave::Data& data;

    // Frames read before and after the integer position.
    static constexpr int Before = M == InterpolationMode::Default   ? 0
                                  : M == InterpolationMode::Linear  ? 0
                                  : M == InterpolationMode::Hermite ? 1
                                  : M == InterpolationMode::Sinc16  ? 15
                                  : M == InterpolationMode::Sinc32  ? 31
                                  : M == InterpolationMode::Sinc64  ? 63
                                                                    : 127;
    static constexpr int After = M == InterpolationMode::Hermite ? 2 : M == InterpolationMode::Linear ? 1 : Before;

    bool direct(std::int64_t lo, std::int64_t hi) const noexcept {
        return lo >= -std::int64_t(Wave::GuardFrames) && hi < std::int64_t(data.frames) + Wave::GuardFrames &&
               !xf.touches(lo, hi);
    }
    Src src(unsigned c) const noexcept { return Src{data.channel(c), data.frames, xf}; }

    // tap(c, k) reads frame k of channel c; taps are frame numbers.
    // Channels > 0 fixes the channel count at compile time.
    template <unsigned Channels = 0, class Tap>
    [[gnu::always_inline]] inline void frame(int index, double p, double step, Tap&& tap) const noexcept {
        const unsigned nc = Channels ? Channels : channels;
        if constexpr (M == InterpolationMode::Default) {
            const std::int32_t n = std::int32_t(p);
            for (unsigned c = 0; c < nc; ++c) out[c][index] = tap(c, n);
        } else if constexpr (M == InterpolationMode::Linear) {
            const Kernels::Split s(p);
            for (unsigned c = 0; c < nc; ++c) out[c][index] = Kernels::linear(tap(c, s.n), tap(c, s.n + 1), s.f);
        } else if constexpr (M == InterpolationMode::Hermite) {
            const Kernels::Split s(p);
            for (unsigned c = 0; c < nc; ++c)
                out[c][index] =
                    Kernels::hermite(tap(c, s.n - 1), tap(c, s.n), tap(c, s.n + 1), tap(c, s.n + 2), s.f);
        } else {
            const Kernels::SincWeights<M> sw(p, step);
            Kernels::sincOut(sw, out, index, channels, [&](unsigned c, int i) { return tap(c, sw.first + i); });
        }
    }

    static std::int64_t lowest(std::int64_t n) noexcept {
        if constexpr (M >= InterpolationMode::Sinc16) return std::max<std::int64_t>(n - Before, 0);
        return n - Before;
    }

    // One frame whose taps all lie in the data, outside the crossfade zone.
    template <unsigned Channels = 0>
    [[gnu::always_inline]] inline void straight(int index, double p, double step) const noexcept {
        if constexpr (M >= InterpolationMode::Sinc16) {
            const Kernels::SincWeights<M> sw(p, step);
            Kernels::sincOutRun(sw, out, index, channels,
                                [&](unsigned c) { return data.channel(c) + std::ptrdiff_t(sw.first); });
        } else {
            frame<Channels>(index, p, step, [&](unsigned c, std::int64_t k) { return data.channel(c)[k]; });
        }
    }

    // Linear and Hermite render runs of straight frames a channel at a time.
    static constexpr bool Blocked = M == InterpolationMode::Linear || M == InterpolationMode::Hermite;
    template <unsigned C, class Positions>
    void straightBlockOf(unsigned c, int index, Positions p, int n) const noexcept {
        const float* x[2] = {data.channel(c), C == 2 ? data.channel(c + 1) : nullptr};
        float* o[2] = {out[c] + index, C == 2 ? out[c + 1] + index : nullptr};
        if constexpr (M == InterpolationMode::Linear) Kernels::linearRun<C>(x, p, n, o);
        else if constexpr (M == InterpolationMode::Hermite) Kernels::hermiteRun<C>(x, p, n, o);
    }
    template <class Positions> void straightBlockAt(int index, Positions p, int n) const noexcept {
        unsigned c = 0;
        for (; c + 2 <= channels; c += 2) straightBlockOf<2>(c, index, p, n);
        if (c < channels) straightBlockOf<1>(c, index, p, n);
    }
    // Asks for the cache lines of the frames from position `from` to `to`
    // (within the data and its guard frames). A span of up to six lines,
    // which a block of 64 frames at steps up to about 1.25 reads, takes six
    // prefetches without a loop: the first five lines and the last, at
    // worst a line or two past the span that playing on reads next.
    void prefetch(double from, double to) const noexcept {
#if QX_KERNELS_SSE2
        const std::int64_t top = std::int64_t(data.frames) + Wave::GuardFrames - 1;
        const std::int64_t first = std::min<std::int64_t>(std::int32_t(from), top);
        const std::int64_t last = std::min<std::int64_t>(std::int64_t(std::min(to, double(top))) + After, top);
        for (unsigned c = 0; c < channels; ++c) {
            const char* x = reinterpret_cast<const char*>(data.channel(c));
            const char* a = x + 4 * first;
            const char* e = x + 4 * last;
            const char* line = reinterpret_cast<const char*>(std::uintptr_t(a) & ~std::uintptr_t(63));
            if (e - line < 6 * 64) [[likely]] {
                _mm_prefetch(line, _MM_HINT_T0);
                _mm_prefetch(line + 64, _MM_HINT_T0);
                _mm_prefetch(line + 128, _MM_HINT_T0);
                _mm_prefetch(line + 192, _MM_HINT_T0);
                _mm_prefetch(line + 256, _MM_HINT_T0);
            } else {
                for (const char* k = a; k <= e; k += 64) _mm_prefetch(k, _MM_HINT_T0);
            }
            _mm_prefetch(e, _MM_HINT_T0);
        }
#endif
    }
    // Frames at listed positions, or at p + j s, none of whose sums rounds
    // (every caller has found so: SteadySteps::exact for the frames).
    void straightBlock(int index, const double* p, int n) const noexcept {
        straightBlockAt(index, Kernels::Listed{p}, n);
    }
    void straightBlock(int index, double p, double s, int n) const noexcept {
        straightBlockAt(index, Kernels::Exact{{p, s}}, n);
    }

    // The sinc modes render runs of straight frames in one kernel call;
    // g[j] is frame j's cut-off factor.
    static constexpr bool Batched = M >= InterpolationMode::Sinc16;
    void straightRun(int index, const double* p, const double* g, int n) const noexcept {
        if constexpr (Batched) {
            using T = SincTable<M>;
            const Sinc::Kernel& k = Sinc::kernel();
            for (unsigned c = 0; c < channels; c += 2) {
                const unsigned pair = channels - c >= 2 ? 2 : 1;
                const float* x[2] = {data.channel(c), pair == 2 ? data.channel(c + 1) : nullptr};
                float* o[2] = {out[c] + index, pair == 2 ? out[c + 1] + index : nullptr};
                k.run(T::table(), T::phases(), T::R, T::H * T::R, T::H, p, g, n, x, pair, o);
            }
        }
    }

    // Plain form. Inlined into the driver's loop: the frames that read
    // the data straight cost no call; the others take the fetch out of line.
    [[gnu::always_inline]] inline void operator()(int index, double p, double step) const noexcept {
        const std::int64_t n = std::int64_t(std::int32_t(p));
        if (direct(lowest(n), n + After)) straight(index, p, step);
        else fetched(index, p, step);
    }
    [[gnu::noinline]] void fetched(int index, double p, double step) const noexcept {
        frame(index, p, step, [&](unsigned c, std::int64_t k) { return src(c)[std::uint32_t(k)]; });
    }

    // Moving forward from p, the position before which every frame is one
    // the plain form reads straight; no further than p when p itself is not.
    // Positions are not negative, so trunc(p) < k exactly when p < k.
    [[gnu::always_inline]] inline double straightUntil(double p) const noexcept {
        const std::int64_t n = std::int64_t(std::int32_t(p));
        if (!direct(lowest(n), n + After)) return p;
        double until = double(std::int64_t(data.frames) + Wave::GuardFrames - After);
        if (!xf.empty() && n + After < std::int64_t(xf.window.start))
            until = std::min(until, double(std::int64_t(xf.window.start) - After));
        return until;
    }
    // The same for the wrapping form, whose taps wrap once p enters the loop.
    [[gnu::always_inline]] inline double straightUntil(double p, double loopStart, double loopEnd) const noexcept {
        const double plain = straightUntil(p);
        if (p < loopStart) return std::min(plain, loopStart);
        const Kernels::Wrap w(p, loopStart, loopEnd);
        if (!w.active()) return plain;
        const std::int64_t n = std::int64_t(std::int32_t(p));
        if (lowest(n) < w.S || n + After >= w.S + w.L) return p;
        return std::min(plain, double(w.S + w.L - After));
    }
    // Wrapping form: while p lies in the loop, taps wrap into it periodically.
    void operator()(int index, double p, double step, double loopStart, double loopEnd) const noexcept {
        const Kernels::Wrap w(p, loopStart, loopEnd);
        const std::int64_t n = std::int64_t(std::int32_t(p));
        std::int64_t lo = n - Before;
        if constexpr (M >= InterpolationMode::Sinc16) lo = std::max<std::int64_t>(lo, 0);
        if (!w.active() || (lo >= w.S && n + After < w.S + w.L)) return (*this)(index, p, step);
        if constexpr (M >= InterpolationMode::Sinc16) {
            // Wrapped frame numbers once per output frame, shared by the channels.
            const Kernels::SincWeights<M> sw(p, step);
            std::uint32_t idx[Kernels::SincWeights<M>::MaxTaps];
            if (sw.count > 0) {
                std::uint32_t k = Kernels::wrapTap(sw.first, w.S, w.L);
                const std::uint32_t end = std::uint32_t(w.S + w.L);
                for (int i = 0; i < sw.count; ++i) {
                    idx[i] = k;
                    if (++k == end) k = std::uint32_t(w.S);
                }
            }
            if (direct(w.S, w.S + w.L - 1)) {
                Kernels::sincOut(sw, out, index, channels, [&](unsigned c, int i) { return data.channel(c)[idx[i]]; });
            } else {
                Kernels::sincOut(sw, out, index, channels, [&](unsigned c, int i) { return src(c)[idx[i]]; });
            }
        } else {
            frame(index, p, step,
                  [&](unsigned c, std::int64_t k) { return src(c)[Kernels::wrapTap(k, w.S, w.L)]; });
        }
    }
    // The wrapping form of the modes of few taps when there is no crossfade
    // zone (where Src reads the data, or silence past it), in line, with the
    // channel count fixed as frame() fixes it: the same frame.
    template <unsigned Channels = 0>
    [[gnu::always_inline]] inline void wrappingPlain(int index, double p, double step, double loopStart,
                                                     double loopEnd) const noexcept {
        static_assert(M < InterpolationMode::Sinc16);
        const Kernels::Wrap w(p, loopStart, loopEnd);
        const std::int64_t n = std::int64_t(std::int32_t(p));
        if (!w.active() || (n - Before >= w.S && n + After < w.S + w.L)) return (*this)(index, p, step);
        // The channels found once for the taps, not once a tap.
        const std::uint32_t frames = data.frames;
        const float* x[Channels ? Channels : 1] = {data.channel(0)};
        for (unsigned c = 1; c < Channels; ++c) x[c] = data.channel(c);
        frame<Channels>(index, p, step, [&](unsigned c, std::int64_t k) __attribute__((always_inline)) {
            const std::uint32_t i = Kernels::wrapTap(k, w.S, w.L);
            return i < frames ? (Channels ? x[c] : data.channel(c))[i] : 0.0f;
        });
    }
};

// Frames of a batched or blocked kernel gathered per run: the positions
// (and cut-off factors) first, then the frames of all of them.
constexpr int StraightBatch = 64;

// Positions p + j s of a batch that were not written out; s = 0 when they were.
struct SteadyBatch {
    double p = 0, s = 0;
};

// The positions of up to `limit` frames from pos on, stepped as the
// per-frame loop steps them, into ps; stops before the first frame at or
// past `until` or whose step would leave [p, high) (also a step that is not
// a number), with the pitch not advanced past that frame. took(m, step)
// sees the step of each frame taken. The step count lives in a register
// here, not in the pitch. Given `steady`, a batch that is one closed-form
// run is told there instead of written to ps.
template <class Pitch, class Took>
[[gnu::always_inline]] inline int straight_positions(Pitch& pitch, double& pos, double until, double high, int limit,
                                                     double* ps, bool& stopped, Took&& took,
                                                     SteadyBatch* steady = nullptr) noexcept {
    double p = pos;
    int m = 0;
    stopped = false;
    SteadyBatch first;
    // The first run's positions, when they were held back and another run follows.
    auto flush = [&] {
        if (first.s != 0) SteadySteps::fill(first.p, first.s, 0.0, m, ps);
        first.s = 0;
    };
    while (m < limit) {
        if (!(p < until)) {
            stopped = true;
            break;
        }
        int take = 1;
        const float* steps;
        float one;
        if constexpr (Pitch::Steady) {
            one = pitch.next();
            steps = &one;
            take = limit - m;
        } else {
            take = std::min(pitch.ready(), limit - m);
            steps = pitch.ahead();
        }
        int t = 0;
        bool even = true;
        if constexpr (!Pitch::Steady) even = pitch.evenAhead();
        if (const double s = double(steps[0]); even && SteadySteps::exact(p, s, take)) {
            // No sum rounds: the frames the serial loop below takes, with
            // the positions it forms, without its chain of adds. Frame 0
            // lies below `until` already; a bound past the run's end (the
            // position after its last frame) stops none of its frames.
            const double last = p + double(take) * s;
            if (last < until && last < high) t = take;
            else t = std::min(SteadySteps::below(p, s, until, take), SteadySteps::below(p + s, s, high, take));
            if (steady && m == 0) {
                first = {p, s};
            } else {
                flush();
                SteadySteps::fill(p, s, 0.0, t, ps + m);
            }
            for (int k = 0; k < t; ++k) took(m + k, steps[0]);
            p += double(t) * s;
            stopped = t < take;
        } else if (double after; !Pitch::Steady && take > 1 && SteadySteps::sums(p, steps, take, ps + m, after)) {
            // Steps that move, summed without rounding: the positions the
            // serial loop below forms, side by side. Every step is above
            // 0, so each frame moves on; the frames it takes are those
            // before the first whose position reaches `until` (frame 0 lies
            // below it) or whose step reaches `high`.
            flush();
            const double* q = ps + m;
            if (!(after < high && q[take - 1] < until)) {
                while (t < take && (t == 0 || q[t] < until) && (t + 1 < take ? q[t + 1] : after) < high) ++t;
            } else {
                t = take;
            }
            for (int k = 0; k < t; ++k) took(m + k, steps[k]);
            p = t < take ? q[t] : after;
            stopped = t < take;
        } else {
            flush();
            for (; t < take; ++t) {
                const float step = steps[Pitch::Steady ? 0 : t];
                const double next = p + double(step);
                if (!(next < high && next >= p) || (t > 0 && !(p < until))) {
                    stopped = true;
                    break;
                }
                took(m + t, step);
                ps[m + t] = p;
                p = next;
            }
        }
        if constexpr (!Pitch::Steady) pitch.skip(t);
        m += t;
        if (stopped) break;
    }
    if (steady) *steady = first;
    else flush();
    pos = p;
    return m;
}

template <unsigned Channels, class Kernel, class Pitch>
[[gnu::always_inline]] inline int straight_frames(const Kernel& kernel, int index, int frames, double& pos,
                                                  double until, double high, Pitch& pitch) noexcept {
    int i = 0;
    double p = pos;
    if constexpr (Kernel::Batched || Kernel::Blocked) {
        double ps[StraightBatch], gs[StraightBatch];
        float last = NAN;
        double g = 1;
        bool stopped = false;
        while (i < frames && !stopped) {
            int limit = std::min(StraightBatch, frames - i);
            // A batch within one chunk of steps is one closed-form run when
            // the pitch holds: the blocked kernels then need no list.
            if constexpr (Kernel::Blocked && !Pitch::Steady) limit = std::min(limit, pitch.ready());
            SteadyBatch steady;
            const int m = straight_positions(
                pitch, p, until, high, limit, ps, stopped,
                [&](int k, float step) {
                    if constexpr (Kernel::Batched) {
                        if (step != last) {
                            last = step;
                            g = Kernels::sincGain(double(step));
                        }
                        gs[k] = g;
                    }
                },
                Kernel::Blocked ? &steady : nullptr);
            if (m > 0) {
                if constexpr (Kernel::Batched) kernel.straightRun(index + i, ps, gs, m);
                else if (steady.s != 0) kernel.straightBlock(index + i, steady.p, steady.s, m);
                else kernel.straightBlock(index + i, ps, m);
            }
            i += m;
        }
        // The block ends inside the run: the next block most likely reads
        // on as far again, long after the other voices have had the cache.
        if constexpr (Kernel::Blocked)
            if (i == frames) kernel.prefetch(p, p + (p - pos));
        pos = p;
        return i;
    }
    for (; i < frames && p < until; ++i) {
        const float step = pitch.next();
        const double next = p + double(step);
        // Also refuses a step that is not a number or moves backwards.
        if (!(next < high && next >= p)) break;
        kernel.template straight<Channels>(index + i, p, double(step));
        pitch.advance();
        p = next;
    }
    pos = p;
    return i;
}

// The positions [low, high) a straight run stays within under a loop mode:
// past them the driver has a loop or range event to raise.
struct RunBounds {
    double low, high;
    RunBounds(int mode, double rs, double re, double ls, double le) noexcept : low(rs), high(re) {
        using Mode = Wave::LoopBase::Mode;
        switch (mode) {
        case Mode::Forward:
        case Mode::Backward:
        case Mode::Bidirectional:
            if (le > ls) low = -HUGE_VAL, high = le;
            break;
        case Mode::Slice:
        case Mode::PinnedSlice: low = ls, high = le; break;
        default: break;
        }
    }
};

// Renders forward from pos while the frames need nothing of the driver's
// per-frame work, and returns how many it rendered. The frame that stops the
// run is left to the driver, with the pitch not yet advanced past it.
template <bool Wrapping, class Kernel, class Pitch>
[[gnu::always_inline]] inline int straight_run(const Kernel& kernel, int mode, int index, int frames, double& pos,
                                               double rs, double re, double ls, double le, Pitch& pitch) noexcept {
    const RunBounds bounds(mode, rs, re, ls, le);
    const double high = bounds.high;
    if (!(pos >= bounds.low)) return 0;
    double until;
    if constexpr (Wrapping) until = kernel.straightUntil(pos, ls, le);
    else until = kernel.straightUntil(pos);
    // The short kernels gain from a channel count the compiler knows.
    if constexpr (Kernel::Before < 15) {
        if (kernel.channels == 1) return straight_frames<1>(kernel, index, frames, pos, until, high, pitch);
        if (kernel.channels == 2) return straight_frames<2>(kernel, index, frames, pos, until, high, pitch);
    }
    return straight_frames<0>(kernel, index, frames, pos, until, high, pitch);
}

// The one step a held block plays at, read without consuming it: false
// where the pitch does not hold over the block's `frames`.
template <class Pitch>
[[gnu::always_inline]] inline bool held_step(Pitch& pitch, int frames, float& step) noexcept {
    if constexpr (Pitch::Steady) {
        step = pitch.next();
    } else {
        if (pitch.ready() < frames || !pitch.evenAhead()) return false;
        step = pitch.ahead()[0];
    }
    return true;
}

// The common block of a blocked kernel: moving forward under one held step
// whose sums round nowhere, every frame read straight and no loop or range
// bound reached. Told once per block, it is one kernel call with none of
// the run bookkeeping; it renders what straight_run renders then (the same
// closed-form positions, the same pitch consumed and the same position
// after) and returns false, having changed nothing, for any other block.
// The pitch is worked out before the data's bounds are read, so a wave
// whose facts left the cache is fetched meanwhile.
// Given `reach`, a block rendered tells there the position below which
// its run would have gone on straight (see StraightStretch).
template <bool Wrapping, class Kernel, class Pitch>
[[gnu::always_inline]] inline bool held_block(const Kernel& kernel, int mode, int index, int frames, double& pos,
                                              double rs, double re, double ls, double le, Pitch& pitch,
                                              double* reach = nullptr) noexcept {
    float step;
    if (!held_step(pitch, frames, step)) return false;
    const double p = pos, s = double(step);
    if (!SteadySteps::exact(p, s, frames)) return false;
    const double last = p + double(frames) * s;
    const RunBounds bounds(mode, rs, re, ls, le);
    if (!(p >= bounds.low) || !(last < bounds.high)) return false;
    double until;
    if constexpr (Wrapping) until = kernel.straightUntil(p, ls, le);
    else until = kernel.straightUntil(p);
    if (!(last < until)) return false;
    if (reach) *reach = std::min(bounds.high, until);
    kernel.straightBlock(index, p, s, frames);
    if constexpr (!Pitch::Steady) pitch.skip(frames);
    // As straight_frames: the next block most likely reads on as far again.
    kernel.prefetch(last, last + (last - p));
    pos = last;
    return true;
}

// fmod(x, len) for the overshoot x past a loop's bound: a step overshoots
// by less than a loop length nearly always, and fmod then gives x itself.
inline double loopRemainder(double x, double len) noexcept {
    return std::fabs(x) < len ? x : std::fmod(x, len);
}

// A forward block at a held step through a forward loop that repeats
// without end, with no crossfade: the block held_block refused because it
// reaches the loop's end, in a few straight runs split where the driver's
// per-frame work lies (a run ends where the driver's straight run ends; the
// frame there takes the driver's per-frame step: its wrapping read, the
// step and the wrap). Renders what render_loop renders for the block, with
// the same repeats counted and the pitch consumed, and returns true; false,
// having changed nothing, for a block it does not take. A run whose sums
// would round goes frame by frame, as the driver's steps go.
template <class Kernel, class Pitch>
[[gnu::always_inline]] inline bool held_loop_block(const Kernel& kernel, const Wave::Loop& loop, int mode,
                                                   std::uint32_t& repeats, int index, int frames, double& pos,
                                                   double ls, double le, Pitch& pitch) noexcept {
    using Mode = Wave::LoopBase::Mode;
    if (mode != Mode::Forward || loop.repeat != 0 || !kernel.xf.empty() || !(le > ls)) return false;
    float step;
    if (!held_step(pitch, frames, step)) return false;
    const double s = double(step);
    if (!(s > 0)) return false;
    const double len = le - ls;
    double p = pos;
    int i = 0;
    while (i < frames) {
        const int n = frames - i;
        const double until = kernel.straightUntil(p, ls, le);
        if (p < until && SteadySteps::exact(p, s, n)) {
            // The frames the driver's straight run takes: below `until`,
            // each stepping to below the loop's end.
            const double last = p + double(n) * s;
            const int t = last < until && last < le
                              ? n
                              : std::min(SteadySteps::below(p, s, until, n), SteadySteps::below(p + s, s, le, n));
            if (t > 0) {
                kernel.straightBlock(index + i, p, s, t);
                p += double(t) * s;
                i += t;
                if (i == frames) break;
            }
        }
        kernel(index + i, p, s, ls, le);
        p += s;
        if (p >= le) {
            p = loopRemainder(p - le, len) + ls;
            ++repeats;
        }
        ++i;
    }
    if constexpr (!Pitch::Steady) pitch.skip(frames);
    pos = p;
    return true;
}

// What a held block found of the frames ahead: from `from` on, every
// position below `until` reads the data straight and raises no loop or
// range event, moving forward (the bounds held_block checks, worked out
// from the loops, the range, the data's length and the repeats counted).
// Those bounds stay where they are over the whole stretch, so while none
// of their sources changed, a forward block at a held step whose sums
// round nowhere and whose positions stay inside is the block held_block
// renders, without the bookkeeping that finds so. The sources are compared
// by value each block: an edit of a loop between blocks is seen at once.
struct StraightStretch {
    Wave::LoopBase loop, xloop;
    Wave::Range range;
    std::uint32_t frames = 0, repeats = 0;
    double from = 0, until = 0; // none while until <= from
    // Whether a block that runs past `until` wraps at the loop's end the
    // way stretch_wrap_block renders it (see wraps_plainly()).
    bool wraps = false;

    // Every field of both loops is compared (more than the bounds need:
    // an edit of a field they do not need only finds the stretch again),
    // so the loops compare as their bytes, which hold no padding.
    bool holds(const Wave::LoopBase& l, const Wave::LoopBase& x, const Wave::Range& r, std::uint32_t f,
               std::uint32_t rep) const noexcept {
        static_assert(sizeof(Wave::LoopBase) == 20 && sizeof(Wave::Range) == 8);
        if (!(from < until)) return false;
#if defined(__SSE2__)
        // The first 16 bytes of each loop in one compare, then the rest.
        auto head = [](const Wave::LoopBase& v) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v));
        };
        const __m128i diff = _mm_or_si128(_mm_xor_si128(head(l), head(loop)), _mm_xor_si128(head(x), head(xloop)));
        const std::uint64_t rest = (std::bit_cast<std::uint64_t>(r) ^ std::bit_cast<std::uint64_t>(range)) |
                                   (l.repeat ^ loop.repeat) | (x.repeat ^ xloop.repeat) | (f ^ frames) |
                                   (rep ^ repeats);
        return rest == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xffff;
#else
        return l == loop && x == xloop && r == range && f == frames && rep == repeats;
#endif
    }
    void found(const Wave::LoopBase& l, const Wave::LoopBase& x, const Wave::Range& r, std::uint32_t f,
               std::uint32_t rep, double at, double reach, bool wrapping) noexcept {
        loop = l;
        xloop = x;
        range = r;
        frames = f;
        repeats = rep;
        from = at;
        until = reach;
        wraps = wrapping;
    }
};

// The frames of a held block that reads the data straight, as
// RamKernel::straightBlock renders them: in line for one or two channels.
// None of the sums p + j s rounds (the callers found so), which lets the
// kernels form them by adding; they may fold at a loop's end
// (Kernels::Folded).
template <InterpolationMode M, class Positions = Kernels::Exact>
[[gnu::always_inline]] inline void held_straight_block(const Wave::Data& data, float* const* out, unsigned channels,
                                                       int offset, Positions at, int frames) noexcept {
    static_assert(M == InterpolationMode::Linear || M == InterpolationMode::Hermite);
    if (channels == 2) {
        const float* x[2] = {data.channel(0), data.channel(1)};
        float* o[2] = {out[0] + offset, out[1] + offset};
        if constexpr (M == InterpolationMode::Linear) Kernels::linearRun<2>(x, at, frames, o);
        else Kernels::hermiteRun<2>(x, at, frames, o);
    } else if (channels == 1) {
        const float* x[2] = {data.channel(0), nullptr};
        float* o[2] = {out[0] + offset, nullptr};
        if constexpr (M == InterpolationMode::Linear) Kernels::linearRun<1>(x, at, frames, o);
        else Kernels::hermiteRun<1>(x, at, frames, o);
    } else {
        const XFade none;
        RamKernel<M>{out, channels, none, data}.straightBlockAt(offset, at, frames);
    }
}
template <InterpolationMode M>
[[gnu::always_inline]] inline void held_straight_block(const Wave::Data& data, float* const* out, unsigned channels,
                                                       int offset, double p, double s, int frames) noexcept {
    held_straight_block<M>(data, out, channels, offset, Kernels::Exact{{p, s}}, frames);
}

// A block inside a stretch that holds, at the held step `step` (whose grid
// is `grid`): renders
// what render_loop renders for it (held_block's one kernel call) and
// returns true; false, having changed nothing, for any other block. What
// the grid leaves open, exact() settles, as held_block settles it.
template <InterpolationMode M>
[[gnu::always_inline]] inline bool stretch_block(const StraightStretch& stretch, const SteadySteps::Grid& grid,
                                                 const Wave::Data& data, float* const* out, unsigned channels,
                                                 int offset, int frames, Oscillator::PlayState& state,
                                                 float step) noexcept {
    // Forward and not reversed, as held_block requires and found the stretch.
    if (state.ended || std::signbit(state.direction) || state.reversed()) return false;
    const double p = state.position, s = double(step);
    double last;
    if (!(p >= stretch.from)) return false;
    if (!grid.exact(p, s, frames, last)) [[unlikely]] {
        // Off the grid (a position left by another step): the full test.
        if (!SteadySteps::exact(p, s, frames)) return false;
        last = p + double(frames) * s;
    }
    if (!(last < stretch.until)) return false;
    held_straight_block<M>(data, out, channels, offset, p, s, frames);
    const XFade none;
    RamKernel<M>{out, channels, none, data}.prefetch(last, last + (last - p));
    state.position = last;
    return true;
}

// Whether `loop` (with the crossfade of `xf`) is a forward loop that
// repeats without end, with no crossfade, whose every position from its
// start to its end has its taps inside the data and its guard frames (the
// loop's end lies far enough inside them): a held block from inside it
// plays on through its end and back to its start as stretch_wrap_block
// renders it.
template <InterpolationMode M>
inline bool wraps_plainly(const Wave::LoopBase& loop, const XFade& xf, const Wave::Data& data) noexcept {
    return loop.mode == Wave::LoopBase::Forward && loop.repeat == 0 && xf.empty() && loop.end > loop.start &&
           std::int64_t(loop.end) + RamKernel<M>::After < std::int64_t(data.frames) + Wave::GuardFrames;
}

// One frame of a loop without a crossfade as the driver's wrapping read
// renders it, in line for one or two channels.
template <class Kernel>
[[gnu::always_inline]] inline void wrapped_frame(const Kernel& kernel, int index, double p, double s, double ls,
                                                 double le) noexcept {
    if (kernel.channels == 1) kernel.template wrappingPlain<1>(index, p, s, ls, le);
    else if (kernel.channels == 2) kernel.template wrappingPlain<2>(index, p, s, ls, le);
    else kernel.wrappingPlain(index, p, s, ls, le);
}

// A held block inside a loop that wraps plainly (see wraps_plainly()),
// under a stretch that holds (so the loop is the one it was found under),
// that stretch_block refused: one that runs through the loop's end, or
// starts outside the stretch. Renders what render_loop renders for it
// (through held_loop_block or its per-frame steps), with the repeats
// counted, and returns true; false, having changed nothing, for any other
// block. The driver's positions (the serial sums of the step, wrapped at
// the loop's end) are formed in closed form where no sum rounds, one by one
// where one may. A block that wraps once at most, or one of a loop eight
// steps long or longer that wraps more often, is read straight in one
// kernel call whose positions fold at the loop's end: a call as long as the
// block whatever the phase of the wraps, whose loop exits the processor
// foresees, where a run between wraps would end where that phase puts it.
// Other blocks go from wrap to wrap, each run between wraps in one kernel
// call. Either way the few frames whose taps reach across the loop's end
// (or, for Hermite, before its start) are rendered again: in the one call
// from a copy of the frames around the end, between wraps by the driver's
// wrapping read. A block that ends outside the stretch (below where it was
// found, or past its end: it was found before the loop's start) finds the
// stretch from there, as held_block would find it for a block there, so
// that the blocks after it take stretch_block again.
template <InterpolationMode M>
[[gnu::always_inline]] inline bool stretch_wrap_block(StraightStretch& stretch, const SteadySteps::Grid& grid,
                                                      const Wave::Data& data, float* const* out, unsigned channels,
                                                      int offset, int frames, Oscillator::PlayState& state,
                                                      float step, std::uint32_t& repeats) noexcept {
    static_assert(M == InterpolationMode::Linear || M == InterpolationMode::Hermite);
    using K = RamKernel<M>;
    if (!stretch.wraps || state.ended || std::signbit(state.direction) || state.reversed()) return false;
    const double ls = double(stretch.loop.start), le = double(stretch.loop.end), len = le - ls;
    const double s = double(step);
    double p = state.position;
    // Every position from here on lies in [ls, le]: a wrap lands at or
    // above the start and no higher than the end.
    if (!(p >= ls && p < le) || frames <= 0 || !(s > 0) || !std::isfinite(s)) return false;
    // Positions whose taps all lie in [ls, le) read straight what the
    // wrapping read reads; the others (the last frames before a wrap and,
    // for Hermite, the first after it) take that read.
    const double low = ls + double(K::Before), high = le - double(K::After);
    const XFade none;
    const K kernel{out, channels, none, data};
    double last = 0;
    const bool blocked = (channels == 1 || channels == 2) && le <= double(data.frames) &&
                         len > double(K::Before + K::After) && grid.exact(p, s, frames, last);
    const bool once = last < le + len;
    if (blocked && s <= 8 && (once || (8 * s <= len && le + len < grid.limit))) {
        // A mono or stereo block that passes the loop's end once at most, or
        // any number of times in a loop no shorter than eight steps, none of
        // whose position sums rounds, nor any value folded from them (each
        // is a multiple of the grid's bit, or of 1, below 2^53 of it; none
        // reaches le + len before it folds): its positions are p + j s less
        // a loop's length for every pass of the end, all read straight in
        // one kernel call of the block's length. A single pass folds where
        // the positions reach the end (Folded); more go round the loop
        // (Cyclic), whose kernels fold a four once at most.
        if (once) held_straight_block<M>(data, out, channels, offset, Kernels::Folded{{{p, s}}, le, len}, frames);
        else held_straight_block<M>(data, out, channels, offset, Kernels::Cyclic{{{p, s}}, le, len}, frames);
        // The frames whose taps reach across the end are read again from the
        // seam: the loop's last frames and then its first, as the wrapped
        // read sees them (round the loop as often as it is short). Frame k
        // lies at (p + k s) - e + Seam there, e the pass of the end it is
        // nearest (unfolded: le, le + len, ...); a whole number of frames
        // from where it lies in the loop, so the same fraction, and the same
        // taps.
        constexpr int Seam = 16;
        alignas(16) float seam[2][2 * Seam];
        const std::int64_t S = stretch.loop.start, L = std::int64_t(stretch.loop.end) - S;
        for (unsigned c = 0; c < channels; ++c) {
            const float* x = data.channel(c);
            if (L >= Seam) {
                std::memcpy(seam[c], x + S + L - Seam, sizeof(float) * Seam);
                std::memcpy(seam[c] + Seam, x + S, sizeof(float) * Seam);
            } else {
                for (int t = 0; t < 2 * Seam; ++t) seam[c][t] = x[S + ((t - Seam) % L + L) % L];
            }
        }
        const float* z[2] = {seam[0], seam[1]};
        // The frames within After before each pass and, for Hermite, within
        // Before after it, in one run from the seam: so many frames each side
        // as cover those distances, the same for every pass, so that no
        // count of the pass's phase steers a branch (a frame read again that
        // did not need it comes out as the straight read gave it). Steps up
        // to 8 keep the run's taps inside the seam. For Hermite, the block's
        // first frames as well when they read before the loop's start (the
        // pass a loop's length before the first).
        auto again = [&](int from, int to, double e) {
            from = std::max(from, 0), to = std::min(to, frames);
            if (from >= to) return;
            const Kernels::Exact q{{(p + double(from) * s) - e + double(Seam), s}};
            if constexpr (M == InterpolationMode::Linear) {
                // A frame or two at the steps that matter: in line, as a
                // run's frames past its last four.
                for (int k = 0; k < to - from; ++k) {
                    const Kernels::Split at(q[k]);
                    for (unsigned c = 0; c < channels; ++c)
                        out[c][offset + from + k] = Kernels::linear(z[c][at.n], z[c][at.n + 1], at.f);
                }
            } else {
                float* o[2] = {out[0] + offset + from, channels == 2 ? out[1] + offset + from : nullptr};
                if (channels == 2) Kernels::hermiteRun<2>(z, q, to - from, o);
                else Kernels::hermiteRun<1>(z, q, to - from, o);
            }
        };
        // The steps that span a distance: its quotient by the step, rounded up.
        auto steps = [s](int distance) {
            const double t = double(distance) / s;
            return int(t) + (double(int(t)) < t);
        };
        const int before = steps(K::After);
        int after = 0;
        if constexpr (K::Before > 0) {
            after = steps(K::Before);
            if (p < low) again(0, after, ls);
        }
        const double lastFrame = p + double(frames - 1) * s;
        for (double e = le; e - double(K::After) <= lastFrame; e += len) {
            const int j = SteadySteps::below(p, s, e, frames);
            again(j - before, j + after, e);
        }
        if (once) {
            if (last >= le) {
                last -= len;
                ++repeats;
            }
            p = last;
        } else {
            const double q = Kernels::Cyclic{{{p, s}}, le, len}[frames];
            repeats += std::uint32_t((last - q) / len);
            p = q;
        }
    } else {
        for (int i = 0; i < frames;) {
            const int r = frames - i;
            int m = 1;
            // The grid answers for most runs; what it leaves open, exact() settles.
            double after;
            if (grid.exact(p, s, r, after) || SteadySteps::exact(p, s, r)) {
                // The frames up to the one whose next position reaches the end,
                // read straight, then those of them that wrap read again.
                if (!(p + double(r) * s < le)) m += SteadySteps::below(p + s, s, le, r - 1);
                else m = r;
                held_straight_block<M>(data, out, channels, offset + i, p, s, m);
                if constexpr (K::Before > 0)
                    for (int k = 0; k < m && p + double(k) * s < low; ++k)
                        wrapped_frame(kernel, offset + i + k, p + double(k) * s, s, ls, le);
                for (int k = m - 1; k >= 0 && p + double(k) * s >= high; --k)
                    wrapped_frame(kernel, offset + i + k, p + double(k) * s, s, ls, le);
                p += double(m) * s;
            } else {
                wrapped_frame(kernel, offset + i, p, s, ls, le);
                p += s;
            }
            if (p >= le) {
                p = loopRemainder(p - le, len) + ls;
                ++repeats;
            }
            i += m;
        }
    }
    if (!(p >= stretch.from && p < stretch.until)) {
        // Every position of the loop whose taps lie in it (from `low` on)
        // reaches as far as p does: the stretch from there holds for the
        // blocks of the loop's next turns too, whatever the phase of the
        // fold, and this block's next turn through the end finds it held.
        const double reach = std::min(le, kernel.straightUntil(p, ls, le));
        if (p < reach) stretch.from = low, stretch.until = reach;
    }
    kernel.prefetch(p, p + double(frames) * s);
    state.position = p;
    return true;
}

// Where a block that went as held_block or held_loop_block renders it
// found its stretch.
struct HeldReach {
    double from = 0, until = 0;
};

// The driver: positions, pitch steps, loops and the end of the voice.
// Given `stretch`, a block that goes as held_block or held_loop_block
// renders it while not reversed tells there where its stretch lies
// (untouched otherwise).
template <int Mod, bool Wrapping, class Kernel, class Pitch>
int render_loop(const Kernel& kernel, const Wave::Range& range, const Wave::Loop& loop, std::uint32_t& repeats,
                int offset, int frames, Oscillator::PlayState& state, Pitch& pitch, const float* const* lmod,
                HeldReach* stretch = nullptr) noexcept {
    using Mode = Wave::LoopBase::Mode;
    if (state.ended || range.start == range.end) return 0;

    const bool reversed = state.reversed();
    double pos = state.position;
    if (pos < 0) pos = 0;
    else if (pos >= double(range.end) && reversed) pos = (pos - std::trunc(pos)) + double(range.end) - 1;

    int mode = loop.mode;
    if (loop.repeat != 0 && repeats == loop.repeat) mode = Mode::None;
    else if (reversed && mode == Mode::Forward) mode = Mode::Backward;
    else if (reversed && mode == Mode::Backward) mode = Mode::Forward;
    // An empty loop has nothing to wrap into.
    if (mode >= Mode::Forward && mode <= Mode::Bidirectional && loop.end <= loop.start && Mod < 2) mode = Mode::None;

    float d = std::copysign(1.0f, state.direction);
    const float magnitude = std::fabs(state.direction);
    if (frames <= 0) {
        state.position = pos;
        state.direction = std::copysign(magnitude, d);
        return 0;
    }

    const double rs = range.start, re = range.end;
    double ls = loop.start, le = loop.end;
    if constexpr (Mod < 2 && Kernel::Blocked) {
        const double from = pos;
        double reach = 0;
        if (d > 0 && held_block<Wrapping>(kernel, mode, offset, frames, pos, rs, re, ls, le, pitch,
                                          stretch && !reversed ? &reach : nullptr)) {
            if (stretch && !reversed) *stretch = {from, reach};
            state.position = pos;
            state.direction = std::copysign(magnitude, d);
            return frames;
        }
        if constexpr (Wrapping) {
            if (d > 0 && held_loop_block(kernel, loop, mode, repeats, offset, frames, pos, ls, le, pitch)) {
                // Inside the loop now: the stretch from where the block
                // ended, as held_block would find it for a block there.
                if (stretch && !reversed) *stretch = {pos, std::min(le, kernel.straightUntil(pos, ls, le))};
                state.position = pos;
                state.direction = std::copysign(magnitude, d);
                return frames;
            }
        }
    }
    for (int i = 0; i < frames; ++i) {
        if constexpr (Mod < 2) {
            // Moving forward through frames that raise no loop or range
            // event and read the data straight, the per-frame checks below
            // have nothing to do: a run of them goes through a tight loop.
            if (d > 0) {
                i += straight_run<Wrapping>(kernel, mode, offset + i, frames - i, pos, rs, re, ls, le, pitch);
                if (i == frames) break;
            }
        }
        const float step = pitch.next();
        if constexpr (Mod >= 2) {
            ls = double(loop.start) + double(lmod[0][i]);
            if (ls < rs) ls = rs;
            else if (ls > re - 2) ls = re - 2;
            if constexpr (Mod >= 3) {
                le = double(loop.end) + double(lmod[1][i]);
                if (le < ls + 1) le = ls + 1;
                else if (le > re - 1) le = re - 1;
            } else if (ls > le - 1) {
                // A start moved onto or past the end would leave no loop.
                ls = le - 1;
            }
        }
        if constexpr (Wrapping) kernel(offset + i, pos, double(step), ls, le);
        else kernel(offset + i, pos, double(step));
        pitch.advance();

        float m = 0;
        if constexpr (Mod == 4) m = lmod[2][i];
        const bool forward = d + m >= 0;
        pos = forward ? pos + double(step) : pos - double(step);

        switch (mode) {
        case Mode::Forward:
        case Mode::Backward:
        case Mode::Bidirectional: {
            const double len = le - ls;
            bool event = false;
            if (!(len > 0)) {
                // No loop to follow this frame: play on to the range's ends.
                if (pos >= re || pos < rs) {
                    state.position = pos;
                    state.ended = true;
                    return i + 1;
                }
                break;
            }
            if (forward) {
                if (pos >= le) {
                    event = true;
                    if (mode == Mode::Forward) pos = loopRemainder(pos - le, len) + ls;
                    else {
                        if (pos < le) pos = le;
                        else if (pos > re - 1) pos = re - 1;
                        d = -d;
                    }
                }
            } else if (pos <= ls) {
                event = true;
                if (mode == Mode::Backward || (Mod == 4 && m < 0)) pos = le - loopRemainder(ls - pos, len);
                else {
                    if (pos < rs) pos = rs;
                    else if (pos > ls) pos = ls;
                    d = -d;
                }
            }
            if (event && ++repeats == loop.repeat) mode = Mode::None;
            break;
        }
        case Mode::Slice:
        case Mode::PinnedSlice:
            if (pos >= le || pos < ls) {
                // Where the slice ended is where a note that plays on past
                // it goes on from, whatever the block.
                state.position = pos;
                state.ended = true;
                return i + 1;
            }
            break;
        default:
            if (pos >= re || pos < rs) {
                state.position = pos;
                state.ended = true;
                return i + 1;
            }
        }
    }
    state.position = pos;
    state.direction = std::copysign(magnitude, d);
    return frames;
}

// Entry of a block: crossfade, channel limit, kernel and driver.
template <int Mod, InterpolationMode M, class Pitch>
int ram_render_loop(const DSPContext&, const Wave::DataInfo& info, const Wave::Data& data, const Wave::Range& range,
                    const Wave::Loop& loop, const Wave::Loop& xloop, std::uint32_t& repeats, float* const* out,
                    unsigned char& channels, int offset, int frames, Oscillator::PlayState& state,
                    Pitch& pitch, const float* const* lmod, StraightStretch* stretch = nullptr) noexcept {
    const XFade xf(xloop);
    channels = std::min(channels, info.channels);
    const RamKernel<M> kernel{out, channels, xf, data};
    HeldReach reach;
    HeldReach* const told = stretch ? &reach : nullptr;
    const std::uint32_t counted = repeats;
    const int n = M != InterpolationMode::Default && loop.mode != Wave::LoopBase::None
                      ? render_loop<Mod, true>(kernel, range, loop, repeats, offset, frames, state, pitch, lmod, told)
                      : render_loop<Mod, false>(kernel, range, loop, repeats, offset, frames, state, pitch, lmod, told);
    // The stretch holds under the count the block started with: a held block
    // that stays in its stretch changes none, and one through a loop that
    // repeats without end (whose count each block starts from none) may
    // count wraps that the next block does not start with.
    if (reach.from < reach.until)
        stretch->found(loop, xloop, range, data.frames, counted, reach.from, reach.until,
                       wraps_plainly<M>(loop, xf, data));
    return n;
}

} // namespace ZEZuvu::Synth
