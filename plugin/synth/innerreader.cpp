#include "plugin/synth/innerreader.h"

#include <algorithm>


namespace ZEZuvu::Synth {

StateRoot<AbstractSampleOscillator> makeInnerOscillator(StateMemory& memory, Wave::Streamer& streamer,
                                                        const SourcedWaveSelection& sel) {
    if (sel.source)
        return memory.root<SingleWaveStreamOscillator>(streamer, *sel.source, *sel.info, sel.range, *sel.data,
                                                       sel.loop);
    return memory.root<SingleWaveRamSampleOscillator>(*sel.info, *sel.data, sel.range, sel.loop);
}

double innerPosition(const AbstractSampleOscillator& inner, const Oscillator::PlayState& innerState) {
    const double p = inner.position(innerState);
    if (p >= 0) return p;
    // A stream counts play frames in its state; its buffer maps them.
    if (const StreamOscillator::Buffer* b = StreamOscillator::record(innerState))
        return StreamOscillator::wavePosition(*b, innerState);
    // A reversed note stops one step before the wave's first frame.
    return std::max(innerState.position, 0.0);
}

bool startInnerOscillator(const DSPContext& ctx, const AbstractSampleOscillator& inner,
                          Oscillator::PlayState& innerState, Oscillator::Trigger trigger) {
    trigger.quality = 0;
    inner.init(ctx, innerState, trigger, nullptr);
    return innerState.active();
}

} // namespace ZEZuvu::Synth
