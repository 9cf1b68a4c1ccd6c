#pragma once
// The render operation of a streamed note: one block, first from the
// preloaded data, then from the ring the streamer fills. One record class
// per interpolation mode, so the kernel is inlined into its loops; within a
// call the pitch source and the channel pointers are fixed, the per-frame
// loops only move the position. Render thread: no locks, no allocation
// while the frames are at hand.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "foundation/future.h"
#include "plugin/dspcontext.h"
#include "plugin/synth/kernels.h"
#include "plugin/synth/pitchstep.h"
#include "plugin/synth/steadysteps.h"
#include "plugin/synth/streamoscillator.h"

namespace ZEZuvu::Synth {

namespace StreamRender {

constexpr int padding(InterpolationMode m) noexcept { return int(_interpolationPadding[int(m)]); }

// Frames a mode reads before and after the integer position.
template <InterpolationMode M> struct Reach {
    static constexpr int Before = M == InterpolationMode::Default   ? 0
                                  : M == InterpolationMode::Linear  ? 0
                                  : M == InterpolationMode::Hermite ? 1
                                                                    : padding(M) - 1;
    static constexpr int After = M == InterpolationMode::Default   ? 0
                                 : M == InterpolationMode::Linear  ? 1
                                 : M == InterpolationMode::Hermite ? 2
                                                                   : padding(M) - 1;
};

// One output frame of every channel; tap(c, k) reads play frame k of channel c.
// The arithmetic is that of the memory loop's plain kernels.
template <InterpolationMode M, class Tap>
[[gnu::always_inline]] inline void frame(float* const* out, std::int32_t index, unsigned channels, double p, float step,
                  Tap&& tap) noexcept {
    if constexpr (M == InterpolationMode::Default) {
        const std::int32_t n = std::int32_t(p);
        for (unsigned c = 0; c < channels; ++c) out[c][index] = tap(c, n);
    } else if constexpr (M == InterpolationMode::Linear) {
        const Kernels::Split s(p);
        for (unsigned c = 0; c < channels; ++c) out[c][index] = Kernels::linear(tap(c, s.n), tap(c, s.n + 1), s.f);
    } else if constexpr (M == InterpolationMode::Hermite) {
        const Kernels::Split s(p);
        for (unsigned c = 0; c < channels; ++c)
            out[c][index] = Kernels::hermite(tap(c, s.n - 1), tap(c, s.n), tap(c, s.n + 1), tap(c, s.n + 2), s.f);
    } else {
        const Kernels::SincWeights<M> sw(p, double(step));
        Kernels::sincOut(sw, out, index, channels, [&](unsigned c, int i) { return tap(c, sw.first + i); });
    }
}

// A sinc frame from taps that lie one after the other from frame(c, first).
template <InterpolationMode M, class At>
inline void sincRun(float* const* out, std::int32_t index, unsigned channels, double p, float step,
                    At&& at) noexcept {
    const Kernels::SincWeights<M> sw(p, double(step));
    Kernels::sincOutRun(sw, out, index, channels, [&](unsigned c) { return at(c, sw.first); });
}

// Taps read straight from memory: play frame k is element k - base. The
// preloaded data of a forward note from base 0 (its guard frames give
// silence before frame 0), or one lap of the ring: play frames base ..
// base + mask at elements 0 .. mask, read as the ring reads taps that do
// not wrap around its end.
struct Straight {
    const float* ch[2];
    std::int32_t base;

    template <InterpolationMode M>
    [[gnu::always_inline]] inline void operator()(float* const* out, std::int32_t index, unsigned channels, double p,
                                                  float step) const noexcept {
        if constexpr (M >= InterpolationMode::Sinc16)
            sincRun<M>(out, index, channels, p, step, [this](unsigned c, std::int32_t k) { return ch[c] + (k - base); });
        else frame<M>(out, index, channels, p, step, [this](unsigned c, std::int32_t k) { return ch[c][k - base]; });
    }
};

// The preloaded data of a reversed note, mirrored: play frame k is data
// frame D - 1 - k; `top` points at frame D - 1.
struct Reversed {
    const float* top[2];
    template <InterpolationMode M>
    [[gnu::always_inline]] inline void operator()(float* const* out, std::int32_t index, unsigned channels, double p,
                                                  float step) const noexcept {
        frame<M>(out, index, channels, p, step, [this](unsigned c, std::int32_t k) { return top[c][-k]; });
    }
};

// The ring: play frame k at element k & mask. Taps that do not wrap around
// the ring's end are read straight; play frames before the note's first
// read silence.
struct Ring {
    const float* ch[2];
    std::uint32_t mask;

    template <InterpolationMode M>
    [[gnu::always_inline]] inline void operator()(float* const* out, std::int32_t index, unsigned channels, double p,
                                                  float step) const noexcept {
        std::int32_t lo = std::int32_t(p) - Reach<M>::Before;
        if constexpr (M >= InterpolationMode::Sinc16) lo = std::max(lo, 0);
        const std::uint32_t at = std::uint32_t(lo) & mask;
        if (lo >= 0 && at + std::uint32_t(Reach<M>::Before + Reach<M>::After) <= mask) {
            const float* q[2] = {ch[0] + at, ch[1] + at};
            if constexpr (M >= InterpolationMode::Sinc16)
                sincRun<M>(out, index, channels, p, step, [&q, lo](unsigned c, std::int32_t k) { return q[c] + (k - lo); });
            else frame<M>(out, index, channels, p, step, [&q, lo](unsigned c, std::int32_t k) { return q[c][k - lo]; });
        } else {
            frame<M>(out, index, channels, p, step, [this](unsigned c, std::int32_t k) {
                return k < 0 ? 0.0f : ch[c][std::uint32_t(k) & mask];
            });
        }
    }
};

// Renders frames while the output index is below `end` and the position
// below `limit`. Each frame's kernel sees the step the frame moves by. C
// fixes the channel count at compile time (0: `channels`); the source is
// copied, so that its pointers stay in registers while the outputs are
// written.
template <InterpolationMode M, bool HasPitch, unsigned C, class Source>
[[gnu::always_inline]] inline void runOf(StreamOscillator::Cursor& cur, float* const* out, unsigned channels,
                                         std::int32_t end, double limit, const Source& from) noexcept {
    const Source source = from;
    const unsigned nc = C ? C : channels;
    double pos = cur.position;
    float step = cur.step, last = cur.lastPitch;
    const float rate = cur.rate, reference = cur.reference;
    const float* in = cur.input;
    std::int32_t index = cur.index;
    if constexpr (!HasPitch) followPitch(StreamOscillator::dummy - reference, last, step, rate);
    while (index < end && pos < limit) {
        if constexpr (HasPitch) followPitch(*in - reference, last, step, rate);
        source.template operator()<M>(out, index, nc, pos, step);
        pos += double(step);
        ++index;
        if constexpr (HasPitch) ++in;
    }
    cur.position = pos;
    cur.step = step;
    cur.lastPitch = last;
    cur.input = in;
    cur.index = index;
}

// The Straight loop for the modes with run kernels: the positions (as
// frames of the lap, p - base, which is exact and splits as p does) and
// the cut-off factors of up to Batch frames first, then their frames in one
// go; the same samples as frame by frame.
template <InterpolationMode M, bool HasPitch>
inline void runBatched(StreamOscillator::Cursor& cur, float* const* out, unsigned channels, std::int32_t end,
                       double limit, const Straight& source) noexcept {
    constexpr int Batch = 64;
    double pos = cur.position;
    float step = cur.step, last = cur.lastPitch;
    const float rate = cur.rate, reference = cur.reference;
    const float* in = cur.input;
    std::int32_t index = cur.index;
    if constexpr (!HasPitch) followPitch(StreamOscillator::dummy - reference, last, step, rate);
    const double base = double(source.base);
    const float* x[2] = {source.ch[0], source.ch[1]};
    double ps[Batch], gs[Batch];
    float steps[Batch];
    float gainStep = NAN;
    double g = 1;
    while (index < end && pos < limit) {
        const int cap = int(std::min<std::int32_t>(Batch, end - index));
        int m = 0;
        bool even = true;
        if constexpr (HasPitch) {
            even = SteadySteps::allEqual(in, cap);
            // A held pitch needs the power once; a moving one at nearly
            // every frame: all of them at once, several to an instruction.
            if (even) followPitch(*in - reference, last, step, rate);
            else pitchSteps(in, reference, rate, steps, cap);
        }
        if (const double s = double(step); even && SteadySteps::exact(pos, s, cap)) {
            // One step and no sum that rounds: the frames and positions of
            // the loop below without its chain of adds (at least one frame,
            // the position lying below the limit).
            m = SteadySteps::below(pos, s, limit, cap);
            SteadySteps::fill(pos, s, base, m, ps);
            if constexpr (M >= InterpolationMode::Sinc16) {
                if (step != gainStep) {
                    gainStep = step;
                    g = Kernels::sincGain(s);
                }
                std::fill_n(gs, m, g);
            }
            pos += double(m) * s;
            if constexpr (HasPitch) in += m;
        }
        for (; m < cap && pos < limit; ++m) {
            // Equal pitches give the step already taken.
            if constexpr (HasPitch) {
                if (!even) step = steps[m];
                ++in;
            }
            ps[m] = pos - base;
            if constexpr (M >= InterpolationMode::Sinc16) {
                if (step != gainStep) {
                    gainStep = step;
                    g = Kernels::sincGain(double(step));
                }
                gs[m] = g;
            }
            pos += double(step);
        }
        if constexpr (HasPitch)
            if (!even && m > 0) last = in[-1] - reference;
        float* o[2] = {out[0] + index, channels > 1 ? out[1] + index : nullptr};
        if constexpr (M == InterpolationMode::Linear) {
            if (channels > 1) Kernels::linearRun<2>(x, Kernels::Listed{ps}, m, o);
            else Kernels::linearRun<1>(x, Kernels::Listed{ps}, m, o);
        } else if constexpr (M == InterpolationMode::Hermite) {
            if (channels > 1) Kernels::hermiteRun<2>(x, Kernels::Listed{ps}, m, o);
            else Kernels::hermiteRun<1>(x, Kernels::Listed{ps}, m, o);
        } else {
            using T = SincTable<M>;
            Sinc::kernel().run(T::table(), T::phases(), T::R, T::H * T::R, T::H, ps, gs, m, x, channels > 1 ? 2 : 1, o);
        }
        index += m;
    }
    cur.position = pos;
    cur.step = step;
    cur.lastPitch = last;
    cur.input = in;
    cur.index = index;
}

template <InterpolationMode M, bool HasPitch, class Source>
inline void run(StreamOscillator::Cursor& cur, float* const* out, unsigned channels, std::int32_t end, double limit,
                const Source& source) noexcept {
    if constexpr (M != InterpolationMode::Default && std::is_same_v<Source, Straight>) {
        if (channels == 1 || channels == 2) return runBatched<M, HasPitch>(cur, out, channels, end, limit, source);
    }
    // The short kernels gain from a channel count the compiler knows.
    if constexpr (M < InterpolationMode::Sinc16) {
        if (channels == 1) return runOf<M, HasPitch, 1>(cur, out, channels, end, limit, source);
        if (channels == 2) return runOf<M, HasPitch, 2>(cur, out, channels, end, limit, source);
    }
    runOf<M, HasPitch, 0>(cur, out, channels, end, limit, source);
}

// The ring a lap at a time: while every tap of a frame lies in the lap of
// its first, the frames read the lap straight, without the per-frame test
// of the wrap; a frame whose taps wrap reads the ring as Ring does.
template <InterpolationMode M, bool HasPitch>
inline void run(StreamOscillator::Cursor& cur, float* const* out, unsigned channels, std::int32_t end, double limit,
                const Ring& ring) noexcept {
    constexpr std::int32_t Before = Reach<M>::Before, After = Reach<M>::After;
    while (cur.index < end && cur.position < limit) {
        std::int32_t lo = std::int32_t(cur.position) - Before;
        if constexpr (M >= InterpolationMode::Sinc16) lo = std::max(lo, 0);
        const std::uint32_t at = std::uint32_t(lo) & ring.mask;
        if (lo >= 0 && at + std::uint32_t(Before + After) <= ring.mask) {
            // Frames below `until` have all their taps in this lap.
            const std::int32_t base = std::int32_t(std::uint32_t(lo) & ~ring.mask);
            const double until = std::min(limit, double(base) + double(ring.mask) - double(After) + 1);
            run<M, HasPitch>(cur, out, channels, end, until, Straight{{ring.ch[0], ring.ch[1]}, base});
        } else {
            run<M, HasPitch, Ring>(cur, out, channels, cur.index + 1, limit, ring);
        }
    }
}

} // namespace StreamRender

template <InterpolationMode M>
class StreamOscillator::TBuffer final : public StreamOscillator::Buffer {
public:
    static constexpr std::uint32_t P = std::uint32_t(StreamRender::padding(M));
    using Result = KRLib::Async::Future<int, unsigned char>;
    using Step = KRLib::Async::Future<KRLib::Async::StopIteration, int, unsigned char>;

    using Buffer::Buffer;

    InterpolationMode mode() const noexcept override { return M; }

    Result render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char channels,
                  PlayState& state, const float* const* mod, Modulation, short rootScale) override {
        if (mod) return start<true>(ctx, out, offset, frames, channels, state, mod[0], rootScale);
        return start<false>(ctx, out, offset, frames, channels, state, &dummy, rootScale);
    }

private:
    template <bool HasPitch>
    Result start(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char channels,
                 PlayState& state, const float* pitch, short rootScale) {
        // The ring carries two channels.
        const unsigned C = std::min<unsigned>({channels, data->channels, 2u});
        cursor = Cursor{};
        cursor.position = state.position;
        cursor.input = pitch;
        cursor.rate = float(ctx.ratioToRate) * (float(info->rate) / 44100.0f);
        cursor.reference = float(int(rootScale) * int(info->root) - int(info->fine)) / 1200.0f;
        cursor.index = offset;
        const std::int32_t end = offset + std::max(frames, 0);
        if (cursor.position < double(preload) && cursor.index < end) {
            const unsigned last = data->channels > 1 ? 1 : 0;
            if (state.reversed()) {
                const std::uint32_t d = data->frames - 1;
                const StreamRender::Reversed src{{data->channel(0) + d, data->channel(last) + d}};
                StreamRender::run<M, HasPitch>(cursor, out, C, end, double(preload), src);
            } else {
                const StreamRender::Straight src{{data->channel(0), data->channel(last)}, 0};
                StreamRender::run<M, HasPitch>(cursor, out, C, end, double(preload), src);
            }
        }
        if (cursor.index >= end) {
            state.position = cursor.position;
            return KRLib::Async::make_ready_future<int, unsigned char>(cursor.index - offset, (unsigned char)C);
        }
        return KRLib::Async::repeat(
            [this, &state, out, offset, end, C] { return step<HasPitch>(state, out, offset, end, C); });
    }

    template <bool HasPitch>
    Step step(PlayState& state, float* const* out, int offset, std::int32_t end, unsigned C) {
        const std::uint32_t n = std::min(maxFrames(), std::max(size() / 4, 512u));
        return fill(n).then([this, &state, out, offset, end, C](Wave::StreamBuffer* ring, bool done) {
            return consume<HasPitch>(ring, done, state, out, offset, end, C);
        });
    }

    Step stop(int written, unsigned C) {
        return KRLib::Async::make_ready_future<KRLib::Async::StopIteration, int, unsigned char>(
            KRLib::Async::StopIteration::yes, written, (unsigned char)C);
    }
    static Step more() {
        return KRLib::Async::make_ready_future<KRLib::Async::StopIteration, int, unsigned char>(
            KRLib::Async::StopIteration::no, 0, (unsigned char)0);
    }

    // Whole laps of 2^30 play frames to take off a position far into the
    // note, leaving it between 2^29 and 2^29 + 2^30; none for a ring whose
    // size does not divide a lap.
    double lapShift(double position) const noexcept {
        constexpr double Lap = 1073741824.0, Margin = 536870912.0;
        if (position < Lap || size() > std::uint32_t(Lap)) return 0;
        return std::floor((position - Margin) / Lap) * Lap;
    }

    // The disk is late and the render thread waits no longer: the rest of
    // the block is silent and the note goes on from where it stopped once
    // its frames are there.
    Step silence(PlayState& state, float* const* out, int offset, std::int32_t end, unsigned C) {
        state.position = cursor.position;
        if (cursor.index < end) {
            for (unsigned c = 0; c < C; ++c) std::fill(out[c] + cursor.index, out[c] + end, 0.0f);
            cursor.index = end;
            underrun();
        }
        return stop(cursor.index - offset, C);
    }

    template <bool HasPitch>
    Step consume(Wave::StreamBuffer* ring, bool done, PlayState& state, float* const* out, int offset,
                 std::int32_t end, unsigned C) {
        const bool late = starved();
        if (late && !ring) return silence(state, out, offset, end, C);
        if (!ring) {
            // No stream for this note: what came from memory is all there is.
            state.position = cursor.position;
            return stop(cursor.index - offset, C);
        }
        // The ring's marks count play frames modulo 2^32, and a looping note
        // goes on past that; a mark is taken as the play frame nearest the
        // position with its value (every mark lies within a ring of it).
        const auto here = std::uint64_t(cursor.position);
        const auto unwrap = [here](std::uint32_t mark) {
            return double(std::int64_t(here) + std::int32_t(mark - std::uint32_t(here)));
        };
        const std::uint32_t writtenMark = ring->end.load(std::memory_order_acquire);
        const double written = unwrap(writtenMark);
        if (preload != 0) {
            // Where the ring begins: P play frames before the preload's end.
            const std::uint32_t base = preload > P ? preload - P : 0;
            if (written < double(base)) {
                if (!done) {
                    // Frames the preloaded data already covers; giving them
                    // up makes the next fill wait for new ones.
                    if (unwrap(ring->start.load(std::memory_order_relaxed)) < written)
                        ring->start.store(writtenMark, std::memory_order_release);
                    return late ? silence(state, out, offset, end, C) : more();
                }
                // The stream ended before the preload's end: below, the
                // position lies past the last frame and the note ends.
            } else if (unwrap(ring->start.load(std::memory_order_relaxed)) < double(base)) {
                ring->start.store(base, std::memory_order_release);
            }
        }
        const double limit = done ? written : written - double(P);
        // The kernels take frame numbers of 32 bits: far into a note they
        // read at a position moved back by whole laps of 2^30 frames, which
        // lands on the same ring elements (the ring's size divides it).
        const double shift = lapShift(cursor.position);
        const StreamRender::Ring src{{ring->channel(0), ring->channel(1)}, ring->mask()};
        cursor.position -= shift;
        StreamRender::run<M, HasPitch>(cursor, out, C, end, limit - shift, src);
        cursor.position += shift;
        state.position = cursor.position;
        if (done && cursor.position >= written) {
            state.ended = true;
            return stop(cursor.index - offset, C);
        }
        // Keep the P frames before the position that the kernel still reads.
        const double behind = cursor.position - double(P);
        if (behind > 0) {
            const double keep = std::min(written, behind);
            if (keep > unwrap(ring->start.load(std::memory_order_relaxed)))
                ring->start.store(std::uint32_t(std::uint64_t(keep)), std::memory_order_release);
        }
        if (cursor.index >= end) return stop(cursor.index - offset, C);
        if (late) return silence(state, out, offset, end, C);
        return more();
    }
};

} // namespace ZEZuvu::Synth
