#include "sampler/formats/safename.h"

namespace QX {

namespace {

constexpr std::size_t safename_max_bytes = 200;

// Length of the well-formed UTF-8 sequence of two to four bytes at `i` that
// an XML document can carry, or 0.
std::size_t safename_sequence(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    std::size_t n;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

} // namespace

std::string safe_file_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            // Bytes that are no character become "_" here, so the name the
            // documents write (which cannot hold them) is the file's name.
            if (const std::size_t n = safename_sequence(name, i)) {
                out.append(name.substr(i, n));
                i += n;
            } else {
                out += '_';
                ++i;
            }
            continue;
        }
        out += (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') ? '_' : c;
        ++i;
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

bool document_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (u < 0x20) return false;
        if (u < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = safename_sequence(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

} // namespace QX
