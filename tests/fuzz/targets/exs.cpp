// EXS instruments: chunk records in either byte order, the parameter
// block, groups, zones and samples, imported as a program whose samples
// are looked up in a folder of small waves.
#include <exception>

#include "sampler/formats/exs.h"
#include "tests/fuzz/support/fuzz_instrument.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QX::SFZSources sources = qxfuzz::instrumentSources();
    try {
        const auto program = QX::importEXS(qxfuzz::instrumentFile("fuzz.exs"), qxfuzz::text(data, size), sources);
        qxfuzz::use(program->groups.size());
    } catch (const std::exception&) {
    }
    return 0;
}
