#pragma once
// The context a DSP benchmark runs its processors in: the render thread's
// denormal mode and the rate ratios the engine derives from the host's rate.
#include "plugin/denormals.h"
#include "plugin/dspcontext.h"

namespace QXBench {

inline ZEZuvu::DSPContext dspContext(double rate) {
    ZEZuvu::flush_denormals();
    ZEZuvu::DSPContext ctx(0, 0);
    ctx.samplerate = rate;
    ctx.period = 1 / rate;
    ctx.ratioToRate = 44100 / rate;
    ctx.ratioFromRate = rate / 44100;
    return ctx;
}

} // namespace QXBench
