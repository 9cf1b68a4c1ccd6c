#include "plugin/synth/phasevocoder.h"

#include <algorithm>
#include <stdexcept>

#include "plugin/synth/phasevocoderprocess.h"

namespace ZEZuvu::Synth {

template class PhaseVocoderOscillator::PVStateImpl<1024, 4, InterpolationMode::Linear>;
template class PhaseVocoderOscillator::PVStateImpl<2048, 4, InterpolationMode::Hermite>;
template class PhaseVocoderOscillator::PVStateImpl<2048, 8, InterpolationMode::Hermite>;
template class PhaseVocoderOscillator::PVStateImpl<2048, 16, InterpolationMode::Sinc16>;
template class PhaseVocoderOscillator::PVStateImpl<2048, 32, InterpolationMode::Sinc32>;

namespace {

// Destroys the phase-vocoder state in place: its arrays, then the inner
// play state, then the inner oscillator. Frees nothing of the play state.
class PVStateDeleter final : public Oscillator::PlayState::_Deleter {
public:
    void operator()(Oscillator::PlayState* state) const noexcept override {
        state->_As<PhaseVocoderOscillator::PVState>()->~PVState();
    }
};

const PVStateDeleter pvstate_deleter;

// Builds the state of one configuration in its own memory; null when the
// pool has no block for it.
template <class S>
PhaseVocoderOscillator::PVState* buildPVState(Oscillator::PlayState& state, StatePool* pool, Wave::Streamer& streamer,
                                       const SourcedWaveSelection& sel) {
    StateMemory memory(pool, S::Bytes);
    if (!memory) return nullptr;
    return state._Construct<S>(memory, makeInnerOscillator(memory, streamer, sel), sel.info);
}

} // namespace

PhaseVocoderOscillator::PVState::PVState(StateRoot<AbstractSampleOscillator> inner, StatePtr<PlayState> playState,
                                         const Wave::DataInfo* info) noexcept
    : oscillator(std::move(inner)), playState(std::move(playState)), info(info) {}

PhaseVocoderOscillator::PVState::~PVState() = default;

PhaseVocoderOscillator::PVState* PhaseVocoderOscillator::pvState(PlayState& state) noexcept {
    return state.deleter == &pvstate_deleter ? state._As<PVState>() : nullptr;
}

const PhaseVocoderOscillator::PVState* PhaseVocoderOscillator::pvState(const PlayState& state) noexcept {
    return state.deleter == &pvstate_deleter ? state._As<PVState>() : nullptr;
}

bool PhaseVocoderOscillator::init(const DSPContext& ctx, PlayState& state, Trigger trigger,
                                  const Oscillator*) const {
    // Nothing of a note that was playing on the state carries over.
    state.clear();
    Oscillator::init(ctx, state, trigger, nullptr);
    const WaveSelection sel = wave(state, trigger.note);
    if (!sel.info || !sel.data) {
        state.clear();
        return false;
    }
    PVState* pv = nullptr;
    try {
        switch (std::min<unsigned>(trigger.quality, 4)) {
        case 0: pv = buildPVState<PVState1024x4>(state, pool, streamer, sel); break;
        case 1: pv = buildPVState<PVState2048x4>(state, pool, streamer, sel); break;
        case 2: pv = buildPVState<PVState2048x8>(state, pool, streamer, sel); break;
        case 3: pv = buildPVState<PVState2048x16>(state, pool, streamer, sel); break;
        default: pv = buildPVState<PVState2048x32>(state, pool, streamer, sel); break;
        }
    } catch (...) {
        // An active state without phase-vocoder data must not be rendered.
        state.clear();
        throw;
    }
    if (!pv) {
        // The pool is spent: the note does not start.
        state.clear();
        return false;
    }
    state.deleter = &pvstate_deleter;
    state.position = 0;

    // The inner oscillator reads without interpolation; the only
    // interpolation of a note is the TimeShift resampler's.
    if (!startInnerOscillator(ctx, *pv->oscillator, *pv->playState, trigger)) {
        // Nothing to read (no stream buffer was free): the note does not start.
        state.clear();
        return false;
    }
    return false;
}

int PhaseVocoderOscillator::render(const DSPContext&, float* const*, int, int, unsigned char&, PlayState&,
                                   const float* const*, Modulation, short) const {
    return 0;
}

KRLib::Async::Future<int, unsigned char> PhaseVocoderOscillator::asyncRender(const DSPContext& ctx, float* const* out,
                                                                             int offset, int frames,
                                                                             unsigned char channels, PlayState& state,
                                                                             const float* const* mod,
                                                                             Modulation modulation,
                                                                             short rootScale) const {
    if (!state.active()) return KRLib::Async::make_ready_future<int, unsigned char>(0, 0);
    PVState* pv = pvState(state);
    if (!pv)
        return KRLib::Async::make_exception_future<int, unsigned char>(
            std::make_exception_ptr(std::runtime_error("State not initialized")));
    return pv->render(ctx, out, offset, frames, channels, state, mod, modulation, rootScale, mode);
}

double PhaseVocoderOscillator::position(const PlayState& state) const {
    if (!state.active()) return 0.0;
    const PVState* pv = pvState(state);
    if (!pv) return 0.0;
    return innerPosition(*pv->oscillator, *pv->playState);
}

void PhaseVocoderOscillator::update(PlayState& state, unsigned long loop) {
    if (!state.active()) return;
    if (PVState* pv = pvState(state)) pv->oscillator->update(*pv->playState, loop);
}

} // namespace ZEZuvu::Synth
