#include "plugin/synth/kissfft.h"

namespace KRLib::Math {

// The two sizes the phase vocoder uses; their tables are filled at load.
template class KissFFT<float, 1024>;
template class KissFFT<float, 2048>;

} // namespace KRLib::Math
