/*
 * Implements the part of a unit that does not depend on its effect class: type names, parameter
 * lookup, copying and comparison. Access by index passes through one checked lookup, while access
 * by name scans the list. Values are copied through stored and store, which carry a frequency in
 * hertz instead of its remapped integer.
 */
#include "plugin/dsp/unit.h"

#include "foundation/env.h"
#include "foundation/ustring.h"
#include "foundation/uuid.h"

#include <array>
#include <locale>
#include <stdexcept>

namespace ZEZuvu::FX {

namespace unitparam {

// Reached when an enumeration or beat parameter is given a position below 0 or past the end of its
// list.
void throw_position() { throw std::out_of_range("array::at"); }

void throw_no_match(std::string const& text) { throw std::invalid_argument("Could not match input: " + text); }

// Takes the whole line, so that names containing spaces can match.
std::string read_line(std::istream& in) {
    std::string text;
    std::getline(in, text);
    return text;
}

} // namespace unitparam

namespace {

constexpr std::array<int, 23> unitTypeValues{22, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr std::array<std::string_view, 23> unitTypeNames{
    "<none>",     "AlienWah", "AutoPan", "Bassline", "Biquad",     "Bitcrusher", "Chorus", "Compressor",
    "Delay",      "Distortion", "Equalizer", "Flanger", "Gloubi", "Reverb",     "Reverb2", "Reverb3",
    "Phaser",     "Saturation", "Shine",   "SoftSaturation", "StereoEnhancer", "SVF", "Tremolo"};

bool sameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Lowercasing works on single bytes, not on whole UTF-8 characters.
    auto const& ctype = std::use_facet<std::ctype<char>>(KRLib::utf8);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ctype.tolower(a[i]) != ctype.tolower(b[i])) return false;
    return true;
}

} // namespace

EnumTable const& Unit::types() {
    static const EnumTable table{unitTypeValues, unitTypeNames, "Could not match input: "};
    return table;
}

// A value outside the list gets the same text as None instead of an error.
std::string_view Unit::type_name(Type type) {
    auto const& t = types();
    return t.listed(type) ? t.name(t.position(type)) : std::string_view("<none>");
}

Unit::Type Unit::parse_type(std::string const& text) { return Type(parse_enum(text, types())); }

// Copies by index, which relies on two units of one type listing their parameters in the same
// order.
std::shared_ptr<Unit> Unit::clone() const {
    auto copy = create(type_);
    for (std::uint64_t i = 0; i < size(); ++i) copy->store(i, stored(i));
    return copy;
}

ParamEntry const& Unit::entry(std::uint64_t index) const {
    if (index >= params_.size()) throw std::invalid_argument("No such param: #" + std::to_string(index));
    return params_[index];
}

VParam& Unit::param(std::uint64_t index) { return *entry(index).vp; }
VParam const& Unit::param(std::uint64_t index) const { return *entry(index).vp; }

VParam& Unit::param(std::string const& name) {
    for (auto& p : params_)
        if (sameNameNoCase(p.vp->name(), name)) return *p.vp;
    throw std::invalid_argument("No such param: " + name);
}

// The cast only reuses the search above, which changes nothing, and the result is const again.
VParam const& Unit::param(std::string const& name) const { return const_cast<Unit*>(this)->param(name); }

std::string const& Unit::tooltip(std::uint64_t index) const {
    if (index >= params_.size()) throw std::runtime_error("Bad param index");
    return params_[index].tooltip;
}

ValueVariant Unit::stored(std::uint64_t index) const {
    auto const& e = entry(index);
    return e.hz ? ValueVariant(std::int32_t(e.hz->hz())) : e.vp->value();
}

// A value that is not a number leaves a plain parameter unchanged, while an enumeration or beat
// position outside its list throws.
void Unit::store(std::uint64_t index, ValueVariant const& value) {
    auto const& e = entry(index);
    if (e.hz)
        e.hz->hz(ZEZuvu::detail::from_variant<std::int32_t>(value));
    else
        e.vp->value(value);
}

bool Unit::remapped(std::uint64_t index) const { return entry(index).hz != nullptr; }

bool Unit::operator==(Unit const& other) const {
    // Equal sizes must be established first, because the loop indexes both lists directly.
    if (type_ != other.type_ || size() != other.size() || name_ != other.name_) return false;
    for (std::uint64_t i = 0; i < size(); ++i)
        if (!(*params_[i].vp == *other.params_[i].vp)) return false;
    return true;
}

std::string detail::simple_class_name(std::type_info const& type) {
    std::string full = KRLib::Demangle(type).str();
    // Template arguments go first, since they may contain "::" themselves: "A::B<C::D>" becomes
    // "A::B", then "B".
    if (auto angle = full.find('<'); angle != std::string::npos) full.erase(angle);
    return KRLib::SimpleName(full).str();
}

} // namespace ZEZuvu::FX
