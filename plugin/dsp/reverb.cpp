/*
 * Builds a stereo reverb in a two-channel scratch, so the input stays intact until the final
 * wet/dry mix. Each channel passes a diffuser and the band filter, then its own network:
 * pre-delay, parallel combs, all-passes in series. The newProcessor methods pick the filter counts
 * through template arguments, and the shared code reads the effect's settings once per piece. The
 * two networks share no state; the channels' signals first meet in adjust_width.
 */
#include "plugin/dsp/reverb.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

namespace {

// Plain filters take the first entries and modulated ones continue after them, so C + MC may not
// exceed 10 and A + MA may not exceed 6. With C = 6 and MC = 4 the modulated combs get 1557 to
// 1748.
constexpr std::int16_t combtunings[10] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 1685, 1748};
constexpr std::int16_t allpasstunings[6] = {556, 441, 341, 225, 180, 153};

std::uint64_t roomSamples(double value, DSPContext const& context) {
    return std::uint64_t(value * context.ratioFromRate);
}

// The scratch holds one block of the size the processor was made for; a
// context without a block size yet gets this many frames.
constexpr std::uint64_t roomFallbackBlock = 512;

// A read position counted from the write position, wrapped into the line:
// the noise can stretch a delay just past the line's length.
double roomWrapped(double position, std::uint64_t length) noexcept {
    // Only negative positions need moving, since converting them to an unsigned index would be
    // undefined; interpolated() wraps the upper end itself. With length 100, -30 becomes 70 and
    // -100 becomes 0.
    double const l = double(length);
    if (position < 0) position += l * std::ceil(-position / l);
    return position;
}

} // namespace

void ReverbBase::describe(ParamList& list, bool second) {
    list.add(width, "Width", "Stereo width of reflections");
    list.add(damp, "Damp", "Dampening");
    list.add(roomSize, "Roomsize", second ? "Reverb room size" : "");
    list.add(preDelay, "Predelay", second ? "Pre delay" : "");
    list.freq(lowCut, "Low cut", second ? "Low frequency cut" : "Low frequency cutoff");
    list.freq(highCut, "High cut", second ? "High frequency cut" : "High frequency cutoff");
}

ProcessorPtr Reverb::newProcessor(DSPContext const& context) {
    return ProcessorPtr(new ProcT<0, 10, 0, 6, 0>(*this, context));
}

ProcessorPtr Reverb2::newProcessor(DSPContext const& context) {
    return ProcessorPtr(new ProcT<4, 6, 2, 4, 1>(*this, context));
}

namespace reverb {

NoiseMod::NoiseMod(DSPContext const& context, float rate0, float depth0, float rate1, float depth1) {
    float const rates[2] = {rate0, rate1}, depths[2] = {depth0, depth1};
    for (int e = 0; e < 2; ++e) {
        elements[e].depth = std::clamp(depths[e], 0.0f, 1.0f);
        // A negative rate gives coefficient 1, which holds the state at its initial 0 and so turns
        // the modulation off. Otherwise this is a one-pole low-pass: 1500 Hz at a 44100 Hz sample
        // rate gives about 0.81.
        elements[e].coefficient =
            rates[e] < 0 ? 1.0f
                         : std::exp(-2 * 3.1415927f * std::min(rates[e], 22050.0f) / float(context.samplerate));
    }
}

// The stretched tuning is truncated before the rate scaling: 1557 * 1.77 becomes 2755. k reads
// line.length(), so line must stay declared before k.
ModComb::ModComb(DSPContext const& context, int tuning)
    : line(roomSamples(double(std::uint64_t(float(tuning) * 1.77f)), context)),
      noise(context, 1500, 0.05f, 0.5f, 0.12f),
      k(std::min(1.0f, float(line.length()) / (float(context.ratioToRate) * 1100))) {}

// The feedback gain comes before the damping here, the reverse of CombFilter::process; swapping
// them would still compile.
float ModComb::process(float x, float fb, float f) noexcept {
    float const z0 = noise.elements[0].step(), z1 = noise.elements[1].step();
    float const feedback = 0.9797979f * fb;
    float const l = float(line.length());
    // The delay grows with the feedback. At fb = 0.99 it is about 0.977 of the line before noise,
    // so a small excursion passes the full length and the read position can go negative, hence
    // roomWrapped.
    float const d = l * (std::fabs(z1) * fb + (0.6f * feedback + 0.395f));
    float const y = line.interpolated(roomWrapped(double(l) - double(d) + double(line.position()), line.length()));
    // The cap at 1 keeps the store a weighted mean of its old value and y; at exactly 1 the store
    // ignores y.
    float const c = std::min((std::fabs(z0) + 0.95f * f) * k, 1.0f);
    store = flush(c * store + (1 - c) * y);
    line.write(store * feedback + x);
    return y;
}

ModAllPass::ModAllPass(DSPContext const& context, std::uint64_t length)
    : line(length), noise(context, 0.5f, 0.05f, 0.5f, 0.12f) {}

float ModAllPass::process(float x, float g) noexcept {
    float const z0 = noise.elements[0].step(), z1 = noise.elements[1].step();
    // One modulated gain serves both the feedback and the feed-forward path, as the all-pass form
    // requires. At g = 0.5 it rests at 0.475.
    float const c = (std::fabs(z0) + 0.95f) * g;
    float const l = float(line.length());
    float const d = l * (std::fabs(z1) * g + ((0.97f * g) * 0.6f + 0.395f));
    float const y = line.interpolated(roomWrapped(double(l) - double(d) + double(line.position()), line.length()));
    float const w = flush(c * y + x);
    line.write(w);
    return y - c * w;
}

} // namespace reverb

// period is one millisecond in whole samples and the pre-delay line holds 500 ms.
template <int MC, int C, int MA, int A, int S>
ReverbBase::ProcT<MC, C, MA, A, S>::Ch::Ch(DSPContext const& context)
    : period(float(std::uint64_t(context.ratioFromRate * 44100 / 1000))),
      preDelayLine(std::uint64_t(context.samplerate * 500 / 1000)) {
    combs.reserve(C);
    for (int i = 0; i < C; ++i) combs.emplace_back(roomSamples(combtunings[i], context));
    modCombs.reserve(MC);
    for (int i = 0; i < MC; ++i) modCombs.emplace_back(context, combtunings[C + i]);
    allPasses.reserve(A);
    for (int i = 0; i < A; ++i) allPasses.emplace_back(roomSamples(allpasstunings[i], context));
    modAllPasses.reserve(MA);
    for (int i = 0; i < MA; ++i) modAllPasses.emplace_back(context, roomSamples(allpasstunings[A + i], context));
    // Keeps the smoothing step sum / period from dividing by zero or weighting the new sum by more
    // than 1.
    if (period < 1) period = 1;
}

template <int MC, int C, int MA, int A, int S>
void ReverbBase::ProcT<MC, C, MA, A, S>::Ch::process(float* samples, std::uint64_t frames, float f, float fb,
                                                      std::uint64_t preDelay) noexcept {
    for (std::uint64_t i = 0; i < frames; ++i) {
        preDelayLine.write(samples[i]);
        // The write has already advanced the position, so distance 1 is the sample just stored and
        // preDelay 0 adds no delay. preDelay may be at most the length minus 1; one more would
        // wrap round to the newest sample.
        float x = preDelayLine.read(preDelay + 1);
        float sum = 0;
        if constexpr (MC == 0) {
            x *= 0.015f;
        } else {
            x *= 0.45f;
            for (auto& comb : modCombs) sum += comb.process(x, fb, f);
        }
        for (auto& comb : combs) sum += comb.process(x, f, fb);
        if constexpr (S != 0) {
            // A one-pole average that moves 1/period of the way to the new sum on each frame.
            smoothed = flush(smoothed - smoothed / period + sum / period);
            sum = smoothed;
        }
        for (auto& pass : modAllPasses) sum = pass.process(sum, 0.5f);
        for (auto& pass : allPasses) sum = pass.process(sum, 0.5f);
        samples[i] = sum;
    }
}

// The context is kept by reference and must outlive the processor.
template <int MC, int C, int MA, int A, int S>
ReverbBase::ProcT<MC, C, MA, A, S>::ProcT(ReverbBase const& effect, DSPContext const& context)
    : ProcessorImpl(effect), context_(context),
      scratch_(2, context.blocksize > 0 ? std::uint64_t(context.blocksize) : roomFallbackBlock),
      channels_{Ch(context), Ch(context)},
      diffusers_{reverb::ModAllPass(context, roomSamples(661, context)),
                 reverb::ModAllPass(context, roomSamples(661, context))} {}

template <int MC, int C, int MA, int A, int S>
void ReverbBase::ProcT<MC, C, MA, A, S>::adjust_width(float* const* b, std::uint64_t offset, std::uint64_t frames,
                                                       float width) noexcept {
    // The weights of each output sum to 1. Width 1 gives h = 1.5, so left is 1.5 l - 0.5 r; 0.5
    // leaves the channels unchanged, 0 gives their mean on both sides, and -0.5 swaps them.
    float const h = width >= 0 ? width + 0.5f : width - 0.5f;
    for (std::uint64_t i = offset; i < offset + frames; ++i) {
        float const l = b[0][i], r = b[1][i];
        if (h < 0) {
            b[0][i] = (1 + h) * l - h * r;
            b[1][i] = (1 + h) * r - h * l;
        } else {
            b[0][i] = h * l + (1 - h) * r;
            b[1][i] = (1 - h) * l + h * r;
        }
    }
}

// Calls longer than the scratch go through in pieces of its size.
template <int MC, int C, int MA, int A, int S>
void ReverbBase::ProcT<MC, C, MA, A, S>::process(float const* const* in, float* const* out, std::uint64_t offset,
                                                  std::uint64_t frames, std::uint64_t, std::uint8_t channels,
                                                  float const*, float const*) noexcept {
    if (channels < 2) return;
    // The constructor's fallback keeps this above zero when the context has no block size, without
    // which the loop would not advance. With 512, a call of 1200 frames runs as 512, 512 and 176.
    std::uint64_t const piece = scratch_.frames();
    for (std::uint64_t done = 0; done < frames; done += piece)
        processPiece(in, out, offset + done, std::min(piece, frames - done));
}

template <int MC, int C, int MA, int A, int S>
void ReverbBase::ProcT<MC, C, MA, A, S>::processPiece(float const* const* in, float* const* out,
                                                       std::uint64_t offset, std::uint64_t frames) noexcept {
    ReverbBase const& e = fx();
    float const room = e.roomSize, damp = e.damp, width = e.width, preDelay = e.preDelay, wet = e.wet, dry = e.dry;
    float* s[2] = {scratch_[0], scratch_[1]};
    // A cubic curve that rises fast at small settings: room 0.5 gives 0.875, while 0 and 1 map to
    // themselves.
    float const a = 1 - (1 - room) * (1 - room) * (1 - room);

    float const g = (a * 0.99f + 0.01f) * 0.68f;
    for (int c = 0; c < 2; ++c)
        for (std::uint64_t i = 0; i < frames; ++i) {
            float const x = in[c][offset + i];
            s[c][i] = x + 0.2f * diffusers_[c].process(x, g);
        }

    band_.load(context_, e.lowCut, e.highCut);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // One glide per frame, outside the channel loop, so both channels are filtered with the
        // same coefficients.
        band_.glide();
        for (int c = 0; c < 2; ++c) s[c][i] = band_.run(std::size_t(c), s[c][i]);
    }

    // The factor 0.99 holds the comb feedback below 1 even at full room size, so the tail decays.
    // Room 0.5 gives 0.866.
    float const f = damp * damp, fb = a < 0 ? 0.0f : std::min(a, 1.0f) * 0.99f;
    auto const n = channels_[0].preDelayLine.length();
    // Maps 0 to 500 ms onto 0 to n - 1, the largest value Ch::process accepts.
    auto const pre = std::min(std::uint64_t(preDelay / 500 * float(n - 1)), n - 1);
    for (int c = 0; c < 2; ++c) channels_[c].process(s[c], frames, f, fb, pre);

    adjust_width(s, 0, frames, width);
    for (int c = 0; c < 2; ++c)
        for (std::uint64_t i = 0; i < frames; ++i) out[c][offset + i] = s[c][i] * wet + in[c][offset + i] * dry;
}

// The member templates are defined in this source file, so a further configuration used elsewhere
// needs its own instantiation here.
template class ReverbBase::ProcT<0, 10, 0, 6, 0>;
template class ReverbBase::ProcT<4, 6, 2, 4, 1>;

} // namespace ZEZuvu::FX
