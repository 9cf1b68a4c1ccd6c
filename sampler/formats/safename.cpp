/*
 * Makes item names usable as file names and tests whether text can stand in a document. Both
 * functions walk the bytes, taking ASCII directly and leaving longer sequences to xml_char_length,
 * where zero means no character.
 */
#include "sampler/formats/safename.h"

#include "foundation/xml.h"

namespace QX {

namespace {

constexpr std::size_t safename_max_bytes = 200;

} // namespace

std::string safe_file_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            // Bytes that are no character become "_" here, so the name the
            // documents write (which cannot hold them) is the file's name.
            if (const std::size_t n = KRLib::xml_char_length(name, i)) {
                out.append(name.substr(i, n));
                i += n;
            } else {
                out += '_';
                ++i;
            }
            continue;
        }
        // Different names can meet here: "a/b" and "a:b" both give "a_b". Saver::freeName keeps
        // such files apart.
        out += (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') ? '_' : c;
        ++i;
    }
    if (out.size() > safename_max_bytes) {
        // Looks at the first dropped byte: if a two-byte character fills 199 and 200, the cut
        // moves back to 199.
        std::size_t cut = safename_max_bytes;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    // An empty name passes this test too, so the result is never empty.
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
        const std::size_t n = KRLib::xml_char_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

} // namespace QX
