/*
 * Converts flags, byte lists, identifiers, colours, controllers and parameters to and from
 * document text, mostly through each type's own converter. Texts rejected by the checks here raise
 * KRLib::bad_lexical_cast with the whole text, so a caller never gets a substitute value from
 * them.
 */
#include "sampler/formats/valuetext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <istream>
#include <locale>
#include <ostream>
#include <stdexcept>

#include "plugin/enumnames.h"
#include "sampler/autoparam.h"

namespace QX {

namespace valuetext_detail {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace valuetext_detail

bool read_bool(std::string_view text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw KRLib::bad_lexical_cast(std::string(text));
}

std::string text_bytes(const std::vector<std::int8_t>& values) {
    std::string s;
    // The last value is followed by a comma too: 1 and -2 give "1,-2,".
    for (std::int8_t v : values) s += std::to_string(int(v)) + ",";
    return s;
}

std::vector<std::int8_t> read_bytes(std::string_view text) {
    std::vector<std::int8_t> values;
    std::size_t pos = 0;
    auto separator = [](char c) { return c == ',' || valuetext_detail::isBlank(c); };
    while (true) {
        while (pos < text.size() && separator(text[pos])) ++pos;
        // Trailing separators end the list here, so the writer's last comma adds no empty item.
        if (pos == text.size()) break;
        std::size_t end = pos;
        while (end < text.size() && !separator(text[end])) ++end;
        // Each item is a whole number with the base its prefix shows.
        const std::string item(text.substr(pos, end - pos));
        long long v = 0;
        KRLib::detail::classic_istringstream in(item);
        // With no base set the stream goes by the prefix: "0x1F" is 31 and "010" is 8.
        in.unsetf(std::ios_base::basefield);
        // Anything left after the number, as in "12a", rejects the whole list.
        if (!(in >> v) || in.peek() != std::char_traits<char>::eof()) throw KRLib::bad_lexical_cast(std::string(text));
        // Keeps the low eight bits: 200 becomes -56 and 300 becomes 44.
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
    // Tests the full number, because 300 cut to a byte is 44 and would pass.
    if (whole < 0 || whole > 127) throw KRLib::bad_lexical_cast(std::string(text));
    return number;
}

int read_autoparam(std::string_view text) {
    AutoParam p;
    // The conversion reports failure by its result, which is turned into an exception carrying the
    // text.
    if (!KRLib::try_lexical_convert(p, std::string(text))) throw KRLib::bad_lexical_cast(std::string(text));
    return p.value();
}

std::string text_param(const ZEZuvu::VParam& param) { return KRLib::lexical_cast<std::string>(param); }

void read_param(ZEZuvu::VParam& param, std::string_view text) {
    if (!KRLib::try_lexical_convert(param, std::string(text))) throw KRLib::bad_lexical_cast(std::string(text));
}

bool same_param_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Takes the case rules from a fixed locale, so the process locale cannot change which names
    // match. Characters are compared byte by byte.
    const auto& ctype = std::use_facet<std::ctype<char>>(KRLib::utf8);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ctype.tolower(a[i]) != ctype.tolower(b[i])) return false;
    return true;
}

// Infinities are refused as well as NaN.
bool writable_tempo(float tempo) { return std::isfinite(tempo); }

} // namespace QX
