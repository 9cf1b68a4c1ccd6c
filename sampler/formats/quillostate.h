#pragma once
// Makes the sampler instance store and restore its host state as the bank
// container. Called once by whoever makes instances (the bundle, the tools).
#include "foundation/productinfo.h"

namespace QX {

void install_quillo_state();
// The instance's product information, for tools that make its states.
const KRLib::ProductInfo& quillo_product();
// Where the waves of restored states give back their buffers until no
// voice reads them.
class DeferredWaveContext;
DeferredWaveContext& quillostate_waves();

} // namespace QX
