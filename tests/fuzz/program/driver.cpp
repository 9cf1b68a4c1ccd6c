// A fuzz target as a plain program: each file named on the command line
// goes through the target's body once, as libFuzzer would hand it over.
// Built by the test build, so the fuzz programs' link is checked on every
// change, and useful to run one finding under a debugger.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int QX_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QX_FUZZ_ENTRY(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::printf("%s: read or refused\n", argv[i]);
    }
    return 0;
}
