#pragma once
// Display names of the enumerations that parameters show, and the parsing of
// those names back into values.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plugin/settingsepoch.h"

namespace ZEZuvu {

enum class KnobMode : std::uint8_t { Host = 0, Circular = 1, Linear = 2 };

// An enumeration's listed values and their names, in the same order.
struct EnumTable {
    std::span<const int> values;
    std::span<const std::string_view> names;
    // The message of a failed parse is this prefix followed by the input.
    std::string_view errorPrefix = {};

    std::string_view name(std::size_t position) const { return names[position]; }
    bool listed(int v) const;
    std::size_t position(int v) const; // out-of-range error when not listed
};

namespace tables {
EnumTable const& midi_channel();
EnumTable const& knob_mode();
EnumTable const& keyscale();
EnumTable const& midi_ctrl();
EnumTable const& bus_mode();
EnumTable const& curve_shape();
} // namespace tables

std::string_view enum_name(EnumTable const& table, std::size_t position);

// Text starting with a digit is a value (which must be listed); other text
// must equal a name exactly.
int parse_enum(std::string const& text, EnumTable const& table);

// A value of an enumeration listed by a table; never holds an unlisted value.
template <EnumTable const& (*Table)()>
class EnumParam {
public:
    explicit EnumParam(int v) : value_(_Clamp(v)) {}
    EnumParam() : value_(Table().values[0]) {}
    EnumParam(EnumParam const&) = default;
    EnumParam& operator=(EnumParam const& o) noexcept {
        SettingsEpoch::store(value_, o.value_);
        return *this;
    }
    static int _Clamp(int v) {
        if (!Table().listed(v)) throw std::out_of_range("Invalid enumeration value: " + std::to_string(v));
        return v;
    }
    int value() const { return value_; }
    void value(int v) { SettingsEpoch::store(value_, _Clamp(v)); }
    std::string_view name() const { return Table().name(Table().position(value_)); }
    void parse(std::string const& text) { SettingsEpoch::store(value_, parse_enum(text, Table())); }

private:
    int value_;
};

// Mute state of a slot: 0 false, 1 true, 2 muted by another slot's solo.
namespace Soloable {
void write_muted(std::ostream& out, int v);
int read_muted(std::istream& in);
} // namespace Soloable

struct MidiCCNum {
    std::uint8_t number = 0;
    static MidiCCNum parse(std::string_view text);
    friend std::ostream& operator<<(std::ostream& out, MidiCCNum n);
    friend std::istream& operator>>(std::istream& in, MidiCCNum& n);
};

// A controller shown with its number, "007: Main volume".
struct pfx_midi_cc {
    std::uint8_t number = 0;
    friend std::ostream& operator<<(std::ostream& out, pfx_midi_cc n);
    friend std::istream& operator>>(std::istream& in, pfx_midi_cc& n);
};

} // namespace ZEZuvu
