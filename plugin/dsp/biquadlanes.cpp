#include "plugin/dsp/biquadlanes.h"

#include "plugin/dsp/biquadvector.h"

#include <algorithm>
#include <cstdint>

namespace ZEZuvu::Filters::Biquad {

namespace {

std::uint8_t laneChannels(Lanes::Call const& call) noexcept { return std::min<std::uint8_t>(call.channels, 2); }

int slopeStages(Modulator const& m) noexcept { return m.poles == Poles24dB ? 2 : 1; }

} // namespace

bool Lanes::fits(Call const& call) noexcept {
    return call.filter && call.filter->filters() && call.frames > 0 && call.step > 0 &&
           call.step <= Plan::Frames && laneChannels(call) > 0;
}

bool Lanes::take(Call const& call) noexcept {
    if (!fits(call)) return false;
    const int lanes = laneChannels(call);
    if (count_ > 0) {
        Call const& first = calls_[0];
        if (call.frames != first.frames || call.step != first.step ||
            slopeStages(*call.filter) != slopeStages(*first.filter) || lanes_ + lanes > Width)
            return false;
    }
    calls_[std::size_t(count_++)] = call;
    lanes_ += lanes;
    return true;
}

void Lanes::alone(DSPContext const& ctx, Call const& call) noexcept {
    call.filter->process(ctx, call.io, 0, call.frames, call.step, call.channels, call.cutoffMod, call.resonanceMod,
                         call.driveMod, call.ramp, call.post);
}

#if defined(__SSE2__)

namespace {

using V = __m128;
using biquad_detail::select4;

[[gnu::always_inline]] inline V add(V a, V b) noexcept { return _mm_add_ps(a, b); }
[[gnu::always_inline]] inline V sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
[[gnu::always_inline]] inline V mul(V a, V b) noexcept { return _mm_mul_ps(a, b); }
[[gnu::always_inline]] inline V lanesOf(float const (&v)[Lanes::Width]) noexcept { return _mm_loadu_ps(v); }
[[gnu::always_inline]] inline V masksOf(std::uint32_t const (&v)[Lanes::Width]) noexcept {
    return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<__m128i const*>(v)));
}

// Where each lane reads and writes, whose state it carries, and the call it
// belongs to; and each call's first lane. Lanes past the calls' channels
// repeat lane 0: they write what lane 0 writes, and their state is dropped.
struct LaneMap {
    float const* src[Lanes::Width];
    float* dst[Lanes::Width];
    Modulator::Buffer* state[Lanes::Width];
    int call[Lanes::Width];
    int first[Lanes::Width];
    int real = 0;
};

// The coefficients of each frame of a step that glides, interleaved by
// lane: k[c][j] holds coefficient c (b0, b1, b2, a1, a2) of frame j for
// every lane, as the recursions read them, so that nothing is transposed
// between the designs and the filter.
struct alignas(16) LaneCoefficients {
    float k[5][Plan::Frames][Lanes::Width];
    [[gnu::always_inline]] V at(int c, std::size_t j) const noexcept { return _mm_load_ps(k[c][j]); }
    [[gnu::always_inline]] void set(int c, std::size_t j, V v) noexcept { _mm_store_ps(k[c][j], v); }
};

// The glides of every lane through a step, each stepped as one call's Glide
// steps it: cutoff and resonance go a hundredth of the way to their targets
// per frame until both are within tolerance, where they land on them. A
// lane stops for the rest of the step once it has landed, and one whose
// targets held does not start.
struct LaneGlides {
    V sc, sr, ft, rt, tol;
    V active;
    // Minus the frames each lane glided.
    __m128i glided = _mm_setzero_si128();

    // One frame of the active lanes; returns the lanes it moved.
    [[gnu::always_inline]] V frame() noexcept {
        const V moving = active, level = _mm_set1_ps(biquad_detail::LevelTolerance);
        const V keep = _mm_set1_ps(0.99f), weight = _mm_set1_ps(0.01f), sign = _mm_set1_ps(-0.0f);
        V c = add(mul(keep, sc), mul(weight, ft));
        V r = add(mul(keep, sr), mul(weight, rt));
        const V dc = _mm_andnot_ps(sign, sub(ft, c)), dr = _mm_andnot_ps(sign, sub(rt, r));
        const V on = _mm_or_ps(_mm_cmpgt_ps(dc, tol), _mm_cmpgt_ps(dr, level));
        const V land = _mm_andnot_ps(on, _mm_and_ps(_mm_cmple_ps(dc, tol), _mm_cmple_ps(dr, level)));
        c = select4(land, ft, c);
        r = select4(land, rt, r);
        sc = select4(moving, c, sc);
        sr = select4(moving, r, sr);
        glided = _mm_add_epi32(glided, _mm_castps_si128(moving));
        active = _mm_and_ps(moving, on);
        return moving;
    }
    bool any() const noexcept { return _mm_movemask_ps(active) != 0; }
};

// The recursions of every lane, stepped as runStages steps those of one
// channel: the input ramp, the output ramp's two gains, the drive's
// shaping and S stages with one set of coefficients, each value worked
// out by the same operations in the same order.
template <int S, bool Ramped, bool Post>
struct Recursions {
    V x1[S], x2[S], y1[S], y2[S];
    V gain, keep, add_;
    V pg, po, pkeep, padd, poadd;
    V da, db, shapedMask;
    // The coefficients held where the step does not glide.
    V b[5];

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
            x = select4(shapedMask, s, x);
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

    template <bool Shaped, bool Planned>
    [[gnu::always_inline]] V frameAt(V x, LaneCoefficients const& k, std::size_t j) noexcept {
        if constexpr (Planned) return frame<Shaped>(x, k.at(0, j), k.at(1, j), k.at(2, j), k.at(3, j), k.at(4, j));
        else return frame<Shaped>(x, b[0], b[1], b[2], b[3], b[4]);
    }

    // Frames begin..end of every lane; with Planned, the coefficients of
    // frame begin + j are entry j of k.
    template <bool Shaped, bool Planned>
    void frames(LaneMap const& map, LaneCoefficients const& k, std::size_t begin, std::size_t end) noexcept {
        std::size_t i = begin;
        for (; i + 4 <= end; i += 4) {
            V f[4];
            for (int l = 0; l < Lanes::Width; ++l) f[l] = _mm_loadu_ps(map.src[l] + i);
            _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
            for (int t = 0; t < 4; ++t) f[t] = frameAt<Shaped, Planned>(f[t], k, i - begin + std::size_t(t));
            _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
            for (int l = 0; l < Lanes::Width; ++l) _mm_storeu_ps(map.dst[l] + i, f[l]);
        }
        for (; i < end; ++i) {
            float in[Lanes::Width], out[Lanes::Width];
            for (int l = 0; l < Lanes::Width; ++l) in[l] = map.src[l][i];
            _mm_storeu_ps(out, frameAt<Shaped, Planned>(lanesOf(in), k, i - begin));
            for (int l = 0; l < Lanes::Width; ++l) map.dst[l][i] = out[l];
        }
    }
};

#if defined(QX_BIQUAD_X86)
// The glides of a step whose lanes are all low- and high-passes at 12 or
// 24 dB, with the designs of each two frames side by side in the eight
// lanes of an AVX register, worked out beside the glide's recursion: lanes
// that move take their frame's design, the others hold theirs. Returns the
// frames that any lane glided; `last` ends with every lane's last
// coefficients.
__attribute__((target("avx2"))) QX_BIQUAD_UNFUSED std::size_t passGlides(
    LaneGlides& glides, biquad_detail::PassDesign8 const& design, std::size_t n, V (&last)[5],
    LaneCoefficients& k) noexcept {
    // In registers: the stores into k might otherwise alias them.
    LaneGlides g = glides;
    V held[5] = {last[0], last[1], last[2], last[3], last[4]};
    std::size_t j = 0;
    while (j < n && g.any()) {
        const V moved0 = g.frame(), c0 = g.sc, r0 = g.sr;
        const bool second = j + 1 < n && g.any();
        const V moved1 = second ? g.frame() : _mm_setzero_ps();
        __m256 d[5];
        design(_mm256_insertf128_ps(_mm256_castps128_ps256(c0), g.sc, 1),
               _mm256_insertf128_ps(_mm256_castps128_ps256(r0), g.sr, 1), d);
        for (int c = 0; c < 5; ++c) {
            held[c] = _mm_blendv_ps(held[c], _mm256_castps256_ps128(d[c]), moved0);
            k.set(c, j, held[c]);
            if (!second) continue;
            held[c] = _mm_blendv_ps(held[c], _mm256_extractf128_ps(d[c], 1), moved1);
            k.set(c, j + 1, held[c]);
        }
        j += second ? 2 : 1;
    }
    glides = g;
    for (int c = 0; c < 5; ++c) last[c] = held[c];
    return j;
}
#endif

// The glides of a step with other types among its lanes: the glide of every
// lane first, then each call's designs of the frames it glided, as
// `designs` gives them, spread over its lanes. Returns the frames that any
// lane glided; `held` ends with every lane's last coefficients.
std::size_t callGlides(DSPContext const& ctx, Lanes::Call const* calls, int count, LaneMap const& map,
                        float const* dts, LaneGlides& g, std::size_t n, V (&held)[5], LaneCoefficients& k) noexcept {
    alignas(16) float cutoffs[Plan::Frames][Lanes::Width], resonances[Plan::Frames][Lanes::Width];
    std::size_t frames = 0;
    for (; frames < n && g.any(); ++frames) {
        g.frame();
        _mm_store_ps(cutoffs[frames], g.sc);
        _mm_store_ps(resonances[frames], g.sr);
    }
    alignas(16) std::int32_t glided[Lanes::Width];
    _mm_store_si128(reinterpret_cast<__m128i*>(glided), g.glided);
    alignas(16) float last[5][Lanes::Width];
    for (int c = 0; c < 5; ++c) _mm_store_ps(last[c], held[c]);
    for (int c = 0; c < count; ++c) {
        const int l0 = map.first[c];
        const auto n0 = std::size_t(-glided[l0]);
        Plan p;
        if (n0 > 0) {
            float f[Plan::Frames], r[Plan::Frames];
            for (std::size_t j = 0; j < n0; ++j) f[j] = cutoffs[j][l0], r[j] = resonances[j][l0];
            Modulator const& m = *calls[c].filter;
            designs(m.type, m.poles, f, r, dts[c], ctx.ratioToRate, n0, p);
        }
        float* const fields[5] = {p.b0, p.b1, p.b2, p.a1, p.a2};
        for (int l = 0; l < Lanes::Width; ++l) {
            if (map.call[l] != c) continue;
            for (int e = 0; e < 5; ++e) {
                if (n0 > 0) last[e][l] = fields[e][n0 - 1];
                for (std::size_t j = 0; j < frames; ++j) k.k[e][j][l] = j < n0 ? fields[e][j] : last[e][l];
            }
        }
    }
    for (int c = 0; c < 5; ++c) held[c] = _mm_load_ps(last[c]);
    return frames;
}

#if defined(QX_BIQUAD_X86)
// The designs of the lanes' filters, the same four lanes twice over for two
// frames at once.
__attribute__((target("avx2"))) biquad_detail::PassDesign8 passDesign(std::uint32_t const (&low)[Lanes::Width],
                                                                      float const (&q)[Lanes::Width],
                                                                      double ratio) noexcept {
    const V l = masksOf(low), r = lanesOf(q);
    return {_mm256_set_m128(l, l), _mm256_set_m128(r, r), _mm256_set1_pd(ratio)};
}
#endif

// Every step of the calls: the glides of all lanes, with their designs
// where they move, then the frames of every lane together.
template <int S, bool Ramped, bool Post>
void runLanes(DSPContext const& ctx, Lanes::Call const* calls, int count, LaneMap const& map) noexcept {
    using L = float[Lanes::Width];
    Recursions<S, Ramped, Post> r;
    L gain, keep, pg, po, pkeep, poadd, q;
    std::uint32_t low[Lanes::Width];
    bool pass = true;
    for (int l = 0; l < Lanes::Width; ++l) {
        Lanes::Call const& c = calls[map.call[l]];
        gain[l] = c.ramp ? c.ramp->gain : 1.0f;
        keep[l] = c.ramp ? c.ramp->keep : 1.0f;
        pg[l] = c.post ? c.post->gain : 1.0f;
        po[l] = c.post ? c.post->other : 1.0f;
        pkeep[l] = c.post ? c.post->keep : 1.0f;
        poadd[l] = c.post ? c.post->otherBase * c.post->weight : 0.0f;
        Modulator const& m = *c.filter;
        pass = pass && biquad_detail::passDesigned(m.type, m.poles);
        low[l] = m.type == LowPass ? ~0u : 0u;
        q[l] = res_muls[m.poles < res_muls.size() ? m.poles : 0];
    }
    for (int st = 0; st < S; ++st) {
        L x1, x2, y1, y2;
        for (int l = 0; l < Lanes::Width; ++l) {
            auto const& s = map.state[l]->s;
            x1[l] = s[std::size_t(4 * st)];
            x2[l] = s[std::size_t(4 * st + 1)];
            y1[l] = s[std::size_t(4 * st + 2)];
            y2[l] = s[std::size_t(4 * st + 3)];
        }
        r.x1[st] = lanesOf(x1), r.x2[st] = lanesOf(x2), r.y1[st] = lanesOf(y1), r.y2[st] = lanesOf(y2);
    }
    r.gain = lanesOf(gain), r.keep = lanesOf(keep);
    r.pg = lanesOf(pg), r.po = lanesOf(po), r.pkeep = lanesOf(pkeep), r.poadd = lanesOf(poadd);
#if defined(QX_BIQUAD_X86)
    // Where the processor lacks AVX2, every call's designs are its own.
    pass = pass && biquad_detail::useAvx2;
    biquad_detail::PassDesign8 design{};
    if (pass) design = passDesign(low, q, ctx.ratioToRate);
#else
    pass = false;
#endif

    // A note's first block starts each glide at its first targets.
    for (int c = 0; c < count; ++c) {
        Lanes::Call const& call = calls[c];
        float ft, rt, dt;
        call.filter->targets(call.cutoffMod[0], call.resonanceMod[0], call.driveMod[0], ft, rt, dt);
        call.filter->begin(ft, rt);
    }

    LaneCoefficients k;
    const std::size_t frames = calls[0].frames, step = calls[0].step;
    for (std::size_t begin = 0, s = 0; begin < frames; begin += step, ++s) {
        const std::size_t end = std::min(frames, begin + step), n = end - begin;
        L add, padd, da, db, sc, sr, ft, rt, tol, held[5];
        std::uint32_t shaped[Lanes::Width], moves[Lanes::Width];
        float dts[Lanes::Width];
        bool anyShaped = false, anyMoves = false;
        for (int c = 0; c < count; ++c) {
            Lanes::Call const& call = calls[c];
            Modulator const& m = *call.filter;
            float f, re, dt;
            m.targets(call.cutoffMod[s], call.resonanceMod[s], call.driveMod[s], f, re, dt);
            dts[c] = dt;
            const float t = biquad_detail::CutoffTolerance * f;
            const bool glides = biquad_detail::moved(m, f, re, dt, t);
            anyMoves = anyMoves || glides;
            // A drive of 0 leaves the input as it is, and only these types shape it.
            const bool shapes = m.type >= LowPass && m.type <= Notch && dt != 0.0f;
            anyShaped = anyShaped || shapes;
            for (int l = 0; l < Lanes::Width; ++l) {
                if (map.call[l] != c) continue;
                add[l] = call.ramp ? call.ramp->lane[s] * call.ramp->weight : 0.0f;
                padd[l] = call.post ? (call.post->lane[s] + call.post->base) * call.post->weight : 0.0f;
                da[l] = dt;
                db[l] = 1 - dt;
                shaped[l] = shapes ? ~0u : 0u;
                sc[l] = m.smoothedCutoff, sr[l] = m.smoothedResonance;
                ft[l] = f, rt[l] = re, tol[l] = t;
                moves[l] = glides ? ~0u : 0u;
                held[0][l] = m.b0, held[1][l] = m.b1, held[2][l] = m.b2, held[3][l] = m.a1, held[4][l] = m.a2;
            }
        }
        r.add_ = lanesOf(add);
        r.padd = lanesOf(padd);
        r.da = lanesOf(da);
        r.db = lanesOf(db);
        r.shapedMask = masksOf(shaped);
        for (int c = 0; c < 5; ++c) r.b[c] = lanesOf(held[c]);
        std::size_t glided = 0;
        if (anyMoves) {
            LaneGlides g{lanesOf(sc), lanesOf(sr), lanesOf(ft), lanesOf(rt), lanesOf(tol),
                         masksOf(moves)};
#if defined(QX_BIQUAD_X86)
            if (pass) glided = passGlides(g, design, n, r.b, k);
            else
#endif
                glided = callGlides(ctx, calls, count, map, dts, g, n, r.b, k);
            // Each glide handed back to its filter, from the call's first lane.
            alignas(16) std::int32_t lane[Lanes::Width];
            _mm_store_si128(reinterpret_cast<__m128i*>(lane), g.glided);
            _mm_storeu_ps(sc, g.sc);
            _mm_storeu_ps(sr, g.sr);
            for (int c = 0; c < 5; ++c) _mm_storeu_ps(held[c], r.b[c]);
            for (int c = 0; c < count; ++c) {
                Modulator& m = *calls[c].filter;
                const int l = map.first[c];
                m.smoothedCutoff = sc[l], m.smoothedResonance = sr[l];
                if (lane[l] == 0) continue;
                m.lastCutoff = sc[l], m.lastResonance = sr[l], m.lastDrive = dts[c];
                m.b0 = held[0][l], m.b1 = held[1][l], m.b2 = held[2][l], m.a1 = held[3][l], m.a2 = held[4][l];
            }
            // The frames after every glide stopped keep the last coefficients.
            for (std::size_t j = glided; j < n; ++j)
                for (int c = 0; c < 5; ++c) k.set(c, j, r.b[c]);
        }
        if (anyShaped) {
            if (glided) r.template frames<true, true>(map, k, begin, end);
            else r.template frames<true, false>(map, k, begin, end);
        } else {
            if (glided) r.template frames<false, true>(map, k, begin, end);
            else r.template frames<false, false>(map, k, begin, end);
        }
    }

    // The state, ramps and gains back where each call keeps them, from the
    // lanes of its own.
    float out[5][Lanes::Width];
    _mm_storeu_ps(out[0], r.gain);
    _mm_storeu_ps(out[1], r.pg);
    _mm_storeu_ps(out[2], r.po);
    for (int l = 0; l < map.real; ++l) {
        Lanes::Call const& c = calls[map.call[l]];
        if (c.ramp) c.ramp->gain = out[0][l];
        if (c.post) c.post->gain = out[1][l], c.post->other = out[2][l];
    }
    for (int st = 0; st < S; ++st) {
        _mm_storeu_ps(out[0], r.x1[st]);
        _mm_storeu_ps(out[1], r.x2[st]);
        _mm_storeu_ps(out[2], r.y1[st]);
        _mm_storeu_ps(out[3], r.y2[st]);
        for (int l = 0; l < map.real; ++l) {
            auto& s = map.state[l]->s;
            s[std::size_t(4 * st)] = out[0][l];
            s[std::size_t(4 * st + 1)] = out[1][l];
            s[std::size_t(4 * st + 2)] = out[2][l];
            s[std::size_t(4 * st + 3)] = out[3][l];
        }
    }
}

} // namespace

void Lanes::run(DSPContext const& ctx) noexcept {
    if (count_ == 1) alone(ctx, calls_[0]);
    if (count_ <= 1) {
        count_ = lanes_ = 0;
        return;
    }
    LaneMap map{};
    for (int c = 0; c < count_; ++c) {
        map.first[c] = map.real;
        for (int ch = 0; ch < laneChannels(calls_[std::size_t(c)]); ++ch) {
            Call const& call = calls_[std::size_t(c)];
            map.src[map.real] = call.io[ch];
            map.dst[map.real] = call.io[ch];
            map.state[map.real] = &call.filter->state[std::size_t(ch)];
            map.call[map.real] = c;
            ++map.real;
        }
    }
    for (int l = map.real; l < Width; ++l) {
        map.src[l] = map.src[0], map.dst[l] = map.dst[0], map.state[l] = map.state[0];
        map.call[l] = map.call[0];
    }
    bool ramped = false, post = false;
    for (int c = 0; c < count_; ++c) {
        ramped = ramped || calls_[std::size_t(c)].ramp;
        post = post || calls_[std::size_t(c)].post;
    }
    auto slopes = [&]<bool R, bool P>() {
        if (slopeStages(*calls_[0].filter) == 2) runLanes<2, R, P>(ctx, calls_.data(), count_, map);
        else runLanes<1, R, P>(ctx, calls_.data(), count_, map);
    };
    if (ramped && post) slopes.template operator()<true, true>();
    else if (ramped) slopes.template operator()<true, false>();
    else if (post) slopes.template operator()<false, true>();
    else slopes.template operator()<false, false>();
    count_ = lanes_ = 0;
}

#else

void Lanes::run(DSPContext const& ctx) noexcept {
    for (int c = 0; c < count_; ++c) alone(ctx, calls_[std::size_t(c)]);
    count_ = lanes_ = 0;
}

#endif

} // namespace ZEZuvu::Filters::Biquad
