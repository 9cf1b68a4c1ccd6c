/*
 * Writes a chunk header with a placeholder size, remembers where that size stands, and patches it
 * in close() once the stream position shows how much data followed.
 */
#include "foundation/chunk.h"

#include <limits>

namespace KRLib::IO {

FourCCChunkWriter::FourCCChunkWriter(EWriter<LE>& writer, fourcc id) : writer_(writer), id_(id) {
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
    // Cleared before anything can throw, so the destructor does not try a failed close again.
    open_ = false;
    std::int64_t size = writer_.position() - size_pos_ - 4;
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Chunk too large: " + fourcc_text(id_));
    std::uint32_t field = convert_order<LE>(static_cast<std::uint32_t>(size));
    writer_.stream().pwrite(size_pos_, &field, sizeof field);
    // The pad is not counted in the size: data from 108 to 113 store 5, then one zero follows.
    if (writer_.position() & 1) writer_.write(std::uint8_t{0});
}

namespace detail {

void throw_invalid_tag(fourcc found) { throw std::invalid_argument("Invalid tag: " + fourcc_text(found)); }

} // namespace detail

} // namespace KRLib::IO
