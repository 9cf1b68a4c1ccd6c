// The AIFF and AIFC reader (DWVW too) (and, for what it declines, every other wave reader).
#include "plugin/wave/aiff.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/fuzz/support/fuzz_wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qxfuzz::readWave(ZEZuvu::Wave::Aiff::Type, data, size);
    return 0;
}
