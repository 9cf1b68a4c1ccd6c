#include "plugin/dsp/biquadlanes.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ZEZuvu::Filters::Biquad {

namespace {

std::uint8_t laneChannels(Lanes::Call const& call) noexcept { return std::min<std::uint8_t>(call.channels, 2); }

int slopeStages(Modulator const& m) noexcept { return m.poles == Poles24dB ? 2 : 1; }

} // namespace

bool Lanes::take(Call const& call) noexcept {
    Modulator const* filter = call.filter;
    if (!filter || !filter->filters() || call.channels == 0) return false;
    const int lanes = laneChannels(call);
    const bool steep = slopeStages(*filter) == 2;
    if (count_ > 0) {
        // The first call's frames and step fit a run, and so do the same
        // of every call that joins it. One test of all four: which of them
        // fails, now and then, follows no pattern a predictor learns.
        const bool joins = (call.frames == frames_) & (call.step == step_) & (steep == steep_) &
                           (map_.real + lanes <= Width);
        if (!joins) return false;
    } else {
        if (call.frames == 0 || call.step == 0 || call.step > Plan::Frames) return false;
        frames_ = call.frames, step_ = call.step, steep_ = steep;
    }
    const int c = count_++;
    calls_[std::size_t(c)] = call;
    for (int ch = 0, l = map_.real; ch < lanes; ++ch, ++l) {
        map_.io[l] = call.io[ch];
        map_.state[l] = &call.filter->state[std::size_t(ch)];
        map_.call[l] = c;
    }
    map_.real += lanes;
    ramped_ |= call.ramp != nullptr;
    post_ |= call.post != nullptr;
    // The run reads each filter and its streams first of all: they come
    // in while the other calls are taken.
    auto const* bytes = reinterpret_cast<char const*>(filter);
    for (std::size_t at = 0; at < sizeof(Modulator); at += 64) __builtin_prefetch(bytes + at);
    __builtin_prefetch(call.cutoffMod);
    __builtin_prefetch(call.resonanceMod);
    __builtin_prefetch(call.driveMod);
    return true;
}

void Lanes::alone(DSPContext const& ctx, Call const& call) noexcept {
    call.filter->process(ctx, call.io, 0, call.frames, call.step, call.channels, call.cutoffMod, call.resonanceMod,
                         call.driveMod, call.ramp, call.post);
}

#if defined(__SSE2__)

namespace {

using LaneMap = Lanes::Map;

// What each call's glide gives the frames of a step: a plan when it
// glides, else the filter's coefficients held. Where some calls glide, the
// lanes of those that hold read their coefficients from `still` instead,
// Width copies of each held one that a lane reads again at every frame:
// a call's are side by side, in lines of their own rather than one for
// each row of a plan.
struct StepCoefficients {
    Plan plans[Lanes::Width];
    bool glided[Lanes::Width];
    bool gliding = false;
    alignas(32) float still[Lanes::Width][5][Lanes::Width];
    // Each lane's row of coefficient e from frame 0, and how far apart its
    // frames lie (0 for the still ones).
    float const* rows[5][Lanes::Width];
    std::size_t stride[Lanes::Width];

    static float* fields(Plan& p, int e) noexcept {
        static constexpr float (Plan::*row[5])[Plan::Frames] = {&Plan::b0, &Plan::b1, &Plan::b2, &Plan::a1,
                                                                &Plan::a2};
        return p.*row[e];
    }
    // The rows a run reads: all five, or b0, a1 and a2 alone where b1 and
    // b2 follow from b0 (see PassRows).
    template <bool Pass>
    static constexpr std::array<int, Pass ? 3 : 5> Rows = [] {
        if constexpr (Pass) return std::array<int, 3>{0, 3, 4};
        else return std::array<int, 5>{0, 1, 2, 3, 4};
    }();
    template <bool Pass>
    void lay(LaneMap const& map, int lanes) noexcept {
        for (int l = 0; l < lanes; ++l) {
            const int c = map.call[l];
            stride[l] = glided[c] ? 1 : 0;
            for (int e : Rows<Pass>) rows[e][l] = glided[c] ? fields(plans[c], e) : still[c][e];
        }
    }
    float at(int e, int l, std::size_t j) const noexcept { return rows[e][l][j * stride[l]]; }
    // The still frames of a call that holds coefficients c.
    template <bool Pass>
    void hold(int call, float const (&c)[5]) noexcept {
        static_assert(Lanes::Width == 8);
        for (int e : Rows<Pass>) {
            float* row = still[call][e];
            const __m128 x = _mm_set1_ps(c[e]);
            _mm_store_ps(row, x), _mm_store_ps(row + 4, x);
        }
    }
};

// Low- and high-pass designs at 12 and 24 dB give b2 = b0 and b1 = 2 b0
// (-2 b0 for the high-pass) to the bit: b0 and b2 are the same product 2 t,
// b1 is 4 t (or -4 t), and doubling is exact. Only the cutoffs at the
// edges (0 or below, 1) part them, and the cutoffs of a glide never reach
// them: targets are clamped to MinCutoff .. MaxCutoff, and each glided
// value lies between two values in that range. When every call of a run
// keeps its coefficients so, the lanes read b0, a1 and a2 alone and make
// b1 and b2 from b0, the same numbers without their rows.
bool passRows(Modulator const& m, float& twice) noexcept {
    if (!passShaped(m.type, m.poles)) return false;
    twice = passTwice(m.type);
    return std::bit_cast<std::uint32_t>(m.b1) == std::bit_cast<std::uint32_t>(twice * m.b0) &&
           std::bit_cast<std::uint32_t>(m.b2) == std::bit_cast<std::uint32_t>(m.b0);
}

// The values a step gives the lanes of each call, by call: the ramps'
// steps, the drive, whether it shapes, the held coefficients. The lanes
// take them through the map's calls.
struct StepCalls {
    alignas(32) float add[Lanes::Width], padd[Lanes::Width], dt[Lanes::Width];
    alignas(32) std::uint32_t shaped[Lanes::Width];
    alignas(32) float held[5][Lanes::Width];
    // b1 / b0 of each call where the run reads pass rows.
    alignas(32) float twice[Lanes::Width];

    // Every entry 0, row by row in aligned stores: the entries past the
    // calls alone, one by one, became a call to memset for each row.
    void clear() noexcept {
        static_assert(Lanes::Width == 8);
        const __m128 zero = _mm_setzero_ps();
        auto row = [zero](void* r) {
            _mm_store_ps(static_cast<float*>(r), zero);
            _mm_store_ps(static_cast<float*>(r) + 4, zero);
        };
        row(add), row(padd), row(dt), row(shaped), row(twice);
        row(held[0]), row(held[1]), row(held[2]), row(held[3]), row(held[4]);
    }
};

// What the recursions of every lane start from and end with: the ramps'
// gains and the stages' memories.
template <int W, int S>
struct LaneState {
    float gain[W], keep[W], pg[W], po[W], pkeep[W], poadd[W];
    float x1[S][W], x2[S][W], y1[S][W], y2[S][W];
};

// Each lane's gains from its call's ramps and its memories from its
// filter's state, one by one.
template <int W, int S>
void gather(LaneState<W, S>& state, Lanes::Call const* calls, LaneMap const& map) noexcept {
    for (int l = 0; l < W; ++l) {
        Lanes::Call const& c = calls[map.call[l]];
        state.gain[l] = c.ramp ? c.ramp->gain : 1.0f;
        state.keep[l] = c.ramp ? c.ramp->keep : 1.0f;
        state.pg[l] = c.post ? c.post->gain : 1.0f;
        state.po[l] = c.post ? c.post->other : 1.0f;
        state.pkeep[l] = c.post ? c.post->keep : 1.0f;
        state.poadd[l] = c.post ? c.post->otherBase * c.post->weight : 0.0f;
        auto const& s = map.state[l]->s;
        for (int st = 0; st < S; ++st) {
            state.x1[st][l] = s[std::size_t(4 * st)];
            state.x2[st][l] = s[std::size_t(4 * st + 1)];
            state.y1[st][l] = s[std::size_t(4 * st + 2)];
            state.y2[st][l] = s[std::size_t(4 * st + 3)];
        }
    }
}
// The inverse of gather, for the lanes of the calls.
template <int W, int S>
void scatter(LaneState<W, S> const& state, Lanes::Call const* calls, LaneMap const& map) noexcept {
    for (int l = 0; l < map.real; ++l) {
        Lanes::Call const& c = calls[map.call[l]];
        if (c.ramp) c.ramp->gain = state.gain[l];
        if (c.post) c.post->gain = state.pg[l], c.post->other = state.po[l];
        auto& s = map.state[l]->s;
        for (int st = 0; st < S; ++st) {
            s[std::size_t(4 * st)] = state.x1[st][l];
            s[std::size_t(4 * st + 1)] = state.x2[st][l];
            s[std::size_t(4 * st + 2)] = state.y1[st][l];
            s[std::size_t(4 * st + 3)] = state.y2[st][l];
        }
    }
}

using V = __m128;

[[gnu::always_inline]] inline V add(V a, V b) noexcept { return _mm_add_ps(a, b); }
[[gnu::always_inline]] inline V sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
[[gnu::always_inline]] inline V mul(V a, V b) noexcept { return _mm_mul_ps(a, b); }

// The recursions of four lanes in an SSE register, stepped as runStages
// steps those of one channel: the input ramp, the output ramp's two gains,
// the drive's shaping and S stages with one set of coefficients, each value
// worked out by the same operations in the same order.
template <int S, bool Ramped, bool Post>
struct Recursions4 {
    static constexpr int Width = 4;
    V x1[S], x2[S], y1[S], y2[S];
    V gain, keep, add_;
    V pg, po, pkeep, padd, poadd;
    V da, db, shapedMask;
    V b[5] = {};
    V twice = {};

    void start(Lanes::Call const* calls, int, LaneMap const& map) noexcept {
        LaneState<4, S> s;
        gather(s, calls, map);
        start(s);
    }
    void finish(Lanes::Call const* calls, LaneMap const& map) const noexcept {
        LaneState<4, S> s;
        finish(s);
        scatter(s, calls, map);
    }
    void start(LaneState<4, S> const& s) noexcept {
        gain = _mm_loadu_ps(s.gain), keep = _mm_loadu_ps(s.keep);
        pg = _mm_loadu_ps(s.pg), po = _mm_loadu_ps(s.po), pkeep = _mm_loadu_ps(s.pkeep);
        poadd = _mm_loadu_ps(s.poadd);
        for (int st = 0; st < S; ++st) {
            x1[st] = _mm_loadu_ps(s.x1[st]), x2[st] = _mm_loadu_ps(s.x2[st]);
            y1[st] = _mm_loadu_ps(s.y1[st]), y2[st] = _mm_loadu_ps(s.y2[st]);
        }
    }
    void finish(LaneState<4, S>& s) const noexcept {
        _mm_storeu_ps(s.gain, gain), _mm_storeu_ps(s.pg, pg), _mm_storeu_ps(s.po, po);
        for (int st = 0; st < S; ++st) {
            _mm_storeu_ps(s.x1[st], x1[st]), _mm_storeu_ps(s.x2[st], x2[st]);
            _mm_storeu_ps(s.y1[st], y1[st]), _mm_storeu_ps(s.y2[st], y2[st]);
        }
    }
    // A step's values; the held coefficients only when `held` says they moved.
    void step(StepCalls const& v, LaneMap const& map, bool held) noexcept {
        alignas(16) float a[4], pa[4], d[4], nd[4];
        alignas(16) std::uint32_t sh[4];
        for (int l = 0; l < 4; ++l) {
            const int c = map.call[l];
            a[l] = v.add[c], pa[l] = v.padd[c], d[l] = v.dt[c], nd[l] = 1 - v.dt[c], sh[l] = v.shaped[c];
        }
        add_ = _mm_load_ps(a), padd = _mm_load_ps(pa), da = _mm_load_ps(d), db = _mm_load_ps(nd);
        shapedMask = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<__m128i const*>(sh)));
        if (!held) return;
        for (int e = 0; e < 5; ++e) {
            alignas(16) float h[4];
            for (int l = 0; l < 4; ++l) h[l] = v.held[e][map.call[l]];
            b[e] = _mm_load_ps(h);
        }
        alignas(16) float t[4];
        for (int l = 0; l < 4; ++l) t[l] = v.twice[map.call[l]];
        twice = _mm_load_ps(t);
    }

    template <bool Shaped>
    [[gnu::always_inline]] V frame(V x, V c0, V c1, V c2, V c3, V c4) noexcept {
        if constexpr (Ramped) gain = add(mul(gain, keep), add_);
        [[maybe_unused]] V scale;
        if constexpr (Post) {
            pg = add(mul(pg, pkeep), padd);
            po = add(mul(po, pkeep), poadd);
            scale = mul(pg, po);
        }
        if constexpr (Ramped) x = mul(x, gain);
        if constexpr (Shaped) {
            const V magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
            const V m = add(mul(sub(_mm_set1_ps(2.0f), magnitude), da), db);
            const V s = mul(x, mul(m, m));
            x = _mm_or_ps(_mm_and_ps(shapedMask, s), _mm_andnot_ps(shapedMask, x));
        }
        for (int st = 0; st < S; ++st) {
            const V y = sub(sub(add(add(mul(c0, x), mul(c1, x1[st])), mul(c2, x2[st])), mul(c4, y2[st])),
                            mul(c3, y1[st]));
            x2[st] = x1[st];
            x1[st] = x;
            y2[st] = y1[st];
            y1[st] = y;
            x = y;
        }
        if constexpr (Post) x = mul(x, scale);
        return x;
    }

    // Frames begin..end of every lane; with Planned, the coefficients of
    // frame begin + j are entry j of each lane's row, with Pass of the rows
    // of b0, a1 and a2 alone.
    template <bool Shaped, bool Planned, bool Pass>
    void frames(LaneMap const& map, StepCoefficients const& k, std::size_t begin, std::size_t end) noexcept {
        auto quad = [&](int e, std::size_t j, V (&out)[4]) __attribute__((always_inline)) {
            for (int l = 0; l < 4; ++l) out[l] = _mm_loadu_ps(k.rows[e][l] + j * k.stride[l]);
            _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
        };
        std::size_t i = begin;
        for (; i + 4 <= end; i += 4) {
            V f[4];
            for (int l = 0; l < 4; ++l) f[l] = _mm_loadu_ps(map.io[l] + i);
            _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
            if constexpr (Planned) {
                const std::size_t j = i - begin;
                V c0[4], c1[4], c2[4], c3[4], c4[4];
                quad(0, j, c0), quad(3, j, c3), quad(4, j, c4);
                if constexpr (Pass) {
                    for (int t = 0; t < 4; ++t) c1[t] = mul(c0[t], twice), c2[t] = c0[t];
                } else {
                    quad(1, j, c1), quad(2, j, c2);
                }
                for (int t = 0; t < 4; ++t) f[t] = frame<Shaped>(f[t], c0[t], c1[t], c2[t], c3[t], c4[t]);
            } else {
                for (int t = 0; t < 4; ++t) f[t] = frame<Shaped>(f[t], b[0], b[1], b[2], b[3], b[4]);
            }
            _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
            for (int l = 0; l < 4; ++l) _mm_storeu_ps(map.io[l] + i, f[l]);
        }
        for (; i < end; ++i) {
            float in[4], out[4];
            for (int l = 0; l < 4; ++l) in[l] = map.io[l][i];
            V y;
            if constexpr (Planned) {
                const std::size_t j = i - begin;
                float c[5][4];
                for (int e : StepCoefficients::Rows<Pass>)
                    for (int l = 0; l < 4; ++l) c[e][l] = k.at(e, l, j);
                const V c0 = _mm_loadu_ps(c[0]);
                const V c1 = Pass ? mul(c0, twice) : _mm_loadu_ps(c[1]), c2 = Pass ? c0 : _mm_loadu_ps(c[2]);
                y = frame<Shaped>(_mm_loadu_ps(in), c0, c1, c2, _mm_loadu_ps(c[3]), _mm_loadu_ps(c[4]));
            } else {
                y = frame<Shaped>(_mm_loadu_ps(in), b[0], b[1], b[2], b[3], b[4]);
            }
            _mm_storeu_ps(out, y);
            for (int l = 0; l < 4; ++l) map.io[l][i] = out[l];
        }
    }
};

#if defined(__x86_64__) || defined(__i386__)
#define QX_LANES_AVX2 1
#define QX_AVX2 __attribute__((target("avx2")))
#define QX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
// GCC fuses under a target with FMA unless told not to; clang is built with
// fusing off.
#if defined(__clang__)
#define QX_AVX2_UNFUSED
#else
#define QX_AVX2_UNFUSED __attribute__((optimize("fp-contract=off")))
#endif

using V8 = __m256;

QX_AVX2_INLINE V8 add8(V8 a, V8 b) noexcept { return _mm256_add_ps(a, b); }
QX_AVX2_INLINE V8 sub8(V8 a, V8 b) noexcept { return _mm256_sub_ps(a, b); }
QX_AVX2_INLINE V8 mul8(V8 a, V8 b) noexcept { return _mm256_mul_ps(a, b); }

// Lane l of the result is entry calls[l] of byCall.
QX_AVX2_INLINE V8 spread8(float const* byCall, __m256i calls) noexcept {
    return _mm256_permutevar8x32_ps(_mm256_load_ps(byCall), calls);
}

// Rows r[l] of eight frames of lane l become r[t], frame t of every lane.
QX_AVX2_INLINE void transpose8(V8 (&r)[8]) noexcept {
    V8 t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
        u[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xee);
        u[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
        u[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xee);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
    }
}

// Recursions4 in the eight lanes of an AVX register, lane for lane the same
// operations. Written out apart from it: every function here carries the
// AVX2 target, which a template shared with the SSE form could not.
template <int S, bool Ramped, bool Post>
struct Recursions8 {
    static constexpr int Width = 8;
    V8 x1[S], x2[S], y1[S], y2[S];
    V8 gain, keep, add_;
    V8 pg, po, pkeep, padd, poadd;
    V8 da, db, shapedMask;
    // Set by the first step().
    V8 b[5];
    V8 twice;

    // The ramps' gains of each call spread over its lanes by one permute,
    // and the memories of every lane, a stage's four side by side in its
    // filter's state, turned into a register of each by a transpose.
    QX_AVX2 void start(Lanes::Call const* calls, int count, LaneMap const& map) noexcept {
        const __m256i lanes = _mm256_load_si256(reinterpret_cast<__m256i const*>(map.call));
        if constexpr (Ramped) {
            alignas(32) float g[8] = {}, k[8] = {};
            for (int c = 0; c < count; ++c) {
                InputRamp const* ramp = calls[c].ramp;
                g[c] = ramp ? ramp->gain : 1.0f, k[c] = ramp ? ramp->keep : 1.0f;
            }
            gain = spread8(g, lanes), keep = spread8(k, lanes);
        }
        if constexpr (Post) {
            alignas(32) float g[8] = {}, o[8] = {}, k[8] = {}, a[8] = {};
            for (int c = 0; c < count; ++c) {
                if (OutputRamp const* post = calls[c].post)
                    g[c] = post->gain, o[c] = post->other, k[c] = post->keep, a[c] = post->otherBase * post->weight;
                else
                    g[c] = o[c] = k[c] = 1.0f, a[c] = 0.0f;
            }
            pg = spread8(g, lanes), po = spread8(o, lanes), pkeep = spread8(k, lanes), poadd = spread8(a, lanes);
        }
        for (int st = 0; st < S; ++st) {
            V8 r[4];
            for (int l = 0; l < 4; ++l)
                r[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(map.state[l]->s.data() + 4 * st)),
                                            _mm_loadu_ps(map.state[l + 4]->s.data() + 4 * st), 1);
            const V8 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
            const V8 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
            x1[st] = _mm256_shuffle_ps(t0, t2, 0x44), x2[st] = _mm256_shuffle_ps(t0, t2, 0xee);
            y1[st] = _mm256_shuffle_ps(t1, t3, 0x44), y2[st] = _mm256_shuffle_ps(t1, t3, 0xee);
        }
    }
    // The memories back by the inverse transpose (the lanes past the
    // calls' give lane 0's filter what lane 0 gives it), then the gains.
    QX_AVX2 void finish(Lanes::Call const* calls, LaneMap const& map) const noexcept {
        for (int st = 0; st < S; ++st) {
            const V8 t0 = _mm256_unpacklo_ps(x1[st], x2[st]), t1 = _mm256_unpackhi_ps(x1[st], x2[st]);
            const V8 t2 = _mm256_unpacklo_ps(y1[st], y2[st]), t3 = _mm256_unpackhi_ps(y1[st], y2[st]);
            const V8 r[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee),
                             _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xee)};
            for (int l = 4; l < 8; ++l)
                _mm_storeu_ps(map.state[l]->s.data() + 4 * st, _mm256_extractf128_ps(r[l - 4], 1));
            for (int l = 0; l < 4; ++l) _mm_storeu_ps(map.state[l]->s.data() + 4 * st, _mm256_castps256_ps128(r[l]));
        }
        if constexpr (Ramped || Post) {
            alignas(32) float g[8], p[8], o[8];
            if constexpr (Ramped) _mm256_store_ps(g, gain);
            if constexpr (Post) _mm256_store_ps(p, pg), _mm256_store_ps(o, po);
            for (int l = 0; l < map.real; ++l) {
                Lanes::Call const& c = calls[map.call[l]];
                if (Ramped && c.ramp) c.ramp->gain = g[l];
                if (Post && c.post) c.post->gain = p[l], c.post->other = o[l];
            }
        }
    }
    // A step's values, each call's spread over its lanes by one permute;
    // the held coefficients only when `held` says they moved.
    QX_AVX2 void step(StepCalls const& v, LaneMap const& map, bool held) noexcept {
        const __m256i calls = _mm256_load_si256(reinterpret_cast<__m256i const*>(map.call));
        add_ = spread8(v.add, calls), padd = spread8(v.padd, calls);
        da = spread8(v.dt, calls), db = sub8(_mm256_set1_ps(1), da);
        shapedMask = spread8(reinterpret_cast<float const*>(v.shaped), calls);
        if (!held) return;
        for (int e = 0; e < 5; ++e) b[e] = spread8(v.held[e], calls);
        twice = spread8(v.twice, calls);
    }

    template <bool Shaped>
    __attribute__((target("avx2"), always_inline)) QX_AVX2_UNFUSED V8 frame(V8 x, V8 const* c) noexcept {
        if constexpr (Ramped) gain = add8(mul8(gain, keep), add_);
        [[maybe_unused]] V8 scale;
        if constexpr (Post) {
            pg = add8(mul8(pg, pkeep), padd);
            po = add8(mul8(po, pkeep), poadd);
            scale = mul8(pg, po);
        }
        if constexpr (Ramped) x = mul8(x, gain);
        if constexpr (Shaped) {
            const V8 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
            const V8 m = add8(mul8(sub8(_mm256_set1_ps(2.0f), magnitude), da), db);
            const V8 s = mul8(x, mul8(m, m));
            x = _mm256_blendv_ps(x, s, shapedMask);
        }
        for (int st = 0; st < S; ++st) {
            const V8 y = sub8(sub8(add8(add8(mul8(c[0], x), mul8(c[1], x1[st])), mul8(c[2], x2[st])),
                                   mul8(c[4], y2[st])),
                              mul8(c[3], y1[st]));
            x2[st] = x1[st];
            x1[st] = x;
            y2[st] = y1[st];
            y1[st] = y;
            x = y;
        }
        if constexpr (Post) x = mul8(x, scale);
        return x;
    }

    // Frames begin..end of every lane, eight at a time; with Planned, the
    // coefficients of frame begin + j are entry j of each lane's row, with
    // Pass of the rows of b0, a1 and a2 alone.
    template <bool Shaped, bool Planned, bool Pass>
    QX_AVX2 QX_AVX2_UNFUSED void frames(LaneMap const& map, StepCoefficients const& k, std::size_t begin,
                                        std::size_t end) noexcept {
        std::size_t i = begin;
        for (; i + 8 <= end; i += 8) {
            V8 f[8];
            for (int l = 0; l < 8; ++l) f[l] = _mm256_loadu_ps(map.io[l] + i);
            transpose8(f);
            if constexpr (Planned) {
                const std::size_t j = i - begin;
                // Coefficient e of frame t of every lane at c[t][e].
                alignas(32) V8 c[8][5];
                for (int e : StepCoefficients::Rows<Pass>) {
                    V8 q[8];
                    for (int l = 0; l < 8; ++l) q[l] = _mm256_loadu_ps(k.rows[e][l] + j * k.stride[l]);
                    transpose8(q);
                    for (int t = 0; t < 8; ++t) c[t][e] = q[t];
                }
                if constexpr (Pass)
                    for (int t = 0; t < 8; ++t) c[t][1] = mul8(c[t][0], twice), c[t][2] = c[t][0];
                for (int t = 0; t < 8; ++t) f[t] = frame<Shaped>(f[t], c[t]);
            } else {
                for (int t = 0; t < 8; ++t) f[t] = frame<Shaped>(f[t], b);
            }
            transpose8(f);
            for (int l = 0; l < 8; ++l) _mm256_storeu_ps(map.io[l] + i, f[l]);
        }
        for (; i < end; ++i) {
            alignas(32) float in[8], out[8];
            for (int l = 0; l < 8; ++l) in[l] = map.io[l][i];
            V8 y;
            if constexpr (Planned) {
                const std::size_t j = i - begin;
                alignas(32) float c[5][8];
                for (int e : StepCoefficients::Rows<Pass>)
                    for (int l = 0; l < 8; ++l) c[e][l] = k.at(e, l, j);
                const V8 c0 = _mm256_load_ps(c[0]);
                const V8 frameCoefficients[5] = {c0, Pass ? mul8(c0, twice) : _mm256_load_ps(c[1]),
                                                 Pass ? c0 : _mm256_load_ps(c[2]), _mm256_load_ps(c[3]),
                                                 _mm256_load_ps(c[4])};
                y = frame<Shaped>(_mm256_load_ps(in), frameCoefficients);
            } else {
                y = frame<Shaped>(_mm256_load_ps(in), b);
            }
            _mm256_store_ps(out, y);
            for (int l = 0; l < 8; ++l) map.io[l][i] = out[l];
        }
    }
};
#endif

// Every step of the calls through the recursions R of R::Width lanes: each
// call's glide planned as filter() plans it, then the frames of every lane
// together.
template <class R, int S>
void runLanes(DSPContext const& ctx, Lanes::Call const* calls, int count, LaneMap const& map) noexcept {
    constexpr int W = R::Width;
    R r;
    r.start(calls, count, map);

    // A note's first block starts each glide at its first targets.
    for (int c = 0; c < count; ++c) {
        Lanes::Call const& call = calls[c];
        float ft, rt, dt;
        call.filter->targets(call.cutoffMod[0], call.resonanceMod[0], call.driveMod[0], ft, rt, dt);
        call.filter->begin(ft, rt);
    }

    StepCoefficients k;
    // Each step sets the entries of every call; the lanes read whole
    // rows, so the entries past the calls are zeros.
    StepCalls v;
    v.clear();
    // A call that glides keeps pass rows when it had them: its designs are
    // the pass designs.
    bool pass = true;
    for (int c = 0; c < count; ++c) {
        Modulator const& m = *calls[c].filter;
        const float held[5] = {m.b0, m.b1, m.b2, m.a1, m.a2};
        for (int e = 0; e < 5; ++e) v.held[e][c] = held[e];
        v.twice[c] = 0.0f;
        pass = passRows(m, v.twice[c]) && pass;
    }
    bool heldMoved = true;
    // The calls that glided in the step whose rows were laid last.
    unsigned laid = 0;
    const std::size_t frames = calls[0].frames, step = calls[0].step;
    for (std::size_t begin = 0, s = 0; begin < frames; begin += step, ++s) {
        const std::size_t end = std::min(frames, begin + step), n = end - begin;
        bool anyShaped = false;
        Modulator::Planned planned[Lanes::Width];
        int gliding = 0;
        unsigned glidedCalls = 0;
        for (int c = 0; c < count; ++c) {
            Lanes::Call const& call = calls[c];
            Modulator& m = *call.filter;
            float ft, rt, dt;
            m.targets(call.cutoffMod[s], call.resonanceMod[s], call.driveMod[s], ft, rt, dt);
            // Most filters hold from step to step: the glide's own test
            // first, without the call that would stop at it.
            const bool glides = m.glides(ft, rt, dt);
            k.glided[c] = glides;
            glidedCalls |= unsigned(glides) << c;
            if (glides) planned[gliding++] = {&m, ft, rt, dt, &k.plans[c], 0, pass};
            // A drive of 0 leaves the input as it is, and only these types shape it.
            const bool shapes = m.type >= LowPass && m.type <= Notch && dt != 0.0f;
            anyShaped = anyShaped || shapes;
            v.add[c] = call.ramp ? call.ramp->lane[s] * call.ramp->weight : 0.0f;
            v.padd[c] = call.post ? (call.post->lane[s] + call.post->base) * call.post->weight : 0.0f;
            v.dt[c] = dt;
            v.shaped[c] = shapes ? ~0u : 0u;
        }
        // The glides of the step side by side, then what each leaves.
        k.gliding = gliding > 0;
        if (k.gliding) {
            Modulator::plans(ctx, planned, gliding, n);
            heldMoved = true;
            for (int c = 0, i = 0; c < count; ++c) {
                if (!k.glided[c]) continue;
                Modulator const& m = *calls[c].filter;
                Plan& p = k.plans[c];
                const std::size_t g = planned[i++].glided;
                // The frames after a glide that stops keep its last coefficients.
                for (std::size_t j = g; j < n; ++j) p.b0[j] = m.b0, p.a1[j] = m.a1, p.a2[j] = m.a2;
                if (!pass)
                    for (std::size_t j = g; j < n; ++j) p.b1[j] = m.b1, p.b2[j] = m.b2;
                const float held[5] = {m.b0, m.b1, m.b2, m.a1, m.a2};
                for (int e = 0; e < 5; ++e) v.held[e][c] = held[e];
            }
        }
        // Calls that hold still among gliding ones give their lanes their
        // coefficients on every frame. The rows laid for the same calls
        // gliding in an earlier step still stand: a call that held then
        // and holds now kept its coefficients, as no step between glided.
        auto lay = [&]<bool Pass>() {
            for (int c = 0; c < count; ++c)
                if (!k.glided[c])
                    k.template hold<Pass>(c, {v.held[0][c], v.held[1][c], v.held[2][c], v.held[3][c], v.held[4][c]});
            k.template lay<Pass>(map, W);
        };
        if (k.gliding && glidedCalls != laid) {
            if (pass) lay.template operator()<true>();
            else lay.template operator()<false>();
            laid = glidedCalls;
        }
        r.step(v, map, heldMoved);
        heldMoved = false;
        auto frames = [&]<bool Shaped>() {
            if (!k.gliding) r.template frames<Shaped, false, false>(map, k, begin, end);
            else if (pass) r.template frames<Shaped, true, true>(map, k, begin, end);
            else r.template frames<Shaped, true, false>(map, k, begin, end);
        };
        if (anyShaped) frames.template operator()<true>();
        else frames.template operator()<false>();
    }

    // The state, ramps and gains back where each call keeps them, from the
    // lanes of its own.
    r.finish(calls, map);
}

#if defined(QX_LANES_AVX2)
bool hasAvx2() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Chosen during static initialisation, so that the render thread reads a
// plain flag and never waits on a first-use guard.
const bool wide = hasAvx2();
#else
constexpr bool wide = false;
#endif

// The lanes past the calls' channels repeat lane 0.
void pad(LaneMap& map) noexcept {
    for (int l = map.real; l < Lanes::Width; ++l) {
        map.io[l] = map.io[0], map.state[l] = map.state[0];
        map.call[l] = map.call[0];
    }
}

// The calls side by side, through the lanes of `map`: up to four lanes in
// an SSE register, more in an AVX one.
void runCalls(DSPContext const& ctx, Lanes::Call const* calls, int count, LaneMap const& map, bool ramped,
              bool post) noexcept {
    auto slopes = [&]<bool Rm, bool P>() {
        const bool two = slopeStages(*calls[0].filter) == 2;
#if defined(QX_LANES_AVX2)
        if (map.real > 4) {
            if (two) runLanes<Recursions8<2, Rm, P>, 2>(ctx, calls, count, map);
            else runLanes<Recursions8<1, Rm, P>, 1>(ctx, calls, count, map);
            return;
        }
#endif
        if (two) runLanes<Recursions4<2, Rm, P>, 2>(ctx, calls, count, map);
        else runLanes<Recursions4<1, Rm, P>, 1>(ctx, calls, count, map);
    };
    if (ramped && post) slopes.template operator()<true, true>();
    else if (ramped) slopes.template operator()<true, false>();
    else if (post) slopes.template operator()<false, true>();
    else slopes.template operator()<false, false>();
}

} // namespace

void Lanes::run(DSPContext const& ctx) noexcept {
    if (count_ == 1) alone(ctx, calls_[0]);
    if (count_ > 1 && (map_.real <= 4 || wide)) {
        pad(map_);
        runCalls(ctx, calls_.data(), count_, map_, ramped_, post_);
    } else if (count_ > 1) {
        // Without AVX, calls of four lanes at most at a time, each group
        // with a map of its own lanes.
        for (int from = 0, to = 0, lane = 0; from < count_; from = to) {
            LaneMap map;
            bool ramped = false, post = false;
            for (to = from; to < count_ && map.real + laneChannels(calls_[std::size_t(to)]) <= 4; ++to) {
                Call const& call = calls_[std::size_t(to)];
                for (int ch = 0; ch < laneChannels(call); ++ch, ++lane, ++map.real) {
                    map.io[map.real] = map_.io[lane], map.state[map.real] = map_.state[lane];
                    map.call[map.real] = to - from;
                }
                ramped = ramped || call.ramp;
                post = post || call.post;
            }
            pad(map);
            if (to - from == 1) alone(ctx, calls_[std::size_t(from)]);
            else runCalls(ctx, calls_.data() + from, to - from, map, ramped, post);
        }
    }
    clear();
}

#else

void Lanes::run(DSPContext const& ctx) noexcept {
    for (int c = 0; c < count_; ++c) alone(ctx, calls_[std::size_t(c)]);
    clear();
}

#endif

} // namespace ZEZuvu::Filters::Biquad
