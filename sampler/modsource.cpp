/*
 * Translates modulation sources between their numbers, display names and stored names. One table,
 * built on first use, lists the display names in the order of the source numbers, and the lookups
 * in both directions go through it. External and MIDI controllers are stored by number instead,
 * under a prefix that parse_source recognises before it searches the table.
 */
#include "sampler/modsource.h"

#include <array>
#include <charconv>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace QX::Modulation {

namespace modsource_detail {

constexpr std::string_view MidiCCPrefix = "Midi CC ";

// The order must follow the enum, since a name's index becomes its source number: 21 fixed names
// for 0 to 20, then 16 external controls, 128 MIDI controllers and 128 parameters, 293 in all.
std::vector<std::string> sourceNames() {
    std::vector<std::string> n;
    n.reserve(SourceCount);
    for (const char* s : {"--", "AEG", "ENV1", "ENV2", "LFO1", "LFO2", "SEQ1", "SEQ2", "SEQ3", "Key", "Key/R",
                          "Key/P", "Vel", "Vel/R", "Vel/P", "Pitchbend", "Mod Wheel", "Channel Pressure",
                          "Aftertouch", "Random", "BPM/R"})
        n.emplace_back(s);
    for (int i = 1; i <= ExtCtrlCount; ++i) n.push_back("Ext Ctrl " + std::to_string(i));
    // The controller names of the MIDI vocabulary, with the low halves of
    // the 14-bit pairs called by their usual name.
    const ZEZuvu::EnumTable& ctrl = ZEZuvu::tables::midi_ctrl();
    for (int c = 0; c < MidiCCCount; ++c) {
        std::string name(ctrl.name(std::size_t(c)));
        constexpr std::string_view fine = " fine";
        if (name.size() > fine.size() && name.ends_with(fine)) name.replace(name.size() - fine.size(), fine.size(), " LSB");
        n.push_back(std::move(name));
    }
    // Padded to two digits, not three: Param 07, Param 12, Param 100.
    for (int k = 0; k < ParamCount; ++k) n.push_back((k < 10 ? "Param 0" : "Param ") + std::to_string(k));
    return n;
}

// A decimal number filling the rest of the text.
int wholeNumber(std::string_view digits, const std::string& text) {
    int v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Trailing characters, an empty rest and a number too large for int are all refused, with the
    // whole text in the exception. A minus sign does parse, so callers must check the lower bound
    // as well.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) throw std::invalid_argument(text);
    return v;
}

} // namespace modsource_detail

const ZEZuvu::EnumTable& source_table() {
    // The names below are views into these strings, so the vector is static, comes first and must
    // not change afterwards.
    static const std::vector<std::string> strings = modsource_detail::sourceNames();
    static const auto values = [] {
        std::array<int, SourceCount> a{};
        std::iota(a.begin(), a.end(), 0);
        return a;
    }();
    static const auto names = [] {
        std::array<std::string_view, SourceCount> a;
        for (int i = 0; i < SourceCount; ++i) a[std::size_t(i)] = strings[std::size_t(i)];
        return a;
    }();
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

// Goes from the source's number to its row first, since the table is asked for names by position.
std::string_view source_name(Source s) { return source_table().name(source_table().position(int(s))); }

Source checked_source(int value) {
    if (value < 0 || value >= SourceCount) throw std::out_of_range("Invalid modulation source: " + std::to_string(value));
    return Source(value);
}

Source parse_source(const std::string& text) {
    using namespace modsource_detail;
    const std::string_view t(text);
    // A text with this prefix is decided here: a bad number throws and does not fall through to
    // the table. "External Controller 3" gives 21 + 3 - 1 = 23, the same source the display name
    // "Ext Ctrl 3" finds below.
    if (t.starts_with(ext_ctrl_xml_prefix)) {
        const int n = wholeNumber(t.substr(ext_ctrl_xml_prefix.size()), text);
        if (n < 1 || n > ExtCtrlCount) throw std::invalid_argument("External controller outside 1..16: " + text);
        return ext_ctrl(n);
    }
    if (t.starts_with(MidiCCPrefix)) {
        // Controller numbers beyond 0..127 are refused rather than wrapped.
        const int c = wholeNumber(t.substr(MidiCCPrefix.size()), text);
        if (c < 0 || c >= MidiCCCount) throw std::invalid_argument("MIDI controller outside 0..127: " + text);
        return midi_cc(c);
    }
    const ZEZuvu::EnumTable& table = source_table();
    // The first row with the exact name wins.
    for (std::size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i] == t) return Source(table.values[i]);
    throw std::invalid_argument(text);
}

// Storing controllers by number keeps the text independent of the controller names in the MIDI
// table. Source 23 is written with 23 - 21 + 1 = 3, which parse_source turns back into 23.
std::string xml_name(Source s) {
    const int v = int(s);
    if (v >= int(Source::ExtCtrl1) && v < int(Source::ExtCtrl1) + ExtCtrlCount)
        return std::string(ext_ctrl_xml_prefix) + std::to_string(v - int(Source::ExtCtrl1) + 1);
    if (v >= int(Source::MidiCC0) && v < int(Source::MidiCC0) + MidiCCCount)
        return std::string(modsource_detail::MidiCCPrefix) + std::to_string(v - int(Source::MidiCC0));
    return std::string(source_name(s));
}

std::ostream& operator<<(std::ostream& out, SourceXmlName name) { return out << xml_name(name.source); }

} // namespace QX::Modulation
