/*
 * Converts text between UTF-8, UTF-16 and UTF-32, compares and copies C strings, and lends out
 * classic-locale streams that turn values into text and back. A conversion passes each code point
 * through a char32_t: the decode overload for the source type yields it and the encode overload
 * for the target type writes it, until the input ends or kBad comes back. TextReader and
 * TextWriter take their streams from per-thread pools indexed by nesting depth, so they must end
 * on the thread that made them, in the reverse order of their making.
 */
#include "foundation/ustring.h"

#include <array>
#include <cerrno>
#include <istream>

namespace KRLib {

namespace {

std::locale environment_locale() {
    try {
        return std::locale("");
    } catch (const std::exception&) {
        // LANG may name a locale that is not installed.
        return std::locale::classic();
    }
}

// Lies above U+10FFFF, so no valid code point can be mistaken for it.
constexpr char32_t kBad = 0xFFFFFFFF;

bool valid_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Each decoder reads one code point from [p, last) and advances p, or returns
// kBad for bad input.
char32_t decode(const char*& p, const char* last) {
    // The first byte is read without a check, so the caller makes sure that p != last. E2 82 AC
    // gives 0x02, then 0x82, then 0x20AC.
    auto b0 = static_cast<unsigned char>(*p++);
    if (b0 < 0x80) return b0;
    int extra;
    char32_t c, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, c = b0 & 0x07, min = 0x10000;
    } else {
        return kBad;  // continuation byte, overlong lead byte, or beyond U+10FFFF
    }
    for (int i = 0; i < extra; ++i) {
        if (p == last) return kBad;
        auto b = static_cast<unsigned char>(*p);
        if ((b & 0xC0) != 0x80) return kBad;
        ++p;
        c = (c << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 gives 0, below its minimum of
    // 0x800, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (c < min || !valid_scalar(c)) return kBad;
    return c;
}

char32_t decode(const char16_t*& p, const char16_t* last) {
    char32_t u = *p++;
    if (u < 0xD800 || u > 0xDFFF) return u;
    // Bad when a low half comes first or a high half ends the text.
    if (u >= 0xDC00 || p == last) return kBad;
    char32_t low = *p;
    if (low < 0xDC00 || low > 0xDFFF) return kBad;
    ++p;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
}

char32_t decode(const char32_t*& p, const char32_t*) {
    char32_t c = *p++;
    return valid_scalar(c) ? c : kBad;
}

void encode(std::string& out, char32_t c) { append_utf8(out, c); }

void encode(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        // Taking off 0x10000 leaves 20 bits, ten for each half: 0x1F600 becomes 0xF600, written as
        // D83D DE00.
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}

void encode(std::u32string& out, char32_t c) { out += c; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

// The caller passes a valid code point, as the range is not checked here. U+00E9 takes the
// two-byte branch and gives C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

const std::string ucsempty;
// The locale the environment names, or the classic one when that cannot be built, so its encoding
// depends on the system.
const std::locale utf8 = environment_locale();

// The highest byte comes first: 0x52494646 gives "RIFF". Zero bytes are kept, so the result is
// four characters long for any code.
std::string fourcc_text(fourcc code) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

namespace detail {

// Only these exact spellings count, so "True" is refused; target keeps its value on failure.
bool text_to_bool(std::string_view text, bool& target) {
    if (text == "true" || text == "1") {
        target = true;
        return true;
    }
    if (text == "false" || text == "0") {
        target = false;
        return true;
    }
    return false;
}

}  // namespace detail

// The word is taken from the stream even when it turns out not to be a boolean.
bool try_istream(bool& target, std::istream& in) {
    std::string word;
    if (!(in >> word)) return false;
    return detail::text_to_bool(word, target);
}

template <class To, class From>
std::size_t _Cvt<To, From>::cvt(std::basic_string<To>& target, const From* first, const From* last) {
    std::size_t before = target.size();
    // Convert into a separate string so a failure leaves the target with
    // exactly the good prefix and the '?'.
    std::basic_string<To> out;
    // Only a first guess, as the string may still grow: one UTF-16 unit can become three UTF-8
    // bytes.
    out.reserve(std::size_t(last - first));
    while (first != last) {
        char32_t c = decode(first, last);
        // Input after the bad spot is dropped: the bytes 61 FF 62 add "a?" and the result is 2,
        // the '?' included.
        if (c == kBad) {
            out += To('?');
            break;
        }
        encode(out, c);
    }
    target += out;
    return target.size() - before;
}

// The template's body is in this file, so a new pair of types needs a line here as well as its
// decode and encode overloads.
template struct _Cvt<char, char16_t>;
template struct _Cvt<char, char32_t>;
template struct _Cvt<char16_t, char>;
template struct _Cvt<char32_t, char>;
template struct _Cvt<char16_t, char32_t>;
template struct _Cvt<char32_t, char16_t>;

// Copies up to size - 1 characters and ends them with a null: size 4 and "abcdef" give "abc" and
// still return 0. With size 0 there is no room even for the null, so dst is left alone.
int _Str<char>::cpy(char* dst, std::size_t size, const char* src, std::size_t len) {
    if (size == 0) return EINVAL;
    std::size_t n = 0;
    while (n + 1 < size && n < len && src[n] != '\0') {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = '\0';
    return 0;
}

// Bytes compare as unsigned, so those from 0x80 up sort after ASCII whether or not char is signed.
int _Str<char>::cmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// Folds only A to Z, so other letters must match byte for byte. A null common to both ends the
// comparison before count does.
int _Str<char>::icmp(const char* a, const char* b, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        auto x = static_cast<unsigned char>(lower(a[i])), y = static_cast<unsigned char>(lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

// The null in text stops icmp, so nothing past it is read. A count that takes in the pattern's own
// null matches only at the end of text; a count of 0 matches at once.
const char* _Str<char>::ifind(const char* text, const char* pattern, std::size_t count) {
    for (const char* p = text;; ++p) {
        if (icmp(p, pattern, count) == 0) return p;
        if (*p == '\0') return nullptr;
    }
}

namespace detail {

// The get area is the text itself; nothing is ever written through it, as
// a put-back of another character fails.
class ViewBuffer final : public std::streambuf {
public:
    // Keeps pointers and copies nothing, so the text must outlive the reading.
    void view(std::string_view text) noexcept {
        char* const begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        // Only a request for the read side alone is answered; one that names both sides fails.
        if (!(which & std::ios_base::in) || (which & std::ios_base::out)) return pos_type(off_type(-1));
        const off_type from = dir == std::ios_base::beg ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                           : egptr() - eback();
        const off_type to = from + off;
        // The end itself is a valid position: in a text of six characters, 6 is accepted and 7
        // refused, leaving the position as it was.
        if (to < 0 || to > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + to, egptr());
        return pos_type(to);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

class classic_viewstream final : public std::istream {
public:
    classic_viewstream() : std::istream(nullptr) {
        // The base is built before buffer_, so it starts with no buffer and in a bad state;
        // setting the buffer here also clears that state.
        rdbuf(&buffer_);
        imbue(std::locale::classic());
    }
    void view(std::string_view text) noexcept { buffer_.view(text); }

private:
    ViewBuffer buffer_;
};

// Everything written goes on the end of one string, which text() hands
// over: a string stream's own buffer is set up, synced and copied out
// through calls into the library for each of a state's values.
class TextBuffer final : public std::streambuf {
public:
    std::string take() noexcept {
        std::string text = std::move(text_);
        // A moved-from string may hold anything, so it is emptied before the next write.
        text_.clear();
        return text;
    }
    void clear() noexcept { text_.clear(); }

protected:
    // No put area is ever set, so single characters arrive here and runs go to xsputn. An eof
    // carries no character and counts as success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text_.append(s, std::size_t(n));
        return n;
    }
    // Where the writing stands, for tellp(); the text is never sought in.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (off == 0 && dir == std::ios_base::cur && (which & std::ios_base::out)) return pos_type(off_type(text_.size()));
        return pos_type(off_type(-1));
    }

private:
    std::string text_;
};

class classic_textstream final : public std::ostream {
public:
    classic_textstream() : std::ostream(nullptr) {
        rdbuf(&buffer_);
        imbue(std::locale::classic());
    }
    std::string take() noexcept { return buffer_.take(); }
    void clear_text() noexcept { buffer_.clear(); }

private:
    TextBuffer buffer_;
};

}  // namespace detail

namespace {

constexpr int PooledStreams = 4;

// A pooled stream as a new classic one starts: no error state, default
// flags, width and fill.
void as_new(std::ios& stream) {
    stream.clear();
    stream.exceptions(std::ios_base::goodbit);
    // Brings back the decimal base that a Prefixed reader took away from this stream.
    stream.flags(std::ios_base::skipws | std::ios_base::dec);
    stream.width(0);
    stream.precision(6);
    stream.fill(stream.widen(' '));
    if (stream.getloc() != std::locale::classic()) stream.imbue(std::locale::classic());
}

thread_local std::array<std::unique_ptr<detail::classic_viewstream>, PooledStreams> readers;
thread_local int readerDepth = 0;
thread_local std::array<std::unique_ptr<detail::classic_textstream>, PooledStreams> writers;
thread_local int writerDepth = 0;

}  // namespace

TextReader::TextReader(std::string_view text, Base base) {
    const int depth = readerDepth++;
    if (depth >= PooledStreams) {
        // The fifth nested reader and those deeper get a stream of their own, which is new and
        // needs no resetting.
        own_ = std::make_unique<detail::classic_viewstream>();
        own_->view(text);
        stream_ = own_.get();
    } else {
        auto& pooled = readers[std::size_t(depth)];
        if (!pooled) pooled = std::make_unique<detail::classic_viewstream>();
        pooled->view(text);
        as_new(*pooled);
        stream_ = pooled.get();
    }
    // With no base set, integers are read by their prefix: "0x1F" gives 31 and "017" gives 15.
    if (base == Prefixed) stream_->unsetf(std::ios_base::basefield);
}

TextReader::~TextReader() { --readerDepth; }

TextWriter::TextWriter() {
    const int depth = writerDepth++;
    if (depth >= PooledStreams) {
        own_ = std::make_unique<detail::classic_textstream>();
        stream_ = text_ = own_.get();
        return;
    }
    auto& pooled = writers[std::size_t(depth)];
    if (!pooled) pooled = std::make_unique<detail::classic_textstream>();
    // The last writer may have ended without its text being taken.
    pooled->clear_text();
    as_new(*pooled);
    stream_ = text_ = pooled.get();
}

TextWriter::~TextWriter() { --writerDepth; }

// Leaves the writer empty, so a second call returns only what was written since the first.
std::string TextWriter::text() { return text_->take(); }

}  // namespace KRLib
