#pragma once
// Unicode text streams. Text is UTF-8 inside the program whatever it is on
// disk: input may be UTF-8 (with or without a byte-order mark) or UTF-16 of
// either byte order with its mark, which is converted to UTF-8 as it is read.
// Writers put a UTF-8 byte-order mark in front of the text.
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "foundation/stream.h"

namespace KRLib {
namespace IO {

// What encoding detection found at the start of a stream.
enum class TextEncoding { Unchanged, UTF8, UTF16 };

// Standard stream buffer over one of the library's byte streams. Unconverted
// text uses the library stream's own buffer as its get or put area, so no
// byte is copied; the library stream's position is brought in step whenever
// control passes back (refill, seek, sync, destruction). UTF-16 input is
// decoded one character at a time into UTF-8.
class iostream_buffer : public std::streambuf {
public:
    explicit iostream_buffer(InStream& in);
    explicit iostream_buffer(OutStream& out);
    ~iostream_buffer() override;
    iostream_buffer(const iostream_buffer&) = delete;
    iostream_buffer& operator=(const iostream_buffer&) = delete;

    // Looks at the start of the input and chooses the conversion: a UTF-8
    // mark is consumed, a UTF-16 mark is left for the decoder.
    TextEncoding detect();
    bool converting() const noexcept { return utf16_; }

protected:
    int_type underflow() override;
    int_type pbackfail(int_type c) override;
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    void take_back();      // get area -> library stream cursor
    void expose_input();   // library stream buffer -> get area
    void take_put();       // put area -> library stream count
    void expose_output();  // library stream buffer -> put area
    bool decode_next();    // UTF-16: next character into chars_
    pos_type converted_position() const;

    InStream* in_ = nullptr;
    OutStream* out_ = nullptr;
    bool utf16_ = false;
    bool big_endian_ = true;
    bool failed_ = false;           // invalid UTF-16 ends the input
    std::int64_t text_start_ = 0;   // where the UTF-16 mark stands
    std::int64_t char_start_ = 0;   // stream offset of the decoded character
    char chars_[4] = {};
};

namespace detail {
template <class Source>
struct buffer_holder {
    explicit buffer_holder(Source& s) : buffer(s) {}
    iostream_buffer buffer;
};
} // namespace detail

// Text input over a library input stream, which must outlive it.
class ucinstream : private detail::buffer_holder<InStream>, public std::istream {
public:
    explicit ucinstream(InStream& in);
    TextEncoding encoding() const noexcept { return encoding_; }

private:
    TextEncoding encoding_;
};

// Text output into a library output stream, with a UTF-8 mark on request.
class ucoutstream : private detail::buffer_holder<OutStream>, public std::ostream {
public:
    explicit ucoutstream(OutStream& out, bool bom = true);
    ~ucoutstream() override;
};

} // namespace IO

// Text input from a file in UTF-8 or UTF-16 (see above).
class ucifstream : public std::istream {
public:
    ucifstream();
    explicit ucifstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    ~ucifstream() override;
    void open(const std::string& path, std::ios_base::openmode mode = std::ios_base::in);
    bool is_open() const noexcept { return static_cast<bool>(file_); }
    void close();
    IO::TextEncoding encoding() const noexcept { return encoding_; }

private:
    std::unique_ptr<IO::FileInStream> file_;
    std::unique_ptr<IO::iostream_buffer> buffer_;
    IO::TextEncoding encoding_ = IO::TextEncoding::Unchanged;
};

// A standard output file stream that starts the file with a UTF-8 mark.
class ucofstream : public std::ofstream {
public:
    explicit ucofstream(const std::string& path, std::ios_base::openmode mode = std::ios_base::out);
};

} // namespace KRLib
