#include "plugin/dsp/biquadlanes.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

[[gnu::always_inline]] inline V add(V a, V b) noexcept { return _mm_add_ps(a, b); }
[[gnu::always_inline]] inline V sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
[[gnu::always_inline]] inline V mul(V a, V b) noexcept { return _mm_mul_ps(a, b); }
[[gnu::always_inline]] inline V lanesOf(float const (&v)[Lanes::Width]) noexcept { return _mm_loadu_ps(v); }

// Where each lane reads and writes, whose state it carries, and the call
// (and that call's plan) it belongs to. Lanes past the calls' channels
// repeat lane 0: they write what lane 0 writes, and their state is dropped.
struct LaneMap {
    float const* src[Lanes::Width];
    float* dst[Lanes::Width];
    Modulator::Buffer* state[Lanes::Width];
    int call[Lanes::Width];
    int real = 0;
};

// What each call's glide gives the frames of a step: a plan when it
// glides, else the filter's coefficients held.
struct StepCoefficients {
    Plan plans[Lanes::Width];
    bool gliding = false;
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
    V b0, b1, b2, a1, a2;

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
    // frame begin + j are entry j of each lane's plan.
    template <bool Shaped, bool Planned>
    void frames(LaneMap const& map, StepCoefficients const& k, std::size_t begin, std::size_t end) noexcept {
        Plan const* plan[Lanes::Width];
        for (int l = 0; l < Lanes::Width; ++l) plan[l] = &k.plans[map.call[l]];
        auto quad = [&](float (Plan::*field)[Plan::Frames], std::size_t j, V (&out)[4]) __attribute__((always_inline)) {
            for (int l = 0; l < Lanes::Width; ++l) out[l] = _mm_loadu_ps(&(plan[l]->*field)[j]);
            _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
        };
        std::size_t i = begin;
        for (; i + 4 <= end; i += 4) {
            V f[4];
            for (int l = 0; l < Lanes::Width; ++l) f[l] = _mm_loadu_ps(map.src[l] + i);
            _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
            if constexpr (Planned) {
                const std::size_t j = i - begin;
                V c0[4], c1[4], c2[4], c3[4], c4[4];
                quad(&Plan::b0, j, c0);
                quad(&Plan::b1, j, c1);
                quad(&Plan::b2, j, c2);
                quad(&Plan::a1, j, c3);
                quad(&Plan::a2, j, c4);
                for (int t = 0; t < 4; ++t) f[t] = frame<Shaped>(f[t], c0[t], c1[t], c2[t], c3[t], c4[t]);
            } else {
                for (int t = 0; t < 4; ++t) f[t] = frame<Shaped>(f[t], b0, b1, b2, a1, a2);
            }
            _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
            for (int l = 0; l < Lanes::Width; ++l) _mm_storeu_ps(map.dst[l] + i, f[l]);
        }
        for (; i < end; ++i) {
            float in[Lanes::Width], out[Lanes::Width];
            for (int l = 0; l < Lanes::Width; ++l) in[l] = map.src[l][i];
            V y;
            if constexpr (Planned) {
                const std::size_t j = i - begin;
                float c[5][Lanes::Width];
                for (int l = 0; l < Lanes::Width; ++l) {
                    c[0][l] = plan[l]->b0[j], c[1][l] = plan[l]->b1[j], c[2][l] = plan[l]->b2[j];
                    c[3][l] = plan[l]->a1[j], c[4][l] = plan[l]->a2[j];
                }
                y = frame<Shaped>(lanesOf(in), lanesOf(c[0]), lanesOf(c[1]), lanesOf(c[2]), lanesOf(c[3]),
                                  lanesOf(c[4]));
            } else {
                y = frame<Shaped>(lanesOf(in), b0, b1, b2, a1, a2);
            }
            _mm_storeu_ps(out, y);
            for (int l = 0; l < Lanes::Width; ++l) map.dst[l][i] = out[l];
        }
    }
};

// Every step of the calls: each call's glide planned as filter() plans it,
// then the frames of every lane together.
template <int S, bool Ramped, bool Post>
void runLanes(DSPContext const& ctx, Lanes::Call const* calls, int count, LaneMap const& map) noexcept {
    using L = float[Lanes::Width];
    Recursions<S, Ramped, Post> r;
    L gain, keep, pg, po, pkeep, poadd;
    for (int l = 0; l < Lanes::Width; ++l) {
        Lanes::Call const& c = calls[map.call[l]];
        gain[l] = c.ramp ? c.ramp->gain : 1.0f;
        keep[l] = c.ramp ? c.ramp->keep : 1.0f;
        pg[l] = c.post ? c.post->gain : 1.0f;
        po[l] = c.post ? c.post->other : 1.0f;
        pkeep[l] = c.post ? c.post->keep : 1.0f;
        poadd[l] = c.post ? c.post->otherBase * c.post->weight : 0.0f;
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

    // A note's first block starts each glide at its first targets.
    for (int c = 0; c < count; ++c) {
        Lanes::Call const& call = calls[c];
        float ft, rt, dt;
        call.filter->targets(call.cutoffMod[0], call.resonanceMod[0], call.driveMod[0], ft, rt, dt);
        call.filter->begin(ft, rt);
    }

    StepCoefficients k;
    const std::size_t frames = calls[0].frames, step = calls[0].step;
    for (std::size_t begin = 0, s = 0; begin < frames; begin += step, ++s) {
        const std::size_t end = std::min(frames, begin + step), n = end - begin;
        float add[Lanes::Width] = {}, padd[Lanes::Width] = {}, da[Lanes::Width] = {}, db[Lanes::Width] = {};
        std::uint32_t shaped[Lanes::Width] = {};
        float held[5][Lanes::Width] = {};
        bool glided[Lanes::Width] = {};
        bool anyShaped = false;
        k.gliding = false;
        for (int c = 0; c < count; ++c) {
            Lanes::Call const& call = calls[c];
            Modulator& m = *call.filter;
            float ft, rt, dt;
            m.targets(call.cutoffMod[s], call.resonanceMod[s], call.driveMod[s], ft, rt, dt);
            Plan& p = k.plans[c];
            const std::size_t g = m.plan(ctx, ft, rt, dt, n, p, false);
            // The frames after a glide that stops keep its last coefficients.
            for (std::size_t j = g; g > 0 && j < n; ++j)
                p.b0[j] = m.b0, p.b1[j] = m.b1, p.b2[j] = m.b2, p.a1[j] = m.a1, p.a2[j] = m.a2;
            glided[c] = g > 0;
            k.gliding = k.gliding || glided[c];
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
                held[0][l] = m.b0, held[1][l] = m.b1, held[2][l] = m.b2, held[3][l] = m.a1, held[4][l] = m.a2;
            }
        }
        // Calls that hold still among gliding ones read their plan too.
        if (k.gliding)
            for (int c = 0; c < count; ++c) {
                if (glided[c]) continue;
                Modulator const& m = *calls[c].filter;
                Plan& p = k.plans[c];
                std::fill_n(p.b0, n, m.b0), std::fill_n(p.b1, n, m.b1), std::fill_n(p.b2, n, m.b2);
                std::fill_n(p.a1, n, m.a1), std::fill_n(p.a2, n, m.a2);
            }
        r.add_ = lanesOf(add);
        r.padd = lanesOf(padd);
        r.da = lanesOf(da);
        r.db = lanesOf(db);
        r.shapedMask = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<__m128i const*>(shaped)));
        r.b0 = lanesOf(held[0]), r.b1 = lanesOf(held[1]), r.b2 = lanesOf(held[2]);
        r.a1 = lanesOf(held[3]), r.a2 = lanesOf(held[4]);
        if (anyShaped) {
            if (k.gliding) r.template frames<true, true>(map, k, begin, end);
            else r.template frames<true, false>(map, k, begin, end);
        } else {
            if (k.gliding) r.template frames<false, true>(map, k, begin, end);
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
    for (int c = 0; c < count_; ++c)
        for (int ch = 0; ch < laneChannels(calls_[std::size_t(c)]); ++ch) {
            Call const& call = calls_[std::size_t(c)];
            map.src[map.real] = call.io[ch];
            map.dst[map.real] = call.io[ch];
            map.state[map.real] = &call.filter->state[std::size_t(ch)];
            map.call[map.real] = c;
            ++map.real;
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
