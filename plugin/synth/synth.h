#pragma once
// Sample playback: the oscillator family and its per-note play state, memory
// playback with its render loop, the interpolation kernels and their tables,
// the peak meter, and the complex FFT of the time-stretch oscillators.
#include "plugin/synth/interpolation.h"
#include "plugin/synth/kissfft.h"
#include "plugin/synth/oscillator.h"
#include "plugin/synth/ramoscillator.h"
