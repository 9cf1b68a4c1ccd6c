#pragma once
// Sample playback: the oscillator family and its per-note play state, memory
// and disk playback with their render loops, the interpolation kernels and
// their tables, the peak meter, and the time-stretch oscillators (phase
// vocoder, synchronized overlap-add) with their complex FFT.
#include "plugin/synth/interpolation.h"
#include "plugin/synth/kissfft.h"
#include "plugin/synth/oscillator.h"
#include "plugin/synth/phasevocoder.h"
#include "plugin/synth/ramoscillator.h"
#include "plugin/synth/sola.h"
#include "plugin/synth/streamoscillator.h"
