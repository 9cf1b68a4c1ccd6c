/*
 * Deletes finished processors and screens the host tempo.
 */
#include "plugin/dsp/processor.h"

#include <cmath>

namespace ZEZuvu::FX {

void ProcessorDeleter::operator()(Processor* p) const noexcept {
    if (!p) return;
    // An effect returns itself from effect(), so it is left to its owner.
    if (static_cast<Processor const*>(&p->effect()) == p) return;
    delete p;
}

double host_tempo(DSPContext const& context) noexcept {
    double t = context.tempo;
    return std::isfinite(t) && t > 0 ? t : 0.0;
}

} // namespace ZEZuvu::FX
