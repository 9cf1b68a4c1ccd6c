/*
 * Holds the display names of parameter enumerations and converts between text and values. Each
 * table is a function-local static built on its first call, and its EnumTable only points at
 * arrays kept alive beside it. Because values may have gaps, a value must go through position()
 * before its name can be looked up. The mute and controller readers at the end report bad text by
 * throwing, not by setting the stream's fail state.
 */
#include "plugin/enumnames.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <numeric>
#include <ostream>
#include <vector>

namespace ZEZuvu {

bool EnumTable::listed(int v) const { return std::find(values.begin(), values.end(), v) != values.end(); }

// Gives the index shared by both spans; in bus_mode 119 is at 7, where "Surround 7.0 Music"
// stands.
std::size_t EnumTable::position(int v) const {
    auto it = std::find(values.begin(), values.end(), v);
    if (it == values.end()) throw std::out_of_range("Invalid enumeration value: " + std::to_string(v));
    return std::size_t(it - values.begin());
}

// Takes an index, not a value, and does not check it against the table's size.
std::string_view enum_name(EnumTable const& table, std::size_t position) { return table.name(position); }

namespace {

bool startsWithDigit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// Fills 0 to N - 1, so in tables built on it a value equals its position.
template <std::size_t N>
std::array<int, N> iota() {
    std::array<int, N> a{};
    std::iota(a.begin(), a.end(), 0);
    return a;
}

// Names built once at start-up from the controller numbering.
std::vector<std::string> ctrlNames() {
    std::vector<std::string> n(128);
    auto cc = [](int i) { return "Continuous controller " + std::to_string(i); };
    // A nullptr leaves the controller, here 3 and 9, to the generic name.
    const char* low[] = {"Bank Select", "Modulation wheel", "Breath controller", nullptr, "Foot controller",
                         "Portamento time", "Data Entry", "Main volume", "Balance", nullptr, "Pan position",
                         "Expression", "Effect Control 1", "Effect Control 2"};
    for (int i = 0; i < 32; ++i) {
        // The bound is tested first because low has only 14 entries.
        if (i < 14 && low[i])
            n[i] = low[i];
        else if (i >= 16 && i <= 19)
            n[i] = "General Purpose Slider " + std::to_string(i - 15);
        else
            n[i] = cc(i);
    }
    // Needs the first 32 names finished: 39 becomes "Main volume fine", 35 "Continuous controller
    // 3 fine".
    for (int i = 32; i < 64; ++i) n[i] = n[i - 32] + " fine";
    // These two replace what the loop just wrote, so they must follow it; parsing compares names
    // exactly, so the spelling matters.
    n[34] = "Breath control fine";
    n[38] = "Data entry fine";
    const char* pedals[] = {"Damper pedal on/off (sustain)", "Portamento on/off", "Sustenuto on/off",
                            "Soft pedal on/off", "Legato pedal on/off", "Hold 2 Pedal on/off", "Sound Variation",
                            "Sound Timbre", "Sound Release Time", "Sound Attack Time", "Sound Brightness"};
    for (int i = 0; i < 11; ++i) n[64 + i] = pedals[i];
    // Numbering goes on after the five sound names at 70 to 74: 75 is "Sound Control 6", 79 is 10.
    for (int i = 75; i <= 79; ++i) n[i] = "Sound Control " + std::to_string(i - 69);
    for (int i = 80; i <= 83; ++i) n[i] = "General Purpose Button " + std::to_string(i - 79);
    // Generic names here carry a running number, not the controller's own: 84 to 90 are called 32
    // to 38, and 102 to 119 continue with 39 to 56. No generic name therefore occurs twice, which
    // the lookup by name relies on.
    for (int i = 84; i <= 90; ++i) n[i] = cc(i - 52);
    const char* fx[] = {"Effects Level", "Tremolo Depth", "Chorus Depth", "Celeste (Detune) Depth", "Phaser Depth",
                        "Data entry +1", "Data entry -1", "Non-registered Parameter",
                        "Non-registered Parameter fine", "Registered Parameter", "Registered Parameter fine"};
    for (int i = 0; i < 11; ++i) n[91 + i] = fx[i];
    for (int i = 102; i <= 119; ++i) n[i] = cc(i - 63);
    const char* modes[] = {"All Sound Off", "All Controllers Off", "Local Keyboard on/off", "All notes off",
                           "Omni mode off (includes all notes off)", "Omni mode on", "poly mode on/off",
                           "poly mode on"};
    for (int i = 0; i < 8; ++i) n[120 + i] = modes[i];
    return n;
}

} // namespace

namespace tables {

// Names count from 1 but values from 0: value 0 shows "1", and 16, Midi::Omni, shows "Omni".
EnumTable const& midi_channel() {
    static const auto values = iota<17>();
    static const std::array<std::string_view, 17> names{"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",   "9",
                                                        "10", "11", "12", "13", "14", "15", "16", "Omni"};
    static const EnumTable t{values, names};
    return t;
}

// The values must match KnobMode. The first entry is also what a default-constructed EnumParam
// holds, so order matters.
EnumTable const& knob_mode() {
    static const std::array<int, 3> values{0, 1, 2};
    static const std::array<std::string_view, 3> names{"Host", "Circular", "Linear"};
    static const EnumTable t{values, names};
    return t;
}

EnumTable const& keyscale() {
    static const std::array<int, 11> values{-400, -200, -100, -50, -25, 0, 25, 50, 100, 200, 400};
    static const std::array<std::string_view, 11> names{"Inv * 4", "Inv * 2", "Inv", "Inv 1/2", "Inv 1/4", "Fixed",
                                                        "1/4",     "1/2",     "Normal", "* 2", "* 4"};
    static const EnumTable t{values, names};
    return t;
}

EnumTable const& midi_ctrl() {
    static const auto values = iota<128>();
    // Must stay alive and unchanged, since the views in names point into these strings.
    static const std::vector<std::string> strings = ctrlNames();
    static const auto names = [] {
        std::array<std::string_view, 128> a;
        for (int i = 0; i < 128; ++i) a[i] = strings[i];
        return a;
    }();
    static const EnumTable t{values, names, "Invalid MIDI control: "};
    return t;
}

EnumTable const& bus_mode() {
    static const std::array<int, 9> values{1, 2, 4, 5, 6, 7, 8, 119, 120};
    // The four-channel layout has no display name of its own.
    static const std::array<std::string_view, 9> names{"Mono",
                                                       "Stereo",
                                                       "Quadraphonic",
                                                       "Surround 5.0",
                                                       "Surround 5.1",
                                                       "Surround 7.0 Cinema",
                                                       "Surround 7.1 Cinema",
                                                       "Surround 7.0 Music",
                                                       "Surround 7.1 Music"};
    static const EnumTable t{values, names, "Could not match input: "};
    return t;
}

// Values come from the order of the names, from 0 for "Linear" to 14 for "User"; inserting or
// moving a name renumbers those after it.
EnumTable const& curve_shape() {
    static const auto values = iota<15>();
    static const std::array<std::string_view, 15> names{
        "Linear",        "Exponential 1",         "Exponential 2",         "Exponential 3",
        "Logarithmic 1", "Logarithmic 2",         "Logarithmic 3",         "Inverse",
        "Inverse Exponential 1", "Inverse Exponential 2", "Inverse Exponential 3", "Inverse Logarithmic 1",
        "Inverse Logarithmic 2", "Inverse Logarithmic 3", "User"};
    static const EnumTable t{values, names};
    return t;
}

} // namespace tables

int parse_enum(std::string const& text, EnumTable const& table) {
    if (startsWithDigit(text)) {
        // Reading stops at the first non-digit; a number too large for int also ends in
        // std::out_of_range, thrown by stoi itself.
        int v = std::stoi(text);
        if (!table.listed(v)) throw std::out_of_range("Invalid enumeration value: " + text);
        return v;
    }
    for (std::size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i] == text) return table.values[i];
    // With no prefix set, the message is just the input.
    throw std::invalid_argument(std::string(table.errorPrefix) + text);
}

void Soloable::write_muted(std::ostream& out, int v) {
    switch (v) {
    case 0: out << "false"; break;
    case 1: out << "true"; break;
    case 2: out << "by-solo"; break;
    default: throw std::runtime_error("Unhandled value");
    }
}

// Reads one word and accepts the digits as well as the words that write_muted produces. If nothing
// can be read, the word stays empty and the throw is reached.
int Soloable::read_muted(std::istream& in) {
    std::string w;
    in >> w;
    // Lowers ASCII letters only, independent of the locale, so "By-Solo" is accepted.
    std::transform(w.begin(), w.end(), w.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (w == "true" || w == "1") return 1;
    if (w == "false" || w == "0") return 0;
    if (w == "by-solo" || w == "2") return 2;
    throw std::invalid_argument(w);
}

MidiCCNum MidiCCNum::parse(std::string_view text) {
    constexpr std::string_view prefix = "Midi CC ";
    // Text shorter than the prefix gives a different exception type from text with a wrong prefix.
    if (text.size() < prefix.size()) throw std::out_of_range(std::string(text));
    if (text.substr(0, prefix.size()) != prefix) throw std::invalid_argument(std::string(text));
    auto rest = text.substr(prefix.size());
    long long v = 0;
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec != std::errc()) throw std::invalid_argument(std::string(text));
    // Keeps the low byte only: "Midi CC 300" yields 44.
    return MidiCCNum{std::uint8_t(v & 0xFF)};
}

std::ostream& operator<<(std::ostream& out, MidiCCNum n) { return out << "Midi CC " << int(n.number); }

// Takes the whole line because the written form contains spaces. When no line can be read, n keeps
// its value and nothing is thrown here.
std::istream& operator>>(std::istream& in, MidiCCNum& n) {
    std::string line;
    if (std::getline(in, line)) n = MidiCCNum::parse(line);
    return in;
}

std::ostream& operator<<(std::ostream& out, pfx_midi_cc n) {
    // Pads to three digits: 74 gives '0', '7', '4' and the terminating zero.
    char digits[4] = {char('0' + n.number / 100 % 10), char('0' + n.number / 10 % 10), char('0' + n.number % 10), 0};
    // The mask keeps the index within the 128 names, while the digits show the full byte.
    return out << digits << ": " << tables::midi_ctrl().name(n.number & 0x7F);
}

std::istream& operator>>(std::istream& in, pfx_midi_cc& n) {
    std::string line;
    std::getline(in, line);
    // Also reached when getline reads nothing, so end of input throws here, unlike in the
    // MidiCCNum reader.
    if (line.empty()) throw std::invalid_argument("invalid CC");
    if (startsWithDigit(line)) {
        unsigned v = 0;
        // Stops at the colon, so "007: Main volume" gives 7 and the name after it is not checked.
        std::from_chars(line.data(), line.data() + line.size(), v);
        n.number = std::uint8_t(v);
        return in;
    }
    // A bare name works too: "Main volume" is found at index 7, which is its controller number.
    auto const& names = tables::midi_ctrl().names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == line) {
            n.number = std::uint8_t(i);
            return in;
        }
    throw std::invalid_argument("invalid CC " + line);
}

} // namespace ZEZuvu
