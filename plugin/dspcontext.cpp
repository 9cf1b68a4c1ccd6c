/*
 * Gives both pools buffers of a new length while keeping their counts; a negative block size makes
 * empty buffers.
 */
#include "plugin/dspcontext.h"

namespace ZEZuvu {

void DSPContext::update_blocksize(int frames) {
    if (frames == blocksize) return;
    std::size_t n = frames < 0 ? 0 : std::size_t(frames);
    TempBuffers<float> f(floatWork.size(), n);
    TempBuffers<double> d(doubleWork.size(), n);
    floatWork = std::move(f);
    doubleWork = std::move(d);
    blocksize = frames;
}

} // namespace ZEZuvu
