#include "sampler/voice.h"

#include "sampler/model.h"
#include "sampler/plugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace QX {

using ZEZuvu::Synth::NoLoop;
using Async = KRLib::Async::Future<>;

namespace voice_detail {

constexpr float PitchWeight = 0.14285715f; // 1/7
constexpr float PitchKeep = 0.85714287f;   // 6/7

Async ready() { return Async(std::in_place); }

float clampPan(float p) noexcept { return std::clamp(p, -1.0f, 1.0f); }

bool isMuted(Soloable const& s) noexcept { return s.muted != Soloable::Muted::False; }

// A transposed key added in a signed byte: anything outside 0..127 counts
// as 0, so a key pushed past the top never wraps into the bass.
std::int8_t transposed(int key, int transpose) noexcept {
    const int k = key + transpose;
    return std::int8_t(k < 0 || k > 127 ? 0 : k);
}

// Held keys that the transpose pushes past the top play nothing, as in
// note routing: a return or a glide never starts from them.
bool pastTop(int key, int transpose) noexcept { return key + transpose > 127; }

// The fade of a note that another takes over, at the context's rate; never
// none, which clicks.
int fadeFrames(ZEZuvu::DSPContext const& ctx) noexcept {
    return std::max(1, int(Voice::RetriggerFrames * ctx.ratioFromRate));
}

int firstQuality(std::initializer_list<int> chain) noexcept {
    for (int q : chain)
        if (q != 0) return q;
    return int(Quality::Draft);
}

// The share of a fade from a bound to its fade edge that a key or velocity
// has reached; differences are signed bytes and count as 0 when negative.
float fadeFactor(int reached, int width) noexcept {
    const int num = std::max(0, int(std::int8_t(reached)));
    const int den = std::max(0, int(std::int8_t(width)));
    return den == 0 ? 1.0f : float(num) / float(den);
}

constexpr int RampBlock = Voice::SubBlock;

// A one-pole glide x = x * keep + add(j), add(j) held over sub-block j,
// written frame by frame into out[0, n). The state lives in a register, not
// in the voice, so the loop is not held up by stores the compiler cannot
// prove apart from `out`. Once a step leaves x unchanged, every further step
// of the same sub-block does too (the rounded map is monotonic, so a fixed
// point stays one): the rest of the sub-block is filled at once.
template <class Add>
[[gnu::always_inline]] inline float ramp(float x, float keep, Add&& add, int n, float* out) noexcept {
    for (int pos = 0, j = 0; pos < n; pos += RampBlock, ++j) {
        const float a = add(j);
        const int end = std::min(n, pos + RampBlock);
        int i = pos;
        for (; i < end; ++i) {
            const float next = x * keep + a;
            out[i] = next;
            if (next == x) {
                ++i;
                break;
            }
            x = next;
        }
        for (; i < end; ++i) out[i] = x;
    }
    return x;
}

// Whether ramp() from x would give x on every frame: the first step of
// each sub-block leaves x where it is, and ramp() fills the rest with it.
template <class Add>
[[gnu::always_inline]] inline bool holds(float x, float keep, Add&& add, int n) noexcept {
    for (int pos = 0, j = 0; pos < n; pos += RampBlock, ++j)
        if (!(x * keep + add(j) == x)) return false;
    return n > 0;
}

// A smoothed gain stepped once per frame towards lane[j] + base (base alone
// without a lane), the target of sub-block j: the values Smooth::step gives.
template <class W>
void smoothRamp(ZEZuvu::Smooth<float, W>& g, float const* lane, float base, int n, float* out) noexcept {
    constexpr float w = W::weight;
    constexpr float keep = 1.0f - w;
    g.target = base;
    if (lane)
        g.current = ramp(g.current, keep, [&](int j) { return (g.target = lane[j] + base) * w; }, n, out);
    else
        g.current = ramp(g.current, keep, [&](int) { return base * w; }, n, out);
}

// Whether smoothRamp() would give the gain's current value on every frame;
// then only the target moves, as smoothRamp() moves it.
template <class W>
bool smoothHolds(ZEZuvu::Smooth<float, W>& g, float const* lane, float base, int n) noexcept {
    constexpr float w = W::weight;
    constexpr float keep = 1.0f - w;
    // Without a lane every sub-block steps toward the one target: the first
    // step answers for them all.
    const bool held = lane ? holds(g.current, keep, [&](int j) { return (lane[j] + base) * w; }, n)
                           : n > 0 && g.current * keep + base * w == g.current;
    if (held) g.target = lane ? lane[(n - 1) / RampBlock] + base : base;
    return held;
}

// Two smoothed gains, each as smoothRamp steps it, in one loop: their
// recursions run side by side instead of one after the other.
template <class W>
void smoothRamps(ZEZuvu::Smooth<float, W>& g, float const* gLane, float gBase, float* gOut,
                 ZEZuvu::Smooth<float, W>& h, float const* hLane, float hBase, float* hOut, int n) noexcept {
    constexpr float w = W::weight;
    constexpr float keep = 1.0f - w;
    float x = g.current, y = h.current;
    g.target = gBase;
    h.target = hBase;
    for (int pos = 0, j = 0; pos < n; pos += RampBlock, ++j) {
        const float a = (g.target = gLane[j] + gBase) * w;
        const float b = (h.target = hLane[j] + hBase) * w;
        const int end = std::min(n, pos + RampBlock);
        for (int i = pos; i < end; ++i) {
            x = x * keep + a;
            y = y * keep + b;
            gOut[i] = x;
            hOut[i] = y;
        }
    }
    g.current = x;
    h.current = y;
}

// The product of two smoothed gains on every frame, each stepped as
// smoothRamp steps it (the second without a lane), in one loop: the two
// recursions run side by side instead of one after the other.
template <class W>
void smoothProduct(ZEZuvu::Smooth<float, W>& g, float const* gLane, float gBase, ZEZuvu::Smooth<float, W>& h,
                   float hBase, float* out, int n) noexcept {
    constexpr float w = W::weight;
    constexpr float keep = 1.0f - w;
    float x = g.current, y = h.current;
    g.target = gBase;
    h.target = hBase;
    const float b = hBase * w;
    for (int pos = 0, j = 0; pos < n; pos += RampBlock, ++j) {
        const float a = gLane ? (g.target = gLane[j] + gBase) * w : gBase * w;
        const int end = std::min(n, pos + RampBlock);
        for (int i = pos; i < end; ++i) {
            x = x * keep + a;
            y = y * keep + b;
            out[i] = x * y;
        }
    }
    g.current = x;
    h.current = y;
}

// The gains smoothProduct() steps (the first with a lane), for filter 1 to
// step them in its loop and scale its output by their product; takeProduct()
// takes back where they ended, as smoothProduct() leaves the gains.
template <class W>
ZEZuvu::Filters::Biquad::OutputRamp productRamp(ZEZuvu::Smooth<float, W> const& g, float const* gLane, float gBase,
                                                ZEZuvu::Smooth<float, W> const& h, float hBase) noexcept {
    constexpr float w = W::weight;
    constexpr float keep = 1.0f - w;
    return {g.current, h.current, keep, w, gBase, hBase, gLane};
}

template <class W>
void takeProduct(ZEZuvu::Filters::Biquad::OutputRamp const& r, ZEZuvu::Smooth<float, W>& g, ZEZuvu::Smooth<float, W>& h,
                 int n) noexcept {
    g.current = r.gain;
    g.target = r.lane[(n - 1) / RampBlock] + r.base;
    h.current = r.other;
    h.target = r.otherBase;
}

// The amplitude ramp as ramp() steps it and the product of two smoothed
// gains as smoothProduct() works it out, in one loop: the recursions run
// side by side instead of one after the other. Gives the amplitude reached.
template <class W>
float ampAndProduct(float amp, float const* ampLane, float* ampOut, ZEZuvu::Smooth<float, W>& g, float const* gLane,
                    float gBase, ZEZuvu::Smooth<float, W>& h, float hBase, float* out, int n) noexcept {
    constexpr float w = W::weight;
    constexpr float keep = 1.0f - w;
    float a = amp, x = g.current, y = h.current;
    g.target = gBase;
    h.target = hBase;
    const float b = hBase * w;
    for (int pos = 0, j = 0; pos < n; pos += RampBlock, ++j) {
        const float s = ampLane[j] * PitchWeight;
        const float c = (g.target = gLane[j] + gBase) * w;
        const int end = std::min(n, pos + RampBlock);
        for (int i = pos; i < end; ++i) {
            a = a * PitchKeep + s;
            ampOut[i] = a;
            x = x * keep + c;
            y = y * keep + b;
            out[i] = x * y;
        }
    }
    g.current = x;
    h.current = y;
    return a;
}

// The per-frame pitch (the smoothed pitch lane over the glide, as the pass
// steps them) together with the amplitude ramp and one or two smoothed
// gains as smoothRamp steps them, in one loop. The gains start from the
// values given and leave them alone: the output stage takes the ramps and
// the values they reach.
template <bool Second, class W>
void pitchAndGains(float& ps, float& glide, float coef, float pull, float const* pitchLane, float* pitchOut,
                   float amp, float const* ampLane, float* ampOut, float y, float const* gLane, float gBase,
                   float* gOut, float z, float const* hLane, float hBase, float* hOut, int n) noexcept {
    constexpr float w = W::weight;
    constexpr float keep = 1.0f - w;
    float p = ps, q = glide, x = amp;
    for (int pos = 0, j = 0; pos < n; pos += RampBlock, ++j) {
        const float in = pitchLane[j] * PitchWeight;
        const float a = ampLane[j] * PitchWeight;
        const float b = (gLane[j] + gBase) * w;
        float c = 0.0f;
        if constexpr (Second) c = (hLane[j] + hBase) * w;
        const int end = std::min(n, pos + RampBlock);
        for (int i = pos; i < end; ++i) {
            p = p * PitchKeep + in;
            q = coef * q + pull;
            pitchOut[i] = q + p;
            x = x * PitchKeep + a;
            y = y * keep + b;
            ampOut[i] = x;
            gOut[i] = y;
            if constexpr (Second) {
                z = z * keep + c;
                hOut[i] = z;
            }
        }
    }
    ps = p;
    glide = q;
}

// std::clamp(v, 0, 1) in a form the vectoriser takes (the same value for
// every input, NaN and -0 included).
inline float unitClamp(float v) noexcept {
    const float a = v < 0.f ? 0.f : v;
    return 1.f < a ? 1.f : a;
}

// Balance pan of one or two channels into two by a pan position per frame,
// as Mix::apply<PanOp> writes it.

void panFrames(float* const* ch, unsigned channels, float const* __restrict pan, int n) noexcept {
    float* __restrict y0 = ch[0];
    float* __restrict y1 = ch[1];
    if (channels == 1) {
        // Two loops: one that writes both sides is not vectorised.
        for (int i = 0; i < n; ++i) y1[i] = unitClamp(1 + pan[i]) * y0[i];
        for (int i = 0; i < n; ++i) y0[i] = unitClamp(1 - pan[i]) * y0[i];
    } else {
        for (int i = 0; i < n; ++i) {
            y0[i] = unitClamp(1 - pan[i]) * y0[i];
            y1[i] = unitClamp(1 + pan[i]) * y1[i];
        }
    }
}

// Balance pan by one position on every frame: panFrames() with that
// position in each.
void panBy(float* const* ch, unsigned channels, float pan, int n) noexcept {
    float* __restrict y0 = ch[0];
    float* __restrict y1 = ch[1];
    const float left = unitClamp(1 - pan), right = unitClamp(1 + pan);
    if (channels == 1) {
        for (int i = 0; i < n; ++i) y1[i] = right * y0[i];
        for (int i = 0; i < n; ++i) y0[i] = left * y0[i];
    } else {
        for (int i = 0; i < n; ++i) {
            y0[i] = left * y0[i];
            y1[i] = right * y1[i];
        }
    }
}

// The loops every pass runs over its frames, built twice: for the baseline
// processor and, chosen when the library loads, for one with AVX2, whose
// registers take eight frames at once. Each frame's value comes from the
// same multiplies and adds in the same order either way (no fused
// multiply-add is enabled for either), so both give the same samples.
// Asked while the library's statics are made, perhaps before the runtime's
// own processor probe has run: hence the explicit probe first.
bool wideFrames = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}();

bool restingEnvelopes = true;

#define QX_FRAME_LOOPS(attributes, suffix)                                                                           \
    attributes void gainFrames##suffix(float* const* ch, unsigned channels, float const* __restrict gain,            \
                                       int n) noexcept {                                                             \
        for (unsigned k = 0; k < channels; ++k) {                                                                    \
            float* __restrict y = ch[k];                                                                             \
            for (int i = 0; i < n; ++i) y[i] *= gain[i];                                                             \
        }                                                                                                            \
    }                                                                                                                \
    attributes void scaleFrames##suffix(float* const* ch, unsigned channels, float gain, int n) noexcept {          \
        for (unsigned k = 0; k < channels; ++k) {                                                                    \
            float* __restrict y = ch[k];                                                                             \
            for (int i = 0; i < n; ++i) y[i] *= gain;                                                                \
        }                                                                                                            \
    }                                                                                                                \
    attributes void addPins##suffix(float* const* ch, unsigned channels, float* const* y, int offset,               \
                                    int n) noexcept {                                                                \
        for (unsigned k = 0; k < channels; ++k) {                                                                    \
            float const* __restrict x = ch[k];                                                                       \
            float* __restrict out = y[k] + offset;                                                                   \
            for (int i = 0; i < n; ++i) out[i] += x[i];                                                              \
        }                                                                                                            \
    }

QX_FRAME_LOOPS(, Narrow)
QX_FRAME_LOOPS(__attribute__((target("avx2"))), Wide)
#undef QX_FRAME_LOOPS

// Channels times a gain per frame.
void gainFrames(float* const* ch, unsigned channels, float const* __restrict gain, int n) noexcept {
    if (wideFrames) gainFramesWide(ch, channels, gain, n);
    else gainFramesNarrow(ch, channels, gain, n);
}

// Channels times one gain on every frame; a gain of 1 changes no sample.
void scaleFrames(float* const* ch, unsigned channels, float gain, int n) noexcept {
    if (gain == 1.0f) return;
    if (wideFrames) scaleFramesWide(ch, channels, gain, n);
    else scaleFramesNarrow(ch, channels, gain, n);
}

// The channels added into a bus's pins as Mix::apply<AddOp> adds them at a
// gain of 1, which changes no sample; one or two into as many in loops the
// vectoriser takes.
void addInto(float* const* ch, unsigned channels, float* const* y, int offset, int pins, int n) noexcept {
    if (channels == unsigned(pins) && (pins == 1 || pins == 2)) {
        if (wideFrames) addPinsWide(ch, channels, y, offset, n);
        else addPinsNarrow(ch, channels, y, offset, n);
        return;
    }
    ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<ZEZuvu::Mix::AddOp>{}, ch, 0, std::uint8_t(channels), y, std::uint64_t(offset),
                       std::uint8_t(pins), std::uint64_t(n), 1.0f);
}

// A smoothed gain (Pan: a smoothed pan position) over the channels: one
// value when it holds still over the frames, else its ramp, worked out in
// `scratch`.
template <bool Pan, class W>
void smoothOver(ZEZuvu::Smooth<float, W>& g, float const* lane, float base, int n, float* scratch,
                float* const* ch, unsigned channels) noexcept {
    if (smoothHolds(g, lane, base, n)) {
        if constexpr (Pan) panBy(ch, channels, g.current, n);
        else scaleFrames(ch, channels, g.current, n);
        return;
    }
    smoothRamp(g, lane, base, n, scratch);
    if constexpr (Pan) panFrames(ch, channels, scratch, n);
    else gainFrames(ch, channels, scratch, n);
}

// The last gains of the output stage, held still, the bus and the slot's
// meters in one pass: output channel k reads channel 0 (Mono) or its own,
// is scaled by gains[k][0 .. N) in turn, as the stages would scale it one
// after the other, and is added into pin k; the meters take the peak of
// the frames they read (MaxWindow::blockPeak's, in its order) from the
// values as they go into the pins. Nothing reads the channels after the
// bus, so they are left as they came.
template <int N, bool Mono>
[[gnu::always_inline]] inline void heldLoops(float const* const* ch, float const (&gains)[2][4], float* const* pins,
                                             int offset, int n, ZEZuvu::MaxWindow* meters) noexcept {
    float g0[N > 0 ? N : 1], g1[N > 0 ? N : 1];
    for (int k = 0; k < N; ++k) g0[k] = gains[0][k], g1[k] = gains[1][k];
    float const* __restrict y0 = ch[0];
    float const* __restrict y1 = ch[1];
    float* __restrict p0 = pins[0] + offset;
    float* __restrict p1 = pins[1] + offset;
    for (int i = 0; i < n; ++i) {
        float a = y0[i], b = Mono ? a : y1[i];
        for (int k = 0; k < N; ++k) a = a * g0[k], b = b * g1[k];
        p0[i] += a;
        p1[i] += b;
    }
    float m0 = 0, m1 = 0;
    for (int i = 0; i < n; i += ZEZuvu::MaxWindow::Stride) {
        float a = y0[i], b = Mono ? a : y1[i];
        for (int k = 0; k < N; ++k) a = a * g0[k], b = b * g1[k];
        const float u = std::fabs(a), v = std::fabs(b);
        if (u > m0) m0 = u; // a NaN never wins the comparison
        if (v > m1) m1 = v;
    }
    meters[0].peak = std::max(meters[0].peak, m0);
    meters[1].peak = std::max(meters[1].peak, m1);
}

template <int N, bool Mono>
void heldNarrow(float const* const* ch, float const (&gains)[2][4], float* const* pins, int offset, int n,
                ZEZuvu::MaxWindow* meters) noexcept {
    heldLoops<N, Mono>(ch, gains, pins, offset, n, meters);
}

template <int N, bool Mono>
__attribute__((target("avx2"))) void heldWide(float const* const* ch, float const (&gains)[2][4], float* const* pins,
                                               int offset, int n, ZEZuvu::MaxWindow* meters) noexcept {
    heldLoops<N, Mono>(ch, gains, pins, offset, n, meters);
}

template <int N>
void heldInto(float const* const* ch, bool mono, float const (&gains)[2][4], float* const* pins, int offset, int n,
              ZEZuvu::MaxWindow* meters) noexcept {
    if (wideFrames) {
        if (mono) heldWide<N, true>(ch, gains, pins, offset, n, meters);
        else heldWide<N, false>(ch, gains, pins, offset, n, meters);
    } else {
        if (mono) heldNarrow<N, true>(ch, gains, pins, offset, n, meters);
        else heldNarrow<N, false>(ch, gains, pins, offset, n, meters);
    }
}

// Whether a send of the sound or the slot taps the voice: one of the six
// has a destination, numbered from 0. Every pass asks, so without a loop or
// a branch: the six together keep the sign bit only when none has one.
bool sends(SoundParams const& sound, ProgramSlot const& slot) noexcept {
    static_assert(SendBase::Count == 3);
    auto const& a = sound.sends;
    auto const& b = slot.sends;
    return (a[0].dest & a[1].dest & a[2].dest & b[0].dest & b[1].dest & b[2].dest) >= 0;
}

} // namespace voice_detail

using namespace voice_detail;

Voice::Voice(unsigned long index) : index_(index) {
    aeg_.stage = ZEZuvu::Modulation::Env::AmpEnvelope::Finished;
    for (auto& e : env_) e.stage = ZEZuvu::Modulation::Env::ModEnvelope::Finished;
    clearLanes();
}

Voice::Voice(Voice&& o) noexcept : index_(o.index_) {
    aeg_.stage = ZEZuvu::Modulation::Env::AmpEnvelope::Finished;
    for (auto& e : env_) e.stage = ZEZuvu::Modulation::Env::ModEnvelope::Finished;
    scratch_ = std::move(o.scratch_);
    scratchFrames_ = o.scratchFrames_;
    laneStride_ = laneStride(scratchFrames_);
    clearLanes();
}

Voice::~Voice() = default;

inline void Voice::loadInLine(Plugin const& plugin, SoundParams const* sound, std::uint8_t heard) {
    if (!sound) return;
    auto const& ctx = plugin.context();
    // With nothing written to any setting since the last load, and the same
    // sound at the same rate and tempo, the settings the modulators and
    // filters hold are those a load would copy: only what moves with their
    // own state is done again, and the sound (seldom in the cache by the
    // voice's turn) is left unread, but for the steps of a sequencer a row
    // hears, which are plain numbers and are compared as every load does.
    // Every pass loads, and nearly every one finds nothing written: the
    // copy and the tempo ratio are calls of their own, so that this road
    // stays short.
    const Loaded now{sound, ZEZuvu::SettingsEpoch::now(), ctx.ratioToRate, ctx.period, ctx.tempo};
    if (now == loaded_) {
        // A resting envelope owes its reload until the pass has skipped
        // its ticks too, or something wakes it first.
        const std::uint8_t resting = resting_;
        if (!(resting & 1u)) aeg_.reload();
        if (!(resting & 2u)) env_[0].reload();
        if (!(resting & 4u)) env_[1].reload();
        reloadOwed_ = resting;
        if (heard & 0x1Cu) [[unlikely]]
            for (std::size_t k = 0; k < 3; ++k)
                if (heard & (1u << (2 + k))) seq_[k].load(ctx, sound->seq[k]);
    } else {
        copySettings(ctx, *sound, heard, now);
    }
    // Only rows read the ratio after the note-on: with none, the wave
    // (seldom in the cache) is left alone.
    if (heard & HeardTempo) [[unlikely]]
        loadTempoRatio(ctx);
}

void Voice::load(Plugin const& plugin, SoundParams const* sound, std::uint8_t heard) {
    loadInLine(plugin, sound, heard);
}

void Voice::copySettings(ZEZuvu::DSPContext const& ctx, SoundParams const& sound, std::uint8_t heard,
                         Loaded const& now) {
    // A new step applies from this pass on: what the modulators owe
    // moves at the step it was owed at.
    settle();
    wakeEnvelopes();
    aeg_.load(ctx, sound.aeg);
    for (std::size_t k = 0; k < 2; ++k) env_[k].load(ctx, sound.env[k]);
    // An LFO's output is read only by the rows of every sub-block, after
    // the step that works it out again, and by a view, which asks
    // lfoOutput(): no load works it out.
    for (std::size_t k = 0; k < 2; ++k) lfo_[k].loadSettings(ctx, sound.lfo[k]);
    // A sequencer nobody hears needs no table, only the pace of its phase.
    for (std::size_t k = 0; k < 3; ++k) {
        if (heard & (1u << (2 + k))) seq_[k].load(ctx, sound.seq[k]);
        else seq_[k].loadRate(ctx, sound.seq[k]);
    }
    // A filter the sound leaves off is never read: it takes the settings
    // again on the pass that switches it on.
    if (sound.filter1.type.value() != 0) filter1_.load(ctx, sound.filter1);
    if (sound.filter2.type.value() != 0) filter2_.load(ctx, sound.filter2);
    loaded_ = now;
}

void Voice::loadTempoRatio(ZEZuvu::DSPContext const& ctx) noexcept {
    const float tempo = wave_ ? wave_->info().tempo : 0.0f;
    bpmR_ = tempo != 0 ? float(std::log2(ctx.tempo / double(tempo))) : 0.0f;
}

void Voice::releaseInsert() noexcept {
    if (insert_ && insertPool_) insertPool_->giveBack(std::move(insert_));
    insert_ = {};
}

bool Voice::trigger_test(Plugin& plugin, ProgramSlot const* slot, Group const* group, Region const* region,
                         ZEZuvu::Midi::Note note) {
    thread_local Voice scratch(0);
    scratch.kill();
    return scratch.noteon(plugin, slot, group, region, note, 0, 0, true, false);
}

void Voice::reset(Plugin const& plugin) {
    const int frames = std::max(plugin.context().blocksize, 0);
    if (frames == scratchFrames_ && scratch_) return;
    // Fresh zero pages, which take memory only once written: a voice that
    // plays from memory works in the scratch the engine's voices share and
    // never writes its own. (Reusing the old would also keep the pages a
    // larger block wrote, for every voice.)
    scratch_ = KRLib::make_zero_pages<float>(scratchSize(frames));
    scratchFrames_ = frames;
    // The lanes move to their new places: all zeros, and the rows' lanes
    // written again by every pass before anything reads them.
    laneStride_ = laneStride(frames);
    clearLanes();
    lanesDirty_ = 0;
    laneExtent_ = 0;
    lanesHeld_ = false;
}

// The rows of the note that ends wrote these; the next note's rows write
// only their own, so what another sound's rows left must not carry over.
void Voice::clearModulatorInputs() noexcept {
    auto clear = [](auto& env) { env.attackTimeInput = env.timeInput = env.amplitudeInput = 0; };
    clear(aeg_);
    for (auto& e : env_) clear(e);
    for (auto& l : lfo_) l.rateInput = l.amplitudeInput = 0;
    for (auto& q : seq_) q.rateInput = q.amplitudeInput = 0;
    rowsAtRest_ = false;
}

void Voice::kill() noexcept {
    auto idle = [](auto& env, auto finished) {
        env.stage = finished;
        env.output = 0;
        env.delta = 0;
        env.progress = 0;
        env.increment = 0;
        env.amplitude = 1;
    };
    idle(aeg_, ZEZuvu::Modulation::Env::AmpEnvelope::Finished);
    for (auto& e : env_) idle(e, ZEZuvu::Modulation::Env::ModEnvelope::Finished);
    // What a resting envelope owes is of the note that ends here.
    resting_ = reloadOwed_ = 0;
    clearModulatorInputs();
    delay_ = 0;
    // A fade cut short here would silence the voice's next note; the note
    // that waited behind it goes with the voice.
    fade_ = 0;
    flags_ &= std::uint16_t(~(SliceTail | PendingNote));
    pendingEngaged_ = false;
    pendingOff_ = PendingOff::None;
    state_.clear();
    oscillator_.emplace<std::monostate>();
    buffer_ = nullptr;
    releaseInsert();
    wave_ = nullptr;
    matrix_ = nullptr;
    cell_ = 0xFFFF;
}

int Voice::position() const {
    if (!wave_ || aeg_.stage <= 0 || oscillator_.index() == 0) return -1;
    return std::visit(
        [&](auto const& osc) -> int {
            if constexpr (std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>)
                return -1;
            else
                return int(osc.position(state_));
        },
        oscillator_);
}

bool Voice::noteon(Plugin& plugin, ProgramSlot const* slot, Group const* group, Region const* region,
                   ZEZuvu::Midi::Note note, signed char detune, std::uint64_t serial, bool test, bool immediate) {
    if (!slot || !group || !region) return false;
    if (test) {
        KeySwitch const* ks = group->keySwitch.get();
        if (!ks || !ks->enabled) return true;
        if (!plugin.conditions(*slot, *group, note)) return false;
        if (ks->source == Modulation::Source::None) return true;
    }
    if (aeg_.stage < 1 || delay_ > 0) kill();

    const bool sounding = aeg_.stage >= 1 && aeg_.stage <= 3;
    const bool poly = group->polyMode == GroupParams::PolyMode::Poly;
    const bool retrigger = !(sounding && !poly && group->chokeGroup == 0);
    // A note that waited behind the fade passed this when it came.
    if (!retrigger && !test && !immediate && !(flags_ & (NoteOffReceived | Returning))) {
        // The key it plays next, when a note already waits behind the fade.
        const int playingKey = playing().key;
        if (group->notePrio == GroupParams::NotePrio::Lowest && note.key >= playingKey) return false;
        if (group->notePrio == GroupParams::NotePrio::Highest && note.key <= playingKey) return false;
    }

    const bool defer = aeg_.stage >= 1 && !immediate;
    Playing& record = defer ? pending_ : current_;
    record = Playing{};
    record.slot = slot;
    record.program = slot->program.get();
    record.group = group;
    record.region = region;
    record.channel = std::uint8_t(slot->channel);
    record.key = std::int8_t(std::max<int>(note.key, 0));
    record.velocity = std::int8_t(std::max<int>(note.velocity, 0));
    record.detune = detune;
    if (!immediate && !test) serial_ = serial;
    if (defer) {
        pendingEngaged_ = true;
        // Always the full fade, whatever the rate. A fade that runs already
        // runs on: armed again, the fading note would jump back up to its
        // full level.
        if (fade_ <= 0) fade_ = fadeFrames(plugin.context());
        flags_ |= PendingNote;
        return false;
    }

    SoundParams const& sound = group->soundParams ? *group->soundParams : *SoundParams::none();
    const std::int8_t key = transposed(std::max<int>(note.key, 0), slot->transpose);
    const std::int8_t vel = std::int8_t(std::max<int>(note.velocity, 0));
    return start(plugin, sound, *group, *region, retrigger, key, vel, test);
}

VoiceMod::NoteSources Voice::sources(Plugin const& plugin, Group const& group, int key, int velocity) const {
    return VoiceMod::NoteSources{plugin,
                                 plugin.channel(current_.slot->channel),
                                 group,
                                 *current_.program,
                                 key,
                                 current_.key,
                                 velocity,
                                 velocityCurve_,
                                 {&aeg_.output, &env_[0].output, &env_[1].output, &lfo_[0].output, &lfo_[1].output,
                                  &seq_[0].output, &seq_[1].output, &seq_[2].output},
                                 &bpmR_};
}

bool Voice::bindDestination(ModData& row, Modulation::Dest d) {
    using Modulation::Dest;
    auto lane = [&](int k, int modulation) {
        row.dest = &laneSums_[std::size_t(k)];
        laneMask_ |= 1u << k;
        if (modulation > 0) modulations_ |= std::uint8_t(1u << modulation);
    };
    switch (d) {
    case Dest::AEGAttack: row.dest = &aeg_.attackTimeInput; break;
    case Dest::AEGTime: row.dest = &aeg_.timeInput; break;
    case Dest::AEGAmp: row.dest = &aeg_.amplitudeInput; break;
    case Dest::ENV1Time: row.dest = &env_[0].timeInput; break;
    case Dest::ENV1Amp: row.dest = &env_[0].amplitudeInput; break;
    case Dest::ENV2Time: row.dest = &env_[1].timeInput; break;
    case Dest::ENV2Amp: row.dest = &env_[1].amplitudeInput; break;
    case Dest::LFO1Rate: row.dest = &lfo_[0].rateInput; break;
    case Dest::LFO1Amp: row.dest = &lfo_[0].amplitudeInput; break;
    case Dest::LFO2Rate: row.dest = &lfo_[1].rateInput; break;
    case Dest::LFO2Amp: row.dest = &lfo_[1].amplitudeInput; break;
    case Dest::SEQ1Rate: row.dest = &seq_[0].rateInput; break;
    case Dest::SEQ1Amp: row.dest = &seq_[0].amplitudeInput; break;
    case Dest::SEQ2Rate: row.dest = &seq_[1].rateInput; break;
    case Dest::SEQ2Amp: row.dest = &seq_[1].amplitudeInput; break;
    case Dest::SEQ3Rate: row.dest = &seq_[2].rateInput; break;
    case Dest::SEQ3Amp: row.dest = &seq_[2].amplitudeInput; break;
    case Dest::Filter1Freq: lane(5, 0); break;
    case Dest::Filter1Res: lane(6, 0); break;
    case Dest::Filter1Drive: lane(7, 0); break;
    case Dest::Filter2Freq: lane(8, 0); break;
    case Dest::Filter2Res: lane(9, 0); break;
    case Dest::Filter2Drive: lane(10, 0); break;
    case Dest::Pitch:
    case Dest::PitchRaw: lane(0, 1); break;
    case Dest::Volume: lane(17, 0); break;
    case Dest::Pan:
        lane(16, 0);
        flags_ |= PanModulated;
        break;
    case Dest::LoopStart: lane(1, 2); break;
    case Dest::LoopEnd: lane(2, 3); break;
    case Dest::LoopDirection: lane(3, 4); break;
    case Dest::InsertPar1: lane(11, 0); break;
    case Dest::InsertPar2: lane(12, 0); break;
    case Dest::SendLevel1: lane(13, 0); break;
    case Dest::SendLevel2: lane(14, 0); break;
    case Dest::SendLevel3: lane(15, 0); break;
    case Dest::Start: row.dest = &offsets_[0]; return false;
    case Dest::Delay: row.dest = &offsets_[1]; return false;
    case Dest::Glide: row.dest = &offsets_[2]; return false;
    default: row.dest = &offsets_[0]; return false;
    }
    return true;
}

// Pass 0 binds the rows read every sub-block, 1 the smoothed rows, 2 the
// constant rows (after the modulators' triggers, whose outputs they keep).
void Voice::bindRows(SoundParams const& sound, VoiceMod::NoteSources const& n, int pass) {
    using Curve = VoiceMod::Curve;
    std::uint8_t& end = pass == 0 ? rowsA_ : pass == 1 ? rowsB_ : rowsC_;
    end = pass == 0 ? 0 : pass == 1 ? rowsA_ : rowsB_;
    for (auto const& e : sound.entries) {
        const bool mine = pass == 0 ? e.on_sample() : pass == 1 ? e.on_block() : e.on_trigger();
        if (!mine) continue;
        ModData& row = rows_[end];
        row = ModData{};
        const bool kept = bindDestination(row, e.destination);
        const float scale = VoiceMod::destinationScale(e.destination);
        row.amount = e.amount * scale;
        row.viaAmount = e.amount_via * scale;
        VoiceMod::bindSource(e.source, n, row.source, row.storedSource, row.sourceId);
        if (e.via == Modulation::Source::None) {
            row.storedVia = 0;
            row.via = &row.storedVia;
            row.viaId = 0;
        } else {
            VoiceMod::bindSource(e.via, n, row.via, row.storedVia, row.viaId);
        }
        row.sourceCurve = e.src_curve ? e.src_curve.get() : Curve::linear();
        row.viaCurve = e.via_curve ? e.via_curve.get() : Curve::linear();
        row.editable = ModData::editable_curve(row.sourceCurve) || ModData::editable_curve(row.viaCurve);
        if (pass >= 1) row.value = row.target();
        if (pass == 2) {
            row.sourceId = row.viaId = 0;
            row.source = row.via = nullptr;
            if (!kept) {
                *row.dest += row.value;
                continue;
            }
        }
        ++end;
    }
}

// The attack starts at the trigger, before the rows that reach its time
// are bound: the values the smoothed and constant rows start at set its
// pace, or a row from the velocity or the wheel to "AEG Attack" would
// never shape the attack it is there for.
void Voice::paceAttack() noexcept {
    float input = 0;
    bool reached = false;
    for (std::size_t i = rowsA_; i < rowsC_; ++i)
        if (rows_[i].dest == &aeg_.attackTimeInput) {
            input += rows_[i].value;
            reached = true;
        }
    if (!reached) return;
    aeg_.attackTimeInput = input;
    aeg_.paceAttack();
}

// The LFOs (bits 0, 1) and sequencers (bits 2 to 4) whose output a row
// reads while the note plays: the rows of every sub-block are the only
// ones that read a modulator after the note-on. Bit 5 (HeardTempo): a row
// of every sub-block or a smoothed row reads the tempo ratio.
std::uint8_t Voice::heardModulators() const noexcept {
    std::uint8_t heard = 0;
    for (std::size_t i = 0; i < rowsB_; ++i)
        if (rows_[i].source == &bpmR_ || rows_[i].via == &bpmR_) heard |= HeardTempo;
    auto reads = [&](float const* output) {
        for (std::size_t i = 0; i < rowsA_; ++i)
            if (rows_[i].source == output || rows_[i].via == output) return true;
        return false;
    };
    for (std::size_t k = 0; k < 2; ++k)
        if (reads(&lfo_[k].output)) heard |= std::uint8_t(1u << k);
    for (std::size_t k = 0; k < 3; ++k)
        if (reads(&seq_[k].output)) heard |= std::uint8_t(1u << (2 + k));
    return heard;
}

std::uint8_t Voice::drivenRates() const noexcept {
    std::uint8_t driven = 0;
    for (std::size_t i = 0; i < rowsC_; ++i)
        for (std::size_t k = 0; k < 5; ++k)
            if (rows_[i].dest == &modulator(k).rateInput) driven |= std::uint8_t(1u << k);
    return driven;
}

void Voice::triggerModulators(Plugin& plugin, SoundParams const& sound, Group const& group, bool retrigger) {
    using ZEZuvu::Modulation::LFO::ModulatorBase;
    auto const& ctx = plugin.context();
    if (retrigger) {
        wakeEnvelopes();
        clearModulatorInputs();
        aeg_.trigger(true);
        for (auto& e : env_) e.trigger(aeg_.stage < 1);
        const bool pooled = this >= plugin.voices.data() && this < plugin.voices.data() + plugin.voices.size();
        // The phase another sounding voice of the same group or program has.
        auto phase = [&](Sync sync, auto pick) -> std::optional<ModulatorBase const*> {
            switch (sync) {
            case Sync::None: return static_cast<ModulatorBase const*>(nullptr);
            case Sync::Group:
            case Sync::Voice:
                if (!pooled) return std::nullopt;
                for (std::size_t i = 0; i < plugin.highWater; ++i) {
                    Voice& v = plugin.voices[i];
                    if (&v == this || !v.active()) continue;
                    if (sync == Sync::Group ? v.current_.group == &group : v.current_.program == current_.program) {
                        v.settle();
                        return pick(v);
                    }
                }
                return std::nullopt;
            default: return std::nullopt;
            }
        };
        for (std::size_t k = 0; k < 2; ++k)
            lfo_[k].trigger(ctx, sound.lfo[k], phase(sound.lfo[k].sync, [k](Voice const& v) {
                return static_cast<ModulatorBase const*>(&v.lfo_[k]);
            }));
        for (std::size_t k = 0; k < 3; ++k)
            seq_[k].trigger(ctx, sound.seq[k], phase(sound.seq[k].sync, [k](Voice const& v) {
                return static_cast<ModulatorBase const*>(&v.seq_[k]);
            }));
    }
    filter1_.trigger();
    filter2_.trigger();
}

bool Voice::start(Plugin& plugin, SoundParams const& sound, Group const& group, Region const& region,
                  bool retrigger, std::int8_t key, std::int8_t vel, bool test) {
    auto const& ctx = plugin.context();
    ProgramSlot const& slot = *current_.slot;
    insertPool_ = &plugin.inserts;

    // The velocity curve: the sound's, the slot's, the instance's.
    velocityCurve_ = sound.velocityCurve ? sound.velocityCurve.get()
                     : slot.velocityCurve ? slot.velocityCurve.get()
                     : plugin.velocityCurve ? plugin.velocityCurve.get()
                                            : ZEZuvu::Modulation::Curve::VelMapping::linear();
    Wave const* previous = wave_;
    wave_ = region.wave().get();
    // A note starts from the sound's settings as they stand, whatever the
    // voice's last note left in the modulators.
    loaded_ = {};
    load(plugin, &sound);
    // The note's constant rows may read an LFO that the note does not
    // trigger again: at the phase it has reached.
    for (auto& l : lfo_) l.reload();

    // Modulation: rows, lanes and note-on offsets start afresh.
    modulations_ = 0;
    // Every lane holds zeros but those the passes since the last start
    // wrote, and those only as far as the passes reached.
    for (std::uint32_t d = lanesDirty_; d != 0; d &= d - 1)
        std::fill_n(laneAt(std::size_t(std::countr_zero(d))), laneExtent_, 0.0f);
    lanesDirty_ = 0;
    laneExtent_ = 0;
    lanesHeld_ = false;
    laneMask_ = 1u << AmpLane;
    laneSums_.fill(0.0f);
    // The smoothed pitch and loop lanes rise from rest, as on a voice never
    // used: what the last note left there would bend this one's first
    // frames and shift its phase for as long as it plays. A legato note
    // goes on from where the note it continues stands.
    if (retrigger) smooth_.fill(0.0f);
    flags_ &= std::uint16_t(~PanModulated);
    offsets_.fill(0.0f);
    const VoiceMod::NoteSources n = sources(plugin, group, key, vel);
    bindRows(sound, n, 0);
    bindRows(sound, n, 1);
    triggerModulators(plugin, sound, group, retrigger);
    bindRows(sound, n, 2);
    if (retrigger) paceAttack();
    heard_ = heardModulators();
    fading_ = 0;
    for (std::size_t k = 0; k < 5; ++k)
        if (modulator(k).fadeIncrement > 0) fading_ |= std::uint8_t(1u << k);
    driven_ = drivenRates();
    refreshRows_ = 0;
    // Host parameters and the external controllers' settings move without
    // a MIDI message, an editable curve under the editor's hand, the tempo
    // ratio with the host's tempo: rows reading them are refreshed on
    // every pass.
    auto midiOnly = [](std::uint16_t id) { return id < std::uint16_t(Modulation::Source::ExtCtrl1) ||
                                                  (id >= std::uint16_t(Modulation::Source::MidiCC0) &&
                                                   id < std::uint16_t(Modulation::Source::Param0)); };
    refreshEachPass_ = (heard_ & HeardTempo) != 0;
    refreshSeen_ = false;
    for (std::size_t i = 0; i < rowsB_; ++i) {
        ModData const& row = rows_[i];
        if (row.sourceId || row.viaId || row.editable) refreshRows_ |= std::uint16_t(1u << i);
        if (row.editable || !midiOnly(row.sourceId) || !midiOnly(row.viaId)) refreshEachPass_ = true;
    }
    planEvaluation();

    if (test) {
        KeySwitch const& ks = *group.keySwitch;
        const int level = VoiceMod::sourceLevel(ks.source, n, *VoiceMod::Curve::linear());
        kill();
        return ks.rangeLo <= level && level <= ks.rangeHi;
    }

    ampState_ = retrigger ? aeg_.output : 0.0f;

    const float sens = group.soundParams ? sound.velocity : 1.0f;
    const float v = velocityCurve_->velocity(std::clamp<int>(vel, 0, 127));
    velocityFactor_ = sens >= 0 ? 1 - sens * (1 - v) : 1 + sens * v;
    level_ = region.attenuation;
    current_.pan = clampPan(region.pan);

    Mapping const* chosen = &region;
    matrix_ = nullptr;
    cell_ = 0xFFFF;
    if (region.type() == Mapping::MatrixType) {
        chosen = matrixCell(plugin, group, *region.matrix(), n);
        if (!chosen) {
            kill();
            return false;
        }
        current_.pan = clampPan(chosen->pan + current_.pan);
        level_ *= chosen->attenuation;
    }
    Mapping const& m = *chosen;
    Wave const& wave = *m.wave();
    wave_ = &wave;
    loop_ = m.loop();
    releaseLoop_ = m.release();
    RangedWaveBuffer const* buffer = m.buffer().get();
    auto const& info = wave.info();
    if (!wave.active() || info.start >= info.end || !buffer) {
        kill();
        return false;
    }
    const bool oneShot = group.playMode == GroupParams::PlayMode::Oneshot;
    const bool releaseMode = group.playMode == GroupParams::PlayMode::Release;
    // A slice is no sustain or release loop: a region that plays the whole
    // wave plays past a loop the user has since made a slice, as a new
    // region of that wave would take no loop from it. A note that plays its
    // sample through once takes neither, or its note-off would start a loop
    // that its envelope, which never ends there, would sound for ever.
    // (A slice mapping plays its slice as its loop, and may still loop once
    // released.)
    const bool once = oneShot || releaseMode;
    auto plain = [&](std::uint64_t loop) { return loop < info.loops.size() && !info.loops[loop].slice(); };
    if (!m.slice() && (once || !plain(loop_))) loop_ = NoLoop;
    if (once || (!m.slice() && !plain(releaseLoop_))) releaseLoop_ = NoLoop;

    // Pitch in octaves, relative to the sample's recorded pitch.
    const float s = m.hasPitch() ? float(group.scale) : 0.0f;
    const float root = float(std::max(m.root(), -1));
    const float df = float(std::clamp(std::clamp(m.fine(), -50, 50) - int(info.fine), -50, 50));
    const float T = float(m.shift) / 12 + float(m.tune) / 1200 + float(group.coarse) / 12 +
                    float(group.fine) / 1200 - (root * s - df) / 1200;
    const float target = float(key) * s / 1200 + T + float(slot.detune) / 1200 + float(current_.detune) / 1200;
    const float G = std::clamp(sound.glide + offsets_[2], 0.0f, SoundParams::MaxTime);
    float from = target;
    if (G > 0 && !retrigger) {
        from = glide_;
    } else if (G > 0) {
        auto const& ch = plugin.channel(slot.channel);
        // The previous key before `from` (-1 for a start) in the order the
        // glide mode and note priority look in.
        auto previous = [&](int from) -> int {
            if (sound.glideMode == GlideMode::All) return ch.lastNoteOn(0, 127, from < 0 ? current_.key : from);
            switch (group.notePrio) {
            case GroupParams::NotePrio::Highest: {
                const int top = from < 0 ? 127 : from - 1;
                return top < current_.key ? -1
                                          : ch.highestActiveNote(ZEZuvu::Midi::Bounds{current_.key, 0,
                                                                                      std::int8_t(top), 127});
            }
            // Every key above one past the top is past it too.
            case GroupParams::NotePrio::Lowest:
                return from < 0 ? ch.lowestActiveNote(ZEZuvu::Midi::Bounds{current_.key, 0, 127, 127}) : -1;
            default: return ch.lastActiveNote(from < 0 ? current_.key : from);
            }
        };
        int p = previous(-1);
        for (int guard = 0; p >= 0 && pastTop(p, slot.transpose) && guard < 128; ++guard) p = previous(p);
        if (p >= 0 && pastTop(p, slot.transpose)) p = -1;
        if (p >= 0) from = float(transposed(p, slot.transpose)) * s / 1200 + T + float(slot.detune) / 1200;
    }
    if (G > 0) {
        const float t = float(std::uint64_t(G * 1000)) * 1e-6f;
        glideCoef_ = float(std::exp(-2 * M_PI / (double(t) * ctx.samplerate)));
    } else {
        glideCoef_ = 0;
    }
    glide_ = from;
    glideTarget_ = target;

    const bool muted = isMuted(slot);
    volume_.current = volume_.target = muted ? 0.0f : group.volume * sound.volume;
    soundPan_.current = soundPan_.target = clampPan(sound.pan + group.pan + current_.pan);
    slotVolume_.current = slotVolume_.target = muted ? 0.0f : slot.volume;
    slotPan_.current = slotPan_.target = slot.pan;
    // Sends rise from silence at every note, as on a voice never used, not
    // from the level the voice's last note left.
    for (auto* sends : {&soundSends_, &slotSends_})
        for (Gain& g : *sends) g = Gain{};

    Program const& program = *current_.program;
    const int quality = firstQuality({plugin.qualityOverride.value(), int(group.quality), int(program.quality),
                                      int(slot.quality), int(plugin.bank().quality), plugin.quality.value()});
    const float startMs = std::clamp(sound.start + offsets_[0], 0.0f, SoundParams::MaxTime);
    if (retrigger) state_.clear();

    flags_ &= std::uint16_t(~(FromDisk | SliceArmed | SliceTail | PendingNote));
    if (m.dfd()) flags_ |= FromDisk;
    reverse_ = m.reverse();
    ZEZuvu::Wave::Range range(info.start, info.end);
    if (flags_ & FromDisk) {
        if (!reverse_)
            range.start = buffer->range().start;
        else
            range.end = buffer->range().end;
    } else if (m.slice()) {
        auto const& slice = info.loop(loop_);
        range = ZEZuvu::Wave::Range(slice.start, slice.end);
        flags_ |= SliceArmed;
    }

    if (retrigger || previous != wave_ || oscillator_.index() == 0) {
        using namespace ZEZuvu::Synth;
        // A legato note keeps the play state, and the new oscillator goes on
        // from where the old one stood in its wave.
        oscillator_.emplace<std::monostate>();
        buffer_ = buffer;
        Oscillator::Trigger trigger{{key, vel}, std::uint8_t(quality), reverse_, startMs};
        const bool disk = flags_ & FromDisk;
        ZEZuvu::Wave::Source const* source = disk ? &wave : nullptr;
        auto init = [&](auto& osc) { osc.init(ctx, state_, trigger, nullptr); };
        // A stretched note takes its state from the engine's reserve; with
        // the reserve spent it plays resampled rather than not at all.
        auto transposer = group.transposer;
        if (transposer != GroupParams::Transposer::Resample && plugin.stretchers.available() == 0) {
            plugin.stretchers.missed();
            transposer = GroupParams::Transposer::Resample;
        }
        switch (transposer) {
        case GroupParams::Transposer::Pitchshift:
        case GroupParams::Transposer::Timeshift: {
            const auto mode = transposer == GroupParams::Transposer::Pitchshift
                                  ? PhaseVocoderOscillator::Mode::PitchShift
                                  : PhaseVocoderOscillator::Mode::TimeShift;
            init(oscillator_.emplace<SingleWavePhaseVocoderOscillator>(plugin.streamer(), mode, source, info,
                                                                       buffer->data(), range, loop_,
                                                                       &plugin.stretchers));
            break;
        }
        case GroupParams::Transposer::Timestretch:
            init(oscillator_.emplace<SingleWaveSolaOscillator>(plugin.streamer(), source, info, buffer->data(), range,
                                                               loop_, &plugin.stretchers));
            break;
        default:
            if (disk)
                init(oscillator_.emplace<SingleWaveStreamOscillator>(plugin.streamer(), wave, info, range,
                                                                     buffer->data(), loop_));
            else
                init(oscillator_.emplace<SingleWaveRamSampleOscillator>(info, buffer->data(), range, loop_));
            break;
        }
    }
    if (!state_.active()) {
        kill();
        return false;
    }

    const float d = sound.delay + offsets_[1];
    if (d < 0) {
        delay_ = 0;
    } else {
        const float a = std::min(d, SoundParams::MaxTime) / 1000 * 44100;
        delay_ = int(float(double(a) * ctx.ratioFromRate));
    }

    // Key and velocity fades.
    auto const& b = region.bounds;
    auto const& f = region.fade;
    if (key < f.lowKey) level_ *= fadeFactor(key - b.lowKey, f.lowKey - b.lowKey);
    if (key > f.highKey) level_ *= fadeFactor(b.highKey - key, b.highKey - f.highKey);
    if (vel < f.lowVel) level_ *= fadeFactor(vel - b.lowVel, f.lowVel - b.lowVel);
    if (vel > f.highVel) level_ *= fadeFactor(b.highVel - vel, b.highVel - f.highVel);
    flags_ &= std::uint16_t(~NoteOffReceived);
    aeg_.oneShot = oneShot ? ZEZuvu::Modulation::Env::NoSustainNoRelease : ZEZuvu::Modulation::Env::Normal;
    for (auto& e : env_) e.oneShot = oneShot ? ZEZuvu::Modulation::Env::NoSustain : ZEZuvu::Modulation::Env::Normal;

    // A fresh processor for every note; the pool made it off this thread.
    releaseInsert();
    if (!sound.insert.empty()) insert_ = plugin.inserts.take(sound);
    return false;
}

// The cell of a wave matrix that this note plays: counting axes walk their
// round-robin counter, the others pick the last breakpoint their source
// level reaches.
Mapping const* Voice::matrixCell(Plugin& plugin, Group const& group, WaveMatrix const& matrix,
                                 VoiceMod::NoteSources const& n) {
    if (!matrix.active() || matrix.columns() <= 0 || matrix.rows() <= 0) return nullptr;
    auto& mx = const_cast<WaveMatrix&>(matrix);
    mx.nextNote();
    auto pick = [&](WaveMatrix::Axis const& axis, int count, bool columns) {
        if (!axis.counts()) {
            const int l = VoiceMod::sourceLevel(axis.source, n, axis.curve ? *axis.curve : *VoiceMod::Curve::linear());
            for (int i = count - 1; i >= 1; --i)
                if ((columns ? matrix.xthreshold(i) : matrix.ythreshold(i)) <= l) return i;
            return 0;
        }
        std::uint8_t c = mx.sequenceCounter;
        switch (axis.roundRobinSource) {
        case RRSource::MIDI:
            c = plugin.channel(current_.slot->channel).notes[std::size_t(current_.key & 0x7F)].count;
            break;
        case RRSource::Program: c = current_.program->sequenceCounter; break;
        case RRSource::Group: c = group.sequenceCounter; break;
        default: break;
        }
        return WaveMatrix::roundRobin(c, count);
    };
    const int x = pick(matrix.xaxis, matrix.columns(), true);
    const int y = pick(matrix.yaxis, matrix.rows(), false);
    matrix_ = &matrix;
    cell_ = std::uint16_t((y << 8) | x);
    return &matrix.cell(x, y);
}

Async Voice::process(Plugin& plugin, int offset, int frames) {
    if (frames <= 0 || aeg_.stage < 1) return ready();
    if (delay_ > 0) {
        const int n = std::min(delay_, frames);
        delay_ -= n;
        return process(plugin, offset + n, frames - n);
    }
    if (flags_ & PendingNote) {
        flags_ &= std::uint16_t(~PendingNote);
        const int n = std::min(frames, fade_);
        // Taken before the pass, whose end of the old note may kill the voice.
        const PendingOff off = pendingOff_;
        auto next = [this, &plugin, offset, frames, off]() -> Async {
            if (fade_ > 0) {
                flags_ |= PendingNote;
                return ready();
            }
            pendingEngaged_ = false;
            pendingOff_ = PendingOff::None;
            const Playing next = pending_;
            noteon(plugin, next.slot, next.group, next.region, {next.key, next.velocity}, next.detune, serial_, false,
                   true);
            if (off != PendingOff::None && active()) noteoff(plugin, off == PendingOff::Returns);
            return process(plugin, offset, frames);
        };
        // A note deferred within the last pass (the pedal going up sent a
        // mono voice back to a held key) had its whole fade played there.
        if (n <= 0) return next();
        return pass(plugin, offset, n).then(std::move(next));
    }
    if (frames > MaxPass)
        return pass(plugin, offset, MaxPass).then([this, &plugin, offset, frames]() {
            return process(plugin, offset + MaxPass, frames - MaxPass);
        });
    return pass(plugin, offset, frames);
}

bool Voice::splits(int frames, std::size_t scratch) const noexcept {
    // A delay, a note waiting behind a fade, a pass past MaxPass and a
    // slice that may play on past its end each go their own way through
    // process(); any oscillator but memory playback may finish later.
    return frames > 0 && frames <= MaxPass && frames <= scratchFrames_ && scratchSize(scratchFrames_) <= scratch &&
           aeg_.stage >= 1 && delay_ <= 0 && !(flags_ & PendingNote) && !(flags_ & SliceArmed) &&
           wave_ && std::holds_alternative<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(oscillator_);
}

void Voice::passHead(Plugin& plugin, int offset, int frames, float* scratch, Stage& s) {
    const Begun b = begin(plugin, frames, scratch);
    auto* const memory = std::get_if<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(&oscillator_);
    unsigned char c = 0;
    int n = 0;
    if (memory) {
        c = renderTargets();
        n = memory->render(plugin.context(), renderOut_.data(), 0, b.length, c, state_, renderMods_.data(),
                           b.modulation, 0);
    }
    stageHead(plugin, *b.sound, *b.group, offset, b.panBase, b.length, n, c, s);
}

Async Voice::passTail(Plugin& plugin, Stage& s) {
    // Its failure handed on as pass() hands on a failure of the output stage.
    try {
        return stageTail(plugin, s);
    } catch (...) {
        return KRLib::Async::make_exception_future<>(std::current_exception());
    }
}

void Voice::prefetch() const noexcept {
    // The voices' state outgrows the cache the block runs in, so each pass
    // would begin with misses on its own fields, one after the other. These
    // are the lines a pass of a playing note reads first: the modulators,
    // filter 1, the oscillator and its first rows, the evaluation's plan,
    // the fields of the note every pass reads, the play state and the
    // first lanes. The sequencers a pass moves come with the lines reached
    // through the pointers, once these lines tell which they are.
    auto lines = [](void const* from, void const* to) {
        for (auto const* p = static_cast<char const*>(from); p < static_cast<char const*>(to); p += 64)
            __builtin_prefetch(p);
    };
    lines(&env_, &seq_);
    lines(&aeg_, &filter2_);
    lines(&oscillator_, &rows_[2]);
    lines(&evaluation_, &state_);
    lines(&state_, reinterpret_cast<char const*>(&state_) + 192);
    lines(&lanes_, &lanes_[48]);
}

void Voice::prefetchShared() const noexcept {
    // The sound's settings a pass reads while none is written: sends,
    // volume and pan, and the filters' types. The modulators' settings are
    // read only by a load after a write, which is rare enough to wait for
    // them. A prefetch never faults, so a stale hint costs nothing but the
    // lines.
    if (SoundParams const* sound = soundHint_) {
        __builtin_prefetch(&sound->sends);
        __builtin_prefetch(&sound->volume);
        __builtin_prefetch(&sound->filter1.type);
        __builtin_prefetch(&sound->filter2.type);
    }
    // The group's volume, pan and output and its sound; the slot's mute,
    // channel, levels and meters.
    if (Group const* group = current_.group) {
        __builtin_prefetch(&group->muted);
        __builtin_prefetch(&group->volume);
        __builtin_prefetch(&group->soundParams);
    }
    if (ProgramSlot const* slot = current_.slot) {
        __builtin_prefetch(&slot->muted);
        __builtin_prefetch(&slot->channel);
        __builtin_prefetch(&slot->sends);
        __builtin_prefetch(&slot->meters);
    }
    // The phase of each sequencer a pass moves, at the head of settings a
    // pass seldom reads; those that only owe frames stay where they are.
    for (std::uint32_t d = std::uint32_t(heard_ | driven_ | fading_) & 0x1Cu; d != 0; d &= d - 1) {
        auto const& q = seq_[std::size_t(std::countr_zero(d)) - 2];
        __builtin_prefetch(&q.rateInput);
        __builtin_prefetch(&q.scale);
    }
    // The rows past the first two, which prefetch() asks for with the
    // modulators: how many there are came in with the voice's lines.
    for (auto const* p = reinterpret_cast<char const*>(&rows_[2]);
         p < reinterpret_cast<char const*>(rows_.data() + std::max<std::size_t>(rowsC_, 2)); p += 64)
        __builtin_prefetch(p);
    // The wave's channel count, and the facts and frames memory playback
    // reads first.
    if (wave_) __builtin_prefetch(&wave_->info().channels);
    if (auto const* memory = std::get_if<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(&oscillator_)) {
        __builtin_prefetch(memory->info);
        __builtin_prefetch(reinterpret_cast<char const*>(memory->info) + 64);
        __builtin_prefetch(memory->data);
        ZEZuvu::Synth::RamSampleOscillator::prefetchFrames(state_);
    }
}

bool Voice::midiSourcesMoved(ZEZuvu::Channel const& ch, Plugin const& plugin) const noexcept {
    return refreshEachPass_ || !(refreshSeen_ && &ch == seenChannel_ && ch.changes == seenChannelChanges_ &&
                                 plugin.controllerChanges() == seenControllerChanges_);
}

void Voice::refreshMidiSources(ZEZuvu::Channel const& ch, Plugin const& plugin) noexcept {
    if (!refreshEachPass_) {
        refreshSeen_ = true;
        seenChannel_ = &ch;
        seenChannelChanges_ = ch.changes;
        seenControllerChanges_ = plugin.controllerChanges();
    }
    for (std::uint32_t d = refreshRows_; d != 0; d &= d - 1) {
        ModData& row = rows_[std::size_t(std::countr_zero(d))];
        if (row.editable) row.forget();
        if (row.sourceId) row.storedSource = VoiceMod::midiValue(row.sourceId, ch, current_.key, plugin);
        if (row.viaId) row.storedVia = VoiceMod::midiValue(row.viaId, ch, current_.key, plugin);
    }
    // What the smoothed rows read holds still until the next pass; a glide
    // whose step moves leaves its rest.
    for (std::size_t i = rowsA_; i < rowsB_; ++i) {
        const float step = rows_[i].step;
        rows_[i].plan_glide();
        if (std::bit_cast<std::uint32_t>(step) != std::bit_cast<std::uint32_t>(rows_[i].step)) rowsAtRest_ = false;
    }
}

// Each destination gets what clearing every one and adding every row in
// order gives it, the constant rows' sums worked out once.
void Voice::evaluateRows() noexcept {
    Evaluation const& e = evaluation_;
    for (std::size_t i = 0; i < e.clearedCount; i += 4) {
        at(e.cleared[i]) = 0;
        at(e.cleared[i + 1]) = 0;
        at(e.cleared[i + 2]) = 0;
        at(e.cleared[i + 3]) = 0;
    }
    for (std::size_t i = 0; i < e.fixedCount; ++i) at(e.fixed[i].at) = e.fixed[i].value;
    for (std::size_t i = 0; i < rowsA_; ++i) rows_[i].sample_update();
    // Whether a glide moved a smoothed row by as much as a bit.
    std::uint32_t moved = 0;
    for (std::size_t i = rowsA_; i < rowsB_; ++i) {
        const float before = rows_[i].value;
        rows_[i].glide();
        moved |= std::bit_cast<std::uint32_t>(before) ^ std::bit_cast<std::uint32_t>(rows_[i].value);
    }
    for (std::size_t i = 0; i < e.lateCount; ++i) {
        ModData const& row = rows_[e.late[i]];
        *row.dest += row.value;
    }
    rowsAtRest_ = rowsMayHold_ && moved == 0;
}

// A row of every sub-block whose readings are those it mapped last adds
// the same target again.
bool Voice::rowsHold() const noexcept {
    if (!rowsAtRest_) return false;
    for (std::size_t i = 0; i < rowsA_; ++i) {
        ModData const& row = rows_[i];
        if (!(*row.source == row.seenSource && *row.via == row.seenVia)) return false;
    }
    return true;
}

void Voice::planEvaluation() noexcept {
    Evaluation e;
    auto moving = [&](float const* dest) {
        for (std::size_t i = 0; i < rowsB_; ++i)
            if (rows_[i].dest == dest) return true;
        return false;
    };
    for (std::size_t i = 0; i < rowsC_; ++i) {
        float* const dest = rows_[i].dest;
        bool seen = false;
        for (std::size_t k = 0; k < i; ++k) seen = seen || rows_[k].dest == dest;
        if (i >= rowsB_ && moving(dest)) e.late[e.lateCount++] = std::uint8_t(i);
        if (seen) continue;
        if (i < rowsB_ || moving(dest)) {
            e.cleared[e.clearedCount++] = offsetOf(dest);
            continue;
        }
        float sum = 0;
        for (std::size_t k = i; k < rowsC_; ++k)
            if (rows_[k].dest == dest) sum += rows_[k].value;
        e.fixed[e.fixedCount++] = {offsetOf(dest), sum};
    }
    while (e.clearedCount % 4 != 0) {
        e.cleared[e.clearedCount] = e.cleared[e.clearedCount - 1];
        ++e.clearedCount;
    }
    for (std::uint32_t d = laneMask_ & ~(1u << AmpLane); d != 0; d &= d - 1)
        e.lanes[e.laneCount++] = std::uint8_t(std::countr_zero(d));
    while (e.laneCount % 4 != 0) {
        e.lanes[e.laneCount] = e.lanes[e.laneCount - 1];
        ++e.laneCount;
    }
    evaluation_ = e;
    rowsAtRest_ = false;
    // The envelopes (bits as in resting_) whose inputs a row writes: the
    // envelope clears them as it finishes, so the rows never hold then, and
    // such an envelope never rests.
    auto inputOf = [](auto const& env, float const* dest) {
        return dest == &env.attackTimeInput || dest == &env.timeInput || dest == &env.amplitudeInput;
    };
    unsigned written = 0;
    for (std::size_t i = 0; i < rowsC_; ++i) {
        float const* dest = rows_[i].dest;
        written |= (inputOf(aeg_, dest) ? 1u : 0u) | (inputOf(env_[0], dest) ? 2u : 0u) |
                   (inputOf(env_[1], dest) ? 4u : 0u);
    }
    rowsMayHold_ = written == 0;
    mayRest_ = restingEnvelopes ? std::uint8_t(~written & 7u) : std::uint8_t(0);
}

// The note ended within the pass: a resting envelope's ticks so far were
// a part of a resting pass's, with the same outputs, but where they leave
// it is not where the whole pass would.
void Voice::catchUp(std::uint8_t resting, int length) noexcept {
    auto ticks = [length](auto& env) {
        env.reload();
        for (int pos = 0; pos < length; pos += SubBlock) env.tick(std::min(SubBlock, length - pos));
    };
    if (resting & 1u) ticks(aeg_);
    if (resting & 2u) ticks(env_[0]);
    if (resting & 4u) ticks(env_[1]);
    resting_ = 0;
}

void Voice::wakeEnvelopes() noexcept {
    if (reloadOwed_ & 1u) aeg_.reload();
    if (reloadOwed_ & 2u) env_[0].reload();
    if (reloadOwed_ & 4u) env_[1].reload();
    resting_ = reloadOwed_ = 0;
}

Voice::GainMode Voice::gainMode(bool sent, float panBase) const noexcept {
    ProgramSlot const& slot = *current_.slot;
    const bool panned = flags_ & PanModulated;
    const float g = isMuted(slot) ? 0.0f : 1.0f;
    if (!sent && fade_ == 0 && !panned && (g != 1.0f || panBase == 0.0f)) return GainMode::Direct;
    if (fade_ == 0 && panned) return GainMode::Fused;
    return GainMode::Other;
}

Voice::Begun Voice::begin(Plugin& plugin, int frames, float* scratch) {
    if (frames > scratchFrames_) throw std::out_of_range("buffer");
    // A pass run in two halves works where its caller says. Otherwise:
    // playback from memory renders before pass() returns, and nothing the
    // scratch holds outlives the pass, so such a pass works in the scratch
    // the engine's voices share, still in the cache from the voice before;
    // a stream or a stretcher may finish the pass later, in the voice's own.
    if (scratch) {
        scratchBase_ = scratch;
    } else {
        const bool synchronous = oscillator_.index() == 0 ||
                                 std::holds_alternative<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(oscillator_);
        scratchBase_ = synchronous && plugin.voiceScratch.size() >= scratchSize(scratchFrames_)
                           ? plugin.voiceScratch.data()
                           : scratch_.get();
    }
    Group const& group = *current_.group;
    SoundParams const& sound = group.soundParams ? *group.soundParams : *SoundParams::none();
    soundHint_ = group.soundParams.get();
    // A resting envelope rests for passes of the length it came to rest
    // at; between passes its state is the one the passes would have left,
    // so for another length it simply runs again.
    if (frames != restFrames_) resting_ = 0;
    loadInLine(plugin, soundHint_, heard_);
    const float panBase = clampPan(sound.pan + group.pan + current_.pan);
    auto const& ch = plugin.channel(current_.slot->channel);
    // The pedal up releases the note it held; one that waits behind the
    // fade is not that note, and the held one fades out anyway.
    if ((flags_ & NoteOffReceived) && !pendingEngaged_ && ch.controllers[64] < 64) noteoff(plugin);
    if (midiSourcesMoved(ch, plugin)) refreshMidiSources(ch, plugin);

    int length = frames;
    const float gain = level_ * velocityFactor_;
    // Lanes no row reaches keep the zeros they started the note with.
    const std::uint32_t laneMask = laneMask_;
    lanesDirty_ |= laneMask;
    const auto extent = std::uint16_t((length + SubBlock - 1) / SubBlock);
    // Sub-blocks no pass has reached since the start hold zeros, not the sums.
    bool lanesHeld = lanesHeld_ && extent <= laneExtent_;
    laneExtent_ = std::max(laneExtent_, extent);
    int lastEvaluated = 0;
    // A modulator no row hears only moves its phase on, for the voices
    // that take it up and for the editor's view; its output keeps the value
    // the pass loaded. With no row moving its rate and no fade-in running,
    // its phase steps by the same whole amount every frame of the pass, and
    // one step over the pass's frames lands where the sub-blocks' would (a
    // fade rounds as it goes, so a fading one moves by sub-block).
    // Each LFO and sequencer moves on its own, so those a row hears and those
    // that step by sub-block are taken in two sets rather than asked one by
    // one on every sub-block.
    const auto once = std::uint8_t(~(heard_ | driven_ | fading_) & 0x1Fu);
    const auto ticked = std::uint8_t(heard_ & 0x1Fu);
    const auto stepped = std::uint8_t(~(heard_ | once) & 0x1Fu);
    const std::uint8_t resting = resting_;
    // The envelopes at rest stay so for the whole pass: the sets of them
    // most passes meet have loops of their own, which ask once, not on
    // every sub-block. (A loop for each of the eight sets costs more than
    // it saves: the ticks and the rows' test no longer fit in line.)
    constexpr unsigned AskEverySubBlock = 8u;
    auto subBlocks = [&]<unsigned Resting>() __attribute__((always_inline)) {
        auto ticks = [&](unsigned bit) { return Resting == AskEverySubBlock ? !(resting & bit) : !(Resting & bit); };
        for (int pos = 0, j = 0; pos < length; pos += SubBlock, ++j) {
            const int n = std::min(SubBlock, length - pos);
            if (ticks(1u)) aeg_.tick(n);
            if (ticks(2u)) env_[0].tick(n);
            if (ticks(4u)) env_[1].tick(n);
            for (std::uint32_t d = ticked; d != 0; d &= d - 1) {
                const auto k = std::size_t(std::countr_zero(d));
                if (k < 2) lfo_[k].tick(n);
                else seq_[k - 2].tick(n);
            }
            for (std::uint32_t d = stepped; d != 0; d &= d - 1) modulator(std::size_t(std::countr_zero(d))).advance(n);
            if (!rowsHold()) {
                evaluateRows();
                lastEvaluated = j;
                lanesHeld = false;
            }
            const auto jj = std::size_t(j);
            // Lanes that hold the sums at every sub-block keep them while no
            // evaluation moves a sum.
            if (!lanesHeld) {
                for (std::size_t i = 0; i < evaluation_.laneCount; i += 4)
                    for (std::size_t q = 0; q < 4; ++q) {
                        const std::size_t k = evaluation_.lanes[i + q];
                        laneAt(k)[jj] = laneSums_[k];
                    }
            }
            laneAt(AmpLane)[jj] = (laneSums_[AmpLane] + gain) * aeg_.output;
            if (aeg_.stage < 1) {
                length = pos + n;
                break;
            }
        }
    };
    // Most passes find the second modulation envelope alone at rest (a
    // sound that leaves it unused, with the other two running), both
    // modulation envelopes, all three or none; the others ask on every
    // sub-block.
    switch (resting) {
    case 0u: subBlocks.template operator()<0u>(); break;
    case 4u: subBlocks.template operator()<4u>(); break;
    case 6u: subBlocks.template operator()<6u>(); break;
    case 7u: subBlocks.template operator()<7u>(); break;
    default: subBlocks.template operator()<AskEverySubBlock>(); break;
    }
    // Every sub-block up to the extent holds the sums when the pass wrote
    // them all and evaluated at most at its first.
    lanesHeld_ = lastEvaluated == 0 && (length + SubBlock - 1) / SubBlock == laneExtent_;
    if (length != frames) {
        if (resting) catchUp(resting, length);
    } else if (const std::uint8_t asked = mayRest_ & ~resting) {
        // An envelope that the next pass would leave as it stands, with its
        // output unmoved, rests from the next pass on.
        const int first = std::min(SubBlock, frames);
        if ((asked & 1u) && aeg_.rests(first)) resting_ |= 1u;
        if ((asked & 2u) && env_[0].rests(first)) resting_ |= 2u;
        if ((asked & 4u) && env_[1].rests(first)) resting_ |= 4u;
        restFrames_ = frames;
    }
    reloadOwed_ = 0;
    // Those that step once a pass owe the pass's frames instead.
    if (once != owedMask_ || owed_ > MostOwed) {
        settle();
        owedMask_ = once;
    }
    owed_ += length;
    // A fade-in, once done, never starts again before the next trigger.
    for (std::uint32_t d = fading_; d != 0; d &= d - 1) {
        const auto k = std::size_t(std::countr_zero(d));
        if (!(modulator(k).fadeIncrement > 0)) fading_ &= std::uint8_t(~(1u << k));
    }

    // Per-frame pitch: the smoothed pitch lane over the glide. Under a
    // moving pitch the output stage's ramps are worked out in the same loop,
    // each recursion running beside the others.
    float* pitch = channel(2);
    // A pitch row whose lane stays at zero (a bend wheel at rest) moves
    // nothing: with the smoothing at rest as well, every frame plays the
    // glide's pitch, as the per-frame loops below would work it out.
    // Every sub-block is asked, with no way out at the first that moves:
    // which one that is differs from voice to voice, and a branch on it
    // mispredicted where the loads it saved cost next to nothing.
    bool pitchModulated = smooth_[0] != 0.0f;
    if (!pitchModulated && (modulations_ & 2)) {
        float const* lane = laneAt(0);
        for (int j = 0, end = (length + SubBlock - 1) / SubBlock; j < end; ++j) pitchModulated |= lane[j] != 0.0f;
    }
    // A pitch that holds over the pass, with no loop modulation beside it,
    // goes to memory playback as its one value.
    auto* const memory = std::get_if<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(&oscillator_);
    const bool heldPitch = memory && glideCoef_ == 0.0f && !pitchModulated && !(modulations_ & 0x1Cu);
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    // A held bend or a finished glide moves no step of the pass by one bit
    // either: every frame plays the one pitch they stand at, which memory
    // playback takes as a held pitch rather than scanning the frames for it.
    bool steadyPitch = heldPitch;
    if (!heldPitch && memory && !(modulations_ & 0x1Cu)) {
        const float ps = smooth_[0], glide = glide_, coef = glideCoef_, pull = (1 - glideCoef_) * glideTarget_;
        const float value = glide + ps;
        steadyPitch = (value == value) & same(coef * glide + pull, glide);
        float const* lane = laneAt(0);
        for (int j = 0, end = (length + SubBlock - 1) / SubBlock; j < end; ++j)
            steadyPitch &= same(ps * PitchKeep + lane[j] * PitchWeight, ps);
    }
    gainPlan_.mode = GainMode::Other;
    // A steady pitch has no recursion for the gains' to run beside: the
    // output stage works them out as it does under a held pitch.
    const GainMode ahead = (glideCoef_ == 0.0f && !pitchModulated) || steadyPitch
                               ? GainMode::Other
                               : gainMode(sends(sound, *current_.slot), panBase);
    if (steadyPitch && !heldPitch) {
        pitch[0] = glide_ + smooth_[0];
    } else if (ahead != GainMode::Other) {
        const float h = group.volume * sound.volume * (isMuted(*current_.slot) ? 0.0f : 1.0f);
        gainPlan_ = GainPlan{ahead, length, ampState_, volume_.current, soundPan_.current, h, panBase};
        float ps = smooth_[0], glide = glide_;
        const float coef = glideCoef_, pull = (1 - glideCoef_) * glideTarget_;
        if (ahead == GainMode::Fused)
            pitchAndGains<true, ZEZuvu::static_smooth_window<1, 100>>(ps, glide, coef, pull, laneAt(0), pitch, ampState_,
                                              laneAt(AmpLane), channel(6), volume_.current, laneAt(VolumeLane), h,
                                              channel(7), soundPan_.current, laneAt(16), panBase, channel(8),
                                              length);
        else
            pitchAndGains<false, ZEZuvu::static_smooth_window<1, 100>>(ps, glide, coef, pull, laneAt(0), pitch, ampState_,
                                               laneAt(AmpLane), channel(6), volume_.current, laneAt(VolumeLane), h,
                                               channel(7), 0.0f, nullptr, 0.0f, nullptr, length);
        glide_ = glide;
        smooth_[0] = ps;
    } else if (glideCoef_ == 0.0f && !pitchModulated) {
        glide_ = glideTarget_;
        // Memory playback takes a held pitch as it stands; the other
        // oscillators read one every frame.
        if (heldPitch) pitch[0] = glide_;
        else std::fill(pitch, pitch + length, glide_);
    } else {
        // Locals, so that neither glide waits on a store to the voice.
        float ps = smooth_[0], glide = glide_;
        const float coef = glideCoef_, pull = (1 - glideCoef_) * glideTarget_;
        for (int pos = 0, j = 0; pos < length; pos += SubBlock, ++j) {
            const float in = laneAt(0)[std::size_t(j)] * PitchWeight;
            const int end = std::min(length, pos + SubBlock);
            // A held bend or a finished glide: when neither step moves its
            // value by one bit, neither does any step of the sub-block.
            if (same(ps * PitchKeep + in, ps) && same(coef * glide + pull, glide)) {
                std::fill(pitch + pos, pitch + end, glide + ps);
                continue;
            }
            for (int i = pos; i < end; ++i) {
                ps = ps * PitchKeep + in;
                glide = coef * glide + pull;
                pitch[i] = glide + ps;
            }
        }
        glide_ = glide;
        smooth_[0] = ps;
    }

    // Loop modulation reaches only memory playback; the oscillator reads
    // the channels up to the highest one in use.
    int level = 1;
    if (!(flags_ & FromDisk)) {
        for (int m = 4; m >= 2; --m)
            if (modulations_ & (1u << m)) {
                level = m;
                break;
            }
        for (int m = 2; m <= level; ++m) {
            float* out = channel(m + 1);
            if (!(modulations_ & (1u << m))) {
                std::fill(out, out + length, 0.0f);
                continue;
            }
            float st = smooth_[std::size_t(m - 1)];
            for (int pos = 0, j = 0; pos < length; pos += SubBlock, ++j) {
                const float in = laneAt(std::size_t(m - 1))[std::size_t(j)] * PitchWeight;
                const int end = std::min(length, pos + SubBlock);
                for (int i = pos; i < end; ++i) out[i] = st = st * PitchKeep + in;
            }
            smooth_[std::size_t(m - 1)] = st;
        }
    }

    using ZEZuvu::Synth::Oscillator;
    return {&sound, &group, panBase, length,
            steadyPitch ? Oscillator::Modulation::HeldPitch : Oscillator::Modulation(level)};
}

std::uint8_t Voice::renderTargets() noexcept {
    renderOut_ = {channel(0), channel(1)};
    renderMods_ = {channel(2), channel(3), channel(4), channel(5)};
    // Two audio channels at most: more would run into the pitch scratch.
    return std::uint8_t(std::min<int>(wave_->info().channels, 2));
}

Async Voice::pass(Plugin& plugin, int offset, int frames) {
    const Begun b = begin(plugin, frames, nullptr);
    SoundParams const& sound = *b.sound;
    Group const& group = *b.group;
    auto const& ctx = plugin.context();
    const float panBase = b.panBase;
    const int length = b.length;
    if (oscillator_.index() == 0) return output(plugin, sound, group, offset, panBase, length, 0, 0);
    const auto wanted = renderTargets();
    float* const* out = renderOut_.data();
    float const* const* mods = renderMods_.data();
    const auto modulation = b.modulation;
    auto* const memory = std::get_if<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(&oscillator_);
    // The output stage at once, its failure handed on as then() would hand it on.
    auto finish = [&](int n, unsigned char c) -> Async {
        try {
            return output(plugin, sound, group, offset, panBase, length, n, c);
        } catch (...) {
            return KRLib::Async::make_exception_future<>(std::current_exception());
        }
    };
    // Memory playback renders at once: no future to hand it over.
    if (memory) {
        unsigned char c = wanted;
        const int n = memory->render(ctx, out, 0, length, c, state_, mods, modulation, 0);
        return finish(n, c);
    }
    auto rendered = std::visit(
        [&](auto& osc) -> KRLib::Async::Future<int, unsigned char> {
            if constexpr (std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>)
                return KRLib::Async::Future<int, unsigned char>(std::in_place, 0, 0);
            else
                return osc.asyncRender(ctx, out, 0, length, wanted, state_, mods, modulation, 0);
        },
        oscillator_);
    // A render that finished already goes on at once.
    if (rendered.available() && !rendered.failed()) {
        const auto [n, c] = rendered.get();
        return finish(n, c);
    }
    return rendered.then([this, &plugin, &sound, &group, offset, panBase, length](int n, unsigned char c) {
        return output(plugin, sound, group, offset, panBase, length, n, c);
    });
}

void Voice::sendTo(Plugin& plugin, int bus, Gain& gain, float level, int offset, int frames, unsigned char channels,
                   bool fromLane, int lane, float* const* source) {
    if (bus < 0 || bus >= plugin.destinations()) return;
    auto& dest = plugin.destination(bus);
    plugin.touchDestination(bus);
    float* const in[2] = {source ? source[0] : channel(0), source ? source[1] : channel(1)};
    const auto pins = std::uint8_t(dest.pins());
    float* const* y = dest.buffers();
    using ZEZuvu::Mix::AddOp;
    if (!fromLane) {
        gain.target = level;
        ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<AddOp>{}, in, 0, channels, y, std::uint64_t(offset), pins,
                           std::uint64_t(frames), gain);
        return;
    }
    for (int pos = 0, j = 0; pos < frames; pos += SubBlock, ++j) {
        const int n = std::min(SubBlock, frames - pos);
        gain.target = laneAt(std::size_t(lane))[std::size_t(j)] + level;
        float* const at[2] = {in[0] + pos, in[1] + pos};
        ZEZuvu::Mix::apply(ZEZuvu::Mix::Op<AddOp>{}, at, 0, channels, y, std::uint64_t(offset + pos), pins,
                           std::uint64_t(n), gain);
    }
}

Async Voice::output(Plugin& plugin, SoundParams const& sound, Group const& group, int offset, float panBase,
                    int length, int delivered, unsigned char channels) {
    Stage s;
    stageHead(plugin, sound, group, offset, panBase, length, delivered, channels, s);
    if (s.filter.filter) ZEZuvu::Filters::Biquad::Lanes::alone(plugin.context(), s.filter);
    return stageTail(plugin, s);
}

// The output stage as far as filter 1, whose call it leaves in the stage
// (none when no filter runs): the filters of several voices may then run
// side by side before stageTail() takes each voice's stage on.
void Voice::stageHead(Plugin& plugin, SoundParams const& sound, Group const& group, int offset, float panBase,
                      int length, int delivered, unsigned char channels, Stage& __restrict s) {
    // Only what the tail reads whatever the head does is reset: the stage
    // is written on every pass, and clearing all of it took longer than
    // the rest of the set-up.
    s.volumeDone = s.productDone = s.gainsHeld = s.productInFilter = s.ampInFilter = false;
    s.volumeHeld.reset();
    s.slotVolumeHeld.reset();
    s.filter.filter = nullptr;
    s.sound = &sound;
    s.group = &group;
    s.offset = offset;
    s.panBase = panBase;
    s.length = length;
    const int n = s.n = std::clamp(delivered, 0, length);
    const unsigned char c = s.c = std::min<unsigned char>(channels, 2);
    ProgramSlot const& slot = *current_.slot;
    s.ch[0] = channel(0);
    s.ch[1] = channel(1);
    float* const* ch = s.ch;
    const float g = s.g = isMuted(slot) ? 0.0f : 1.0f;

    const bool panned = s.panned = flags_ & PanModulated;
    const float h = s.h = group.volume * sound.volume * g;
    const bool sent = s.sent = sends(sound, slot);
    const GainMode mode = s.mode = gainMode(sent, panBase);
    // Nothing taps the signal between volume and slot volume: one pass.
    const bool direct = s.direct = n > 0 && c > 0 && mode == GainMode::Direct;
    s.fused = fade_ == 0 && panned;

    // The oscillator is done with the pitch and loop scratch: the gains of
    // every frame go there, worked out in tight loops before they are
    // applied in order, unless the pass worked the amplitude, volume and
    // pan ramps out already, beside the pitch.
    float*& gainA = s.gainA = channel(2);
    float*& gainB = s.gainB = channel(3);
    float*& gainAmp = s.gainAmp = channel(4);
    bool& volumeDone = s.volumeDone;
    bool& productDone = s.productDone;
    bool& gainsHeld = s.gainsHeld;
    bool& productInFilter = s.productInFilter;
    // The plan is read in place: most passes find none, and a copy of it
    // cost more than the test of its mode.
    GainPlan const& plan = gainPlan_;
    const GainMode planned = plan.mode;
    gainPlan_.mode = GainMode::Other;
    if (n > 0 && c > 0 && planned == mode && mode != GainMode::Other && n <= plan.frames &&
        plan.amp == ampState_ && plan.volume == volume_.current && plan.pan == soundPan_.current && plan.h == h &&
        plan.panBase == panBase) {
        // The ramps as far as this stage takes them, and where they end.
        const std::size_t last = std::size_t(n - 1), j = last / std::size_t(SubBlock);
        gainAmp = channel(6);
        gainA = channel(7);
        ampState_ = gainAmp[last];
        volume_.current = gainA[last];
        volume_.target = laneAt(VolumeLane)[j] + h;
        if (mode == GainMode::Fused) {
            gainB = channel(8);
            soundPan_.current = gainB[last];
            soundPan_.target = laneAt(16)[j] + panBase;
        }
        volumeDone = true;
    }
    // Whether the volume and the slot volume hold still, asked once: holding
    // leaves a gain as it is, so the answer stands until a ramp moves it.
    const float slotLevel = s.slotLevel = slot.volume * g;
    auto volumeHolds = [&] { return volumeAtRest(s); };
    auto slotVolumeHolds = [&] { return slotVolumeAtRest(s); };
    if (n > 0 && c > 0) {
        // Amplitude: the smoothed envelope lane.
        float const* ampLane = laneAt(AmpLane);
        auto ampStep = [&](int j) { return ampLane[std::size_t(j)] * PitchWeight; };
        const bool filtered = sound.filter1.type.value() != 0;
        // A moving amplitude ahead of filter 1 is stepped inside the
        // filter's loop, its recursion beside the filter's.
        s.ampRamp = {ampState_, PitchKeep, PitchWeight, ampLane};
        bool& ampInFilter = s.ampInFilter;
        if (volumeDone) {
            gainFrames(ch, c, gainAmp, n);
        } else if (holds(ampState_, PitchKeep, ampStep, n)) {
            // A sustained note: the same amplitude on every frame.
            scaleFrames(ch, c, ampState_, n);
        } else if (filtered) {
            ampInFilter = true;
        } else if (direct && !(volumeHolds() && slotVolumeHolds())) {
            // The direct stage's gains move too: worked out beside the
            // amplitude, applied where the direct stage applies them.
            ampState_ = ampAndProduct(ampState_, ampLane, gainAmp, volume_, laneAt(VolumeLane), h, slotVolume_,
                                      slot.volume * g, gainA, n);
            productDone = true;
            gainFrames(ch, c, gainAmp, n);
        } else {
            // A direct stage got here with both its gains found at rest.
            gainsHeld = direct;
            ampState_ = ramp(ampState_, PitchKeep, ampStep, n, gainAmp);
            gainFrames(ch, c, gainAmp, n);
        }
        if (filtered) {
            // The direct stage's moving gains, with nothing between filter 1
            // and them, are stepped inside the filter's loop too.
            productInFilter = direct && !volumeDone && filter1_.filters() && sound.filter2.type.value() == 0 &&
                              !insert_ && !(volumeHolds() && slotVolumeHolds());
            s.product = productRamp(volume_, laneAt(VolumeLane), h, slotVolume_, slotLevel);
            s.filter = {&filter1_, s.ch, std::size_t(n), SubBlock, c, laneAt(5), laneAt(6), laneAt(7),
                        ampInFilter ? &s.ampRamp : nullptr, productInFilter ? &s.product : nullptr};
        }
    }
}

bool Voice::volumeAtRest(Stage& s) noexcept {
    // A volume lane that no row reaches holds +0 at every sub-block: one
    // target, 0 + h, at every one, which a single step answers for.
    if (!s.volumeHeld)
        s.volumeHeld = laneMask_ & (1u << VolumeLane) ? smoothHolds(volume_, laneAt(VolumeLane), s.h, s.n)
                                                      : smoothHolds(volume_, nullptr, 0.0f + s.h, s.n);
    return *s.volumeHeld;
}

bool Voice::slotVolumeAtRest(Stage& s) noexcept {
    if (!s.slotVolumeHeld) s.slotVolumeHeld = smoothHolds(slotVolume_, nullptr, s.slotLevel, s.n);
    return *s.slotVolumeHeld;
}

Async Voice::stageTail(Plugin& plugin, Stage& s) {
    using namespace ZEZuvu::Mix;
    auto const& ctx = plugin.context();
    SoundParams const& sound = *s.sound;
    Group const& group = *s.group;
    const int offset = s.offset, length = s.length, n = s.n;
    const float panBase = s.panBase;
    unsigned char& c = s.c;
    ProgramSlot& slot = const_cast<ProgramSlot&>(*current_.slot);
    float* (&ch)[2] = s.ch;

    int bus = group.output >= 0 ? group.output : slot.output >= 0 ? slot.output : 0;
    const bool valid = bus >= 0 && bus < plugin.destinations();
    if (valid) plugin.touchDestination(bus);
    Plugin::Bus* const out = valid ? &plugin.destination(bus) : nullptr;
    const int e = out ? out->pins() : 0;
    const float g = s.g, h = s.h, slotLevel = s.slotLevel;
    const bool panned = s.panned, sent = s.sent, direct = s.direct, fused = s.fused;
    const GainMode mode = s.mode;
    float* const gainA = s.gainA;
    float* const gainB = s.gainB;
    const bool volumeDone = s.volumeDone, productDone = s.productDone, gainsHeld = s.gainsHeld,
               productInFilter = s.productInFilter;
    auto volumeHolds = [&] { return volumeAtRest(s); };
    auto slotVolumeHolds = [&] { return slotVolumeAtRest(s); };
    if (s.ampInFilter) ampState_ = s.ampRamp.gain;
    if (productInFilter) takeProduct(s.product, volume_, slotVolume_, n);
    if (n > 0 && c > 0) {
        if (sound.filter2.type.value() != 0)
            filter2_.process(ctx, ch, 0, std::size_t(n), SubBlock, c, laneAt(8), laneAt(9),
                             laneAt(10));
        if (insert_) {
            auto& fx = *insert_.processor;
            while (c < std::min(2u, fx.min_output_channels())) {
                std::copy(ch[0], ch[0] + n, ch[c]);
                ++c;
            }
            fx.process(ch, ch, 0, std::uint64_t(n), SubBlock, c, laneAt(11), laneAt(12));
        }
    }

    // With every gain after the filters at rest and nothing tapping the
    // signal between them, their products and the bus take one pass: the
    // gains a stage scales by, in its order, skipping those of 1 where the
    // stage skips them.
    auto heldTail = [&]() -> bool {
        if (!(n > 0 && (c == 1 || c == 2) && out && e == 2 && g == 1.0f && fade_ == 0 && !volumeDone && !panned))
            return false;
        // The other way pans by the sound's pan only off the centre.
        if (!direct && !(mode == GainMode::Other && panBase != 0.0f)) return false;
        float gains[2][4];
        int count = 0;
        auto both = [&](float x) {
            gains[0][count] = gains[1][count] = x;
            ++count;
        };
        auto pan = [&](float position) {
            gains[0][count] = unitClamp(1 - position);
            gains[1][count] = unitClamp(1 + position);
            ++count;
        };
        const bool centred = slot.pan == 0.0f && slotPan_.current == 0.0f;
        if (direct) {
            if (productDone || !(gainsHeld || (volumeHolds() && slotVolumeHolds()))) return false;
            if (!centred && !smoothHolds(slotPan_, nullptr, slot.pan, n)) return false;
            if (const float product = volume_.current * slotVolume_.current; product != 1.0f) both(product);
        } else {
            if (sent) return false;
            if (!(volumeHolds() && smoothHolds(soundPan_, nullptr, panBase, n) && slotVolumeHolds())) return false;
            if (!centred && !smoothHolds(slotPan_, nullptr, slot.pan, n)) return false;
            if (volume_.current != 1.0f) both(volume_.current);
            pan(soundPan_.current);
            if (slotVolume_.current != 1.0f) both(slotVolume_.current);
        }
        if (centred) slotPan_.target = slot.pan;
        else pan(slotPan_.current);
        const bool mono = c == 1;
        float* const* pins = out->buffers();
        ZEZuvu::MaxWindow* const meters = slot.meters.data();
        switch (count) {
        case 0: heldInto<0>(ch, mono, gains, pins, offset, n, meters); break;
        case 1: heldInto<1>(ch, mono, gains, pins, offset, n, meters); break;
        case 2: heldInto<2>(ch, mono, gains, pins, offset, n, meters); break;
        case 3: heldInto<3>(ch, mono, gains, pins, offset, n, meters); break;
        default: heldInto<4>(ch, mono, gains, pins, offset, n, meters); break;
        }
        c = 2;
        return true;
    };

    // The slot's pan, into the bus's two pins; other layouts go the general way.
    auto slotPan = [&] {
        if (!(g == 1.0f && e > 1)) return;
        if (e == 2 && slot.pan == 0.0f && slotPan_.current == 0.0f) {
            // A centred slot pan at rest scales by exactly 1 on both sides:
            // only a mono signal needs its second side.
            slotPan_.target = slot.pan;
            if (c == 1) std::copy(ch[0], ch[0] + n, ch[1]);
        } else if (e == 2) {
            smoothOver<true>(slotPan_, nullptr, slot.pan, n, gainA, ch, c);
        } else {
            slotPan_.target = slot.pan;
            apply(Op<PanOp>{}, ch, 0, c, ch, 0, std::uint8_t(e), std::uint64_t(n), slotPan_);
        }
        c = std::uint8_t(std::min(e, 2));
    };
    if (heldTail()) {
        // Done in one pass.
    } else if (direct) {
        if (productInFilter) {
            // Filter 1 scaled its output by them.
        } else if (productDone) {
            gainFrames(ch, c, gainA, n);
        } else if (gainsHeld || (!volumeDone && volumeHolds() && slotVolumeHolds())) {
            // Both gains at rest: their product on every frame.
            scaleFrames(ch, c, volume_.current * slotVolume_.current, n);
        } else {
            if (!volumeDone) {
                smoothProduct(volume_, laneAt(VolumeLane), h, slotVolume_, slotLevel, gainA, n);
            } else if (slotVolumeHolds()) {
                // The volume's ramp was worked out ahead; a slot volume at
                // rest scales it by one value on every frame, by 1 most often.
                if (const float v = slotVolume_.current; v != 1.0f)
                    for (int i = 0; i < n; ++i) gainA[i] *= v;
            } else {
                smoothRamp(slotVolume_, nullptr, slotLevel, n, gainB);
                for (int i = 0; i < n; ++i) gainA[i] *= gainB[i];
            }
            gainFrames(ch, c, gainA, n);
        }
        slotPan();
        for (unsigned k = 0; k < c; ++k) slot.meters[k].add(ctx, ch[k], n);
        if (out) addInto(ch, c, out->buffers(), offset, e, n);
    } else if (n > 0 && c > 0) {
        // A note that fades out for another ends on its pre-fader sends as
        // it does on the main output: they take a copy at the fade's share
        // of each frame, or the note went on at its full level to the
        // fade's end there and stopped with a click.
        float* pre[2] = {ch[0], ch[1]};
        if (fade_ != 0) {
            bool tapped = false;
            for (std::size_t k = 0; k < 3; ++k)
                tapped = tapped || (sound.sends[k].preFader && sound.sends[k].dest >= 0) ||
                         (slot.sends[k].preFader && slot.sends[k].dest >= 0);
            if (tapped) {
                const float share = 1.0f / float(fadeFrames(ctx));
                for (unsigned k = 0; k < c; ++k) {
                    float* const faded = channel(5 + int(k));
                    for (int i = 0; i < n; ++i) faded[i] = ch[k][i] * (share * float(std::max(fade_ - i, 0)));
                    pre[k] = faded;
                }
            }
        }
        for (std::size_t k = 0; k < 3; ++k)
            if (sound.sends[k].preFader && sound.sends[k].dest >= 0)
                sendTo(plugin, sound.sends[k].dest, soundSends_[k], sound.sends[k].level * g, offset, n, c, true,
                       13 + int(k), pre);
        for (std::size_t k = 0; k < 3; ++k)
            if (slot.sends[k].preFader && slot.sends[k].dest >= 0)
                sendTo(plugin, slot.sends[k].dest, slotSends_[k], slot.sends[k].level * g, offset, n, c, false, 0,
                       pre);

        if (!volumeDone) volume_.target = h;
        if (fade_ != 0) {
            const int N = fadeFrames(ctx);
            const float step = h / float(N);
            for (int i = 0; i < n; ++i) gainA[i] = step * float(std::max(fade_ - i, 0));
            gainFrames(ch, c, gainA, n);
            fade_ -= n;
        } else if (fused) {
            if (!volumeDone)
                smoothRamps(volume_, laneAt(VolumeLane), h, gainA, soundPan_, laneAt(16), panBase, gainB, n);
            gainFrames(ch, c, gainA, n);
        } else {
            smoothOver<false>(volume_, laneAt(VolumeLane), h, n, gainA, ch, c);
        }
        if (panned) {
            if (!fused) smoothRamp(soundPan_, laneAt(16), panBase, n, gainB);
            panFrames(ch, c, gainB, n);
            c = 2;
        } else if (g == 1.0f && panBase != 0.0f) {
            smoothOver<true>(soundPan_, nullptr, panBase, n, gainA, ch, c);
            c = 2;
        }

        for (std::size_t k = 0; k < 3; ++k)
            if (!sound.sends[k].preFader && sound.sends[k].dest >= 0)
                sendTo(plugin, sound.sends[k].dest, soundSends_[k], sound.sends[k].level * g, offset, n, c, true,
                       13 + int(k));
        smoothOver<false>(slotVolume_, nullptr, slot.volume * g, n, gainA, ch, c);
        slotPan();
        for (std::size_t k = 0; k < 3; ++k)
            if (!slot.sends[k].preFader && slot.sends[k].dest >= 0)
                sendTo(plugin, slot.sends[k].dest, slotSends_[k], slot.sends[k].level * g, offset, n, c, false, 0);

        for (unsigned k = 0; k < c; ++k) slot.meters[k].add(ctx, ch[k], n);
        if (out) addInto(ch, c, out->buffers(), offset, e, n);
    }
    // A slice's tail keeps its fade to the end, over as many passes as it
    // takes, and then ends; a note taking the voice over meanwhile starts
    // when the fade is out instead.
    const bool tailDone = (flags_ & SliceTail) && fade_ <= 0 && !pendingEngaged_;
    if (aeg_.stage < 1 || (fade_ < n && !(flags_ & SliceTail))) fade_ = 0;

    if (n < length) {
        const bool ram = std::holds_alternative<ZEZuvu::Synth::SingleWaveRamSampleOscillator>(oscillator_);
        if ((flags_ & SliceArmed) && state_.ended && ram) {
            flags_ = std::uint16_t((flags_ & ~SliceArmed) | SliceTail);
            fade_ = fadeFrames(ctx);
            state_.ended = false;
            ZEZuvu::Synth::RamSampleOscillator::leaveSlice(state_);
            return process(plugin, offset + n, length - n);
        }
        kill();
    } else if (aeg_.stage <= 0 || tailDone) {
        kill();
    }
    return ready();
}

void Voice::noteoff(Plugin& plugin, bool returns) {
    if (!active()) return;
    // The key that went up is the waiting note's: the note the voice fades
    // out ends anyway.
    if (pendingEngaged_) {
        const PendingOff off = returns ? PendingOff::Returns : PendingOff::Ends;
        pendingOff_ = std::max(pendingOff_, off);
        return;
    }
    if (std::uint32_t(aeg_.stage) > 3) return;
    Group const& group = *current_.group;
    ProgramSlot const& slot = *current_.slot;
    auto const& ch = plugin.channel(slot.channel);
    // An arpeggiator plays the keys its slot holds: its note-offs end its
    // own notes, which go back to none of them.
    if (returns && group.polyMode != GroupParams::PolyMode::Poly && !arpeggiated(slot)) {
        using Prio = GroupParams::NotePrio;
        auto first = [&]() {
            switch (group.notePrio) {
            case Prio::Lowest: return ch.lowestActiveNote();
            case Prio::Highest: return ch.highestActiveNote();
            default: return ch.lastActiveNote(-1);
            }
        };
        for (int c = first(); c >= 0;) {
            const int v = ch.notes[std::size_t(c)].velocity;
            const int k = transposed(c, slot.transpose);
            // A key the transpose pushes past the top never sounded: the
            // voice passes it over.
            for (auto const& region : group.regions) {
                if (pastTop(c, slot.transpose)) break;
                if (!region->contains(k, v) || region->mute) continue;
                const ZEZuvu::Midi::Note held{std::int8_t(c), std::int8_t(v)};
                if (group.keySwitch && group.keySwitch->enabled &&
                    !trigger_test(plugin, &slot, &group, region.get(), held))
                    continue;
                const auto detune = static_cast<signed char>(ch.notes[std::size_t(c)].tag);
                flags_ |= Returning;
                noteon(plugin, &slot, &group, region.get(), held, detune, serial_);
                flags_ &= std::uint16_t(~Returning);
                return;
            }
            switch (group.notePrio) {
            case Prio::Lowest:
                c = c >= 127 ? -1 : ch.lowestActiveNote(ZEZuvu::Midi::Bounds{std::int8_t(c + 1), 0, 127, 127});
                break;
            case Prio::Highest:
                c = c <= 0 ? -1 : ch.highestActiveNote(ZEZuvu::Midi::Bounds{0, 0, std::int8_t(c - 1), 127});
                break;
            default: c = ch.lastActiveNote(c); break;
            }
        }
    }
    flags_ |= NoteOffReceived;
    if (ch.controllers[64] >= 64) return;
    wakeEnvelopes();
    aeg_.release();
    for (auto& e : env_) e.release();
    // The release loop of the mapping the note plays: a wave matrix's cell
    // has its own.
    loop_ = releaseLoop_;
    std::visit(
        [&](auto& osc) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(osc)>, std::monostate>) osc.update(state_, loop_);
        },
        oscillator_);
}

} // namespace QX
