// Akai programs: RIFF chunks and keygroups with their sub-chunks, imported
// as a program whose samples are looked up in a folder of small waves.
#include <exception>

#include "sampler/formats/akai.h"
#include "tests/fuzz/support/fuzz_instrument.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QX::SFZSources sources = qxfuzz::instrumentSources();
    try {
        const auto program = QX::importAKP(qxfuzz::instrumentFile("fuzz.akp"), qxfuzz::text(data, size), sources);
        qxfuzz::use(program->groups.size());
    } catch (const std::exception&) {
    }
    return 0;
}
