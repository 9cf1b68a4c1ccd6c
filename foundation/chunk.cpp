#include "foundation/chunk.h"

#include <limits>

namespace KRLib::IO {

std::string chunk_id_text(chunk_id id) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
    return s;
}

FourCCChunkWriter::FourCCChunkWriter(EWriter<LE>& writer, chunk_id id) : writer_(writer), id_(id) {
    writer_.write<BE>(id);
    size_pos_ = writer_.position();
    writer_.write<LE>(std::uint32_t{0});
}

FourCCChunkWriter::~FourCCChunkWriter() {
    if (!open_) return;
    try {
        close();
    } catch (...) {
        // Cannot be reported from a destructor; callers that must know close().
    }
}

void FourCCChunkWriter::close() {
    if (!open_) return;
    open_ = false;
    std::int64_t size = writer_.position() - size_pos_ - 4;
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Chunk too large: " + chunk_id_text(id_));
    std::uint32_t field = convert_order<LE>(static_cast<std::uint32_t>(size));
    writer_.stream().pwrite(size_pos_, &field, sizeof field);
    if (writer_.position() & 1) writer_.write(std::uint8_t{0});
}

namespace detail {

void append_utf8(std::string& out, const char16_t* first, const char16_t* last) {
    while (first != last) {
        char32_t c = *first++;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (first == last || *first < 0xDC00 || *first > 0xDFFF) {
                out.push_back('?');
                return;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (*first++ - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            out.push_back('?');
            return;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

void throw_invalid_tag(chunk_id found) { throw std::invalid_argument("Invalid tag: " + chunk_id_text(found)); }

} // namespace detail

} // namespace KRLib::IO
