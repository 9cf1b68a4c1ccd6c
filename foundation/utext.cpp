/*
 * Connects the library's byte streams to the standard iostreams, turning UTF-16 input into UTF-8
 * on the way. For unconverted text the standard pointers lie inside the library stream's own
 * buffer, so one position is held twice: take_back or take_put has to run before the library
 * stream is used, and expose_input or expose_output after it. UTF-16 goes through decode_next
 * instead, whose four-byte array becomes the get area. The input stream classes run detect before
 * the first character is read, since its result selects between the two paths.
 */
#include "foundation/utext.h"

namespace KRLib {
namespace IO {

namespace {

constexpr unsigned char Utf8Mark[3] = {0xEF, 0xBB, 0xBF};

Seek origin_of(std::ios_base::seekdir dir) {
    if (dir == std::ios_base::cur) return Seek::Cur;
    if (dir == std::ios_base::end) return Seek::End;
    return Seek::Set;
}

// Returns the number of bytes written; `out` needs room for four. Nothing is validated here:
// decode_next has already refused lone surrogates, and a pair cannot exceed U+10FFFF. U+20AC takes
// the three-byte branch and gives E2 82 AC.
int encode_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Converting streams report positions as byte offset * 4 + the index inside
// the UTF-8 sequence of the character there, so they can return to them.
constexpr std::int64_t PositionScale = 4;

} // namespace

iostream_buffer::iostream_buffer(InStream& in) : in_(&in) {}

iostream_buffer::iostream_buffer(OutStream& out) : out_(&out) { expose_output(); }

// Both branches touch the library stream, so it must still be alive here. Input gets its cursor
// back, so that reading can go on from the library stream where the text reader stopped.
iostream_buffer::~iostream_buffer() {
    if (out_) {
        take_put();
        out_->flush_quietly();
    } else {
        take_back();
    }
}

// Does nothing unless the get area really is the library buffer: after a failed refill the
// pointers are null, and in UTF-16 they point into chars_, whose offsets mean nothing to the
// library stream.
void iostream_buffer::take_back() {
    if (in_ && !utf16_ && eback() && eback() == reinterpret_cast<char*>(in_->buffer_))
        in_->cursor_ = gptr() - eback();
}

// The area starts at the buffer's beginning, not at the cursor, so characters already read can be
// put back without reaching pbackfail.
void iostream_buffer::expose_input() {
    char* b = reinterpret_cast<char*>(in_->buffer_);
    setg(b, b + in_->cursor_, b + in_->fill_);
}

void iostream_buffer::take_put() {
    if (out_ && pbase()) out_->count_ = static_cast<std::size_t>(pptr() - pbase());
}

// setp moves the put pointer to the start, so pbump has to step over the bytes still pending, or
// the next write would overwrite them.
void iostream_buffer::expose_output() {
    char* b = reinterpret_cast<char*>(out_->buffer_);
    setp(b, b + OutStream::BufferSize);
    pbump(static_cast<int>(out_->count_));
}

TextEncoding iostream_buffer::detect() {
    if (!in_) return TextEncoding::Unchanged;
    take_back();
    setg(nullptr, nullptr, nullptr);
    std::int64_t start = in_->position();
    unsigned char b[3];
    if (in_->read(b, 1) == 1) {
        // The two UTF-16 marks are FE FF and FF FE. The bytes differ only in the lowest bit, so
        // the XOR with 1 checks for either order at once.
        if ((b[0] == 0xFE || b[0] == 0xFF) && in_->read(b + 1, 1) == 1 && b[1] == (b[0] ^ 1)) {
            in_->seek(start, Seek::Set);
            utf16_ = true;
            big_endian_ = b[0] == 0xFE;
            text_start_ = start;
            return TextEncoding::UTF16;
        }
        if (b[0] == Utf8Mark[0] && in_->read(b + 1, 1) == 1 && b[1] == Utf8Mark[1] && in_->read(b + 2, 1) == 1 &&
            b[2] == Utf8Mark[2])
            return TextEncoding::UTF8;
    }
    // Also reached after a partial mark, whose bytes are text and must be read again.
    in_->seek(start, Seek::Set);
    return TextEncoding::Unchanged;
}

// Returns false both at the end and on bad input, but only a surrogate error sets failed_. A
// single byte left over at the end counts as the end.
bool iostream_buffer::decode_next() {
    auto unit = [this](char32_t& u) {
        unsigned char b[2];
        if (in_->read(b, 2) != 2) return false;
        u = big_endian_ ? (char32_t(b[0]) << 8 | b[1]) : (char32_t(b[1]) << 8 | b[0]);
        return true;
    };
    // True on the first read and again after a seek back to the start, so the mark is skipped each
    // time.
    if (in_->position() == text_start_) {
        // The byte-order mark is not text; it also tells the order.
        unsigned char b[2];
        if (in_->read(b, 2) == 2 && (b[0] == 0xFE || b[0] == 0xFF) && b[1] == (b[0] ^ 1))
            big_endian_ = b[0] == 0xFE;
        else
            in_->seek(text_start_, Seek::Set);
    }
    char_start_ = in_->position();
    char32_t c;
    if (!unit(c)) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
        char32_t low;
        if (!unit(low) || low < 0xDC00 || low > 0xDFFF) {
            failed_ = true;
            return false;
        }
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
        failed_ = true;
        return false;
    }
    int n = encode_utf8(c, chars_);
    setg(chars_, chars_, chars_ + n);
    return true;
}

iostream_buffer::int_type iostream_buffer::underflow() {
    if (!in_) return traits_type::eof();
    if (utf16_) {
        if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // failed_ keeps later reads at end of file, so decoding does not resume in the middle of
        // broken input; seekpos clears it.
        if (failed_ || !decode_next()) {
            setg(nullptr, nullptr, nullptr);
            return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }
    take_back();
    if (in_->cursor_ >= in_->fill_ && !in_->refill()) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    expose_input();
    return traits_type::to_int_type(*gptr());
}

// Reached when the get area has nothing before its pointer or the character put back differs. The
// step back is made in the library stream, which may have to refill its buffer for the earlier
// byte.
iostream_buffer::int_type iostream_buffer::pbackfail(int_type c) {
    if (!in_ || utf16_) return traits_type::eof();
    take_back();
    if (in_->position() == 0) return traits_type::eof();
    in_->seek(-1, Seek::Cur);
    if (in_->cursor_ >= in_->fill_ && !in_->refill()) return traits_type::eof();
    expose_input();
    if (!traits_type::eq_int_type(c, traits_type::eof()) &&
        !traits_type::eq_int_type(c, traits_type::to_int_type(*gptr()))) {
        // The stream's bytes are read-only: a different character cannot go back.
        gbump(1);
        return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
}

// An exception from the flush becomes eof, which the standard output operations turn into badbit.
// The put area is exposed again on both paths, because it must match whatever count the flush
// left.
iostream_buffer::int_type iostream_buffer::overflow(int_type c) {
    if (!out_) return traits_type::eof();
    take_put();
    try {
        out_->flush();
    } catch (...) {
        expose_output();
        return traits_type::eof();
    }
    expose_output();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int iostream_buffer::sync() {
    if (out_) {
        take_put();
        try {
            out_->flush();
        } catch (...) {
            expose_output();
            return -1;
        }
        expose_output();
        return 0;
    }
    take_back();
    return 0;
}

iostream_buffer::pos_type iostream_buffer::converted_position() const {
    // With two bytes taken of a four-byte character that starts at offset 10, the position is 10 *
    // 4 + 2 = 42. Once all its bytes are taken, the next character's offset is reported with index
    // 0.
    if (eback() == chars_ && gptr() < egptr()) return pos_type(char_start_ * PositionScale + (gptr() - eback()));
    return pos_type(in_->position() * PositionScale);
}

iostream_buffer::pos_type iostream_buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode) {
    try {
        if (out_) {
            take_put();
            out_->seek(off, origin_of(dir));
            expose_output();
            return pos_type(out_->position());
        }
        if (!in_) return pos_type(off_type(-1));
        if (utf16_) {
            // UTF-8 distances have no fixed size in UTF-16 bytes, so only telling the position and
            // returning to a reported one work; other relative seeks and seeks from the end fail.
            if (dir == std::ios_base::cur && off == 0) return converted_position();
            if (dir == std::ios_base::beg) return seekpos(pos_type(off), std::ios_base::in);
            return pos_type(off_type(-1));
        }
        take_back();
        in_->seek(off, origin_of(dir));
        expose_input();
        return pos_type(in_->position());
    } catch (...) {
        return pos_type(off_type(-1));
    }
}

iostream_buffer::pos_type iostream_buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    // No endless recursion: seekoff calls back here only for UTF-16 input, which this line lets
    // through.
    if (!utf16_ || !in_) return seekoff(off_type(pos), std::ios_base::beg, which);
    try {
        std::int64_t p = off_type(pos);
        if (p < 0) return pos_type(off_type(-1));
        in_->seek(p / PositionScale, Seek::Set);
        failed_ = false;
        setg(nullptr, nullptr, nullptr);
        // Position 42 seeks to byte 10, decodes that character and skips two of its bytes. An
        // index beyond the character's length is refused.
        if (std::int64_t skip = p % PositionScale) {
            if (!decode_next() || skip >= egptr() - eback()) return pos_type(off_type(-1));
            gbump(static_cast<int>(skip));
        }
        return pos;
    } catch (...) {
        return pos_type(off_type(-1));
    }
}

// The holder is the first base, so the buffer exists before std::istream receives its address.
ucinstream::ucinstream(InStream& in)
    : detail::buffer_holder<InStream>(in), std::istream(&buffer), encoding_(buffer.detect()) {}

ucoutstream::ucoutstream(OutStream& out, bool bom) : detail::buffer_holder<OutStream>(out), std::ostream(&buffer) {
    if (bom) write(reinterpret_cast<const char*>(Utf8Mark), sizeof Utf8Mark);
}

// sync catches a failing flush, so no exception from it leaves the destructor; the error result is
// dropped.
ucoutstream::~ucoutstream() { buffer.pubsync(); }

} // namespace IO

ucifstream::ucifstream() : std::istream(nullptr) {}

ucifstream::ucifstream(const std::string& path, std::ios_base::openmode mode) : std::istream(nullptr) {
    open(path, mode);
}

ucifstream::~ucifstream() { close(); }

// The mode is ignored. File and buffer are kept together or not at all; on failure the stream is
// left without a buffer and with failbit set. On success rdbuf also clears the error state left by
// the null buffer.
void ucifstream::open(const std::string& path, std::ios_base::openmode) {
    close();
    try {
        file_ = std::make_unique<IO::FileInStream>(path);
        buffer_ = std::make_unique<IO::iostream_buffer>(*file_);
        encoding_ = buffer_->detect();
    } catch (...) {
        buffer_.reset();
        file_.reset();
        setstate(std::ios_base::failbit);
        return;
    }
    rdbuf(buffer_.get());
}

void ucifstream::close() {
    if (!file_) return;
    rdbuf(nullptr);
    // The buffer goes before the file, because its destructor still writes the cursor into the
    // file stream.
    buffer_.reset();
    file_.reset();
}

ucofstream::ucofstream(const std::string& path, std::ios_base::openmode mode)
    : std::ofstream(path, mode | std::ios_base::out | std::ios_base::binary) {
    // Binary mode keeps line ends untranslated. The mark is tried only on an open file.
    if (is_open()) write("\xEF\xBB\xBF", 3);
}

} // namespace KRLib
