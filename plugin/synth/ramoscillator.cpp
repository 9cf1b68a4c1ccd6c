#include "plugin/synth/ramoscillator.h"

#include <limits>
#include <stdexcept>

#include "plugin/dspcontext.h"
#include "plugin/synth/ramrenderloop.h"

namespace ZEZuvu::Synth {
namespace {

class PlayInfo {
public:
    PlayInfo(const Wave::DataInfo* info, const Wave::Data* data, Wave::Range range, std::uint64_t loop) noexcept
        : info(info), data(data), range(range), loop(loop), previousLoop(loop) {}
    virtual ~PlayInfo() = default;
    virtual int render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
                       Oscillator::PlayState& state, const float* const* mod, Oscillator::Modulation modulation,
                       short rootScale) = 0;
    virtual InterpolationMode mode() const noexcept = 0;

    const Wave::DataInfo* info;
    const Wave::Data* data;
    Wave::Range range;
    std::uint64_t loop;
    std::uint64_t previousLoop;
    std::uint32_t repeats = 0;
    // The step of the last held pitch, which a note held still asks for
    // every block; an offset that is not a number never matches.
    float heldOffset = std::numeric_limits<float>::quiet_NaN();
    float heldRate = 0.0f;
    float heldStep = 1.0f;
    // Where blocks at a held step last went straight: the next such block
    // there needs only the check that nothing it was found under moved.
    StraightStretch stretch;
};

template <InterpolationMode M>
class RamPlayInfo final : public PlayInfo {
public:
    using PlayInfo::PlayInfo;

    InterpolationMode mode() const noexcept override { return M; }

    // Render thread; picks the loop instance once per block.
    int render(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
               Oscillator::PlayState& state, const float* const* mod, Oscillator::Modulation modulation,
               short rootScale) override {
        // The wave's facts (frame count, block) are seldom in the cache by a
        // voice's turn: ask for them before the loops and the pitch, which
        // do not need them, so they arrive while that work runs.
        __builtin_prefetch(data);
        const Wave::Loop& current = info->loop(loop);
        const Wave::Loop& previous = info->loop(previousLoop);
        if (current.repeat == 0) repeats = 0;
        const float rate = float(ctx.ratioToRate) * (float(info->rate) / 44100.0f);
        const float reference = float(int(rootScale) * int(info->root) - int(info->fine)) / 1200.0f;
        const auto sel = std::uint8_t(modulation);
        // A pitch that stands still over the call (a bend held off centre,
        // a glide at its target) plays as a held one: the same steps, without
        // a buffer of them.
        const bool held = modulation == Oscillator::Modulation::HeldPitch ||
                          (sel == 1 && frames > 0 && SteadySteps::allEqual(mod[0], frames));
        if (sel == 0 || held) {
            const float value = sel == 0 ? 0.0f : mod[0][0];
            const float octaves = value - reference;
            if (!(octaves == heldOffset && rate == heldRate)) {
                heldOffset = octaves;
                heldRate = rate;
                heldStep = pitchStep(octaves, rate);
            }
            if (stretch.holds(current, previous, range, data->frames, repeats)) {
                channels = std::min(channels, info->channels);
                if (stretch_block<M>(stretch, *data, out, channels, offset, frames, state, heldStep)) return frames;
            }
            BufferPitch<no_data<float>> pitch{{}, rate, reference, value, octaves, heldStep};
            return ram_render_loop<0, M>(ctx, *info, *data, range, current, previous, repeats, out, channels, offset,
                                         frames, state, pitch, mod, &stretch);
        }
        ChunkedPitch pitch(mod[0], frames, rate, reference);
        const float* const* lmod = mod + 1;
        switch (sel) {
        case 2:
            return ram_render_loop<2, M>(ctx, *info, *data, range, current, previous, repeats, out, channels, offset,
                                         frames, state, pitch, lmod);
        case 3:
            return ram_render_loop<3, M>(ctx, *info, *data, range, current, previous, repeats, out, channels, offset,
                                         frames, state, pitch, lmod);
        case 4:
            return ram_render_loop<4, M>(ctx, *info, *data, range, current, previous, repeats, out, channels, offset,
                                         frames, state, pitch, lmod);
        case 1:
            return ram_render_loop<1, M>(ctx, *info, *data, range, current, previous, repeats, out, channels, offset,
                                         frames, state, pitch, lmod);
        default:
            return ram_render_loop<0, M>(ctx, *info, *data, range, current, previous, repeats, out, channels, offset,
                                         frames, state, pitch, lmod);
        }
    }
};

static_assert(sizeof(RamPlayInfo<InterpolationMode::Default>) <= Oscillator::PlayState::StorageSize);
static_assert(sizeof(RamPlayInfo<InterpolationMode::Sinc128>) <= Oscillator::PlayState::StorageSize);
static_assert(alignof(RamPlayInfo<InterpolationMode::Sinc128>) <= 8);

class RamPlayDeleter final : public Oscillator::PlayState::_Deleter {
public:
    void operator()(Oscillator::PlayState* state) const noexcept override { state->_As<PlayInfo>()->~PlayInfo(); }
};

const RamPlayDeleter ram_play_deleter;

PlayInfo* record(Oscillator::PlayState& state) noexcept {
    return state.deleter == &ram_play_deleter ? state._As<PlayInfo>() : nullptr;
}

// Frequency and period of a wave's root key, in single precision.
float rootPeriod(const Wave::DataInfo& info) noexcept {
    const float f = 440.0f * std::exp2(float(100 * int(info.root) + int(info.fine) - 6900) / 1200.0f);
    return float(info.rate) / f;
}


template <InterpolationMode M>
void construct(Oscillator::PlayState& state, const WaveSelection& sel, std::uint64_t loop) {
    state._Construct<RamPlayInfo<M>>(sel.info, sel.data, sel.range, loop);
    state.deleter = &ram_play_deleter;
}

} // namespace

bool RamSampleOscillator::holdsRamData(const PlayState& state) noexcept { return state.deleter == &ram_play_deleter; }

int RamSampleOscillator::playMode(const PlayState& state) noexcept {
    return holdsRamData(state) ? int(state._As<PlayInfo>()->mode()) : -1;
}

bool RamSampleOscillator::init(const DSPContext& ctx, PlayState& state, Trigger trigger,
                               const Oscillator* previous) const {
    const unsigned quality = std::min<unsigned>(trigger.quality, 6);
    const bool wasActive = state.active();
    const WaveSelection sel = wave(state, trigger.note);
    if (!sel.info || !sel.data || sel.data->frames < std::uint32_t(sel.range.end - sel.range.start) ||
        sel.data->channels != sel.info->channels) {
        state.clear();
        return false;
    }
    std::uint64_t loopIndex = sel.loop;
    const Wave::Loop& L = sel.info->loop(loopIndex);
    const bool reverse = trigger.reverse;

    double p;
    if (PlayInfo* old = record(state); old && old->info == sel.info) {
        p = state.position;
    } else if (old) {
        const float oldPeriod = rootPeriod(*old->info), newPeriod = rootPeriod(*sel.info);
        p = state.position / double(oldPeriod) * double(newPeriod);
        if (!std::isfinite(p)) p = 0; // a wave without a period carries nothing over
        const double end = sel.info->end;
        if (p > end) {
            if (newPeriod > 0 && std::isfinite(newPeriod)) {
                // Whole periods at once when many are needed, then one at a time.
                const double many = std::floor((p - end) / newPeriod) - 1;
                if (many > 1) p -= many * double(newPeriod);
                while (p > end) p -= double(newPeriod);
            } else {
                p = end; // no period to step back by
            }
        }
        if (L.mode != Wave::LoopBase::None) {
            if (!reverse && p > double(L.end)) p = L.start;
            else if (reverse && p < double(L.start)) p = L.end;
        } else if (p < 0) {
            p = 0;
        }
    } else {
        const std::uint32_t offset = startFrames(trigger.start, sel.info->rate);
        p = reverse ? double(std::int64_t(sel.range.end) - std::int64_t(offset))
                    : double(sel.range.start) + double(offset);
    }

    if ((!reverse && p >= double(L.end)) || (reverse && p < double(L.start))) loopIndex = NoLoop;

    state.clear();
    Oscillator::init(ctx, state, trigger, previous);
    if (p > double(sel.range.end)) p = sel.range.end;
    if (p < double(sel.range.start)) p = sel.range.start;
    state.position = p;

    switch (quality) {
    case 0: construct<InterpolationMode::Default>(state, sel, loopIndex); break;
    case 1: construct<InterpolationMode::Linear>(state, sel, loopIndex); break;
    case 2: construct<InterpolationMode::Hermite>(state, sel, loopIndex); break;
    case 3: construct<InterpolationMode::Sinc16>(state, sel, loopIndex); break;
    case 4: construct<InterpolationMode::Sinc32>(state, sel, loopIndex); break;
    case 5: construct<InterpolationMode::Sinc64>(state, sel, loopIndex); break;
    default: construct<InterpolationMode::Sinc128>(state, sel, loopIndex); break;
    }
    return !wasActive;
}

int RamSampleOscillator::render(const DSPContext& ctx, float* const* out, int offset, int frames,
                                unsigned char& channels, PlayState& state, const float* const* mod,
                                Modulation modulation, short rootScale) const {
    if (!state.active()) return 0;
    PlayInfo* info = record(state);
    if (!info) throw std::runtime_error("State not initialized");
    return info->render(ctx, out, offset, frames, channels, state, mod, modulation, rootScale);
}

void RamSampleOscillator::leaveSlice(PlayState& state) noexcept {
    if (PlayInfo* info = record(state)) {
        info->range = Wave::Range(info->info->start, info->info->end);
        info->loop = info->previousLoop = NoLoop;
    }
}

void RamSampleOscillator::update(PlayState& state, unsigned long loop) {
    if (PlayInfo* info = record(state)) {
        info->previousLoop = info->loop;
        info->loop = loop;
    }
}

} // namespace ZEZuvu::Synth
