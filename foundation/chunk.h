#pragma once
// RIFF-style chunks: a four-character id (first character first), a 32-bit
// size in the file's byte order, the data, and an end rounded up to an
// alignment of 2 (RIFF, AIFF, our own chunk files) or 1 (standard MIDI files).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/stream.h"
#include "foundation/ustring.h"

namespace KRLib::IO {

// Reading guard over one chunk. The constructor reads the header and checks
// that the data are there; skip() moves past the chunk.
template <class Order>
class FourCCChunkMark {
public:
    static constexpr std::int64_t HeaderSize = 8;

    explicit FourCCChunkMark(Reader& reader, std::uint32_t alignment = 2)
        : reader_(&reader), start_(reader.position()), alignment_(alignment ? alignment : 1) {
        id_ = reader.read<std::uint32_t, BE>();
        size_ = reader.read<std::uint32_t, Order>();
        reader.ensure(size_);
    }

    // Moves the reader past the chunk and its pad; the mark then no longer
    // refers to a reader.
    void skip() {
        std::int64_t e = end();
        if (reader_->position() > e) throw std::runtime_error("Stream read past end of chunk");
        std::int64_t a = alignment_;
        std::int64_t target = (a & (a - 1)) == 0 ? (e + a - 1) & ~(a - 1) : (e + a - 1) / a * a;
        reader_->seek(target, Seek::Set);
        reader_ = nullptr;
    }

    // A reader over the rest of the chunk's data; reading it advances the
    // parent stream.
    Reader chunk() const {
        std::int64_t left = end() - reader_->position();
        return Reader(std::make_unique<SubInStream>(reader_->stream(), left > 0 ? left : 0));
    }

    Reader* reader() const noexcept { return reader_; }
    std::int64_t start() const noexcept { return start_; }
    fourcc id() const noexcept { return id_; }
    std::uint32_t size() const noexcept { return size_; }
    std::uint32_t alignment() const noexcept { return alignment_; }
    std::int64_t end() const noexcept { return start_ + HeaderSize + static_cast<std::int64_t>(size_); }
    // Data bytes not yet consumed (0 once past the end).
    std::int64_t left() const {
        std::int64_t l = end() - reader_->position();
        return l > 0 ? l : 0;
    }

private:
    Reader* reader_;
    std::int64_t start_;
    fourcc id_ = 0;
    std::uint32_t size_ = 0;
    std::uint32_t alignment_;
};

// Writing guard over one little-endian chunk: the header is written with a
// zero size, which is patched when the writer ends; an odd end gets a zero
// pad byte. Nested writers nest chunks. close() reports failures; the
// destructor, which closes a writer still open, cannot.
class FourCCChunkWriter {
public:
    FourCCChunkWriter(EWriter<LE>& writer, fourcc id);
    ~FourCCChunkWriter();
    FourCCChunkWriter(const FourCCChunkWriter&) = delete;
    FourCCChunkWriter& operator=(const FourCCChunkWriter&) = delete;
    void close();
    fourcc id() const noexcept { return id_; }

private:
    EWriter<LE> writer_;
    std::int64_t size_pos_;
    fourcc id_;
    bool open_ = true;
};

namespace detail {
[[noreturn]] void throw_invalid_tag(fourcc found);

template <class Result, class Stored>
std::basic_string<Result> convert_units(const std::basic_string<Stored>& units) {
    if constexpr (sizeof(Stored) == 2 && sizeof(Result) == 1) {
        const auto* p = reinterpret_cast<const char16_t*>(units.data());
        tstring<char> out(p, p + units.size());
        return std::basic_string<Result>(out.begin(), out.end());
    } else {
        static_assert(sizeof(Stored) == sizeof(Result), "no conversion between these units");
        return std::basic_string<Result>(units.begin(), units.end());
    }
}
} // namespace detail

// count units of type Stored, converted to Result text (UTF-16 to UTF-8).
template <class Stored, class Result = char, class Order = LE>
std::basic_string<Result> read_string(Reader& reader, std::size_t count) {
    std::basic_string<Stored> units;
    for (std::size_t i = 0; i < count; ++i) units.push_back(reader.read<Stored, Order>());
    return detail::convert_units<Result>(units);
}

// Units up to a zero unit, which is consumed and not stored.
template <class Stored, class Result = char, class Order = LE>
std::basic_string<Result> read_nullterm(Reader& reader) {
    std::basic_string<Stored> units;
    for (Stored u; (u = reader.read<Stored, Order>()) != Stored(0);) units.push_back(u);
    return detail::convert_units<Result>(units);
}

// One chunk holding a string's characters, one write each, no terminator.
template <class Out = char, class C, class Tr, class A>
void write_riff_string(EWriter<LE>& writer, fourcc id, const std::basic_string<C, Tr, A>& text) {
    FourCCChunkWriter chunk(writer, id);
    for (C c : text) writer.write(static_cast<Out>(c));
    chunk.close();
}

template <class Stored, class Result = char, class Order = LE>
std::basic_string<Result> read_riff_string(Reader& reader, fourcc id) {
    FourCCChunkMark<Order> mark(reader, 2);
    if (mark.id() != id) detail::throw_invalid_tag(mark.id());
    auto text = read_string<Stored, Result, Order>(reader, static_cast<std::size_t>(mark.left()) / sizeof(Stored));
    mark.skip();
    return text;
}

template <class T, class Order = LE>
T read_riff_value(Reader& reader, fourcc id) {
    FourCCChunkMark<Order> mark(reader, 2);
    if (mark.id() != id) detail::throw_invalid_tag(mark.id());
    T value = reader.read<T, Order>();
    mark.skip();
    return value;
}

} // namespace KRLib::IO
