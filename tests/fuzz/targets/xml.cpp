// The XML reader without schemas.
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/fuzz/support/fuzz_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qxfuzz::readXml(data, size, nullptr);
    return 0;
}
