#pragma once
// Filters, modulators and effects: the biquad, state-variable and bass-line
// filters, envelopes, LFOs, step sequencers and noise, modulation curves, the
// arpeggiator and the CPU gauge. Per-voice objects follow one life cycle:
// `load` copies settings before every block, `trigger` starts them at note
// start, `process` (filters) or `tick` (modulators) runs them on the render
// thread without allocating.
#include "plugin/dsp/arpeggiator.h"
#include "plugin/dsp/arpeggiatorpattern.h"
#include "plugin/dsp/bassline.h"
#include "plugin/dsp/biquad.h"
#include "plugin/dsp/cpugauge.h"
#include "plugin/dsp/curve.h"
#include "plugin/dsp/envelope.h"
#include "plugin/dsp/filterbase.h"
#include "plugin/dsp/lfo.h"
#include "plugin/dsp/noise.h"
#include "plugin/dsp/stepsequencer.h"
#include "plugin/dsp/svf.h"
