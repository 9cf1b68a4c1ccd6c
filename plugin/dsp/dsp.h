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

// Effects: the processor interface, units and the 22 effect types.
#include "plugin/dsp/alienwah.h"
#include "plugin/dsp/bitcrusher.h"
#include "plugin/dsp/chorus.h"
#include "plugin/dsp/compressor.h"
#include "plugin/dsp/delay.h"
#include "plugin/dsp/distortion.h"
#include "plugin/dsp/equalizer.h"
#include "plugin/dsp/filtereffect.h"
#include "plugin/dsp/phaser.h"
#include "plugin/dsp/processor.h"
#include "plugin/dsp/reverb.h"
#include "plugin/dsp/reverb3.h"
#include "plugin/dsp/saturation.h"
#include "plugin/dsp/shine.h"
#include "plugin/dsp/stereoenhancer.h"
#include "plugin/dsp/tremolo.h"
#include "plugin/dsp/unit.h"
