#include "plugin/synth/streamoscillator.h"

#include "plugin/dspcontext.h"

namespace ZEZuvu::Synth {

const float StreamOscillator::dummy = 0.0f;

StreamOscillator::Cursor& StreamOscillator::Cursor::operator++() noexcept {
    const float d = *input - reference;
    if (d != lastPitch) {
        lastPitch = d;
        step = std::exp2(d) * rate;
    }
    position += double(step);
    ++index;
    if (input != &dummy) ++input;
    return *this;
}

StreamOscillator::Buffer* StreamOscillator::record(PlayState&) noexcept { return nullptr; }
const StreamOscillator::Buffer* StreamOscillator::record(const PlayState&) noexcept { return nullptr; }

bool StreamOscillator::init(const DSPContext&, PlayState& state, Trigger, const Oscillator*) const {
    state.clear();
    return false;
}

int StreamOscillator::render(const DSPContext&, float* const*, int, int, unsigned char&, PlayState&,
                             const float* const*, Modulation, short) const {
    return 0;
}

KRLib::Async::Future<int, unsigned char> StreamOscillator::asyncRender(const DSPContext&, float* const*, int, int,
                                                                       unsigned char, PlayState&,
                                                                       const float* const*, Modulation,
                                                                       short) const {
    return KRLib::Async::make_ready_future<int, unsigned char>(0, 0);
}

double StreamOscillator::position(const PlayState&) const { return -1.0; }

void StreamOscillator::update(PlayState&, unsigned long) {}

StreamWaveSelection SingleWaveStreamOscillator::wave(const PlayState&, const Midi::Note&) const {
    return {source->stream(), info, range, loop, data};
}

} // namespace ZEZuvu::Synth
