#include "plugin/synth/sola.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "plugin/dspcontext.h"

namespace ZEZuvu::Synth {
namespace {

KRLib::Logger logger("SOLA");

template <typename... A>
void debug(std::string_view format, const A&... args) {
    if (logger.enabled(KRLib::Logger::DEBUG)) logger._Print0(KRLib::Logger::DEBUG, format, args...);
}

using Future = KRLib::Async::Future<int, unsigned char>;
using StepFuture = KRLib::Async::Future<KRLib::Async::StopIteration, int, unsigned char>;

// The totals only feed the log; a note held for hours wraps them instead
// of overflowing.
void addTo(std::int32_t& total, int n) noexcept {
    total = std::int32_t(std::uint32_t(total) + std::uint32_t(n));
}

// Whole frames of `ms` milliseconds at `rate`, truncated and kept within
// [0, limit] before the conversion, whatever the rate holds.
int framesOf(double ms, double rate, int limit) noexcept {
    const double f = ms * rate / 1000.0;
    if (!(f > 0)) return 0;
    return f < double(limit) ? int(f) : limit;
}

} // namespace

// ---- Block parameters ----

float SolaOscillator::ratio(double hostTempo, float waveTempo) noexcept {
    if (!(waveTempo > 0) || !std::isfinite(waveTempo)) return 1.0f;
    if (!(hostTempo > 0) || !std::isfinite(hostTempo)) return 1.0f;
    const float r = float(hostTempo / double(waveTempo));
    return r < MaxRatio ? r : MaxRatio;
}

int SolaOscillator::overlapLength(unsigned quality, double samplerate) noexcept {
    const int q = int(std::min(quality, 6u));
    const double ms = std::min(12 + 4 * std::max(q - 1, 0), 32);
    int frames = framesOf(ms, samplerate, SolaState::OverlapFrames);
    if (frames <= 15) frames = 16;
    return std::min(frames & ~7, SolaState::OverlapFrames);
}

SolaOscillator::BlockParameters SolaOscillator::parameters(float r, unsigned quality, double samplerate) noexcept {
    // The sequence and seek lines run from 90 ms and 20 ms at ratio 0.5 to
    // 40 ms and 15 ms at ratio 2 and stay there beyond.
    constexpr double autoseq_at_min = 90, autoseq_at_max = 40;
    constexpr double autoseek_at_min = 20, autoseek_at_max = 15;
    BlockParameters p;
    p.ratio = r;
    p.overlap = overlapLength(quality, samplerate);

    double seekMs = 21.666666666666668 - 3.3333333333333335 * double(r);
    if (seekMs > autoseek_at_min) seekMs = autoseek_at_min;
    if (seekMs < autoseek_at_max) seekMs = autoseek_at_max;
    // Every need must fit the input planes; only rates far above 96 kHz
    // reach these limits.
    p.seek = framesOf(std::trunc(seekMs + 0.5), samplerate, SolaState::OverlapFrames);

    double seqMs = 106.66666666666667 - 33.333333333333336 * double(r);
    if (seqMs > autoseq_at_min) seqMs = autoseq_at_min;
    if (seqMs < autoseq_at_max) seqMs = autoseq_at_max;
    p.sequence = std::max(framesOf(std::trunc(seqMs + 0.5), samplerate, SolaState::PlaneFrames), 2 * p.overlap);
    p.sequence = std::min(p.sequence, SolaState::PlaneFrames - p.seek);
    return p;
}

// ---- State ----

static_assert(SolaOscillator::SolaState::Bytes <= StatePool::BlockBytes, "the state does not fit a pool block");

SolaOscillator::SolaState::SolaState(StateMemory& memory, StateRoot<AbstractSampleOscillator> osc,
                                     const Wave::DataInfo& info, std::uint8_t quality)
    : oscillator(std::move(osc)), playState(memory.make<PlayState>()), info(&info),
      input(memory.floats(2 * PlaneFrames)), overlap(memory.floats(2 * OverlapFrames)),
      channels{input.get(), input.get() + PlaneFrames}, quality(quality) {}

SolaOscillator::SolaState::~SolaState() = default;

void SolaOscillator::SolaState::padPlanes(int channelCount) noexcept {
    for (int ch = 0; ch < channelCount; ++ch) std::fill(plane(ch) + fill, plane(ch) + PlaneFrames, 0.0f);
    fill = PlaneFrames;
}

int SolaOscillator::SolaState::best_overlap(int head, int seek, int channelCount) const {
    const int L = overlapLength;
    const int S = seek;
    auto score = [&](int i) {
        double correlation = 0, energy = 0;
        for (int c = 0; c < channelCount; ++c) {
            const float* x = plane(c) + head + i;
            const float* m = tail(c);
            for (int k = 0; k < L; k += 2) {
                const float product = x[k] * m[k] + x[k + 1] * m[k + 1];
                const float power = x[k] * x[k] + x[k + 1] * x[k + 1];
                correlation += double(product);
                energy += double(power);
            }
        }
        if (energy < 1e-9) energy = 1.0;
        const double d = double(2 * i - S - 1) / double(S);
        return (correlation / std::sqrt(energy) + double(0.1f)) * (1.0 - 0.25 * d * d);
    };

    double best = DBL_MIN, secondScore = DBL_MIN;
    int bestOffset = 8, secondOffset = 8;
    if (S >= 26) {
        for (int i = 16; i < S - 9; i += 16) {
            const double s = score(i);
            if (s > best) {
                secondOffset = bestOffset;
                secondScore = best;
                best = s;
                bestOffset = i;
            } else if (s > secondScore) {
                secondOffset = i;
                secondScore = s;
            }
        }
    }
    int result = bestOffset;
    for (const int centre : {bestOffset, secondOffset}) {
        const int end = std::min(centre + 9, S);
        for (int i = centre - 8; i < end; ++i) {
            if (i == centre) continue;
            const double s = score(i);
            if (s > best) {
                best = s;
                result = i;
            }
        }
    }
    return result;
}

// One pass of the block job per step of the repeat loop. The job is copied
// into the continuation when the inner oscillator's future is pending, so
// everything that must outlive a pass lives in the state.
template <typename W>
struct SolaOscillator::SolaState::Job {
    // The least input asked of the inner reader at a time.
    static constexpr int MinRequest = 1024;

    SolaState* s;
    const DSPContext* ctx;
    PlayState* outer;
    int requested;
    int done;
    W write;
    int c;
    BlockParameters p;

    StepFuture operator()() {
        using KRLib::Async::StopIteration;
        int need = 0;
        bool waited = false, moved = false;
        if (done < requested && !outer->ended) {
            int head = s->kept;
            while (done < requested && !outer->ended && s->fill - head >= need) {
                if (!perform(head, need)) {
                    waited = true;
                    break;
                }
            }
            if (head > s->kept) {
                const int drop = head - s->kept;
                const int keep = std::max(s->fill - drop, 0);
                for (int ch = 0; ch < c; ++ch) std::memmove(s->plane(ch), s->plane(ch) + drop, sizeof(float) * keep);
                s->fill = keep;
                moved = true;
                if (s->exhausted) {
                    s->inputEnd -= drop;
                    s->padPlanes(c);
                }
            }
        }
        // With the input run out, a phase that still waits after a pass
        // that moved nothing can never proceed: what is left is silence.
        if (done < requested && s->exhausted && waited && !moved) outer->ended = true;
        const int room = PlaneFrames - s->fill;
        // A full plane with an unmet need cannot happen with the block
        // parameters' limits; ending the block keeps the call finite anyway.
        if (done == requested || outer->ended || (room <= 0 && !s->exhausted)) {
            debug("End block ({}:{})", s->inputTotal, s->outputTotal);
            return StepFuture(std::in_place, StopIteration::yes, done, static_cast<unsigned char>(c));
        }
        if (s->exhausted) return StepFuture(std::in_place, StopIteration::no, 0, static_cast<unsigned char>(0));
        // A streamed note asks for what the waiting phase lacks, not for the
        // whole room: it then plays its first blocks from the preloaded
        // frames instead of waiting for the disk to fill a plane. The
        // splices depend on the frames only, not on how they arrive.
        const int ask = s->streamed ? std::clamp(std::max(need - (s->fill - s->kept), MinRequest), 1, room) : room;
        SolaState* state = s;
        const int channelCount = c;
        return s->oscillator
            ->asyncRender(*ctx, s->channels, s->fill, ask, static_cast<unsigned char>(c), *s->playState, nullptr,
                          Modulation::None, 0)
            .then([state, room = ask, channelCount](int n, unsigned char) {
                n = std::clamp(n, 0, room);
                state->fill += n;
                state->received += std::uint64_t(n);
                addTo(state->inputTotal, n);
                debug("Add {} frames", n);
                if (n < room) {
                    // The wave has run out; the note plays what is buffered.
                    state->exhausted = true;
                    state->inputEnd = state->fill;
                    state->padPlanes(channelCount);
                }
                return StepFuture(std::in_place, StopIteration::no, 0, static_cast<unsigned char>(0));
            });
    }

    // The input is played out once the frame the output would take next
    // lies at or past its end.
    bool pastTheEnd(int at) const noexcept { return s->exhausted && at >= s->inputEnd; }

    void wrote(int n) noexcept {
        done += n;
        addTo(s->outputTotal, n);
        s->heard += double(n) * double(p.ratio);
    }

    // Runs the current phase once; false when it waits for `need` frames.
    bool perform(int& head, int& need) {
        const int L = s->overlapLength;
        const int available = s->fill - head;
        switch (s->phase) {
        case Start:
            s->skip = -(float(L) * p.ratio + 0.5f);
            [[fallthrough]];
        case Copy: {
            const int t = p.sequence - 2 * L;
            if (s->progress >= t) {
                s->phase = Capture;
                return true;
            }
            if (available < t) {
                need = t;
                return false;
            }
            const int at = head + s->progress;
            if (pastTheEnd(at)) {
                s->phase = Tail;
                return true;
            }
            int n = std::min(requested - done, t - s->progress);
            if (s->exhausted) n = std::min(n, s->inputEnd - at);
            for (int ch = 0; ch < c; ++ch) write(ch, done, s->plane(ch) + at, n);
            s->progress += n;
            wrote(n);
            if (s->progress >= t) s->phase = Capture;
            return true;
        }
        case Capture:
            if (pastTheEnd(head + s->progress)) {
                s->phase = Tail;
                return true;
            }
            if (available < s->progress + L) {
                need = s->progress + L;
                return false;
            }
            for (int ch = 0; ch < c; ++ch)
                std::memcpy(s->tail(ch), s->plane(ch) + head + s->progress, sizeof(float) * L);
            s->skip += float(p.sequence - L) * p.ratio;
            s->phase = Skip;
            return true;
        case Skip: {
            // A negative skip goes back into the frames kept since the last
            // search, so the deficit is not lost; what cannot be reached
            // now stays in the skip for the next cycles.
            int n = int(s->skip);
            n = n < 0 ? std::max(n, -s->kept) : std::min(n, available);
            s->kept = 0;
            addTo(s->skippedTotal, n);
            debug("Consume {} frames -> {} (skip) ({}:{})", n, s->skippedTotal, s->inputTotal, s->outputTotal);
            head += n;
            s->skip -= float(n);
            if (s->skip > 1.0f) {
                need = std::min(int(s->skip), PlaneFrames);
                return false;
            }
            s->phase = Search;
            s->progress = 0;
            return true;
        }
        case Search: {
            if (available < L + p.seek) {
                need = L + p.seek;
                return false;
            }
            if (available < 2 * L) {
                need = 2 * L;
                return false;
            }
            const int b = s->best_overlap(head, p.seek, c);
            const float length = float(L);
            for (int ch = 0; ch < c; ++ch) {
                float* m = s->tail(ch);
                const float* x = s->plane(ch) + head + b;
                float fadeIn = 0.0f, fadeOut = length;
                for (int k = 0; k < L; ++k) {
                    m[k] = (m[k] * fadeOut + x[k] * fadeIn) / length;
                    fadeIn += 1.0f;
                    fadeOut -= 1.0f;
                }
            }
            addTo(s->skippedTotal, b);
            s->skip -= float(L + b);
            debug("Consume {} frames (overlap) -> {} ({}:{})", L, s->skippedTotal, s->inputTotal, s->outputTotal);
            head += L + b;
            s->kept = L + b;
            s->phase = Crossfade;
            s->progress = 0;
            need = 0;
            return true;
        }
        case Crossfade: {
            const int n = std::max(std::min(requested - done, L - s->progress), 0);
            for (int ch = 0; ch < c; ++ch) write(ch, done, s->tail(ch) + s->progress, n);
            s->progress += n;
            wrote(n);
            if (s->progress >= L) {
                s->phase = Copy;
                s->progress = 0;
            }
            return true;
        }
        case Tail: {
            const double owed = double(s->received) - s->heard;
            if (!(owed > 0)) {
                outer->ended = true;
                return false;
            }
            const int n = int(std::min(double(requested - done), std::ceil(owed / double(p.ratio))));
            for (int ch = 0; ch < c; ++ch) write.silence(ch, done, n);
            wrote(n);
            return true;
        }
        default:
            s->phase = Copy;
            return true;
        }
    }
};

template <typename W>
Future SolaOscillator::SolaState::process(const DSPContext& ctx, int frames, int channelCount, PlayState& state,
                                          float r, W write) {
    const BlockParameters p = parameters(r, quality, ctx.samplerate);
    overlapLength = p.overlap;
    Job<W> job{this, &ctx, &state, std::max(frames, 0), 0, write, channelCount, p};
    return KRLib::Async::repeat(std::move(job));
}

namespace {

// Copies frames into the caller's channel buffers from the block offset on.
struct OutputWriter {
    float* out[2];
    int offset;
    void operator()(int channel, int at, const float* source, int count) const noexcept {
        std::memcpy(out[channel] + offset + at, source, sizeof(float) * std::size_t(count));
    }
    void silence(int channel, int at, int count) const noexcept {
        std::fill_n(out[channel] + offset + at, count, 0.0f);
    }
};

} // namespace

Future SolaOscillator::SolaState::render(const DSPContext& ctx, float* const* out, int offset, int frames,
                                         unsigned char channelCount, PlayState& state, const float* const*,
                                         Modulation, short) {
    const float r = SolaOscillator::ratio(ctx.tempo, info->tempo);
    const int c = std::min({int(info->channels), int(channelCount), 2});
    OutputWriter writer{{nullptr, nullptr}, offset};
    for (int ch = 0; ch < c; ++ch) writer.out[ch] = out[ch];
    return process(ctx, frames, c, state, r, writer);
}

// ---- Oscillator ----

namespace {

struct SolaStateDeleter final : Oscillator::PlayState::_Deleter {
    void operator()(Oscillator::PlayState* state) const noexcept override {
        state->_As<SolaOscillator::SolaState>()->~SolaState();
    }
};

const Oscillator::PlayState::_Deleter* solaDeleter() noexcept {
    static const SolaStateDeleter pvstate_deleter;
    return &pvstate_deleter;
}

} // namespace

KRLib::Logger& SolaOscillator::log() noexcept { return logger; }

SolaOscillator::SolaState* SolaOscillator::record(PlayState& state) noexcept {
    return state.deleter == solaDeleter() ? state._As<SolaState>() : nullptr;
}

const SolaOscillator::SolaState* SolaOscillator::record(const PlayState& state) noexcept {
    return state.deleter == solaDeleter() ? state._As<SolaState>() : nullptr;
}

bool SolaOscillator::init(const DSPContext& ctx, PlayState& state, Trigger trigger,
                          const Oscillator* previous) const {
    state.clear();
    const bool fresh = Oscillator::init(ctx, state, trigger, previous);
    try {
        const Binding b = wave(state, trigger.note);
        StateMemory memory(pool, SolaState::Bytes);
        if (!memory) {
            // The pool is spent: the note does not start.
            state.clear();
            return fresh;
        }
        SolaState* s = state._Construct<SolaState>(memory, makeInnerOscillator(memory, *streamer, b), *b.info,
                                                   trigger.quality);
        s->streamed = b.source != nullptr;
        state.deleter = solaDeleter();
        if (!startInnerOscillator(ctx, *s->oscillator, *s->playState, trigger)) {
            // Nothing to read (no stream buffer was free): the note does not start.
            state.clear();
            return fresh;
        }
    } catch (...) {
        // A half-built note must never be rendered.
        state.clear();
        throw;
    }
    return fresh;
}

int SolaOscillator::render(const DSPContext&, float* const*, int, int, unsigned char&, PlayState&,
                           const float* const*, Modulation, short) const {
    return 0;
}

Future SolaOscillator::asyncRender(const DSPContext& ctx, float* const* out, int offset, int frames,
                                   unsigned char channels, PlayState& state, const float* const* mod,
                                   Modulation modulation, short rootScale) const {
    SolaState* s = record(state);
    if (!s) {
        if (state.active())
            return KRLib::Async::make_exception_future<int, unsigned char>(
                std::make_exception_ptr(std::runtime_error("State not initialized")));
        return KRLib::Async::make_ready_future<int, unsigned char>(0, static_cast<unsigned char>(0));
    }
    return s->render(ctx, out, offset, frames, channels, state, mod, modulation, rootScale);
}

double SolaOscillator::position(const PlayState& state) const {
    const SolaState* s = record(state);
    if (!s || !state.active()) return 0.0;
    return innerPosition(*s->oscillator, *s->playState);
}

void SolaOscillator::update(PlayState& state, unsigned long loop) {
    SolaState* s = record(state);
    if (s && state.active()) s->oscillator->update(*s->playState, loop);
}

} // namespace ZEZuvu::Synth
