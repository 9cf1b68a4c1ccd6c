// SFZ instruments: comments, "#define" and "#include", headers and their
// opcodes, imported as a program whose samples are looked up in a folder
// of small waves.
#include <exception>
#include <string>

#include "sampler/formats/sfz.h"
#include "tests/fuzz/support/fuzz_instrument.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(qxfuzz::text(data, size));
    const std::string file = qxfuzz::instrumentFile("fuzz.sfz");
    QX::SFZSources sources = qxfuzz::instrumentSources();
    // The instrument's own text comes from memory; what it includes, from
    // the folder.
    sources.readFile = [&](const std::string& path) { return path == file ? text : QX::Sfz::readTextFile(path); };
    try {
        const auto program = QX::importSFZ(file, sources);
        qxfuzz::use(program->groups.size());
    } catch (const std::exception&) {
    }
    return 0;
}
