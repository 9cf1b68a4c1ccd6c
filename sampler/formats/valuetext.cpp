#include "sampler/formats/valuetext.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "plugin/enumnames.h"
#include "sampler/autoparam.h"

namespace QX {

namespace valuetext_detail {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at `pos`; false when there are none or they overflow.
bool digits(std::string_view s, std::size_t& pos, int& value) {
    const std::size_t first = pos;
    while (pos < s.size() && isDigit(s[pos])) ++pos;
    if (pos == first) return false;
    const auto [end, ec] = std::from_chars(s.data() + first, s.data() + pos, value);
    return ec == std::errc() && end == s.data() + pos;
}

// "(M|S|Out)\s(\d+)(\s?\+\s?\d+)?" over the whole text: the word and the
// first number.
bool outputName(std::string_view s, std::string_view& word, int& n) {
    for (std::string_view w : {std::string_view("Out"), std::string_view("M"), std::string_view("S")}) {
        if (!s.starts_with(w)) continue;
        std::size_t pos = w.size();
        if (pos >= s.size() || !isBlank(s[pos])) continue;
        ++pos;
        if (!digits(s, pos, n)) continue;
        if (pos < s.size()) {
            if (isBlank(s[pos])) ++pos;
            if (pos >= s.size() || s[pos] != '+') continue;
            ++pos;
            if (pos < s.size() && isBlank(s[pos])) ++pos;
            int second = 0;
            if (!digits(s, pos, second) || pos != s.size()) continue;
        }
        word = w;
        return true;
    }
    return false;
}

// "FX\s?(\d)" over the whole text.
bool effectBusName(std::string_view s, int& n) {
    if (!s.starts_with("FX")) return false;
    std::size_t pos = 2;
    if (pos < s.size() && isBlank(s[pos])) ++pos;
    if (pos + 1 != s.size() || !isDigit(s[pos])) return false;
    n = s[pos] - '0';
    return true;
}

int busOf(const std::string& text) {
    if (text == "--" || text == "(ch)") return -1;
    std::string_view word;
    int n = 0;
    if (outputName(text, word, n)) {
        const int v = word == "Out" ? n - 1 : word == "S" ? n / 2 : n + 3;
        if (v >= 0 && v < BusNames::Outputs) return v;
        throw std::invalid_argument(text);
    }
    if (effectBusName(text, n) && n >= 1 && n <= BusNames::EffectBuses) return BusNames::Outputs + n - 1;
    throw std::invalid_argument(text);
}

std::string restOfLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace valuetext_detail

void send_traits::write(std::ostream& out, int v) {
    if (v < 0)
        out << "--";
    else if (v < BusNames::Outputs)
        out << "Out " << v + 1;
    else if (v < BusNames::Outputs + BusNames::EffectBuses)
        out << "FX " << v - BusNames::Outputs + 1;
    else
        throw std::out_of_range("No bus " + std::to_string(v));
}

void send_traits::read(std::istream& in, int& v) { v = valuetext_detail::busOf(valuetext_detail::restOfLine(in)); }

void fx_bus_traits::write(std::ostream& out, int v) {
    if (v < 0 || v >= BusNames::EffectBuses) throw std::out_of_range("No effect bus " + std::to_string(v));
    send_traits::write(out, v + BusNames::Outputs);
}

void fx_bus_traits::read(std::istream& in, int& v) {
    int bus = 0;
    send_traits::read(in, bus);
    v = bus - BusNames::Outputs;
}

bool read_bool(std::string_view text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw KRLib::bad_lexical_cast(std::string(text));
}

std::string text_bytes(const std::vector<std::int8_t>& values) {
    std::string s;
    for (std::int8_t v : values) s += std::to_string(int(v)) + ",";
    return s;
}

std::vector<std::int8_t> read_bytes(std::string_view text) {
    std::vector<std::int8_t> values;
    std::size_t pos = 0;
    auto separator = [](char c) { return c == ',' || valuetext_detail::isBlank(c); };
    while (true) {
        while (pos < text.size() && separator(text[pos])) ++pos;
        if (pos == text.size()) break;
        std::size_t end = pos;
        while (end < text.size() && !separator(text[end])) ++end;
        // Each item is a whole number with the base its prefix shows.
        const std::string item(text.substr(pos, end - pos));
        long long v = 0;
        KRLib::detail::classic_istringstream in(item);
        in.unsetf(std::ios_base::basefield);
        if (!(in >> v) || in.peek() != std::char_traits<char>::eof()) throw KRLib::bad_lexical_cast(std::string(text));
        values.push_back(std::int8_t(std::uint8_t(std::uint64_t(v) & 0xFF)));
        pos = end;
    }
    return values;
}

std::string text_uuid(const KRLib::UUID& uuid) { return uuid.str(); }
KRLib::UUID read_uuid(std::string_view text) { return KRLib::UUID(text); }

std::string text_color(const Color& color) { return KRUi::to_string(color); }
Color read_color(std::string_view text) { return Color(text); }

std::string text_cc(std::uint8_t controller) {
    return KRLib::lexical_cast<std::string>(ZEZuvu::MidiCCNum{controller});
}

// The controller number is checked before it is cut to a byte: "Midi CC
// 300" names no controller.
std::uint8_t read_cc(std::string_view text) {
    const std::uint8_t number = ZEZuvu::MidiCCNum::parse(text).number;
    const std::string_view digits = text.substr(std::string_view("Midi CC ").size());
    int whole = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (whole < 0 || whole > 127) throw KRLib::bad_lexical_cast(std::string(text));
    return number;
}

int read_autoparam(std::string_view text) {
    AutoParam p;
    if (!KRLib::try_lexical_convert(p, std::string(text))) throw KRLib::bad_lexical_cast(std::string(text));
    return p.value();
}

bool writable_tempo(float tempo) { return std::isfinite(tempo); }

} // namespace QX
