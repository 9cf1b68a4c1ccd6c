#pragma once
// The block processing of a phase-vocoder state: block set-up, then a loop
// of steps under KRLib::Async::repeat that analyses complete frames, hands
// finished output to the writer, and asks the inner oscillator for more
// input, waiting on its future when the frames are not at hand.
//
// Render thread. A step allocates nothing: its scratch is on the stack and
// a ready inner future is continued at once; only a step that has to wait
// makes a continuation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "plugin/dspcontext.h"
#include "plugin/synth/phasevocoderframe.h"
#include "plugin/synth/phasevocoderstate.h"
#include "plugin/synth/phasevocoderwriters.h"

namespace ZEZuvu::Synth {

// The pitch source of TimeShift: the spectral ratio is lowered by the
// stretch that the resampler then multiplies back.
struct StretchBufferPitch : BufferPitch<const float*> {
    float stretch;
};

namespace PhaseVocoder {

using Step = KRLib::Async::Future<KRLib::Async::StopIteration, int, unsigned char>;

// The fastest TimeShift speed. Each output frame costs `stretch` vocoder
// frames, so a wave tempo that is a sliver of the host's would make a block
// take unbounded work (and overflow the resampler's frame numbers); the
// overlap-add stretch stops at the same speed.
constexpr float MaxStretch = 64.0f;

// The TimeShift speed, host tempo over wave tempo, at most MaxStretch;
// false when the wave has no tempo or either tempo is not a positive,
// finite number (the block then plays as PitchShift), and when the quotient
// is not finite or below the normal floats.
inline bool tempoStretch(double hostTempo, float waveTempo, float& stretch) noexcept {
    if (waveTempo == 0) return false;
    if (!(std::isfinite(hostTempo) && hostTempo > 0 && std::isfinite(waveTempo) && waveTempo > 0)) return false;
    const double q = hostTempo / double(waveTempo);
    if (!std::isfinite(q)) return false;
    if (q > double(MaxStretch)) {
        stretch = MaxStretch;
        return true;
    }
    const float s = float(q);
    if (!(s >= std::numeric_limits<float>::min())) return false;
    stretch = s;
    return true;
}

// Values of the pitch buffer a hop moves on by: H for the copy writer, and
// for the resampler the output frames that H phase-vocoder frames become.
template <int H>
int pitchHop(const BufferPitch<const float*>&, int) noexcept {
    return H;
}
template <int H>
int pitchHop(const StretchBufferPitch& pitch, int frames) noexcept {
    const float hop = float(H) / pitch.stretch;
    return hop < float(frames) ? int(hop) : frames; // later reads hold the last value anyway
}

// The record of one block: what its step function carries from step to step.
template <class S, class PitchSource, class Writer>
struct Block {
    static constexpr int N = S::FFTSize, O = S::Overlap, H = S::H;

    S* state;
    const DSPContext* context;
    Oscillator::PlayState* play;
    int frames;
    int done;
    PitchSource pitch;
    Writer writer;
    unsigned char channels;
    Bins bins;
    const float* pitchLast; // the buffer's last value, which reads past it hold
    int hop;

    Step operator()() {
        S& st = *state;
        for (;;) {
            if (st.fill >= N && st.available <= 0) analyse();
            if (st.available > 0) handOut();
            if (st.readPos > 0) {
                if (st.fill > 0)
                    for (unsigned c = 0; c < channels; ++c)
                        std::memmove(st.inputOf(int(c)), st.inputOf(int(c)) + st.readPos,
                                     std::size_t(st.fill) * sizeof(float));
                st.readPos = 0;
            }
            if (done == frames)
                return KRLib::Async::make_ready_future<KRLib::Async::StopIteration, int, unsigned char>(
                    KRLib::Async::StopIteration::yes, done, channels);
            if (st.playState->ended) {
                if (owed() <= 0) {
                    play->ended = true;
                    return KRLib::Async::make_ready_future<KRLib::Async::StopIteration, int, unsigned char>(
                        KRLib::Async::StopIteration::yes, done, channels);
                }
                if (st.fill < N) pad();
                continue;
            }
            if (st.fill >= N) continue;
            return request();
        }
    }

    // Phase-vocoder frames still to hand out until the one after the wave's
    // last frame (inner frame s comes out at s + N - 2H), and what the
    // writer needs beyond it.
    int owed() const noexcept { return state->behind + (N - 2 * H) + Writer::Lead; }

    // Past the wave's end the input is silence, as much as the flush needs.
    void pad() noexcept {
        S& st = *state;
        for (unsigned c = 0; c < channels; ++c)
            std::memset(st.inputOf(int(c)) + st.fill, 0, std::size_t(2 * N - st.fill) * sizeof(float));
        st.fill = 2 * N;
    }

    // Every complete frame while no finished output is waiting.
    void analyse() noexcept {
        S& st = *state;
        Scratch<N> scratch;
        while (st.fill >= N && st.available <= 0) {
            const float ratio = pitch.next();
            for (unsigned c = 0; c < channels; ++c)
                processFrame<N, O>(st.inputOf(int(c)) + st.readPos, st.outputOf(int(c)), st.phaseSumOf(int(c)),
                                   st.lastPhaseOf(int(c)), ratio, bins, scratch);
            pitch.input += std::min<std::ptrdiff_t>(hop, pitchLast - pitch.input);
            st.fill -= H;
            st.readPos += H;
            st.available += H;
        }
    }

    void handOut() noexcept {
        S& st = *state;
        const float* source[2] = {st.outputOf(0) + H - st.available, st.outputOf(1) + H - st.available};
        // After the wave's end, nothing beyond the flush.
        const int ready = st.playState->ended ? std::clamp(owed(), 0, st.available) : st.available;
        const Written w = writer(source, ready, channels, done, frames - done);
        st.available -= w.consumed;
        st.behind -= w.consumed;
        done += w.written;
        if (st.available == 0 && channels > 0) {
            // Retire the hop: the accumulator moves on by H frames.
            for (unsigned c = 0; c < channels; ++c) {
                float* o = st.outputOf(int(c));
                std::memmove(o, o + H, std::size_t(N - H) * sizeof(float));
                std::memset(o + (N - H), 0, std::size_t(H) * sizeof(float));
            }
        }
    }

    // Fills the free room of the input after the valid frames.
    Step request() {
        S& st = *state;
        const float* innerMod[1] = {st.innerPitch.get()};
        const bool tuned = innerMod[0] != nullptr;
        auto inner = st.oscillator->asyncRender(*context, st.inputChannels, st.fill, 2 * N - st.fill, channels,
                                                *st.playState, tuned ? innerMod : nullptr,
                                                tuned ? Oscillator::Modulation::Pitch : Oscillator::Modulation::None,
                                                0);
        return inner.then_wrapped([s = state, channels = channels](
                                      KRLib::Async::Future<int, unsigned char>&& result) -> Step {
            if (result.failed()) return Step(KRLib::Async::_exception_future_marker{}, result.get_exception());
            const int n = std::get<0>(result.get_tuple());
            if (n > 0) {
                s->fill += n;
                s->behind += n;
            } else {
                // The wave has ended: zeros for every channel of the block
                // (an ended stream reports none) until the flush is out.
                s->playState->ended = true;
                for (unsigned c = 0; c < channels; ++c)
                    std::memset(s->inputOf(int(c)) + s->fill, 0, std::size_t(2 * N - s->fill) * sizeof(float));
                s->fill = 2 * N;
            }
            return KRLib::Async::make_ready_future<KRLib::Async::StopIteration, int, unsigned char>(
                KRLib::Async::StopIteration::no, 0, 0);
        });
    }
};

} // namespace PhaseVocoder

template <int N, int O, InterpolationMode M>
template <class PitchSource, class Writer>
KRLib::Async::Future<int, unsigned char> PhaseVocoderOscillator::PVStateImpl<N, O, M>::process(
    const DSPContext& ctx, int frames, unsigned char channels, PlayState& state, PitchSource pitch, Writer writer,
    const float* pitchLast) {
    const double width = ctx.samplerate * (1.0 / N);
    const int hop = PhaseVocoder::pitchHop<H>(pitch, frames);
    return KRLib::Async::repeat(PhaseVocoder::Block<PVStateImpl, PitchSource, Writer>{
        this, &ctx, &state, frames, 0, pitch, writer, channels, {width, 1.0 / width}, pitchLast, hop});
}

template <int N, int O, InterpolationMode M>
KRLib::Async::Future<int, unsigned char> PhaseVocoderOscillator::PVStateImpl<N, O, M>::render(
    const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char channels, PlayState& state,
    const float* const* mod, Modulation, short rootScale, Mode mode) {
    const float reference = float(int(rootScale) * int(info->root) - int(info->fine)) / 1200.0f;
    // Every buffer of the state holds two channels.
    const auto ch = static_cast<unsigned char>(std::min<unsigned>({channels, info->channels, 2u}));
    if (frames <= 0) return KRLib::Async::make_ready_future<int, unsigned char>(0, ch);

    // A missing pitch buffer reads as pitch 0.
    static const float noPitch = 0.0f;
    const bool buffered = mod && mod[0];
    const float* pitchInput = buffered ? mod[0] : &noPitch;
    const float* pitchLast = buffered ? mod[0] + (frames - 1) : &noPitch;

    float stretch = 1.0f;
    if (mode == Mode::TimeShift && PhaseVocoder::tempoStretch(ctx.tempo, info->tempo, stretch)) {
        StretchBufferPitch pitch{{pitchInput, 1.0f, reference - std::log2(1.0f / stretch)}, stretch};
        return process(ctx, frames, ch, state, pitch,
                       PhaseVocoder::ResamplingWriter<PVStateImpl>{this, &state, out, offset, stretch}, pitchLast);
    }
    BufferPitch<const float*> pitch{pitchInput, 1.0f, reference};
    return process(ctx, frames, ch, state, pitch, PhaseVocoder::CopyWriter{out, offset}, pitchLast);
}

} // namespace ZEZuvu::Synth
