#pragma once
// The sine LFO that the modulation effects run per processor: the
// modulator of the voice LFOs in the mode "Normal", stepped once per frame
// with the rate and amount offsets that an effect's modulation inputs give.
// It never follows the host tempo and restarts only with a new processor.
#include "plugin/dsp/lfo.h"

#include <algorithm>
#include <optional>

namespace ZEZuvu::FX {

class EffectLFO {
public:
    // Starts at a position of the cycle (0 .. 1) with a rate of 0.5 Hz and
    // an amount of 1; the first load replaces them.
    EffectLFO(DSPContext const& context, float startPosition) {
        params_.pos = startPosition;
        lfo_.load(context, params_);
        lfo_.trigger(context, params_, std::nullopt);
    }

    // Keeps the phase, so a change of rate continues without a jump.
    void load(DSPContext const& context, float rate, float amount) noexcept {
        params_.rate = rate > 0 ? std::min(rate, 500.0f) : 0.0f;
        params_.amp = std::clamp(amount, 0.0f, 1.0f);
        lfo_.load(context, params_);
    }

    // The value at the current phase, then one frame on.
    float step(float rateOffset, float amountOffset) noexcept {
        float const v =
            lfo_.read(lfo_.points, 1.0f) * lfo_.fade * lfo_.fade * (lfo_.amp + amountOffset);
        lfo_.rateInput = rateOffset;
        lfo_.advance(1);
        lfo_.output = v;
        return v;
    }

    std::uint32_t phase() const noexcept { return lfo_.phase; }
    std::int32_t increment() const noexcept { return lfo_.increment; }

    // Modulation inputs: a rate offset in hertz and an amount offset.
    static float rateOffset(float m) noexcept { return m == m ? std::clamp(m, -500.0f, 500.0f) : 0.0f; }
    static float amountOffset(float m) noexcept { return m == m ? std::clamp(m, -1.0f, 1.0f) : 0.0f; }

private:
    Modulation::LFO::EffectParams params_;
    Modulation::LFO::Modulator<Modulation::LFO::EffectParams> lfo_;
};

} // namespace ZEZuvu::FX
