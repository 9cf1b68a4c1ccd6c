#pragma once
// The per-note state of one phase-vocoder configuration: the input frames
// that the inner oscillator writes, the overlap-add accumulator, the running
// phases, and the TimeShift resampler's history. It lives in the outer play
// state's storage; its arrays lie in the note's state memory, cut once when
// the note starts.
#include <cstdint>
#include <memory>

#include "plugin/synth/phasevocoder.h"

namespace ZEZuvu::Synth {

// History frames R per channel and lead K of each TimeShift resampler
// kernel: the output frame at position p is written once frame
// trunc(p) + K - 1 has arrived, and every tap it reads is still in the ring.
template <InterpolationMode M> struct ResamplerShape;
template <> struct ResamplerShape<InterpolationMode::Linear> {
    static constexpr int R = 2, K = 2;
};
template <> struct ResamplerShape<InterpolationMode::Hermite> {
    static constexpr int R = 4, K = 3;
};
template <> struct ResamplerShape<InterpolationMode::Sinc16> {
    static constexpr int R = 32, K = 16;
};
template <> struct ResamplerShape<InterpolationMode::Sinc32> {
    static constexpr int R = 64, K = 32;
};

template <int N, int O, InterpolationMode M>
class PhaseVocoderOscillator::PVStateImpl final : public PVState {
public:
    static constexpr int FFTSize = N;
    static constexpr int Overlap = O;
    static constexpr int H = N / O; // hop between analysis frames
    static constexpr InterpolationMode Interpolation = M;
    static constexpr int R = ResamplerShape<M>::R;
    static constexpr int K = ResamplerShape<M>::K;
    static_assert(N % O == 0 && O >= 4, "the start and end rules need at least four frames per window");
    static_assert((R & (R - 1)) == 0, "ring indices are taken with a mask");

    // The state memory everything takes: the inner reader, its play state,
    // the four arrays and the inner pitch.
    static constexpr std::size_t Bytes = StateMemory::bytesFor(
        {InnerReaderBytes, sizeof(PlayState), sizeof(float) * 2 * 2 * N, sizeof(float) * 2 * N,
         sizeof(float) * 2 * (N / 2), sizeof(float) * 2 * (N / 2), sizeof(float) * 2 * N});
    static_assert(Bytes <= StatePool::BlockBytes, "the state does not fit a pool block");

    // Cuts and zeroes the four arrays from `memory`, whose root `inner` is.
    PVStateImpl(StateMemory& memory, StateRoot<AbstractSampleOscillator> inner, const Wave::DataInfo* info)
        : PVState(std::move(inner), memory.make<PlayState>(), info), input(memory.floats(2 * 2 * N)),
          output(memory.floats(2 * N)), phaseSum(memory.floats(2 * (N / 2))), lastPhase(memory.floats(2 * (N / 2))),
          inputChannels{input.get(), input.get() + 2 * N}, innerPitch(makeInnerPitch(memory, info)) {}

    KRLib::Async::Future<int, unsigned char> render(const DSPContext& ctx, float* const* out, int offset, int frames,
                                                    unsigned char channels, PlayState& state,
                                                    const float* const* mod, Modulation modulation, short rootScale,
                                                    Mode mode) override;

    // One block: a loop of steps under KRLib::Async::repeat. `pitchLast` is
    // the last value of the block's pitch buffer, which later reads hold.
    template <class PitchSource, class Writer>
    KRLib::Async::Future<int, unsigned char> process(const DSPContext& ctx, int frames, unsigned char channels,
                                                     PlayState& state, PitchSource pitch, Writer writer,
                                                     const float* pitchLast);

    float* inputOf(int c) noexcept { return input.get() + c * 2 * N; }
    float* outputOf(int c) noexcept { return output.get() + c * N; }
    float* phaseSumOf(int c) noexcept { return phaseSum.get() + c * (N / 2); }
    float* lastPhaseOf(int c) noexcept { return lastPhase.get() + c * (N / 2); }

    StateFloats input;     // 2 x 2N: channel c at c * 2N
    StateFloats output;    // 2 x N: overlap-add accumulator
    StateFloats phaseSum;  // 2 x N/2: running synthesis phase
    StateFloats lastPhase; // 2 x N/2: previous analysis phase
    float* inputChannels[2];            // where the inner oscillator writes
    std::int32_t readPos = 0;           // start of the next analysis frame
    std::int32_t fill = N - H;          // valid frames at the start of input
    std::int32_t available = -H;        // finished output frames not handed out
    // Wave frames the inner oscillator delivered less phase-vocoder frames
    // handed to the writer: once the wave has run out (the inner play state
    // ended), the overlap-add is flushed until the output has passed the
    // wave's last frame. The two move together, so it stays small.
    std::int32_t behind = 0;
    // Frames pushed into ring since the start; 64 bits, so that a long note
    // at a high stretch cannot run it over.
    std::int64_t ringCount = 0;

    float ring[2][R] = {};              // resampler history: frame j at j mod R
    // The pitch that makes the inner oscillator read at the wave's own
    // speed: it would apply the fine tune as well, which the spectral
    // ratio already carries. Null for a wave without fine tune.
    StateFloats innerPitch;

private:
    // The inner oscillator's own reference, so that its pitch is exactly 0.
    static StateFloats makeInnerPitch(StateMemory& memory, const Wave::DataInfo* info) {
        if (!info || info->fine == 0) return nullptr;
        StateFloats pitch = memory.floats(2 * N);
        // The inner oscillator runs at root scale 0: its reference is the
        // negated fine tune in octaves.
        const float reference = float(-int(info->fine)) / 1200.0f;
        for (int i = 0; i < 2 * N; ++i) pitch[std::size_t(i)] = reference;
        return pitch;
    }
};

using PVState1024x4 = PhaseVocoderOscillator::PVStateImpl<1024, 4, InterpolationMode::Linear>;
using PVState2048x4 = PhaseVocoderOscillator::PVStateImpl<2048, 4, InterpolationMode::Hermite>;
using PVState2048x8 = PhaseVocoderOscillator::PVStateImpl<2048, 8, InterpolationMode::Hermite>;
using PVState2048x16 = PhaseVocoderOscillator::PVStateImpl<2048, 16, InterpolationMode::Sinc16>;
using PVState2048x32 = PhaseVocoderOscillator::PVStateImpl<2048, 32, InterpolationMode::Sinc32>;

extern template class PhaseVocoderOscillator::PVStateImpl<1024, 4, InterpolationMode::Linear>;
extern template class PhaseVocoderOscillator::PVStateImpl<2048, 4, InterpolationMode::Hermite>;
extern template class PhaseVocoderOscillator::PVStateImpl<2048, 8, InterpolationMode::Hermite>;
extern template class PhaseVocoderOscillator::PVStateImpl<2048, 16, InterpolationMode::Sinc16>;
extern template class PhaseVocoderOscillator::PVStateImpl<2048, 32, InterpolationMode::Sinc32>;

static_assert(sizeof(PVState1024x4) <= Oscillator::PlayState::StorageSize);
static_assert(sizeof(PVState2048x4) <= Oscillator::PlayState::StorageSize);
static_assert(sizeof(PVState2048x8) <= Oscillator::PlayState::StorageSize);
static_assert(sizeof(PVState2048x16) <= Oscillator::PlayState::StorageSize);
static_assert(sizeof(PVState2048x32) <= Oscillator::PlayState::StorageSize);

} // namespace ZEZuvu::Synth
