// The four documents (program, performance, wave matrix, bank) through the
// loader, with the files they name beside them (waves, icons, other
// documents). The first byte picks the kind (low two bits) and whether the
// schemas check the document first (bit 2 set: they do not).
#include <string>

#include "sampler/formats/parser.h"
#include "tests/fuzz/support/fuzz_loader.h"
#include "tests/fuzz/support/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    struct Kind {
        QX::Bank::Item item;
        const char* file;
    };
    static const Kind Kinds[] = {
        {QX::Bank::Item::Program, "main.qxprog"},
        {QX::Bank::Item::Performance, "main.qxperf"},
        {QX::Bank::Item::WaveMatrix, "main.qxmatrix"},
        {QX::Bank::Item::Performance, "main.qxbank"},
    };
    const qxfuzz::Split in = qxfuzz::split(data, size);
    const unsigned kind = in.choice & 3;
    const auto files = qxfuzz::splitFiles(qxfuzz::text(in.data, in.size), Kinds[kind].file);
    if (in.choice & 4) {
        const QX::Parser::WithoutValidation unchecked;
        qxfuzz::loadFiles(Kinds[kind].item, kind == 3, files);
    } else {
        qxfuzz::loadFiles(Kinds[kind].item, kind == 3, files);
    }
    return 0;
}
