// Four-character chunk files, walked as the state container and the WAV,
// AIFF and MIDI readers walk them: nested lists, strings in chunks, values.
#include <exception>

#include "foundation/chunk.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

using KRLib::make_fourcc;
using KRLib::IO::FourCCChunkMark;
using KRLib::IO::Reader;

// Nesting comes from the input, so this bounds the recursion: the walk starts at depth 0, and a
// list met at depth 8 falls through to the last branch and is read as a plain string.
constexpr int MostChunkDepth = 8;

template <class Order>
void walkChunks(Reader& reader, std::int64_t end, std::uint32_t alignment, int depth) {
    // A chunk header needs eight bytes, so trailing scraps end the loop: with end at 20, position
    // 12 still reads a header and position 13 does not.
    while (reader.position() + 8 <= end) {
        FourCCChunkMark<Order> mark(reader, alignment);
        const auto id = mark.id();
        // The four bytes taken here are the list's form type, which stands before its first child;
        // a list with fewer than four bytes left is read as a string instead.
        if ((id == make_fourcc("LIST") || id == make_fourcc("RIFF") || id == make_fourcc("FORM")) &&
            depth < MostChunkDepth && mark.left() >= 4) {
            qxfuzz::use(reader.read<std::uint32_t>());
            walkChunks<Order>(reader, mark.end(), alignment, depth + 1);
        } else if (id == make_fourcc("labl") && mark.left() >= 4) {
            qxfuzz::use(reader.read<std::uint32_t>());
            qxfuzz::use(KRLib::IO::read_nullterm<char>(reader).size());
        } else if (id == make_fourcc("utf6")) {
            Reader sub = mark.chunk();
            // The count is in 16-bit units, so the bytes left are halved and an odd byte is
            // dropped: 7 bytes give 3 units.
            qxfuzz::use(KRLib::IO::read_string<char16_t, char, Order>(sub, std::size_t(mark.left()) / 2).size());
        } else {
            Reader sub = mark.chunk();
            qxfuzz::use(KRLib::IO::read_string<char, char, Order>(sub, std::size_t(mark.left())).size());
        }
        // Branches may stop short of the chunk's end, as a label does at its null, so the next
        // header is reached by skipping and not by what was read.
        mark.skip();
    }
}

template <class Order>
void walkAll(const std::uint8_t* data, std::size_t size, std::uint32_t alignment) {
    try {
        KRLib::IO::ByteInStream in(data, size);
        Reader reader(in);
        walkChunks<Order>(reader, std::int64_t(size), alignment, 0);
    } catch (const std::exception&) {
    }
    // The lookups get a fresh stream and a try of their own, so they run from the first byte even
    // when the walk above threw.
    try {
        KRLib::IO::ByteInStream in(data, size);
        Reader reader(in);
        qxfuzz::use(KRLib::IO::read_riff_string<char, char, Order>(reader, make_fourcc("name")).size());
        qxfuzz::use(KRLib::IO::read_riff_value<std::uint32_t, Order>(reader, make_fourcc("vers")));
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qxfuzz::Split in = qxfuzz::split(data, size);
    // Bit 0 sets the alignment and bit 1 the byte order: a choice of 2 walks big-endian chunks
    // aligned to 2.
    const std::uint32_t alignment = in.choice & 1 ? 1 : 2;
    if (in.choice & 2) walkAll<KRLib::IO::BE>(in.data, in.size, alignment);
    else walkAll<KRLib::IO::LE>(in.data, in.size, alignment);
    return 0;
}
