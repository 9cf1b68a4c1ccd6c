/*
 * Converts enumerated values to and from the names used in documents. Most conversions go through
 * an EnumTable, whose names and values are parallel lists; the readers with extra spellings either
 * try their short forms beside the table or take the text apart themselves. A text that matches
 * nothing ends in an exception, not in a default value.
 */
#include "sampler/formats/enumtext.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace QX {

namespace enumtext_detail {

constexpr std::string_view NoMatch = "Could not match input: ";

} // namespace enumtext_detail

std::string text_enum(const ZEZuvu::EnumTable& table, int value) {
    return std::string(table.name(table.position(value)));
}

int read_enum(const ZEZuvu::EnumTable& table, std::string_view text) {
    // The first matching name wins, so where two entries share a name the earlier value is read.
    for (std::size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i] == text) return table.values[i];
    throw std::invalid_argument(std::string(enumtext_detail::NoMatch) + std::string(text));
}

const ZEZuvu::EnumTable& loop_mode_table() {
    // Each value is also its index in ModeNames. The arrays are static like the table, so they
    // live as long as the table made from them.
    static const std::array<int, 6> values{0, 1, 2, 3, 4, 5};
    static const auto names = [] {
        std::array<std::string_view, 6> n;
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = ZEZuvu::Wave::LoopBase::ModeNames[i];
        return n;
    }();
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

Quality read_quality(std::string_view text) { return parse_quality(std::string(text)); }

RRSource read_rr_source(std::string_view text) {
    static constexpr std::array<std::string_view, 4> shortNames{"-", "G", "P", "M"};
    const ZEZuvu::EnumTable& t = rr_source_table();
    // shortNames runs parallel to the table's names: position i must mean the same source in both,
    // and the table may have no more than these four names.
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == text || shortNames[i] == text) return RRSource(t.values[i]);
    throw std::invalid_argument(std::string(text));
}

std::string text_muted(Soloable::Muted muted) {
    switch (muted) {
    case Soloable::Muted::False: return "false";
    case Soloable::Muted::True: return "true";
    case Soloable::Muted::BySolo: return "by-solo";
    }
    throw std::runtime_error("Unhandled value");
}

Soloable::Muted read_muted(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t' || text[first] == '\n')) ++first;
    std::size_t last = first;
    while (last < text.size() && text[last] != ' ' && text[last] != '\t' && text[last] != '\n') ++last;
    // Only the first word counts: " True x" reads as "true". An empty or blank text leaves an
    // empty word, which is refused below.
    std::string word(text.substr(first, last - first));
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (word == "false" || word == "0") return Soloable::Muted::False;
    if (word == "true" || word == "1") return Soloable::Muted::True;
    if (word == "by-solo" || word == "2") return Soloable::Muted::BySolo;
    throw std::invalid_argument(word);
}

int read_ctrl(std::string_view text) {
    const ZEZuvu::EnumTable& t = ZEZuvu::tables::midi_ctrl();
    // A leading digit decides for the number form. "128" and numbers too long for v both end in
    // out_of_range, while "-1" does not start with a digit, is looked up as a name and gives
    // invalid_argument.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        long long v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || v < 0 || v > 127)
            throw std::out_of_range("Invalid MIDI control: " + std::string(text));
        return int(v);
    }
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == text) return t.values[i];
    throw std::invalid_argument("Invalid MIDI control: " + std::string(text));
}

std::string text_source(Modulation::Source source) { return Modulation::xml_name(source); }

Modulation::Source read_source(std::string_view text) { return Modulation::parse_source(std::string(text)); }

ZEZuvu::Modulation::Curve::Shape read_curve_shape(std::string_view text) {
    static constexpr std::array<std::string_view, 6> shortNames{"Exp1", "Exp2", "Exp3", "Log1", "Log2", "Log3"};
    // The short names are listed in the order of the shapes from 1 on: "Exp1" gives 1, "Log1" 4
    // and "Log3" 6.
    for (std::size_t i = 0; i < shortNames.size(); ++i)
        if (text == shortNames[i]) return ZEZuvu::Modulation::Curve::Shape(i + 1);
    return ZEZuvu::Modulation::Curve::Shape(read_enum(ZEZuvu::tables::curve_shape(), text));
}

std::string text_curve_shape(ZEZuvu::Modulation::Curve::Shape shape) {
    return text_enum(ZEZuvu::tables::curve_shape(), int(shape));
}

std::string text_beat(const ZEZuvu::Beat& beat) { return std::string(beat.beat().name); }

ZEZuvu::Beat read_beat(std::string_view text) {
    // The position in the beat table is itself the value a Beat is made from.
    for (std::size_t i = 0; i < ZEZuvu::Beat::size(); ++i)
        if (ZEZuvu::Beat::name(i) == text) return ZEZuvu::Beat(std::uint8_t(i));
    throw std::invalid_argument(std::string(enumtext_detail::NoMatch) + std::string(text));
}

} // namespace QX
