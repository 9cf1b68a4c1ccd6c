// The LM8953 reader (and, for what it declines, every other wave reader).
#include "plugin/wave/lm8953.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/fuzz/support/fuzz_wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qxfuzz::readWave(ZEZuvu::Wave::LM89::Type, data, size);
    return 0;
}
