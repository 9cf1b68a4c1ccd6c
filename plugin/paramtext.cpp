#include "plugin/midi.h"
#include "plugin/param.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ZEZuvu {


std::string text::general(double v, int digits) {
    std::array<char, 64> buf;
    auto [p, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, digits);
    return ec == std::errc() ? std::string(buf.data(), p) : std::string("nan");
}

bool text::more(std::istream& in) {
    if (!in.good()) return false;
    in >> std::ws;
    return in.good();
}

namespace {

template <typename T>
bool leadingRealOf(std::string_view text, T& x, std::string_view& rest) noexcept {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* digits = begin + (begin != end && *begin == '-');
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
    T v = 0;
    const auto [after, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || !std::isfinite(v) || (v != 0 && std::fabs(v) < std::numeric_limits<T>::min()))
        return false;
    x = v;
    rest = std::string_view(after, std::size_t(end - after));
    return true;
}

constexpr std::string_view Spaces = " \t\n\v\f\r";

} // namespace

bool text::leadingReal(std::string_view text, float& x, std::string_view& rest) noexcept {
    return leadingRealOf(text, x, rest);
}
bool text::leadingReal(std::string_view text, double& x, std::string_view& rest) noexcept {
    return leadingRealOf(text, x, rest);
}

namespace {

std::string word(std::istream& in) {
    std::string w;
    in >> w;
    return w;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The leading number of a word; a word that does not start with one throws.
float leadingFloat(std::string const& w) {
    float x = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), x);
    if (ec != std::errc()) throw std::invalid_argument("Not a number: " + w);
    return x;
}

// "nan" and "inf" are no numbers to the stream's own readers: the read
// fails and the value stays, as for any number a stream cannot read.
bool finiteOr(std::istream& in, float x) {
    if (std::isfinite(x)) return true;
    in.setstate(std::ios::failbit);
    return false;
}

} // namespace

void level_type::write(std::ostream& out, float v) { out << std::lround(double(v) * 100) << "%"; }

bool level_type::fromText(std::string_view text, float& v) noexcept {
    // "50%": a stream's word is the whole text, and a comma, which may be
    // a decimal one, is left to read.
    if (text.size() < 2 || text.back() != '%' || text.find(',') != std::string_view::npos ||
        text.find_first_of(Spaces) != std::string_view::npos)
        return false;
    float x = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), x).ec != std::errc() || !std::isfinite(x))
        return false;
    v = x / 100;
    return true;
}

void level_type::read(std::istream& in, float& v) {
    std::string w = word(in);
    if (in.fail()) return;
    // Users whose locale writes a decimal comma type "12,5": it is the
    // same number as "12.5", not 12.
    const bool fraction = w.find_first_of(",.") != std::string::npos;
    std::string number = w;
    if (const auto comma = number.find(','); comma != std::string::npos && number.find('.') == std::string::npos)
        number[comma] = '.';
    float x = leadingFloat(number);
    if (!finiteOr(in, x)) return;
    // A "%" makes the number a percentage, attached or not.
    if (w.size() > 1 && w.back() == '%') {
        v = x / 100;
        return;
    }
    if (!text::more(in)) {
        v = fraction ? x : x / 100;
        return;
    }
    std::string unit = word(in);
    v = unit == "%" ? x / 100 : x;
}

void percent_type::write(std::ostream& out, int v) { out << v << "%"; }
void percent_type::read(std::istream& in, int& v) { in >> v; }

void db_type::write(std::ostream& out, float v) {
    if (v == 0) {
        out << "-inf dB";
        return;
    }
    double db = v < 0.000001f ? -90.0 : std::max(-90.0, 20 * std::log10(double(v)));
    out << text::general(db, std::fabs(db) >= 10 ? 3 : 2) << " dB";
}

bool db_type::fromText(std::string_view text, float& v) noexcept {
    // The stream reads the first word alone: "-6 dB" is "-6".
    if (text.empty() || Spaces.find(text.front()) != std::string_view::npos) return false;
    const std::string_view w = text.substr(0, text.find_first_of(Spaces));
    if (w == "-inf") {
        v = 0;
        return true;
    }
    float x = 0;
    if (std::from_chars(w.data(), w.data() + w.size(), x).ec != std::errc() || !std::isfinite(x)) return false;
    v = float(std::pow(10.0, double(x) / 20));
    return true;
}

void db_type::read(std::istream& in, float& v) {
    std::string w = word(in);
    if (in.fail()) return;
    if (w == "-inf") {
        v = 0;
        return;
    }
    const float x = leadingFloat(w);
    if (!finiteOr(in, x)) return;
    v = float(std::pow(10.0, double(x) / 20));
}

namespace {
// The value the text of `v` with `digits` significant digits reads back as.
// A unit is chosen by it, and a value that rounds up into the next unit is
// written as that unit's first: 999.7 ms is "1s", not "1000ms", and 59.97 s
// is "1m", not "60s" or "0.999m", whose reading is written in another unit.
double asWritten(double v, int digits) {
    const std::string t = text::general(v, digits);
    double x = v;
    std::from_chars(t.data(), t.data() + t.size(), x);
    return x;
}
} // namespace

void freq_type::write(std::ostream& out, double v) {
    if (asWritten(v, 3) >= 1000)
        out << text::general(std::max(v, 1000.0) / 1000, 3) << "kHz";
    else
        out << text::general(v, 3) << "Hz";
}

bool freq_type::fromText(std::string_view text, double& v) noexcept {
    double x = 0;
    std::string_view unit;
    if (!text::leadingReal(text, x, unit)) return false;
    if (equalNoCase(unit, "khz")) x *= 1000;
    else if (!(unit.empty() || unit == "Hz")) return false;
    v = x;
    return true;
}

void freq_type::read(std::istream& in, double& v) {
    double x = 0;
    if (!(in >> x)) return;
    if (text::more(in) && equalNoCase(word(in), "khz")) x *= 1000;
    v = x;
}

void pitch_cent_type::write(std::ostream& out, int v) { out << v << "Ct"; }

void pitch_cent_type::read(std::istream& in, int& v) {
    int a = 0;
    if (!(in >> a)) return;
    // Semitones and cents past an int keep their side.
    long long cents = a;
    if (text::more(in)) {
        if (word(in) == "St") cents *= 100;
        if (text::more(in)) {
            int b = 0;
            if (in >> b) cents += b;
        }
    }
    v = int(std::clamp<long long>(cents, std::numeric_limits<int>::lowest(), std::numeric_limits<int>::max()));
}

void tempo_traits::write(std::ostream& out, float v) { out << text::general(v, 6) << " BPM"; }
void tempo_traits::read(std::istream& in, float& v) { in >> v; }

void bool_traits::write(std::ostream& out, bool v) { out << (v ? "true" : "false"); }

void bool_traits::read(std::istream& in, bool& v) {
    std::string w = word(in);
    if (in.fail()) return;
    if (w == "true" || w == "1")
        v = true;
    else if (w == "false" || w == "0")
        v = false;
    else
        in.setstate(std::ios::failbit);
}

void midi_vel_traits::write(std::ostream& out, std::int8_t v) { out << int(v); }

bool midi_vel_traits::fromText(std::string_view text, std::int8_t& v) noexcept {
    int i = 0;
    if (!text::wholeDecimal(text, i)) return false;
    v = std::int8_t(i);
    return true;
}

void midi_vel_traits::read(std::istream& in, std::int8_t& v) {
    if (!text::more(in)) {
        v = 0;
        in.clear(in.rdstate() & ~std::ios::failbit);
        return;
    }
    int i = 0;
    if (in >> i) v = std::int8_t(i);
}

void MidiKeyTraits::write(std::ostream& out, std::int8_t v) {
    if (keys_as_numbers)
        out << int(v);
    else
        out << Midi::Key(v).str(octave_offset);
}

bool MidiKeyTraits::fromText(std::string_view text, std::int8_t& v) noexcept {
    // A stream's word is the whole text: one without spaces.
    if (text.empty() || text.find_first_of(Spaces) != std::string_view::npos) return false;
    v = Midi::Key(text, octave_offset);
    return true;
}

void MidiKeyTraits::read(std::istream& in, std::int8_t& v) {
    std::string w = word(in);
    if (in.fail()) return;
    v = Midi::Key(w, octave_offset);
}

void RootKeyTraits::write(std::ostream& out, std::int8_t v) {
    if (v >= 0) MidiKeyTraits::write(out, v);
}

bool RootKeyTraits::fromText(std::string_view text, std::int8_t& v) noexcept {
    if (text.find_first_of(Spaces) != std::string_view::npos) return false;
    v = text.empty() || text == "no" ? std::int8_t(-1) : std::int8_t(Midi::Key(text, MidiKeyTraits::octave_offset));
    return true;
}

void RootKeyTraits::read(std::istream& in, std::int8_t& v) {
    if (!text::more(in)) {
        v = -1;
        in.clear(in.rdstate() & ~std::ios::failbit);
        return;
    }
    std::string w = word(in);
    if (w.empty() || w == "no") {
        v = -1;
        return;
    }
    v = Midi::Key(w, MidiKeyTraits::octave_offset);
}

void mem_traits::write(std::ostream& out, std::uint64_t n) {
    if (n == 0) {
        out << "0";
        return;
    }
    struct Unit {
        std::uint64_t size;
        const char* letter;
    };
    static constexpr Unit units[] = {{1ull << 30, "G"}, {1ull << 20, "M"}, {1ull << 10, "K"}, {1, ""}};
    Unit u = units[3];
    for (Unit const& c : units)
        if (c.size <= n) {
            u = c;
            break;
        }
    double x = double(n) / double(u.size);
    int digits = x > 1000000 ? 9 : x > 1000 ? 6 : 3;
    out << text::general(x, digits) << " " << u.letter;
}

void time_traits::write(std::ostream& out, float ms) {
    if (asWritten(ms / 1000.0, 3) >= 60)
        out << text::general(std::max(double(ms), 60000.0) / 60000, 3) << "m";
    else if (std::lround(double(ms)) >= 1000)
        out << text::general(std::max(double(ms), 1000.0) / 1000, 3) << "s";
    else
        out << std::lround(double(ms)) << "ms";
}

namespace {
// Milliseconds per unit of a time's text; false for a unit that is not one.
bool timeUnit(std::string_view unit, double& factor) noexcept {
    if (unit.empty() || unit == "ms" || unit == "MS")
        factor = 1;
    else if (unit == "h" || unit == "H")
        factor = 3600000;
    else if (unit == "m" || unit == "M")
        factor = 60000;
    else if (unit == "s" || unit == "S")
        factor = 1000;
    else
        return false;
    return true;
}
} // namespace

bool time_traits::fromText(std::string_view text, float& ms) noexcept {
    float x = 0;
    std::string_view unit;
    double factor = 1;
    if (!text::leadingReal(text, x, unit) || !timeUnit(unit, factor)) return false;
    ms = float(x * factor);
    return true;
}

void time_traits::read(std::istream& in, float& ms) {
    float x = 0;
    if (!(in >> x)) return;
    double factor = 1;
    if (text::more(in)) {
        std::string w = word(in);
        if (w.empty() || !timeUnit(w, factor)) throw std::invalid_argument("Bad time unit: " + w);
    }
    ms = float(x * factor);
}

} // namespace ZEZuvu
