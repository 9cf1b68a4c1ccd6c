#include "plugin/synth/ramoscillator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "plugin/dspcontext.h"
#include "plugin/synth/ramrenderloop.h"

namespace ZEZuvu::Synth {
namespace {

// The loop `index` of `info`: Info::loop in line, the shared "<none>" loop
// found once.
const Wave::Loop* const none_loop = &static_cast<const Wave::Info&>(Wave::Info()).loop(NoLoop);

[[gnu::always_inline]] inline const Wave::Loop& loop_of(const Wave::DataInfo& info, std::uint64_t index) noexcept {
    return index < info.loops.size() ? info.loops[index] : *none_loop;
}

// What one block works out before its pitch source decides the way on.
struct BlockStart {
    const Wave::Loop& current;
    const Wave::Loop& previous;
    float rate, reference;
};

class PlayInfo {
public:
    PlayInfo(const Wave::DataInfo* info, const Wave::Data* data, Wave::Range range, std::uint64_t loop,
             InterpolationMode mode) noexcept
        : info(info), data(data), range(range), loop(loop), previousLoop(loop), mode(mode),
          channelBytes(data->channels > 1 && data->stride < (1u << 30) ? std::uint32_t(sizeof(float) * data->stride)
                                                                         : 0) {}
    virtual ~PlayInfo() = default;

    // Render thread; picks the loop instance once per block. A held pitch
    // inside the stretch its last block found renders here with one kernel
    // call; every other block goes on through its mode's driver.
    [[gnu::always_inline]] inline int render(const DSPContext& ctx, float* const* out, int offset, int frames,
                                             unsigned char& channels, Oscillator::PlayState& state,
                                             const float* const* mod, Oscillator::Modulation modulation,
                                             short rootScale) {
        const int n = block(ctx, out, offset, frames, channels, state, mod, modulation, rootScale);
        // Where the next block starts reading, for prefetchFrames(). Only
        // an address: it is never read through. A position outside the
        // frames a wave can hold (or not a number) points at frame 0.
        const double at = state.position;
        const std::int64_t frame = at >= 0 && at < 4294967296.0 ? std::int64_t(at) : 0;
        ahead = reinterpret_cast<std::uintptr_t>(data->channel(0)) + sizeof(float) * std::uintptr_t(frame);
        return n;
    }

    [[gnu::always_inline]] inline int block(const DSPContext& ctx, float* const* out, int offset, int frames,
                                            unsigned char& channels, Oscillator::PlayState& state,
                                            const float* const* mod, Oscillator::Modulation modulation,
                                            short rootScale) {
        if (previousLoop != loop) [[unlikely]]
            return leaving(ctx, out, offset, frames, channels, state, mod, modulation, rootScale);
        return play(ctx, out, offset, frames, channels, state, mod, modulation, rootScale);
    }

    [[gnu::always_inline]] inline int play(const DSPContext& ctx, float* const* out, int offset, int frames,
                                           unsigned char& channels, Oscillator::PlayState& state,
                                           const float* const* mod, Oscillator::Modulation modulation,
                                           short rootScale) {
        // The wave's facts (frame count, block) are seldom in the cache by a
        // voice's turn: ask for them before the loops and the pitch, which
        // do not need them, so they arrive while that work runs.
        __builtin_prefetch(data);
        const Wave::Loop& current = loop_of(*info, loop);
        const BlockStart start{current, previousLoop == loop ? current : loop_of(*info, previousLoop), rateOf(ctx),
                               referenceOf(rootScale)};
        loopAhead = reinterpret_cast<std::uintptr_t>(&start.current);
        if (start.current.repeat == 0) repeats = 0;
        const auto sel = std::uint8_t(modulation);
        // A pitch that stands still over the call (a bend held off centre,
        // a glide at its target) plays as a held one: the same steps, without
        // a buffer of them.
        const bool held = modulation == Oscillator::Modulation::HeldPitch ||
                          (sel == 1 && frames > 0 && SteadySteps::allEqual(mod[0], frames));
        if (!(sel == 0 || held)) return renderMoving(ctx, out, offset, frames, channels, state, mod, sel, start);
        const float value = sel == 0 ? 0.0f : mod[0][0];
        const float octaves = value - start.reference;
        if (!(octaves == heldOffset && start.rate == heldRate)) {
            heldOffset = octaves;
            heldRate = start.rate;
            heldStep = pitchStep(octaves, start.rate);
            grid = SteadySteps::Grid(heldStep);
        }
        if (stretch.holds(start.current, start.previous, range, data->frames, repeats)) {
            const unsigned char c = std::min(channels, info->channels);
            const bool done = mode == InterpolationMode::Hermite ? stretchBlock<InterpolationMode::Hermite>(
                                                                       out, c, offset, frames, state)
                                                                 : stretchBlock<InterpolationMode::Linear>(
                                                                       out, c, offset, frames, state);
            channels = c;
            if (done) return frames;
        }
        return renderHeld(ctx, out, offset, frames, channels, state, value, octaves, start);
    }

    const Wave::DataInfo* info;
    const Wave::Data* data;
    // The frame of channel 0 where the last block ended, as an address
    // (see render), and the bytes from one channel to the next.
    std::uintptr_t ahead = 0;
    Wave::Range range;
    std::uint64_t loop;
    std::uint64_t previousLoop;
    std::uint32_t repeats = 0;
    // The step of the last held pitch, which a note held still asks for
    // every block; an offset that is not a number never matches.
    float heldOffset = std::numeric_limits<float>::quiet_NaN();
    float heldRate = 0.0f;
    float heldStep = 1.0f;
    const InterpolationMode mode;
    // 0 for one channel, or for a wave too long for the hint.
    const std::uint32_t channelBytes;
    // The loop the last block played, as an address (see render): the
    // wave's loops live apart from its facts, and every block reads its
    // loop first.
    std::uintptr_t loopAhead = 0;
    // What the held step's sums need to stay exact.
    SteadySteps::Grid grid{heldStep};
    // Where blocks at a held step last went straight: the next such block
    // there needs only the check that nothing it was found under moved.
    // Only the blocked kernels (linear, Hermite) find one.
    StraightStretch stretch;

protected:
    // Wave frames per output frame at no pitch offset, and the offset in
    // octaves of the wave's own pitch.
    float rateOf(const DSPContext& ctx) const noexcept {
        return float(ctx.ratioToRate) * (float(info->rate) / 44100.0f);
    }
    float referenceOf(short rootScale) const noexcept {
        return float(int(rootScale) * int(info->root) - int(info->fine)) / 1200.0f;
    }

    // The blocks after a release into another loop. The note reads its
    // frames through the zone of the loop it left, as it did before the
    // release: released inside the zone, it reads on there as the loop had
    // them (plainly read, they would step by the difference) and fades
    // out of the loop through its end. Once the note comes to where the new
    // loop acts (its bounds, where it wraps or turns, and its own zone), the
    // new loop's zone serves its wraps from then on. The block goes in
    // pieces that stop short of there; where the two meet, the new loop
    // wins. Render thread.
    [[gnu::noinline]] int leaving(const DSPContext& ctx, float* const* out, int offset, int frames,
                                  unsigned char& channels, Oscillator::PlayState& state, const float* const* mod,
                                  Oscillator::Modulation modulation, short rootScale) {
        const auto sel = std::uint8_t(modulation);
        // The buffers the call reads (the pitch, and the loop's for the
        // loop modulations), from the piece's first frame on.
        const int buffers = sel == 0 ? 0 : sel >= 2 && sel <= 4 ? sel : 1;
        const float* from[4] = {};
        int done = 0;
        for (;;) {
            for (int k = 0; k < buffers; ++k) from[k] = mod[k] + done;
            const float* const* m = buffers > 0 ? from : mod;
            const int rest = frames - done;
            if (rest <= 0) return play(ctx, out, offset, frames, channels, state, mod, modulation, rootScale);
            const int n = oldZoneFrames(ctx, state, rest, m, sel, rootScale);
            if (n <= 0) {
                previousLoop = loop;
                return done + play(ctx, out, offset + done, rest, channels, state, m, modulation, rootScale);
            }
            const int r = play(ctx, out, offset + done, n, channels, state, m, modulation, rootScale);
            done += r;
            if (r < n || done == frames) return done;
        }
    }

    // How many of the next `frames` frames may still read through the old
    // loop's zone: none when it has none, all when the new loop acts
    // nowhere, else those whose steps cannot bring the position to where
    // it acts. The steps are bounded by the highest pitch of the frames,
    // the new loop's bounds by the lowest and highest offsets a loop
    // modulation gives them.
    int oldZoneFrames(const DSPContext& ctx, const Oscillator::PlayState& state, int frames,
                      const float* const* mod, std::uint8_t sel, short rootScale) const noexcept {
        if (XFade(loop_of(*info, previousLoop)).empty()) return 0;
        const double p = state.position;
        // How far the position is from where the new loop acts.
        double gap = HUGE_VAL;
        auto keepFrom = [&gap, p](double lo, double hi) {
            gap = std::min(gap, p < lo ? lo - p : p > hi ? p - hi : 0.0);
        };
        const Wave::Loop& next = loop_of(*info, loop);
        if (const XFade zone(next); !zone.empty()) {
            // The positions whose kernel reads a frame of the zone.
            const double reach = double(_interpolationPadding[int(mode)]);
            keepFrom(double(zone.window.start) - reach, double(zone.window.end) + reach);
        }
        if (next.mode >= Wave::LoopBase::Forward && next.mode <= Wave::LoopBase::Bidirectional) {
            double s[2] = {double(next.start), double(next.start)}, e[2] = {double(next.end), double(next.end)};
            if (sel >= 2 && sel <= 4) {
                // The bounds as the driver moves and clamps them, lowest
                // and highest (its clamps keep their order).
                const double rs = range.start, re = range.end;
                auto offsets = [&](const float* m) {
                    const auto [lo, hi] = std::minmax_element(m, m + frames);
                    return std::pair{double(*lo), double(*hi)};
                };
                const auto [sl, sh] = offsets(mod[1]);
                s[0] = std::clamp(s[0] + sl, rs, re - 2), s[1] = std::clamp(s[1] + sh, rs, re - 2);
                if (sel == 2) {
                    s[0] = std::min(s[0], e[0] - 1), s[1] = std::min(s[1], e[0] - 1);
                } else {
                    const auto [el, eh] = offsets(mod[2]);
                    e[0] = std::min(std::max(e[0] + el, s[0] + 1), re - 1);
                    e[1] = std::min(std::max(e[1] + eh, s[1] + 1), re - 1);
                }
            }
            keepFrom(s[0], s[1]);
            keepFrom(e[0], e[1]);
        }
        if (gap == HUGE_VAL) return frames;
        // The largest step of the frames, with room for the rounding of
        // the power and of the sums of the steps, and for the frame a
        // reversed note at the range's end steps back by first.
        float top = 0;
        if (sel == 5) top = mod[0][0];
        else if (sel >= 1) top = *std::max_element(mod[0], mod[0] + frames);
        const double step = double(pitchStep(top - referenceOf(rootScale), rateOf(ctx))) * 1.001;
        const double room = gap - 2;
        if (!(room > 0) || !(step >= 0)) return 0;
        return room >= double(frames) * step ? frames : int(room / step);
    }

    // A held block in the stretch, or one that runs from it through the
    // loop's end.
    template <InterpolationMode M>
    [[gnu::always_inline]] inline bool stretchBlock(float* const* out, unsigned char c, int offset, int frames,
                                                    Oscillator::PlayState& state) {
        if (stretch_block<M>(stretch, grid, *data, out, c, offset, frames, state, heldStep)) return true;
        return wrapBlock<M>(out, c, offset, frames, state);
    }
    // Out of the common block's way: the few blocks that reach the loop's
    // end would otherwise cost every block the registers this one needs.
    template <InterpolationMode M>
    [[gnu::noinline]] bool wrapBlock(float* const* out, unsigned char c, int offset, int frames,
                                     Oscillator::PlayState& state) {
        return stretch_wrap_block<M>(stretch, grid, *data, out, c, offset, frames, state, heldStep, repeats);
    }

    // The mode's driver for a block at a held pitch (the step in heldStep)
    // and for one whose pitch moves.
    virtual int renderHeld(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
                           Oscillator::PlayState& state, float value, float octaves, const BlockStart& start) = 0;
    virtual int renderMoving(const DSPContext& ctx, float* const* out, int offset, int frames,
                             unsigned char& channels, Oscillator::PlayState& state, const float* const* mod,
                             std::uint8_t sel, const BlockStart& start) = 0;
};

template <InterpolationMode M>
class RamPlayInfo final : public PlayInfo {
public:
    RamPlayInfo(const Wave::DataInfo* info, const Wave::Data* data, Wave::Range range, std::uint64_t loop) noexcept
        : PlayInfo(info, data, range, loop, M) {}

protected:
    int renderHeld(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
                   Oscillator::PlayState& state, float value, float octaves, const BlockStart& start) override {
        BufferPitch<no_data<float>> pitch{{}, start.rate, start.reference, value, octaves, heldStep};
        return ram_render_loop<0, M>(ctx, *info, *data, range, start.current, start.previous, repeats, out, channels,
                                     offset, frames, state, pitch, nullptr, &stretch);
    }

    int renderMoving(const DSPContext& ctx, float* const* out, int offset, int frames, unsigned char& channels,
                     Oscillator::PlayState& state, const float* const* mod, std::uint8_t sel,
                     const BlockStart& start) override {
        ChunkedPitch pitch(mod[0], frames, start.rate, start.reference);
        const float* const* lmod = mod + 1;
        const Wave::Loop& current = start.current;
        const Wave::Loop& previous = start.previous;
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
    return holdsRamData(state) ? int(state._As<PlayInfo>()->mode) : -1;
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

void RamSampleOscillator::prefetchFrames(const PlayState& state) noexcept {
    if (state.deleter != &ram_play_deleter) return;
    const PlayInfo* info = state._As<PlayInfo>();
    // The first lines of the first two channels: the rest follow in the
    // kernel's shadow. And the loop the block reads before its pitch.
    const char* at = reinterpret_cast<const char*>(info->ahead);
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    __builtin_prefetch(at + 128);
    __builtin_prefetch(reinterpret_cast<const char*>(info->loopAhead));
    if (const std::size_t next = info->channelBytes) {
        __builtin_prefetch(at + next);
        __builtin_prefetch(at + next + 64);
        __builtin_prefetch(at + next + 128);
    }
}

void RamSampleOscillator::leaveSlice(PlayState& state) noexcept {
    if (PlayInfo* info = record(state)) {
        info->range = Wave::Range(info->info->start, info->info->end);
        info->loop = info->previousLoop = NoLoop;
    }
}

void RamSampleOscillator::update(PlayState& state, unsigned long loop) {
    PlayInfo* info = record(state);
    if (!info || loop == info->loop) return;
    // A loop the note has passed in its way of travel stays behind it, as
    // one behind a start does: the driver would wrap or turn into it at once.
    std::uint64_t next = loop;
    const Wave::Loop& L = loop_of(*info->info, next);
    const bool behind = std::signbit(state.direction) ? state.position < double(L.start)
                                                      : state.position >= double(L.end);
    if (L.mode >= Wave::LoopBase::Forward && L.mode <= Wave::LoopBase::Bidirectional && behind) next = NoLoop;
    if (next == info->loop) return;
    // Another loop counts its own passes. previousLoop keeps the zone the
    // note reads through until leaving() lets it go.
    info->loop = next;
    info->repeats = 0;
}

} // namespace ZEZuvu::Synth
