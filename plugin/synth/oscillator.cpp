/*
 * Shared defaults for oscillators: a trigger is written into the caller's PlayState, whose
 * activity then decides what position reports, and asynchronous rendering runs the derived render
 * to completion before returning.
 */
#include "plugin/synth/oscillator.h"

namespace ZEZuvu::Synth {

bool Oscillator::init(const DSPContext&, PlayState& state, Trigger trigger, const Oscillator*) const {
    // Must be read before the fields below are overwritten.
    const bool inactive = state.ended || (state.note == 0 && state.velocity == 0);
    state.note = std::uint8_t(trigger.note.key);
    state.velocity = std::uint8_t(trigger.note.velocity);
    state.direction = trigger.reverse ? -2.0f : 1.0f;
    state.ended = false;
    return inactive;
}

KRLib::Async::Future<int, unsigned char> Oscillator::asyncRender(const DSPContext& ctx, float* const* out, int offset,
                                                                 int frames, unsigned char channels, PlayState& state,
                                                                 const float* const* mod, Modulation modulation,
                                                                 short rootScale) const {
    // render takes the count by reference, so the future carries whatever it leaves here.
    unsigned char ch = channels;
    const int written = render(ctx, out, offset, frames, ch, state, mod, modulation, rootScale);
    return KRLib::Async::make_ready_future<int, unsigned char>(written, ch);
}

double Oscillator::position(const PlayState& state) const { return state.active() ? state.position : -1.0; }

std::uint32_t startFrames(float ms, std::uint32_t rate) noexcept {
    float t = ms;
    // Written negated so that NaN also becomes 0.
    if (!(t >= 0)) t = 0;
    if (t > 100000.0f) t = 100000.0f;
    // Truncates: 500 ms at 44100 gives 22050; regrouping the float factors could shift the result
    // by a frame.
    return std::uint32_t(t / 1000.0f * 44100.0f * (float(rate) / 44100.0f));
}

} // namespace ZEZuvu::Synth
