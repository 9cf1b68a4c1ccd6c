// Text conversion: values to and from text through their stream operators,
// UTF-8/16/32 transcoding and small C-string helpers.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace KRLib {

// An empty text for places that must return a reference to one.
extern const std::string ucsempty;

// The user's environment locale, or the classic one when the environment
// names a locale that is not installed. Only its character classification is
// used (comparing names without regard to letter case); numbers never go
// through it.
extern const std::locale utf8;

// A four-character code: the first character is the most significant byte.
using fourcc = std::uint32_t;

constexpr fourcc make_fourcc(const char (&code)[5]) {
    return (fourcc(static_cast<unsigned char>(code[0])) << 24) |
           (fourcc(static_cast<unsigned char>(code[1])) << 16) |
           (fourcc(static_cast<unsigned char>(code[2])) << 8) |
           fourcc(static_cast<unsigned char>(code[3]));
}

// The four characters of a code, first character first.
std::string fourcc_text(fourcc code);

// A failed text conversion; what() is the text that did not convert.
class bad_lexical_cast : public std::bad_cast {
public:
    explicit bad_lexical_cast(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

namespace detail {

template <class T>
struct is_char_string : std::false_type {};
template <class Tr, class A>
struct is_char_string<std::basic_string<char, Tr, A>> : std::true_type {};

// Streams that never see the process locale.
struct classic_ostringstream : std::ostringstream {
    classic_ostringstream() { imbue(std::locale::classic()); }
};
struct classic_istringstream : std::istringstream {
    explicit classic_istringstream(const std::string& text) : std::istringstream(text) {
        imbue(std::locale::classic());
    }
};
// A classic-locale stream that reads a text where it lies, without a copy.
class classic_viewstream;
// A classic-locale stream that writes into a string it hands over whole.
class classic_textstream;

}  // namespace detail

// A classic-locale stream over a text, as a new one reads it, taken from the
// calling thread's own: making a stream and giving it its locale costs many
// times what reading one value does, and a document holds thousands. A read
// nested inside another's gets a stream of its own. Integers are read in the
// base their prefix shows ("0x10" is 16, "010" is 8), as try_lexical_convert
// reads them through it, or in decimal, as a new stream reads them. The
// stream reads the text where it lies: the text outlives the reader.
class TextReader {
public:
    enum Base { Prefixed, Decimal };
    explicit TextReader(std::string_view text, Base base = Prefixed);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    std::istream& stream() noexcept { return *stream_; }

private:
    std::istream* stream_;
    std::unique_ptr<detail::classic_viewstream> own_;
};

// A classic-locale output stream as a new one starts, taken from the
// calling thread's own, for the same reason: a state writes tens of
// thousands of values through their output operators. A write nested
// inside another's gets a stream of its own.
class TextWriter {
public:
    TextWriter();
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    std::ostream& stream() noexcept { return *stream_; }
    // What was written, leaving the stream empty.
    std::string text();

private:
    std::ostream* stream_;
    detail::classic_textstream* text_;
    std::unique_ptr<detail::classic_textstream> own_;
};

namespace detail {

// Numbers as a classic stream writes them with its default flags (integers
// in decimal, floating point as "%g" of six digits), without making one: a
// state writes tens of thousands of them.
template <class S>
inline constexpr bool is_plain_number =
    (std::is_integral_v<S> && !std::is_same_v<S, bool> && !std::is_same_v<S, char> && !std::is_same_v<S, signed char> &&
     !std::is_same_v<S, unsigned char> && !std::is_same_v<S, char8_t> && !std::is_same_v<S, char16_t> &&
     !std::is_same_v<S, char32_t> && !std::is_same_v<S, wchar_t>) ||
    std::is_floating_point_v<S>;

template <class S>
std::string to_text(const S& source) {
    if constexpr (std::is_convertible_v<const S&, std::string_view>) {
        return std::string(std::string_view(source));
    } else if constexpr (is_plain_number<S>) {
        char text[64];
        std::to_chars_result r;
        if constexpr (std::is_floating_point_v<S>) r = std::to_chars(text, text + sizeof text, source, std::chars_format::general, 6);
        else r = std::to_chars(text, text + sizeof text, source);
        return std::string(text, r.ptr);
    } else {
        TextWriter writer;
        writer.stream() << source;
        return writer.text();
    }
}

bool text_to_bool(std::string_view text, bool& target);

}  // namespace detail

// Writes the source with its output operator and reads the target back with
// its input operator, integers in the base their prefix shows ("0x1A" is 26,
// "010" is 8). Text after the value is not examined. Text targets take the
// whole text. On failure the target may already have been written.
template <class T, class S>
bool try_lexical_convert(T& target, const S& source) {
    std::string text = detail::to_text(source);
    if constexpr (std::is_same_v<T, bool>) {
        return detail::text_to_bool(text, target);
    } else if constexpr (detail::is_char_string<T>::value) {
        target = std::move(text);
        return true;
    } else {
        TextReader reader(text);
        std::istream& is = reader.stream();
        is >> target;
        return !is.fail() && !is.bad();
    }
}

// Reads one blank-delimited word and converts it with the bool rule.
bool try_istream(bool& target, std::istream& in);

template <class T>
void try_ostream(std::ostream& out, const T& value) {
    out << value;
}

template <class T, class S>
T lexical_cast(const S& source) {
    T target{};
    if (!try_lexical_convert(target, source)) throw bad_lexical_cast(detail::to_text(source));
    return target;
}

// A callable taking a text that converts it and stores it in the optional.
template <class T>
auto make_lexical_binder(std::optional<T>& target) {
    return [&target](std::string_view text) {
        T value{};
        if (!try_lexical_convert(value, text)) throw bad_lexical_cast(std::string(text));
        target = std::move(value);
    };
}

// A callable taking a text that converts it into a member of the object the
// counted reference holds. The reference is kept alive by the callable.
template <class Ptr, class O, class T>
auto make_lexical_binder(Ptr object, T O::*member) {
    return [object = std::move(object), member](std::string_view text) {
        T value{};
        if (!try_lexical_convert(value, text)) throw bad_lexical_cast(std::string(text));
        (*object).*member = std::move(value);
    };
}

// Appends the one to four bytes of code point `c` in UTF-8, whatever `c`
// is: a reader that keeps what it cannot pair writes it as it stands.
void append_utf8(std::string& out, char32_t c);

// Transcoding between UTF-8 (char), UTF-16 (char16_t) and UTF-32 (char32_t).
// Bad input (invalid or overlong sequences, unpaired surrogates, code points
// above U+10FFFF, a sequence cut short by the end of the range) ends the
// output with one '?'; the rest of the range is dropped. Stateless, so safe
// on every thread.
template <class To, class From>
struct _Cvt {
    static std::size_t cvt(std::basic_string<To>& target, const From* first, const From* last);
};

extern template struct _Cvt<char, char16_t>;
extern template struct _Cvt<char, char32_t>;
extern template struct _Cvt<char16_t, char>;
extern template struct _Cvt<char32_t, char>;
extern template struct _Cvt<char16_t, char32_t>;
extern template struct _Cvt<char32_t, char16_t>;

// A string of one character type built from text of another by transcoding.
template <class C>
class tstring : public std::basic_string<C> {
public:
    using base = std::basic_string<C>;
    using base::base;

    tstring() = default;
    tstring(const base& s) : base(s) {}
    tstring(base&& s) : base(std::move(s)) {}
    tstring(const C* s, std::size_t n) : base(s, n) {}

    template <class From, class = std::enable_if_t<!std::is_same_v<From, C>>>
    tstring(const std::basic_string<From>& s, std::size_t pos = 0, std::size_t n = std::basic_string<From>::npos) {
        if (pos > s.size()) throw std::out_of_range("off");
        std::size_t count = std::min(n, s.size() - pos);
        _Cvt<C, From>::cvt(*this, s.data() + pos, s.data() + pos + count);
    }

    template <class From, class = std::enable_if_t<!std::is_same_v<From, C>>>
    tstring(std::basic_string_view<From> s) {
        _Cvt<C, From>::cvt(*this, s.data(), s.data() + s.size());
    }

    template <class From, class = std::enable_if_t<!std::is_same_v<From, C>>>
    tstring(const From* first, const From* last) {
        _Cvt<C, From>::cvt(*this, first, last);
    }
};

// Small helpers over zero-terminated 8-bit text. Letter case follows the
// classic (ASCII) mapping, so results never depend on the process locale.
template <class C>
struct _Str;

template <>
struct _Str<char> {
    // Copies at most size-1 characters and at most len, stopping at a zero;
    // always terminates. A size of 0 writes nothing and returns EINVAL (22).
    static int cpy(char* dst, std::size_t size, const char* src, std::size_t len);
    static int cmp(const char* a, const char* b);
    static int icmp(const char* a, const char* b, std::size_t count = std::size_t(-1));
    static const char* ifind(const char* text, const char* pattern, std::size_t count);
};

}  // namespace KRLib
