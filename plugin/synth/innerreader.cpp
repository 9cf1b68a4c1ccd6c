#include "plugin/synth/innerreader.h"


namespace ZEZuvu::Synth {

StateRoot<AbstractSampleOscillator> makeInnerOscillator(StateMemory& memory, Wave::Streamer& streamer,
                                                        const SourcedWaveSelection& sel) {
    if (sel.source)
        return memory.root<SingleWaveStreamOscillator>(streamer, *sel.source, *sel.info, sel.range, *sel.data,
                                                       sel.loop);
    return memory.root<SingleWaveRamSampleOscillator>(*sel.info, *sel.data, sel.range, sel.loop);
}

bool startInnerOscillator(const DSPContext& ctx, const AbstractSampleOscillator& inner,
                          Oscillator::PlayState& innerState, Oscillator::Trigger trigger) {
    trigger.quality = 0;
    inner.init(ctx, innerState, trigger, nullptr);
    return innerState.active();
}

} // namespace ZEZuvu::Synth
