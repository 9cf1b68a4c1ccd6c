/*
 * Converts presets between units, parameter texts and preset files. Reading and writing texts both
 * create a temporary unit of the preset's type, which supplies the parameter names and tells which
 * ones are frequencies. Reading also uses it for initial values and to convert older remapped
 * integers to hertz.
 */
#include "plugin/dsp/unit.h"

#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace ZEZuvu::FX {

namespace {

// The result is a view into the caller's text, empty when there is nothing but blanks.
std::string_view presetTrimmed(std::string_view s) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The leading number of a text in the type of the value's alternative; 0
// when the text does not start with a finite number.
ValueVariant presetNumber(std::string_view text, ValueVariant alternative) {
    // Only the type held by the alternative matters: "3.7" gives 3 for an integer and 3.7 for a
    // floating-point type. "300" overflows an 8-bit integer and gives 0.
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            T x{};
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
            if constexpr (std::is_floating_point_v<T>) {
                // from_chars accepts "inf" and "nan" without an error, hence the separate finite
                // test.
                if (ec != std::errc() || !std::isfinite(x)) x = 0;
            } else if (ec != std::errc()) {
                x = 0;
            }
            v = x;
        },
        alternative);
    return alternative;
}

// "1000Hz": a frequency in hertz, the form written since values are stored
// in their own units.
bool hertzText(std::string_view text, std::int32_t& hz) {
    // At least one character must precede the unit.
    if (text.size() < 3) return false;
    auto unit = text.substr(text.size() - 2);
    if (!((unit[0] == 'H' || unit[0] == 'h') && (unit[1] == 'z' || unit[1] == 'Z'))) return false;
    text = presetTrimmed(text.substr(0, text.size() - 2));
    double x = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || !std::isfinite(x)) x = 0;
    // Limits the value before the cast, as converting a double beyond the 32-bit range is
    // undefined. The cast truncates, so "1000.7Hz" gives 1000.
    hz = std::int32_t(std::clamp(x, -1e9, 1e9));
    return true;
}

std::string presetText(ValueVariant const& v) {
    // Enough for any 64-bit integer and for the shortest text of a double that reads back exactly.
    std::array<char, 64> buf;
    char* end = std::visit(
        [&](auto x) {
            if constexpr (sizeof(x) == 1)
                return std::to_chars(buf.data(), buf.data() + buf.size(), int(x)).ptr;
            else
                return std::to_chars(buf.data(), buf.data() + buf.size(), x).ptr;
        },
        v);
    return std::string(buf.data(), end);
}

} // namespace

Unit::Preset::Preset(Type t, Texts const& texts) : type(t) {
    // Throws for None, so a preset built from texts always has a real type.
    auto unit = create(t);
    for (std::uint64_t i = 0; i < unit->size(); ++i) {
        std::string name(unit->param(i).name());
        auto it = texts.find(name);
        // A missing key leaves the parameter out, so apply does not touch it; an empty text stores
        // the initial value, which apply then sets.
        if (it == texts.end()) continue;
        std::string_view text = presetTrimmed(it->second);
        ValueVariant value = unit->stored(i);
        if (text.empty()) {
            // keeps the initial value
        } else if (std::int32_t hz = 0; unit->remapped(i) && hertzText(text, hz)) {
            unit->store(i, hz);
            value = unit->stored(i);
        } else if (unit->remapped(i)) {
            // The older form: the remapped integer of the parameter's value.
            unit->param(i).value(presetNumber(text, unit->param(i).value()));
            // Reading back through the unit turns the remapped integer into hertz.
            value = unit->stored(i);
        } else {
            value = presetNumber(text, value);
        }
        values[name] = value;
    }
}

Unit::Preset Unit::Preset::of(Unit const& unit) {
    Preset p;
    p.type = unit.type();
    for (std::uint64_t i = 0; i < unit.size(); ++i) p.values[std::string(unit.param(i).name())] = unit.stored(i);
    return p;
}

// Parameters the preset lacks keep their current values. If store throws on a position outside its
// list, the earlier parameters are already set.
void Unit::Preset::apply(Unit& unit) const {
    for (std::uint64_t i = 0; i < unit.size(); ++i) {
        auto it = values.find(std::string(unit.param(i).name()));
        if (it != values.end()) unit.store(i, it->second);
    }
}

Unit::Preset::Texts Unit::Preset::texts() const {
    Texts t;
    auto unit = create(type);
    for (std::uint64_t i = 0; i < unit->size(); ++i) {
        std::string name(unit->param(i).name());
        auto it = values.find(name);
        if (it == values.end()) continue;
        // The suffix selects the hertz branch on reading; a bare "1000" would be taken as a
        // remapped integer.
        t[name] = presetText(it->second) + (unit->remapped(i) ? "Hz" : "");
    }
    return t;
}

Unit::Preset Unit::Preset::read(KRLib::IniFile const& file) {
    auto typeText = file.get("Global", "Type");
    // Without a type entry the constructor throws "No such effect type"; an unknown name already
    // fails in parse_type.
    Type type = typeText ? parse_type(*typeText) : None;
    Texts texts;
    for (auto& [key, value] : file.entries("Parameters")) texts[key] = value;
    return Preset(type, texts);
}

void Unit::Preset::write(KRLib::IniFile& file) const {
    file.put("Global", "Type", type_name(type));
    for (auto& [name, text] : texts()) file.put("Parameters", name, text);
}

} // namespace ZEZuvu::FX
