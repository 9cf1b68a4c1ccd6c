/*
 * Computes a plate reverb one frame at a time, with early reflections and a recirculating tank
 * running side by side. Each call sets new targets from the effect's settings, and the running
 * values approach them per frame, so a changed setting does not jump. Within a frame the order of
 * reads and writes on the delay lines sets the delays to the sample. The tank halves exchange
 * their outputs through feedback_, which is replaced only after both halves have run.
 */
#include "plugin/dsp/reverb3.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::FX {

void Reverb3::describe(ParamList& list) {
    list.add(size, "Size", "Room size");
    list.add(preDelay, "Pre delay", "Pre delay");
    list.add(decay, "Decay");
    list.add(density, "Density");
    list.add(damping, "Damping");
    list.freq(lowCut, "Low cut", "Low Cut");
    list.add(bandwidth, "Bandwidth");
    list.add(earlyMix, "Early mix", "Early Mix");
}

ProcessorPtr Reverb3::newProcessor(DSPContext const& context) { return ProcessorPtr(new Proc(*this, context)); }

namespace {

std::uint64_t plateSamples(double value, DSPContext const& context) {
    return std::uint64_t(value * context.ratioFromRate);
}

// Maps 0..1 to 0.005..0.8045, so the all-pass gains and the loop gain made from it stay below 1;
// 0.5 gives 0.40475.
float plateTarget(float setting) noexcept { return setting * 0.7995f + 0.005f; }

int plateHz(float hz) noexcept { return std::clamp(int(hz), 20, 20000); }

// The feedback of the four input diffusers, in order.
constexpr float plateDiffusion[4] = {0.75f, 0.75f, 0.625f, 0.625f};

} // namespace

template <class Line, std::size_t N>
Reverb3::Proc::Tap<Line, N>::Tap(DSPContext const& context, double length, std::initializer_list<double> taps)
    : line(plateSamples(length, context)) {
    std::size_t k = 0;
    // Length and tap are truncated separately, so the min keeps the unsigned difference from
    // wrapping. At a ratio of 1, tap 2954 of a 6615 line is stored as 3661. Slots without a tap
    // keep 0, which read() takes as the oldest sample.
    for (double t : taps)
        if (k < N) distances[k++] = line.length() - std::min(line.length(), plateSamples(t, context));
}

// The running values start at the effect's present settings, so a new processor does not glide in
// from zero.
Reverb3::Proc::Proc(Reverb3 const& e, DSPContext const& context)
    : ProcessorImpl(e), context_(context), decay_(plateTarget(e.decay)), size_(e.size),
      density_(plateTarget(e.density)), early_(e.earlyMix), fraction_(e.preDelay / 500.0f), wet_(e.wet),
      dry_(e.dry),
      diffusers_{Line(plateSamples(212, context)), Line(plateSamples(159, context)), Line(plateSamples(560, context)),
                 Line(plateSamples(410, context))},
      tankPass_{Line(plateSamples(882, context)), Line(plateSamples(1323, context))},
      tankPass2_{Tap<AllPassLine, 4>(context, 2646, {0, 265, 1808}), Tap<AllPassLine, 4>(context, 3925, {0, 1367, 485})},
      preDelayLine_(std::uint64_t(context.samplerate * 500 / 1000)),
      a_(context, 6615, {0, 2954, 485, 5336}), b_(context, 5292, {0, 1588, 3925}), c_(context, 6174, {0, 392, 4366}),
      d_(context, 4851, {0, 2955, 181}),
      early_l_(context, 3925, {0, 966, 1561, 1715, 1826, 3052}),
      early_r_(context, 3043, {0, 485, 803, 833, 939, 1900}) {
    filters(context, e);
    // filters() sets only targets; copying them here spares the first block a filter sweep up from
    // coefficient 0.
    for (Smoothed* s : {&highPassC_, &lowPassC_, &tankLowC_[0], &tankLowC_[1]}) s->current = s->target;
}

void Reverb3::Proc::filters(DSPContext const& context, Reverb3 const& e) noexcept {
    // More damping lowers the cutoff: 0 gives 18500 Hz and 1 gives 100 Hz. Bandwidth below runs
    // the other way, with 1 at 18500 Hz.
    float const tank = Filters::Svf::coefficient(plateHz((1 - e.damping) * 18400 + 100), context);
    tankLowC_[0].target = tankLowC_[1].target = tank;
    lowPassC_.target = Filters::Svf::coefficient(plateHz(e.bandwidth * 18400 + 100), context);
    highPassC_.target = Filters::Svf::coefficient(plateHz(float(e.lowCut.value())), context);
}

void Reverb3::Proc::process(float const* const* in, float* const* out, std::uint64_t offset, std::uint64_t frames,
                            std::uint64_t, std::uint8_t channels, float const*, float const*) noexcept {
    if (channels < 2) return;
    Reverb3 const& e = fx();
    filters(context_, e);
    float const size = e.size, wet = e.wet, dry = e.dry, earlyMix = e.earlyMix;
    float const decay = plateTarget(e.decay), density = plateTarget(e.density);
    float const fraction = e.preDelay / 500.0f;
    std::uint64_t const n = preDelayLine_.length();

    for (std::uint64_t i = offset; i < offset + frames; ++i) {
        // Band-limited input.
        float x[2];
        // Glided once per frame and shared, so both channels see equal coefficients.
        float const hp = highPassC_.glide(), lp = lowPassC_.glide();
        for (int c = 0; c < 2; ++c) {
            highPass_[c].run(in[c][i], hp);
            lowPass_[c].run(highPass_[c].high, lp);
            // low and band are the filter's state carried into the next frame, so they are flushed
            // in place.
            highPass_[c].low = flush(highPass_[c].low), highPass_[c].band = flush(highPass_[c].band);
            lowPass_[c].low = flush(lowPass_[c].low), lowPass_[c].band = flush(lowPass_[c].band);
            x[c] = lowPass_[c].low;
        }

        // Early reflections.
        float er[2];
        for (int c = 0; c < 2; ++c) {
            Tap<Line, 8>& t = c ? early_r_ : early_l_;
            float const own = x[c], other = x[1 - c];
            // Must be read before the write, while the full length still means the oldest sample.
            // The taps are read after it and so lie one frame nearer than their distances.
            float const h = t.line.read(t.line.length());
            t.line.write(0.5f * own + 0.3f * other);
            auto tap = [&](std::size_t k) { return t.line.read(t.distances[k]); };
            er[c] = 0.5f * (0.4f * own + 0.2f * other) +
                    (tap(6) * 0.1f + (tap(5) * 0.1f + (tap(4) * 0.3f + (tap(3) * 0.3f + (tap(2) * 0.4f + (tap(1) * 0.6f + h))))));
        }

        // Pre-delay and diffusion of the mono sum.
        fraction_ = glide(fraction_, fraction);
        preDelayLine_.write((x[0] + x[1]) * 0.5f);
        // The write has moved the position, so a fraction of 0 reads the sample just written and 1
        // reads the oldest. The result never falls below the write position, so it needs no
        // wrapping for negatives. With n = 22050, a fraction of 0.5 reads 11025.5 samples back,
        // which is why interpolation is needed.
        double rho = double(n) - (double(fraction_) * double(n - 1) + 1) + double(preDelayLine_.position());
        float z = preDelayLine_.interpolated(rho);
        for (std::size_t k = 0; k < diffusers_.size(); ++k) {
            float const g = plateDiffusion[k];
            // The oldest sample has to be fetched first, because the write replaces it. Each
            // stage's output is the next one's input.
            float const d = diffusers_[k].oldest();
            float const w = flush(g * d + z);
            diffusers_[k].write(w);
            z = d - g * w;
        }

        // The tank.
        size_ = glide(size_, size);
        density_ = glide(density_, density);
        decay_ = glide(decay_, decay);
        early_ = glide(early_, earlyMix);
        wet_ = glide(wet_, wet);
        dry_ = glide(dry_, dry);
        float fresh[2];
        for (int j = 0; j < 2; ++j) {
            // Each half is fed by the other's output from the previous frame.
            float const v = z + feedback_[1 - j];
            Line& pass = tankPass_[j];
            float const d1 = pass.oldest();
            float const w1 = flush(v + density_ * d1);
            float const y = d1 - density_ * w1;
            pass.write(w1);

            Tap<Line, 4>& first = j ? c_ : a_;
            // Read before the write so that size 1 gives the whole line as delay; a smaller size
            // shortens it in proportion.
            float const y1 = first.at(0, size_);
            first.line.write(y);

            tankLow_[j].run(y1, tankLowC_[j].glide());
            tankLow_[j].low = flush(tankLow_[j].low), tankLow_[j].band = flush(tankLow_[j].band);
            float const y2 = tankLow_[j].low;

            Tap<AllPassLine, 4>& second = tankPass2_[j];
            float const d2 = second.at(0, size_);
            // decay_ serves twice: as the gain of this all-pass and as the loop gain applied to
            // the last line below.
            float const w2 = flush(y2 + decay_ * d2);
            float const y3 = d2 - decay_ * w2;
            second.line.write(w2);

            Tap<Line, 4>& last = j ? d_ : b_;
            fresh[j] = flush(decay_ * last.at(0, size_));
            last.line.write(y3);

            // Each side adds line taps of the opposite half and subtracts those of its own, as
            // well as both all-pass taps. In the first pass the opposite half has not yet written
            // this frame, in the second both have, so moving this sum out of the loop would shift
            // some taps by a sample.
            float t = 0;
            if (j == 0) {
                t += 0.6f * c_.at(1, size_);
                t += 0.6f * c_.at(2, size_);
                t -= 0.6f * tankPass2_[1].at(1, size_);
                t += 0.6f * d_.at(1, size_);
                t -= 0.6f * a_.at(1, size_);
                t -= 0.6f * tankPass2_[0].at(1, size_);
                t -= 0.6f * b_.at(1, size_);
            } else {
                t += 0.6f * a_.at(2, size_);
                t += 0.6f * a_.at(3, size_);
                t -= 0.6f * tankPass2_[0].at(2, size_);
                t += 0.6f * b_.at(2, size_);
                t -= 0.6f * c_.at(3, size_);
                t -= 0.6f * tankPass2_[1].at(2, size_);
                t -= 0.6f * d_.at(2, size_);
            }
            // At 0.75, a quarter of the early sound and three quarters of the tank are heard. The
            // dry input is read at the same index just before it may be overwritten, so a channel
            // can be processed in place.
            out[j][i] = (er[j] * (1 - early_) + t * early_) * wet_ + in[j][i] * dry_;
        }
        // Stored only now; writing feedback_[0] inside the loop would let the second half hear the
        // first one frame early.
        feedback_[0] = fresh[0];
        feedback_[1] = fresh[1];
    }
}

} // namespace ZEZuvu::FX
