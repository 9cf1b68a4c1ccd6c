#include "sampler/formats/safename.h"

namespace QX {

namespace {
constexpr std::size_t safename_max_bytes = 200;
}

std::string safe_file_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') ? '_' : c;
    }
    if (out.size() > safename_max_bytes) {
        std::size_t cut = safename_max_bytes;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (out.find_first_not_of('.') == std::string::npos) out = "_" + out;
    return out;
}

} // namespace QX
