#include "plugin/synth/streamoscillator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "plugin/dspcontext.h"
#include "plugin/synth/streamrenderloop.h"

namespace ZEZuvu::Synth {

const float StreamOscillator::dummy = 0.0f;

StreamOscillator::Cursor& StreamOscillator::Cursor::operator++() noexcept {
    followPitch(*input - reference, lastPitch, step, rate);
    position += double(step);
    ++index;
    if (input != &dummy) ++input;
    return *this;
}

namespace {

static_assert(sizeof(StreamOscillator::TBuffer<InterpolationMode::Sinc128>) <= Oscillator::PlayState::StorageSize);
static_assert(alignof(StreamOscillator::TBuffer<InterpolationMode::Sinc128>) <= 8);

// Destroys the play record in a state's storage; its stream buffer goes
// back to the streamer's pool.
class StreamBufferDeleter final : public Oscillator::PlayState::_Deleter {
public:
    void operator()(Oscillator::PlayState* state) const noexcept override {
        state->_As<StreamOscillator::Buffer>()->~Buffer();
    }
};

const StreamBufferDeleter buffer_deleter;


template <InterpolationMode M>
void construct(Oscillator::PlayState& state, Wave::Streamer::Buffer&& stream, const StreamWaveSelection& sel,
               std::uint32_t preload, std::uint32_t first) {
    state._Construct<StreamOscillator::TBuffer<M>>(std::move(stream), sel.info, sel.data, preload, first);
    state.deleter = &buffer_deleter;
}

// Where the stream starts and how many play frames come from memory.
struct Plan {
    std::uint32_t start = 0;
    std::uint32_t preload = 0;
    bool loop = false;
};

Plan plan(const Wave::Range& range, const Wave::LoopBase& loop, std::uint32_t D, std::uint32_t P, bool reversed) {
    Plan p;
    const std::int64_t rs = range.start, re = range.end, d = D, pad = P;
    if (D <= 2 * P) {
        // Too little in memory to leave it with the kernel's reach: the
        // whole note comes from the stream.
        p.start = reversed ? range.end : range.start;
        p.preload = 0;
        return p;
    }
    std::int64_t preload = d - pad;
    std::int64_t S = reversed ? re - d + 2 * pad : rs + d - 2 * pad;
    if (loop.mode != Wave::LoopBase::None) {
        // The preloaded frames know nothing of the loop: where it takes
        // effect inside them, the streamer takes over before.
        if (!reversed && std::int64_t(loop.end) <= S) {
            S = std::min(rs, std::int64_t(loop.end) - pad);
            preload = std::min(pad + S - rs, d - pad);
        } else if (reversed && std::int64_t(loop.start) >= S) {
            S = std::min(re, std::int64_t(loop.start) + pad);
            preload = std::min(pad + re - S, d - pad);
        }
    }
    p.start = std::uint32_t(std::clamp<std::int64_t>(S, 0, 0xFFFFFFFFll));
    p.preload = std::uint32_t(std::max<std::int64_t>(preload, 0));
    return p;
}

} // namespace

StreamOscillator::Buffer* StreamOscillator::record(PlayState& state) noexcept {
    return state.deleter == &buffer_deleter ? state._As<Buffer>() : nullptr;
}

const StreamOscillator::Buffer* StreamOscillator::record(const PlayState& state) noexcept {
    return state.deleter == &buffer_deleter ? state._As<Buffer>() : nullptr;
}

bool StreamOscillator::init(const DSPContext& ctx, PlayState& state, Trigger trigger,
                            const Oscillator* previous) const {
    const bool wasActive = state.active();
    state.clear();
    Oscillator::init(ctx, state, trigger, previous);
    const bool reversed = state.reversed();
    if (streamer->available() == 0) {
        // Every stream buffer is taken: the note does not start, and the
        // render thread, where notes start, must not throw.
        state.clear();
        return false;
    }
    try {
        StreamWaveSelection sel = wave(state, trigger.note);
        if (!sel.stream || !sel.info || !sel.data) {
            state.clear();
            return false;
        }
        const unsigned q = std::min<unsigned>(trigger.quality, 6);
        const std::uint32_t P = _interpolationPadding[q];
        const std::uint32_t D = sel.data->frames;

        const Wave::Loop* loop = &sel.info->loop(sel.loop);
        // A loop outside the range, or one without frames, plays as no loop.
        if (loop->end > sel.range.end || loop->start < sel.range.start ||
            (loop->mode != Wave::LoopBase::None && loop->end <= loop->start))
            loop = &sel.info->loop(NoLoop);
        Plan p = plan(sel.range, *loop, D, P, reversed);
        // A start past what memory covers: the stream begins at the start,
        // P frames early for the kernel's reach, and plays all of the note.
        const std::uint32_t length = sel.range.end - sel.range.start;
        const std::uint32_t offset = std::min(startFrames(trigger.start, sel.info->rate), length);
        if (offset > 0 && offset >= p.preload) {
            const std::uint32_t lead = std::max(offset, P) - P;
            p.start = reversed ? sel.range.end - lead : sel.range.start + lead;
            p.preload = 0;
            // A start behind the loop plays on without it, as from memory.
            if (loop->mode != Wave::LoopBase::None &&
                (reversed ? sel.range.end - offset < loop->start : sel.range.start + offset >= loop->end))
                loop = &sel.info->loop(NoLoop);
        }

        const std::uint32_t first = reversed ? sel.range.end - 1 : sel.range.start;
        Wave::Streamer::Buffer stream =
            streamer->trigger(sel.range, *loop, std::move(sel.stream), p.start, P, reversed ? -1 : 1);
        switch (q) {
        case 0: construct<InterpolationMode::Default>(state, std::move(stream), sel, p.preload, first); break;
        case 1: construct<InterpolationMode::Linear>(state, std::move(stream), sel, p.preload, first); break;
        case 2: construct<InterpolationMode::Hermite>(state, std::move(stream), sel, p.preload, first); break;
        case 3: construct<InterpolationMode::Sinc16>(state, std::move(stream), sel, p.preload, first); break;
        case 4: construct<InterpolationMode::Sinc32>(state, std::move(stream), sel, p.preload, first); break;
        case 5: construct<InterpolationMode::Sinc64>(state, std::move(stream), sel, p.preload, first); break;
        default: construct<InterpolationMode::Sinc128>(state, std::move(stream), sel, p.preload, first); break;
        }
        state.position = double(offset);
    } catch (...) {
        // A note that could not start leaves nothing behind to render.
        state.clear();
        throw;
    }
    return !wasActive;
}

int StreamOscillator::render(const DSPContext&, float* const*, int, int, unsigned char&, PlayState&,
                             const float* const*, Modulation, short) const {
    return 0;
}

KRLib::Async::Future<int, unsigned char> StreamOscillator::asyncRender(const DSPContext& ctx, float* const* out,
                                                                       int offset, int frames, unsigned char channels,
                                                                       PlayState& state, const float* const* mod,
                                                                       Modulation modulation, short rootScale) const {
    if (!state.active()) return KRLib::Async::make_ready_future<int, unsigned char>(0, (unsigned char)0);
    Buffer* b = record(state);
    if (!b) {
        // Active, but started by another kind of oscillator.
        return KRLib::Async::make_exception_future<int, unsigned char>(
            std::make_exception_ptr(std::runtime_error("State not initialized")));
    }
    return b->render(ctx, out, offset, frames, channels, state, mod, modulation, rootScale);
}

double StreamOscillator::position(const PlayState& state) const {
    const Buffer* b = state.active() ? record(state) : nullptr;
    if (!b) return -1.0;
    return wavePosition(*b, state);
}

double StreamOscillator::wavePosition(const Buffer& b, const PlayState& state) noexcept {
    // The preloaded frames hold the range's frames in play order, without
    // a loop: the stream's record of what it read starts after them.
    if (state.position < double(b.preload)) {
        const auto k = std::uint32_t(state.position);
        return double(state.reversed() ? b.first - k : b.first + k);
    }
    // The ring counts play frames modulo 2^32.
    return double(b.samplePos(std::uint32_t(std::uint64_t(state.position))));
}

void StreamOscillator::update(PlayState& state, unsigned long loop) {
    Buffer* b = state.active() ? record(state) : nullptr;
    if (b) b->loop(b->info->loop(loop));
}

StreamWaveSelection SingleWaveStreamOscillator::wave(const PlayState&, const Midi::Note&) const {
    return {source->stream(), info, range, loop, data};
}

} // namespace ZEZuvu::Synth
