// printf- and scanf-style formatting over string streams, independent of the
// C library's printf family and of the process locale.
//
// Formatting differs from C where noted: ' ' shows a plus sign like '+'; '0'
// pads with zeros in front of the sign ("%05d" of -42 is "00-42"); '#' and
// '\'' are ignored; integer conversions ignore the precision; a null text
// prints "null"; "%.Ns" with N > 0 writes at most N characters and no fill,
// "%.0s" writes nothing.
//
// Scanning differs from C where noted: "%i" reads decimal like "%d"; the
// width limits only "%s" and "%["; "%c" skips leading white space; "%s" and
// "%[" take two arguments, a character buffer and its size (std::size_t);
// "%[" has no ranges and does not skip white space; the only lengths are h,
// l and ll, and "ll" with a floating conversion stores a long double; g, X
// and other unknown conversions, or a '[' without ']', make the whole call
// return -1; an early end of input returns the count so far (never EOF).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <ios>
#include <string>
#include <string_view>

namespace KRLib {

// Saves a stream's flags, precision, width and fill and restores them when
// the scope ends, so no conversion's settings carry over to the next.
template <class Stream>
class _KeepFormatting {
public:
    explicit _KeepFormatting(Stream& s)
        : s_(s), flags_(s.flags()), precision_(s.precision()), width_(s.width()), fill_(s.fill()) {}
    ~_KeepFormatting() {
        s_.flags(flags_);
        s_.precision(precision_);
        s_.width(width_);
        s_.fill(fill_);
    }
    _KeepFormatting(const _KeepFormatting&) = delete;
    _KeepFormatting& operator=(const _KeepFormatting&) = delete;

private:
    Stream& s_;
    std::ios_base::fmtflags flags_;
    std::streamsize precision_;
    std::streamsize width_;
    typename Stream::char_type fill_;
};

template <class C>
struct _Prt;

template <>
struct _Prt<char> {
    // Appends the formatted text (moves it in when the target is empty) and
    // returns the number of characters appended.
    static std::size_t printf(std::string& target, std::string_view format, va_list args);
};

template <class C>
struct _Scn;

template <>
struct _Scn<char> {
    // Returns the number of values assigned, or -1 for a format it does not
    // understand.
    static int scanf(std::string_view input, std::string_view format, va_list args);
};

std::string sprint(const char* format, ...);
std::size_t tscprintf(std::string& target, const char* format, ...);
int tscscanf(std::string_view input, const char* format, ...);

}  // namespace KRLib
