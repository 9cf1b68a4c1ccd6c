#pragma once
// The sampler's data model: waves and their loaded ranges, mappings and
// regions, wave matrices, the drop layouts and the automatic mapper.
#include "sampler/automapper.h"
#include "sampler/droplayout.h"
#include "sampler/mapping.h"
#include "sampler/modsource.h"
#include "sampler/region.h"
#include "sampler/rrsource.h"
#include "sampler/wave.h"
#include "sampler/wavecontext.h"
#include "sampler/wavemapper.h"
#include "sampler/wavematrix.h"
