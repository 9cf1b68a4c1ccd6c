// Foreign instruments (SFZ, EXS, Akai) as the loader imports them, with
// everything they name on disk beside them: the first byte picks the
// format, the rest is a set of files (the instrument, its includes, its
// samples).
#include <string>

#include "tests/fuzz/support/fuzz_loader.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const Extensions[] = {"sfz", "exs", "akp"};
    const qxfuzz::Split in = qxfuzz::split(data, size);
    const std::string main = std::string("main.") + Extensions[in.choice % 3];
    qxfuzz::loadFiles(QX::Bank::Item::Program, false, qxfuzz::splitFiles(qxfuzz::text(in.data, in.size), main));
    return 0;
}
