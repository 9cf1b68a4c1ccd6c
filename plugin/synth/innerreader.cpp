#include "plugin/synth/innerreader.h"

#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/streamoscillator.h"

namespace ZEZuvu::Synth {

std::unique_ptr<AbstractSampleOscillator> makeInnerOscillator(Wave::Streamer& streamer,
                                                              const SourcedWaveSelection& sel) {
    if (sel.source)
        return std::make_unique<SingleWaveStreamOscillator>(streamer, *sel.source, *sel.info, sel.range, *sel.data,
                                                            sel.loop);
    return std::make_unique<SingleWaveRamSampleOscillator>(*sel.info, *sel.data, sel.range, sel.loop);
}

void startInnerOscillator(const DSPContext& ctx, const AbstractSampleOscillator& inner,
                          Oscillator::PlayState& innerState, Oscillator::Trigger trigger) {
    trigger.quality = 0;
    inner.init(ctx, innerState, trigger, nullptr);
}

} // namespace ZEZuvu::Synth
