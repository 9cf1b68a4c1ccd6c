#pragma once
// Typed parameter values: one value of type T whose Traits choose its unit
// and text form and whose Bounds give its range and default. The text forms
// are what the host, the editor and preset files show and store, so reading
// accepts what writing produces.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <ratio>
#include <string>
#include <string_view>
#include <type_traits>

#include "plugin/settingsepoch.h"

namespace ZEZuvu {

template <typename T, T Min, T Max, T Def>
struct simple_bounds {
    using type = T;
    static constexpr bool bounded = true;
    static constexpr T min = Min;
    static constexpr T max = Max;
    static constexpr T def = Def;
};

// Bounds given as rational constants (std::ratio), e.g. 1/10 to 10.
template <typename T, typename Min, typename Max, typename Def>
struct RatioBounds {
    using type = T;
    static constexpr bool bounded = true;
    static constexpr T min = T(double(Min::num) / double(Min::den));
    static constexpr T max = T(double(Max::num) / double(Max::den));
    static constexpr T def = T(double(Def::num) / double(Def::den));
};

template <typename T>
struct _NoBounds {
    using type = T;
    static constexpr bool bounded = false;
    static constexpr T def = T{};
};

namespace text {
// Locale-independent number writing: `digits` significant digits in the
// shortest of fixed and scientific notation, like printf's %g.
std::string general(double v, int digits);
// True when the stream still has a token after the previous read.
bool more(std::istream& in);

// The number at the front of a text, read as a stream reads it into the
// type, and the text after it; false for any text on which a stream could
// answer otherwise: a space or "+" in front, "inf" or "nan", a result out of
// the normal range.
bool leadingReal(std::string_view text, float& x, std::string_view& rest) noexcept;
bool leadingReal(std::string_view text, double& x, std::string_view& rest) noexcept;
// A whole text of decimal digits with an optional "-", without the leading
// zero that makes a stream read octal, that fits the type.
template <typename T>
bool wholeDecimal(std::string_view text, T& v) noexcept {
    const std::size_t digits = !text.empty() && text.front() == '-';
    if (text.size() <= digits || text[digits] < '0' || text[digits] > '9') return false;
    if (text[digits] == '0' && text.size() > digits + 1) return false;
    T x{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    v = x;
    return true;
}
} // namespace text

struct plain_type {
    template <typename T>
    static void write(std::ostream& out, T v) {
        if constexpr (std::is_floating_point_v<T>)
            out << text::general(v, 3);
        else if constexpr (sizeof(T) == 1)
            out << int(v);
        else
            out << v;
    }
    template <typename T>
    static void read(std::istream& in, T& v) {
        if constexpr (sizeof(T) == 1) {
            // A number past a byte keeps its side: 300 is the largest, not 44.
            long long i = 0;
            if (in >> i) v = byte<T>(i);
        } else {
            in >> v;
        }
    }
    template <typename T>
    static bool fromText(std::string_view t, T& v) noexcept {
        if constexpr (std::is_floating_point_v<T>) {
            T x = 0;
            std::string_view rest;
            if (!text::leadingReal(t, x, rest) || !rest.empty()) return false;
            v = x;
            return true;
        } else if constexpr (sizeof(T) == 1) {
            long long i = 0;
            if (!text::wholeDecimal(t, i)) return false;
            v = byte<T>(i);
            return true;
        } else {
            return text::wholeDecimal(t, v);
        }
    }

private:
    template <typename T>
    static T byte(long long i) noexcept {
        return T(std::clamp<long long>(i, (long long)std::numeric_limits<T>::lowest(),
                                       (long long)std::numeric_limits<T>::max()));
    }
};

// A trait's fromText reads a whole text in the form its writer writes, as
// its read reads that text, and gives false for any other, which read then
// takes: a document holds thousands of values, and a stream reads each
// slowly.
struct level_type {
    static void write(std::ostream& out, float v);
    static void read(std::istream& in, float& v);
    static bool fromText(std::string_view text, float& v) noexcept;
};
struct percent_type {
    static void write(std::ostream& out, int v);
    static void read(std::istream& in, int& v);
};
struct db_type {
    static void write(std::ostream& out, float v);
    static void read(std::istream& in, float& v);
    static bool fromText(std::string_view text, float& v) noexcept;
};
struct freq_type {
    static void write(std::ostream& out, double v);
    static void read(std::istream& in, double& v);
    static bool fromText(std::string_view text, double& v) noexcept;
    static void write(std::ostream& out, float v) { write(out, double(v)); }
    static void write(std::ostream& out, int v) { write(out, double(v)); }
    template <typename T>
    static void read(std::istream& in, T& v) {
        double d = 0;
        read(in, d);
        if (!in.fail()) v = of<T>(d);
    }
    template <typename T>
    static bool fromText(std::string_view text, T& v) noexcept {
        double d = 0;
        if (!fromText(text, d)) return false;
        v = of<T>(d);
        return true;
    }

private:
    // A frequency past an integer type keeps its side.
    template <typename T>
    static T of(double d) noexcept {
        if constexpr (std::is_integral_v<T>) {
            if (!(d > double(std::numeric_limits<T>::lowest()))) return std::numeric_limits<T>::lowest();
            if (!(d < double(std::numeric_limits<T>::max()))) return std::numeric_limits<T>::max();
        }
        return T(d);
    }
};
struct pitch_cent_type {
    static void write(std::ostream& out, int v);
    static void read(std::istream& in, int& v);
};
struct tempo_traits {
    static void write(std::ostream& out, float v);
    static void read(std::istream& in, float& v);
};
struct bool_traits {
    static void write(std::ostream& out, bool v);
    static void read(std::istream& in, bool& v);
};
struct midi_vel_traits {
    static void write(std::ostream& out, std::int8_t v);
    static void read(std::istream& in, std::int8_t& v);
    static bool fromText(std::string_view text, std::int8_t& v) noexcept;
};
struct MidiKeyTraits {
    // Set by the editor from the user settings, per thread.
    static inline thread_local bool keys_as_numbers = false;
    static inline thread_local int octave_offset = 0;
    static void write(std::ostream& out, std::int8_t v);
    static void read(std::istream& in, std::int8_t& v);
    static bool fromText(std::string_view text, std::int8_t& v) noexcept;
};
struct RootKeyTraits {
    static void write(std::ostream& out, std::int8_t v);
    static void read(std::istream& in, std::int8_t& v);
    static bool fromText(std::string_view text, std::int8_t& v) noexcept;
};
struct mem_traits {
    static void write(std::ostream& out, std::uint64_t v);
};
struct time_traits {
    static void write(std::ostream& out, float ms);
    static void read(std::istream& in, float& ms);
    // "8ms", "3.7s", "1.67m".
    static bool fromText(std::string_view text, float& ms) noexcept;
};

template <typename T, typename Traits, typename Bounds = _NoBounds<T>>
class Param {
public:
    using value_type = T;
    using traits = Traits;
    using bounds = Bounds;

    constexpr Param() : value_(Bounds::def) {}
    constexpr Param(T v) : value_(clamp(v)) {}
    constexpr Param(Param const&) = default;
    constexpr Param& operator=(Param const& o) {
        SettingsEpoch::store(value_, o.value_);
        return *this;
    }

    static constexpr T clamp(T v) {
        if constexpr (Bounds::bounded)
            return std::clamp(v, Bounds::min, Bounds::max);
        else
            return v;
    }

    constexpr operator T() const { return value_; }
    constexpr T value() const { return value_; }
    constexpr Param& operator=(T v) {
        SettingsEpoch::store(value_, clamp(v));
        return *this;
    }
    bool operator==(Param const&) const = default;

    friend std::ostream& operator<<(std::ostream& out, Param const& p) {
        Traits::write(out, p.value_);
        return out;
    }
    friend std::istream& operator>>(std::istream& in, Param& p) {
        T v = p.value_;
        Traits::read(in, v);
        if (!in.fail()) SettingsEpoch::store(p.value_, clamp(v));
        return in;
    }

private:
    T value_;
};

template <typename Bounds>
using Time = Param<float, time_traits, Bounds>;

} // namespace ZEZuvu
