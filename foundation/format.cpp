#include "foundation/format.h"

#include <climits>
#include <cstring>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>

namespace KRLib {

namespace {

// va_list is an array type on some targets; wrapping it lets helpers take it
// by reference.
struct Args {
    va_list ap;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Classic white space, 7-bit characters only.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int read_number(std::string_view s, std::size_t& i) {
    long long v = 0;
    while (i < s.size() && is_digit(s[i])) {
        if (v < INT_MAX) v = v * 10 + (s[i] - '0');
        ++i;
    }
    return v > INT_MAX ? INT_MAX : int(v);
}

// Length modifiers: C meanings; "L" and "z" are accepted beside h, l and ll.
enum class Length { none, hh, h, l, ll, L };

Length read_length(std::string_view s, std::size_t& i) {
    if (i >= s.size()) return Length::none;
    switch (s[i]) {
    case 'h':
        ++i;
        if (i < s.size() && s[i] == 'h') return ++i, Length::hh;
        return Length::h;
    case 'l':
        ++i;
        if (i < s.size() && s[i] == 'l') return ++i, Length::ll;
        return Length::l;
    case 'L': return ++i, Length::L;
    case 'z': return ++i, Length::l;
    default: return Length::none;
    }
}

// ---- formatting ----

long long signed_arg(Args& a, Length len) {
    switch (len) {
    case Length::hh: return static_cast<signed char>(va_arg(a.ap, int));
    case Length::h: return static_cast<short>(va_arg(a.ap, int));
    case Length::l: return va_arg(a.ap, long);
    case Length::ll:
    case Length::L: return va_arg(a.ap, long long);
    default: return va_arg(a.ap, int);
    }
}

unsigned long long unsigned_arg(Args& a, Length len) {
    switch (len) {
    case Length::hh: return static_cast<unsigned char>(va_arg(a.ap, unsigned));
    case Length::h: return static_cast<unsigned short>(va_arg(a.ap, unsigned));
    case Length::l: return va_arg(a.ap, unsigned long);
    case Length::ll:
    case Length::L: return va_arg(a.ap, unsigned long long);
    default: return va_arg(a.ap, unsigned);
    }
}

void store_count(Args& a, Length len, long long n) {
    switch (len) {
    case Length::hh: *va_arg(a.ap, signed char*) = static_cast<signed char>(n); break;
    case Length::h: *va_arg(a.ap, short*) = static_cast<short>(n); break;
    case Length::l: *va_arg(a.ap, long*) = long(n); break;
    case Length::ll:
    case Length::L: *va_arg(a.ap, long long*) = n; break;
    default: *va_arg(a.ap, int*) = int(n); break;
    }
}

// The standard streams format a number and its padding on the stack, so a
// width in the millions overflows it; a number wider than this is formatted
// apart and padded as text, which the streams do in pieces.
constexpr std::streamsize StackWidth = 4096;
// No double or long double has more decimal digits than this after its
// point (the smallest long double has 16445); a longer precision asks for
// zeros beyond them, which are added to the text rather than to the stack.
constexpr int ExactDigits = 16500;

// Writes a number with `put` at the stream's settings and `width`; `zeros`
// more digits go at the end of its fraction (before an exponent), when it
// has one.
template <class Put>
void put_number(std::ostream& os, std::streamsize width, std::size_t zeros, Put&& put) {
    if (width <= StackWidth && zeros == 0) {
        os.width(width);
        put(os);
        return;
    }
    std::ostringstream apart;
    apart.copyfmt(os);
    apart.width(0);
    put(apart);
    std::string text = std::move(apart).str();
    bool finite = text.find_first_of("0123456789") != std::string::npos && text.find_first_of("naNA") == std::string::npos;
    if (zeros && finite) {
        std::size_t at = text.find_last_of("eE");
        text.insert(at == std::string::npos ? text.size() : at, zeros, '0');
    }
    os.width(width);
    os << text;
}

struct Spec {
    bool left = false;
    bool plus = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::none;
};

// Writes one conversion; returns false for a conversion character it does
// not know (the caller then copies the character as text).
bool convert(std::ostream& os, char conv, const Spec& spec, Args& a) {
    _KeepFormatting<std::ostream> keep(os);
    os.setf(spec.left ? std::ios_base::left : std::ios_base::right, std::ios_base::adjustfield);
    // A left-justified number padded with zeros would read as another number.
    if (spec.zero && !spec.left) os.fill('0');
    if (spec.plus) os.setf(std::ios_base::showpos);
    switch (conv) {
    case 'd':
    case 'i': {
        long long v = signed_arg(a, spec.length);
        os << std::dec;
        put_number(os, spec.width, 0, [v](std::ostream& o) { o << v; });
        return true;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        unsigned long long v = unsigned_arg(a, spec.length);
        os.setf(conv == 'u' ? std::ios_base::dec : conv == 'o' ? std::ios_base::oct : std::ios_base::hex,
                std::ios_base::basefield);
        if (conv == 'X') os.setf(std::ios_base::uppercase);
        put_number(os, spec.width, 0, [v](std::ostream& o) { o << v; });
        return true;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        long double v = spec.length == Length::L ? va_arg(a.ap, long double) : va_arg(a.ap, double);
        char lower = char(conv | 0x20);
        if (lower == 'e') os.setf(std::ios_base::scientific, std::ios_base::floatfield);
        else if (lower == 'f') os.setf(std::ios_base::fixed, std::ios_base::floatfield);
        else if (lower == 'a') os.setf(std::ios_base::fixed | std::ios_base::scientific, std::ios_base::floatfield);
        else os.unsetf(std::ios_base::floatfield);
        if (conv != lower) os.setf(std::ios_base::uppercase);
        int precision = spec.precision < 0 ? 6 : spec.precision;
        std::size_t zeros = 0;
        if (precision > ExactDigits) {
            if (lower == 'e' || lower == 'f') zeros = std::size_t(precision - ExactDigits);
            precision = ExactDigits;
        }
        os.precision(precision);
        if (spec.length == Length::L) put_number(os, spec.width, zeros, [v](std::ostream& o) { o << v; });
        else put_number(os, spec.width, zeros, [v](std::ostream& o) { o << double(v); });
        return true;
    }
    case 'c': {
        char c = static_cast<char>(va_arg(a.ap, int));
        os.width(spec.width);
        os << c;
        return true;
    }
    case 's': {
        const char* p = va_arg(a.ap, const char*);
        if (!p) p = "null";
        if (spec.precision < 0) {
            os.width(spec.width);
            os << p;
        } else if (spec.precision > 0) {
            os.write(p, std::streamsize(strnlen(p, std::size_t(spec.precision))));
        }
        return true;
    }
    case 'S': {
        const char* p = va_arg(a.ap, const char*);
        if (!p) p = "null";
        std::size_t n = spec.precision >= 1 ? strnlen(p, std::size_t(spec.precision)) : std::strlen(p);
        os.width(spec.width);
        os << std::string_view(p, n);
        return true;
    }
    case 'p': {
        const void* p = va_arg(a.ap, const void*);
        put_number(os, spec.width, 0, [p](std::ostream& o) { o << p; });
        return true;
    }
    case 'n': store_count(a, spec.length, static_cast<long long>(os.tellp())); return true;
    default: return false;
    }
}

// ---- scanning ----

// The scanner knows only the lengths h, l and ll.
Length read_scan_length(std::string_view s, std::size_t& i) {
    if (i >= s.size()) return Length::none;
    if (s[i] == 'h') return ++i, Length::h;
    if (s[i] != 'l') return Length::none;
    ++i;
    if (i < s.size() && s[i] == 'l') return ++i, Length::ll;
    return Length::l;
}

bool valid_conversion(char c) { return c != '\0' && std::strchr("diuoxeEfacsp[n", c) != nullptr; }

// Every conversion of the format is checked before anything is read, so an
// unknown one fails the whole call, however far the input would have gone.
bool valid_scan_format(std::string_view f) {
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        ++i;
        if (i < f.size() && f[i] == '%') continue;
        if (i < f.size() && f[i] == '*') ++i;
        read_number(f, i);
        read_scan_length(f, i);
        if (i >= f.size() || !valid_conversion(f[i])) return false;
        if (f[i] == '[') {
            std::size_t j = i + 1;
            if (j < f.size() && f[j] == '^') ++j;
            std::size_t close = f.find(']', j);
            if (close == std::string_view::npos) return false;
            i = close;
        }
    }
    return true;
}

template <class T>
bool extract(std::istream& is, Args& a, bool suppress, std::ios_base::fmtflags base) {
    _KeepFormatting<std::istream> keep(is);
    if (base) is.setf(base, std::ios_base::basefield);
    else is.unsetf(std::ios_base::basefield);
    T v{};
    is >> v;
    if (is.fail()) return false;
    if (!suppress) *va_arg(a.ap, T*) = v;
    return !suppress;
}

template <class S, class U>
bool extract_integer(std::istream& is, Args& a, bool suppress, Length len, bool is_signed,
                     std::ios_base::fmtflags base) {
    switch (len) {
    case Length::h:
        return is_signed ? extract<short>(is, a, suppress, base) : extract<unsigned short>(is, a, suppress, base);
    case Length::l:
        return is_signed ? extract<long>(is, a, suppress, base) : extract<unsigned long>(is, a, suppress, base);
    case Length::ll:
        return is_signed ? extract<long long>(is, a, suppress, base)
                         : extract<unsigned long long>(is, a, suppress, base);
    default: return is_signed ? extract<S>(is, a, suppress, base) : extract<U>(is, a, suppress, base);
    }
}

void skip_space(std::istream& is) {
    for (int c = is.peek(); c != std::char_traits<char>::eof() && is_space(c); c = is.peek()) is.get();
}

// Reads characters while accept() holds and at most width of them (0: no
// limit); stores at most size-1 of them, terminated. Nothing read fails.
template <class Accept>
bool extract_run(std::istream& is, Args& a, bool suppress, std::size_t width, Accept accept) {
    char* buf = nullptr;
    std::size_t size = 0;
    if (!suppress) {
        buf = va_arg(a.ap, char*);
        size = va_arg(a.ap, std::size_t);
    }
    std::size_t read = 0, stored = 0;
    for (int c = is.peek(); c != std::char_traits<char>::eof() && accept(c) && (width == 0 || read < width);
         c = is.peek()) {
        is.get();
        if (buf && stored + 1 < size) buf[stored++] = char(c);
        ++read;
    }
    if (read == 0) {
        is.setstate(std::ios_base::failbit);
        return false;
    }
    if (buf && size > 0) buf[stored] = '\0';
    return !suppress;
}

}  // namespace

std::size_t _Prt<char>::printf(std::string& target, std::string_view f, va_list args) {
    Args a;
    va_copy(a.ap, args);
    std::ostringstream os;
    os.imbue(std::locale::classic());
    std::size_t i = 0;
    while (i < f.size()) {
        if (f[i] != '%') {
            std::size_t j = std::min(f.find('%', i), f.size());
            os.write(f.data() + i, std::streamsize(j - i));
            i = j;
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == '%') {
            os.put('%');
            i += 2;
            continue;
        }
        std::size_t start = i++;
        Spec spec;
        for (; i < f.size(); ++i) {
            char c = f[i];
            if (c == '-') spec.left = true;
            else if (c == '+' || c == ' ') spec.plus = true;
            else if (c == '0') spec.zero = true;
            else if (c != '#' && c != '\'') break;
        }
        if (i < f.size() && f[i] == '*') {
            ++i;
            int w = va_arg(a.ap, int);
            if (w < 0) {
                spec.left = true;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            spec.width = w;
        } else {
            spec.width = read_number(f, i);
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                ++i;
                int p = va_arg(a.ap, int);
                spec.precision = p < 0 ? -1 : p;
            } else {
                spec.precision = read_number(f, i);
            }
        }
        spec.length = read_length(f, i);
        if (i >= f.size()) {
            // A conversion cut short by the end of the format stays as text.
            os.write(f.data() + start, std::streamsize(f.size() - start));
            break;
        }
        char conv = f[i++];
        if (!convert(os, conv, spec, a)) os.put(conv);
    }
    va_end(a.ap);
    std::string out = std::move(os).str();
    std::size_t n = out.size();
    if (target.empty()) target = std::move(out);
    else target += out;
    return n;
}

int _Scn<char>::scanf(std::string_view input, std::string_view f, va_list args) {
    if (!valid_scan_format(f)) return -1;
    Args a;
    va_copy(a.ap, args);
    std::istringstream is{std::string(input)};
    is.imbue(std::locale::classic());
    int count = 0;
    std::size_t i = 0;
    while (i < f.size() && !is.fail() && !is.eof()) {
        char c = f[i];
        if (is_space(static_cast<unsigned char>(c))) {
            skip_space(is);
            ++i;
            continue;
        }
        if (c != '%' || f[i + 1] == '%') {
            i += c == '%' ? 2 : 1;
            if (is.peek() != static_cast<unsigned char>(c)) break;
            is.get();
            continue;
        }
        ++i;
        bool suppress = false;
        if (f[i] == '*') suppress = true, ++i;
        std::size_t width = std::size_t(read_number(f, i));
        Length len = read_scan_length(f, i);
        char conv = f[i++];
        bool assigned = false;
        switch (conv) {
        case 'd': assigned = extract_integer<int, unsigned>(is, a, suppress, len, true, std::ios_base::dec); break;
        case 'i': assigned = extract_integer<int, unsigned>(is, a, suppress, len, true, std::ios_base::dec); break;
        case 'u': assigned = extract_integer<int, unsigned>(is, a, suppress, len, false, std::ios_base::dec); break;
        case 'o': assigned = extract_integer<int, unsigned>(is, a, suppress, len, false, std::ios_base::oct); break;
        case 'x': assigned = extract_integer<int, unsigned>(is, a, suppress, len, false, std::ios_base::hex); break;
        case 'e':
        case 'E':
        case 'f':
        case 'a':
            if (len == Length::l) assigned = extract<double>(is, a, suppress, {});
            else if (len == Length::ll) assigned = extract<long double>(is, a, suppress, {});
            else assigned = extract<float>(is, a, suppress, {});
            break;
        case 'c': assigned = extract<char>(is, a, suppress, {}); break;
        case 's':
            skip_space(is);
            assigned = extract_run(is, a, suppress, width, [](int ch) { return !is_space(ch); });
            break;
        case '[': {
            bool negate = f[i] == '^';
            if (negate) ++i;
            std::size_t close = f.find(']', i);
            std::string_view set = f.substr(i, close - i);
            i = close + 1;
            assigned = extract_run(is, a, suppress, width, [set, negate](int ch) {
                return (set.find(char(ch)) != std::string_view::npos) != negate;
            });
            break;
        }
        case 'p': {
            _KeepFormatting<std::istream> keep(is);
            unsigned long v = 0;
            is >> std::hex >> v;
            if (!is.fail() && !suppress) {
                *va_arg(a.ap, void**) = reinterpret_cast<void*>(v);
                assigned = true;
            }
            break;
        }
        case 'n':
            if (!suppress) store_count(a, len, static_cast<long long>(is.tellg()));
            break;
        }
        if (assigned && !is.fail()) ++count;
    }
    va_end(a.ap);
    return count;
}

std::string sprint(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    _Prt<char>::printf(out, format, args);
    va_end(args);
    return out;
}

std::size_t tscprintf(std::string& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::size_t n = _Prt<char>::printf(target, format, args);
    va_end(args);
    return n;
}

int tscscanf(std::string_view input, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = _Scn<char>::scanf(input, format, args);
    va_end(args);
    return n;
}

}  // namespace KRLib
